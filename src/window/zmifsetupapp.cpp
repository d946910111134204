// zmifsetupapp.cpp - start-up of the window program and the library's
// message sink.
#include "zmifsetupapp.h"

#include <iostream>

#include <wx/config.h>
#include <wx/stdpaths.h>
#include <wx/log.h>

#include "devlink.h"
#include "ui/capturerights.h"
#include "ui/showntext.h"
#include "ui/zmifsetupdlg.h"
#include "zmifsetupcmdline.h"

#ifndef __WXMSW__
#include "res/zmifsetup.xpm"
#endif

namespace {
// Resizable and maximisable, so that a long list gets the room; the window
// starts at its smallest size.
const long kMainWindowStyle = wxDEFAULT_FRAME_STYLE;

// The toolkit's own line format, with the time stamp formatted once a
// second rather than for each message: formatting it cost some 7,000
// instructions a message, and a search logs eight messages per device.
// A time stamp format that shows milliseconds (%l) is formatted each time.
class SecondTimeStampFormatter : public wxLogFormatter
{
protected:
    wxString FormatTimeMS(wxLongLong_t msec) const wxOVERRIDE
    {
        const wxString &format = wxLog::GetTimestamp();
        if (format.Contains(wxT("%l")))
            return wxLogFormatter::FormatTimeMS(msec);
        const wxLongLong_t second = msec >= 0 ? msec / 1000 : (msec - 999) / 1000;
        if (!m_formatted || second != m_second || format != m_format) {
            m_text = wxLogFormatter::FormatTimeMS(msec);
            m_second = second;
            m_format = format;
            m_formatted = true;
        }
        return m_text;
    }

private:
    mutable bool m_formatted = false;
    mutable wxLongLong_t m_second = 0;
    mutable wxString m_format;
    mutable wxString m_text;
};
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
    // What the window remembers (its segment, the hosts used last) under a
    // short name, where the desktop keeps settings: $XDG_CONFIG_HOME (or
    // ~/.config)/zmifsetup.conf here, HKCU\Software\ZELMOR\zmifsetup on
    // Windows.
    wxStandardPaths::Get().SetFileLayout(wxStandardPaths::FileLayout_XDG);
    delete wxConfigBase::Set(new wxConfig(wxT("zmifsetup"), ZMIFSETUP_VENDOR_NAME));

    if (!wxApp::OnInit())
        return false;

    const wxString title = wxString::Format(wxT("%s - v%d.%d.%d"), ZMIFSETUP_APP_NAME,
                                            ZMIFSETUP_VERSION_MAJOR, ZMIFSETUP_VERSION_MINOR,
                                            ZMIFSETUP_VERSION_PATCH);
    if (m_exitAtOnce)
        return true;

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

FlushingLogStream::FlushingLogStream(std::ostream *stream) : wxLogStream(stream)
{
    delete SetFormatter(new SecondTimeStampFormatter);
}

void FlushingLogStream::Flush()
{
    wxLogStream::Flush();
    m_ostr->flush();
}

void FlushingLogStream::DoLogTextAtLevel(wxLogLevel level, const wxString &msg)
{
    wxLogStream::DoLogTextAtLevel(level, msg);
    if (level <= wxLOG_Warning)
        m_ostr->flush();
}

void SetUpIdleWork()
{
    wxUpdateUIEvent::SetMode(wxUPDATE_UI_PROCESS_SPECIFIED);
}

// Logs as the toolkit's log macros log (the same record: level, text,
// time, where), without formatting the finished text once more through
// "%s": a search logs eight library messages per device.
void LogCallback(int level, const char *text)
{
    // Frame and wait traces (3 and above) are too many for the log window.
    if (level > 2)
        return;
    // The checks of wxLogError and wxLogVerbose; information (level 0)
    // goes through unchecked, as wxLogGeneric's does.
    const wxLogLevel logLevel = level < 0 ? wxLOG_Error : wxLOG_Info;
    const bool enabled = wxLog::IsLevelEnabled(logLevel, wxASCII_STR(wxLOG_COMPONENT));
    if ((level < 0 && !enabled) || (level > 0 && !(enabled && wxLog::GetVerbose())))
        return;

    wxString message(text, wxConvLibc);
    if (!message.empty() && message.Last() == wxT('\n'))
        message.RemoveLast();
    // The library shows what devices send by its printable rule; an agent
    // of another build might not: no control character reaches the log.
    message = PlainText(message);

    wxLogRecordInfo info(__FILE__, __LINE__, __WXFUNCTION__, wxLOG_COMPONENT);
    info.timestampMS = wxGetUTCTimeMillis().GetValue();
#if WXWIN_COMPATIBILITY_3_0
    info.timestamp = (time_t)(info.timestampMS / 1000);
#endif
    wxLog::OnLog(logLevel, message, info);
}
