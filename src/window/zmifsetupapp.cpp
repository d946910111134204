// zmifsetupapp.cpp - start-up of the window program.
#include "zmifsetupapp.h"

#include <iostream>

#include <wx/config.h>
#include <wx/stdpaths.h>
#include <wx/log.h>

#include "devlink.h"
#include "runningmark.h"
#include "ui/capturerights.h"
#include "ui/programlog.h"
#include "ui/segmentchoice.h"
#include "ui/zmifsetupdlg.h"
#include "zmifsetupcmdline.h"

#ifndef __WXMSW__
#include "res/zmifsetup.xpm"
#endif

namespace {
// Resizable and maximisable, so that a long list gets the room; the window
// starts at its smallest size.
const long kMainWindowStyle = wxDEFAULT_FRAME_STYLE;
} // namespace

zmifsetupapp::zmifsetupapp() : m_exitAtOnce(false), m_exitCode(0)
{
}

bool zmifsetupapp::OnInit()
{
    if (start_sockets() != 0)
        return false;

    delete wxLog::SetActiveTarget(new FlushingLogStream(&std::cout));
    wxLog::EnableLogging(true);

    m_exitAtOnce = false;
    m_exitCode = 0;
    set_log_callback(LogCallback);
    SetUpIdleWork();
    SetVendorName(ZMIFSETUP_VENDOR_NAME);
    SetAppName(ZMIFSETUP_APP_NAME);
    // What the window remembers (its segment, the hosts used last).
    delete wxConfigBase::Set(NewSettingsStore());

    if (!wxApp::OnInit())
        return false;

    const wxString title = wxString::Format(wxT("%s - v%d.%d.%d"), ZMIFSETUP_APP_NAME,
                                            ZMIFSETUP_VERSION_MAJOR, ZMIFSETUP_VERSION_MINOR,
                                            ZMIFSETUP_VERSION_PATCH);
    if (m_exitAtOnce)
        return true;
    MarkWindowRunning();

    zmifsetupdlg *frame = new zmifsetupdlg(NULL, wxID_ANY, title, wxDefaultPosition,
                                           zmifsetupdlg::s_minimumSize, kMainWindowStyle);
    frame->SetIcon(wxICON(zmifsetup));
    frame->Show(true);
    // The window's log is in place: say so if this process holds rights
    // that belong to the agent.
    WarnAboutOwnCaptureRights();
    return true;
}

int zmifsetupapp::OnRun()
{
    if (!m_exitAtOnce)
        wxApp::OnRun();
    return m_exitCode;
}

void zmifsetupapp::OnInitCmdLine(wxCmdLineParser &parser)
{
    DescribeCommandLine(parser);
}

bool zmifsetupapp::OnCmdLineParsed(wxCmdLineParser &parser)
{
    if (HandleInformationSwitches(parser)) {
        m_exitAtOnce = true;
        return true;
    }
    return wxApp::OnCmdLineParsed(parser);
}

void SetUpIdleWork()
{
    wxUpdateUIEvent::SetMode(wxUPDATE_UI_PROCESS_SPECIFIED);
}
