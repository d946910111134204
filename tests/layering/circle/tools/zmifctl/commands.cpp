// The commands, which write through the console.
#include "commands.h"
#include "console.h"
