// zmifsetupdlg.cpp - the main window.
//
// Construction builds the layout; each handler calls one Do... routine.
// Nothing here blocks the event loop: a search runs in short steps from a
// timer, each taking the devices that have answered so far, and the wait
// after an edit is a countdown on the same timer.  While either runs (and
// while the edit dialog is open) Search, Edit and a row's activation do
// nothing, so no click is kept for later and no search runs inside another.
//
// The window owns the device records of the last search and the rows that
// show them (DeviceRows): new rows of a search at the top, so the newest
// answer comes first, late answers at the bottom; the filters may hide
// records.  The list is virtual: it draws a visible row from its record.
// Answers arriving faster than the eye can follow are taken in batches:
// each step takes what has arrived for at most its budget, and the list
// and the progress line take the new state at most every 100 ms (the first
// row at once).  A selected row stays on its record as rows arrive above
// it.  The edit dialog works on a copy of its record; the checks before a
// set-up and the set-up itself go through the same seam as the scan
// (DeviceScanner), never to the library directly.  The search that follows
// the wait after a set-up ends with its verdict (setupverdict.h): the
// device's row selected, and the status line or a warning box.
//
// The filters judge the records already found: changing one lists them
// afresh at once and sends nothing; only Search sends.
//
// The Segment choice above them names where the devices are sought: this
// computer's adapters, or those of another host, whose agent ssh starts
// (segmentchoice.h).  A new segment, chosen from the drop-down or taken
// from the typed text at the next Search, gets a scanner of its own; the
// rows, Undo and a batch's summary of the old one are forgotten, since
// their devices are elsewhere.  Even then nothing is started: ssh and the
// agent run from the first search on.  A click on a
// column's heading sorts the rows (devicesort.h); several rows may be
// selected for copying, while Edit acts on the focused (or first) one.
#include "ui/zmifsetupdlg.h"

#include <wx/clipbrd.h>
#include <wx/config.h>
#include <wx/filedlg.h>
#include <wx/log.h>
#include <wx/menu.h>

#include <chrono>
#include <functional>

#include "ui/batchedlogwindow.h"
#include "ui/batchsetup.h"
#include "ui/batchsetupdlg.h"
#include "logic/devicefilter.h"
#include "ui/devicelistctrl.h"
#include "ui/filereplace.h"
#include "ui/imagebutton.h"
#include "ui/listtext.h"
#include "ui/messagebox.h"
#include "ui/programbackground.h"
#include "ui/programname.h"
#include "ui/scannerbridge.h"
#include "ui/scannerwatch.h"
#include "ui/segmentchoice.h"
#include "ui/setupverdict.h"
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
const long zmifsetupdlg::ID_COPY_MAC = wxNewId();
const long zmifsetupdlg::ID_COPY_IP = wxNewId();
const wxSize zmifsetupdlg::s_minimumSize(600, 500);

wxBEGIN_EVENT_TABLE(zmifsetupdlg, wxFrame)
    EVT_TIMER(zmifsetupdlg::ID_TIMER, zmifsetupdlg::OnTimer)
    EVT_TIMER(zmifsetupdlg::ID_STEP_TIMER, zmifsetupdlg::OnStepTimer)
wxEND_EVENT_TABLE()

namespace {

const int kLateAnswerPeriodMs = 1000;
const long long kPauseAfterConfigureMs = 5000;
// A step of a search comes this long after the previous one ended, so that
// painting and input always get their turn in between: soon while answers
// come, and before the first one, so that a row shows soon after its
// answer; else, where the scanner offers nothing to wake the window, after
// a longer pause, which costs less.  (The wait after an edit steps when its
// countdown's seconds change.)
const int kStepPeriodMs = 15;
const int kQuietStepPeriodMs = 60;
// While the scanner's news wakes the window, a step comes at least this
// often all the same, for what only time brings (an agent gone silent).
const int kWatchedStepPeriodMs = 1000;
// One step takes devices for at most this long; the rest wait for the next.
const int kStepBudgetMs = 25;
// The list takes new rows, and the progress line its new text, at most
// this often while a search runs.
const int kShowEveryMs = 100;

long long NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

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

// The segment the last run used, where other segments can be reached at
// all; else this computer's.
std::string RememberedSegment()
{
    wxConfigBase *config = wxConfigBase::Get();
    if (!RemoteSegmentsAvailable() || config == NULL)
        return std::string();
    return LoadSegmentSettings(*config).current;
}

} // namespace

