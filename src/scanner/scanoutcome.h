// scanoutcome.h - what a scan means beyond its devices, decided once for
// every program that scans (the window and zmifctl, through the agent or
// the library in the process): which devices a confirming scan awaits,
// whether its list may miss devices, and which adapters had no link.
// Plain C++ without a toolkit.
#ifndef SCANOUTCOME_H
#define SCANOUTCOME_H

#include <initializer_list>
#include <string>
#include <vector>

#include "devlink.h"

// The devices a confirming scan (the one after set-ups) awaits: once each
// has answered, the scan may end without waiting out its quiet period.
// A device is known by its serial and MAC, as the library tells one
// device from another (same_device).  None awaited: the scan runs to its
// end.
class AwaitedDevices
{
public:
    AwaitedDevices() = default;
    // Awaits the devices these requests are addressed to.
    AwaitedDevices(std::initializer_list<device_info> requests);
    // Awaits the device that request (a set-up's record) is addressed to.
    void Add(const device_info &request);
    bool Empty() const
    {
        return m_awaited.empty();
    }
    // Notes an answer; true when it was the last awaited device not heard
    // before (never when none is awaited, and once only).
    bool Heard(const device_info &device);

private:
    std::vector<device_info> m_awaited;
    std::vector<bool> m_heard;
    size_t m_unheard = 0;
};

// Whether a scan that ended with this status may have missed devices:
// frames were dropped or adapters lost on the way.  scan_warning_text
// says it in the library's words, and is the rule's home.
bool ScanMayMissDevices(const scan_status &status);

// The adapters without link that a scan's link text names (the library's
// scan_link_text, or the agent's copy of it: "zmeth0: no link: is the
// cable plugged in?", one line each), one line per adapter, in order;
// empty when each had link.  Each line begins with the adapter's name.
std::vector<std::string> AdaptersWithoutLink(const std::string &linkText);

#endif // SCANOUTCOME_H
