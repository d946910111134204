// Where the log window shows the first time: as large as its size at the
// screen's scale where the screen has room, centred on the window it
// belongs to, wholly on the screen even when that window is near an edge;
// and where the user put it afterwards.
#include <gtest/gtest.h>

#include <wx/display.h>
#include <wx/frame.h>

#include "modal_helpers.h"
#include "ui/batchedlogwindow.h"

namespace {

TEST(LogWindowPlace, FirstShownLargeCentredAndOnTheScreen)
{
    const wxRect room = wxDisplay(0u).GetClientArea();
    const struct {
        const char *name;
        wxPoint ownerAt; // from the screen's top left
    } cases[] = {{"in the middle", wxPoint(room.width / 2 - 300, room.height / 2 - 250)},
                 {"at the top left", wxPoint(0, 0)},
                 {"at the bottom right", wxPoint(room.width - 600, room.height - 500)}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        wxFrame *owner =
            new wxFrame(NULL, wxID_ANY, "owner", room.GetTopLeft() + c.ownerAt, wxSize(600, 500));
        owner->Show();
        uitest::Flush();
        wxLog *previous = wxLog::GetActiveTarget();
        BatchedLogWindow *log = new BatchedLogWindow(owner, [] {});
        wxLog::SetActiveTarget(previous); // the log is not what the test logs to
        log->ShowFrame(true);
        uitest::Flush();
        const wxRect shown = log->GetFrame()->GetScreenRect();
        const wxSize wanted = log->GetFrame()->FromDIP(BatchedLogWindow::kFrameSize);
        EXPECT_EQ(wxMin(wanted.x, room.width), shown.width);
        EXPECT_EQ(wxMin(wanted.y, room.height), shown.height);
        EXPECT_TRUE(room.Contains(shown)) << "on the screen";
        const wxRect ownerRect = owner->GetScreenRect();
        const wxPoint ownerMiddle(ownerRect.x + ownerRect.width / 2,
                                  ownerRect.y + ownerRect.height / 2);
        EXPECT_TRUE(shown.Contains(ownerMiddle)) << "over its window";
        if (room.Contains(wxRect(shown).CentreIn(ownerRect))) {
            EXPECT_LE(std::abs(shown.x + shown.width / 2 - ownerMiddle.x), 1);
            EXPECT_LE(std::abs(shown.y + shown.height / 2 - ownerMiddle.y), 1);
        }

        // Moved by the user, it shows again where the user put it.
        log->GetFrame()->Move(shown.GetTopLeft() + wxPoint(10, 10));
        log->ShowFrame(false);
        log->ShowFrame(true);
        uitest::Flush();
        EXPECT_EQ(shown.GetTopLeft() + wxPoint(10, 10), log->GetFrame()->GetScreenPosition());

        log->ShowFrame(false);
        log->DetachOldLog(); // the previous target is not its to delete
        delete log;
        wxLog::SetActiveTarget(previous); // a chain's end puts its own old target back
        owner->Destroy();
        uitest::Flush();
    }
}

} // namespace
