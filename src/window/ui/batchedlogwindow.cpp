// batchedlogwindow.cpp - the log window, its lines appended in batches.
#include "ui/batchedlogwindow.h"

#include "logic/windowtexts.h"
#include "ui/programlog.h"
#include "ui/searchprogress.h"

#include <wx/display.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

const wxSize BatchedLogWindow::kFrameSize(800, 520);

BatchedLogWindow::BatchedLogWindow(wxWindow *parent, std::function<void()> onClosed)
    : wxLogWindow(parent, Shown(wintext::kLogTitle), false, true), m_onClosed(onClosed), m_placed(false),
      m_letGo(0)
{
    m_appendTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent &) { AppendHeldLines(); });
    delete SetFormatter(NewLogFormatter());
#ifdef __WXMSW__
    // Windows' multi-line edit control takes about 32,000 characters unless
    // told otherwise, and drops what comes after; a search logs far more.
    // (GTK's text view has no limit, and refuses the call.)
    for (wxWindow *child : GetFrame()->GetChildren())
        if (wxTextCtrl *text = wxDynamicCast(child, wxTextCtrl))
            text->SetMaxLength(0);
#endif
}

BatchedLogWindow::~BatchedLogWindow()
{
    m_appendTimer.Stop();
}

void BatchedLogWindow::ShowFrame(bool show)
{
    if (show) {
        AppendHeldLines();
        if (!m_placed)
            PlaceFrame();
        m_placed = true;
    }
    Show(show);
}

void BatchedLogWindow::PlaceFrame()
{
    wxFrame *frame = GetFrame();
    wxWindow *owner = frame->GetParent() ? frame->GetParent() : frame;
    const int screen = wxDisplay::GetFromWindow(owner);
    const wxRect room = wxDisplay(screen == wxNOT_FOUND ? 0u : unsigned(screen)).GetClientArea();
    const wxSize wanted = frame->FromDIP(kFrameSize);
    wxRect placed(wxPoint(), wxSize(wxMin(wanted.x, room.width), wxMin(wanted.y, room.height)));
    placed = placed.CentreIn(owner == frame ? room : owner->GetScreenRect());
    // Back onto the screen where the owner's middle would push it off.
    placed.x = wxMax(room.x, wxMin(placed.x, room.GetRight() + 1 - placed.width));
    placed.y = wxMax(room.y, wxMin(placed.y, room.GetBottom() + 1 - placed.height));
    frame->SetSize(placed);
}

// One append for all the lines: each held message is written as the log
// writes a message (its time, its level's prefix, its text), and the
// frame's text gets each line with its line end, as if each had been
// appended alone.
void BatchedLogWindow::AppendHeldLines()
{
    m_appendTimer.Stop();
    if (m_held.empty())
        return;
    m_lines.clear();
    if (m_letGo > 0)
        m_lines << wxString::Format(wxT("(%lu earlier lines were let go while the log was hidden)"),
                                    m_letGo)
                << wxT('\n');
    for (const HeldMessage &held : m_held) {
        wxLogRecordInfo info;
        info.timestampMS = held.timestampMS;
#if WXWIN_COMPATIBILITY_3_0
        info.timestamp = (time_t)(held.timestampMS / 1000);
#endif
        wxLog::DoLogRecord(held.level, held.text, info); // into DoLogTextAtLevel
    }
    m_held.clear();
    m_letGo = 0;
    m_lines.RemoveLast(); // the frame ends the text with a line end of its own
    wxLogWindow::DoLogTextAtLevel(wxLOG_Info, m_lines);
    m_lines.clear();
}

void BatchedLogWindow::DoLogRecord(wxLogLevel level, const wxString &msg,
                                   const wxLogRecordInfo &info)
{
    if (GetOldLog() != NULL && IsPassingMessages())
        GetOldLog()->LogRecord(level, msg, info);
    // As wxLogWindow: trace messages stay out of the frame.
    if (level == wxLOG_Trace || GetFrame() == NULL)
        return;
    m_held.push_back(HeldMessage{level, msg, info.timestampMS});
    const bool shown = GetFrame()->IsShown();
    if (!shown && m_held.size() > kHeldLines) {
        m_held.pop_front();
        m_letGo++;
    }
    if (shown && !m_appendTimer.IsRunning())
        m_appendTimer.StartOnce(kAppendEveryMs);
}

// A held message, written as a line of the frame, while AppendHeldLines runs.
void BatchedLogWindow::DoLogTextAtLevel(wxLogLevel level, const wxString &msg)
{
    if (level != wxLOG_Trace)
        m_lines << msg << wxT('\n');
}

bool BatchedLogWindow::OnFrameClose(wxFrame *frame)
{
    m_onClosed();
    return wxLogWindow::OnFrameClose(frame);
}
