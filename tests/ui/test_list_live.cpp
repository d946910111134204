// The device list on a private segment with simulated devices: filters
// that judge the devices found without sending, the dead-link box, the
// window grown, orders, copies, the export against zmifctl's listing,
// the keys and the result line.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>
#include <wx/clipbrd.h>
#include <wx/ffile.h>

#include <string>
#include <vector>

#include "run_process.h"
#include "window_fixture.h"

namespace {

using uitest::RunLoopUntil;
using uitest::WindowOnSegment;

std::string IpTool()
{
    for (const char *path : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
        if (access(path, X_OK) == 0)
            return path;
    return "/usr/sbin/ip";
}

const char kKx2[] = "KX2,0E000318,02:00:5e:10:00:05,no,198.18.0.9,255.255.255.0,";
const char kOnsetA[] = "ONSET,0012AB34,02:00:5e:10:00:0a,no,198.18.0.100,255.255.255.0,";
const char kTempoB[] = "TEMPO,00000009,02:00:5e:10:00:0b,yes,198.18.0.10,255.255.0.0,";

class ListOnSegment : public WindowOnSegment
{
protected:
    // The three devices above, listed.
    int SearchThree()
    {
        AddAdapter();
        int sim = Sim({"--device", kKx2, "--device", kOnsetA, "--device", kTempoB});
        Search();
        EXPECT_EQ(3, a_->deviceCount());
        return sim;
    }
    wxString Line()
    {
        return a_->progressText()->GetLabel();
    }
    void Key(int code, int modifiers = wxMOD_NONE)
    {
        wxKeyEvent event(wxEVT_CHAR_HOOK);
        event.m_keyCode = code;
        event.m_controlDown = (modifiers & wxMOD_CONTROL) != 0;
        event.SetEventObject(window_);
        window_->GetEventHandler()->ProcessEvent(event);
    }
    void Select(const std::vector<long> &rows)
    {
        a_->deviceList()->SelectOnly(rows);
    }
};

// A filter judges the devices already found: nothing is sent, the line
// counts found and shown, and a filter that matches nothing forgets none.
TEST_F(ListOnSegment, FiltersNarrowAndWidenWithoutSending)
{
    const int sim = SearchThree();
    const int sent = SimLinesWith(sim, "RX DISC");
    ASSERT_GE(sent, 1);
    EXPECT_TRUE(Line().Matches("3 devices on 1 adapter, *.* s")) << Line();

    struct Case {
        const char *name;
        const char *serial, *mac;
        std::vector<std::string> serials;
        const char *count; // "" : none shown on the line
    };
    const Case kCases[] = {
        {"a part of the serial, lower case", "e000318", "", {"0E000318"}, "3 found, 1 shown"},
        {"the MAC with hyphens", "", "02-00-5E-10-00-05", {"0E000318"}, "3 found, 1 shown"},
        {"nothing matches", "FFFF", "", {}, "3 found, 0 shown"},
        {"widened again", "", "", {"00000009", "0012AB34", "0E000318"}, ""},
        {"a part every MAC has",
         "",
         "02:00:5e",
         {"00000009", "0012AB34", "0E000318"},
         "3 found, 3 shown"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        a_->serialText()->SetValue(c.serial); // each change lists afresh at once
        a_->macText()->SetValue(c.mac);
        EXPECT_EQ(c.serials, Column(1));
        EXPECT_EQ(3, a_->deviceCount());
        if (*c.count != '\0')
            EXPECT_TRUE(Line().EndsWith(std::string("; ") + c.count)) << Line();
        else
            EXPECT_FALSE(Line().Contains("shown")) << Line();
    }
    wxTheApp->Yield();
    EXPECT_EQ(sent, SimLinesWith(sim, "RX DISC")) << "a filter sent a discovery";
    EXPECT_TRUE(boxes_.messages.empty()) << "no box for a filter";
}

// The carrier of the adapter is down (the cable pulled at the far end):
// the box names the adapter and the likely causes.
TEST_F(ListOnSegment, ADeadLinkIsNamed)
{
    AddAdapter();
    Sim({"--device", kKx2});
    ASSERT_TRUE(seg_.SetDevLinkDown(0)) << seg_.error();
    Search();
    ASSERT_EQ(1u, boxes_.messages.size());
    EXPECT_EQ(wxString("No products found on network!\n\n"
                       "zmeth0: no link: is the cable plugged in?\n\n"
                       "Likely causes: a cable that is unplugged or broken, a switch or device "
                       "that is switched off, or an adapter that is switched off."),
              boxes_.messages[0]);
    EXPECT_EQ(0, a_->deviceCount());
}

// Grown to 1000 x 700, the list takes the room and every column shows
// without scrolling, the Adapter column among them.
TEST_F(ListOnSegment, AGrownWindowShowsEveryColumn)
{
    SearchThree();
    const wxSize small = a_->list()->GetSize();
    window_->SetSize(1000, 700);
    window_->Layout();
    wxTheApp->Yield();
    const wxSize grown = a_->list()->GetSize();
    EXPECT_GT(grown.x, small.x + 300);
    EXPECT_GT(grown.y, small.y + 150);
    int total = 0;
    for (int c = 0; c < a_->list()->GetColumnCount(); c++)
        total += a_->list()->GetColumnWidth(c);
    EXPECT_LE(total, a_->list()->GetClientSize().x) << "a horizontal scrollbar";
    EXPECT_EQ(7, a_->list()->GetColumnCount());
    EXPECT_EQ((std::vector<std::string>{"zmeth0", "zmeth0", "zmeth0"}), Column(6));
    // Not smaller than it started.
    window_->SetSize(300, 200);
    EXPECT_EQ(wxSize(600, 500), window_->GetSize());
}

TEST_F(ListOnSegment, HeadingsSortAndSortAgainReverses)
{
    SearchThree();
    Select({a_->list()->GetItemCount() - 1}); // a record, to follow
    const int record = a_->RecordOfRow(a_->list()->GetItemCount() - 1);
    a_->DoSortBy(4);
    EXPECT_EQ((std::vector<std::string>{"198.18.0.9", "198.18.0.10", "198.18.0.100"}), Column(4));
    a_->DoSortBy(4);
    EXPECT_EQ((std::vector<std::string>{"198.18.0.100", "198.18.0.10", "198.18.0.9"}), Column(4));
    a_->DoSortBy(1);
    EXPECT_EQ((std::vector<std::string>{"00000009", "0012AB34", "0E000318"}), Column(1));
    ExpectRowsShowTheirRecords();
    // The selection stays on its record.
    std::vector<long> selected = a_->deviceList()->SelectedRows();
    ASSERT_EQ(1u, selected.size());
    EXPECT_EQ(record, a_->RecordOfRow(selected[0]));
}

TEST_F(ListOnSegment, CopiesAndTheRowMenu)
{
    SearchThree();
    a_->DoSortBy(1);
    Select({0, 2});
    a_->deviceList()->SetFocus();
    Key('C', wxMOD_CONTROL);
    const wxString expected =
        "Product\tSerial\tMAC\tDHCP\tIPv4\tMask\tAdapter\n"
        "TEMPO\t00000009\t02:00:5e:10:00:0b\tYes\t198.18.0.10\t255.255.0.0\tzmeth0\n"
        "KX2\t0E000318\t02:00:5e:10:00:05\tNo\t198.18.0.9\t255.255.255.0\tzmeth0\n";
    EXPECT_EQ(expected, a_->copied());
    if (wxTheClipboard->Open()) {
        wxTextDataObject data;
        EXPECT_TRUE(wxTheClipboard->GetData(data));
        EXPECT_EQ(expected, data.GetText());
        wxTheClipboard->Close();
    }
    a_->DoCopyColumn(2);
    EXPECT_EQ(wxString("02:00:5e:10:00:0b\n02:00:5e:10:00:05\n"), a_->copied());

    std::unique_ptr<wxMenu> menu(a_->CreateRowMenu());
    std::vector<std::string> labels;
    for (wxMenuItem *item : menu->GetMenuItems())
        if (!item->IsSeparator())
            labels.push_back(item->GetItemLabelText().ToStdString());
    EXPECT_EQ((std::vector<std::string>{"Edit...", "Copy", "Copy MAC", "Copy IP"}), labels);
    EXPECT_EQ(wxString("Export..."), a_->exportButton()->GetLabel());
}

// The export writes the listed devices as zmifctl --csv and --json list
// the same devices on the same segment.
TEST_F(ListOnSegment, ExportsEqualZmifctlsListing)
{
    SearchThree();
    for (const char *form : {"--csv", "--json"}) {
        SCOPED_TRACE(form);
        const bool json = std::string(form) == "--json";
        char path[] = "/tmp/zmifsetup-export-XXXXXX";
        const int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        close(fd);
        ASSERT_TRUE(a_->DoExport(path, json ? 1 : 0));
        wxString written;
        wxFFile(path).ReadAll(&written);
        unlink(path);
        testutil::ProcessResult ctl =
            testutil::RunProcess({IpTool(), "netns", "exec", seg_.WsNetns(), ZMIFCTL_PATH, "scan",
                                  form, "--quiet-time", "1"},
                                 {}, 20000);
        ASSERT_TRUE(ctl.exited) << ctl.err;
        ASSERT_EQ(0, ctl.status) << ctl.err;
        EXPECT_EQ(ctl.out, written.ToStdString());
    }
}

// F5 searches, Escape stops the search, and the result line stays until
// the next search.
TEST_F(ListOnSegment, KeysStartAndStopASearch)
{
    AddAdapter();
    Sim({"--device", kKx2, "--device", std::string(kOnsetA) + ",late=8000"});
    ASSERT_TRUE(seg_.Enter()) << seg_.error();
    Key(WXK_F5);
    EXPECT_EQ(Activity::Scanning, a_->activity());
    ASSERT_TRUE(RunLoopUntil([this] { return a_->deviceCount() >= 1; }, 10000));
    Key(WXK_ESCAPE);
    EXPECT_EQ(Activity::Idle, a_->activity());
    EXPECT_EQ(1, a_->deviceCount());
    EXPECT_TRUE(Line().Matches("1 device on 1 adapter, *.* s")) << Line();
    // Escape while idle does nothing.
    Key(WXK_ESCAPE);
    EXPECT_TRUE(Line().StartsWith("1 device on 1 adapter")) << Line();
    // Enter in a filter box searches too.
    wxCommandEvent enter(wxEVT_TEXT_ENTER, a_->serialText()->GetId());
    enter.SetEventObject(a_->serialText());
    a_->serialText()->GetEventHandler()->ProcessEvent(enter);
    EXPECT_EQ(Activity::Scanning, a_->activity());
    EXPECT_TRUE(Line().StartsWith("Searching: ")) << Line();
    Key(WXK_ESCAPE);
    EXPECT_EQ(Activity::Idle, a_->activity());
}

} // namespace
