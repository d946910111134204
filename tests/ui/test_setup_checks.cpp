// The checks before a set-up, as the window makes them on a private segment
// with simulated devices: the dialog names the adapter each device answered
// on; Ok sends nothing refused, asks before sending a conflict or a
// warning, and sends only after Yes.  The simulator's STUP count tells what
// went out.  A scripted link shows what the window tells the sender.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "modal_helpers.h"
#include "scripted_scanner.h"
#include "window_fixture.h"

namespace {

using uitest::Click;
using uitest::ExpectMessage;
using uitest::ExpectQuestion;
using uitest::kOnset;
using uitest::kTempo;
using uitest::OpenEditDialog;
using uitest::WindowOnSegment;

const char kQuestion[] = "\n\nSend the new settings all the same?";

class SetupChecksOnSegment : public WindowOnSegment
{
protected:
    // ONSET (198.18.0.10) and TEMPO (198.18.0.11) on zmeth0, 198.18.0.1/24,
    // listed; the simulator's id.
    int SearchTwoDevices()
    {
        AddAdapter();
        int sim = Sim({"--device", kOnset, "--device", kTempo});
        Search();
        EXPECT_EQ(2, a_->list()->GetItemCount());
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
    const device_info &RecordOf(const std::string &serial)
    {
        return a_->devices()[a_->RecordOfRow(RowOf(serial))].device;
    }
    // Opens the dialog on the device with this serial and runs actions in
    // it; a dialog the actions leave open fails the test and is cancelled.
    void EditDevice(const std::string &serial,
                    std::function<void(zmifsetupeditdlg *, zmifsetupeditdlg_test_access &)> actions)
    {
        SendListEvent(wxEVT_LIST_ITEM_SELECTED, RowOf(serial));
        EditWith([actions](zmifsetupeditdlg *d) {
            zmifsetupeditdlg_test_access e(d);
            actions(d, e);
            if (d->IsModal()) {
                ADD_FAILURE() << "the dialog is still open";
                d->EndModal(wxID_CANCEL);
            }
        });
    }
    // A static address: DHCP "No", address and mask.
    void Type(zmifsetupeditdlg_test_access &e, const char *ip, const char *mask)
    {
        e.dhcpCombo()->SetSelection(0);
        e.ipText()->SetValue(ip);
        e.maskText()->SetValue(mask);
    }
    // The dialog is still open, with the values typed.
    void ExpectKept(zmifsetupeditdlg *d, zmifsetupeditdlg_test_access &e, const char *ip,
                    const char *mask)
    {
        EXPECT_TRUE(d->IsModal());
        EXPECT_EQ(wxString(ip), e.ipText()->GetValue());
        EXPECT_EQ(wxString(mask), e.maskText()->GetValue());
    }
    // The question for the device ONSET: No keeps the dialog with the
    // values and sends nothing, the window's record untouched; Yes sends
    // them, and the next search lists them.
    void ExpectAskedThenSent(const char *ip, const char *mask, const wxString &findings)
    {
        int sim = SearchTwoDevices();
        EditDevice("0012AB34", [&](zmifsetupeditdlg *d, zmifsetupeditdlg_test_access &e) {
            Type(e, ip, mask);
            wxTEST_DIALOG(Click(e.okButton()), ExpectQuestion(findings + kQuestion, wxID_NO));
            ExpectKept(d, e, ip, mask);
            EXPECT_FALSE(seg_.WaitForSimLine(sim, "RX STUP", 500)) << "sent after No";
            EXPECT_STREQ("198.18.0.10", RecordOf("0012AB34").ip);
            wxTEST_DIALOG(Click(e.okButton()), ExpectQuestion(findings + kQuestion, wxID_YES));
            EXPECT_FALSE(d->IsModal());
        });
        ASSERT_TRUE(seg_.WaitForSimLine(sim, "RX STUP", 2000));
        WaitUntilIdle();
        EXPECT_EQ(1, SimLinesWith(sim, "RX STUP"));
        for (const std::string &line : seg_.SimLines(sim)) {
            if (line.rfind("RX STUP", 0) == 0) {
                EXPECT_NE(std::string::npos,
                          line.find(std::string(" ip=") + ip + " mask=" + mask + " "))
                    << line;
            }
        }
        EXPECT_EQ(ip, Row(RowOf("0012AB34"))[4]);
        EXPECT_EQ(mask, Row(RowOf("0012AB34"))[5]);
        EXPECT_TRUE(boxes_.messages.empty()) << boxes_.messages[0];
    }
};

// The dialog's label names the adapter each device answered on, with its
// address: here two adapters, one device behind each.
TEST_F(SetupChecksOnSegment, DialogNamesTheAdapterTheDeviceAnsweredOn)
{
    AddAdapter();
    ASSERT_EQ(1, seg_.AddAdapter("198.18.2.1/24")) << seg_.error();
    Sim({"--device", kOnset});
    ASSERT_GE(seg_.StartSim(1, {"--device", kTempo}), 0) << seg_.error();
    Search();
    ASSERT_EQ(2, a_->list()->GetItemCount());
    struct Case {
        const char *serial;
        const char *label;
    };
    const Case kCases[] = {
        {"0012AB34", "ONSET, serial 0012AB34\nMAC 02:00:5e:10:00:0a\n"
                     "answered on zmeth0, 198.18.0.1/24"},
        {"0012AB35", "TEMPO, serial 0012AB35\nMAC 02:00:5e:10:00:0b\n"
                     "answered on zmeth1, 198.18.2.1/24"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.serial);
        wxString label;
        bool cut = true;
        EditDevice(c.serial, [&](zmifsetupeditdlg *d, zmifsetupeditdlg_test_access &e) {
            label = e.deviceLabel()->GetLabel();
            cut = !wxRect(d->GetClientSize()).Contains(e.deviceLabel()->GetRect()) ||
                  e.deviceLabel()->GetSize().x < e.deviceLabel()->GetBestSize().x;
            Click(e.cancelButton());
        });
        EXPECT_EQ(wxString(c.label), label);
        EXPECT_FALSE(cut);
    }
}

// Settings the checks refuse are an error box with the check's words; the
// dialog stays open with the typed values, and nothing is ever sent.  The
// dialog's own checks come first.
TEST_F(SetupChecksOnSegment, RefusedSettingsAreNeverSent)
{
    struct Case {
        const char *ip;
        const char *mask;
        const char *box;
    };
    const Case kCases[] = {
        {"198.18.0.0", "255.255.255.0",
         "198.18.0.0 is the network address of 198.18.0.0/24: the device would not be "
         "reachable."},
        {"198.18.0.255", "255.255.255.0",
         "198.18.0.255 is the broadcast address of 198.18.0.0/24: the device would not be "
         "reachable."},
        {"198.18.0.3", "255.255.255.252",
         "198.18.0.3 is the broadcast address of 198.18.0.0/30: the device would not be "
         "reachable."},
        {"0.0.0.0", "255.255.255.0", "0.0.0.0 is not a device address."},
        {"224.0.0.5", "255.255.255.0",
         "224.0.0.5 is a multicast address: the device would not be reachable."},
        // Leading zeros: the dialog reads addresses as the library does.
        {"198.18.0.010", "255.255.255.0",
         "Invalid Ip V4\n\n198.18.0.010: 010 has a leading zero, which some programs read as "
         "octal."},
        {"198.18.0.20", "255.0.255.0",
         "255.0.255.0 is not a network mask: its one-bits must come first."},
        {"198.18.0.256", "255.255.255.0", "Invalid Ip V4\n\n198.18.0.256: 256 is larger than 255."},
    };
    int sim = SearchTwoDevices();
    const device_info before = RecordOf("0012AB34");
    EditDevice("0012AB34", [&](zmifsetupeditdlg *d, zmifsetupeditdlg_test_access &e) {
        for (const Case &c : kCases) {
            SCOPED_TRACE(c.ip);
            Type(e, c.ip, c.mask);
            wxTEST_DIALOG(Click(e.okButton()), ExpectMessage(c.box, wxICON_ERROR));
            ExpectKept(d, e, c.ip, c.mask);
        }
        Click(e.cancelButton());
    });
    EXPECT_FALSE(seg_.WaitForSimLine(sim, "RX STUP", 1000));
    EXPECT_EQ(0, memcmp(&before, &RecordOf("0012AB34"), sizeof before));
    EXPECT_TRUE(Idle());
    EXPECT_TRUE(a_->timer().IsRunning());
    EXPECT_TRUE(boxes_.messages.empty());
}

// Another listed device's address: the question names that device.
TEST_F(SetupChecksOnSegment, ConflictIsAskedAndSentOnlyAfterYes)
{
    ExpectAskedThenSent("198.18.0.11", "255.255.255.0",
                        wxString::FromUTF8("198.18.0.11 is already used by TEMPO, serial "
                                           "0012AB35, MAC 02\u2060:\u206000\u2060:\u20605e"
                                           "\u2060:\u206010\u2060:\u206000\u2060:\u20600b."));
}

// An address outside the adapter's subnet may be meant: asked, then sent.
TEST_F(SetupChecksOnSegment, OutsideTheAdaptersSubnetIsAskedAndSentOnlyAfterYes)
{
    ExpectAskedThenSent("198.18.5.20", "255.255.255.0",
                        "198.18.5.20 is outside 198.18.0.0/24, the subnet of zmeth0 on which "
                        "the device answered: the device will not be reachable by IP from this "
                        "workstation.");
}

// A mask narrower than the workstation's can leave the workstation outside
// the device's new subnet, though the address lies inside the
// workstation's: asked, then sent.
TEST_F(SetupChecksOnSegment, WorkstationOutsideTheNewSubnetIsAskedAndSentOnlyAfterYes)
{
    ExpectAskedThenSent("198.18.0.20", "255.255.255.240",
                        "198.18.0.1, the address of this workstation on zmeth0, is outside "
                        "198.18.0.16/28, the device's new subnet: the device will not reach this "
                        "workstation by IP.");
}

// The workstation's own address is a conflict too; No, then Cancel, sends
// nothing.
TEST_F(SetupChecksOnSegment, WorkstationsOwnAddressIsAsked)
{
    int sim = SearchTwoDevices();
    EditDevice("0012AB35", [&](zmifsetupeditdlg *d, zmifsetupeditdlg_test_access &e) {
        Type(e, "198.18.0.1", "255.255.255.0");
        wxTEST_DIALOG(Click(e.okButton()),
                      ExpectQuestion(wxString("198.18.0.1 is the address of this workstation on "
                                              "zmeth0.") + kQuestion,
                                     wxID_NO));
        ExpectKept(d, e, "198.18.0.1", "255.255.255.0");
        Click(e.cancelButton());
    });
    EXPECT_FALSE(seg_.WaitForSimLine(sim, "RX STUP", 1000));
    EXPECT_STREQ("198.18.0.11", RecordOf("0012AB35").ip);
}

// The in-process link checks what it is asked to send, as a relay in
// another process must: a refusal never goes out, a conflict or a warning
// only when the user chose to send despite it.
TEST_F(SetupChecksOnSegment, LinkSendsOnlyWhatTheChecksAllow)
{
    int sim = SearchTwoDevices();
    DeviceScanner &link = *a_->scanner();
    device_info request = RecordOf("0012AB34");
    request.broadcast[0] = '\0';
    struct Case {
        const char *ip;
        bool despite;
        int verdict;
        bool sent;
    };
    const Case kCases[] = {
        {"198.18.0.255", true, SETUP_REFUSED, false},
        {"198.18.0.11", false, SETUP_CONFLICT, false},
        {"198.18.6.1", false, SETUP_WARNING, false},
        {"198.18.0.11", true, SETUP_CONFLICT, true},
    };
    size_t sent = 0;
    for (const Case &c : kCases) {
        SCOPED_TRACE(std::string(c.ip) + (c.despite ? " despite" : ""));
        snprintf(request.ip, sizeof request.ip, "%s", c.ip);
        setup_check check;
        EXPECT_EQ(c.verdict, link.CheckSetup(request, &check));
        EXPECT_STREQ("zmeth0", check.adapter.name);
        EXPECT_EQ(c.sent, link.Configure(request, c.despite));
        sent += c.sent;
        EXPECT_EQ(sent > 0, seg_.WaitForSimLine(sim, "RX STUP", sent > 0 ? 2000 : 300));
        EXPECT_EQ(sent, (size_t)SimLinesWith(sim, "RX STUP"));
    }
}

// The window tells the sender what the user chose: Yes after a question
// sends despite the findings; the request carries the typed values.  A
// sender that refuses gets the failure box, and no search follows.
class SetupChecksScripted : public uitest::ScriptedWindow
{
protected:
    void SetUp() override
    {
        ScriptedWindow::SetUp();
        device_info onset;
        memset(&onset, 0, sizeof onset);
        strcpy(onset.product, "ONSET");
        strcpy(onset.serial, "0012AB34");
        strcpy(onset.mac, "02:00:5e:10:00:0a");
        strcpy(onset.ip, "198.18.0.10");
        strcpy(onset.netmask, "255.255.255.0");
        link_ = SearchScripted({onset}, uitest::EndedQuietly());
        ASSERT_EQ(1, a_->list()->GetItemCount());
        wxListEvent select(wxEVT_LIST_ITEM_SELECTED, a_->list()->GetId());
        select.m_itemIndex = 0;
        a_->list()->GetEventHandler()->ProcessEvent(select);
    }
    // Ok with a new address, a question answered Yes.
    void EditAndSayYes()
    {
        wxTheApp->CallAfter([] {
            zmifsetupeditdlg *d = OpenEditDialog();
            if (d == nullptr) {
                ADD_FAILURE() << "the IP configuration dialog is not open";
                return;
            }
            zmifsetupeditdlg_test_access e(d);
            e.ipText()->SetValue("198.18.9.9");
            wxTEST_DIALOG(Click(e.okButton()),
                          wxExpectModal<wxMessageDialog>(wxID_YES).Describe("question"));
            if (d->IsModal()) {
                ADD_FAILURE() << "the dialog is still open";
                d->EndModal(wxID_CANCEL);
            }
        });
        a_->DoEdit();
    }

