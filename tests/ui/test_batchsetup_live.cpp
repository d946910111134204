// Several devices at once, on a private segment with simulated devices:
// three selected rows get addresses from a range in the list's order, one
// request each, one wait, one rescan and one summary; Undo sends each its
// settings from before.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "modal_helpers.h"
#include "window_fixture.h"

namespace {

using uitest::Click;
using uitest::kLowerOnset;
using uitest::kOnset;
using uitest::kTempo;

BatchSetupDlg *OpenBatchDialog()
{
    for (wxWindow *w : wxTopLevelWindows)
        if (BatchSetupDlg *d = dynamic_cast<BatchSetupDlg *>(w))
            if (d->IsModal())
                return d;
    return nullptr;
}

// The value of one field (" ip=198.18.0.40 ") of a simulator's line.
std::string Field(const std::string &line, const std::string &name)
{
    const size_t at = line.find(" " + name + "=");
    if (at == std::string::npos)
        return "";
    const size_t start = at + name.size() + 2;
    return line.substr(start, line.find(' ', start) - start);
}

class BatchOnSegment : public uitest::WindowOnSegment
{
protected:
    // The STUP requests the simulator received, as serial -> "ip mask", in
    // the order they came.
    std::vector<std::pair<std::string, std::string>> Stups(int sim)
    {
        std::vector<std::pair<std::string, std::string>> stups;
        for (const std::string &line : seg_.SimLines(sim))
            if (line.rfind("RX STUP", 0) == 0)
                stups.emplace_back(Field(line, "serial"),
                                   Field(line, "ip") + " " + Field(line, "mask"));
        return stups;
    }
    void SelectAllRows()
    {
        for (long r = 0; r < a_->list()->GetItemCount(); r++)
            a_->list()->SetItemState(r, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
};

TEST_F(BatchOnSegment, ThreeFromARangeInListOrderThenUndo)
{
    AddAdapter();
    int sim = Sim({"--device", kOnset, "--device", kTempo, "--device", kLowerOnset});
    Search();
    ASSERT_EQ(3, a_->list()->GetItemCount());
    const std::vector<std::string> serials = Column(1); // the list's order
    std::map<std::string, std::vector<std::string>> before;
    for (long r = 0; r < 3; r++)
        before[serials[r]] = Row(r);
    EXPECT_FALSE(a_->undoButton()->IsEnabled()) << "nothing to undo yet";
    SelectAllRows();

    std::vector<std::string> preview;
    std::string prefixMask, prefixFirst;
    wxTheApp->CallAfter([&] {
        BatchSetupDlg *dialog = OpenBatchDialog();
        if (dialog == nullptr) {
            ADD_FAILURE() << "the batch dialog is not open";
            return;
        }
        BatchSetupDlg_test_access d(dialog);
        // The first address with its prefix length fills the mask box.
        d.startText()->SetValue("198.18.0.40/25");
        prefixMask = d.maskText()->GetValue().ToStdString();
        if (d.previewList()->GetItemCount() > 0)
            prefixFirst = d.previewList()->GetItemText(0, 3).ToStdString();
        d.startText()->SetValue("198.18.0.40");
        d.maskText()->SetValue("255.255.255.0");
        for (long r = 0; r < d.previewList()->GetItemCount(); r++)
            preview.push_back(d.previewList()->GetItemText(r, 1).ToStdString() + " " +
                              d.previewList()->GetItemText(r, 3).ToStdString());
        Click(d.okButton());
    });
    a_->DoEdit();
    EXPECT_EQ(nullptr, OpenBatchDialog());
    EXPECT_EQ(wxString("Waiting for 3 devices to take their new settings: 5 s"),
              a_->progressText()->GetLabel());
    WaitUntilIdle(); // the one wait, then the one rescan

    const std::vector<std::string> expectedPreview = {serials[0] + " 198.18.0.40/24",
                                                      serials[1] + " 198.18.0.41/24",
                                                      serials[2] + " 198.18.0.42/24"};
    EXPECT_EQ(expectedPreview, preview);
    EXPECT_EQ("255.255.255.128", prefixMask);
    EXPECT_EQ("198.18.0.40/25", prefixFirst);
    const std::vector<std::pair<std::string, std::string>> sent = {
        {serials[0], "198.18.0.40 255.255.255.0"},
        {serials[1], "198.18.0.41 255.255.255.0"},
        {serials[2], "198.18.0.42 255.255.255.0"}};
    EXPECT_EQ(sent, Stups(sim));
    EXPECT_EQ(2, SimLinesWith(sim, "RX DISC"));
    ASSERT_EQ(1u, boxes_.messages.size());
    EXPECT_EQ(wxString("3 of 3 devices set."), boxes_.messages[0]);
    EXPECT_TRUE(a_->undoButton()->IsEnabled());

    // Undo as Ctrl+Z gives it: the frame's undo command.
    wxCommandEvent undo(wxEVT_MENU, wxID_UNDO);
    window_->GetEventHandler()->ProcessEvent(undo);
    WaitUntilIdle();
    const std::vector<std::pair<std::string, std::string>> stups = Stups(sim);
    ASSERT_EQ(6u, stups.size());
    for (size_t i = 3; i < 6; i++) {
        const std::vector<std::string> &was = before[stups[i].first];
        ASSERT_EQ(6u, was.size()) << stups[i].first;
        EXPECT_EQ(was[4] + " " + was[5], stups[i].second) << stups[i].first;
    }
    for (long r = 0; r < 3; r++)
        EXPECT_EQ(before[Row(r)[1]], Row(r)) << "row " << r;
    EXPECT_EQ(3, SimLinesWith(sim, "RX DISC"));
    ASSERT_EQ(2u, boxes_.messages.size());
    EXPECT_EQ(wxString("3 of 3 devices set."), boxes_.messages[1]);
    EXPECT_FALSE(a_->undoButton()->IsEnabled()) << "an undo is not undone";
}

} // namespace
