// batchedlogwindow.h - the main window's log window: wxLogWindow's frame
// and texts, word for word, with its lines appended in batches.  Appending
// a line to the frame's text control costs far more than the line itself,
// and a search can log tens of thousands of lines: while the frame shows,
// the lines logged meanwhile are appended together at most every 100 ms;
// while it is hidden, they are held, the newest kHeldLines of them, and
// appended when it shows.  Messages pass on to the previous log target
// (the standard-output copy) one by one, as before.
#ifndef BATCHEDLOGWINDOW_H
#define BATCHEDLOGWINDOW_H

#include <wx/log.h>
#include <wx/timer.h>

#include <deque>
#include <functional>

class BatchedLogWindow : public wxLogWindow
{
public:
    // Lines held while the frame is hidden; older ones are let go.
    static const size_t kHeldLines = 5000;
    // The longest a line waits while the frame shows.
    static const int kAppendEveryMs = 100;

    // Hidden at first.  onClosed is called when the user closes the frame
    // (its close box or menu), which hides it.
    BatchedLogWindow(wxWindow *parent, std::function<void()> onClosed);
    ~BatchedLogWindow() override;

    // Shows or hides the frame; shown, it has every line held so far.
    void ShowFrame(bool show);
    // Appends the lines held so far to the frame's text now.
    void AppendHeldLines();
    // Lines that wait to be appended.
    size_t HeldLineCount() const { return m_held.size(); }

protected:
    void DoLogTextAtLevel(wxLogLevel level, const wxString &msg) override;
    bool OnFrameClose(wxFrame *frame) override;

private:
    std::function<void()> m_onClosed;
    std::deque<wxString> m_held;
    unsigned long m_letGo; // lines let go since the last append
    wxTimer m_appendTimer;
};

#endif // BATCHEDLOGWINDOW_H
