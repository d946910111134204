// zmifsetupdlg.h - the main window: filters, the device list, the log
// window and the late-answer timer.
#ifndef ZMIFSETUPDLG_H
#define ZMIFSETUPDLG_H

#include <wx/wx.h>
#include <wx/listctrl.h>
#include <wx/timer.h>

#include "devlink.h"

// Declares the application frame, which holds its controls, a device_info pointer with a count,
// and a timer as members. The event handlers are protected and virtual, so a subclass can override
// them, while DoSearch and DoEdit take no event and can be called without one. A forward
// declaration of wxLogWindow is enough here because the class holds only a pointer to it; code
// that uses the object needs the full wxWidgets header.
class wxLogWindow;

// Caption of every message box the program shows.
#define ZMIFSETUP_CAPTION wxT("ZELMOR - Vextra Admin Ethernet Setup")

class zmifsetupdlg : public wxFrame
{
public:
    zmifsetupdlg(wxWindow *parent, wxWindowID id, const wxString &title,
                 const wxPoint &pos, const wxSize &size, long style);
    virtual ~zmifsetupdlg();

    static const long ID_TIMER;

protected:
    device_info *m_devices;
    int m_deviceCount;
    wxComboBox *m_productCombo;
    wxTextCtrl *m_serialText;
    wxTextCtrl *m_macText;
    wxListCtrl *m_listCtrl;
    wxBitmapButton *m_searchButton;
    wxBitmapButton *m_editButton;
    wxCheckBox *m_viewLogCheck;
    wxLogWindow *m_logWindow;
    // Held by value, so it is destroyed with the frame, and wxTimer stops itself on destruction.
    wxTimer m_timer;
    int m_selected;

    virtual void OnClose(wxCloseEvent &event);
    virtual void OnSearch(wxCommandEvent &event);
    virtual void OnListItemDeselected(wxListEvent &event);
    virtual void OnListItemSelected(wxListEvent &event);
    virtual void OnListItemActivated(wxListEvent &event);
    virtual void OnEdit(wxCommandEvent &event);
    virtual void OnViewLog(wxCommandEvent &event);
    virtual void OnTimer(wxTimerEvent &event);

    void DoSearch();
    bool AddDeviceRow(const device_info *device, int index);
    bool IsFilteredOut(const device_info *device) const;
    void DoEdit();

private:
    wxSizer *CreateFilterGroup();
    wxSizer *CreateListGroup();
    void ConnectEvents();
    void SelectRow(int row);
    void ShowScanFailure();

    // Tests reach the members through this one accessor.
    friend struct zmifsetupdlg_test_access;

    wxDECLARE_EVENT_TABLE();
};

#endif // ZMIFSETUPDLG_H
