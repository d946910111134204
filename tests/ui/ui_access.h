// ui_access.h - lets the tests reach the windows' members and handlers.
#ifndef TESTS_UI_ACCESS_H
#define TESTS_UI_ACCESS_H

#include <wx/wx.h>

#include "ui/zmifsetupdlg.h"
#include "ui/zmifsetupeditdlg.h"

struct zmifsetupdlg_test_access {
    explicit zmifsetupdlg_test_access(zmifsetupdlg *w) : w(w) {}
    zmifsetupdlg *w;

    device_info *&devices() { return w->m_devices; }
    int &deviceCount() { return w->m_deviceCount; }
    int selected() const { return w->m_selected; }
    wxComboBox *productCombo() { return w->m_productCombo; }
    wxTextCtrl *serialText() { return w->m_serialText; }
    wxTextCtrl *macText() { return w->m_macText; }
    wxListCtrl *list() { return w->m_listCtrl; }
    wxBitmapButton *searchButton() { return w->m_searchButton; }
    wxBitmapButton *editButton() { return w->m_editButton; }
    wxCheckBox *viewLogCheck() { return w->m_viewLogCheck; }
    wxLogWindow *logWindow() { return w->m_logWindow; }
    wxTimer &timer() { return w->m_timer; }
    void DoSearch() { w->DoSearch(); }
    void DoEdit() { w->DoEdit(); }
    bool AddDeviceRow(const device_info *d, int i) { return w->AddDeviceRow(d, i); }
    bool IsFilteredOut(const device_info *d) { return w->IsFilteredOut(d); }
    void Tick()
    {
        wxTimerEvent event(w->m_timer);
        w->OnTimer(event);
    }
};

struct zmifsetupeditdlg_test_access {
    explicit zmifsetupeditdlg_test_access(zmifsetupeditdlg *d) : d(d) {}
    zmifsetupeditdlg *d;

    wxComboBox *dhcpCombo() { return d->m_dhcpCombo; }
    wxTextCtrl *ipText() { return d->m_ipText; }
    wxTextCtrl *maskText() { return d->m_maskText; }
    wxBitmapButton *okButton() { return d->m_okButton; }
    wxBitmapButton *cancelButton() { return d->m_cancelButton; }
};

#endif
