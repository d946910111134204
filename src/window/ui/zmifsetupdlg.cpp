// zmifsetupdlg.cpp - the main window: a search and what it shows.
//
// Each handler calls one Do... routine.  Nothing here blocks the event
// loop: a search runs in short steps from a timer, each taking the devices
// that have answered so far, and the wait after an edit is a countdown on
// the same timer.  While either runs (and while a dialog is open) Search,
// Edit and a row's activation do nothing, so no click is kept for later
// and no search runs inside another (logic/activity.h).
//
// The window owns the device records of the last search and the rows that
// show them (DeviceRows): new rows of a search at the top, so the newest
// answer comes first, late answers at the bottom; the filters may hide
// records.  Answers arriving faster than the eye can follow are taken in
// batches: each step takes what has arrived for at most its budget, and
// the list and the progress line take the new state at most every 100 ms
// (the first row at once).  The checks before a set-up and the set-up
// itself go through the same seam as the scan (DeviceScanner), never to
// the library directly.  The search that follows the wait after a set-up
// ends with what the set-up flow says of it (logic/setupflow.h).
//
// The Segment choice above the filters names where the devices are
// sought: this computer's adapters, or those of another host, whose agent
// ssh starts (segmentchoice.h).  A new segment, chosen from the drop-down
// or taken from the typed text at the next Search, gets a scanner of its
// own; the rows, Undo and a batch's summary of the old one are forgotten,
// since their devices are elsewhere.  Even then nothing is started: ssh
// and the agent run from the first search on.
#include "ui/zmifsetupdlg.h"

#include <wx/clipbrd.h>
#include <wx/config.h>
#include <wx/filedlg.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/textentry.h>

#include <functional>

#include "logic/searchend.h"
#include "logic/windowtexts.h"
#include "ui/batchedlogwindow.h"
#include "logic/devicefilter.h"
#include "ui/devicelistctrl.h"
#include "ui/filereplace.h"
#include "ui/listtext.h"
#include "ui/messagebox.h"
#include "ui/programbackground.h"
#include "ui/programname.h"
#include "ui/scannerbridge.h"
#include "ui/scannerwatch.h"
#include "ui/segmentchoice.h"

const long zmifsetupdlg::ID_TIMER = wxNewId();
const long zmifsetupdlg::ID_STEP_TIMER = wxNewId();
const long zmifsetupdlg::ID_COPY_MAC = wxNewId();
const long zmifsetupdlg::ID_COPY_IP = wxNewId();
const long zmifsetupdlg::ID_SEARCH_KEY = wxNewId();
const long zmifsetupdlg::ID_STOP_KEY = wxNewId();
const wxSize zmifsetupdlg::s_minimumSize(600, 500);

wxBEGIN_EVENT_TABLE(zmifsetupdlg, wxFrame)
    EVT_TIMER(zmifsetupdlg::ID_TIMER, zmifsetupdlg::OnTimer)
    EVT_TIMER(zmifsetupdlg::ID_STEP_TIMER, zmifsetupdlg::OnStepTimer)
wxEND_EVENT_TABLE()

namespace {

const int kLateAnswerPeriodMs = 1000;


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
      m_segment(RememberedSegment()),
      m_segmentHost(SegmentHostLabel(m_segment)),
      m_timer(this, ID_TIMER),
      m_stepTimer(this, ID_STEP_TIMER),
      m_scannerWatch(new ScannerWatch([this] { DoScannerNews(); })),
      m_selected(-1),
      m_rowsShownAt(0),
      m_progressShownAt(0),
      m_searchStartedAt(0),
      m_lateAnswers(0),
      m_focusBeforeBusy(NULL)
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
    m_undoButton->Enable(m_setup.CanUndo() && !ShowsProgress(m_activity));
    m_undoButton->SetToolTip(Shown(m_setup.UndoTip()));
}

// ---- What runs -----------------------------------------------------------------

void zmifsetupdlg::SetActivity(Activity activity)
{
    const bool wasBusy = ShowsProgress(m_activity);
    m_activity = activity;
    const bool busy = ShowsProgress(activity);
    if (busy == wasBusy)
        return;
    wxWindow *focus = FindFocus(); // before the control that has it may go off
    m_searchButton->Enable(!busy);
    m_segmentCombo->Enable(!busy);
    m_productCombo->Enable(!busy);
    m_serialText->Enable(!busy);
    m_macText->Enable(!busy);
    SelectRecord(m_selected);
    m_stopButton->Show(busy);
    Layout(); // the box's row belongs to the frame's sizer
    KeepFocusUsable(busy, focus);
    if (!busy) {
        m_stepTimer.Stop();
        m_scannerWatch->Watch(-1);
        ShowIdleLine();
    }
}

// Under the filters, while nothing runs: the last search's result with
// the late answers counted, and while a filter may hide devices, how many
// it shows.
void zmifsetupdlg::ShowIdleLine()
{
    const std::string result = WithLateAnswers(m_result, m_lateAnswers);
    ShowProgress(Shown(IdleLineText(result, FiltersNarrow() && m_rows.RecordCount() > 0,
                                    m_rows.RecordCount(), (int)m_rows.RowCount())));
}

void zmifsetupdlg::ShowProgress(const wxString &text)
{
    if (m_progressText->GetLabel() != text)
        m_progressText->SetLabel(text);
}

// The next step of a search, after a pause whatever this one cost
// (NextScanStep); while the search sleeps the loop watches the scanner.
void zmifsetupdlg::ScheduleScanStep(bool answersCome)
{
    ScanStepState state{answersCome, m_rows.HasNew(), NowMs() - m_rowsShownAt,
                        m_rows.RecordCount() > 0, false};
    if (!state.answersCome && !state.rowsHeldBack) {
        m_scannerWatch->Watch(m_scanner->EventDescriptor());
        state.scannerCanWake = m_scannerWatch->Watched() >= 0;
    }
    const ScanStepPlan plan = NextScanStep(state);
    if (!plan.watch)
        m_scannerWatch->Watch(-1);
    m_stepTimer.StartOnce(plan.delayMs);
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
    m_setup.Forget();
    SelectRecord(-1); // Edit and Undo follow
    ShowIdleLine();
    wxLogVerbose(Shown(wintext::kSegmentChosen), SegmentShown(host));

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

// This computer's entry and the hosts used last, under the text as it stands.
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
    m_lateAnswers = 0;
}

void zmifsetupdlg::StartSearch()
{
    m_timer.Stop();
    ForgetRows();
    m_searchStartedAt = NowMs();

    if (!m_scanner->Begin()) {
        m_setup.DropOutcome(); // a failed search judges nothing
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
            Shown(FilteredScanProgressText(status.found, (int)m_rows.RowCount(), status.ms_left)));
    else
        ShowProgress(Shown(ScanProgressText(status.found, status.ms_left)));
    m_progressShownAt = NowMs();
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
        m_result = ScanFailureLineText(status, cause);
        wxLogError(wxT("%s"), Shown(m_result));
    } else {
        m_result = SearchResultText(m_rows.RecordCount(), status.adapters,
                                    NowMs() - m_searchStartedAt);
    }
    SetActivity(Activity::Idle);
    StartLateAnswers();
    if (!ShowSetupOutcome())
        return;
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
    m_lateAnswers++;
    ShowNewRows();
    ShowIdleLine();
}