    testutil::Watchdog dog_{60, "a scripted edit"};
    uitest::ScriptedScanner *link_ = nullptr; // owned by the window
};

TEST_F(SetupChecksScripted, YesSendsDespiteTheFindings)
{
    link_->verdict = SETUP_WARNING;
    link_->message = "198.18.9.9 is outside the subnet";
    EditAndSayYes();
    ASSERT_EQ(1u, link_->configured.size());
    EXPECT_TRUE(link_->configured[0].second);
    EXPECT_STREQ("198.18.9.9", link_->configured[0].first.ip);
    EXPECT_STREQ("0012AB34", link_->configured[0].first.serial);
    EXPECT_EQ(Activity::Settling, a_->activity()); // sent: the wait runs
    EXPECT_STREQ("198.18.0.10", a_->devices()[0].device.ip);
    EXPECT_TRUE(boxes_.messages.empty());
}

TEST_F(SetupChecksScripted, RefusedSendSaysSoAndDoesNotSearch)
{
    link_->verdict = SETUP_CONFLICT;
    link_->message = "198.18.9.9 is already used";
    link_->sendSucceeds = false;
    EditAndSayYes();
    ASSERT_EQ(1u, link_->configured.size());
    ASSERT_EQ(1u, boxes_.messages.size());
    EXPECT_EQ(wxString("Failed to set new IP settings !"), boxes_.messages[0]);
    EXPECT_EQ(Activity::Idle, a_->activity());
    EXPECT_TRUE(a_->timer().IsRunning());
    EXPECT_EQ(1, a_->list()->GetItemCount());
}

} // namespace
