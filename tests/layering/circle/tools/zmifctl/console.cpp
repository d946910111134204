// A console that reaches up to the commands: check-includes must refuse
// the circle (tests/CMakeLists.txt, layering_catches_a_circle).
#include "console.h"
#include "commands.h"
