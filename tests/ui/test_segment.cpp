// The Segment choice without a network: what an entry means, the hosts
// remembered for the drop-down and in the configuration, and what the
// window does when the segment changes (a new scanner that starts nothing
// yet, the old segment's rows and Undo gone) or the entry is no host.
#include <gtest/gtest.h>
#include <wx/fileconf.h>
#include <wx/memconf.h>
#include <wx/stdpaths.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "agentscanner.h"
#include "scripted_window.h"
#include "ui/segmentchoice.h"

namespace {

const char kSite[] = "root@198.18.2.1:2222";

TEST(SegmentChoice, EntriesReadAsThisComputerOrAHost)
{
    struct Case {
        const char *text;
        const char *host;  // "": this computer
        const char *label; // beside an adapter's name
    };
    static const Case cases[] = {
        {"", "", ""},
        {"   ", "", ""},
        {"This computer", "", ""},
        {" This computer ", "", ""},
        {"site1", "site1", "site1"},
        {" root@198.18.2.1:2222 ", "root@198.18.2.1:2222", "198.18.2.1"},
        {"admin@[fe80::1]:22", "admin@[fe80::1]:22", "[fe80::1]"},
    };
    for (const Case &c : cases) {
        const SegmentEntry entry = ReadSegmentEntry(wxString::FromUTF8(c.text));
        EXPECT_TRUE(entry.valid) << c.text;
        EXPECT_EQ(c.host, entry.host) << c.text;
        EXPECT_EQ(c.label, SegmentHostLabel(entry.host)) << c.text;
        EXPECT_TRUE(entry.fault.empty()) << c.text;
    }
}

// What ssh could take for an option, a shell for a command, or what is no
// host at all is refused with the entry and the rule, before anything runs.
TEST(SegmentChoice, EntriesThatNameNoHostAreRefusedWithTheRule)
{
    struct Case {
        const char *text;
        const char *quoted; // as the box quotes it
    };
    static const Case cases[] = {
        {"-oProxyCommand=touch /tmp/x", "\"-oProxyCommand=touch /tmp/x\""},
        {"site1;reboot", "\"site1;reboot\""},
        {"this computer", "\"this computer\""},
        {"site1:0", "\"site1:0\""},
        {"site1:65536", "\"site1:65536\""},
        {"@site1", "\"@site1\""},
        {"fe80::1", "\"fe80::1\""},
        {"site\x1b[2J", "\"site?[2J\""},
    };
    for (const Case &c : cases) {
        const SegmentEntry entry = ReadSegmentEntry(wxString::FromUTF8(c.text));
        EXPECT_FALSE(entry.valid) << c.text;
        EXPECT_EQ("", entry.host) << c.text;
        EXPECT_EQ(wxString("The segment ") + c.quoted +
                      " is not a host to reach through ssh.\n\n"
                      "Write it as [USER@]HOST[:PORT], for example "
                      "admin@site1.example.net:2222: a user name and '@' only when it is "
                      "not your own, a host name of letters, digits, '.', '-' and '_' (or an "
                      "IPv6 address in brackets), and ':' with a port from 1 to 65535 only "
                      "when it is not 22. Choose \"This computer\" for the adapters of this "
                      "computer.",
                  entry.fault)
            << c.text;
    }
    const SegmentEntry longEntry = ReadSegmentEntry(wxString(300, 'a') + "!");
    EXPECT_NE(wxNOT_FOUND, longEntry.fault.Find(wxString(60, 'a') + "...\""))
        << "a long entry is cut in the box";
}

TEST(SegmentChoice, AnotherHostsAdaptersAreNamedWithTheHost)
{
    FoundDevice found = {};
    snprintf(found.device.serial, sizeof found.device.serial, "%s", "0012AB34");
    snprintf(found.adapter.name, sizeof found.adapter.name, "%s", "zmeth0");
    snprintf(found.adapter.ip, sizeof found.adapter.ip, "%s", "198.18.0.1");
    struct Case {
        std::string host;
        std::string name;
    };
    const Case cases[] = {
        {"", "zmeth0"},
        {"198.18.2.1", "198.18.2.1:zmeth0"},
        {"[fe80::1]", "[fe80::1]:zmeth0"},
        {std::string(300, 'h'), std::string(ADAPTER_NAME_LEN - 1, 'h')},
    };
    for (const Case &c : cases) {
        const FoundDevice named = NamedOnSegment(found, c.host);
        EXPECT_EQ(c.name, named.adapter.name) << c.host;
        EXPECT_STREQ("198.18.0.1", named.adapter.ip) << "the rest stays";
        EXPECT_STREQ("0012AB34", named.device.serial);
    }
}

TEST(SegmentChoice, RememberedHostsNewestFirstOnceAtMostEight)
{
    using Hosts = std::vector<std::string>;
    struct Case {
        const char *what;
        Hosts before;
        std::string used;
        Hosts after;
    };
    const Hosts eight = {"h1", "h2", "h3", "h4", "h5", "h6", "h7", "h8"};
    const Case cases[] = {
        {"the first", {}, "site1", {"site1"}},
        {"a new one comes first", {"site1"}, "site2", {"site2", "site1"}},
        {"a known one moves up", {"site1", "site2", "site3"}, "site3", {"site3", "site1", "site2"}},
        {"the oldest goes", eight, "h9", {"h9", "h1", "h2", "h3", "h4", "h5", "h6", "h7"}},
        {"a known one of eight", eight, "h5", {"h5", "h1", "h2", "h3", "h4", "h6", "h7", "h8"}},
        {"this computer is no host", {"site1"}, "", {"site1"}},
        {"a bad entry is not kept", {"site1"}, "-oX", {"site1"}},
        {"bad and repeated stored ones go",
         {"site1", "", "x;y", "site1", "site2"},
         "site2",
         {"site2", "site1"}},
        {"the same host written otherwise is another entry",
         {"site1"},
         "root@site1",
         {"root@site1", "site1"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.after, RememberHost(c.before, c.used)) << c.what;
}

TEST(SegmentChoice, SettingsOutlastTheWindowInTheConfiguration)
{
    wxMemoryConfig config;
    SegmentSettings none = LoadSegmentSettings(config);
    EXPECT_EQ("", none.current);
    EXPECT_TRUE(none.recent.empty());

    SaveSegmentSettings(config, SegmentSettings{kSite, {kSite, "site2", "site3"}});
    SegmentSettings read = LoadSegmentSettings(config);
    EXPECT_EQ(kSite, read.current);
    EXPECT_EQ((std::vector<std::string>{kSite, "site2", "site3"}), read.recent);

    // Fewer hosts later: the old entries beyond them go.
    SaveSegmentSettings(config, SegmentSettings{"", {"site2"}});
    read = LoadSegmentSettings(config);
    EXPECT_EQ("", read.current);
    EXPECT_EQ(std::vector<std::string>{"site2"}, read.recent);

    // A configuration written by hand: what reads as no host is passed over.
    config.Write("/Segment/Current", "-oProxyCommand=x");
    config.Write("/Segment/Recent1", "x;y");
    config.Write("/Segment/Recent2", "site4");
    read = LoadSegmentSettings(config);
    EXPECT_EQ("", read.current);
    EXPECT_EQ(std::vector<std::string>{"site4"}, read.recent);
}

// The program's own settings file, written by hand: every value reads as
// it is written, whatever it says of the environment.
TEST(SegmentChoice, SettingsAreReadAsWritten)
{
    char folder[] = "/tmp/zmifsetup-settings-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    const std::string file = std::string(folder) + "/zmifsetup.conf";
    FILE *out = fopen(file.c_str(), "w");
    ASSERT_NE(nullptr, out);
    fputs("[Segment]\nCurrent=${HOME}@site1\nRecent1=$HOME@site2\nRecent2=%HOME%@site3\n", out);
    fclose(out);
    ASSERT_NE(nullptr, getenv("HOME"));

    // Found where the program looks: under $XDG_CONFIG_HOME.
    const char *xdg = getenv("XDG_CONFIG_HOME");
    const std::string oldXdg = xdg != nullptr ? xdg : "";
    const wxStandardPaths::FileLayout oldLayout = wxStandardPaths::Get().GetFileLayout();
    setenv("XDG_CONFIG_HOME", folder, 1);
    std::unique_ptr<wxConfigBase> config(NewSettingsStore());
    if (xdg != nullptr)
        setenv("XDG_CONFIG_HOME", oldXdg.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    wxStandardPaths::Get().SetFileLayout(oldLayout);

    EXPECT_EQ("${HOME}@site1", config->Read("/Segment/Current", wxString()).utf8_string());
    EXPECT_EQ("$HOME@site2", config->Read("/Segment/Recent1", wxString()).utf8_string());
    EXPECT_EQ("%HOME%@site3", config->Read("/Segment/Recent2", wxString()).utf8_string());
    config.reset();
    unlink(file.c_str());
    rmdir(folder);
}

// A window over a fresh configuration of its own.
class SegmentWindow : public uitest::ScriptedWindow
{
protected:
    void SetUp() override
    {
        previousConfig_ = wxConfigBase::Set(new wxMemoryConfig);
        uitest::ScriptedWindow::SetUp();
    }
    void TearDown() override
    {
        uitest::ScriptedWindow::TearDown();
        delete wxConfigBase::Set(previousConfig_);
    }
    std::vector<wxString> DropDown()
    {
        std::vector<wxString> entries;
        for (unsigned i = 0; i < a_->segmentCombo()->GetCount(); i++)
            entries.push_back(a_->segmentCombo()->GetString(i));
        return entries;
    }
    static scan_status QuietEnd()
    {
        scan_status end = {};
        end.state = SCAN_ENDED_QUIET;
        end.adapters = 1;
        return end;
    }
    static device_info Device(const char *serial)
    {
        device_info device = {};
        snprintf(device.product, sizeof device.product, "%s", "ONSET");
        snprintf(device.serial, sizeof device.serial, "%s", serial);
        snprintf(device.mac, sizeof device.mac, "%s", "02:00:5e:10:00:0a");
        snprintf(device.ip, sizeof device.ip, "%s", "198.18.0.10");
        snprintf(device.netmask, sizeof device.netmask, "%s", "255.255.255.0");
        return device;
    }

    wxConfigBase *previousConfig_ = nullptr;
};

TEST_F(SegmentWindow, StartsOnThisComputer)
{
    EXPECT_TRUE(a_->segmentCombo()->IsShownOnScreen());
    EXPECT_EQ(wxString("This computer"), a_->segmentCombo()->GetValue());
    EXPECT_EQ(std::vector<wxString>{"This computer"}, DropDown());
    EXPECT_EQ("", a_->segment());
}

// Another host: a scanner for it that has started nothing (no ssh before
// Search), no rows of the old segment, nothing to edit or undo there; the
// host is remembered and offered, and the next window starts on it.
TEST_F(SegmentWindow, ANewSegmentForgetsTheOldOnesRowsAndStartsNothing)
{
    SearchScripted({Device("0012AB34"), Device("0012AB35")}, QuietEnd());
    ASSERT_EQ(2, a_->list()->GetItemCount());
    a_->list()->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    ASSERT_TRUE(a_->editButton()->IsEnabled());

    a_->segmentCombo()->SetValue(kSite);
    EXPECT_EQ(2, a_->list()->GetItemCount()) << "typing alone changes nothing";
    ASSERT_TRUE(a_->DoChooseSegment());
    EXPECT_EQ(kSite, a_->segment());
    EXPECT_EQ(0, a_->list()->GetItemCount());
    EXPECT_EQ(0, a_->deviceCount());
    EXPECT_FALSE(a_->editButton()->IsEnabled());
    EXPECT_FALSE(a_->undoButton()->IsEnabled());
    EXPECT_EQ(wxString(""), a_->progressText()->GetLabel());
    AgentScanner *scanner = dynamic_cast<AgentScanner *>(a_->scanner().get());
    ASSERT_NE(nullptr, scanner);
    EXPECT_EQ(kSite, scanner->RemoteHost());
    EXPECT_EQ(-1, scanner->AgentPid()) << "nothing connects before Search";
    uitest::Flush();
    EXPECT_EQ((std::vector<wxString>{"This computer", kSite}), DropDown());
    EXPECT_EQ(wxString(kSite), a_->segmentCombo()->GetValue());
    EXPECT_TRUE(boxes_.messages.empty());

    // The same segment again: the same scanner.
    ASSERT_TRUE(a_->DoChooseSegment());
    EXPECT_EQ(scanner, a_->scanner().get());

    zmifsetupdlg next(NULL, wxID_ANY, "next", wxDefaultPosition, wxSize(600, 500), wxCAPTION);
    zmifsetupdlg_test_access n(&next);
    EXPECT_EQ(kSite, n.segment());
    EXPECT_EQ(wxString(kSite), n.segmentCombo()->GetValue());
    AgentScanner *nextScanner = dynamic_cast<AgentScanner *>(n.scanner().get());
    ASSERT_NE(nullptr, nextScanner);
    EXPECT_EQ(kSite, nextScanner->RemoteHost());
    EXPECT_EQ(-1, nextScanner->AgentPid());

    // Back to this computer: remembered as such, the host stays offered.
    a_->segmentCombo()->SetValue("This computer");
    ASSERT_TRUE(a_->DoChooseSegment());
    EXPECT_EQ("", a_->segment());
    uitest::Flush();
    EXPECT_EQ((std::vector<wxString>{"This computer", kSite}), DropDown());
    EXPECT_EQ("", LoadSegmentSettings(*wxConfigBase::Get()).current);
}

// A pick from the drop-down takes effect at once, as the box's selection
// event brings it.
TEST_F(SegmentWindow, APickFromTheDropDownTakesEffect)
{
    wxCommandEvent picked(wxEVT_COMBOBOX, a_->segmentCombo()->GetId());
    picked.SetEventObject(a_->segmentCombo());
    picked.SetString(kSite);
    a_->segmentCombo()->GetEventHandler()->ProcessEvent(picked);
    EXPECT_EQ(kSite, a_->segment());
    EXPECT_EQ(wxString(kSite), a_->segmentCombo()->GetValue());
    EXPECT_TRUE(boxes_.messages.empty());
}

// A bad entry is said in a box before anything starts: the search does
// not begin, the scanner and the rows stay.
TEST_F(SegmentWindow, SearchWithABadEntryStartsNothing)
{
    uitest::ScriptedScanner *script = SearchScripted({Device("0012AB34")}, QuietEnd());
    ASSERT_EQ(1, a_->list()->GetItemCount());
    script->available = 0; // a search that began would run on
    a_->segmentCombo()->SetValue("-oProxyCommand=x");
    a_->DoSearch();
    EXPECT_EQ(Activity::Idle, a_->activity()) << "no search began";
    EXPECT_EQ(script, a_->scanner().get());
    EXPECT_EQ(1, a_->list()->GetItemCount());
    ASSERT_EQ(1u, boxes_.messages.size());
    EXPECT_TRUE(boxes_.messages[0].StartsWith(
        "The segment \"-oProxyCommand=x\" is not a host to reach through ssh.\n\n"
        "Write it as [USER@]HOST[:PORT]"))
        << boxes_.messages[0];
    EXPECT_EQ(wxICON_ERROR, boxes_.styles[0] & wxICON_MASK);
    EXPECT_EQ(std::vector<wxString>{"This computer"}, DropDown());
    EXPECT_EQ("", LoadSegmentSettings(*wxConfigBase::Get()).current);
}

} // namespace
