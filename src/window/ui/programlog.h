// programlog.h - the program's log: the device link library's messages
// into the toolkit's log, and the log's standard-output copy.
#ifndef PROGRAMLOG_H
#define PROGRAMLOG_H

#include <wx/log.h>

#include <ostream>
#include <string>

// The standard-output copy of the log: each message is written whole, and
// flushed when the log is (the toolkit flushes it after each turn of the
// event loop, so after each batch of a search's answers), warnings and
// errors at once.  A log redirected to a file or a pipe ends with the last
// message of the last turn, even when the program is killed, without a
// write to the system for each of the ten messages a device brings.  Its
// lines are the toolkit's, formatted by NewLogFormatter's formatter.
class FlushingLogStream : public wxLogStream
{
public:
    explicit FlushingLogStream(std::ostream *stream);

    void Flush() wxOVERRIDE;

protected:
    void DoLogText(const wxString &msg) wxOVERRIDE;
    void DoLogTextAtLevel(wxLogLevel level, const wxString &msg) wxOVERRIDE;

private:
    std::string m_ascii; // the line being written, kept for its memory
};

// The program's formatter of log lines (its logs own it): the toolkit's
// lines, word for word, at a fraction of their cost per message.
wxLogFormatter *NewLogFormatter();

// The library's message sink: errors become log errors, level 0 information,
// levels 1 and 2 verbose messages; levels 3 and above are dropped.
void LogCallback(int level, const char *text);

#endif // PROGRAMLOG_H
