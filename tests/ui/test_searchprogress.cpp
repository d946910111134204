// What the main window does while a search or the wait after an edit runs:
// the rules, texts and countdown as plain code, and the boxes a finished
// search shows, with a scripted scanner in place of the network; and what
// a device sent, shown without control characters.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include <wx/textctrl.h>

#include "modal_helpers.h"
#include "scripted_scanner.h"
#include "ui/scannerbridge.h"
#include "ui/searchprogress.h"
#include "ui_access.h"
#include "watchdog.h"
#include "scripted_window.h"
#include "zmifsetupapp.h"

namespace {

// Checks the search rules from two sides. The first tests call the rule, text, countdown and
// notice functions directly, mostly with tables of cases and with times passed in as plain
// numbers, so no real time has to pass. The ScriptedSearch tests run a whole search through the
// real window, then read back its list, its log and the recorded message boxes. Both sides build
// their input with the same two helpers, one for a device record and one for the status with which
// a scan ends.
device_info Device(const char *product, const char *serial)
{
    device_info d;
    // Fields that are not set below stay zero, so no test depends on leftover stack bytes.
    memset(&d, 0, sizeof d);
    snprintf(d.product, sizeof d.product, "%s", product);
    snprintf(d.serial, sizeof d.serial, "%s", serial);
    // The serial must have at least six characters before its tail, because the tail becomes the
    // last MAC byte: 2D000613 gives 02:00:5e:10:00:13.
    snprintf(d.mac, sizeof d.mac, "02:00:5e:10:00:%s", serial + 6);
    snprintf(d.ip, sizeof d.ip, "198.18.0.%d", (int)strtol(serial + 6, nullptr, 16));
    snprintf(d.netmask, sizeof d.netmask, "255.255.255.0");
    return d;
}

// The defaults describe an end with nothing wrong, so a test names only what it is about. Fields
// without a parameter stay zero.
scan_status Status(int state, int failure = SCAN_FAILURE_NONE, const char *detail = "",
                   unsigned long dropped = 0, int lost = 0)
{
    scan_status status;
    memset(&status, 0, sizeof status);
    status.state = state;
    status.failure = failure;
    snprintf(status.detail, sizeof status.detail, "%s", detail);
    status.dropped = dropped;
    status.lost = lost;
    return status;
}

TEST(SearchProgress, OnlyAnIdleWindowStartsAnything)
{
    struct Case {
        Activity activity;
        bool may_start;
        bool shows_progress;
        StopAction stop;
    };
    // Each row ties the three rules for one activity together. Editing is the special one: it
    // blocks a new operation like the other busy states, yet shows no progress and offers nothing
    // to stop.
    const Case kCases[] = {
        {Activity::Idle, true, false, StopAction::None},
        {Activity::Scanning, false, true, StopAction::EndScan},
        {Activity::Settling, false, true, StopAction::SearchNow},
        {Activity::Editing, false, false, StopAction::None},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE((int)c.activity);
        EXPECT_EQ(c.may_start, MayStartOperation(c.activity));
        EXPECT_EQ(c.shows_progress, ShowsProgress(c.activity));
        EXPECT_EQ(c.stop, StopActionFor(c.activity));
    }
}

TEST(SearchProgress, TextsRoundPartSecondsUp)
{
    // A started second counts as whole, so 1 ms still reads 1 and 1001 ms reads 2, while exact
    // seconds are not raised. Zero is reached only when no time is left, and a negative rest also
    // gives 0.
    const struct {
        long long ms;
        int seconds;
    } kCases[] = {{-5, 0}, {0, 0}, {1, 1}, {999, 1}, {1000, 1}, {1001, 2}, {4999, 5}, {5000, 5}};
    for (const auto &c : kCases)
        EXPECT_EQ(c.seconds, WholeSecondsLeft(c.ms)) << c.ms;

    // These lines cover the plural for 0, the singular for 1, and the rounding inside the text:
    // 3200 ms reads 4 s and 20 ms reads 1 s.
    EXPECT_EQ(wxString("Searching: 0 devices found, 5 s left"), ScanProgressText(0, 5000));
    EXPECT_EQ(wxString("Searching: 1 device found, 4 s left"), ScanProgressText(1, 3200));
    EXPECT_EQ(wxString("Searching: 1000 devices found, 1 s left"), ScanProgressText(1000, 20));
    EXPECT_EQ(wxString("Waiting for KX2 2D000613 to take its new settings: 4 s"),
              SettleProgressText(Device("KX2", "2D000613"), 3001));
}

TEST(SearchProgress, CountdownEndsAfterItsTime)
{
    SettleCountdown countdown;
    // Starts at 10000 and lasts 5000 ms, so the end falls on 15000. One millisecond earlier the
    // countdown is not yet done; at 15000 it is, and it stays done however late it is asked.
    countdown.Start(10000, 5000);
    EXPECT_EQ(5000, countdown.MsLeft(10000));
    EXPECT_FALSE(countdown.Done(10000));
    EXPECT_EQ(1, countdown.MsLeft(14999));
    EXPECT_FALSE(countdown.Done(14999));
    EXPECT_EQ(0, countdown.MsLeft(15000));
    EXPECT_TRUE(countdown.Done(15000));
    EXPECT_TRUE(countdown.Done(99999));
}

// The wait wakes once per second shown, just after the text changes.
TEST(SearchProgress, CountdownTellsWhenItsTextChanges)
{
    SettleCountdown countdown;
    countdown.Start(10000, 5000);
    // The wait runs to the next whole second left, plus 1 ms. At 10400 there are 4600 ms left: 600
    // ms bring it to 4000, and one more makes 601. After the end the wait is 0, meaning there is
    // no further change to wake for.
    const struct {
        long long now, wait;
    } cases[] = {
        {10000, 1001}, // 5 s shown until 4000 ms are left
        {10400, 601},
        {11001, 1000}, // 3999 ms left: 4 s shown until 3000
        {14999, 2},    // 1 ms left: the end
        {15000, 0},
        {20000, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.wait, countdown.MsToNextChange(c.now)) << "at " << c.now;
        // A wait of 0 has no later text to compare with.
        if (c.wait > 0) {
            const long long later = c.now + c.wait;
            // Waking after the wait must find a different number, or the window would wake without
            // anything new to show.
            EXPECT_NE(WholeSecondsLeft(countdown.MsLeft(c.now)),
                      WholeSecondsLeft(countdown.MsLeft(later)))
                << "at " << c.now;
            // Two milliseconds before the wake is the last moment of the old text. From 10000 the
            // wake is at 11001; at 10999 there are 4001 ms left, still 5 s, and at 11000 the text
            // already reads 4 s.
            EXPECT_EQ(WholeSecondsLeft(countdown.MsLeft(c.now)),
                      WholeSecondsLeft(countdown.MsLeft(later - 2)))
                << "at " << c.now;
        }
    }
}

// Keeps the order of the notices, so comparing the result also checks which box comes first. The
// styles are left out here and checked separately.
std::vector<wxString> TextsOf(const std::vector<Notice> &notices)
{
    std::vector<wxString> texts;
    for (const Notice &n : notices)
        texts.push_back(n.text);
    return texts;
}

TEST(SearchProgress, BoxesAtTheEndOfASearch)
{
    const wxString kNone = "No products found on network!";
    const wxString kFiltered = "No products found on network with this filter!";
    // The count in this text has to match the 40 dropped frames given in the cases below, as the
    // texts are compared whole.
    const wxString kDropped = "The capture dropped 40 frames during the scan: the device list "
                              "may be incomplete; search again.";
    const wxString kLost = "An adapter could no longer be read during the scan (it disappeared "
                           "or went down): the device list may be incomplete; search again.";
    struct Case {
        const char *name;
        scan_status status;
        int devices;
        int rows;
        std::vector<wxString> texts;
        const char *cause = nullptr; // the seam's words; null: the library's (the default)
    };
    // With no rows, the device count chooses the text: 0 devices means nothing was found, 4
    // devices with 0 rows means the filter hid them. Warnings about dropped frames or a lost
    // adapter follow as further boxes. A failed scan gives a single error box instead, even with
    // no devices: a headline chosen by the failure, then the cause with a capital first letter and
    // a full stop. Adapter listing failures have two headlines, one of them for missing Npcap.
    const Case kCases[] = {
        {"devices listed", Status(SCAN_ENDED_QUIET), 3, 2, {}},
        {"nothing answered", Status(SCAN_ENDED_QUIET), 0, 0, {kNone}},
        {"stopped before any answer", Status(SCAN_ENDED_CANCELLED), 0, 0, {kNone}},
        {"all filtered out", Status(SCAN_ENDED_LIMIT), 4, 0, {kFiltered}},
        {"dropped frames", Status(SCAN_ENDED_QUIET, 0, "", 40), 9, 9, {kDropped}},
        {"dropped and filtered", Status(SCAN_ENDED_QUIET, 0, "", 40), 9, 0,
         {kFiltered, kDropped}},
        {"an adapter went away", Status(SCAN_ENDED_QUIET, 0, "", 0, 1), 2, 2, {kLost}},
        {"the last adapter went away", Status(SCAN_ENDED_ADAPTERS_LOST, 0, "", 0, 1), 0, 0,
         {kNone, kLost}},
        {"failed on the way",
         Status(SCAN_ENDED_FAILED, SCAN_FAILURE_WAIT, "Bad file descriptor"), 2, 2,
         {"The search ended early.\n\nWaiting for answers failed: Bad file descriptor."}},
        {"no adapter", Status(SCAN_ENDED_FAILED, SCAN_FAILURE_CAPTURE, "eth0: down"), 0, 0,
         {"An Ethernet adapter was found, but capturing on it failed.\n\nCannot capture "
          "frames on eth0: down."}},
        {"no right", Status(SCAN_ENDED_FAILED, SCAN_FAILURE_NO_PERMISSION, "eth0"), 0, 0,
         {"An Ethernet adapter was found, but the search may not capture on it.\n\nThe "
          "search agent has no permission to capture frames on eth0."},
         "the search agent has no permission to capture frames on eth0"},
        {"no address", Status(SCAN_ENDED_FAILED, SCAN_FAILURE_NO_IPV4, "eth0"), 0, 0,
         {"No usable Ethernet adapter was found.\n\nNo address."}, "no address"},
        // The agent's failures, in the window's words.
        {"no agent to start", Status(SCAN_ENDED_FAILED, SCAN_FAILURE_AGENT_START), 0, 0,
         {"The search could not start.\n\nThe search agent is missing: reinstall it."},
         "the search agent is missing: reinstall it"},
        {"agent lost on the way", Status(SCAN_ENDED_FAILED, SCAN_FAILURE_AGENT_LOST), 3, 3,
         {"The search ended early.\n\nThe search agent ended (killed by signal 9): press "
          "Search to start it again."},
         "the search agent ended (killed by signal 9): press Search to start it again"},
        // Windows without Npcap: the box names it and where to get it.
        {"no capture driver",
         Status(SCAN_ENDED_FAILED, SCAN_FAILURE_ENUMERATION,
                "Npcap is not installed: C:\\Windows\\system32\\Npcap\\wpcap.dll could not "
                "be loaded (error 126); install Npcap from https://npcap.com/"),
         0, 0,
         {"Searching needs Npcap, the capture driver for Windows, and it is not installed.\n\n"
          "Cannot list the network adapters: Npcap is not installed: "
          "C:\\Windows\\system32\\Npcap\\wpcap.dll could not be loaded (error 126); install "
          "Npcap from https://npcap.com/."}},
        {"adapters not listed",
         Status(SCAN_ENDED_FAILED, SCAN_FAILURE_ENUMERATION, "socket: Permission denied"), 0, 0,
         {"The list of adapters could not be read.\n\nCannot list the network adapters: socket: "
          "Permission denied."}},
        {"no words", Status(SCAN_ENDED_FAILED, SCAN_FAILURE_NO_ADAPTER), 0, 0,
         {"No usable Ethernet adapter was found.\n\nThe scan failed."}, ""},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        // The cause is worked out for scans that did not fail as well, since it is always passed
        // on; the expected texts show that it adds no box there.
        const std::string cause =
            c.cause != nullptr ? c.cause : uitest::ScriptedScanner().FailureText(c.status);
        std::vector<Notice> notices = SearchEndNotices(c.status, cause, c.devices, c.rows);
        EXPECT_EQ(c.texts, TextsOf(notices));
        for (const Notice &n : notices) {
            // The two warnings are recognised by their text before the state is looked at. Of the
            // rest, only a failed scan is an error; the boxes for an empty list carry neither
            // icon.
            long kind = n.text == kDropped || n.text == kLost ? wxICON_WARNING
                        : c.status.state == SCAN_ENDED_FAILED ? wxICON_ERROR
                                                               : 0;
            // The mask limits the check to these two icons, so other style bits may change without
            // failing it.
            EXPECT_EQ(kind, n.style & (wxICON_WARNING | wxICON_ERROR)) << n.text;
        }
    }
}

// Runs the scripted search in the window of the base fixture. The tests look at window and boxes
// only after Search has returned.
class ScriptedSearch : public uitest::ScriptedWindow
{
protected:
    void Search(std::vector<device_info> devices, scan_status end) { SearchScripted(devices, end); }

