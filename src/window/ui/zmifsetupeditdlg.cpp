// zmifsetupeditdlg.cpp - the IP configuration dialog.
//
// The dialog works on a record the main window gives it.  Ok first checks
// the texts as addresses (blanks around them do not count; with DHCP the
// two boxes are off and not read), then has the window's link judge the
// new settings on a copy of the record: a refusal is an error box, a
// conflict or a warning asks whether to send all the same.  The record is written only
// when the settings are to go out, so a cancelled, refused or declined edit
// leaves it as the device reported it, and the dialog stays open with the
// typed values after a refusal or a No.
#include "ui/zmifsetupeditdlg.h"

#include <stdint.h>
#include <string.h>

#include <wx/log.h>

#include "logic/windowtexts.h"
#include "ui/imagebutton.h"
#include "ui/messagebox.h"
#include "ui/programbackground.h"
#include "ui/programname.h"
#include "ui/setupreview.h"
#include "ui/showntext.h"

#include "ui/images/btn_cancel_disabled.xpm"
#include "ui/images/btn_cancel_focus.xpm"
#include "ui/images/btn_cancel_normal.xpm"
#include "ui/images/btn_cancel_pressed.xpm"
#include "ui/images/btn_ok_disabled.xpm"
#include "ui/images/btn_ok_focus.xpm"
#include "ui/images/btn_ok_normal.xpm"
#include "ui/images/btn_ok_pressed.xpm"

namespace {

const wxSize kDialogSize(250, 220);
const int kLabelWidth = 80;
// As far from the edge as the "IP Configuration" box below it.
const int kDeviceLabelMargin = 5;
const int kAddressMaxLength = 15; // "255.255.255.255"
const int kPrefixedAddressMaxLength = 18; // "255.255.255.255/32"
// Room a title bar takes beside its title: the close box and the margins.
const int kTitleBarRoom = 90;
// Why an address is refused: "198.18.0.300: 300 is larger than 255".
const int kAddressFaultLen = 128;

wxStaticText *FieldLabel(wxWindow *parent, const wxString &text)
{
    wxStaticText *label = new wxStaticText(parent, wxID_ANY, text, wxDefaultPosition,
                                           wxSize(kLabelWidth, -1), 0,
                                           wxT("staticText"));
    label->Wrap(-1);
    return label;
}

wxTextCtrl *AddressField(wxWindow *parent)
{
    return new wxTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition,
                          wxDefaultSize, 0, wxDefaultValidator, wxT("text"));
}

// Copies at most 15 bytes of text and terminates them.
void CopyAddress(char (&field)[16], const wxString &text)
{
    const wxScopedCharBuffer utf8 = text.utf8_str();
    size_t length = strlen(utf8.data());
    if (length > sizeof field - 1)
        length = sizeof field - 1;
    memcpy(field, utf8.data(), length);
    field[length] = '\0';
}

// The library's reader decides what an address is, so that the dialog
// takes exactly what the checks before a set-up take, and says what is
// wrong with one in the library's words; "" when the text is an address.
wxString AddressFault(const wxString &text)
{
    char fault[kAddressFaultLen];
    if (ipv4_text_fault(text.utf8_str(), fault, sizeof fault) != 1)
        return wxEmptyString;
    return PlainText(wxString::FromUTF8(fault));
}

// A device without an address (0.0.0.0, or none reported).
bool HasNoAddress(const device_info &device)
{
    return device.ip[0] == '\0' || strcmp(device.ip, "0.0.0.0") == 0;
}

} // namespace

wxString DeviceDescription(const device_info &device)
{
    const wxString product = DeviceText(device.product);
    const wxString serial = DeviceText(device.serial);
    const wxString mac = DeviceText(device.mac);
    const wxString first = product.empty() ? Shown(TextF(wintext::kDeviceSerial, serial.utf8_str().data()))
                                           : Shown(TextF(wintext::kDeviceProductSerial, product.utf8_str().data(), serial.utf8_str().data()));
    return first + Shown(TextF(wintext::kDeviceMac, mac.utf8_str().data()));
}

