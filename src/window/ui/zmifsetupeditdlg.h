// zmifsetupeditdlg.h - the IP configuration dialog: edits the DHCP choice,
// address and mask of one device record in place, once the checks before a
// set-up let the new settings go out.
#ifndef ZMIFSETUPEDITDLG_H
#define ZMIFSETUPEDITDLG_H

#include <wx/wx.h>

#include "devlink.h"
#include "devicescanner.h"

// The device the dialog edits, named in full for its label: product and
// serial on one line, the MAC address on the next.
wxString DeviceDescription(const device_info &device);

// The dialog's label: the device, and the adapter it answered on when that
// is known.
wxString DeviceLabelText(const device_info &device, const adapter_info &adapter);

class zmifsetupeditdlg : public wxDialog
{
public:
    // deviceInfo must stay valid, at the same address, while the dialog
    // lives; adapter is the one the device answered on.  Ok asks link to
    // check the new settings before it ends the dialog.
    zmifsetupeditdlg(wxWindow *parent, device_info *deviceInfo, const adapter_info &adapter,
                     DeviceScanner &link);
    virtual ~zmifsetupeditdlg();

    // After Ok: true when the user chose to send despite a conflict or a
    // warning, which the request's sender must be told.
    bool SendsDespiteFindings() const { return m_despiteFindings; }

    virtual void OnOk(wxCommandEvent &event);
    virtual void OnCancel(wxCommandEvent &event);
    virtual void OnDhcpChoice(wxCommandEvent &event);
    virtual void OnCharHook(wxKeyEvent &event);

    void DoOk();
    void DoCancel();
    void DoFollowDhcpChoice();

protected:
    device_info *m_deviceInfo;
    DeviceScanner *m_link;
    bool m_despiteFindings;
    wxStaticText *m_deviceLabel;
    wxComboBox *m_dhcpCombo;
    wxTextCtrl *m_ipText;
    wxTextCtrl *m_maskText;
    wxBitmapButton *m_okButton;
    wxBitmapButton *m_cancelButton;

private:
    wxSizer *CreateFieldRows(wxStaticBox *box);
    wxSizer *CreateButtonRow();
    void LoadFromRecord(const adapter_info &adapter);
    void GrowToFitContents();
    bool DhcpChosen() const;
    bool FillMaskFromPrefix();
    bool ReadAddressField(wxTextCtrl *field, const wxString &heading, wxString *address);
    void StoreInto(device_info *record, const wxString &ip, const wxString &mask) const;
    bool ConfirmRequest(const device_info &request);

    friend struct zmifsetupeditdlg_test_access;
};

#endif // ZMIFSETUPEDITDLG_H
