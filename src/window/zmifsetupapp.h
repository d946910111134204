// zmifsetupapp.h - the application: start-up, command line, the main
// window; the program's log (ui/programlog.h).
#ifndef ZMIFSETUPAPP_H
#define ZMIFSETUPAPP_H

#include <wx/wx.h>
#include <wx/cmdline.h>
#include <wx/log.h>

#include <ostream>

#include "ui/programlog.h"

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

// The idle work of each turn of the event loop, as the program sets it up:
// update-UI events go only to the windows that ask for them (none of the
// program's windows does: each sets its controls' state where it changes),
// not to every control of every window, which was about a third of what a
// quiet turn of the loop cost.
void SetUpIdleWork();

#endif // ZMIFSETUPAPP_H
