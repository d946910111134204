// batchedlogwindow.cpp - the log window, its lines appended in batches.
#include "ui/batchedlogwindow.h"

#include <wx/frame.h>

BatchedLogWindow::BatchedLogWindow(wxWindow *parent, std::function<void()> onClosed)
    : wxLogWindow(parent, wxT("Log"), false, true), m_onClosed(onClosed), m_letGo(0)
{
    m_appendTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent &) { AppendHeldLines(); });
}

BatchedLogWindow::~BatchedLogWindow()
{
    m_appendTimer.Stop();
}

void BatchedLogWindow::ShowFrame(bool show)
{
    if (show)
        AppendHeldLines();
    Show(show);
}

// One append for all the lines: the frame's text gets each line with its
// line end, as if each had been appended alone.
void BatchedLogWindow::AppendHeldLines()
{
    m_appendTimer.Stop();
    if (m_held.empty())
        return;
    wxString text;
    if (m_letGo > 0)
        text << wxString::Format(wxT("(%lu earlier lines were let go while the log was hidden)"),
                                 m_letGo)
             << wxT('\n');
    for (const wxString &line : m_held)
        text << line << wxT('\n');
    text.RemoveLast(); // the frame ends the text with a line end of its own
    m_held.clear();
    m_letGo = 0;
    wxLogWindow::DoLogTextAtLevel(wxLOG_Info, text);
}

void BatchedLogWindow::DoLogTextAtLevel(wxLogLevel level, const wxString &msg)
{
    // As wxLogWindow: trace messages stay out of the frame.
    if (level == wxLOG_Trace || GetFrame() == NULL)
        return;
    m_held.push_back(msg);
    const bool shown = GetFrame()->IsShown();
    if (!shown && m_held.size() > kHeldLines) {
        m_held.pop_front();
        m_letGo++;
    }
    if (shown && !m_appendTimer.IsRunning())
        m_appendTimer.StartOnce(kAppendEveryMs);
}

bool BatchedLogWindow::OnFrameClose(wxFrame *frame)
{
    m_onClosed();
    return wxLogWindow::OnFrameClose(frame);
}
