// zmifsetupcmdline.cpp - the command line of zmifsetup.
#include "zmifsetupcmdline.h"

#include <stdio.h>

#include <wx/app.h>
#include <wx/crt.h>
#include <wx/init.h>
#include <wx/msgout.h>

#include "consoleoutput.h"

namespace {

// The short names differ only by case: V prints the version, v asks for verbose messages.
// HandleInformationSwitches looks its switches up by these short names, so a rename here must be
// made there too.
const wxCmdLineEntryDesc kCommandLine[] = {
    {wxCMD_LINE_SWITCH, "h", "help", "show this help message", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, "V", "version", "Get server version", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, "v", "verbose", "generate verbose log messages",
     wxCMD_LINE_VAL_NONE, 0},
    wxCMD_LINE_DESC_END};

const wxChar kLogo[] = wxT("ZELMOR - Vextra Admin Ethernet Setup, set-up tool for ZELMOR devices");

// Without a display only the version and help switches can succeed.
class zmifsetupconsole : public wxAppConsole
{
public:
    virtual void OnInitCmdLine(wxCmdLineParser &parser) wxOVERRIDE
    {
        DescribeCommandLine(parser);
    }

    virtual bool OnCmdLineParsed(wxCmdLineParser &parser) wxOVERRIDE
    {
        if (HandleInformationSwitches(parser))
            return true;
        wxMessageOutputStderr().Printf(
            wxT("zmifsetup: cannot open a display; the window needs a graphical session "
                "(is DISPLAY set?)\n"));
        // False makes the application's start-up fail, so wxEntry returns a nonzero status without
        // calling OnRun.
        return false;
    }

    // Reached only after a handled switch: there is no event loop to run, and 0 reports success.
    virtual int OnRun() wxOVERRIDE { return 0; }
};

} // namespace

void DescribeCommandLine(wxCmdLineParser &parser)
{
    // The parser's complaints and the usage reach the console the program
    // was started from.
    UseStartingConsole();
    parser.SetDesc(kCommandLine);
    parser.SetLogo(kLogo);
}

bool HandleInformationSwitches(wxCmdLineParser &parser)
{
    if (!parser.Found(wxT("V")) && !parser.Found(wxT("h")))
        return false;
    UseStartingConsole();
    if (parser.Found(wxT("V"))) {
        wxPrintf(wxT("%d.%d.%d\n"), ZMIFSETUP_VERSION_MAJOR, ZMIFSETUP_VERSION_MINOR,
                 ZMIFSETUP_VERSION_PATCH);
        fflush(stdout);
    } else {
        parser.Usage();
    }
    return true;
}

int RunWithoutDisplay(int argc, char **argv)
{
    // wxEntry creates the program's own application object only when none is set. Setting the
    // console one first keeps it from starting the window application, which needs a display.
    // wxEntry deletes the object when it ends.
    wxApp::SetInstance(new zmifsetupconsole);
    return wxEntry(argc, argv);
}
