// The IP configuration dialog: how it opens on a record, what it accepts,
// and that it writes the record only when both addresses are valid and the
// checks before a set-up let the new settings go out.  A scripted link
// stands in for the window's seam and gives the verdicts.
#include <gtest/gtest.h>
#include <string.h>
#include <wx/testing.h>

#include <string>

#include "modal_helpers.h"
#include "scripted_scanner.h"
#include "ui/setupreview.h"
#include "ui_access.h"
#include "scripted_window.h"

namespace {

using uitest::Click;
using uitest::ExpectMessage;
using uitest::ExpectQuestion;
using uitest::ScriptedScanner;
using uitest::ShowModalWith;

device_info MakeRecord(int dhcp)
{
    device_info d;
    memset(&d, 0, sizeof d);
    strcpy(d.product, "ONSET");
    strcpy(d.serial, "0012ABCD");
    strcpy(d.mac, "02:00:5e:10:00:01");
    d.dhcp = dhcp;
    strcpy(d.ip, "198.18.1.20");
    strcpy(d.netmask, "255.255.255.0");
    strcpy(d.broadcast, "198.18.1.255");
    return d;
}

adapter_info MakeAdapter(const char *name, const char *ip, int prefix)
{
    adapter_info a;
    memset(&a, 0, sizeof a);
    snprintf(a.name, sizeof a.name, "%s", name);
    a.has_ipv4 = ip[0] != '\0';
    snprintf(a.ip, sizeof a.ip, "%s", ip);
    a.prefix_len = a.has_ipv4 ? prefix : 0;
    return a;
}

const adapter_info kAdapter = MakeAdapter("zmeth0", "198.18.1.1", 24);

wxWindow *MainWindow()
{
    return wxTheApp->GetTopWindow();
}

// Records what is logged while it lives.
class LogRecorder : public wxLog
{
public:
    LogRecorder() : previous_(wxLog::SetActiveTarget(this)) {}
    ~LogRecorder() override { wxLog::SetActiveTarget(previous_); }
    std::vector<std::pair<wxLogLevel, wxString>> records;

protected:
    void DoLogRecord(wxLogLevel level, const wxString &msg, const wxLogRecordInfo &) override
    {
        records.push_back({level, msg});
    }

private:
    wxLog *previous_;
};

// Nothing is cut off: both buttons lie inside the dialog once it is shown.
TEST(EditDialog, ButtonsFitInside)
{
    device_info record = MakeRecord(0);
    ScriptedScanner link;
    zmifsetupeditdlg dialog(MainWindow(), &record, kAdapter, link);
    zmifsetupeditdlg_test_access a(&dialog);
    dialog.Show();
    uitest::Flush();
    const wxRect inside(dialog.GetClientSize());
    EXPECT_TRUE(inside.Contains(a.okButton()->GetRect())) << a.okButton()->GetRect().GetBottom();
    EXPECT_TRUE(inside.Contains(a.cancelButton()->GetRect()));
    dialog.Hide();
}

TEST(EditDialog, OpensOnTheRecord)
{
    for (int dhcp = 0; dhcp <= 1; dhcp++) {
        device_info record = MakeRecord(dhcp);
        ScriptedScanner link;
        zmifsetupeditdlg dialog(MainWindow(), &record, kAdapter, link);
        zmifsetupeditdlg_test_access a(&dialog);
        EXPECT_EQ(wxString("ONSET - 0012ABCD - 02:00:5e:10:00:01"), dialog.GetTitle());
        EXPECT_EQ(wxString("ONSET, serial 0012ABCD\nMAC 02:00:5e:10:00:01\n"
                           "answered on zmeth0, 198.18.1.1/24"),
                  a.deviceLabel()->GetLabel());
        // At least 250 pixels wide, wider only as far as the title needs;
        // taller than 220 only as far as the label needs.
        EXPECT_GE(dialog.GetSize().x, 250);
        EXPECT_LE(dialog.GetSize().x, 400);
        EXPECT_GE(dialog.GetSize().y, 220);
        EXPECT_EQ(*wxWHITE, dialog.GetBackgroundColour());
        ASSERT_EQ(2u, a.dhcpCombo()->GetCount());
        EXPECT_EQ(wxString("No"), a.dhcpCombo()->GetString(0));
        EXPECT_EQ(wxString("Yes"), a.dhcpCombo()->GetString(1));
        EXPECT_EQ(dhcp, a.dhcpCombo()->GetSelection());
        // Only "No" or "Yes" can be chosen: a typed text would select nothing.
        EXPECT_TRUE(a.dhcpCombo()->HasFlag(wxCB_READONLY));
        EXPECT_EQ(wxString("198.18.1.20"), a.ipText()->GetValue());
        EXPECT_EQ(wxString("255.255.255.0"), a.maskText()->GetValue());
        // With DHCP the device takes its address from a server.
        EXPECT_EQ(dhcp == 0, a.ipText()->IsEnabled());
        EXPECT_EQ(dhcp == 0, a.maskText()->IsEnabled());
        EXPECT_EQ(wxSize(86, 24), a.okButton()->GetSize());
        EXPECT_EQ(wxSize(86, 24), a.cancelButton()->GetSize());
    }
}

TEST(EditDialog, DeviceDescriptionNamesProductSerialAndMac)
{
    device_info record = MakeRecord(0);
    EXPECT_EQ(wxString("ONSET, serial 0012ABCD\nMAC 02:00:5e:10:00:01"),
              DeviceDescription(record));
    strcpy(record.product, "");
    EXPECT_EQ(wxString("Serial 0012ABCD\nMAC 02:00:5e:10:00:01"), DeviceDescription(record));
}

// The label adds the adapter the device answered on, when it is known.
TEST(EditDialog, DeviceLabelNamesTheAdapter)
{
    const device_info record = MakeRecord(0);
    const adapter_info unknown = MakeAdapter("", "", 0);
    EXPECT_EQ(wxString("ONSET, serial 0012ABCD\nMAC 02:00:5e:10:00:01\n"
                       "answered on zmeth0, 198.18.1.1/24"),
              DeviceLabelText(record, kAdapter));
    EXPECT_EQ(wxString("ONSET, serial 0012ABCD\nMAC 02:00:5e:10:00:01\n"
                       "answered on zmeth1, no IPv4 address"),
              DeviceLabelText(record, MakeAdapter("zmeth1", "", 0)));
    EXPECT_EQ(DeviceDescription(record), DeviceLabelText(record, unknown));
}

// The label names the device in full inside the dialog, whose title is cut
// where the dialog is narrow: for the widest 16-character product, and for
// long adapter names (a VLAN adapter's, the capture driver's on Windows),
// the dialog widens until the label fits.
TEST(EditDialog, DeviceLabelIsNeverCut)
{
    struct Case {
        const char *product;
        adapter_info adapter;
    };
    const Case kCases[] = {
        {"KX2", kAdapter},
        {"WWWWWWWWWWWWWWWW", kAdapter},
        {"@@@@@@@@@@@@@@@@", kAdapter},
        {"KX2", MakeAdapter("enp0s31f6.4094", "198.168.100.100", 24)},
        {"KX2", MakeAdapter("\\Device\\NPF_{0C3F6D2B-9A7E-4B51-8F32-6A1D0E5C7B94}", "", 0)},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(std::string(c.product) + " " + c.adapter.name);
        const char *product = c.product;
        device_info record = MakeRecord(0);
        ScriptedScanner link;
        snprintf(record.product, sizeof record.product, "%s", product);
        zmifsetupeditdlg dialog(MainWindow(), &record, c.adapter, link);
        zmifsetupeditdlg_test_access a(&dialog);
        dialog.Show();
        uitest::Flush();
        wxStaticText *label = a.deviceLabel();
        EXPECT_TRUE(label->GetLabel().StartsWith(wxString(product) + ", serial 0012ABCD\n"));
        EXPECT_TRUE(label->GetLabel().EndsWith(AdapterLine(c.adapter)));
        EXPECT_GE(label->GetSize().x, label->GetBestSize().x);
        EXPECT_GE(label->GetSize().y, label->GetBestSize().y);
        EXPECT_TRUE(wxRect(dialog.GetClientSize()).Contains(label->GetRect()))
            << label->GetRect().GetRight() << " in " << dialog.GetClientSize().x;
        EXPECT_TRUE(wxRect(dialog.GetClientSize()).Contains(a.cancelButton()->GetRect()));
        EXPECT_GE(dialog.GetSize().x, 250);
        dialog.Hide();
    }
}

// Only MAC addresses in the colon form are held together; other colons
// (a finding's own, an address with a prefix) stay as they are.
TEST(EditDialog, KeepMacsWholeJoinsOnlyMacAddresses)
{
    const wxString wj(wxUniChar(0x2060));
    const wxString joined = "02" + wj + ":" + wj + "00" + wj + ":" + wj + "5E" + wj + ":" + wj +
                            "10" + wj + ":" + wj + "00" + wj + ":" + wj + "0b";
    struct Case {
        wxString text;
        wxString kept;
    };
    const Case kCases[] = {
        {"MAC 02:00:5E:10:00:0b.", "MAC " + joined + "."},
        {"02:00:5E:10:00:0b", joined},
        {"a:b 02:00:5E:10:00:0b: x", "a:b " + joined + ": x"},
        {"02:00:5E:10:00:0", "02:00:5E:10:00:0"},   // too short
        {"02:00:5E:10:00:0g", "02:00:5E:10:00:0g"}, // not hexadecimal
        {"02-00-5E-10-00-0b", "02-00-5E-10-00-0b"},
        {"", ""},
    };
    for (const Case &c : kCases)
        EXPECT_EQ(c.kept, KeepMacsWhole(c.text)) << c.text;
}

struct PatternCase {
    const char *text;
    bool valid;
};

// The dialog takes what the library's reader takes: leading zeros, which
// other readers take as octal, are refused at once.
const PatternCase kPatternCases[] = {
    {"192.168.1.10", true},    {"255.255.255.255", true}, {"0.0.0.0", true},
    {"010.001.0.09", false},   {"199.249.250.200", true}, {"192.168.1.256", false},
    {"192.168.1", false},      {"1.2.3.4.5", false},      {" 192.168.1.10", false},
    {"192.168.1.10 ", false},  {"", false},               {"192.168.1.10/24", false},
    {"1..2.3", false},         {"300.1.1.1", false},      {"1.2.3.4a", false},
    {"1,2,3,4", false},        {"0001.2.3.4", false},
};

TEST(EditDialog, AddressPattern)
{
    for (const PatternCase &c : kPatternCases) {
        uint32_t address = 0;
        EXPECT_EQ(c.valid, ipv4_from_text(c.text, &address) == 0) << '"' << c.text << '"';
    }
}

// Ok with an invalid text shows its box, which says what is wrong, keeps
// the dialog open with the focus in the field at fault and leaves the
// record exactly as it was; Cancel then ends the dialog.
void ExpectRefused(const wxString &ip, const wxString &mask, const wxString &message,
                   bool ipAtFault)
{
    SCOPED_TRACE(("ip '" + ip + "' mask '" + mask + "'").utf8_str().data());
    device_info record = MakeRecord(0);
    ScriptedScanner link;
    const device_info before = record;
    zmifsetupeditdlg dialog(MainWindow(), &record, kAdapter, link);
    zmifsetupeditdlg_test_access a(&dialog);

    int result = ShowModalWith(dialog, [&] {
        a.dhcpCombo()->SetSelection(0);
        a.ipText()->SetValue(ip);
        a.maskText()->SetValue(mask);
        a.okButton()->SetFocus();
        wxTEST_DIALOG(Click(a.okButton()), ExpectMessage(message, wxICON_ERROR));
        EXPECT_TRUE(dialog.IsModal());
        EXPECT_EQ(ip.Strip(wxString::both), a.ipText()->GetValue()); // the typed texts stay
        EXPECT_EQ(ipAtFault ? a.ipText() : a.maskText(), wxWindow::FindFocus());
        Click(a.cancelButton());
    });
    EXPECT_EQ(wxID_CANCEL, result);
    EXPECT_EQ(0, memcmp(&before, &record, sizeof record));
    EXPECT_TRUE(link.checked.empty()) << "the dialog's own checks come first";
}

struct RefusalCase {
    const char *text;
    const char *fault;
};

TEST(EditDialog, InvalidAddressIsRefused)
{
    const RefusalCase kCases[] = {
        {"192.168.1.256", "192.168.1.256: 256 is larger than 255."},
        {"198.18.0.300", "198.18.0.300: 300 is larger than 255."},
        {"192.168.1", "192.168.1: 3 numbers, an address has 4."},
        {"1.2.3.4.5", "1.2.3.4.5: 5 numbers, an address has 4."},
        {"", "No address given."},
        {"   ", "No address given."},
        {"010.001.0.09", "010.001.0.09: 010 has a leading zero, which some programs read as "
                         "octal."},
        // An address with its prefix length fills the mask; one that is
        // no such address is refused in the same words.
        {"192.168.1.10/33", "192.168.1.10/33: the prefix length after \"/\" is a number from 1 "
                            "to 32."},
        {"192.168.1.10/0", "192.168.1.10/0: the prefix length after \"/\" is a number from 1 "
                           "to 32."},
        {"192.168.1.300/24", "192.168.1.300: 300 is larger than 255."},
        {"192.168.01.1/24", "192.168.01.1: 01 has a leading zero, which some programs read as "
                            "octal."},
    };
    for (const RefusalCase &c : kCases)
        ExpectRefused(c.text, "255.255.255.0", wxString("Invalid Ip V4\n\n") + c.fault, true);
}

TEST(EditDialog, InvalidMaskIsRefused)
{
    const RefusalCase kCases[] = {
        {"255.255.255.256", "255.255.255.256: 256 is larger than 255."},
        {"255.255.255", "255.255.255: 3 numbers, an address has 4."},
        {"255.255.255.0.0", "255.255.255.0.0: 5 numbers, an address has 4."},
        {"255..255.0", "255..255.0: a number is missing between two dots."},
        {"", "No address given."},
    };
    for (const RefusalCase &c : kCases)
        ExpectRefused("192.168.1.10", c.text, wxString("Invalid Mask\n\n") + c.fault, false);
}

// Blanks around a value (a pasted trailing blank) do not count: the values
// are taken, and the boxes show them as taken.
TEST(EditDialog, BlanksAroundValuesAreTrimmed)
{
    device_info record = MakeRecord(0);
    ScriptedScanner link;
    zmifsetupeditdlg dialog(MainWindow(), &record, kAdapter, link);
    zmifsetupeditdlg_test_access a(&dialog);
    uitest::MessageRecorder boxes; // answers a box a fault would show
    int result = ShowModalWith(dialog, [&] {
        a.ipText()->SetValue(" 10.1.0.9\t");
        a.maskText()->SetValue("255.255.0.0 ");
        Click(a.okButton());
    });
    EXPECT_EQ(wxID_OK, result);
    EXPECT_TRUE(boxes.messages.empty());
    EXPECT_STREQ("10.1.0.9", record.ip);
    EXPECT_STREQ("255.255.0.0", record.netmask);
    EXPECT_EQ(wxString("10.1.0.9"), a.ipText()->GetValue());
    EXPECT_EQ(wxString("255.255.0.0"), a.maskText()->GetValue());
}

// An address typed with its prefix length, as zmifctl takes it: the mask
// box takes the prefix's mask, whatever it held.
TEST(EditDialog, AnAddressWithItsPrefixFillsTheMask)
{
    device_info record = MakeRecord(0);
    ScriptedScanner link;
    zmifsetupeditdlg dialog(MainWindow(), &record, kAdapter, link);
    zmifsetupeditdlg_test_access a(&dialog);
    uitest::MessageRecorder boxes;
    int result = ShowModalWith(dialog, [&] {
        a.ipText()->SetValue(" 10.1.0.9/16 ");
        a.maskText()->SetValue("255.255.255.0");
        Click(a.okButton());
    });
    EXPECT_EQ(wxID_OK, result);
    EXPECT_TRUE(boxes.messages.empty());
    EXPECT_STREQ("10.1.0.9", record.ip);
    EXPECT_STREQ("255.255.0.0", record.netmask);
    EXPECT_EQ(wxString("10.1.0.9"), a.ipText()->GetValue());
    EXPECT_EQ(wxString("255.255.0.0"), a.maskText()->GetValue());
}

// Choosing DHCP turns the two boxes off, and No turns them on again; with
// DHCP Ok reads neither, so that empty or wrong boxes send DHCP with the
// address and mask the device reported.
TEST(EditDialog, DhcpTurnsTheAddressBoxesOff)
{
    device_info record = MakeRecord(0);
    ScriptedScanner link;
    zmifsetupeditdlg dialog(MainWindow(), &record, kAdapter, link);
    zmifsetupeditdlg_test_access a(&dialog);
    auto choose = [&](int entry) {
        a.dhcpCombo()->SetSelection(entry);
        wxCommandEvent choice(wxEVT_COMBOBOX, a.dhcpCombo()->GetId());
        choice.SetInt(entry);
        choice.SetEventObject(a.dhcpCombo());
        a.dhcpCombo()->GetEventHandler()->ProcessEvent(choice);
    };
    uitest::MessageRecorder boxes; // answers a box a fault would show
    int result = ShowModalWith(dialog, [&] {
        EXPECT_TRUE(a.ipText()->IsEnabled());
        choose(1);
        EXPECT_FALSE(a.ipText()->IsEnabled());
        EXPECT_FALSE(a.maskText()->IsEnabled());
        choose(0);
        EXPECT_TRUE(a.ipText()->IsEnabled());
        EXPECT_TRUE(a.maskText()->IsEnabled());
        a.ipText()->SetValue("");
        a.maskText()->SetValue("garbage");
        choose(1);
        Click(a.okButton());
    });
    EXPECT_EQ(wxID_OK, result);
    EXPECT_TRUE(boxes.messages.empty()) << boxes.messages[0];
    EXPECT_EQ(1, record.dhcp);
    EXPECT_STREQ("198.18.1.20", record.ip);
    EXPECT_STREQ("255.255.255.0", record.netmask);
    ASSERT_EQ(1u, link.checked.size());
    EXPECT_EQ(1, link.checked[0].dhcp);
}

// A key as the dialog gets it before the focused control does.
void PressKey(wxDialog &dialog, int key)
{
    wxKeyEvent event(wxEVT_CHAR_HOOK);
    event.m_keyCode = key;
    event.SetEventObject(&dialog);
    dialog.GetEventHandler()->ProcessEvent(event);
}

// Escape closes the dialog as Cancel does; Enter in a field presses Ok,
// with Ok's checks.
TEST(EditDialog, EscapeCancelsAndEnterPressesOk)
{
    for (int field = 0; field < 3; field++) {
        SCOPED_TRACE(field);
        device_info record = MakeRecord(0);
        const device_info before = record;
        ScriptedScanner link;
        zmifsetupeditdlg dialog(MainWindow(), &record, kAdapter, link);
        zmifsetupeditdlg_test_access a(&dialog);
        wxWindow *const fields[] = {a.dhcpCombo(), a.ipText(), a.maskText()};
        int result = ShowModalWith(dialog, [&] {
            fields[field]->SetFocus();
            a.ipText()->SetValue("198.18.1.300");
            wxTEST_DIALOG(PressKey(dialog, WXK_RETURN),
                          ExpectMessage("Invalid Ip V4\n\n198.18.1.300: 300 is larger than 255.",
                                        wxICON_ERROR));
            EXPECT_TRUE(dialog.IsModal());
            PressKey(dialog, WXK_ESCAPE);
        });
        EXPECT_EQ(wxID_CANCEL, result);
        EXPECT_EQ(0, memcmp(&before, &record, sizeof record));

        zmifsetupeditdlg again(MainWindow(), &record, kAdapter, link);
        zmifsetupeditdlg_test_access b(&again);
        uitest::MessageRecorder boxes; // answers a box a fault would show
        result = ShowModalWith(again, [&] {
            b.ipText()->SetValue("198.18.1.30");
            PressKey(again, field == 0 ? WXK_NUMPAD_ENTER : WXK_RETURN);
        });
        EXPECT_EQ(wxID_OK, result);
        EXPECT_TRUE(boxes.messages.empty());
        EXPECT_STREQ("198.18.1.30", record.ip);
    }
}

// A window manager cuts the title (product, serial and MAC) where the
// dialog is narrower: the dialog is wide enough for it.
TEST(EditDialog, WideEnoughForItsTitle)
{
    const char *const products[] = {"KX2", "WWWWWWWWWWWWWWWW"};
    for (const char *product : products) {
        SCOPED_TRACE(product);
        device_info record = MakeRecord(0);
        snprintf(record.product, sizeof record.product, "%s", product);
        ScriptedScanner link;
        zmifsetupeditdlg dialog(MainWindow(), &record, kAdapter, link);
        const wxFont bold = dialog.GetFont().Bold();
        int titleWidth = 0;
        dialog.GetTextExtent(dialog.GetTitle(), &titleWidth, NULL, NULL, NULL, &bold);
        EXPECT_GE(dialog.GetSize().x, titleWidth + 60) << dialog.GetTitle();
    }
}

TEST(EditDialog, OkStoresBothAddressesAndChoice)
{
    device_info record = MakeRecord(1);
    ScriptedScanner link;
    zmifsetupeditdlg dialog(MainWindow(), &record, kAdapter, link);
    zmifsetupeditdlg_test_access a(&dialog);

    int result = ShowModalWith(dialog, [&] {
        a.dhcpCombo()->SetSelection(0);
        a.ipText()->SetValue("10.1.0.9");
        a.maskText()->SetValue("255.255.0.0");
        Click(a.okButton());
    });
    EXPECT_EQ(wxID_OK, result);
    EXPECT_EQ(0, record.dhcp);
    EXPECT_STREQ("10.1.0.9", record.ip);
    EXPECT_STREQ("255.255.0.0", record.netmask);
    EXPECT_STREQ("", record.broadcast);
    EXPECT_STREQ("ONSET", record.product); // identity untouched
    EXPECT_STREQ("0012ABCD", record.serial);
    EXPECT_STREQ("02:00:5e:10:00:01", record.mac);
    // The link judged exactly what the record now holds.
    ASSERT_EQ(1u, link.checked.size());
    EXPECT_EQ(0, memcmp(&record, &link.checked[0], sizeof record));
    EXPECT_FALSE(dialog.SendsDespiteFindings());
}

TEST(EditDialog, LongestAddressFitsTheRecord)
{
    device_info record = MakeRecord(0);
    ScriptedScanner link;
    memset(record.ip, 'x', sizeof record.ip); // no terminator: the copy must add one
    zmifsetupeditdlg dialog(MainWindow(), &record, kAdapter, link);
    zmifsetupeditdlg_test_access a(&dialog);
    ShowModalWith(dialog, [&] {
        a.ipText()->SetValue("255.255.255.255");
        a.maskText()->SetValue("255.255.255.255");
        Click(a.okButton());
    });
    EXPECT_STREQ("255.255.255.255", record.ip);
    EXPECT_STREQ("255.255.255.255", record.netmask);
}

TEST(EditDialog, CancelLeavesRecordUntouched)
{
    device_info record = MakeRecord(0);
    ScriptedScanner link;
    const device_info before = record;
    zmifsetupeditdlg dialog(MainWindow(), &record, kAdapter, link);
    zmifsetupeditdlg_test_access a(&dialog);
    int result = ShowModalWith(dialog, [&] {
        a.dhcpCombo()->SetSelection(1);
        a.ipText()->SetValue("10.0.0.1");
        Click(a.cancelButton());
    });
    EXPECT_EQ(wxID_CANCEL, result);
    EXPECT_EQ(0, memcmp(&before, &record, sizeof record));
    EXPECT_TRUE(link.checked.empty());
}

// What Ok does with each verdict of the link: a refusal is an error box, a
// conflict or a warning a question; after the box, or after No, the dialog
// stays open with the typed values and the record untouched.  Yes, and a
// verdict with nothing against the request, end the dialog with the record
// written, and the dialog tells whether the user chose to send despite
// findings.
TEST(EditDialog, VerdictsOfTheCheck)
{
    const wxString kConflict =
        "198.18.1.21 is already used by TEMPO, serial 0012AB35, MAC 02:00:5e:10:00:0b";
    // The box holds the MAC together with word joiners.
    const wxString kConflictBox = wxString::FromUTF8(
        "198.18.1.21 is already used by TEMPO, serial 0012AB35, MAC "
        "02\u2060:\u206000\u2060:\u20605e\u2060:\u206010\u2060:\u206000\u2060:\u20600b");
    const wxString kOutside =
        "198.18.7.21 is outside 198.18.1.0/24, the subnet of zmeth0 on which the device "
        "answered: the device will not be reachable by IP from this workstation";
    const wxString kQuestion = "\n\nSend the new settings all the same?";
    struct Case {
        const char *name;
        int verdict;
        wxString message;
        int answer;     // to a question; 0 when the box is an error
        wxString box;   // "" when no box shows
        bool sent;      // the dialog ends with Ok
        bool despite;
    };
    const Case kCases[] = {
        {"ok", SETUP_OK, "", 0, "", true, false},
        {"refused", SETUP_REFUSED,
         "198.18.1.0 is the network address of 198.18.1.0/24: the device would not be reachable", 0,
         "198.18.1.0 is the network address of 198.18.1.0/24: the device would not be "
         "reachable.",
         false, false},
        {"refused, unknown device", SETUP_REFUSED,
         "device 0012ABCD (02:00:5e:10:00:01) did not answer the last scan", 0,
         wxString::FromUTF8("Device 0012ABCD (02\u2060:\u206000\u2060:\u20605e\u2060:\u206010"
                            "\u2060:\u206000\u2060:\u206001) did not answer the last scan."),
         false, false},
        {"not judged", -1, "", 0, "The new settings could not be checked, so they were not sent.",
         false, false},
        {"conflict, No", SETUP_CONFLICT, kConflict, wxID_NO, kConflictBox + "." + kQuestion, false,
         false},
        {"conflict, Yes", SETUP_CONFLICT, kConflict, wxID_YES, kConflictBox + "." + kQuestion, true,
         true},
        {"two conflicts, No", SETUP_CONFLICT, kConflict + "\n" + kConflict, wxID_NO,
         kConflictBox + ".\n" + kConflictBox + "." + kQuestion, false, false},
        {"warning, No", SETUP_WARNING, kOutside, wxID_NO, kOutside + "." + kQuestion, false, false},
        {"warning, Yes", SETUP_WARNING, kOutside, wxID_YES, kOutside + "." + kQuestion, true, true},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        device_info record = MakeRecord(0);
        const device_info before = record;
        ScriptedScanner link;
        link.verdict = c.verdict;
        link.message = c.message.ToStdString();
        zmifsetupeditdlg dialog(MainWindow(), &record, kAdapter, link);
        zmifsetupeditdlg_test_access a(&dialog);
        int result = ShowModalWith(dialog, [&] {
            a.ipText()->SetValue("198.18.1.21");
            a.maskText()->SetValue("255.255.255.128");
            if (c.box.empty()) {
                Click(a.okButton());
            } else if (c.answer == 0) {
                wxTEST_DIALOG(Click(a.okButton()), ExpectMessage(c.box, wxICON_ERROR));
            } else {
                wxTEST_DIALOG(Click(a.okButton()), ExpectQuestion(c.box, c.answer));
            }
            if (c.sent)
                return;
            EXPECT_TRUE(dialog.IsModal());
            EXPECT_EQ(wxString("198.18.1.21"), a.ipText()->GetValue());
            EXPECT_EQ(wxString("255.255.255.128"), a.maskText()->GetValue());
            Click(a.cancelButton());
        });
        ASSERT_EQ(1u, link.checked.size());
        EXPECT_STREQ("198.18.1.21", link.checked[0].ip);
        EXPECT_STREQ("255.255.255.128", link.checked[0].netmask);
        EXPECT_STREQ("0012ABCD", link.checked[0].serial);
        if (c.sent) {
            EXPECT_EQ(wxID_OK, result);
            EXPECT_EQ(0, memcmp(&link.checked[0], &record, sizeof record));
        } else {
            EXPECT_EQ(wxID_CANCEL, result);
            EXPECT_EQ(0, memcmp(&before, &record, sizeof record));
        }
        EXPECT_EQ(c.despite, dialog.SendsDespiteFindings());
    }
}

// A verdict with nothing against the request may still carry a note (the
// adapter has no IPv4 address, so no subnet was checked): no box, the note
// goes to the log, with the adapter's name as it is written.  Findings sent
// despite go to the log as a warning.
TEST(EditDialog, NotesAndOverriddenFindingsGoToTheLog)
{
    const adapter_info bare = MakeAdapter("zmeth0", "", 0);
    struct Case {
        int verdict;
        const char *message;
        wxLogLevel level;
        wxString logged;
    };
    const Case kCases[] = {
        {SETUP_OK,
         "zmeth0, on which the device answered, has no IPv4 address: whether the device will "
         "be reachable by IP from this workstation is not checked",
         wxLOG_Message,
         "zmeth0, on which the device answered, has no IPv4 address: whether the device will "
         "be reachable by IP from this workstation is not checked."},
        {SETUP_CONFLICT, "198.18.1.21 is already used by TEMPO, serial 0012AB35, MAC x",
         wxLOG_Warning,
         "Sending all the same, as chosen: 198.18.1.21 is already used by TEMPO, serial "
         "0012AB35, MAC x."},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.message);
        device_info record = MakeRecord(0);
        ScriptedScanner link;
        link.adapter = bare;
        link.verdict = c.verdict;
        link.message = c.message;
        LogRecorder log;
        uitest::MessageRecorder boxes; // answers any box with OK
        zmifsetupeditdlg dialog(MainWindow(), &record, bare, link);
        zmifsetupeditdlg_test_access a(&dialog);
        int result = ShowModalWith(dialog, [&] {
            if (c.verdict == SETUP_OK) {
                Click(a.okButton());
            } else {
                wxTEST_DIALOG(Click(a.okButton()),
                              wxExpectModal<wxMessageDialog>(wxID_YES).Describe("question"));
            }
        });
        EXPECT_EQ(wxID_OK, result);
        EXPECT_TRUE(boxes.messages.empty());
        bool found = false;
        for (const auto &record : log.records)
            found = found || (record.first == c.level && record.second == c.logged);
        EXPECT_TRUE(found) << "not logged at level " << c.level << ": " << c.logged;
    }
}

} // namespace
