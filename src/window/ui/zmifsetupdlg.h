// zmifsetupdlg.h - the main window: the segment searched (this computer's
// or another host's through ssh), filters, the device list with its
// orders, copies and export, the progress line with its Stop control, the
// log window and the late-answer timer.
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

    // The window's starting and smallest size.
    static const wxSize s_minimumSize;

protected:
    // The records of the last search and its late answers, each with the
    // adapter it answered on, and the rows of the list that show them.
    DeviceRows m_rows;
    std::unique_ptr<DeviceScanner> m_scanner;
    Activity m_activity;
    SettleCountdown m_countdown;
    device_info m_settling; // the device given new settings, while we wait
    device_info m_settledFrom; // its record when they were sent
    bool m_verdictDue;         // the search that ends next judges the set-up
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
    // Each device as it was before the last change made in this run
    // (single or batch); empty: nothing to undo.  Kept in memory only.
    std::vector<device_info> m_undoBefore;
    // A batch sent and waiting for its rescan: the requests that went out,
    // each device as it was, and how many could not be sent.
    std::vector<device_info> m_batchSent;
    std::vector<device_info> m_batchBefore;
    int m_batchNotSent;
    long long m_rowsShownAt;     // when the list last took new rows
    long long m_progressShownAt; // when the progress line was last set
    long long m_searchStartedAt; // when the last search began
    wxString m_result;           // the last search's result line; "" before
    wxString m_copied;           // what the last copy put on the clipboard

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
    void OnCharHook(wxKeyEvent &event);
    void OnColumnClick(wxListEvent &event);
    void OnRowRightClick(wxListEvent &event);
    void OnCopy(wxCommandEvent &event);
    void OnCopyMac(wxCommandEvent &event);
    void OnCopyIp(wxCommandEvent &event);
    void OnExport(wxCommandEvent &event);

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
    void ShowBatchSummary();
    wxString SettleText(long long msLeft) const;
    void StartSettling(const device_info &device);
    void StepSettling();
    void ShowSetupVerdict();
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