wxString DeviceLabelText(const device_info &device, const adapter_info &adapter)
{
    const wxString adapterLine = AdapterLine(adapter);
    if (adapterLine.empty())
        return DeviceDescription(device);
    return DeviceDescription(device) + wxT("\n") + adapterLine;
}

zmifsetupeditdlg::zmifsetupeditdlg(wxWindow *parent, device_info *deviceInfo,
                                   const adapter_info &adapter, DeviceScanner &link)
    : wxDialog(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, kDialogSize,
               wxDEFAULT_DIALOG_STYLE, wxT("dialog")),
      m_deviceInfo(deviceInfo),
      m_link(&link),
      m_despiteFindings(false)
{
    SetProgramBackground(this);
    SetTitle(DeviceText(m_deviceInfo->product) + wxT(" - ") + DeviceText(m_deviceInfo->serial)
             + wxT(" - ") + DeviceText(m_deviceInfo->mac));
    SetSizeHints(wxDefaultSize, wxDefaultSize);

    wxStaticBox *box = new wxStaticBox(this, wxID_ANY, Shown(wintext::kIpConfiguration),
                                       wxDefaultPosition, wxDefaultSize, 0,
                                       wxT("groupBox"));
    wxStaticBoxSizer *group = new wxStaticBoxSizer(box, wxVERTICAL);
    group->Add(CreateFieldRows(box), 1, wxEXPAND, 5);

    // The title is cut where the dialog is narrow: the label names the
    // device in full, and where it answered.
    m_deviceLabel = new wxStaticText(this, wxID_ANY, DeviceLabelText(*m_deviceInfo, adapter),
                                     wxDefaultPosition, wxDefaultSize, 0, wxT("deviceLabel"));

    wxBoxSizer *outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(m_deviceLabel, 0, wxLEFT | wxRIGHT | wxTOP, kDeviceLabelMargin);
    outer->Add(group, 1, wxALL | wxEXPAND, 5);
    outer->Add(CreateButtonRow(), 0, wxEXPAND, 5);
    LoadFromRecord(adapter);

    SetSizer(outer);
    GrowToFitContents();
    Layout();
    Centre(wxBOTH);

    m_okButton->Bind(wxEVT_BUTTON, &zmifsetupeditdlg::OnOk, this);
    m_cancelButton->Bind(wxEVT_BUTTON, &zmifsetupeditdlg::OnCancel, this);
    m_dhcpCombo->Bind(wxEVT_COMBOBOX, &zmifsetupeditdlg::OnDhcpChoice, this);
    Bind(wxEVT_CHAR_HOOK, &zmifsetupeditdlg::OnCharHook, this);
}

zmifsetupeditdlg::~zmifsetupeditdlg()
{
    m_okButton->Unbind(wxEVT_BUTTON, &zmifsetupeditdlg::OnOk, this);
    m_cancelButton->Unbind(wxEVT_BUTTON, &zmifsetupeditdlg::OnCancel, this);
    m_dhcpCombo->Unbind(wxEVT_COMBOBOX, &zmifsetupeditdlg::OnDhcpChoice, this);
    Unbind(wxEVT_CHAR_HOOK, &zmifsetupeditdlg::OnCharHook, this);
}

// The dialog keeps its fixed size where the controls fit in it; where the
// system's controls are taller (or a window manager's title bar takes part
// of the size), it grows in height so that the buttons are not cut off.
// The fields shrink to the width well enough; the device label and the
// title (product, serial and MAC, which a window manager cuts rather than
// wraps) do not, so the dialog widens where either needs it.
void zmifsetupeditdlg::GrowToFitContents()
{
    const int neededHeight = GetSizer()->ComputeFittingClientSize(this).y;
    const wxFont titleFont = GetFont().Bold();
    int titleWidth = 0;
    GetTextExtent(GetTitle(), &titleWidth, NULL, NULL, NULL, &titleFont);
    const int neededWidth =
        wxMax(m_deviceLabel->GetBestSize().x + 2 * kDeviceLabelMargin, titleWidth + kTitleBarRoom);
    const wxSize have = GetClientSize();
    if (neededHeight > have.y || neededWidth > have.x)
        SetClientSize(wxMax(have.x, neededWidth), wxMax(have.y, neededHeight));
}

