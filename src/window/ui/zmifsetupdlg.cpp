// zmifsetupdlg.cpp - the main window.
//
// Construction builds the layout; each handler calls one Do... routine.
// Nothing here blocks the event loop: a search runs in short steps from a
// timer, each taking the devices that have answered so far, and the wait
// after an edit is a countdown on the same timer.  While either runs (and
// while the edit dialog is open) Search, Edit and a row's activation do
// nothing, so no click is kept for later and no search runs inside another.
//
// The window owns the device records of the last search: list rows carry
// the index of their record, because the filters may hide records.  Records
// are only appended (new rows of a search at the top, so the newest answer
// comes first; late answers at the bottom), and the records are emptied only
// together with the rows.  The edit dialog works on a copy of its record;
// the checks before a set-up and the set-up itself go through the same
// seam as the scan (DeviceScanner), never to the library directly.
#include "ui/zmifsetupdlg.h"

#include <wx/log.h>
#include <wx/wupdlock.h>

#include <chrono>
#include <functional>

#include "ui/devicefilter.h"
#include "ui/imagebutton.h"
#include "ui/programname.h"
#include "ui/scannerbridge.h"
#include "ui/zmifsetupeditdlg.h"

#include "ui/images/btn_edit_disabled.xpm"
#include "ui/images/btn_edit_focus.xpm"
#include "ui/images/btn_edit_normal.xpm"
#include "ui/images/btn_edit_pressed.xpm"
#include "ui/images/btn_search_disabled.xpm"
#include "ui/images/btn_search_focus.xpm"
#include "ui/images/btn_search_normal.xpm"
#include "ui/images/btn_search_pressed.xpm"
#include "ui/images/btn_stop_disabled.xpm"
#include "ui/images/btn_stop_focus.xpm"
#include "ui/images/btn_stop_normal.xpm"
#include "ui/images/btn_stop_pressed.xpm"

const long zmifsetupdlg::ID_TIMER = wxNewId();
const long zmifsetupdlg::ID_STEP_TIMER = wxNewId();

wxBEGIN_EVENT_TABLE(zmifsetupdlg, wxFrame)
    EVT_TIMER(zmifsetupdlg::ID_TIMER, zmifsetupdlg::OnTimer)
    EVT_TIMER(zmifsetupdlg::ID_STEP_TIMER, zmifsetupdlg::OnStepTimer)
wxEND_EVENT_TABLE()

