// zmifsetupdlg.cpp - the main window.
//
// Construction builds the layout; each handler calls one Do... routine.
// The window owns the device array of the last scan: list rows carry the
// index of their record in it, because the filters may hide records.
#include "ui/zmifsetupdlg.h"

#include <wx/busyinfo.h>
#include <wx/log.h>
#include <wx/utils.h>

#include "ui/devicefilter.h"
#include "ui/imagebutton.h"
#include "ui/zmifsetupeditdlg.h"

#include "ui/images/btn_edit_disabled.xpm"
#include "ui/images/btn_edit_focus.xpm"
#include "ui/images/btn_edit_normal.xpm"
#include "ui/images/btn_edit_pressed.xpm"
#include "ui/images/btn_search_disabled.xpm"
#include "ui/images/btn_search_focus.xpm"
#include "ui/images/btn_search_normal.xpm"
#include "ui/images/btn_search_pressed.xpm"

const long zmifsetupdlg::ID_TIMER = wxNewId();

wxBEGIN_EVENT_TABLE(zmifsetupdlg, wxFrame)
    EVT_TIMER(zmifsetupdlg::ID_TIMER, zmifsetupdlg::OnTimer)
wxEND_EVENT_TABLE()

namespace {

const int kLateAnswerPeriodMs = 1000;
const int kPauseAfterConfigureSeconds = 5;

// Each column is at least its width in pixels and wide enough for a typical
// text of its kind in the system's font (larger than some systems' default
// list font, so a serial or MAC would otherwise be cut).
struct ListColumn {
    const wxChar *heading;
    int width;
    const wxChar *typical;
};

const ListColumn kListColumns[] = {
    {wxT("Product"), 100, wxT("FAR CHANT4")},    {wxT("Serial"), 70, wxT("0E000318")},
    {wxT("MAC"), 110, wxT("02:00:5e:10:00:00")}, {wxT("DHCP"), 50, wxT("DHCP")},
    {wxT("IPv4"), 100, wxT("198.168.100.100")},  {wxT("Mask"), 100, wxT("255.255.255.0")},
};
// Room a cell needs beside its text (the list control's margins).
const int kCellPadding = 12;

const wxChar *const kProductEntries[] = {
    wxT("All Products"), wxT("ZELMOR FAR CHANT2"), wxT("ZELMOR FAR CHANT4"),
    wxT("ZELMOR ONSET"), wxT("ZELMOR TEMPO"),      wxT("ZELMOR VORTEX"),
    wxT("ZELMOR KX2"),
};

// A filter label above its field, both in one column of the filter row.
wxBoxSizer *LabelledColumn(wxWindow *parent, const wxString &label, wxWindow *field)
{
    wxBoxSizer *column = new wxBoxSizer(wxVERTICAL);
    wxStaticText *text = new wxStaticText(parent, wxID_ANY, label);
    text->Wrap(-1);
    column->Add(text, 0, wxLEFT | wxRIGHT, 5);
    column->Add(field, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
    return column;
}

} // namespace

zmifsetupdlg::zmifsetupdlg(wxWindow *parent, wxWindowID id, const wxString &title,
                           const wxPoint &pos, const wxSize &size, long style)
    : wxFrame(parent, id, title, pos, size, style),
      m_devices(NULL),
      m_deviceCount(0),
      m_timer(this, ID_TIMER),
      m_selected(-1)
{
    SetBackgroundColour(*wxWHITE);

    // The log window shows everything logged from now on, and passes it on
    // to the standard-output log as well.
    m_logWindow = new wxLogWindow(this, wxT("Log"), false, true);
    wxLog::SetVerbose(true);
    wxLog::SetActiveTarget(m_logWindow);

    wxBoxSizer *mainSizer = new wxBoxSizer(wxVERTICAL);
    mainSizer->Add(CreateFilterGroup(), 0, wxEXPAND | wxALL, 5);
    mainSizer->Add(CreateListGroup(), 1, wxEXPAND | wxALL, 5);
    SetSizer(mainSizer);
    Layout();
    Centre(wxBOTH);

    ConnectEvents();
}

zmifsetupdlg::~zmifsetupdlg()
{
    if (m_devices != NULL) {
        free_device_list(&m_devices);
        m_devices = NULL;
        m_deviceCount = 0;
    }
    close_interfaces();
}

wxSizer *zmifsetupdlg::CreateFilterGroup()
{
    wxStaticBoxSizer *group = new wxStaticBoxSizer(wxVERTICAL, this, wxT("Filter"));
    wxStaticBox *box = group->GetStaticBox();

    m_productCombo = new wxComboBox(box, wxID_ANY, wxT("All Products"), wxDefaultPosition,
                                    wxDefaultSize, 0, NULL, 0);
    for (const wxChar *entry : kProductEntries)
        m_productCombo->Append(entry);
    m_productCombo->SetSelection(0);
    m_serialText = new wxTextCtrl(box, wxID_ANY, wxEmptyString);
    m_macText = new wxTextCtrl(box, wxID_ANY, wxEmptyString);

    wxBoxSizer *filterRow = new wxBoxSizer(wxHORIZONTAL);
    filterRow->Add(LabelledColumn(box, wxT("Product :"), m_productCombo), 1, wxEXPAND, 0);
    filterRow->Add(LabelledColumn(box, wxT("Serial :"), m_serialText), 1, wxEXPAND, 0);
    filterRow->Add(LabelledColumn(box, wxT("MAC Address :"), m_macText), 1, wxEXPAND, 0);
    group->Add(filterRow, 1, wxEXPAND, 0);

    const ButtonImages searchImages = {btn_search_normal_xpm, btn_search_focus_xpm,
                                       btn_search_disabled_xpm, btn_search_pressed_xpm};
    m_searchButton = CreateImageButton(box, searchImages);
    wxBoxSizer *buttonRow = new wxBoxSizer(wxHORIZONTAL);
    buttonRow->Add(0, 0, 1, wxEXPAND, 0);
    buttonRow->Add(m_searchButton, 0, wxRIGHT | wxBOTTOM, 5);
    group->Add(buttonRow, 1, wxEXPAND, 0);
    return group;
}

wxSizer *zmifsetupdlg::CreateListGroup()
{
    wxStaticBoxSizer *group = new wxStaticBoxSizer(wxVERTICAL, this, wxT("Products List"));
    wxPanel *panel = new wxPanel(group->GetStaticBox(), wxID_ANY, wxDefaultPosition,
                                 wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
    wxBoxSizer *panelSizer = new wxBoxSizer(wxVERTICAL);

    m_listCtrl = new wxListCtrl(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                wxLC_REPORT | wxLC_SINGLE_SEL);
    for (const ListColumn &column : kListColumns) {
        int fitting = m_listCtrl->GetTextExtent(column.typical).x + kCellPadding;
        m_listCtrl->AppendColumn(column.heading, wxLIST_FORMAT_LEFT,
                                 wxMax(column.width, fitting));
    }
    panelSizer->Add(m_listCtrl, 1, wxEXPAND | wxALL, 5);

    m_viewLogCheck = new wxCheckBox(panel, wxID_ANY, wxT("View Log"));
    const ButtonImages editImages = {btn_edit_normal_xpm, btn_edit_focus_xpm,
                                     btn_edit_disabled_xpm, btn_edit_pressed_xpm};
    m_editButton = CreateImageButton(panel, editImages);
    m_editButton->Enable(false);

    wxBoxSizer *bottomRow = new wxBoxSizer(wxHORIZONTAL);
    bottomRow->Add(m_viewLogCheck, 0, wxLEFT | wxBOTTOM, 5);
    bottomRow->Add(0, 0, 1, wxEXPAND, 5);
    bottomRow->Add(m_editButton, 0, wxALL, 5);
    panelSizer->Add(bottomRow, 0, wxEXPAND, 5);

    panel->SetSizer(panelSizer);
    group->Add(panel, 1, wxEXPAND, 5);
    return group;
}

void zmifsetupdlg::ConnectEvents()
{
    Connect(wxID_ANY, wxEVT_CLOSE_WINDOW, wxCloseEventHandler(zmifsetupdlg::OnClose));
    m_searchButton->Connect(wxID_ANY, wxEVT_BUTTON,
                            wxCommandEventHandler(zmifsetupdlg::OnSearch), NULL, this);
    m_listCtrl->Connect(wxID_ANY, wxEVT_LIST_ITEM_DESELECTED,
                        wxListEventHandler(zmifsetupdlg::OnListItemDeselected), NULL, this);
    m_listCtrl->Connect(wxID_ANY, wxEVT_LIST_ITEM_SELECTED,
                        wxListEventHandler(zmifsetupdlg::OnListItemSelected), NULL, this);
    m_listCtrl->Connect(wxID_ANY, wxEVT_LIST_ITEM_ACTIVATED,
                        wxListEventHandler(zmifsetupdlg::OnListItemActivated), NULL, this);
    m_editButton->Connect(wxID_ANY, wxEVT_BUTTON,
                          wxCommandEventHandler(zmifsetupdlg::OnEdit), NULL, this);
    m_viewLogCheck->Connect(wxID_ANY, wxEVT_CHECKBOX,
                            wxCommandEventHandler(zmifsetupdlg::OnViewLog), NULL, this);
}

// ---- Handlers ----------------------------------------------------------------

void zmifsetupdlg::OnClose(wxCloseEvent &)
{
    Destroy();
}

void zmifsetupdlg::OnSearch(wxCommandEvent &)
{
    DoSearch();
}

void zmifsetupdlg::OnListItemDeselected(wxListEvent &)
{
    SelectRow(-1);
}

void zmifsetupdlg::OnListItemSelected(wxListEvent &event)
{
    SelectRow(event.GetIndex());
}

void zmifsetupdlg::OnListItemActivated(wxListEvent &event)
{
    SelectRow(event.GetIndex());
    DoEdit();
}

void zmifsetupdlg::OnEdit(wxCommandEvent &)
{
    DoEdit();
}

void zmifsetupdlg::OnViewLog(wxCommandEvent &event)
{
    m_logWindow->Show(event.IsChecked());
}

// A late answer: at most one new device per tick, judged by the filters as
// they stand now.
void zmifsetupdlg::OnTimer(wxTimerEvent &)
{
    if (!m_timer.IsRunning())
        return;
    if (poll_device_answer(&m_devices, &m_deviceCount) == 1)
        AddDeviceRow(&m_devices[m_deviceCount - 1], m_deviceCount - 1);
}

// The Edit button is enabled exactly when a row is selected.
void zmifsetupdlg::SelectRow(int row)
{
    m_selected = row;
    m_editButton->Enable(row != -1);
}

// ---- Search and the list ---------------------------------------------------------

void zmifsetupdlg::DoSearch()
{
    m_timer.Stop();
    m_listCtrl->DeleteAllItems();
    SelectRow(-1);
    if (m_devices != NULL) {
        free_device_list(&m_devices);
        m_devices = NULL;
        m_deviceCount = 0;
    }

    // The scan blocks the event loop: draw the emptied list first.
    wxTheApp->ProcessPendingEvents();
    while (wxTheApp->Pending())
        wxTheApp->Dispatch();

    {
        wxWindowDisabler disableAll;
        wxBusyInfo notice(wxT("Network scan, please wait..."));
        m_deviceCount = discover_devices(&m_devices);
    }
    m_timer.Start(kLateAnswerPeriodMs, wxTIMER_CONTINUOUS);

    if (m_deviceCount < 0) {
        m_deviceCount = 0;
        ShowScanFailure();
        return;
    }
    for (int i = 0; i < m_deviceCount; i++)
        AddDeviceRow(&m_devices[i], i);

    if (m_deviceCount == 0)
        wxMessageBox(wxT("No products found on network!"), ZMIFSETUP_CAPTION,
                     wxOK | wxCENTRE, NULL);
    else if (m_listCtrl->GetItemCount() == 0)
        wxMessageBox(wxT("No products found on network with this filter!"),
                     ZMIFSETUP_CAPTION, wxOK | wxCENTRE, NULL);
}

// A failed scan must not look like a quiet segment: the box states the
// cause the library found, in the words zmifctl uses too.
void zmifsetupdlg::ShowScanFailure()
{
    struct scan_status status;
    char text[512];
    scan_get_status(&status);
    wxString cause;
    if (scan_failure_text(&status, text, sizeof text) == 0)
        cause = wxString::FromUTF8(text);
    if (cause.empty())
        cause = wxT("the scan failed");
    cause[0] = wxToupper(cause[0]);
    wxMessageBox(wxT("No usable Ethernet adapter was found.\n\n") + cause + wxT("."),
                 ZMIFSETUP_CAPTION, wxOK | wxICON_ERROR, NULL);
}

bool zmifsetupdlg::AddDeviceRow(const device_info *device, int index)
{
    if (IsFilteredOut(device))
        return false;
    long row = m_listCtrl->InsertItem(m_listCtrl->GetItemCount(),
                                      DeviceColumnText(*device, 0));
    for (int column = 1; column < (int)WXSIZEOF(kListColumns); column++)
        m_listCtrl->SetItem(row, column, DeviceColumnText(*device, column));
    m_listCtrl->SetItemData(row, index);
    return true;
}

bool zmifsetupdlg::IsFilteredOut(const device_info *device) const
{
    return !DeviceMatchesFilters(*device, ProductFilterFor(m_productCombo->GetSelection()),
                                 m_serialText->GetValue(), m_macText->GetValue());
}

// ---- Edit ---------------------------------------------------------------------------

void zmifsetupdlg::DoEdit()
{
    if (m_devices == NULL || m_selected < 0)
        return;
    long index = (long)m_listCtrl->GetItemData(m_selected);
    if (index < 0 || index >= m_deviceCount)
        return;

    // Nothing may move the array while the dialog edits one of its records:
    // a late answer would grow it by reallocation.
    m_timer.Stop();
    zmifsetupeditdlg dialog(this, &m_devices[index]);
    if (dialog.ShowModal() != wxID_OK)
        return;

    int result;
    {
        wxWindowDisabler disableAll;
        wxBusyInfo notice(wxT("Operation in progress, Please wait..."));
        result = configure_device(&m_devices[index]);
        // Give the device time to apply its settings before the rescan.
        wxSleep(kPauseAfterConfigureSeconds);
    }
    if (result < 0)
        wxMessageBox(wxT("Failed to set new IP settings !"), ZMIFSETUP_CAPTION,
                     wxICON_ERROR, NULL);
    else
        DoSearch();
}
