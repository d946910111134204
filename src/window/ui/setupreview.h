// setupreview.h - what the IP configuration dialog makes of the checks
// before a set-up: the line naming the adapter a device answered on, and
// for each verdict whether the request goes out at once, only after a
// question, or not at all, with the words of its box.  Plain code: no
// window needed.
#ifndef SETUPREVIEW_H
#define SETUPREVIEW_H

#include <wx/string.h>

#include "devlink.h"
#include "ui/searchprogress.h"

// "answered on zmeth0, 198.18.0.1/24", "answered on zmeth0, no IPv4
// address"; "" when the adapter is not known.
wxString AdapterLine(const adapter_info &adapter);

// An address typed with its prefix length, "198.18.0.30/24", as zmifctl
// takes it too (zmtools::ParseCidr): the address and the mask it fills.
struct TypedAddress {
    bool prefixed; // the text holds a '/'; false: an address alone, read as it is
    wxString ip;   // "198.18.0.30"
    wxString mask; // "255.255.255.0"
    wxString fault; // a '/' but no such address: the text and what is wrong; "" when read
};
TypedAddress ReadAddressWithPrefix(const wxString &text);

// What Ok does with a request after its check.
enum class SetupDecision {
    Send,   // nothing stands against it: send at once
    Ask,    // a conflict or a warning: send only if the user says Yes
    Refuse, // never send: say why
};

struct SetupReview {
    SetupDecision decision;
    wxString findings; // the check's findings, one sentence a line; "" when none
    Notice box;        // Ask and Refuse: the box to show
};

// The text with each MAC address in the colon form held together for a
// box: a word joiner (U+2060) on each side of its colons, so that a box
// that wraps a long line never breaks the address across two.
wxString KeepMacsWhole(const wxString &text);

// The question under the findings of a box that asks.
extern const wxString kSendAnywayQuestion;

// The review of a check whose verdict is verdict (enum setup_verdict, or -1
// when the request could not be judged).
SetupReview ReviewSetup(int verdict, const setup_check &check);

#endif // SETUPREVIEW_H