namespace {

const int kLateAnswerPeriodMs = 1000;
const long long kPauseAfterConfigureMs = 5000;
// A step of a search or of the wait comes this long after the previous one
// ended, so that painting and input always get their turn in between.
const int kStepPeriodMs = 15;
// One step adds devices for at most this long; the rest wait for the next.
const int kStepBudgetMs = 25;

long long NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Room a cell needs beside its text (the list control's margins).
const int kCellPadding = 12;

// The log window tells when it was closed by its own close box or menu, so
// that "View Log" follows it.
class FollowedLogWindow : public wxLogWindow
{
public:
    FollowedLogWindow(wxWindow *parent, std::function<void()> onClosed)
        : wxLogWindow(parent, wxT("Log"), false, true), m_onClosed(onClosed)
    {
    }

protected:
    bool OnFrameClose(wxFrame *frame) override
    {
        m_onClosed();
        return wxLogWindow::OnFrameClose(frame);
    }

private:
    std::function<void()> m_onClosed;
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
      m_scanner(CreateWindowScanner()),
      m_activity(Activity::Idle),
      m_settling(),
      m_timer(this, ID_TIMER),
      m_stepTimer(this, ID_STEP_TIMER),
      m_selected(-1)
{
    SetBackgroundColour(*wxWHITE);

    // The log window shows everything logged from now on, and passes it on
    // to the standard-output log as well.
    m_logWindow = new FollowedLogWindow(this, [this] { OnLogWindowClosed(); });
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
    m_stepTimer.Stop();
    m_timer.Stop();
    m_scanner->Cancel();
    m_scanner->Close();
}

wxSizer *zmifsetupdlg::CreateFilterGroup()
{
    wxStaticBoxSizer *group = new wxStaticBoxSizer(wxVERTICAL, this, wxT("Filter"));
    wxStaticBox *box = group->GetStaticBox();

    // Read-only: the filter is the chosen entry; a typed text would be
    // ignored without a word.
    m_productCombo = new wxComboBox(box, wxID_ANY, s_productFilters[0].label, wxDefaultPosition,
                                    wxDefaultSize, 0, NULL, wxCB_READONLY);
    for (int entry = 0; entry < s_productFilterCount; entry++)
        m_productCombo->Append(s_productFilters[entry].label);
    m_productCombo->SetSelection(0);
    m_serialText = new wxTextCtrl(box, wxID_ANY, wxEmptyString);
    m_macText = new wxTextCtrl(box, wxID_ANY, wxEmptyString);

    wxBoxSizer *filterRow = new wxBoxSizer(wxHORIZONTAL);
    filterRow->Add(LabelledColumn(box, wxT("Product :"), m_productCombo), 1, wxEXPAND, 0);
    filterRow->Add(LabelledColumn(box, wxT("Serial :"), m_serialText), 1, wxEXPAND, 0);
    filterRow->Add(LabelledColumn(box, wxT("MAC Address :"), m_macText), 1, wxEXPAND, 0);
    group->Add(filterRow, 1, wxEXPAND, 0);

    // The progress line and Stop take the empty band left of Search; Stop
    // shows only while a search or a wait runs.
    m_progressText = new wxStaticText(box, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                      wxDefaultSize, wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
    const ButtonImages stopImages = {btn_stop_normal_xpm, btn_stop_focus_xpm,
                                     btn_stop_disabled_xpm, btn_stop_pressed_xpm};
    m_stopButton = CreateImageButton(box, stopImages);
    m_stopButton->Hide();
    const ButtonImages searchImages = {btn_search_normal_xpm, btn_search_focus_xpm,
                                       btn_search_disabled_xpm, btn_search_pressed_xpm};
    m_searchButton = CreateImageButton(box, searchImages);
    // The row is taller than the buttons at its top: the line is centred on
    // the buttons, not on the row.
    const int textTop =
        wxMax(0, (m_searchButton->GetSize().y - m_progressText->GetCharHeight()) / 2);
    wxBoxSizer *line = new wxBoxSizer(wxVERTICAL);
    line->Add(m_progressText, 0, wxEXPAND | wxTOP, textTop);
    wxBoxSizer *buttonRow = new wxBoxSizer(wxHORIZONTAL);
    buttonRow->Add(line, 1, wxLEFT | wxRIGHT, 5);
    buttonRow->Add(m_stopButton, 0, wxRIGHT | wxBOTTOM, 5);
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
    for (int index = 0; index < s_listColumnCount; index++) {
        const ListColumn &column = s_listColumns[index];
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
    m_stopButton->Connect(wxID_ANY, wxEVT_BUTTON, wxCommandEventHandler(zmifsetupdlg::OnStop),
                          NULL, this);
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

// Nothing may step a search of a window on its way out.
void zmifsetupdlg::OnClose(wxCloseEvent &)
{
    m_stepTimer.Stop();
    m_timer.Stop();
    Destroy();
}

void zmifsetupdlg::OnSearch(wxCommandEvent &)
{
    DoSearch();
}

void zmifsetupdlg::OnStop(wxCommandEvent &)
{
    DoStop();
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
    if (!MayStartOperation(m_activity))
        return;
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

void zmifsetupdlg::OnLogWindowClosed()
{
    m_viewLogCheck->SetValue(false);
}

void zmifsetupdlg::OnTimer(wxTimerEvent &)
{
    DoLateAnswer();
}

void zmifsetupdlg::OnStepTimer(wxTimerEvent &)
{
    DoStep();
}

// The Edit button is enabled exactly when a row is selected and nothing runs.
void zmifsetupdlg::SelectRow(int row)
{
    m_selected = row;
    m_editButton->Enable(row != -1 && !ShowsProgress(m_activity));
}

// ---- What runs -----------------------------------------------------------------

void zmifsetupdlg::SetActivity(Activity activity)
{
    const bool wasBusy = ShowsProgress(m_activity);
    m_activity = activity;
    const bool busy = ShowsProgress(activity);
    if (busy == wasBusy)
        return;
    m_searchButton->Enable(!busy);
    m_productCombo->Enable(!busy);
    m_serialText->Enable(!busy);
    m_macText->Enable(!busy);
    SelectRow(m_selected);
    m_stopButton->Show(busy);
    Layout(); // the box's row belongs to the frame's sizer
    if (!busy) {
        m_stepTimer.Stop();
        ShowProgress(wxEmptyString);
    }
}

void zmifsetupdlg::ShowProgress(const wxString &text)
{
    if (m_progressText->GetLabel() != text)
        m_progressText->SetLabel(text);
}

// The next step comes after a pause, whatever this one cost.
void zmifsetupdlg::ScheduleStep()
{
    m_stepTimer.StartOnce(kStepPeriodMs);
}

void zmifsetupdlg::DoStep()
{
    if (m_activity == Activity::Scanning)
        StepScan();
    else if (m_activity == Activity::Settling)
        StepSettling();
}

void zmifsetupdlg::DoStop()
{
    switch (StopActionFor(m_activity)) {
    case StopAction::EndScan:
        m_scanner->Cancel();
        FinishSearch();
        break;
    case StopAction::SearchNow:
        StartSearch();
        break;
    case StopAction::None:
        break;
    }
}

// ---- Search and the list ---------------------------------------------------------

void zmifsetupdlg::DoSearch()
{
    if (!MayStartOperation(m_activity))
        return;
    StartSearch();
}

void zmifsetupdlg::StartSearch()
{
    m_timer.Stop();
    m_listCtrl->DeleteAllItems();
    SelectRow(-1);
    m_devices.clear(); // no row refers to a record any more

    if (!m_scanner->Begin()) {
        SetActivity(Activity::Idle);
        StartLateAnswers();
        scan_status status;
        m_scanner->GetStatus(&status);
        ShowNotice(ScanFailureNotice(status, m_scanner->FailureText(status)));
        return;
    }
    SetActivity(Activity::Scanning);
    ShowScanProgress();
    ScheduleStep();
}

// Takes what has arrived without waiting, for at most one step's budget;
// each device gets its row at the top, so the newest answer comes first.
void zmifsetupdlg::StepScan()
{
    FoundDevice found;
    int result = m_scanner->Step(0, &found);
    if (result == SCAN_STEP_DEVICE) {
        wxWindowUpdateLocker noRepaint(m_listCtrl);
        const long long end = NowMs() + kStepBudgetMs;
        do {
            m_devices.push_back(found);
            if (AddDeviceRow((int)m_devices.size() - 1, 0) && m_selected >= 0)
                m_selected++; // the selected row moved down with its record
            if (NowMs() >= end)
                break;
            result = m_scanner->Step(0, &found);
        } while (result == SCAN_STEP_DEVICE);
    }
    if (result == SCAN_STEP_ENDED) {
        FinishSearch();
        return;
    }
    ShowScanProgress();
    ScheduleStep();
}

void zmifsetupdlg::ShowScanProgress()
{
    scan_status status;
    m_scanner->GetStatus(&status);
    ShowProgress(ScanProgressText(status.found, status.ms_left));
}

void zmifsetupdlg::FinishSearch()
{
    scan_status status;
    m_scanner->GetStatus(&status);
    SetActivity(Activity::Idle);
    StartLateAnswers();
    const std::string cause = m_scanner->FailureText(status);
    for (const Notice &notice :
         SearchEndNotices(status, cause, (int)m_devices.size(), m_listCtrl->GetItemCount())) {
        ShowNotice(notice);
        // A box runs a loop of its own: a search begun meanwhile has its own.
        if (!MayStartOperation(m_activity))
            break;
    }
}

void zmifsetupdlg::ShowNotice(const Notice &notice)
{
    wxMessageBox(notice.text, ZMIFSETUP_APP_NAME, notice.style, NULL);
}

void zmifsetupdlg::StartLateAnswers()
{
    m_timer.Start(kLateAnswerPeriodMs, wxTIMER_CONTINUOUS);
}

// A late answer: at most one new device per tick, judged by the filters as
// they stand now, listed below the others.
void zmifsetupdlg::DoLateAnswer()
{
    if (!m_timer.IsRunning() || !MayStartOperation(m_activity))
        return;
    FoundDevice found;
    if (!m_scanner->PollLateAnswer(&found))
        return;
    m_devices.push_back(found);
    AddDeviceRow((int)m_devices.size() - 1, m_listCtrl->GetItemCount());
}

// Lists record index as row number row (when the filters pass it).
bool zmifsetupdlg::AddDeviceRow(int index, long row)
{
    const device_info &device = m_devices[index].device;
    if (IsFilteredOut(&device))
        return false;
    row = m_listCtrl->InsertItem(row, DeviceColumnText(device, 0));
    for (int column = 1; column < s_listColumnCount; column++)
        m_listCtrl->SetItem(row, column, DeviceColumnText(device, column));
    m_listCtrl->SetItemData(row, index);
    FitColumnsTo(device);
    return true;
}

void zmifsetupdlg::FitColumnsTo(const device_info &device)
{
    for (int column = 0; column < s_listColumnCount; column++) {
        int needed = m_listCtrl->GetTextExtent(DeviceColumnText(device, column)).x + kCellPadding;
        if (needed > m_listCtrl->GetColumnWidth(column))
            m_listCtrl->SetColumnWidth(column, needed);
    }
}

bool zmifsetupdlg::IsFilteredOut(const device_info *device) const
{
    return !DeviceMatchesFilters(*device, ProductFilterFor(m_productCombo->GetSelection()),
                                 m_serialText->GetValue(), m_macText->GetValue());
}

// ---- Edit ---------------------------------------------------------------------------

void zmifsetupdlg::DoEdit()
{
    if (!MayStartOperation(m_activity) || m_selected < 0)
        return;
    long index = (long)m_listCtrl->GetItemData(m_selected);
    if (index < 0 || index >= (long)m_devices.size())
        return;

    // The list stays as it is while the dialog is open.
    m_timer.Stop();
    device_info edited = m_devices[index].device;
    SetActivity(Activity::Editing);
    zmifsetupeditdlg dialog(this, &edited, m_devices[index].adapter, *m_scanner);
    const int answer = dialog.ShowModal();
    SetActivity(Activity::Idle);
    if (answer != wxID_OK) {
        StartLateAnswers();
        return;
    }
    if (!m_scanner->Configure(edited, dialog.SendsDespiteFindings())) {
        StartLateAnswers();
        wxMessageBox(wxT("Failed to set new IP settings !"), ZMIFSETUP_APP_NAME, wxICON_ERROR,
                     NULL);
        return;
    }
    StartSettling(edited);
}

// The device needs time to apply its settings before the search shows them.
void zmifsetupdlg::StartSettling(const device_info &device)
{
    m_settling = device;
    m_countdown.Start(NowMs(), kPauseAfterConfigureMs);
    SetActivity(Activity::Settling);
    ShowProgress(SettleProgressText(m_settling, m_countdown.MsLeft(NowMs())));
    ScheduleStep();
}

void zmifsetupdlg::StepSettling()
{
    const long long now = NowMs();
    if (m_countdown.Done(now)) {
        StartSearch();
        return;
    }
    ShowProgress(SettleProgressText(m_settling, m_countdown.MsLeft(now)));
    ScheduleStep();
}
