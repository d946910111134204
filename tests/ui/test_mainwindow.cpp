// The main window as the program opens it: size, title, style, the
// initial state of every control, the log window and closing.
#include <gtest/gtest.h>
#include <wx/listctrl.h>
#include <wx/log.h>

#include "ui_access.h"

namespace {

zmifsetupdlg *ProgramWindow()
{
    return wxDynamicCast(wxTheApp->GetTopWindow(), zmifsetupdlg);
}

void SendCheckbox(wxCheckBox *box, bool ticked)
{
    box->SetValue(ticked);
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetEventObject(box);
    event.SetInt(ticked ? 1 : 0);
    box->GetEventHandler()->ProcessEvent(event);
}

// Resizable and maximisable: 600 x 500 (at 96 dpi, scaled with the
// screen) is where it starts and the smallest it gets.
TEST(MainWindow, OpensResizableWithTitleAndIcon)
{
    zmifsetupdlg *w = ProgramWindow();
    ASSERT_NE(nullptr, w);
    EXPECT_TRUE(w->IsShown());
    EXPECT_EQ(wxString("ZELMOR - Vextra Admin Ethernet Setup - v1.2.0"), w->GetTitle());
    EXPECT_EQ(w->FromDIP(wxSize(600, 500)), w->GetSize());
    EXPECT_EQ(w->FromDIP(wxSize(600, 500)), w->GetMinSize());
    long style = w->GetWindowStyleFlag();
    EXPECT_TRUE(style & wxRESIZE_BORDER);
    EXPECT_TRUE(style & wxMAXIMIZE_BOX);
    EXPECT_TRUE(style & wxMINIMIZE_BOX);
    EXPECT_TRUE(style & wxCLOSE_BOX);
    ASSERT_EQ(1u, w->GetIcons().GetIconCount());
    EXPECT_TRUE(w->GetIcons().GetIconByIndex(0).IsOk());
    EXPECT_EQ(*wxWHITE, w->GetBackgroundColour());
}

TEST(MainWindow, StartsWithEmptyListAndDefaultFilters)
{
    zmifsetupdlg_test_access a(ProgramWindow());
    EXPECT_TRUE(a.devices().empty());
    EXPECT_EQ(Activity::Idle, a.activity());
    EXPECT_EQ(-1, a.selected());
    EXPECT_FALSE(a.timer().IsRunning());
    EXPECT_FALSE(a.stepTimer().IsRunning());

    const char *const products[] = {"All Products", "ZELMOR FAR CHANT2", "ZELMOR FAR CHANT4",
                                    "ZELMOR ONSET", "ZELMOR TEMPO", "ZELMOR VORTEX",
                                    "ZELMOR KX2"};
    ASSERT_EQ(7u, a.productCombo()->GetCount());
    for (unsigned i = 0; i < 7; i++)
        EXPECT_EQ(wxString(products[i]), a.productCombo()->GetString(i));
    EXPECT_EQ(0, a.productCombo()->GetSelection());
    EXPECT_EQ(wxString("All Products"), a.productCombo()->GetValue());
    // A typed text would filter nothing: only an entry can be chosen.
    EXPECT_TRUE(a.productCombo()->HasFlag(wxCB_READONLY));
    EXPECT_EQ(wxString(), a.serialText()->GetValue());
    EXPECT_EQ(wxString(), a.macText()->GetValue());

    EXPECT_TRUE(a.searchButton()->IsEnabled());
    EXPECT_FALSE(a.editButton()->IsEnabled());
    EXPECT_EQ(wxSize(86, 24), a.searchButton()->GetSize());
    EXPECT_EQ(wxString("View Log"), a.viewLogCheck()->GetLabel());
    EXPECT_FALSE(a.viewLogCheck()->GetValue());
    EXPECT_FALSE(a.logWindow()->GetFrame()->IsShown());

    // The progress line is empty and Stop hidden until something runs; the
    // line lies in the band left of Search, Stop beside Search.
    EXPECT_EQ(wxString(), a.progressText()->GetLabel());
    EXPECT_FALSE(a.stopButton()->IsShown());
    EXPECT_EQ(wxSize(86, 24), a.stopButton()->GetSize());
    EXPECT_EQ(a.searchButton()->GetParent(), a.progressText()->GetParent());
    EXPECT_LT(a.progressText()->GetRect().GetRight(), a.searchButton()->GetRect().GetLeft());
    EXPECT_GT(a.progressText()->GetRect().GetTop(),
              a.serialText()->GetRect().GetBottom());
}

TEST(MainWindow, ListHasSevenReportColumns)
{
    zmifsetupdlg_test_access a(ProgramWindow());
    wxListCtrl *list = a.list();
    EXPECT_TRUE(list->HasFlag(wxLC_REPORT));
    // Several rows may be selected: for copying, and Edit sets them up at once.
    EXPECT_FALSE(list->HasFlag(wxLC_SINGLE_SEL));
    EXPECT_EQ(0, list->GetItemCount());
    struct Column {
        const char *heading;
        int width;
        const char *typical; // must be readable in full
    };
    const Column columns[] = {{"Product", 100, "FAR CHANT4"},   {"Serial", 70, "0E000318"},
                              {"MAC", 110, "02:00:5e:10:00:00"}, {"DHCP", 50, "Yes"},
                              {"IPv4", 100, "198.18.100.100"},  {"Mask", 100, "255.255.255.0"},
                              {"Adapter", 70, "zmeth0"}};
    ASSERT_EQ(7, list->GetColumnCount());
    for (int i = 0; i < 7; i++) {
        wxListItem item;
        item.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_WIDTH | wxLIST_MASK_FORMAT);
        ASSERT_TRUE(list->GetColumn(i, item));
        EXPECT_EQ(wxString(columns[i].heading), item.GetText());
        EXPECT_GE(list->GetColumnWidth(i), columns[i].width);
        EXPECT_GT(list->GetColumnWidth(i), list->GetTextExtent(columns[i].typical).x);
        EXPECT_EQ(wxLIST_FORMAT_LEFT, item.GetAlign());
    }
}