wxSizer *zmifsetupeditdlg::CreateFieldRows(wxStaticBox *box)
{
    wxBoxSizer *rows = new wxBoxSizer(wxVERTICAL);

    // Read-only, so the choice is always "No" or "Yes": a typed text would
    // select no entry, and the library takes any non-zero value as DHCP.
    wxBoxSizer *dhcpRow = new wxBoxSizer(wxHORIZONTAL);
    dhcpRow->Add(FieldLabel(box, Shown(wintext::kDhcpLabel)), 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    m_dhcpCombo = new wxComboBox(box, wxID_ANY, Shown(wintext::kNo), wxDefaultPosition, wxDefaultSize,
                                 0, NULL, wxCB_READONLY, wxDefaultValidator,
                                 wxT("comboBox"));
    wxBoxSizer *comboHolder = new wxBoxSizer(wxHORIZONTAL);
    comboHolder->Add(m_dhcpCombo, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    dhcpRow->Add(comboHolder, 2, wxEXPAND, 5);
    rows->Add(dhcpRow, 0, wxEXPAND, 5);

    wxBoxSizer *ipRow = new wxBoxSizer(wxHORIZONTAL);
    ipRow->Add(FieldLabel(box, Shown(wintext::kIpLabel)), 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    m_ipText = AddressField(box);
    // wxEXPAND fills the row's height, so a vertical alignment would be
    // ignored (and the toolkit warns about it).
    ipRow->Add(m_ipText, 2, wxALL | wxEXPAND, 5);
    rows->Add(ipRow, 0, wxEXPAND, 5);

    wxBoxSizer *maskRow = new wxBoxSizer(wxHORIZONTAL);
    maskRow->Add(FieldLabel(box, Shown(wintext::kMaskLabel)), 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    m_maskText = AddressField(box);
    maskRow->Add(m_maskText, 2, wxALL | wxEXPAND, 5);
    rows->Add(maskRow, 0, wxEXPAND, 5);
    return rows;
}

wxSizer *zmifsetupeditdlg::CreateButtonRow()
{
    const ButtonImages okImages = {btn_ok_normal_xpm, btn_ok_focus_xpm, btn_ok_disabled_xpm,
                                   btn_ok_pressed_xpm};
    const ButtonImages cancelImages = {btn_cancel_normal_xpm, btn_cancel_focus_xpm,
                                       btn_cancel_disabled_xpm, btn_cancel_pressed_xpm};
    m_okButton = CreateImageButton(this, okImages, wxT("button"));
    m_cancelButton = CreateImageButton(this, cancelImages, wxT("button"));
    wxBoxSizer *row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(0, 0, 1, wxEXPAND, 5);
    row->Add(m_okButton, 0, wxALL, 5);
    row->Add(m_cancelButton, 0, wxALL, 5);
    return row;
}

// A device without an address is offered the mask of the adapter it
// answered on, the likeliest one for its segment, rather than its own.
void zmifsetupeditdlg::LoadFromRecord(const adapter_info &adapter)
{
    m_dhcpCombo->Append(Shown(wintext::kNo));
    m_dhcpCombo->Append(Shown(wintext::kYes));
    m_dhcpCombo->SetSelection(m_deviceInfo->dhcp ? 1 : 0);

    const bool suggestMask =
        HasNoAddress(*m_deviceInfo) && adapter.has_ipv4 && adapter.netmask[0] != '\0';
    m_ipText->SetValue(DeviceText(m_deviceInfo->ip));
    m_ipText->SetMaxLength(kPrefixedAddressMaxLength);
    m_maskText->SetValue(DeviceText(suggestMask ? adapter.netmask : m_deviceInfo->netmask));
    m_maskText->SetMaxLength(kAddressMaxLength);
    DoFollowDhcpChoice();
}

bool zmifsetupeditdlg::DhcpChosen() const
{
    return m_dhcpCombo->GetSelection() == 1;
}

// With DHCP the device takes its address from a server: the two boxes are
// off, and Ok does not read them.
void zmifsetupeditdlg::DoFollowDhcpChoice()
{
    const bool typed = !DhcpChosen();
    m_ipText->Enable(typed);
    m_maskText->Enable(typed);
}

// The field's text without blanks around it (written back, so that what
// is checked is what shows), when it is an address.  Otherwise a box under
// heading says what is wrong, and the field takes the focus.
bool zmifsetupeditdlg::ReadAddressField(wxTextCtrl *field, const wxString &heading,
                                        wxString *address)
{
    wxString text = field->GetValue();
    text.Trim(true).Trim(false);
    if (text != field->GetValue())
        field->ChangeValue(text);
    const wxString fault = AddressFault(text);
    if (fault.empty()) {
        *address = text;
        return true;
    }
    ShowMessageBox(this, heading + wxT("\n\n") + AsSentence(fault.utf8_str()), wxICON_ERROR);
    field->SetFocus();
    field->SelectAll();
    return false;
}

// "198.18.0.30/24" in the address box: the address stays there and the
// mask box takes the mask of the prefix.  False, with the box, when the
// text has a '/' but is no such address.
bool zmifsetupeditdlg::FillMaskFromPrefix()
{
    wxString text = m_ipText->GetValue();
    const TypedAddress typed = ReadAddressWithPrefix(text.Trim(true).Trim(false));
    if (!typed.prefixed)
        return true;
    if (!typed.fault.empty()) {
        ShowMessageBox(this, Shown(wintext::kInvalidIp) + wxT("\n\n") + AsSentence(typed.fault.utf8_str()),
                       wxICON_ERROR);
        m_ipText->SetFocus();
        m_ipText->SelectAll();
        return false;
    }
    m_ipText->ChangeValue(typed.ip);
    m_maskText->ChangeValue(typed.mask);
    return true;
}

// With DHCP the record keeps the address and mask the device reported:
// the library reads them even then, and zmifctl does the same.
void zmifsetupeditdlg::StoreInto(device_info *record, const wxString &ip,
                                 const wxString &mask) const
{
    record->dhcp = DhcpChosen() ? 1 : 0;
    if (!DhcpChosen()) {
        CopyAddress(record->ip, ip);
        CopyAddress(record->netmask, mask);
    }
    // An empty broadcast lets the library derive it from address and mask.
    record->broadcast[0] = '\0';
}

// The link's verdict on the request, put to the user where it asks for a
// choice.  True when the request is to be sent.
bool zmifsetupeditdlg::ConfirmRequest(const device_info &request)
{
    setup_check check;
    const int verdict = m_link->CheckSetup(request, &check);
    return ConfirmReview(ReviewSetup(verdict, check), this, &m_despiteFindings);
}

void zmifsetupeditdlg::OnOk(wxCommandEvent &)
{
    DoOk();
}

void zmifsetupeditdlg::OnCancel(wxCommandEvent &)
{
    DoCancel();
}

void zmifsetupeditdlg::OnDhcpChoice(wxCommandEvent &)
{
    DoFollowDhcpChoice();
}

// Escape cancels the dialog; Enter presses Ok, except on Cancel, which
// Enter presses as the toolkit does.
void zmifsetupeditdlg::OnCharHook(wxKeyEvent &event)
{
    const int key = event.GetKeyCode();
    if (key == WXK_ESCAPE)
        DoCancel();
    else if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && FindFocus() != m_cancelButton)
        DoOk();
    else
        event.Skip();
}

void zmifsetupeditdlg::DoOk()
{
    wxString ip, mask;
    if (!DhcpChosen()) {
        if (!FillMaskFromPrefix()
            || !ReadAddressField(m_ipText, Shown(wintext::kInvalidIp), &ip)
            || !ReadAddressField(m_maskText, Shown(wintext::kInvalidMask), &mask))
            return;
    }
    device_info request = *m_deviceInfo;
    StoreInto(&request, ip, mask);
    if (!ConfirmRequest(request))
        return; // the typed values stay for another try
    *m_deviceInfo = request;
    EndModal(wxID_OK);
}

void zmifsetupeditdlg::DoCancel()
{
    EndModal(wxID_CANCEL);
}
