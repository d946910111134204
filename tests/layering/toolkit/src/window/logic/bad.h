// A logic header that reaches for the toolkit: the layering check fails.
#include <string>
#include <wx/string.h>
