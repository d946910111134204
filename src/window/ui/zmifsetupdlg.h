// zmifsetupdlg.h - the main window: the segment searched (this computer's
// or another host's through ssh), filters, the device list with its
// orders, copies and export, the progress line with its Stop control, the
// log window and the late-answer timer.  It shows and asks; what runs and
// what it says are the window's logic (logic/activity.h, setupflow.h).
// Its methods are in three files: zmifsetupdlg.cpp (the search and the
// list), zmifsetuplayout.cpp (construction, events and keys) and
// zmifsetupedits.cpp (edits, batches, Undo and the wait after them).
#ifndef ZMIFSETUPDLG_H
#define ZMIFSETUPDLG_H

#include <wx/wx.h>
#include <wx/listctrl.h>
#include <wx/timer.h>

#include <memory>
#include <string>
#include <vector>

#include "devicescanner.h"
#include "devlink.h"
#include "logic/devicefilter.h"
#include "logic/devicerows.h"
#include "logic/setupflow.h"
#include "ui/searchprogress.h"

class BatchedLogWindow;
class DeviceListCtrl;
class ScannerWatch;

class zmifsetupdlg : public wxFrame
{
public:
    zmifsetupdlg(wxWindow *parent, wxWindowID id, const wxString &title,
                 const wxPoint &pos, const wxSize &size, long style);
    virtual ~zmifsetupdlg();

    static const long ID_TIMER;
    static const long ID_STEP_TIMER;
    static const long ID_COPY_MAC;
    static const long ID_COPY_IP;
    static const long ID_SEARCH_KEY;
    static const long ID_STOP_KEY;

    // The window's starting and smallest size.
    static const wxSize s_minimumSize;

protected:
    // The records of the last search and its late answers, each with the
    // adapter it answered on, and the rows of the list that show them.
    DeviceRows m_rows;
    std::unique_ptr<DeviceScanner> m_scanner;
    Activity m_activity;
    // What was sent and is waited for, what its search says, what Undo restores.
    SetupFlow m_setup;
    // The segment the scanner and the rows belong to: "" for this
    // computer's adapters, else "[USER@]HOST[:PORT]" of the host whose
    // agent ssh starts at the next search.
    std::string m_segment;
    std::string m_segmentHost; // its label, which names its adapters ("host:zmeth0")
    wxComboBox *m_segmentCombo; // hidden where no other segment can be reached
    wxComboBox *m_productCombo;
    wxTextCtrl *m_serialText;
    wxTextCtrl *m_macText;
    wxStaticText *m_progressText;
    wxBitmapButton *m_stopButton;
    DeviceListCtrl *m_listCtrl;
    wxBitmapButton *m_searchButton;
    wxBitmapButton *m_editButton;
    wxCheckBox *m_viewLogCheck;
    wxButton *m_exportButton;
    BatchedLogWindow *m_logWindow;
    wxTimer m_timer;     // late answers, once a second while idle
    wxTimer m_stepTimer; // steps of a search or the wait, while one runs
    // Wakes a search that waits when its scanner has news.
    std::unique_ptr<ScannerWatch> m_scannerWatch;
    int m_selected;      // the acting row's record (focused, else first selected); -1: none
    wxButton *m_undoButton;
    long long m_rowsShownAt;     // when the list last took new rows
    long long m_progressShownAt; // when the progress line was last set
    long long m_searchStartedAt; // when the last search began
    std::string m_result;        // the last search's result line; "" before
    int m_lateAnswers;           // devices that answered after it, listed last
    wxString m_copied;           // what the last copy put on the clipboard
    // The control that had the focus when a search or a wait began (null:
    // none of ours), for the focus to go back to once it is enabled again.
    wxWindow *m_focusBeforeBusy;

    virtual void OnClose(wxCloseEvent &event);
    virtual void OnSearch(wxCommandEvent &event);
    virtual void OnStop(wxCommandEvent &event);
    virtual void OnListItemDeselected(wxListEvent &event);
    virtual void OnListItemSelected(wxListEvent &event);
    virtual void OnListItemActivated(wxListEvent &event);
    virtual void OnEdit(wxCommandEvent &event);
    virtual void OnViewLog(wxCommandEvent &event);
    void OnUndo(wxCommandEvent &event);
    virtual void OnTimer(wxTimerEvent &event);
    virtual void OnStepTimer(wxTimerEvent &event);
    void OnFilterChanged(wxCommandEvent &event);
    void OnSegmentChosen(wxCommandEvent &event);
    void OnColumnClick(wxListEvent &event);
    void OnRowRightClick(wxListEvent &event);
    void OnCopy(wxCommandEvent &event);
    void OnCopyMac(wxCommandEvent &event);
    void OnCopyIp(wxCommandEvent &event);
    void OnExport(wxCommandEvent &event);
    void OnSearchKey(wxCommandEvent &event);
    void OnStopKey(wxCommandEvent &event);

    void DoSearch();
    bool DoChooseSegment();
    void DoStop();
    void DoStep();
    void DoEdit();
    void DoBatchEdit(const std::vector<int> &records);
    void DoUndo();
    void DoLateAnswer();
    void DoShowAllRows();
    void DoApplyFilters();
    void DoSortBy(int column);
    void DoCopy();
    void DoCopyColumn(int column);
    bool DoExport(const wxString &path, int choice);
    bool IsFilteredOut(const device_info *device) const;
    // The right-click menu of the list's rows.
    wxMenu *CreateRowMenu() const;

private:
    wxSizer *CreateSegmentRow();
    void UseSegment(const std::string &host);
    void ShowRememberedHosts();
    void ForgetRows();
    wxSizer *CreateFilterGroup();
    wxSizer *CreateListGroup();
    void ConnectEvents();
    struct FrameKey;
    static std::vector<FrameKey> FrameKeys();
    void ConnectKeys();
    void OnCharHook(wxKeyEvent &event);
    // focus: the window that had the focus before the controls changed.
    void KeepFocusUsable(bool busy, wxWindow *focus);
    void SelectRecord(int record);
    // Takes the list's selection as it is now, or once the list has settled.
    void DoReadSelection();
    void ShowListRows(const DeviceRows::NewRows &added);
    void ReadSelectionLater();
    void ShowNewRows();
    std::vector<int> SelectedRecords() const;
    void FollowSelection(const std::vector<int> &records);
    void ShowIdleLine();
    bool FiltersNarrow() const;
    DeviceFilters CurrentFilters() const;
    void PutOnClipboard(const wxString &text);
    void SetActivity(Activity activity);
    void StartSearch();
    void StepScan();
    void FinishSearch();
    std::vector<int> SelectedRecordsInListOrder() const;
    void SendBatch(const std::vector<device_info> &requests,
                   const std::vector<device_info> &before, bool despiteFindings,
                   bool isUndo);
    void StartSettling();
    void StepSettling();
    bool ShowSetupOutcome();
    void ShowRecordSelected(int record);
    void ShowProgress(const wxString &text);
    void ShowScanProgress();
    void ScheduleScanStep(bool answersCome);
    void DoScannerNews();
    void StartLateAnswers();
    void ShowNotice(const Notice &notice);
    void OnLogWindowClosed();

    // Tests reach the members through this one accessor.
    friend struct zmifsetupdlg_test_access;

    wxDECLARE_EVENT_TABLE();
};

#endif // ZMIFSETUPDLG_H