TEST(MainWindow, ViewLogShowsAndHidesTheLogWindow)
{
    zmifsetupdlg_test_access a(ProgramWindow());
    wxFrame *logFrame = a.logWindow()->GetFrame();
    EXPECT_EQ(wxString("Log"), logFrame->GetTitle());

    SendCheckbox(a.viewLogCheck(), true);
    EXPECT_TRUE(logFrame->IsShown());
    SendCheckbox(a.viewLogCheck(), false);
    EXPECT_FALSE(logFrame->IsShown());
}

// Closing the log window by its own close box hides it and clears the tick,
// so that the next tick shows it again.
TEST(MainWindow, ViewLogFollowsTheLogWindowsOwnClose)
{
    zmifsetupdlg_test_access a(ProgramWindow());
    wxFrame *logFrame = a.logWindow()->GetFrame();
    SendCheckbox(a.viewLogCheck(), true);
    ASSERT_TRUE(logFrame->IsShown());

    EXPECT_TRUE(logFrame->Close(false)); // what the close box does
    EXPECT_FALSE(logFrame->IsShown());
    EXPECT_FALSE(a.viewLogCheck()->GetValue());

    SendCheckbox(a.viewLogCheck(), true);
    EXPECT_TRUE(logFrame->IsShown());
    SendCheckbox(a.viewLogCheck(), false);
    EXPECT_FALSE(logFrame->IsShown());
}

// Closing asks nothing and destroys the window (and with it the log frame).
TEST(MainWindow, CloseDestroysWithoutAsking)
{
    wxLog *previousTarget = wxLog::GetActiveTarget();
    zmifsetupdlg *w = new zmifsetupdlg(NULL, wxID_ANY, "second", wxDefaultPosition,
                                       wxSize(600, 500), wxCAPTION | wxCLOSE_BOX);
    zmifsetupdlg_test_access a(w);
    w->Show();
    SendCheckbox(a.viewLogCheck(), true);
    wxWindowID logFrameId = a.logWindow()->GetFrame()->GetId();
    wxWindowID id = w->GetId();

    EXPECT_TRUE(w->Close(false));
    wxTheApp->ProcessIdle(); // deletes windows destroyed in the meantime
    EXPECT_EQ(nullptr, wxWindow::FindWindowById(id));
    EXPECT_EQ(nullptr, wxWindow::FindWindowById(logFrameId));
    wxLog::SetActiveTarget(previousTarget);
}

} // namespace
