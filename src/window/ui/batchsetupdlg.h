// batchsetupdlg.h - the dialog that gives several devices new settings at
// once: DHCP for all, or static addresses from a start address and a mask,
// taken in the list's order.  It lists the address each device will get
// before Ok, and Ok checks the whole batch with one question for all its
// findings.
#ifndef BATCHSETUPDLG_H
#define BATCHSETUPDLG_H

#include <wx/listctrl.h>
#include <wx/wx.h>

#include <vector>

#include "devicescanner.h"
#include "ui/messagebox.h"


class BatchSetupDlg : public wxDialog
{
public:
    // devices in the list's order; used: the addresses a range skips
    // (UsedAddresses).  Ok asks link to check the batch before it ends the
    // dialog.
    BatchSetupDlg(wxWindow *parent, const std::vector<device_info> &devices,
                  const std::vector<uint32_t> &used, DeviceScanner &link);
    ~BatchSetupDlg() override;

    // After Ok: the requests to send, in the list's order, and whether the
    // user chose to send them despite conflicts or warnings.
    const std::vector<device_info> &Requests() const
    {
        return m_requests;
    }
    bool SendsDespiteFindings() const
    {
        return m_despiteFindings;
    }

protected:
    void OnOk(wxCommandEvent &event);
    void OnCancel(wxCommandEvent &event);
    void OnSettingsChanged(wxCommandEvent &event);
    void OnCharHook(wxKeyEvent &event);

    void DoPreview();
    void DoOk();

    std::vector<device_info> m_devices;
    std::vector<uint32_t> m_used;
    DeviceScanner *m_link;
    std::vector<device_info> m_requests;
    bool m_despiteFindings;
    wxRadioButton *m_dhcpRadio;
    wxRadioButton *m_staticRadio;
    wxTextCtrl *m_startText;
    wxTextCtrl *m_maskText;
    wxListCtrl *m_previewList;
    wxStaticText *m_problemText;
    wxBitmapButton *m_okButton;
    wxBitmapButton *m_cancelButton;

private:
    wxSizer *CreateSettingsGroup();
    wxSizer *CreatePreviewGroup();
    int FitPreviewColumns();
    wxSizer *CreateButtonRow();
    bool MakeRequests(wxString *problem);
    bool ConfirmBatch();

    friend struct BatchSetupDlg_test_access;
};

#endif // BATCHSETUPDLG_H
