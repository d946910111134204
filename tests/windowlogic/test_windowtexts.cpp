// The window's texts have one home (logic/windowtexts.h): no other file of
// the window's code spells one of them out, so that translation marks them
// in one pass and a change of wording is one change.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "logic/windowtexts.h"

namespace {

std::string ReadSource(const std::string &relative)
{
    std::ifstream in(std::string(ZM_SOURCE_DIR) + "/" + relative);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The files that show what the texts say.
const char *const kWindowFiles[] = {
    "src/window/ui/zmifsetupdlg.cpp",   "src/window/ui/zmifsetuplayout.cpp",
    "src/window/ui/zmifsetuplist.cpp",  "src/window/ui/zmifsetupedits.cpp",
    "src/window/ui/searchprogress.cpp", "src/window/ui/batchsetup.cpp",
    "src/window/logic/progresstext.cpp", "src/window/logic/searchend.cpp",
    "src/window/logic/batchplan.cpp",   "src/window/logic/setupflow.cpp",
    "src/window/ui/zmifsetupeditdlg.cpp", "src/window/ui/batchsetupdlg.cpp",
    "src/window/ui/setupreview.cpp",    "src/window/ui/segmentchoice.cpp",
    "src/window/ui/messagebox.cpp",     "src/window/ui/capturerights.cpp",
};

TEST(WindowTexts, SpelledOutOnlyInTheirHome)
{
    const char *const kTexts[] = {
        wintext::kSegmentTip,   wintext::kExportTip,     wintext::kScanProgress,
        wintext::kSearchResult, wintext::kSettleProgress, wintext::kLikelyCauses,
        wintext::kBatchSet,     wintext::kNotSent,        wintext::kNothingFound,
        wintext::kSetupFailed,  wintext::kExportTitle,    wintext::kNoAdapter,
        wintext::kInvalidIp,    wintext::kDhcpForAll,     wintext::kSendAnyway,
        wintext::kThisComputer, wintext::kColumnNewIp,    wintext::kCannotBeSent,
    };
    for (const char *file : kWindowFiles) {
        const std::string source = ReadSource(file);
        ASSERT_FALSE(source.empty()) << file;
        for (const char *text : kTexts)
            EXPECT_EQ(std::string::npos, source.find(std::string("\"") + text + "\""))
                << file << " spells out \"" << text << "\"";
    }
}

// The original program's words stay word for word; the window's own are
// marked for translation in the header itself.
TEST(WindowTexts, OwnTextsAreMarkedTheOriginalsAreNot)
{
    const std::string header = ReadSource("src/window/logic/windowtexts.h");
    ASSERT_FALSE(header.empty());
    EXPECT_NE(std::string::npos, header.find("kScanProgress[] = ZM_TEXT(\""));
    EXPECT_NE(std::string::npos, header.find("kSetupFailed[] = \"Failed to set new IP settings !\""));
    EXPECT_NE(std::string::npos,
              header.find("kNothingFound[] = \"No products found on network!\""));
}

TEST(WindowTexts, FilledAsPrintfFillsThem)
{
    EXPECT_EQ("3 of 4 devices set.", TextF(wintext::kBatchSet, 3, 4));
    EXPECT_EQ("", TextF("%s", ""));
    const std::string longText(5000, 'x');
    EXPECT_EQ(longText, TextF("%s", longText.c_str()));
}

} // namespace
