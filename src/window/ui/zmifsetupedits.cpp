// zmifsetupedits.cpp - the main window's changes to devices: the IP dialog
// for one, the batch dialog for several, Undo, and the wait after them.
//
// The dialogs work on copies of the records.  What was sent, the countdown
// of the wait, what the search after it says and what Undo restores are
// the window's logic (logic/setupflow.h); this file asks and shows.
#include "ui/zmifsetupdlg.h"


#include "logic/windowtexts.h"
#include "ui/batchsetup.h"
#include "ui/batchsetupdlg.h"
#include "ui/devicelistctrl.h"
#include "ui/messagebox.h"
#include "ui/zmifsetupeditdlg.h"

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
        ShowMessageBox(NULL, Shown(wintext::kSetupFailed), wxICON_ERROR);
        return;
    }
    m_setup.SentOne(edited, before, NowMs());
    StartSettling();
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

// The addresses the devices of the batch hold now are free for the batch.
void zmifsetupdlg::DoBatchEdit(const std::vector<int> &records)
{
    // The list stays as it is while the dialog is open.
    m_timer.Stop();
    std::vector<device_info> devices;
    for (int record : records)
        devices.push_back(m_rows.Records()[record].device);
    SetActivity(Activity::Editing);
    BatchSetupDlg dialog(this, devices, UsedAddressesBesides(m_rows.Records(), devices),
                         *m_scanner);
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
    if (!MayStartOperation(m_activity) || !m_setup.CanUndo())
        return;
    m_timer.Stop();
    const std::vector<device_info> requests = m_setup.UndoRequests();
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

// Sends a batch whole (the scanner checks it again) and starts the one
// wait before the one rescan.
void zmifsetupdlg::SendBatch(const std::vector<device_info> &requests,
                             const std::vector<device_info> &before, bool despiteFindings,
                             bool isUndo)
{
    std::vector<setup_check> checks;
    std::vector<bool> sent;
    const int count = m_scanner->ConfigureBatch(requests, despiteFindings, &checks, &sent);
    if (count <= 0 || !m_setup.SentBatch(requests, before, sent, isUndo, NowMs())) {
        StartLateAnswers();
        ShowMessageBox(NULL, Shown(wintext::kSetupFailed), wxICON_ERROR);
        return;
    }
    for (size_t i = 0; i < requests.size() && i < sent.size(); i++)
        if (sent[i])
            wxLogMessage(wxT("%s"), Shown(TextF(wintext::kSentLog, DeviceName(requests[i]).c_str(),
                                                RequestSettingsText(requests[i]).c_str())));
    StartSettling();
}

// The device needs time to apply its settings before the search shows them.
void zmifsetupdlg::StartSettling()
{
    SetActivity(Activity::Settling);
    StepSettling();
}

void zmifsetupdlg::StepSettling()
{
    const long long now = NowMs();
    if (m_setup.SettleDone(now)) {
        StartSearch();
        return;
    }
    ShowProgress(Shown(m_setup.SettleText(now)));
    m_stepTimer.StartOnce((int)m_setup.MsToNextChange(now));
}

// What the search after the wait says of the set-up: one device's row
// selected, and the status line when it took its settings, a box when it
// did not (or did not answer); a batch's summary box.  False when a box
// was shown and a search began under it.
bool zmifsetupdlg::ShowSetupOutcome()
{
    const SetupOutcome outcome = m_setup.TakeOutcome(m_rows.Records());
    switch (outcome.kind) {
    case SetupOutcome::Kind::Nothing: return true;
    case SetupOutcome::Kind::Summary:
        wxLogMessage(wxT("%s"), Shown(outcome.summary.text));
        ShowNotice(ShownNotice(outcome.summary));
        break;
    case SetupOutcome::Kind::Verdict: {
        const wxString text = Shown(outcome.verdict.text);
        if (outcome.record >= 0)
            ShowRecordSelected(outcome.record);
        if (outcome.verdict.confirmed) {
            wxLogMessage(wxT("%s"), text);
            ShowProgress(text);
            return true;
        }
        wxLogWarning(wxT("%s"), text);
        ShowNotice(Notice{text + wxT("."), wxOK | wxICON_WARNING});
        break;
    }
    }
    // A box runs a loop of its own: a search begun meanwhile has its own.
    return MayStartOperation(m_activity);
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
