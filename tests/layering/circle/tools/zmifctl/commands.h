// What the commands are.
#ifndef COMMANDS_H
#define COMMANDS_H
#endif
