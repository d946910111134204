// zmifsetupapp.h - the application: start-up, command line, routing of the
// device link library's messages into the log, the main window.
#ifndef ZMIFSETUPAPP_H
#define ZMIFSETUPAPP_H

#include <wx/wx.h>
#include <wx/cmdline.h>
#include <wx/log.h>

#include <ostream>

class zmifsetupapp : public wxApp
{
public:
    zmifsetupapp();

    virtual bool OnInit() wxOVERRIDE;
    virtual int OnRun() wxOVERRIDE;
    virtual void OnInitCmdLine(wxCmdLineParser &parser) wxOVERRIDE;
    virtual bool OnCmdLineParsed(wxCmdLineParser &parser) wxOVERRIDE;

private:
    bool m_exitAtOnce; // the command line asked only for the version or usage
    int m_exitCode;
};

wxDECLARE_APP(zmifsetupapp);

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

// The idle work of each turn of the event loop, as the program sets it up:
// update-UI events go only to the windows that ask for them (none of the
// program's windows does: each sets its controls' state where it changes),
// not to every control of every window, which was about a third of what a
// quiet turn of the loop cost.
void SetUpIdleWork();

// The library's message sink: errors become log errors, level 0 information,
// levels 1 and 2 verbose messages; levels 3 and above are dropped.
void LogCallback(int level, const char *text);

#endif // ZMIFSETUPAPP_H
