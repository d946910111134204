// The frame's keys through the system's input queue, after real clicks:
// the focus stays where keys work (Stop while a search runs, then the box
// the search came from or the list), so F5, Escape, Ctrl+C and Ctrl+E
// reach the window after a clicked Search and after Enter in a filter box.
#include <gtest/gtest.h>
#include <string.h>
#include <wx/modalhook.h>
#include <wx/uiaction.h>

#include <memory>
#include <string>
#include <vector>

#include "scripted_window.h"
#include "ui/batchsetupdlg.h"
#include "watchdog.h"

namespace {

device_info Device(const char *serial, int last)
{
    device_info d;
    memset(&d, 0, sizeof d);
    strcpy(d.product, "ONSET");
    snprintf(d.serial, sizeof d.serial, "%s", serial);
    snprintf(d.mac, sizeof d.mac, "02:00:5e:10:00:%02x", last);
    snprintf(d.ip, sizeof d.ip, "198.18.1.%d", last);
    strcpy(d.netmask, "255.255.255.0");
    strcpy(d.broadcast, "198.18.1.255");
    return d;
}

// Cancels every IP dialog at once, counting them.
class EditDialogCanceller : public wxModalDialogHook
{
public:
    // The hook works for as long as the object lives, so create it before the key that opens the
    // dialog.
    EditDialogCanceller() { Register(); }
    ~EditDialogCanceller() override { Unregister(); }
    int opened = 0;

protected:
    int Enter(wxDialog *dialog) override
    {
        // wxID_NONE lets any other dialog open as usual. Another value becomes the result of
        // ShowModal() without the dialog being shown, so the test does not block in a modal loop.
        if (dynamic_cast<zmifsetupeditdlg *>(dialog) == nullptr)
            return wxID_NONE;
        opened++;
        return wxID_CANCEL;
    }
    void Exit(wxDialog *) override {}
};

class FrameKeys : public uitest::ScriptedWindow
{
protected:
    void SetUp() override
    {
        ScriptedWindow::SetUp();
        // Simulated input goes through the system to whatever window is in front, so the frame is
        // raised and given time to become active before a test clicks.
        window_->Raise();
        uitest::RunLoopFor(200);
    }

    // A search of two devices that goes on until it is stopped while
    // endless, else ends once both answered.
    uitest::ScriptedScanner *Script(bool endless)
    {
        auto *script = new uitest::ScriptedScanner(
            {Device("0012AB01", 11), Device("0012AB02", 12)}, uitest::EndedQuietly());
        script->available = endless ? 0 : SIZE_MAX;
        // Call Script() before the search starts, since the script takes the place of the frame's
        // scanner here.
        a_->scanner().reset(script);
        return script;
    }

    void ClickOn(wxWindow *target, wxPoint at = wxDefaultPosition)
    {
        // Without a position the click goes to the middle of the client area. The simulator wants
        // screen coordinates, hence the conversion below.
        if (at == wxDefaultPosition)
            at = wxPoint(target->GetClientSize().x / 2, target->GetClientSize().y / 2);
        sim_.MouseMove(target->ClientToScreen(at));
        // Lets the move be handled before the button goes down.
        uitest::RunLoopFor(50);
        sim_.MouseClick();
        uitest::RunLoopFor(150);
    }

    void ClickRow(long row)
    {
        wxRect rect;
        // A failed ASSERT returns from this helper only, not from the test that called it.
        ASSERT_TRUE(a_->list()->GetItemRect(row, rect));
        // Aims inside the row, since the middle of a list with few rows can be empty space.
        ClickOn(a_->list(), wxPoint(rect.x + 20, rect.y + rect.height / 2));
    }

    void Press(int key, int modifiers = wxMOD_NONE)
    {
        // The key goes to whatever has the focus, so the focus left by the step before is part of
        // what is tested.
        sim_.Char(key, modifiers);
        uitest::RunLoopFor(150);
    }

    bool Becomes(Activity activity)
    {
        return uitest::RunLoopUntil([&] { return a_->activity() == activity; }, 3000);
    }

