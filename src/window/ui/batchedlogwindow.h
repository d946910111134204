// batchedlogwindow.h - the main window's log window: wxLogWindow's frame
// and texts, word for word, with its lines appended in batches.  Appending
// a line to the frame's text control costs far more than the line itself,
// and a search can log tens of thousands of lines: while the frame shows,
// the messages logged meanwhile are appended together at most every
// 100 ms; while it is hidden, they are held, the newest kHeldLines of
// them, and appended when it shows.  A message is held as it came (its
// level, text and time) and written as a line of the frame only when it is
// appended, with the time it was logged.  Messages pass on to the previous
// log target (the standard-output copy) one by one, at once, as before.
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
    // The frame's size at 96 dpi: about 110 characters of a search's lines
    // side by side, and 30 of them.
    static const wxSize kFrameSize;

    // Hidden at first.  onClosed is called when the user closes the frame
    // (its close box or menu), which hides it.
    BatchedLogWindow(wxWindow *parent, std::function<void()> onClosed);
    ~BatchedLogWindow() override;

    // Shows or hides the frame; shown, it has every line held so far.  The
    // first time it shows, it is given its size and place (PlaceFrame).
    void ShowFrame(bool show);
    // Appends the lines held so far to the frame's text now.
    void AppendHeldLines();
    // Lines that wait to be appended.
    size_t HeldLineCount() const
    {
        return m_held.size();
    }

protected:
    void DoLogRecord(wxLogLevel level, const wxString &msg, const wxLogRecordInfo &info) override;
    void DoLogTextAtLevel(wxLogLevel level, const wxString &msg) override;
    bool OnFrameClose(wxFrame *frame) override;

private:
    struct HeldMessage {
        wxLogLevel level;
        wxString text;
        wxLongLong_t timestampMS;
    };

    // As large as kFrameSize (at 96 dpi) where the screen has room, centred
    // on the window it belongs to, and wholly on that window's screen.
    void PlaceFrame();

    std::function<void()> m_onClosed;
    bool m_placed;
    std::deque<HeldMessage> m_held;
    unsigned long m_letGo; // messages let go since the last append
    wxString m_lines;      // the lines of an append, as they are written
    wxTimer m_appendTimer;
};

#endif // BATCHEDLOGWINDOW_H
