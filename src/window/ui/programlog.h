// programlog.h - the program's log: the device link library's messages
// into the toolkit's log, and the log's standard-output copy.
#ifndef PROGRAMLOG_H
#define PROGRAMLOG_H

#include <wx/log.h>

#include <ostream>

// The standard-output copy of the log: each message is written whole, and
// flushed when the log is (the toolkit flushes it after each turn of the
// event loop, so after each batch of a search's answers), warnings and
// errors at once.  A log redirected to a file or a pipe ends with the last
// message of the last turn, even when the program is killed, without a
// write to the system for each of the ten messages a device brings.  Its
// lines are the toolkit's, their time stamps formatted once a second.
class FlushingLogStream : public wxLogStream
{
public:
    explicit FlushingLogStream(std::ostream *stream);

    void Flush() wxOVERRIDE;

protected:
    void DoLogTextAtLevel(wxLogLevel level, const wxString &msg) wxOVERRIDE;
};

// The library's message sink: errors become log errors, level 0 information,
// levels 1 and 2 verbose messages; levels 3 and above are dropped.
void LogCallback(int level, const char *text);

#endif // PROGRAMLOG_H
