// modal_helpers.h - driving windows from a test: actions queued to run
// inside a modal loop, message boxes answered and checked, clicks queued,
// the event loop run until a condition holds.
#ifndef TESTS_UI_MODAL_HELPERS_H
#define TESTS_UI_MODAL_HELPERS_H

#include <gtest/gtest.h>
#include <wx/evtloop.h>
#include <wx/testing.h>
#include <wx/wx.h>

#include <chrono>
#include <functional>

namespace uitest {

// Expects one message box with this exact text, the program's caption and
// "Ok" on its button; answers it with OK.  With an icon (wxICON_ERROR, ...), the box must show
// that icon.
class ExpectMessage : public wxExpectModalBase<wxMessageDialog, ExpectMessage>
{
public:
    explicit ExpectMessage(const wxString &text, long icon = 0) : m_text(text), m_icon(icon)
    {
        m_description = text;
    }

protected:
    int OnInvoked(wxMessageDialog *dialog) const override
    {
        EXPECT_EQ(m_text, dialog->GetMessage());
        EXPECT_EQ(wxString("ZELMOR - Vextra Admin Ethernet Setup"), dialog->GetTitle());
        if (m_icon != 0) {
            EXPECT_EQ(m_icon, dialog->GetMessageDialogStyle() & wxICON_MASK);
        }
        EXPECT_FALSE(dialog->GetMessageDialogStyle() & wxYES_NO) << "a question, not a message";
        EXPECT_EQ(wxString("Ok"), dialog->GetOKLabel()); // the program's word
        return wxID_OK;
    }

private:
    wxString m_text;
    long m_icon;
};

// Expects one Yes/No box with this exact text, the program's caption, the
// warning icon and No as its default; answers it with answer (wxID_YES or
// wxID_NO).
class ExpectQuestion : public wxExpectModalBase<wxMessageDialog, ExpectQuestion>
{
public:
    ExpectQuestion(const wxString &text, int answer) : m_text(text), m_answer(answer)
    {
        m_description = text;
    }

protected:
    int OnInvoked(wxMessageDialog *dialog) const override
    {
        const long style = dialog->GetMessageDialogStyle();
        EXPECT_EQ(m_text, dialog->GetMessage());
        EXPECT_EQ(wxString("ZELMOR - Vextra Admin Ethernet Setup"), dialog->GetTitle());
        EXPECT_EQ(wxYES_NO, style & wxYES_NO);
        EXPECT_TRUE(style & wxNO_DEFAULT);
        EXPECT_EQ(wxICON_WARNING, style & wxICON_MASK);
        return m_answer;
    }

private:
    wxString m_text;
    int m_answer;
};

// Sends a button's click event, as a press of the button does.
inline void Click(wxButton *button)
{
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
}

// Shows the dialog modally and runs actions inside its modal loop.  The
// actions must end the dialog; a dialog still open after the time limit is
// ended with wxID_ABORT and the test fails.
inline int ShowModalWith(wxDialog &dialog, std::function<void()> actions, int limit_ms = 20000)
{
    wxTimer watchdog;
    watchdog.Bind(wxEVT_TIMER, [&](wxTimerEvent &) {
        ADD_FAILURE() << "dialog still open after " << limit_ms << " ms";
        dialog.EndModal(wxID_ABORT);
    });
    watchdog.StartOnce(limit_ms);
    dialog.CallAfter(actions);
    int result = dialog.ShowModal();
    watchdog.Stop();
    return result;
}

// Queues a button's click, as a click the toolkit has not yet delivered:
// it is handled when the event loop next runs.  Safe from any thread.
inline void QueueClick(wxButton *button)
{
    wxCommandEvent *event = new wxCommandEvent(wxEVT_BUTTON, button->GetId());
    event->SetEventObject(button);
    wxQueueEvent(button->GetEventHandler(), event);
}

// Runs the event loop until done() holds (checked every 5 ms).  Returns
// false, with the loop left, when limit_ms passed first.
inline bool RunLoopUntil(std::function<bool()> done, int limit_ms)
{
    if (done())
        return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    wxGUIEventLoop loop;
    bool met = false;
    wxTimer check;
    check.Bind(wxEVT_TIMER, [&](wxTimerEvent &) {
        if (done())
            met = true;
        if (met || std::chrono::steady_clock::now() >= deadline)
            loop.Exit();
    });
    check.Start(5);
    loop.Run();
    check.Stop();
    return met;
}

// Runs the event loop for ms milliseconds.
inline void RunLoopFor(int ms)
{
    RunLoopUntil([] { return false; }, ms);
}

// Lets pending events run, e.g. after a window was destroyed.
inline void Flush()
{
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
}

} // namespace uitest

#endif
