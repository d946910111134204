// progresstext.h - the lines under the filters: a search's progress, its
// result, the wait after a set-up, and the texts from outside they carry
// (a device's fields, the library's messages) made safe to show.  UTF-8
// std::string; plain C++, no window needed.
#ifndef WINDOW_LOGIC_PROGRESSTEXT_H
#define WINDOW_LOGIC_PROGRESSTEXT_H

#include <string>

#include "devlink.h"

// A text field of a device's record as the window shows it: every byte
// outside printable ASCII as '?' (zmtools::SafeText, zmifctl's rule).
std::string ShownField(const char *field);

// Any other text from outside, UTF-8 (the library's and the agent's
// messages): every control character but the line feed that separates its
// lines shown as '?', C1 controls included.  A device may send any bytes,
// and a control character could move the cursor of the standard-output
// log or forge a line of it.
std::string ShownPlain(const std::string &text);

// A library text ("no permission to ...": no capital, no full stop) as a
// sentence of a box.
std::string AsSentenceText(const std::string &text);

// "ONSET 0012AB34": how the countdown and the library's outcome lines name
// a device.
std::string DeviceName(const device_info &device);

// "Searching: 3 devices found, 4 s left"
std::string ScanProgressText(int found, long long msLeft);

// While a filter may hide devices, the devices found and those the list
// shows: "9 found, 2 shown".
std::string ShownCountText(int found, int shown);

// The same progress line while a filter may hide devices:
// "Searching: 9 found, 2 shown, 4 s left".
std::string FilteredScanProgressText(int found, int shown, long long msLeft);

// The result line of a search that ended: "6 devices on 1 adapter, 5.2 s"
// (tenths of a second, rounded).
std::string SearchResultText(int devices, int adapters, long long elapsedMs);

// The line under the filters once a search ended, until the next one: the
// result, and while a filter may hide devices how many it shows:
// "9 devices on 1 adapter, 5.2 s; 9 found, 2 shown".
std::string IdleLineText(const std::string &result, bool filtered, int found, int shown);

// The result line with the devices that answered after the search ended
// (late answers, listed below the others) counted:
// "7 devices on 3 adapters, 5.1 s; 1 late, listed last".  The result alone
// when none came, or when there is no result line.
std::string WithLateAnswers(const std::string &result, int late);

// "Waiting for KX2 2D000613 to take its new settings: 4 s"
std::string SettleProgressText(const device_info &device, long long msLeft);

// The countdown line while a batch of devices applies its settings.
std::string BatchSettleProgressText(int devices, long long msLeft);

#endif // WINDOW_LOGIC_PROGRESSTEXT_H
