// segmentchoice.cpp - the rules of the window's Segment choice.
#include "ui/segmentchoice.h"

#include <wx/config.h>
#include <wx/stdpaths.h>

#include <stdio.h>

#include <algorithm>

#include "logic/windowtexts.h"
#include "textforms.h"
#include "ui/programname.h"
#include "ui/showntext.h"

// Reads, names, remembers and stores the segment a search runs on, with an empty host string
// standing for this computer throughout. ParseRemoteHost decides what counts as a host, both for
// typed entries and for values read back from the configuration, so a stored value that no longer
// parses is dropped rather than used. RememberHost keeps the list of recent hosts in order, and
// LoadSegmentSettings uses it again as a filter for what was stored.
const wxString kThisComputer = wxString::FromUTF8(wintext::kThisComputer);

namespace {

const wxChar kCurrentKey[] = wxT("/Segment/Current");
// The slots are numbered from 1, so the keys run from Recent1 to Recent8.
const wxChar kRecentKey[] = wxT("/Segment/Recent%d");
// A typed entry is quoted in a box at most this long.
const size_t kShownEntryLength = 60;

bool IsRemoteHost(const std::string &host)
{
    zmtools::RemoteHost remote;
    return zmtools::ParseRemoteHost(host, &remote);
}

// Cleans the text before cutting it, so the limit counts the characters really shown; the quotes
// and the dots come on top of it.
wxString QuotedEntry(const wxString &text)
{
    wxString shown = PlainText(text);
    if (shown.length() > kShownEntryLength)
        shown = shown.Left(kShownEntryLength) + wxT("...");
    return wxT("\"") + shown + wxT("\"");
}

} // namespace

SegmentEntry ReadSegmentEntry(const wxString &text)
{
    wxString trimmed = text;
    trimmed.Trim(true).Trim(false);
    SegmentEntry entry = {true, std::string(), wxString()};
    // This must come before the host check: blanks alone, or the label itself picked from the
    // drop-down, mean this computer and are no fault.
    if (trimmed.empty() || trimmed == kThisComputer)
        return entry;
    const std::string host = trimmed.utf8_string();
    if (IsRemoteHost(host)) {
        entry.host = host;
        return entry;
    }
    entry.valid = false;
    const std::string fault = TextF(wintext::kNotAHost, QuotedEntry(trimmed).utf8_str().data(),
                                    wintext::kThisComputer);
    entry.fault = wxString::FromUTF8(fault.c_str());
    return entry;
}

std::string SegmentHostLabel(const std::string &host)
{
    zmtools::RemoteHost remote;
    if (host.empty() || !zmtools::ParseRemoteHost(host, &remote))
        return std::string();
    return zmtools::HostLabel(remote);
}

wxString SegmentShown(const std::string &host)
{
    return host.empty() ? wxString(kThisComputer) : wxString::FromUTF8(host.c_str());
}

FoundDevice NamedOnSegment(const FoundDevice &found, const std::string &hostLabel)
{
    FoundDevice named = found;
    // snprintf cuts an overlong name to the field and still ends it with a null. The name is read
    // from found and written to the copy, so source and target do not overlap.
    if (!hostLabel.empty())
        snprintf(named.adapter.name, sizeof named.adapter.name, "%s",
                 zmtools::AdapterName(hostLabel, found.adapter.name).c_str());
    return named;
}

// Placing host first and then skipping what is already in the list moves a known host to the
// front: a, b, c with b used gives b, a, c. With eight others stored, a new host pushes out the
// last.
std::vector<std::string> RememberHost(const std::vector<std::string> &hosts,
                                      const std::string &host)
{
    std::vector<std::string> remembered;
    if (IsRemoteHost(host))
        remembered.push_back(host);
    for (const std::string &other : hosts) {
        if (remembered.size() >= kRememberedHostCount)
            break;
        if (IsRemoteHost(other)
            && std::find(remembered.begin(), remembered.end(), other) == remembered.end())
            remembered.push_back(other);
    }
    return remembered;
}

SegmentSettings LoadSegmentSettings(wxConfigBase &config)
{
    SegmentSettings settings;
    const std::string current = config.Read(kCurrentKey, wxString()).utf8_string();
    if (IsRemoteHost(current))
        settings.current = current;
    std::vector<std::string> stored;
    for (size_t i = 1; i <= kRememberedHostCount; i++)
        stored.push_back(
            config.Read(wxString::Format(kRecentKey, (int)i), wxString()).utf8_string());
    // With no host to put first, this only drops unreadable and repeated entries and closes the
    // gaps they leave.
    settings.recent = RememberHost(stored, std::string());
    return settings;
}

void SaveSegmentSettings(wxConfigBase &config, const SegmentSettings &settings)
{
    config.Write(kCurrentKey, wxString::FromUTF8(settings.current.c_str()));
    for (size_t i = 1; i <= kRememberedHostCount; i++) {
        const wxString key = wxString::Format(kRecentKey, (int)i);
        if (i <= settings.recent.size())
            config.Write(key, wxString::FromUTF8(settings.recent[i - 1].c_str()));
        else
            config.DeleteEntry(key);
    }
    config.Flush();
}

wxConfigBase *NewSettingsStore()
{
    // The layout has to be set before the store is created, since the store settles its file's
    // path when it is constructed.
    wxStandardPaths::Get().SetFileLayout(wxStandardPaths::FileLayout_XDG);
    wxConfigBase *config = new wxConfig(wxT("zmifsetup"), ZMIFSETUP_VENDOR_NAME);
    // The toolkit expands $NAME, ${NAME} and %NAME% in every value it reads
    // unless told otherwise.
    config->SetExpandEnvVars(false);
    return config;
}
