// filereplace.h - how the window writes a file (the device list's export):
// whole or not at all.  Plain code: no toolkit, no window.
#ifndef FILEREPLACE_H
#define FILEREPLACE_H

#include <string>

// Writes bytes to path (UTF-8) as one whole: into a new file beside it
// first, which then takes the place of whatever path named.  A write that
// fails (a full disk, a quota, a device error) leaves the old file as it
// was and no new file behind.  A symbolic link at path is replaced by the
// file, never followed, so a link left where the list is saved cannot make
// the export overwrite the file it points to.  An old file's permission
// bits are kept.  False with *error, the reason in words, when the file
// was not written.
bool WriteFileWhole(const std::string &path, const std::string &bytes, std::string *error);

#endif // FILEREPLACE_H
