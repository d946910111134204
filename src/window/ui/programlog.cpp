// programlog.cpp - the library's message sink and the standard-output log.
#include "programlog.h"

#include "showntext.h"

#include <cstring>
#include <string>

namespace {
// The toolkit's own line format, at less cost per message, for a search logs
// eight messages per device:
// - the time stamp is formatted once a second rather than for each message
//   (some 7,000 instructions a message); a time stamp format that shows
//   milliseconds (%l) is formatted each time;
// - lines without a level's prefix (all but errors, warnings, debug and
//   trace messages) are the time stamp and the text, without the toolkit's
//   check for an old-style FormatTime, which builds and compares a string for
//   each message (3,000 instructions); the others are the toolkit's.
class QuickLogFormatter : public wxLogFormatter
{
public:
    wxString Format(wxLogLevel level, const wxString &msg,
                    const wxLogRecordInfo &info) const wxOVERRIDE
    {
        if (level == wxLOG_Error || level == wxLOG_Warning || level == wxLOG_Debug ||
            level == wxLOG_Trace)
            return wxLogFormatter::Format(level, msg, info);
        return FormatTimeMS(info.timestampMS) + msg;
    }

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

#ifndef __WINDOWS__
// The text as ASCII bytes, when it is all ASCII (as nearly every line of
// the log is).
bool AsAscii(const wxString &text, std::string *ascii)
{
    const wchar_t *wide = text.wc_str();
    const size_t length = text.length();
    ascii->resize(length);
    for (size_t i = 0; i < length; i++) {
        if ((unsigned long)wide[i] >= 0x80)
            return false;
        (*ascii)[i] = (char)wide[i];
    }
    return true;
}
#endif

// A C string as text: ASCII as it is, anything else as the C library reads
// it in the user's locale.
wxString TextOf(const char *text)
{
    const size_t length = strlen(text);
    for (size_t i = 0; i < length; i++)
        if ((unsigned char)text[i] >= 0x80)
            return wxString(text, wxConvLibc, length);
    // Each byte is its own character (the toolkit's FromAscii checks and
    // converts them one by one, at ten times the cost).
    return wxString(std::wstring(text, text + length));
}
} // namespace

wxLogFormatter *NewLogFormatter()
{
    return new QuickLogFormatter;
}

FlushingLogStream::FlushingLogStream(std::ostream *stream) : wxLogStream(stream)
{
    delete SetFormatter(NewLogFormatter());
}

void FlushingLogStream::Flush()
{
    wxLogStream::Flush();
    m_ostr->flush();
}

// An ASCII line is written as it is; any other through the toolkit's
// conversion.  (On Windows the toolkit also turns its line ends into
// CR LF.)
void FlushingLogStream::DoLogText(const wxString &msg)
{
#ifndef __WINDOWS__
    if (AsAscii(msg, &m_ascii)) {
        if (m_ascii.empty() || m_ascii.back() != '\n')
            m_ascii.push_back('\n');
        m_ostr->write(m_ascii.data(), (std::streamsize)m_ascii.size());
        return;
    }
#endif
    wxLogStream::DoLogText(msg);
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

    wxString message = TextOf(text);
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
