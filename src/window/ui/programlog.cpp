// programlog.cpp - the library's message sink and the standard-output log.
#include "programlog.h"

#include "showntext.h"

namespace {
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