zmifsetupdlg::zmifsetupdlg(wxWindow *parent, wxWindowID id, const wxString &title,
                           const wxPoint &pos, const wxSize &size, long style)
    : wxFrame(parent, id, title, pos, size, style),
      m_activity(Activity::Idle),
      m_settling(),
      m_settledFrom(),
      m_verdictDue(false),
      m_segment(RememberedSegment()),
      m_segmentHost(SegmentHostLabel(m_segment)),
      m_timer(this, ID_TIMER),
      m_stepTimer(this, ID_STEP_TIMER),
      m_scannerWatch(new ScannerWatch([this] { DoScannerNews(); })),
      m_selected(-1),
      m_batchNotSent(0),
      m_rowsShownAt(0),
      m_progressShownAt(0),
      m_searchStartedAt(0)
{
    SetProgramBackground(this);
    m_scanner = CreateWindowScanner(m_segment);

    // The log window shows everything logged from now on, and passes it on
    // to the standard-output log as well.  It tells when it was closed by
    // its own close box or menu, so that "View Log" follows it.
    m_logWindow = new BatchedLogWindow(this, [this] { OnLogWindowClosed(); });
    wxLog::SetVerbose(true);
    wxLog::SetActiveTarget(m_logWindow);

    wxBoxSizer *mainSizer = new wxBoxSizer(wxVERTICAL);
    wxSizer *segmentRow = CreateSegmentRow();
    mainSizer->Add(segmentRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);
    // Where the scanner reaches no other machine, this computer is all
    // there is to choose: the row is left out.
    if (!RemoteSegmentsAvailable())
        mainSizer->Hide(segmentRow);
    mainSizer->Add(CreateFilterGroup(), 0, wxEXPAND | wxALL, 5);
    mainSizer->Add(CreateListGroup(), 1, wxEXPAND | wxALL, 5);
    SetSizer(mainSizer);
    // The list takes whatever room the window gets beyond its smallest size,
    // which grows with the screen's scale as the text does.
    const wxSize floor = FromDIP(s_minimumSize);
    SetMinSize(floor);
    wxSize atLeastFloor = GetSize();
    atLeastFloor.IncTo(floor);
    SetSize(atLeastFloor);
    Layout();
    Centre(wxBOTH);

    ConnectEvents();
}

zmifsetupdlg::~zmifsetupdlg()
{
    m_stepTimer.Stop();
    m_scannerWatch->Watch(-1);
    m_timer.Stop();
    m_scanner->Cancel();
    m_scanner->Close();
}

// "Segment :" and a box that takes a host or offers "This computer" and
// the hosts used last.
wxSizer *zmifsetupdlg::CreateSegmentRow()
{
    m_segmentCombo = new wxComboBox(this, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                    wxDefaultSize, 0, NULL, wxCB_DROPDOWN | wxTE_PROCESS_ENTER);
    m_segmentCombo->SetToolTip(wxT("Where to search: this computer's adapters, or those of a "
                                   "host reached with ssh, written [USER@]HOST[:PORT]"));
    ShowRememberedHosts();
    m_segmentCombo->ChangeValue(SegmentShown(m_segment));
    wxStaticText *label = new wxStaticText(this, wxID_ANY, wxT("Segment :"));
    wxBoxSizer *row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 5);
    row->Add(m_segmentCombo, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    return row;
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
    // Enter in a filter box starts a search.
    m_serialText = new wxTextCtrl(box, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                  wxDefaultSize, wxTE_PROCESS_ENTER);
    m_macText = new wxTextCtrl(box, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                               wxTE_PROCESS_ENTER);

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

    m_listCtrl = new DeviceListCtrl(panel, m_rows);
    panelSizer->Add(m_listCtrl, 1, wxEXPAND | wxALL, 5);

    m_viewLogCheck = new wxCheckBox(panel, wxID_ANY, wxT("View Log"));
    m_exportButton = new wxButton(panel, wxID_ANY, wxT("Export..."));
    m_exportButton->SetToolTip(wxT("Save the listed devices as CSV or JSON"));
    m_exportButton->Enable(false); // nothing listed yet
    const ButtonImages editImages = {btn_edit_normal_xpm, btn_edit_focus_xpm,
                                     btn_edit_disabled_xpm, btn_edit_pressed_xpm};
    m_editButton = CreateImageButton(panel, editImages);
    m_editButton->Enable(false);
    // Undo takes the settings of the last change back; as tall as Edit.
    m_undoButton = new wxButton(panel, wxID_UNDO, wxT("Undo"), wxDefaultPosition,
                                wxSize(-1, m_editButton->GetSize().y));
    m_undoButton->Enable(false);

    wxBoxSizer *bottomRow = new wxBoxSizer(wxHORIZONTAL);
    bottomRow->Add(m_viewLogCheck, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxBOTTOM, 5);
    bottomRow->Add(m_exportButton, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxBOTTOM, 10);
    bottomRow->Add(0, 0, 1, wxEXPAND, 5);
    bottomRow->Add(m_undoButton, 0, wxTOP | wxBOTTOM, 5);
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
    // Some selections come with no event of their own (a Shift range in
    // the Windows list is one notification the toolkit does not pass on),
    // but every one moves the focus or clears the old selection first: the
    // selection is read again once the list has settled.
    m_listCtrl->Bind(wxEVT_LIST_ITEM_FOCUSED, [this](wxListEvent &event) {
        event.Skip();
        ReadSelectionLater();
    });
    m_listCtrl->Connect(wxID_ANY, wxEVT_LIST_ITEM_ACTIVATED,
                        wxListEventHandler(zmifsetupdlg::OnListItemActivated), NULL, this);
    m_editButton->Connect(wxID_ANY, wxEVT_BUTTON,
                          wxCommandEventHandler(zmifsetupdlg::OnEdit), NULL, this);
    m_viewLogCheck->Connect(wxID_ANY, wxEVT_CHECKBOX,
                            wxCommandEventHandler(zmifsetupdlg::OnViewLog), NULL, this);

    m_segmentCombo->Bind(wxEVT_COMBOBOX, &zmifsetupdlg::OnSegmentChosen, this);
    m_segmentCombo->Bind(wxEVT_TEXT_ENTER, &zmifsetupdlg::OnSearch, this);
    m_productCombo->Bind(wxEVT_COMBOBOX, &zmifsetupdlg::OnFilterChanged, this);
    for (wxTextCtrl *box : {m_serialText, m_macText}) {
        box->Bind(wxEVT_TEXT, &zmifsetupdlg::OnFilterChanged, this);
        box->Bind(wxEVT_TEXT_ENTER, &zmifsetupdlg::OnSearch, this);
    }
    Bind(wxEVT_CHAR_HOOK, &zmifsetupdlg::OnCharHook, this);
    m_listCtrl->Bind(wxEVT_LIST_COL_CLICK, &zmifsetupdlg::OnColumnClick, this);
    m_listCtrl->Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, &zmifsetupdlg::OnRowRightClick, this);
    Bind(wxEVT_MENU, &zmifsetupdlg::OnEdit, this, wxID_EDIT);
    Bind(wxEVT_MENU, &zmifsetupdlg::OnCopy, this, wxID_COPY);
    Bind(wxEVT_MENU, &zmifsetupdlg::OnCopyMac, this, ID_COPY_MAC);
    Bind(wxEVT_MENU, &zmifsetupdlg::OnCopyIp, this, ID_COPY_IP);
    m_exportButton->Bind(wxEVT_BUTTON, &zmifsetupdlg::OnExport, this);
    m_undoButton->Bind(wxEVT_BUTTON, &zmifsetupdlg::OnUndo, this);
    wxAcceleratorEntry undoKey(wxACCEL_CTRL, 'Z', wxID_UNDO);
    SetAcceleratorTable(wxAcceleratorTable(1, &undoKey));
    Bind(wxEVT_MENU, &zmifsetupdlg::OnUndo, this, wxID_UNDO);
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

