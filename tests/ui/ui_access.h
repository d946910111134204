// ui_access.h - lets the tests reach the windows' members and handlers.
#ifndef TESTS_UI_ACCESS_H
#define TESTS_UI_ACCESS_H

#include <wx/wx.h>

#include <deque>
#include <memory>
#include <vector>

#include "ui/batchedlogwindow.h"
#include "ui/batchsetupdlg.h"
#include "ui/devicelistctrl.h"
#include "ui/scannerwatch.h"
#include "ui/zmifsetupdlg.h"
#include "ui/zmifsetupeditdlg.h"

// Opens the windows' own members and handlers to the tests through three thin wrappers, one per
// window. Each keeps the plain pointer it was given and owns nothing, so a wrapper is usable just
// as long as its window lives. Controls come back as the window's own objects: a value set through
// them is what the window reads next. The Do... methods and Tick call the window's handlers
// directly, so they return when the handler does, without an event passing through the loop.
struct zmifsetupdlg_test_access {
    explicit zmifsetupdlg_test_access(zmifsetupdlg *w) : w(w) {}
    zmifsetupdlg *w;

    // The window's own container, not a copy: a reference held across a search sees whatever the
    // search does to it. Indices are record numbers, not list rows.
    const std::deque<FoundDevice> &devices() { return w->m_rows.Records(); }
    int deviceCount() const { return w->m_rows.RecordCount(); }
    // A reference to the owning pointer itself, so a test can put another scanner in its place;
    // assigning destroys the one the window held.
    std::unique_ptr<DeviceScanner> &scanner() { return w->m_scanner; }
    Activity activity() const { return w->m_activity; }
    // The selected row (-1: none); the window keeps the selected record.
    int selected() const { return (int)w->m_rows.RowOfRecord(w->m_selected); }
    // An index into devices(), or -1 when nothing is selected. Where sorting or filters reorder
    // the list it differs from the row number, which selected() derives from it.
    int selectedRecord() const { return w->m_selected; }
    // The record a row shows (-1: no such row).
    int RecordOfRow(long row) const { return w->m_rows.RecordOfRow(row); }
    wxComboBox *segmentCombo() { return w->m_segmentCombo; }
    const std::string &segment() const { return w->m_segment; }
    bool DoChooseSegment() { return w->DoChooseSegment(); }
    wxComboBox *productCombo() { return w->m_productCombo; }
    wxTextCtrl *serialText() { return w->m_serialText; }
    wxTextCtrl *macText() { return w->m_macText; }
    wxStaticText *progressText() { return w->m_progressText; }
    wxBitmapButton *stopButton() { return w->m_stopButton; }
    wxListCtrl *list() { return w->m_listCtrl; }
    wxBitmapButton *searchButton() { return w->m_searchButton; }
    wxBitmapButton *editButton() { return w->m_editButton; }
    wxCheckBox *viewLogCheck() { return w->m_viewLogCheck; }
    BatchedLogWindow *logWindow() { return w->m_logWindow; }
    wxTimer &timer() { return w->m_timer; }
    wxTimer &stepTimer() { return w->m_stepTimer; }
    int watchedDescriptor() const { return w->m_scannerWatch->Watched(); }
    void DoSearch() { w->DoSearch(); }
    void DoEdit() { w->DoEdit(); }
    void DoUndo() { w->DoUndo(); }
    wxButton *undoButton() { return w->m_undoButton; }
    void DoShowAllRows() { w->DoShowAllRows(); }
    bool IsFilteredOut(const device_info *d) { return w->IsFilteredOut(d); }
    // The same control as list(), typed as the derived class for tests that need more than
    // wxListCtrl offers.
    DeviceListCtrl *deviceList() { return w->m_listCtrl; }
    wxButton *exportButton() { return w->m_exportButton; }
    void DoSortBy(int column) { w->DoSortBy(column); }
    void DoCopy() { w->DoCopy(); }
    void DoCopyColumn(int column) { w->DoCopyColumn(column); }
    bool DoExport(const wxString &path, int choice) { return w->DoExport(path, choice); }
    wxMenu *CreateRowMenu() { return w->CreateRowMenu(); }
    const wxString &copied() const { return w->m_copied; }
    // Runs one timer step at once: m_timer need be neither running nor due, and the event loop is
    // not entered. The step timer is not involved.
    void Tick()
    {
        wxTimerEvent event(w->m_timer);
        w->OnTimer(event);
    }
};

// Made on the spot inside the code that runs while the dialog is open, and dropped with it; the
// dialog pointer must not be used once the dialog is destroyed.
struct zmifsetupeditdlg_test_access {
    explicit zmifsetupeditdlg_test_access(zmifsetupeditdlg *d) : d(d) {}
    zmifsetupeditdlg *d;

    wxStaticText *deviceLabel() { return d->m_deviceLabel; }
    wxComboBox *dhcpCombo() { return d->m_dhcpCombo; }
    wxTextCtrl *ipText() { return d->m_ipText; }
    wxTextCtrl *maskText() { return d->m_maskText; }
    wxBitmapButton *okButton() { return d->m_okButton; }
    wxBitmapButton *cancelButton() { return d->m_cancelButton; }
};

struct BatchSetupDlg_test_access {
    explicit BatchSetupDlg_test_access(BatchSetupDlg *d) : d(d) {}
    BatchSetupDlg *d;

    wxRadioButton *dhcpRadio() { return d->m_dhcpRadio; }
    wxRadioButton *staticRadio() { return d->m_staticRadio; }
    wxTextCtrl *startText() { return d->m_startText; }
    wxTextCtrl *maskText() { return d->m_maskText; }
    wxListCtrl *previewList() { return d->m_previewList; }
    wxStaticText *problemText() { return d->m_problemText; }
    wxBitmapButton *okButton() { return d->m_okButton; }
    wxBitmapButton *cancelButton() { return d->m_cancelButton; }
};

#endif
