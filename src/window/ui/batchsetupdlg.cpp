// batchsetupdlg.cpp - the dialog for several devices at once.
//
// Every change of the choice, the start or the mask fills the preview
// again, so that what the list shows is what Ok sends.  Ok reads the texts
// as the IP dialog does, takes the addresses from the range, then has the
// window's link judge the whole batch: a refusal is an error box and the
// dialog stays open; conflicts and warnings of any device are one Yes/No.
#include "ui/batchsetupdlg.h"

#include <wx/log.h>

#include "logic/windowtexts.h"
#include "ui/batchsetup.h"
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

const int kAddressMaxLength = 15; // "255.255.255.255"
const int kPreviewRowsShown = 8;

// The new settings beside the address each device holds now.
enum PreviewColumn { kProductColumn, kSerialColumn, kMacColumn, kNewColumn, kNowColumn };

bool ReadAddress(const wxString &text, uint32_t *address)
{
    return ipv4_from_text(text.utf8_str(), address) == 0;
}

} // namespace

BatchSetupDlg::BatchSetupDlg(wxWindow *parent, const std::vector<device_info> &devices,
                             const std::vector<uint32_t> &used, DeviceScanner &link)
    : wxDialog(parent, wxID_ANY,
               Shown(TextF(wintext::kBatchTitle, (int)devices.size()))),
      m_devices(devices), m_used(used), m_link(&link), m_despiteFindings(false)
{
    SetProgramBackground(this);
    wxBoxSizer *outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(CreateSettingsGroup(), 0, wxALL | wxEXPAND, 5);
    outer->Add(CreatePreviewGroup(), 1, wxLEFT | wxRIGHT | wxEXPAND, 5);
    outer->Add(CreateButtonRow(), 0, wxEXPAND, 5);
    SetSizerAndFit(outer);
    DoPreview();
    Centre(wxBOTH);
    // The start address is what the user types first.
    m_startText->SetFocus();

    m_dhcpRadio->Bind(wxEVT_RADIOBUTTON, &BatchSetupDlg::OnSettingsChanged, this);
    m_staticRadio->Bind(wxEVT_RADIOBUTTON, &BatchSetupDlg::OnSettingsChanged, this);
    m_startText->Bind(wxEVT_TEXT, &BatchSetupDlg::OnSettingsChanged, this);
    m_maskText->Bind(wxEVT_TEXT, &BatchSetupDlg::OnSettingsChanged, this);
    m_okButton->Bind(wxEVT_BUTTON, &BatchSetupDlg::OnOk, this);
    Bind(wxEVT_CHAR_HOOK, &BatchSetupDlg::OnCharHook, this);
    m_cancelButton->Bind(wxEVT_BUTTON, &BatchSetupDlg::OnCancel, this);
}

BatchSetupDlg::~BatchSetupDlg() {}

wxSizer *BatchSetupDlg::CreateSettingsGroup()
{
    wxStaticBoxSizer *group = new wxStaticBoxSizer(wxVERTICAL, this, Shown(wintext::kIpConfiguration));
    wxStaticBox *box = group->GetStaticBox();
    m_dhcpRadio = new wxRadioButton(box, wxID_ANY, Shown(wintext::kDhcpForAll), wxDefaultPosition,
                                    wxDefaultSize, wxRB_GROUP);
    m_staticRadio = new wxRadioButton(box, wxID_ANY, Shown(wintext::kStaticInOrder));
    m_staticRadio->SetValue(true);
    m_startText = new wxTextCtrl(box, wxID_ANY, wxEmptyString);
    m_startText->SetMaxLength(kAddressMaxLength + 3); // and "/32"
    m_maskText = new wxTextCtrl(box, wxID_ANY, wxT("255.255.255.0"));
    m_maskText->SetMaxLength(kAddressMaxLength);

    wxFlexGridSizer *fields = new wxFlexGridSizer(2, 5, 5);
    fields->AddGrowableCol(1);
    fields->Add(new wxStaticText(box, wxID_ANY, Shown(wintext::kFirstIpLabel)), 0, wxALIGN_CENTER_VERTICAL);
    fields->Add(m_startText, 1, wxEXPAND);
    fields->Add(new wxStaticText(box, wxID_ANY, Shown(wintext::kMaskLabel)), 0, wxALIGN_CENTER_VERTICAL);
    fields->Add(m_maskText, 1, wxEXPAND);

    group->Add(m_dhcpRadio, 0, wxALL, 5);
    group->Add(m_staticRadio, 0, wxLEFT | wxRIGHT | wxTOP, 5);
    group->Add(fields, 0, wxALL | wxEXPAND, 5);
    return group;
}