// Of several selected rows the focused one acts, else the first.
void zmifsetupdlg::OnListItemDeselected(wxListEvent &)
{
    DoReadSelection();
    ReadSelectionLater();
}

void zmifsetupdlg::OnListItemSelected(wxListEvent &event)
{
    SelectRecord(m_rows.RecordOfRow(event.GetIndex()));
}

void zmifsetupdlg::ReadSelectionLater()
{
    CallAfter(&zmifsetupdlg::DoReadSelection);
}

void zmifsetupdlg::DoReadSelection()
{
    SelectRecord(m_rows.RecordOfRow(m_listCtrl->ActingRow()));
}

void zmifsetupdlg::OnListItemActivated(wxListEvent &event)
{
    if (!MayStartOperation(m_activity))
        return;
    SelectRecord(m_rows.RecordOfRow(event.GetIndex()));
    DoEdit();
}

void zmifsetupdlg::OnEdit(wxCommandEvent &)
{
    DoEdit();
}

void zmifsetupdlg::OnUndo(wxCommandEvent &)
{
    DoUndo();
}

void zmifsetupdlg::OnViewLog(wxCommandEvent &event)
{
    m_logWindow->ShowFrame(event.IsChecked());
}

void zmifsetupdlg::OnLogWindowClosed()
{
    m_viewLogCheck->SetValue(false);
}

void zmifsetupdlg::OnFilterChanged(wxCommandEvent &)
{
    DoApplyFilters();
}

// The entry picked from the drop-down is the box's text from now on,
// whichever the toolkit shows first.
void zmifsetupdlg::OnSegmentChosen(wxCommandEvent &event)
{
    if (!MayStartOperation(m_activity))
        return;
    if (!event.GetString().empty())
        m_segmentCombo->ChangeValue(event.GetString());
    DoChooseSegment();
}

// F5 searches; Escape stops a running search; Ctrl+C in the list copies
// its selected rows.  Every other key goes on to the control it is for.
void zmifsetupdlg::OnCharHook(wxKeyEvent &event)
{
    const int key = event.GetKeyCode();
    const wxWindow *focus = wxWindow::FindFocus();
    const bool inList = focus != NULL && (focus == m_listCtrl || focus->GetParent() == m_listCtrl);
    if (key == WXK_F5 && event.GetModifiers() == wxMOD_NONE)
        DoSearch();
    else if (key == WXK_ESCAPE && m_activity == Activity::Scanning)
        DoStop();
    else if (key == 'C' && event.GetModifiers() == wxMOD_CONTROL && inList)
        DoCopy();
    else
        event.Skip();
}

