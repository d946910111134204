// The IP configuration dialog: how it opens on a record, what it accepts,
// and that it writes the record only when both addresses are valid.
#include <gtest/gtest.h>
#include <string.h>
#include <wx/testing.h>

#include "modal_helpers.h"
#include "ui_access.h"

namespace {

using uitest::Click;
using uitest::ExpectMessage;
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

wxWindow *MainWindow()
{
    return wxTheApp->GetTopWindow();
}

// Nothing is cut off: both buttons lie inside the dialog once it is shown.
TEST(EditDialog, ButtonsFitInside)
{
    device_info record = MakeRecord(0);
    zmifsetupeditdlg dialog(MainWindow(), &record);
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
        zmifsetupeditdlg dialog(MainWindow(), &record);
        zmifsetupeditdlg_test_access a(&dialog);
        EXPECT_EQ(wxString("ONSET - 0012ABCD - 02:00:5e:10:00:01"), dialog.GetTitle());
        EXPECT_EQ(wxString("ONSET, serial 0012ABCD\nMAC 02:00:5e:10:00:01"),
                  a.deviceLabel()->GetLabel());
        // 250 pixels wide; taller than 220 only as far as the label needs.
        EXPECT_EQ(250, dialog.GetSize().x);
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

// The label names the device in full inside the dialog, whose title is cut
// where the dialog is narrow: for the widest 16-character product the
// dialog widens until the label fits.
TEST(EditDialog, DeviceLabelIsNeverCut)
{
    for (const char *product : {"KX2", "WWWWWWWWWWWWWWWW", "@@@@@@@@@@@@@@@@"}) {
        SCOPED_TRACE(product);
        device_info record = MakeRecord(0);
        snprintf(record.product, sizeof record.product, "%s", product);
        zmifsetupeditdlg dialog(MainWindow(), &record);
        zmifsetupeditdlg_test_access a(&dialog);
        dialog.Show();
        uitest::Flush();
        wxStaticText *label = a.deviceLabel();
        EXPECT_TRUE(label->GetLabel().StartsWith(wxString(product) + ", serial 0012ABCD\n"));
        EXPECT_GE(label->GetSize().x, label->GetBestSize().x);
        EXPECT_GE(label->GetSize().y, label->GetBestSize().y);
        EXPECT_TRUE(wxRect(dialog.GetClientSize()).Contains(label->GetRect()))
            << label->GetRect().GetRight() << " in " << dialog.GetClientSize().x;
        EXPECT_TRUE(wxRect(dialog.GetClientSize()).Contains(a.cancelButton()->GetRect()));
        EXPECT_GE(dialog.GetSize().x, 250);
        dialog.Hide();
    }
}

struct PatternCase {
    const char *text;
    bool valid;
};

const PatternCase kPatternCases[] = {
    {"192.168.1.10", true},    {"255.255.255.255", true}, {"0.0.0.0", true},
    {"010.001.0.09", true},    {"199.249.250.200", true}, {"192.168.1.256", false},
    {"192.168.1", false},      {"1.2.3.4.5", false},      {" 192.168.1.10", false},
    {"192.168.1.10 ", false},  {"", false},               {"192.168.1.10/24", false},
    {"1..2.3", false},         {"300.1.1.1", false},      {"1.2.3.4a", false},
    {"1,2,3,4", false},        {"0001.2.3.4", false},
};

TEST(EditDialog, AddressPattern)
{
    for (const PatternCase &c : kPatternCases)
        EXPECT_EQ(c.valid, IsValidDottedQuad(c.text)) << '"' << c.text << '"';
}

// Ok with an invalid text shows its box, keeps the dialog open and leaves
// the record exactly as it was; Cancel then ends the dialog.
void ExpectRefused(const wxString &ip, const wxString &mask, const wxString &message)
{
    SCOPED_TRACE(("ip '" + ip + "' mask '" + mask + "'").utf8_str().data());
    device_info record = MakeRecord(0);
    const device_info before = record;
    zmifsetupeditdlg dialog(MainWindow(), &record);
    zmifsetupeditdlg_test_access a(&dialog);

    int result = ShowModalWith(dialog, [&] {
        a.dhcpCombo()->SetSelection(1);
        a.ipText()->SetValue(ip);
        a.maskText()->SetValue(mask);
        wxTEST_DIALOG(Click(a.okButton()), ExpectMessage(message));
        EXPECT_TRUE(dialog.IsModal());
        EXPECT_EQ(ip, a.ipText()->GetValue()); // the typed texts stay
        Click(a.cancelButton());
    });
    EXPECT_EQ(wxID_CANCEL, result);
    EXPECT_EQ(0, memcmp(&before, &record, sizeof record));
}

TEST(EditDialog, InvalidAddressIsRefused)
{
    const char *const invalid[] = {"192.168.1.256", "192.168.1", "1.2.3.4.5",
                                   " 192.168.1.10", "192.168.1.10 ", ""};
    for (const char *text : invalid)
        ExpectRefused(text, "255.255.255.0", "Invalid Ip V4");
}

TEST(EditDialog, InvalidMaskIsRefused)
{
    const char *const invalid[] = {"255.255.255.256", "255.255.255", "255.255.255.0.0",
                                   " 255.0.0.0", ""};
    for (const char *text : invalid)
        ExpectRefused("192.168.1.10", text, "Invalid Mask");
}

TEST(EditDialog, OkStoresBothAddressesAndChoice)
{
    device_info record = MakeRecord(1);
    zmifsetupeditdlg dialog(MainWindow(), &record);
    zmifsetupeditdlg_test_access a(&dialog);

    int result = ShowModalWith(dialog, [&] {
        a.dhcpCombo()->SetSelection(0);
        a.ipText()->SetValue("010.001.0.09");
        a.maskText()->SetValue("255.255.0.0");
        Click(a.okButton());
    });
    EXPECT_EQ(wxID_OK, result);
    EXPECT_EQ(0, record.dhcp);
    EXPECT_STREQ("010.001.0.09", record.ip);
    EXPECT_STREQ("255.255.0.0", record.netmask);
    EXPECT_STREQ("", record.broadcast);
    EXPECT_STREQ("ONSET", record.product); // identity untouched
    EXPECT_STREQ("0012ABCD", record.serial);
    EXPECT_STREQ("02:00:5e:10:00:01", record.mac);
}

TEST(EditDialog, LongestAddressFitsTheRecord)
{
    device_info record = MakeRecord(0);
    memset(record.ip, 'x', sizeof record.ip); // no terminator: the copy must add one
    zmifsetupeditdlg dialog(MainWindow(), &record);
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
    const device_info before = record;
    zmifsetupeditdlg dialog(MainWindow(), &record);
    zmifsetupeditdlg_test_access a(&dialog);
    int result = ShowModalWith(dialog, [&] {
        a.dhcpCombo()->SetSelection(1);
        a.ipText()->SetValue("10.0.0.1");
        Click(a.cancelButton());
    });
    EXPECT_EQ(wxID_CANCEL, result);
    EXPECT_EQ(0, memcmp(&before, &record, sizeof record));
}

} // namespace
