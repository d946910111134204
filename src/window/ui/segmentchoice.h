// segmentchoice.h - the rules of the window's Segment choice, apart from
// the window: what an entry means (this computer, or a host whose agent
// ssh starts), the hosts remembered for the drop-down, and where they are
// kept in the toolkit's configuration.
#ifndef SEGMENTCHOICE_H
#define SEGMENTCHOICE_H

#include <wx/string.h>

#include <string>
#include <vector>

#include "devicescanner.h"

class wxConfigBase;

// The entry that stands for this computer's own adapters.
extern const wxString kThisComputer;
// How many hosts the drop-down offers, newest first.
const size_t kRememberedHostCount = 8;

// What the Segment box's text asks for.
struct SegmentEntry {
    bool valid;       // false: fault says why
    std::string host; // "[USER@]HOST[:PORT]" as typed (blanks around it cut); "": this computer
    wxString fault;   // the entry and the rule it breaks, for a box
};

// "This computer" or nothing at all: this computer; anything else must be
// a host as ParseRemoteHost reads it.
SegmentEntry ReadSegmentEntry(const wxString &text);

// The host as the window names it beside an adapter ("198.18.2.1" for
// "root@198.18.2.1:2222"); "" for this computer or an unreadable entry.
std::string SegmentHostLabel(const std::string &host);

// What the Segment box shows for a segment: the host, or kThisComputer.
wxString SegmentShown(const std::string &host);

// A device found on the segment of the host whose label is hostLabel, as
// the window lists it: its adapter named "host:zmeth0", as zmifctl --via
// names it, in the list, the IP dialog and the export ("" leaves it as
// it is).  A name too long for the record is cut at its end.
FoundDevice NamedOnSegment(const FoundDevice &found, const std::string &hostLabel);

// The remembered hosts after host was used: host first, once, then the
// others in their order, at most kRememberedHostCount; this computer ("")
// and unreadable entries are not remembered.
std::vector<std::string> RememberHost(const std::vector<std::string> &hosts,
                                      const std::string &host);

// The segment of the last run and the remembered hosts, from the
// configuration; what does not read as a host is passed over.
struct SegmentSettings {
    std::string current; // "": this computer
    std::vector<std::string> recent;
};
SegmentSettings LoadSegmentSettings(wxConfigBase &config);

// The store of what the window remembers, where the desktop keeps
// settings: $XDG_CONFIG_HOME (or ~/.config)/zmifsetup.conf here,
// HKCU\Software\ZELMOR\zmifsetup on Windows.  Its values are read as they
// are written: a host such as "${USER}@site1" stays that text, never
// becoming another user's name or reading the environment.  The caller
// owns the store.
wxConfigBase *NewSettingsStore();
void SaveSegmentSettings(wxConfigBase &config, const SegmentSettings &settings);

#endif // SEGMENTCHOICE_H
