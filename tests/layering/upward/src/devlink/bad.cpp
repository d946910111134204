// A library file that reaches up into the window: check-includes must
// refuse it (tests/CMakeLists.txt, layering_catches_an_upward_include).
#include "ui/frame.h"
