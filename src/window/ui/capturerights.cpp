// capturerights.cpp - the window's look at its own capabilities.
#include "ui/capturerights.h"

#include <stdlib.h>

#include <sstream>

#include <wx/log.h>

#include "logic/windowtexts.h"

namespace {

// Bit numbers of the capabilities in the kernel's masks.
const int kCapNetAdmin = 12;
const int kCapNetRaw = 13;

// The hexadecimal mask on the line of the status text that starts with
// name ("CapEff:"); false when there is no such line.
bool MaskOf(const std::string &procStatus, const std::string &name, unsigned long long *mask)
{
    // The name must open the line, and strtoull skips the tab after it: "CapEff:", a tab and
    // "0000000000003000" give 0x3000, which has bits 12 and 13 set.
    std::istringstream lines(procStatus);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.compare(0, name.size(), name) != 0)
            continue;
        char *end = NULL;
        const char *digits = line.c_str() + name.size();
        *mask = strtoull(digits, &end, 16);
        // When strtoull finds no digit it leaves end at digits, so a matching line without a
        // number counts as not found, though *mask was set to 0.
        return end != digits;
    }
    return false;
}

} // namespace

std::string CaptureRightsIn(const std::string &procStatus)
{
    unsigned long long effective = 0, permitted = 0;
    const bool haveEffective = MaskOf(procStatus, "CapEff:", &effective);
    const bool havePermitted = MaskOf(procStatus, "CapPrm:", &permitted);
    // A set the text does not show counts as empty, so the other one is still reported.
    if (!haveEffective)
        effective = 0;
    if (!havePermitted)
        permitted = 0;
    std::string words;
    const struct {
        int bit;
        const char *name;
    } kRights[] = {{kCapNetRaw, "CAP_NET_RAW"}, {kCapNetAdmin, "CAP_NET_ADMIN"}};
    for (const auto &right : kRights) {
        // With effective 0x2000 and permitted 0x3000 the result is "CAP_NET_RAW (effective,
        // permitted); CAP_NET_ADMIN (permitted)".
        const bool inEffective = (effective >> right.bit) & 1;
        const bool inPermitted = (permitted >> right.bit) & 1;
        // Permitted alone is enough to be named, because a process can raise a permitted
        // capability into its effective set by itself.
        if (!inEffective && !inPermitted)
            continue;
        if (!words.empty())
            words += "; ";
        words += std::string(right.name) + " (" +
                 (inEffective && inPermitted ? "effective, permitted"
                                             : inEffective ? "effective" : "permitted") +
                 ")";
    }
    return words;
}

wxString CaptureRightsWarning(const std::string &rights)
{
    const std::string text = TextF(wintext::kCaptureRightsHeld, rights.c_str());
    return wxString::FromUTF8(text.c_str());
}

void WarnAboutOwnCaptureRights()
{
    const std::string rights = CaptureRightsOfThisProcess();
    // The text goes in as an argument of "%s", so a percent sign in it is not read as a format.
    if (!rights.empty())
        wxLogWarning(wxT("%s"), CaptureRightsWarning(rights));
}