    // GoogleTest builds a new fixture for each test, so every test gets its own watchdog, which
    // lives through setup, search and checks.
    testutil::Watchdog dog_{60, "a scripted search"};
};

// Frames the captures dropped: the list is shown and a warning says that it
// may be incomplete, in the library's words.
TEST_F(ScriptedSearch, DroppedFramesWarnThatTheListMayBeIncomplete)
{
    Search({Device("ONSET", "00000001"), Device("TEMPO", "00000002")},
           Status(SCAN_ENDED_QUIET, SCAN_FAILURE_NONE, "", 7));
    zmifsetupdlg_test_access a(window_);
    EXPECT_EQ(2, a.list()->GetItemCount());
    // An assertion that ends the test, because the lines below index the first box.
    ASSERT_EQ(1u, boxes_.messages.size());
    EXPECT_EQ(wxString("The capture dropped 7 frames during the scan: the device list may be "
                       "incomplete; search again."),
              boxes_.messages[0]);
    EXPECT_EQ(wxICON_WARNING, boxes_.styles[0] & wxICON_MASK);
    EXPECT_EQ(wxString("ZELMOR - Vextra Admin Ethernet Setup"), boxes_.captions[0]);
}

// A scan that fails after it began keeps the devices found until then and
// names the cause.
TEST_F(ScriptedSearch, FailureOnTheWayKeepsTheDevicesFound)
{
    Search({Device("KX2", "2D000613")},
           Status(SCAN_ENDED_FAILED, SCAN_FAILURE_WAIT, "Bad file descriptor"));
    zmifsetupdlg_test_access a(window_);
    // Checked before the cell is read, as row 0 exists only if the device was kept.
    ASSERT_EQ(1, a.list()->GetItemCount());
    EXPECT_EQ(wxString("2D000613"), a.list()->GetItemText(0, 1));
    ASSERT_EQ(1u, boxes_.messages.size());
    EXPECT_EQ(wxString("The search ended early.\n\nWaiting for answers failed: Bad file "
                       "descriptor."),
              boxes_.messages[0]);
    EXPECT_EQ(wxICON_ERROR, boxes_.styles[0] & wxICON_MASK);
    // A failed search must leave the window's timer running.
    EXPECT_TRUE(a.timer().IsRunning());
}

// The text of the log window.
wxString LogWindowText(wxLogWindow *log)
{
    // Takes the first text control among the direct children of the log frame.
    for (wxWindow *child : log->GetFrame()->GetChildren())
        if (wxTextCtrl *text = dynamic_cast<wxTextCtrl *>(child))
            return text->GetValue();
    // Without a text control the result is empty, which would pass a check for control characters;
    // callers should also look for text they expect.
    return wxString();
}

// Covers the codes below 0x20, DEL, and the range 0x80 to 0x9f. Newline is let through because
// boxes and the log hold several lines; a tab counts as a control character.
bool HasControlCharacter(const wxString &text)
{
    for (wxUniChar c : text)
        if ((c < 0x20 && c != '\n') || (c >= 0x7f && c <= 0x9f))
            return true;
    return false;
}

// A device may send any bytes as its product name: the list, the boxes,
// the countdown and the log window show escape sequences and bells as '?'.
TEST_F(ScriptedSearch, WhatADeviceSentShowsNoControlCharacter)
{
    const char kProduct[] = "\x1b[31mRED\x07\x1b]2;";
    device_info shouting = Device(kProduct, "0012ABCD");
    // The three dropped frames are there to raise a warning; a quiet end with a listed device
    // would show no box to check.
    Search({shouting}, Status(SCAN_ENDED_QUIET, SCAN_FAILURE_NONE, "", 3));
    zmifsetupdlg_test_access a(window_);
    ASSERT_EQ(1, a.list()->GetItemCount());
    EXPECT_EQ(wxString("?[31mRED??]2;"), a.list()->GetItemText(0, 0));
    for (int column = 0; column < 6; column++)
        EXPECT_FALSE(HasControlCharacter(a.list()->GetItemText(0, column))) << column;
    EXPECT_EQ(wxString("Waiting for ?[31mRED??]2; 0012ABCD to take its new settings: 1 s"),
              SettleProgressText(shouting, 1000));
    ASSERT_EQ(1u, boxes_.messages.size());
    EXPECT_FALSE(HasControlCharacter(boxes_.messages[0]));

    // The library's messages and the agent's notes, as they reach the log.
    wxLog::SetVerbose(true);
    LogCallback(1, "  product: \x1b[31mRED\x07\x7f\n");
    LogScannerNote(ScannerNote::Error, "Not sent: \x1b[2Jcleared\nsecond line\x07");
    // Messages still buffered by wxLog have to be delivered before the held lines are appended,
    // and the text is read only after both.
    wxLog::FlushActive();
    a.logWindow()->AppendHeldLines(); // held while the log window is hidden
    const wxString logged = LogWindowText(a.logWindow());
    // Finding both messages also proves that the log is not empty, so the last check has something
    // to examine.
    EXPECT_NE(wxNOT_FOUND, logged.Find("  product: ?[31mRED??")) << logged;
    EXPECT_NE(wxNOT_FOUND, logged.Find("Not sent: ?[2Jcleared")) << logged;
    EXPECT_FALSE(HasControlCharacter(logged)) << logged;
}

// A search of many devices lists each once, newest first, every row on its
// own record, however many steps it takes.
TEST_F(ScriptedSearch, ManyDevicesListNewestFirst)
{
    std::vector<device_info> devices;
    for (int i = 0; i < 1000; i++) {
        // Eight hex digits and the terminating null: the serials run from 10000000 to 100003E7.
        char serial[9];
        snprintf(serial, sizeof serial, "%08X", 0x10000000 + i);
        // The last two digits repeat every 256 devices, so devices 0 and 256 have the same MAC and
        // IP. Only the serial tells all 1000 apart, and each must still get its own row.
        devices.push_back(Device("VORTEX", serial));
    }
    Search(devices, Status(SCAN_ENDED_QUIET));
    zmifsetupdlg_test_access a(window_);
    ASSERT_EQ(1000, a.list()->GetItemCount());
    for (long row = 0; row < 1000; row++) {
        // Records keep the order in which the devices were sent while the rows run backwards: row
        // 0 shows record 999 and row 999 shows record 0.
        long index = a.RecordOfRow(row);
        // Ends the test at the first wrong row, before the index is used on the vector.
        ASSERT_EQ(999 - row, index) << row;
        ASSERT_EQ(wxString(devices[index].serial), a.list()->GetItemText(row, 1)) << row;
    }
    // A quiet end with rows listed and nothing dropped has nothing to tell, so no box may appear.
    EXPECT_TRUE(boxes_.messages.empty());
}

} // namespace
