// The verdict after a set-up, as the window gives it on a private segment
// with simulated devices: once the wait and the search after it have
// ended, the device's row is selected; a device that took the settings is
// named in the status line, one that did not (or did not answer) in a
// warning box, each with a log line.  Also what the dialog sends with DHCP,
// and the mask it suggests for a device without an address.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>

#include "modal_helpers.h"
#include "window_fixture.h"

namespace {

using uitest::Click;
using uitest::kOnset;
using uitest::kTempo;
using uitest::WindowOnSegment;

// The text of the log window, every line held so far included.
wxString LogText(BatchedLogWindow *log)
{
    wxLog::FlushActive();
    log->AppendHeldLines();
    for (wxWindow *child : log->GetFrame()->GetChildren())
        if (wxTextCtrl *text = dynamic_cast<wxTextCtrl *>(child))
            return text->GetValue();
    return wxString();
}

class SetupVerdictOnSegment : public WindowOnSegment
{
protected:
    // ONSET (as onsetOptions make it) and TEMPO on zmeth0, 198.18.0.1/24,
    // each played by a simulator of its own, listed, ONSET's row selected;
    // ONSET's simulator's id.
    int SearchAndSelectOnset(const std::string &onsetOptions = "")
    {
        AddAdapter();
        int sim = Sim({"--device", std::string(kOnset) + onsetOptions});
        Sim({"--device", kTempo});
        Search();
        EXPECT_EQ(2, a_->list()->GetItemCount());
        SendListEvent(wxEVT_LIST_ITEM_SELECTED, RowOf("0012AB34"));
        return sim;
    }
    long RowOf(const std::string &serial)
    {
        for (long r = 0; r < a_->list()->GetItemCount(); r++)
            if (Row(r)[1] == serial)
                return r;
        ADD_FAILURE() << serial << " is not listed";
        return 0;
    }
    // Opens the dialog on the selected row, lets type fill it in, presses
    // Ok, and when the settings went out waits for the wait and the search
    // after it to end; afterSent runs once the set-up was received.
    void EditAndWait(int sim, std::function<void(zmifsetupeditdlg_test_access &)> type,
                     std::function<void()> afterSent = nullptr)
    {
        EditWith([type](zmifsetupeditdlg *d) {
            zmifsetupeditdlg_test_access e(d);
            type(e);
            Click(e.okButton());
            if (d->IsModal()) {
                ADD_FAILURE() << "the dialog is still open";
                d->EndModal(wxID_CANCEL);
            }
        });
        ASSERT_EQ(Activity::Settling, a_->activity());
        ASSERT_TRUE(seg_.WaitForSimLine(sim, "RX STUP", 2000));
        if (afterSent)
            afterSent();
        WaitUntilIdle();
    }
    static void TypeStatic(zmifsetupeditdlg_test_access &e, const char *ip, const char *mask)
    {
        e.dhcpCombo()->SetSelection(0);
        e.ipText()->SetValue(ip);
        e.maskText()->SetValue(mask);
    }
    // The one selected row shows serial.
    void ExpectSelected(const std::string &serial)
    {
        ASSERT_EQ(1, a_->list()->GetSelectedItemCount());
        const long row = a_->list()->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
        EXPECT_EQ(serial, Row(row)[1]);
        EXPECT_EQ(a_->RecordOfRow(row), a_->selectedRecord());
        EXPECT_TRUE(a_->editButton()->IsEnabled());
    }
    // The one box: a warning with text.
    void ExpectWarningBox(const wxString &text)
    {
        ASSERT_EQ(1u, boxes_.messages.size());
        EXPECT_EQ(text, boxes_.messages[0]);
        EXPECT_EQ(wxICON_WARNING, boxes_.styles[0] & wxICON_MASK);
        EXPECT_FALSE(boxes_.styles[0] & wxYES_NO);
    }
};

// A device that ignores the set-up is listed with its old settings again:
// a warning box says so, its row is selected, the log has the line, and
// the status line does not claim success.
TEST_F(SetupVerdictOnSegment, IgnoredSettingsGiveAWarningBox)
{
    int sim = SearchAndSelectOnset(",ignore-stup");
    EditAndWait(sim, [](zmifsetupeditdlg_test_access &e) {
        TypeStatic(e, "198.18.0.60", "255.255.255.0");
    });
    ExpectWarningBox("ONSET 0012AB34 did not take the new settings: it still reports "
                     "198.18.0.10/24.");
    ExpectSelected("0012AB34");
    EXPECT_EQ("198.18.0.10", Row(RowOf("0012AB34"))[4]);
    // The line under the filters keeps the search's result, no claim of success.
    EXPECT_EQ(wxNOT_FOUND, a_->progressText()->GetLabel().Find("now reports"));
    EXPECT_TRUE(a_->progressText()->GetLabel().StartsWith("2 devices on 1 adapter, "))
        << a_->progressText()->GetLabel();
    EXPECT_NE(wxNOT_FOUND, LogText(a_->logWindow())
                               .Find("ONSET 0012AB34 did not take the new settings: it still "
                                     "reports 198.18.0.10/24"));
}

// A device that takes the settings: no box, its row selected, the status
// line and the log name the new settings.
TEST_F(SetupVerdictOnSegment, TakenSettingsAreNamedInTheStatusLine)
{
    int sim = SearchAndSelectOnset();
    EditAndWait(sim, [](zmifsetupeditdlg_test_access &e) {
        TypeStatic(e, "198.18.0.16", "255.255.255.0");
    });
    EXPECT_TRUE(boxes_.messages.empty()) << boxes_.messages[0];
    ExpectSelected("0012AB34");
    EXPECT_EQ("198.18.0.16", Row(RowOf("0012AB34"))[4]);
    EXPECT_EQ(wxString("ONSET 0012AB34 now reports 198.18.0.16/24"),
              a_->progressText()->GetLabel());
    EXPECT_NE(wxNOT_FOUND,
              LogText(a_->logWindow()).Find("ONSET 0012AB34 now reports 198.18.0.16/24"));
}

// A device that does not answer the search after the set-up (the other
// one does): the box says that whether it took the settings is not known;
// no row is selected.
TEST_F(SetupVerdictOnSegment, NoAnswerAfterTheSetUpGivesAWarningBox)
{
    int sim = SearchAndSelectOnset();
    EditAndWait(
        sim, [](zmifsetupeditdlg_test_access &e) { TypeStatic(e, "198.18.0.16", "255.255.255.0"); },
        [&] { seg_.StopSim(sim); });
    ExpectWarningBox("ONSET 0012AB34 did not answer the new scan: whether it took the new "
                     "settings is not known.");
    EXPECT_EQ(0, a_->list()->GetSelectedItemCount());
    EXPECT_EQ(-1, a_->selectedRecord());
}

// With DHCP the address boxes are off and not read: emptied, they send
// DHCP with the address the device reported, and the device then reports
// DHCP.
TEST_F(SetupVerdictOnSegment, DhcpSendsWithEmptyBoxes)
{
    int sim = SearchAndSelectOnset();
    bool boxesOff = false;
    EditAndWait(sim, [&](zmifsetupeditdlg_test_access &e) {
        e.ipText()->SetValue("");
        e.maskText()->SetValue("");
        e.dhcpCombo()->SetSelection(1);
        wxCommandEvent choice(wxEVT_COMBOBOX, e.dhcpCombo()->GetId());
        choice.SetInt(1);
        choice.SetEventObject(e.dhcpCombo());
        e.dhcpCombo()->GetEventHandler()->ProcessEvent(choice);
        boxesOff = !e.ipText()->IsEnabled() && !e.maskText()->IsEnabled();
    });
    EXPECT_TRUE(boxesOff);
    EXPECT_EQ(1, SimLinesWith(sim, "RX STUP"));
    for (const std::string &line : seg_.SimLines(sim)) {
        if (line.rfind("RX STUP", 0) == 0) {
            EXPECT_NE(std::string::npos, line.find(" ip=198.18.0.10 mask=255.255.255.0 ")) << line;
        }
    }
    EXPECT_EQ("Yes", Row(RowOf("0012AB34"))[3]);
    EXPECT_TRUE(boxes_.messages.empty()) << boxes_.messages[0];
    EXPECT_TRUE(a_->progressText()->GetLabel().StartsWith("ONSET 0012AB34 now reports DHCP"))
        << a_->progressText()->GetLabel();
}

// A device without an address is offered the mask of the adapter it
// answered on; a device with one keeps its own.
TEST_F(SetupVerdictOnSegment, MaskOfTheAdapterIsSuggestedForADeviceWithoutAddress)
{
    AddAdapter();
    ASSERT_EQ(1, seg_.AddAdapter("198.18.4.1/22")) << seg_.error();
    Sim({"--device", "ONSET,0012AB34,02:00:5e:10:00:0a,no,0.0.0.0,0.0.0.0,"});
    ASSERT_GE(seg_.StartSim(1, {"--device",
                                "TEMPO,0012AB35,02:00:5e:10:00:0b,no,0.0.0.0,"
                                "0.0.0.0,",
                                "--device",
                                "VORTEX,0012AB36,02:00:5e:10:00:0c,no,"
                                "198.18.4.9,255.255.255.0,"}),
              0)
        << seg_.error();
    Search();
    ASSERT_EQ(3, a_->list()->GetItemCount());
    struct Case {
        const char *serial;
        const char *mask;
    };
    const Case kCases[] = {
        {"0012AB34", "255.255.255.0"},
        {"0012AB35", "255.255.252.0"},
        {"0012AB36", "255.255.255.0"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.serial);
        SendListEvent(wxEVT_LIST_ITEM_SELECTED, RowOf(c.serial));
        wxString mask;
        EditWith([&](zmifsetupeditdlg *d) {
            zmifsetupeditdlg_test_access e(d);
            mask = e.maskText()->GetValue();
            Click(e.cancelButton());
        });
        EXPECT_EQ(wxString(c.mask), mask);
    }
}

} // namespace