    wxUIActionSimulator sim_;
    testutil::Watchdog dog_{60, "the frame's keys"};
};

TEST_F(FrameKeys, EscapeStopsAClickedSearchAndF5SearchesAfterIt)
{
    // An endless search can turn Idle only by being stopped, so reaching Idle below proves that
    // Escape arrived.
    Script(true);
    ClickOn(a_->searchButton());
    ASSERT_TRUE(Becomes(Activity::Scanning)) << "the click did not reach Search";
    EXPECT_EQ(a_->stopButton(), wxWindow::FindFocus()) << "Stop holds the focus while it runs";
    Press(WXK_ESCAPE);
    ASSERT_TRUE(Becomes(Activity::Idle)) << "Escape did not stop the search";
    EXPECT_EQ(a_->list(), wxWindow::FindFocus()) << "the list takes the focus from Stop";

    Press(WXK_F5);
    EXPECT_TRUE(Becomes(Activity::Scanning)) << "F5 after the search did nothing";
    Press(WXK_ESCAPE);
    EXPECT_TRUE(Becomes(Activity::Idle));
}

TEST_F(FrameKeys, EnterInTheSerialBoxSearchesAndTheBoxKeepsTheFocus)
{
    Script(true);
    // The search starts from the box here, so the focus must come back to it and not to the list,
    // as it does after a clicked Search.
    ClickOn(a_->serialText());
    ASSERT_EQ(a_->serialText(), wxWindow::FindFocus()) << "the click did not reach the box";
    Press(WXK_RETURN);
    ASSERT_TRUE(Becomes(Activity::Scanning)) << "Enter did not search";
    Press(WXK_ESCAPE);
    ASSERT_TRUE(Becomes(Activity::Idle)) << "Escape did not stop the search";
    EXPECT_EQ(a_->serialText(), wxWindow::FindFocus()) << "typing goes on where it was";

    Press(WXK_F5);
    EXPECT_TRUE(Becomes(Activity::Scanning)) << "F5 after the search did nothing";
    Press(WXK_ESCAPE);
    EXPECT_TRUE(Becomes(Activity::Idle));
}

TEST_F(FrameKeys, CtrlCCopiesAndCtrlEEditsTheClickedRow)
{
    Script(false);
    ClickOn(a_->searchButton());
    ASSERT_TRUE(uitest::RunLoopUntil([this] { return a_->list()->GetItemCount() == 2; }, 3000));
    ASSERT_TRUE(Becomes(Activity::Idle));
    ClickRow(1);
    ASSERT_TRUE(uitest::RunLoopUntil([this] { return a_->selectedRecord() >= 0; }, 3000))
        << "the click did not select the row";
    // Read from the row itself, so the check does not depend on which device is listed second.
    const wxString serial = a_->list()->GetItemText(1, 1);

    Press('C', wxMOD_CONTROL);
    EXPECT_NE(wxNOT_FOUND, a_->copied().Find(serial)) << a_->copied();

    // Must be in place before Ctrl+E is pressed, as the hook is asked when the dialog is about to
    // open.
    EditDialogCanceller dialogs;
    Press('E', wxMOD_CONTROL);
    EXPECT_TRUE(uitest::RunLoopUntil([&] { return dialogs.opened == 1; }, 3000))
        << "Ctrl+E did not open the IP dialog";
    EXPECT_EQ(Activity::Idle, a_->activity());
}

// Ctrl+C in a filter box copies the box's own text, not the rows.
TEST_F(FrameKeys, CtrlCInABoxCopiesItsText)
{
    Script(false);
    ClickOn(a_->searchButton());
    ASSERT_TRUE(Becomes(Activity::Idle));
    // With a row selected there is something to copy; otherwise an unchanged copied() would prove
    // little.
    a_->list()->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    ClickOn(a_->macText());
    ASSERT_EQ(a_->macText(), wxWindow::FindFocus());
    // ChangeValue() sends no text event, unlike SetValue().
    a_->macText()->ChangeValue("02:00");
    a_->macText()->SelectAll();
    const wxString before = a_->copied();
    Press('C', wxMOD_CONTROL);
    EXPECT_EQ(before, a_->copied()) << "the rows were copied from the box";
}

// The batch dialog's keys: Enter presses Ok (with Ok's checks), Escape
// cancels; each device's address now is listed beside the new one.
void PressKey(wxDialog &dialog, int key)
{
    // Handed straight to the dialog, not through the system's queue, so this needs neither focus
    // nor a raised window. wxEVT_CHAR_HOOK is the event a window gets before the focused control
    // sees the key.
    wxKeyEvent event(wxEVT_CHAR_HOOK);
    event.m_keyCode = key;
    event.SetEventObject(&dialog);
    dialog.GetEventHandler()->ProcessEvent(event);
}

TEST(BatchDialogKeys, EnterPressesOkAndEscapeCancels)
{
    testutil::Watchdog dog{60, "the batch dialog's keys"};
    uitest::ScriptedScanner link;
    const std::vector<device_info> devices = {Device("0012AB01", 11), Device("0012AB02", 12)};
    for (int key : {WXK_RETURN, WXK_NUMPAD_ENTER, WXK_ESCAPE}) {
        SCOPED_TRACE(key);
        BatchSetupDlg dialog(nullptr, devices, {}, link);
        BatchSetupDlg_test_access d(&dialog);
        std::vector<std::string> now;
        const int answer = uitest::ShowModalWith(dialog, [&] {
            d.staticRadio()->SetValue(true);
            // Setting a radio button from code sends no event, so one is sent by hand for the
            // dialog to react to the choice.
            wxCommandEvent chosen(wxEVT_RADIOBUTTON, d.staticRadio()->GetId());
            d.staticRadio()->GetEventHandler()->ProcessEvent(chosen);
            d.startText()->SetValue("198.18.1.40/24");
            for (long r = 0; r < d.previewList()->GetItemCount(); r++)
                now.push_back(d.previewList()->GetItemText(r, 4).ToStdString());
            PressKey(dialog, key);
            // Still modal means the key did not close it. Ending it with wxID_ABORT makes the
            // answer checks fail instead of leaving the test waiting.
            if (dialog.IsModal())
                dialog.EndModal(wxID_ABORT); // the key did nothing
        });
        EXPECT_EQ((std::vector<std::string>{"198.18.1.11/24", "198.18.1.12/24"}), now);
        if (key == WXK_ESCAPE) {
            EXPECT_EQ(wxID_CANCEL, answer);
            continue;
        }
        EXPECT_EQ(wxID_OK, answer);
        // Guards the indexing below. The addresses count up from the start in device order: .40
        // for the first, .41 for the second.
        ASSERT_EQ(2u, dialog.Requests().size());
        EXPECT_STREQ("198.18.1.40", dialog.Requests()[0].ip);
        EXPECT_STREQ("198.18.1.41", dialog.Requests()[1].ip);
    }
}

} // namespace