wxSizer *BatchSetupDlg::CreatePreviewGroup()
{
    wxStaticBoxSizer *group = new wxStaticBoxSizer(wxVERTICAL, this, Shown(wintext::kNewSettingsGroup));
    wxStaticBox *box = group->GetStaticBox();
    m_previewList = new wxListCtrl(box, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                   wxLC_REPORT | wxLC_SINGLE_SEL);
    m_previewList->InsertColumn(kProductColumn, Shown(wintext::kColumnProduct));
    m_previewList->InsertColumn(kSerialColumn, Shown(wintext::kColumnSerial));
    m_previewList->InsertColumn(kMacColumn, Shown(wintext::kColumnMac));
    m_previewList->InsertColumn(kNewColumn, Shown(wintext::kColumnNewIp));
    m_previewList->InsertColumn(kNowColumn, Shown(wintext::kColumnNowIp));
    for (size_t i = 0; i < m_devices.size(); i++) {
        const long row = m_previewList->InsertItem((long)i, DeviceText(m_devices[i].product));
        m_previewList->SetItem(row, kSerialColumn, DeviceText(m_devices[i].serial));
        m_previewList->SetItem(row, kMacColumn, DeviceText(m_devices[i].mac));
        m_previewList->SetItem(row, kNewColumn, wxT("255.255.255.255/32"));
        m_previewList->SetItem(row, kNowColumn, Shown(RequestSettingsText(m_devices[i])));
    }
    // Wide enough for the widest value of each column; tall enough for a
    // few rows, the rest scroll.
    const int width = FitPreviewColumns();
    const int rows = wxMin((int)m_devices.size(), kPreviewRowsShown) + 1;
    m_previewList->SetMinSize(wxSize(width + 24, rows * (GetCharHeight() + 10) + 8));
    m_problemText = new wxStaticText(box, wxID_ANY, wxEmptyString);
    group->Add(m_previewList, 1, wxALL | wxEXPAND, 5);
    group->Add(m_problemText, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 5);
    return group;
}

wxSizer *BatchSetupDlg::CreateButtonRow()
{
    const ButtonImages okImages = {btn_ok_normal_xpm, btn_ok_focus_xpm, btn_ok_disabled_xpm,
                                   btn_ok_pressed_xpm};
    const ButtonImages cancelImages = {btn_cancel_normal_xpm, btn_cancel_focus_xpm,
                                       btn_cancel_disabled_xpm, btn_cancel_pressed_xpm};
    m_okButton = CreateImageButton(this, okImages);
    m_cancelButton = CreateImageButton(this, cancelImages);
    wxBoxSizer *row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(0, 0, 1, wxEXPAND, 5);
    row->Add(m_okButton, 0, wxALL, 5);
    row->Add(m_cancelButton, 0, wxALL, 5);
    return row;
}

