// runningmark.h - a mark other programs can see while the window runs: the
// Windows installer and uninstaller look for it before they replace or
// remove the program's files.  The build picks the system's file
// (runningmark_windows.cpp, runningmark_posix.cpp).
#ifndef RUNNINGMARK_H
#define RUNNINGMARK_H

// Sets the mark for the rest of the process's life (the system takes it
// away when the process ends, however it ends).  Harmless when another
// window of any user holds it already.
void MarkWindowRunning();

#endif // RUNNINGMARK_H
