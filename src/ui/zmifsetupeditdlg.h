// zmifsetupeditdlg.h - the IP configuration dialog: edits the DHCP choice,
// address and mask of one device record in place.
#ifndef ZMIFSETUPEDITDLG_H
#define ZMIFSETUPEDITDLG_H

#include <wx/wx.h>

#include "devlink.h"

// True when text is a dotted-decimal IPv4 address: four groups of one to
// three digits, each at most 255, and nothing else.
bool IsValidDottedQuad(const wxString &text);

// The device the dialog edits, named in full for its label: product and
// serial on one line, the MAC address on the next.
wxString DeviceDescription(const device_info &device);

class zmifsetupeditdlg : public wxDialog
{
public:
    // deviceInfo must stay valid, at the same address, while the dialog lives.
    zmifsetupeditdlg(wxWindow *parent, device_info *deviceInfo);
    virtual ~zmifsetupeditdlg();

    virtual void OnOk(wxCommandEvent &event);
    virtual void OnCancel(wxCommandEvent &event);

protected:
    device_info *m_deviceInfo;
    wxStaticText *m_deviceLabel;
    wxComboBox *m_dhcpCombo;
    wxTextCtrl *m_ipText;
    wxTextCtrl *m_maskText;
    wxBitmapButton *m_okButton;
    wxBitmapButton *m_cancelButton;

private:
    wxSizer *CreateFieldRows(wxStaticBox *box);
    wxSizer *CreateButtonRow();
    void LoadFromRecord();
    void GrowToFitContents();
    void StoreIntoRecord(const wxString &ip, const wxString &mask);

    friend struct zmifsetupeditdlg_test_access;
};

#endif // ZMIFSETUPEDITDLG_H