// Each column as wide as its widest text, heading or value, measured
// rather than left to the toolkit: Windows sizes an automatic last column
// to the room left beside the others, which before the first layout is
// next to none.  A column never narrows while the dialog is open.
// Returns the columns' total width.
int BatchSetupDlg::FitPreviewColumns()
{
    const int margin = 2 * m_previewList->GetCharWidth() + 8;
    int total = 0;
    for (int column = kProductColumn; column <= kNowColumn; column++) {
        wxListItem heading;
        heading.SetMask(wxLIST_MASK_TEXT);
        m_previewList->GetColumn(column, heading);
        int widest = m_previewList->GetTextExtent(heading.GetText()).x;
        for (long row = 0; row < m_previewList->GetItemCount(); row++)
            widest = wxMax(widest,
                           m_previewList->GetTextExtent(m_previewList->GetItemText(row, column)).x);
        const int width = wxMax(widest + margin, m_previewList->GetColumnWidth(column));
        if (width != m_previewList->GetColumnWidth(column))
            m_previewList->SetColumnWidth(column, width);
        total += width;
    }
    return total;
}

void BatchSetupDlg::OnSettingsChanged(wxCommandEvent &)
{
    DoPreview();
}

void BatchSetupDlg::OnOk(wxCommandEvent &)
{
    DoOk();
}

void BatchSetupDlg::OnCancel(wxCommandEvent &)
{
    EndModal(wxID_CANCEL);
}

// The requests as the fields stand; false with the reason when they cannot
// be made.  The words for texts that are no address are the IP dialog's.
bool BatchSetupDlg::MakeRequests(wxString *problem)
{
    m_requests.clear();
    if (m_dhcpRadio->GetValue()) {
        m_requests = DhcpRequests(m_devices);
        return true;
    }
    uint32_t start, mask;
    // "198.18.0.30/24": the first address, and the mask in its box.
    const TypedAddress typed = ReadAddressWithPrefix(m_startText->GetValue());
    if (typed.prefixed && typed.fault.empty())
        m_maskText->ChangeValue(typed.mask);
    if (!ReadAddress(typed.prefixed ? typed.ip : m_startText->GetValue(), &start)) {
        *problem = Shown(wintext::kInvalidIp);
        return false;
    }
    if (!ReadAddress(m_maskText->GetValue(), &mask)) {
        *problem = Shown(wintext::kInvalidMask);
        return false;
    }
    std::string reason;
    const bool made = StaticRequests(m_devices, start, mask, m_used, &m_requests, &reason);
    *problem = Shown(reason);
    return made;
}

void BatchSetupDlg::DoPreview()
{
    const bool isStatic = m_staticRadio->GetValue();
    m_startText->Enable(isStatic);
    m_maskText->Enable(isStatic);
    wxString problem;
    const bool made = MakeRequests(&problem);
    for (size_t i = 0; i < m_devices.size(); i++)
        m_previewList->SetItem((long)i, kNewColumn,
                               made ? Shown(RequestSettingsText(m_requests[i])) : wxString());
    // An empty start is not yet a mistake worth a line.
    const bool typing = isStatic && m_startText->GetValue().empty();
    FitPreviewColumns();
    m_problemText->SetLabel(made || typing ? wxString() : problem);
    m_okButton->Enable(made);
}

// Escape cancels the dialog; Enter presses Ok, except on Cancel, which
// Enter presses as the toolkit does: as in the IP dialog.
void BatchSetupDlg::OnCharHook(wxKeyEvent &event)
{
    const int key = event.GetKeyCode();
    if (key == WXK_ESCAPE)
        EndModal(wxID_CANCEL);
    else if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && FindFocus() != m_cancelButton)
        DoOk();
    else
        event.Skip();
}

void BatchSetupDlg::DoOk()
{
    wxString problem;
    if (!MakeRequests(&problem)) {
        ShowMessageBox(this, problem, wxICON_ERROR);
        return;
    }
    if (ConfirmBatch())
        EndModal(wxID_OK);
}

// The link's verdict on the whole batch, put to the user once.  True when
// the batch is to be sent.
bool BatchSetupDlg::ConfirmBatch()
{
    std::vector<setup_check> checks;
    const int verdict = m_link->CheckSetupBatch(m_requests, &checks);
    return ConfirmReview(ReviewBatch(verdict, m_requests, checks), this, &m_despiteFindings);
}
