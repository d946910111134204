// Selecting rows as a user does, with the mouse and the keyboard through
// the system's input queue: every way of selecting several rows enables
// Edit and the row menu's "Edit...".  On Windows a Shift range arrives as
// a notification of its own, which the toolkit does not turn into events.
// And what the listed rows enable: Export.
#include <gtest/gtest.h>
#include <string.h>
#include <wx/uiaction.h>

#include <memory>
#include <vector>

#include "scripted_window.h"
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

scan_status Quiet()
{
    scan_status end;
    memset(&end, 0, sizeof end);
    end.state = SCAN_ENDED_QUIET;
    return end;
}

class SelectionByInput : public uitest::ScriptedWindow
{
protected:
    void SetUp() override
    {
        ScriptedWindow::SetUp();
        SearchScripted({Device("0012AB01", 11), Device("0012AB02", 12), Device("0012AB03", 13),
                        Device("0012AB04", 14)},
                       Quiet());
        window_->Raise();
        uitest::RunLoopFor(200);
        ASSERT_EQ(4, a_->list()->GetItemCount());
    }

    // The middle of a row's first cell, on the screen.
    wxPoint RowOnScreen(long row)
    {
        wxRect rect;
        EXPECT_TRUE(a_->list()->GetItemRect(row, rect));
        return a_->list()->ClientToScreen(wxPoint(rect.x + 20, rect.y + rect.height / 2));
    }

    void Click(long row, int modifiers = wxMOD_NONE)
    {
        if (modifiers != wxMOD_NONE)
            sim_.KeyDown(WXK_SHIFT);
        sim_.MouseMove(RowOnScreen(row));
        uitest::RunLoopFor(50);
        sim_.MouseClick();
        uitest::RunLoopFor(50);
        if (modifiers != wxMOD_NONE)
            sim_.KeyUp(WXK_SHIFT);
        uitest::RunLoopFor(50);
    }

    long SelectedCount() { return a_->list()->GetSelectedItemCount(); }

    // Edit and the row menu's "Edit..." are enabled once the input has
    // been handled.
    void ExpectEditEnabled(const char *how)
    {
        EXPECT_TRUE(uitest::RunLoopUntil([this] { return a_->editButton()->IsEnabled(); }, 3000))
            << how << ": Edit stays disabled with " << SelectedCount() << " rows selected";
        std::unique_ptr<wxMenu> menu(a_->CreateRowMenu());
        EXPECT_TRUE(menu->IsEnabled(wxID_EDIT)) << how;
    }

    wxUIActionSimulator sim_;
    testutil::Watchdog dog_{60, "selection by input"};
};

TEST_F(SelectionByInput, ShiftClickRangeEnablesEdit)
{
#ifdef __WXMSW__
    // Under Wine the simulated Shift does not reach the list with a
    // simulated click (one row ends up selected); Shift+Down below takes
    // the same range path there.
    GTEST_SKIP() << "simulated Shift+click not delivered under Wine";
#endif
    Click(0);
    ASSERT_TRUE(uitest::RunLoopUntil([this] { return SelectedCount() == 1; }, 3000))
        << "the click did not reach the list";
    Click(2, wxMOD_SHIFT);
    ASSERT_TRUE(uitest::RunLoopUntil([this] { return SelectedCount() == 3; }, 3000))
        << SelectedCount() << " rows selected";
    ExpectEditEnabled("Shift+click");
}

TEST_F(SelectionByInput, ShiftDownRangeEnablesEdit)
{
    Click(0);
    ASSERT_TRUE(uitest::RunLoopUntil([this] { return SelectedCount() == 1; }, 3000))
        << "the click did not reach the list";
    for (int step = 0; step < 2; step++) {
        sim_.Char(WXK_DOWN, wxMOD_SHIFT);
        uitest::RunLoopFor(50);
    }
    ASSERT_TRUE(uitest::RunLoopUntil([this] { return SelectedCount() == 3; }, 3000))
        << SelectedCount() << " rows selected";
    ExpectEditEnabled("Shift+Down");
}

class ListedRows : public uitest::ScriptedWindow
{
};

// Export saves the listed rows: it is enabled only while the list shows
// one, whether rows came from a search or a filter hid or showed them.
TEST_F(ListedRows, ExportOnlyWhileARowIsListed)
{
    EXPECT_FALSE(a_->exportButton()->IsEnabled()) << "a fresh window lists nothing";
    SearchScripted({}, Quiet());
    EXPECT_FALSE(a_->exportButton()->IsEnabled()) << "a search that found nothing";
    SearchScripted({Device("0012AB01", 11), Device("0012AB02", 12)}, Quiet());
    ASSERT_EQ(2, a_->list()->GetItemCount());
    EXPECT_TRUE(a_->exportButton()->IsEnabled());
    a_->serialText()->SetValue("FFFFFF");
    uitest::Flush();
    ASSERT_EQ(0, a_->list()->GetItemCount());
    EXPECT_FALSE(a_->exportButton()->IsEnabled()) << "the filter hides every row";
    a_->serialText()->SetValue("AB02");
    uitest::Flush();
    ASSERT_EQ(1, a_->list()->GetItemCount());
    EXPECT_TRUE(a_->exportButton()->IsEnabled());
}

} // namespace
