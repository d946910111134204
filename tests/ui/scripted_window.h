// scripted_window.h - a fresh main window whose scanner is played from a
// script (scripted_scanner.h), and the helpers every window test shares:
// recording the message boxes, finding the open IP dialog.  Needs no
// network, so the Windows build runs these tests too.
#ifndef TESTS_UI_SCRIPTED_WINDOW_H
#define TESTS_UI_SCRIPTED_WINDOW_H

#include <gtest/gtest.h>
#include <wx/modalhook.h>

#include <memory>
#include <vector>

#include "modal_helpers.h"
#include "scripted_scanner.h"
#include "ui_access.h"

namespace uitest {

// Answers every message box with OK and records its text; lets every other
// dialog (the IP configuration dialog) show for real.
class MessageRecorder : public wxModalDialogHook
{
public:
    MessageRecorder() { Register(); }
    ~MessageRecorder() override { Unregister(); }
    std::vector<wxString> messages;
    std::vector<wxString> captions;
    std::vector<long> styles;

protected:
    int Enter(wxDialog *dialog) override
    {
        if (wxMessageDialog *box = dynamic_cast<wxMessageDialog *>(dialog)) {
            messages.push_back(box->GetMessage());
            captions.push_back(box->GetTitle());
            styles.push_back(box->GetMessageDialogStyle());
            return wxID_OK;
        }
        return wxID_NONE;
    }
    void Exit(wxDialog *) override {}
};

inline zmifsetupeditdlg *OpenEditDialog()
{
    for (wxWindow *w : wxTopLevelWindows)
        if (zmifsetupeditdlg *d = dynamic_cast<zmifsetupeditdlg *>(w))
            if (d->IsModal())
                return d;
    return nullptr;
}

// A fresh main window whose seam is played from a script
// (scripted_scanner.h): no segment, no network.
class ScriptedWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previousLog_ = wxLog::GetActiveTarget();
        window_ = new zmifsetupdlg(NULL, wxID_ANY, "scripted", wxDefaultPosition,
                                   wxSize(600, 500), wxCAPTION | wxCLOSE_BOX);
        window_->Show();
        a_.reset(new zmifsetupdlg_test_access(window_));
    }
    void TearDown() override
    {
        window_->Close(false);
        Flush();
        wxLog::SetActiveTarget(previousLog_);
    }
    // Runs a search by a script of these devices and this end until the
    // window is idle again; the script, which the window owns, stays to
    // answer set-ups.
    ScriptedScanner *SearchScripted(std::vector<device_info> devices, scan_status end)
    {
        ScriptedScanner *script = new ScriptedScanner(devices, end);
        a_->scanner().reset(script);
        a_->DoSearch();
        EXPECT_TRUE(RunLoopUntil([&] { return a_->activity() == Activity::Idle; }, 10000));
        return script;
    }

    zmifsetupdlg *window_ = nullptr;
    std::unique_ptr<zmifsetupdlg_test_access> a_;
    wxLog *previousLog_ = nullptr;
    MessageRecorder boxes_;
};

} // namespace uitest

#endif