void zmifsetupdlg::OnColumnClick(wxListEvent &event)
{
    DoSortBy(event.GetColumn());
}

// A right click on a row that is not selected selects it alone first, as
// file managers do.
void zmifsetupdlg::OnRowRightClick(wxListEvent &event)
{
    const long row = event.GetIndex();
    if (row < 0)
        return;
    if (m_listCtrl->GetItemState(row, wxLIST_STATE_SELECTED) == 0) {
        m_listCtrl->SelectOnly({row});
        SelectRecord(m_rows.RecordOfRow(row));
    } else if (m_selected < 0) {
        DoReadSelection();
    }
    std::unique_ptr<wxMenu> menu(CreateRowMenu());
    PopupMenu(menu.get());
}

void zmifsetupdlg::OnCopy(wxCommandEvent &)
{
    DoCopy();
}

void zmifsetupdlg::OnCopyMac(wxCommandEvent &)
{
    DoCopyColumn(s_macColumn);
}

void zmifsetupdlg::OnCopyIp(wxCommandEvent &)
{
    DoCopyColumn(s_ipColumn);
}

void zmifsetupdlg::OnExport(wxCommandEvent &)
{
    wxFileDialog dialog(this, wxT("Export the device list"), wxEmptyString,
                        wxT("zmifsetup-devices.csv"), ExportWildcard(),
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() == wxID_OK)
        DoExport(dialog.GetPath(), dialog.GetFilterIndex());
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
void zmifsetupdlg::SelectRecord(int record)
{
    m_selected = record;
    m_editButton->Enable(record != -1 && !ShowsProgress(m_activity));
    m_undoButton->Enable(!m_undoBefore.empty() && !ShowsProgress(m_activity));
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
    m_segmentCombo->Enable(!busy);
    m_productCombo->Enable(!busy);
    m_serialText->Enable(!busy);
    m_macText->Enable(!busy);
    SelectRecord(m_selected);
    m_stopButton->Show(busy);
    Layout(); // the box's row belongs to the frame's sizer
    if (!busy) {
        m_stepTimer.Stop();
        m_scannerWatch->Watch(-1);
        ShowIdleLine();
    }
}

// Under the filters, while nothing runs: the last search's result, and
// while a filter may hide devices, how many it shows.
void zmifsetupdlg::ShowIdleLine()
{
    ShowProgress(IdleLineText(m_result, FiltersNarrow() && m_rows.RecordCount() > 0,
                              m_rows.RecordCount(), (int)m_rows.RowCount()));
}

void zmifsetupdlg::ShowProgress(const wxString &text)
{
    if (m_progressText->GetLabel() != text)
        m_progressText->SetLabel(text);
}

// The next step of a search, after a pause whatever this one cost: soon
// while answers come, or when the rows held back are due in the list.
// Else the search sleeps until the scanner has news (its descriptor
// watched in the loop), with a slow step for what only time brings; a
// scanner with nothing to watch is stepped after a longer pause, or soon
// while no row is listed yet.  While answers come the loop does not watch
// the descriptor: it would be ready at every turn, and leave painting no
// turn of its own.
void zmifsetupdlg::ScheduleScanStep(bool answersCome)
{
    if (answersCome || m_rows.HasNew()) {
        m_scannerWatch->Watch(-1);
        const long long rowsDue = kShowEveryMs - (NowMs() - m_rowsShownAt);
        m_stepTimer.StartOnce(answersCome ? kStepPeriodMs
                                          : (int)std::max<long long>(kStepPeriodMs, rowsDue));
        return;
    }
    m_scannerWatch->Watch(m_scanner->EventDescriptor());
    if (m_scannerWatch->Watched() >= 0)
        m_stepTimer.StartOnce(kWatchedStepPeriodMs);
    else
        m_stepTimer.StartOnce(m_rows.RecordCount() == 0 ? kStepPeriodMs : kQuietStepPeriodMs);
}

// The watched scanner has news: a step takes it.
void zmifsetupdlg::DoScannerNews()
{
    if (m_activity == Activity::Scanning)
        StepScan();
    else
        m_scannerWatch->Watch(-1);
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

// The segment in the box first: a bad entry is said, and nothing starts.
void zmifsetupdlg::DoSearch()
{
    if (!MayStartOperation(m_activity) || !DoChooseSegment())
        return;
    StartSearch();
}

// Takes the Segment box's entry: false, with a box that says the rule,
// when it names no host.
bool zmifsetupdlg::DoChooseSegment()
{
    const SegmentEntry entry = ReadSegmentEntry(m_segmentCombo->GetValue());
    if (!entry.valid) {
        ShowMessageBox(NULL, entry.fault, wxOK | wxICON_ERROR);
        return false;
    }
    if (entry.host != m_segment)
        UseSegment(entry.host);
    return true;
}

// A scanner for the new segment, started at the next search; what the
// window holds of the old one goes with it.  The segment is remembered
// for the next run, a host also in the drop-down.
void zmifsetupdlg::UseSegment(const std::string &host)
{
    m_timer.Stop();
    m_scannerWatch->Watch(-1);
    m_scanner->Cancel();
    m_scanner->Close();
    m_scanner = CreateWindowScanner(host);
    m_segment = host;
    m_segmentHost = SegmentHostLabel(host);
    ForgetRows();
    m_undoBefore.clear();
    m_batchSent.clear();
    m_batchBefore.clear();
    m_batchNotSent = 0;
    m_verdictDue = false;
    SelectRecord(-1); // Edit and Undo follow
    ShowIdleLine();
    wxLogVerbose(wxT("Segment: %s; the next search goes there"), SegmentShown(host));

    wxConfigBase *config = wxConfigBase::Get();
    if (config == NULL)
        return;
    SegmentSettings settings = LoadSegmentSettings(*config);
    settings.current = host;
    settings.recent = RememberHost(settings.recent, host);
    SaveSegmentSettings(*config, settings);
    // Not inside the box's own selection event: its items change.
    CallAfter(&zmifsetupdlg::ShowRememberedHosts);
}

// "This computer" and the hosts used last, under the text as it stands.
void zmifsetupdlg::ShowRememberedHosts()
{
    wxArrayString entries;
    entries.Add(kThisComputer);
    wxConfigBase *config = wxConfigBase::Get();
    if (config != NULL && RemoteSegmentsAvailable())
        for (const std::string &host : LoadSegmentSettings(*config).recent)
            entries.Add(wxString::FromUTF8(host.c_str()));
    const wxString typed = m_segmentCombo->GetValue();
    m_segmentCombo->Set(entries);
    m_segmentCombo->ChangeValue(typed);
}

// No row, no selection, no result line: the records are gone.
void zmifsetupdlg::ForgetRows()
{
    SelectRecord(-1);
    m_listCtrl->SelectOnly({});
    m_rows.Clear();
    ShowListRows(DeviceRows::NewRows());
    m_result.clear();
}

void zmifsetupdlg::StartSearch()
{
    m_timer.Stop();
    ForgetRows();
    m_searchStartedAt = NowMs();

    if (!m_scanner->Begin()) {
        m_verdictDue = false; // a failed search judges nothing
        SetActivity(Activity::Idle);
        ShowIdleLine(); // no result: the last search's is gone
        StartLateAnswers();
        scan_status status;
        m_scanner->GetStatus(&status);
        ShowNotice(ScanFailureNotice(status, m_scanner->FailureText(status)));
        return;
    }
    SetActivity(Activity::Scanning);
    ShowScanProgress();
    ScheduleScanStep(true); // the first step soon: Begin may have taken answers in
}

// Takes what has arrived without waiting, for at most one step's budget.
// The list shows the new devices at once when it has no row yet, else at
// most every kShowEveryMs; the progress line changes with it.
void zmifsetupdlg::StepScan()
{
    const long long end = NowMs() + kStepBudgetMs;
    const int before = m_rows.RecordCount();
    FoundDevice found;
    int result;
    while ((result = m_scanner->Step(0, &found)) == SCAN_STEP_DEVICE) {
        m_rows.Add(NamedOnSegment(found, m_segmentHost), false);
        if (NowMs() >= end)
            break;
    }
    if (result == SCAN_STEP_ENDED) {
        FinishSearch();
        return;
    }
    const long long now = NowMs();
    const bool showRows =
        m_rows.HasNew() && (m_rows.RowCount() == 0 || now - m_rowsShownAt >= kShowEveryMs);
    if (showRows)
        ShowNewRows();
    if (showRows || now - m_progressShownAt >= kShowEveryMs)
        ShowScanProgress();
    // Answers come while this step took some, or while the scanner has
    // counted more than it has handed over.
    scan_status status;
    m_scanner->GetStatus(&status);
    ScheduleScanStep(m_rows.RecordCount() > before || status.found > m_rows.RecordCount());
}

void zmifsetupdlg::ShowScanProgress()
{
    scan_status status;
    m_scanner->GetStatus(&status);
    if (FiltersNarrow())
        ShowProgress(
            FilteredScanProgressText(status.found, (int)m_rows.RowCount(), status.ms_left));
    else
        ShowProgress(ScanProgressText(status.found, status.ms_left));
    m_progressShownAt = NowMs();
}

// Rows for the records taken since the last time, judged by the filters as
// they stand now; the selected rows move with their records.
void zmifsetupdlg::ShowNewRows()
{
    const DeviceFilters filters = CurrentFilters();
    const std::vector<int> selected = SelectedRecords();
    const DeviceRows::NewRows added =
        m_rows.ShowNew([&filters](const device_info &device) { return filters.Passes(device); });
    ShowListRows(added);
    if (added.top > 0 || added.reordered)
        FollowSelection(selected);
    m_rowsShownAt = NowMs();
}

// The list takes its rows as they are now; Export saves the listed rows,
// so it waits for one.
void zmifsetupdlg::ShowListRows(const DeviceRows::NewRows &added)
{
    m_listCtrl->ShowRows(added);
    m_exportButton->Enable(m_listCtrl->GetItemCount() > 0);
}

// The records of the selected rows, the acting one first.
std::vector<int> zmifsetupdlg::SelectedRecords() const
{
    std::vector<int> records;
    if (m_selected >= 0)
        records.push_back(m_selected);
    for (long row : m_listCtrl->SelectedRows()) {
        const int record = m_rows.RecordOfRow(row);
        if (record >= 0 && record != m_selected)
            records.push_back(record);
    }
    return records;
}

// The list keeps its selection by row: after rows came above the selected
// ones, or the rows were sorted or filtered anew, the selection moves to
// the rows that now show its records.  The acting record stays the acting
// one while it has a row.
void zmifsetupdlg::FollowSelection(const std::vector<int> &records)
{
    if (records.empty())
        return; // nothing selected: nothing to move, and ten thousand rows stay untouched
    std::vector<long> rows;
    for (int record : records) {
        const long row = m_rows.RowOfRecord(record);
        if (row >= 0)
            rows.push_back(row);
    }
    m_listCtrl->SelectOnly(rows);
    if (m_selected >= 0 && m_rows.RowOfRecord(m_selected) < 0)
        SelectRecord(m_rows.RecordOfRow(m_listCtrl->ActingRow()));
}

// Every record the filters pass, listed afresh in the list's order; the
// selected records that are still listed stay selected.
void zmifsetupdlg::DoShowAllRows()
{
    const DeviceFilters filters = CurrentFilters();
    const std::vector<int> selected = SelectedRecords();
    const DeviceRows::NewRows added =
        m_rows.ShowAll([&filters](const device_info &device) { return filters.Passes(device); });
    ShowListRows(added);
    FollowSelection(selected);
}

// A changed filter lists the devices already found afresh: nothing is
// sent, nothing found is forgotten.
void zmifsetupdlg::DoApplyFilters()
{
    DoShowAllRows();
    if (!ShowsProgress(m_activity))
        ShowIdleLine();
}

void zmifsetupdlg::DoSortBy(int column)
{
    if (column < 0 || column >= s_listColumnCount)
        return;
    m_rows.SetOrder(OrderAfterClick(m_rows.Order(), column));
    m_listCtrl->ShowOrder(m_rows.Order());
    DoShowAllRows();
}

wxMenu *zmifsetupdlg::CreateRowMenu() const
{
    wxMenu *menu = new wxMenu;
    menu->Append(wxID_EDIT, wxT("&Edit..."));
    menu->Enable(wxID_EDIT, MayStartOperation(m_activity) && m_selected >= 0);
    menu->AppendSeparator();
    menu->Append(wxID_COPY, wxT("&Copy\tCtrl+C"));
    menu->Append(ID_COPY_MAC, wxT("Copy &MAC"));
    menu->Append(ID_COPY_IP, wxT("Copy &IP"));
    return menu;
}

void zmifsetupdlg::DoCopy()
{
    const std::vector<long> rows = m_listCtrl->SelectedRows();
    if (!rows.empty())
        PutOnClipboard(RowsAsTabText(m_rows, rows));
}

void zmifsetupdlg::DoCopyColumn(int column)
{
    const std::vector<long> rows = m_listCtrl->SelectedRows();
    if (!rows.empty())
        PutOnClipboard(ColumnOfRows(m_rows, rows, column));
}

void zmifsetupdlg::PutOnClipboard(const wxString &text)
{
    m_copied = text;
    wxClipboardLocker locker;
    if (!locker) {
        wxLogError(wxT("The clipboard could not be opened."));
        return;
    }
    wxTheClipboard->SetData(new wxTextDataObject(text));
    wxTheClipboard->Flush(); // the text stays after the window ends
}

// Writes the rows as they are listed (the filters' and the order's) in the
// form of zmifctl's --csv or --json.
bool zmifsetupdlg::DoExport(const wxString &path, int choice)
{
    const std::string text = ExportText(m_rows, ExportFormFor(path, choice));
    std::string error;
    if (!WriteFileWhole(path.utf8_string(), text, &error)) {
        wxLogError(wxT("The device list could not be written to %s (%s)."), path,
                   wxString::FromUTF8(error.c_str()));
        return false;
    }
    wxLogVerbose(wxT("Exported %ld devices to %s"), m_rows.RowCount(), path);
    return true;
}

void zmifsetupdlg::FinishSearch()
{
    scan_status status;
    m_scanner->GetStatus(&status);
    if (m_rows.HasNew())
        ShowNewRows();
    const std::string cause = m_scanner->FailureText(status);
    if (status.state == SCAN_ENDED_FAILED) {
        // The box says it too, but goes when it is answered.
        m_result = ScanFailureLine(status, cause);
        wxLogError(wxT("%s"), m_result);
    } else {
        m_result = SearchResultText(m_rows.RecordCount(), status.adapters,
                                    NowMs() - m_searchStartedAt);
    }
    SetActivity(Activity::Idle);
    StartLateAnswers();
    if (!m_batchSent.empty()) {
        m_verdictDue = false; // a batch's summary judges each of its devices
        ShowBatchSummary();
        if (!MayStartOperation(m_activity))
            return;
    } else if (m_verdictDue) {
        m_verdictDue = false;
        ShowSetupVerdict();
        // A box runs a loop of its own: a search begun meanwhile has its own.
        if (!MayStartOperation(m_activity))
            return;
    }
    for (const Notice &notice : SearchEndNotices(status, cause, m_rows.RecordCount(),
                                                 m_rows.RowCount(), m_scanner->LinkText())) {
        ShowNotice(notice);
        // A box runs a loop of its own: a search begun meanwhile has its own.
        if (!MayStartOperation(m_activity))
            break;
    }
}

void zmifsetupdlg::ShowNotice(const Notice &notice)
{
    ShowMessageBox(NULL, notice.text, notice.style);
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
    m_rows.Add(NamedOnSegment(found, m_segmentHost), true);
    ShowNewRows();
    ShowIdleLine();
}

DeviceFilters zmifsetupdlg::CurrentFilters() const
{
    return DeviceFilters(ProductFilterFor(m_productCombo->GetSelection()),
                         m_serialText->GetValue().utf8_string(),
                         m_macText->GetValue().utf8_string());
}

bool zmifsetupdlg::FiltersNarrow() const
{
    return CurrentFilters().Narrows();
}

bool zmifsetupdlg::IsFilteredOut(const device_info *device) const
{
    return !CurrentFilters().Passes(*device);
}

// ---- Edit ---------------------------------------------------------------------------

void zmifsetupdlg::DoEdit()
{
    if (m_selected < 0)
        DoReadSelection();
    if (!MayStartOperation(m_activity) || m_selected < 0)
        return;
    const std::vector<int> selection = SelectedRecordsInListOrder();
    if (selection.size() > 1) {
        DoBatchEdit(selection);
        return;
    }
    const int index = m_selected;
    if (index >= m_rows.RecordCount())
        return;

    // The list stays as it is while the dialog is open.
    m_timer.Stop();
    device_info edited = m_rows.Records()[index].device;
    const device_info before = edited;
    SetActivity(Activity::Editing);
    zmifsetupeditdlg dialog(this, &edited, m_rows.Records()[index].adapter, *m_scanner);
    const int answer = dialog.ShowModal();
    SetActivity(Activity::Idle);
    if (answer != wxID_OK) {
        StartLateAnswers();
        return;
    }
    if (!m_scanner->Configure(edited, dialog.SendsDespiteFindings())) {
        StartLateAnswers();
        ShowMessageBox(NULL, wxT("Failed to set new IP settings !"), wxICON_ERROR);
        return;
    }
    m_settledFrom = before;
    m_undoBefore.assign(1, m_rows.Records()[index].device);
    m_batchSent.clear(); // a batch whose rescan never came has no summary now
    m_batchBefore.clear();
    StartSettling(edited);
}

// The records of the selected rows, in the list's order.
std::vector<int> zmifsetupdlg::SelectedRecordsInListOrder() const
{
    std::vector<int> records;
    long row = -1;
    while ((row = m_listCtrl->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) != -1) {
        const int record = m_rows.RecordOfRow(row);
        if (record >= 0)
            records.push_back(record);
    }
    return records;
}

void zmifsetupdlg::DoBatchEdit(const std::vector<int> &records)
{
    // The list stays as it is while the dialog is open.
    m_timer.Stop();
    std::vector<device_info> devices;
    for (int record : records)
        devices.push_back(m_rows.Records()[record].device);
    SetActivity(Activity::Editing);
    BatchSetupDlg dialog(this, devices, UsedAddresses(m_rows.Records()), *m_scanner);
    const int answer = dialog.ShowModal();
    SetActivity(Activity::Idle);
    if (answer != wxID_OK) {
        StartLateAnswers();
        return;
    }
    SendBatch(dialog.Requests(), devices, dialog.SendsDespiteFindings(), false);
}

// Gives each device of the last change its settings from before, through
// the checks every batch goes through; the rescan shows the outcome.
void zmifsetupdlg::DoUndo()
{
    if (!MayStartOperation(m_activity) || m_undoBefore.empty())
        return;
    m_timer.Stop();
    const std::vector<device_info> requests = RestoringRequests(m_undoBefore);
    std::vector<device_info> now;
    for (const device_info &request : requests) {
        const device_info *record = FindRecord(request, m_rows.Records());
        now.push_back(record != nullptr ? *record : request);
    }
    std::vector<setup_check> checks;
    const int verdict = m_scanner->CheckSetupBatch(requests, &checks);
    bool despiteFindings = false;
    SetActivity(Activity::Editing); // no search starts under the boxes
    const bool send = ConfirmReview(ReviewBatch(verdict, requests, checks), this,
                                    &despiteFindings);
    SetActivity(Activity::Idle);
    if (!send) {
        StartLateAnswers();
        return;
    }
    SendBatch(requests, now, despiteFindings, true);
}

// Sends a batch whole (the scanner checks it again), keeps what the summary
// and Undo need, and starts the one wait before the one rescan.
void zmifsetupdlg::SendBatch(const std::vector<device_info> &requests,
                             const std::vector<device_info> &before, bool despiteFindings,
                             bool isUndo)
{
    std::vector<setup_check> checks;
    std::vector<bool> sent;
    const int count = m_scanner->ConfigureBatch(requests, despiteFindings, &checks, &sent);
    if (count <= 0) {
        StartLateAnswers();
        ShowMessageBox(NULL, wxT("Failed to set new IP settings !"), wxICON_ERROR);
        return;
    }
    m_batchSent.clear();
    m_batchBefore.clear();
    for (size_t i = 0; i < requests.size() && i < sent.size(); i++) {
        if (!sent[i])
            continue;
        m_batchSent.push_back(requests[i]);
        m_batchBefore.push_back(before[i]);
    }
    m_batchNotSent = (int)requests.size() - (int)m_batchSent.size();
    // An undo is not undone in turn: Undo is off until the next change.
    if (isUndo)
        m_undoBefore.clear();
    else
        m_undoBefore = m_batchBefore;
    StartSettling(m_batchSent.front());
}

void zmifsetupdlg::ShowBatchSummary()
{
    const Notice summary = BatchSummary(m_batchSent, m_batchBefore, m_batchNotSent,
                                        m_rows.Records());
    m_batchSent.clear();
    m_batchBefore.clear();
    m_batchNotSent = 0;
    ShowNotice(summary);
}

// The device needs time to apply its settings before the search shows them.
void zmifsetupdlg::StartSettling(const device_info &device)
{
    m_settling = device;
    m_verdictDue = true;
    m_countdown.Start(NowMs(), kPauseAfterConfigureMs);
    SetActivity(Activity::Settling);
    ShowProgress(SettleText(m_countdown.MsLeft(NowMs())));
    m_stepTimer.StartOnce((int)m_countdown.MsToNextChange(NowMs()));
}

void zmifsetupdlg::StepSettling()
{
    const long long now = NowMs();
    if (m_countdown.Done(now)) {
        StartSearch();
        return;
    }
    ShowProgress(SettleText(m_countdown.MsLeft(now)));
    m_stepTimer.StartOnce((int)m_countdown.MsToNextChange(now));
}

// Whether the device took the settings it was sent, as the search after the
// wait shows it: the device's row selected where it is listed; the status
// line says it took them, a box says it did not (or did not answer).
void zmifsetupdlg::ShowSetupVerdict()
{
    const int record = FindDeviceRecord(m_rows.Records(), m_settling);
    const device_info *after = record < 0 ? NULL : &m_rows.Records()[record].device;
    const SetupVerdict verdict = JudgeSetup(m_settling, m_settledFrom, after);
    if (record >= 0)
        ShowRecordSelected(record);
    if (verdict.confirmed) {
        wxLogMessage(wxT("%s"), verdict.text);
        ShowProgress(verdict.text);
        return;
    }
    wxLogWarning(wxT("%s"), verdict.text);
    ShowNotice(Notice{verdict.text + wxT("."), wxOK | wxICON_WARNING});
}

// Selects the row of a record alone and scrolls it into view; a record the
// filters hide stays unselected.
void zmifsetupdlg::ShowRecordSelected(int record)
{
    const long row = m_rows.RowOfRecord(record);
    if (row < 0)
        return;
    const long states = wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED;
    m_listCtrl->SetItemState(-1, 0, wxLIST_STATE_SELECTED); // -1: every row
    m_listCtrl->SetItemState(row, states, states);
    m_listCtrl->EnsureVisible(row);
    SelectRecord(record);
}

// One countdown for a batch, named by how many devices it waits for.
wxString zmifsetupdlg::SettleText(long long msLeft) const
{
    if (m_batchSent.size() > 1)
        return BatchSettleProgressText((int)m_batchSent.size(), msLeft);
    return SettleProgressText(m_settling, msLeft);
}
