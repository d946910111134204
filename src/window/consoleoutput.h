// consoleoutput.h - where --version and --help print.  A Windows program
// of the GUI subsystem starts without a console; the build picks the
// system's file (consoleoutput_windows.cpp, consoleoutput_posix.cpp).
#ifndef CONSOLEOUTPUT_H
#define CONSOLEOUTPUT_H

// Makes standard output and standard error reach the user: the streams the
// program was given when it was given any (a redirection, a pipe), else
// the console of the program that started it, when it has one.  Text for
// the user (the usage, the command line's errors) then goes to standard
// error, never into a message box; a program started from no console
// keeps the boxes.  Call before the command line is read; calls after the
// first do nothing.
void UseStartingConsole();

#endif // CONSOLEOUTPUT_H
