// The device list's texts for other programs: the clipboard's text, the
// export files (its filters and orders are tested without a display in
// tests/windowlogic), and the lines and boxes around a search.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "listforms.h"
#include "listrecords.h"
#include "logic/devicerows.h"
#include "ui/filereplace.h"
#include "ui/listtext.h"
#include "ui/searchprogress.h"

namespace {

using listtest::Fill;
using listtest::Found;
using listtest::kAll;

// ---- Copies and exports ----------------------------------------------------------------

TEST(ListText, CopiesAreTabSeparatedWithAHeading)
{
    // Fill adds ONSET first, but the list's own order makes the second device row 0. The numbers
    // passed to RowsAsTabText and ColumnOfRows are rows of the list, not positions in the Fill
    // call.
    DeviceRows rows;
    Fill(rows, {Found("ONSET", "0012AB34", "02:00:5e:10:00:0a", 0, "198.18.0.10", "255.255.255.0"),
                Found("FAR\tCHANT4", "0012AB35", "02:00:5e:10:00:0b", 1, "198.18.0.11",
                      "255.255.0.0", "zmeth1")});
    // The tab inside the product name comes out as a question mark. Left in, it would split the
    // cell and shift the later columns of that line by one.
    EXPECT_EQ(wxString("Product\tSerial\tMAC\tDHCP\tIPv4\tMask\tAdapter\n"
                       "FAR?CHANT4\t0012AB35\t02:00:5e:10:00:0b\tYes\t198.18.0.11\t255.255.0.0\t"
                       "zmeth1\n"
                       "ONSET\t0012AB34\t02:00:5e:10:00:0a\tNo\t198.18.0.10\t255.255.255.0\t"
                       "zmeth0\n"),
              RowsAsTabText(rows, {0, 1}));
    // Row 7 does not exist with two devices. It is passed over, and the heading is still written.
    EXPECT_EQ(wxString("Product\tSerial\tMAC\tDHCP\tIPv4\tMask\tAdapter\n"),
              RowsAsTabText(rows, {7}));
    // A column copy has no heading, and each value ends in a line feed, a single one included.
    EXPECT_EQ(wxString("02:00:5e:10:00:0a\n"), ColumnOfRows(rows, {1}, s_macColumn));
    EXPECT_EQ(wxString("198.18.0.11\n198.18.0.10\n"), ColumnOfRows(rows, {0, 1}, s_ipColumn));
}

// A cell that begins with = or @ gets an apostrophe in front, so that a spreadsheet takes it as
// text instead of working it out. The apostrophes further inside the product stay as they are.
TEST(ListText, CopiesDefuseFormulasAsExportsDo)
{
    DeviceRows rows;
    Fill(rows, {Found("=cmd|'/C calc'!A", "0012AB34", "02:00:5e:10:00:0a", 0, "198.18.0.10",
                      "255.255.255.0", "@zm")});
    EXPECT_EQ(wxString("Product\tSerial\tMAC\tDHCP\tIPv4\tMask\tAdapter\n"
                       "'=cmd|'/C calc'!A\t0012AB34\t02:00:5e:10:00:0a\tNo\t198.18.0.10\t"
                       "255.255.255.0\t'@zm\n"),
              RowsAsTabText(rows, {0}));
    // Column 0 is the product and column 6 the adapter, so the single-column copy must put in the
    // apostrophe just as the whole-row copy does.
    EXPECT_EQ(wxString("'=cmd|'/C calc'!A\n"), ColumnOfRows(rows, {0}, 0));
    EXPECT_EQ(wxString("'@zm\n"), ColumnOfRows(rows, {0}, 6));
    // The export's cell is the same.
    EXPECT_NE(std::string::npos, ExportText(rows, ExportForm::Csv).find("\n'=cmd|'/C calc'!A,"));
}

TEST(ListText, ExportsWriteZmifctlsForms)
{
    DeviceRows rows;
    Fill(rows, {Found("ONSET", "0012AB34", "02:00:5e:10:00:0a", 0, "198.18.0.10", "255.255.255.0"),
                Found("=KX2", "0012AB35", "02:00:5e:10:00:0b", 1, "198.18.0.11", "255.255.0.0",
                      "zmeth1")});
    // Written by hand from zmifctl's forms: the rows' order, the adapter
    // last, a formula defused.
    EXPECT_EQ("product,serial,mac,dhcp,ip,netmask,broadcast,interface\n"
              "'=KX2,0012AB35,02:00:5e:10:00:0b,yes,198.18.0.11,255.255.0.0,,zmeth1\n"
              "ONSET,0012AB34,02:00:5e:10:00:0a,no,198.18.0.10,255.255.255.0,,zmeth0\n",
              ExportText(rows, ExportForm::Csv));
    // Records keep the order of Fill while the rows are sorted, so record 1 (=KX2) comes before
    // record 0 here. The JSON is compared with the output of DeviceListJson for the same devices,
    // whereas the CSV above is spelled out.
    std::vector<zmtools::DeviceRow> same = {{rows.Records()[1].device, "zmeth1"},
                                            {rows.Records()[0].device, "zmeth0"}};
    EXPECT_EQ(zmtools::DeviceListJson(same), ExportText(rows, ExportForm::Json));

    // Only the rows shown, in their order.
    rows.ShowAll([](const device_info &d) { return strcmp(d.serial, "0012AB34") == 0; });
    EXPECT_EQ("product,serial,mac,dhcp,ip,netmask,broadcast,interface\n"
              "ONSET,0012AB34,02:00:5e:10:00:0a,no,198.18.0.10,255.255.255.0,,zmeth0\n",
              ExportText(rows, ExportForm::Csv));

    // The path's ending decides the form, in upper or lower case, and outranks the choice:
    // list.csv with choice 1 is still Csv. With no ending, or another one such as .txt, the choice
    // counts: 0 is Csv, 1 is Json.
    struct FormCase {
        const char *path;
        int choice;
        ExportForm form;
    };
    const FormCase kForms[] = {
        {"/tmp/list.json", 0, ExportForm::Json}, {"/tmp/list.JSON", 0, ExportForm::Json},
        {"/tmp/list.csv", 1, ExportForm::Csv},   {"/tmp/list", 1, ExportForm::Json},
        {"/tmp/list", 0, ExportForm::Csv},       {"/tmp/list.txt", 1, ExportForm::Json},
    };
    for (const FormCase &c : kForms)
        EXPECT_EQ(c.form, ExportFormFor(c.path, c.choice)) << c.path;
}

// ---- Writing an export whole -----------------------------------------------------------

// A fresh folder, removed with what is in it at the end.
class FolderForFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char name[] = "/tmp/zmifsetup-export-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(name));
        folder_ = name;
    }
    void TearDown() override
    {
        // rmdir removes a folder only when it is empty, so the files go first. unlink does not
        // remove folders: a test that makes a subfolder has to remove it itself.
        for (const std::string &entry : Entries())
            unlink((folder_ + "/" + entry).c_str());
        rmdir(folder_.c_str());
    }

    std::string At(const char *name) const { return folder_ + "/" + name; }

    // Just the two dot entries are left out, so a temporary file left behind by WriteFileWhole
    // shows up here, even one with a hidden name. The names are sorted because readdir gives them
    // in no set order.
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        DIR *dir = opendir(folder_.c_str());
        if (dir == nullptr)
            return names;
        while (const dirent *entry = readdir(dir))
            if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
                names.push_back(entry->d_name);
        closedir(dir);
        std::sort(names.begin(), names.end());
        return names;
    }

    // A failed ASSERT leaves Put alone, not the test that called it; the test runs on with the
    // failure recorded.
    static void Put(const std::string &path, const std::string &bytes)
    {
        FILE *file = fopen(path.c_str(), "wb");
        ASSERT_NE(nullptr, file);
        fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);
    }

    // A file that cannot be opened reads as "(none)", which keeps it apart from an empty file.
    static std::string Got(const std::string &path)
    {
        std::string bytes;
        FILE *file = fopen(path.c_str(), "rb");
        if (file == nullptr)
            return "(none)";
        char buffer[4096];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, file)) > 0)
            bytes.append(buffer, got);
        fclose(file);
        return bytes;
    }

    std::string folder_;
};

TEST_F(FolderForFiles, AnExportReplacesTheFileWhole)
{
    std::string error;
    ASSERT_TRUE(WriteFileWhole(At("new.csv"), "a,b\n", &error)) << error;
    EXPECT_EQ("a,b\n", Got(At("new.csv")));

    // An old file is replaced, keeping its permission bits.
    Put(At("old.csv"), "old contents, longer than the new\n");
    // chmod is not subject to the umask, so the old file has exactly 0640 before it is replaced,
    // whatever the environment of the test run.
    ASSERT_EQ(0, chmod(At("old.csv").c_str(), 0640));
    ASSERT_TRUE(WriteFileWhole(At("old.csv"), "new\n", &error)) << error;
    EXPECT_EQ("new\n", Got(At("old.csv")));
    struct stat st;
    ASSERT_EQ(0, stat(At("old.csv").c_str(), &st));
    EXPECT_EQ(0640u, st.st_mode & 07777u);
    // The exact list of names also shows that no temporary file stays behind after a success.
    EXPECT_EQ((std::vector<std::string>{"new.csv", "old.csv"}), Entries());
}

TEST_F(FolderForFiles, ALinkAtTheTargetIsReplacedNotFollowed)
{
    Put(At("precious"), "not to be touched\n");
    ASSERT_EQ(0, symlink(At("precious").c_str(), At("list.csv").c_str()));
    std::string error;
    ASSERT_TRUE(WriteFileWhole(At("list.csv"), "a,b\n", &error)) << error;
    EXPECT_EQ("not to be touched\n", Got(At("precious")));
    struct stat st;
    // lstat looks at the name itself. stat would follow a link and report a regular file even if
    // the link were still there.
    ASSERT_EQ(0, lstat(At("list.csv").c_str(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ("a,b\n", Got(At("list.csv")));
}

TEST_F(FolderForFiles, AFailedWriteLeavesTheOldFileAndNoOther)
{
    Put(At("list.csv"), "the old list\n");
    // The file size limit makes the write itself fail part-way (EFBIG).
    struct rlimit old_limit;
    ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &old_limit));
    struct rlimit small = old_limit;
    // Only the soft limit is lowered. A process may raise that again up to the hard limit without
    // privileges, which the restore below depends on.
    small.rlim_cur = 4096;
    // By default SIGXFSZ ends the process. With the signal ignored, the write past the limit
    // returns EFBIG instead.
    void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
    std::string error;
    // 64 KiB against a limit of 4 KiB: the failure comes after the first bytes are written, not on
    // opening the file.
    const bool written = WriteFileWhole(At("list.csv"), std::string(64 * 1024, 'x'), &error);
    // The limit holds for the whole process, so it is lifted before the first expectation, whose
    // output may itself go to a file.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);

    EXPECT_FALSE(written);
    // The text is that of the failed write, so the clean-up after it must not replace the error.
    EXPECT_EQ(strerror(EFBIG), error);
    EXPECT_EQ("the old list\n", Got(At("list.csv")));
    EXPECT_EQ(std::vector<std::string>{"list.csv"}, Entries());

    // No folder to write in: nothing is made.
    EXPECT_FALSE(WriteFileWhole(At("missing/list.csv"), "a\n", &error));
    EXPECT_EQ(strerror(ENOENT), error);
    // A folder in the way: the temporary file goes again.
    ASSERT_EQ(0, mkdir(At("folder").c_str(), 0755));
    EXPECT_FALSE(WriteFileWhole(At("folder"), "a\n", &error));
    EXPECT_EQ((std::vector<std::string>{"folder", "list.csv"}), Entries());
    // TearDown's unlink would leave this folder in place, and its rmdir would then fail.
    rmdir(At("folder").c_str());
}

// ---- The lines and boxes of a search ---------------------------------------------------

TEST(SearchLines, ResultAndCounts)
{
    struct Case {
        int devices, adapters;
        long long ms;
        const char *text;
    };
    // Times round to the nearest tenth, halves up: 5249 ms gives 5.2 and 5250 ms gives 5.3.
    // Formatting 5.25 with %.1f would usually give 5.2, as that value is an exact tie and goes to
    // the even digit. The singular is for 1 alone; 0 takes the plural.
    const Case kCases[] = {
        {6, 1, 5200, "6 devices on 1 adapter, 5.2 s"},
        {1, 2, 5249, "1 device on 2 adapters, 5.2 s"},
        {0, 1, 5250, "0 devices on 1 adapter, 5.3 s"},
        {10000, 3, 30000, "10000 devices on 3 adapters, 30.0 s"},
        {2, 0, 40, "2 devices on 0 adapters, 0.0 s"},
    };
    for (const Case &c : kCases)
        EXPECT_EQ(wxString(c.text), SearchResultText(c.devices, c.adapters, c.ms));

    EXPECT_EQ(wxString("9 found, 2 shown"), ShownCountText(9, 2));
    // The time left is given in ms and rounded up to whole seconds: 3100 ms shows as 4 s.
    EXPECT_EQ(wxString("Searching: 9 found, 2 shown, 4 s left"),
              FilteredScanProgressText(9, 2, 3100));
    const std::string result = "9 devices on 1 adapter, 5.2 s";
    // The flag, not a difference between the two counts, decides whether the counts are added.
    // With no result yet, as in the last case, they stand alone without the "; ".
    EXPECT_EQ(result, IdleLineText(result, false, 9, 9));
    EXPECT_EQ(wxString("9 devices on 1 adapter, 5.2 s; 9 found, 2 shown"),
              IdleLineText(result, true, 9, 2));
    EXPECT_EQ(wxString("9 found, 0 shown"), IdleLineText("", true, 9, 0));
}

// A search that found nothing while adapters had no link names them and
// the likely causes; with devices found the link says nothing.
TEST(SearchLines, DeadLinkBox)
{
    // Zeroed first, so that the fields the test does not set have a known value.
    scan_status quiet;
    memset(&quiet, 0, sizeof quiet);
    quiet.state = SCAN_ENDED_QUIET;
    const std::string link = "zmeth0: no link: is the cable plugged in?";
    std::vector<Notice> notices = SearchEndNotices(quiet, "", 0, 0, link);
    ASSERT_EQ(1u, notices.size());
    EXPECT_EQ(wxString("No products found on network!\n\n"
                       "zmeth0: no link: is the cable plugged in?\n\n"
                       "Likely causes: a cable that is unplugged or broken, a switch or device "
                       "that is switched off, or an adapter that is switched off."),
              notices[0].text);
    EXPECT_TRUE(notices[0].style & wxICON_WARNING);

    // Two adapters without a link still give one box, with their lines directly below each other.
    notices = SearchEndNotices(quiet, "", 0, 0,
                               link + "\nzmeth1: no link: is the cable "
                                      "plugged in?");
    ASSERT_EQ(1u, notices.size());
    EXPECT_TRUE(notices[0].text.Contains("?\nzmeth1: no link")) << notices[0].text;

    notices = SearchEndNotices(quiet, "", 2, 2, link);
    EXPECT_TRUE(notices.empty());
    // With no link line the list of likely causes goes too, and the plain sentence is left.
    notices = SearchEndNotices(quiet, "", 0, 0, "");
    ASSERT_EQ(1u, notices.size());
    EXPECT_EQ(wxString("No products found on network!"), notices[0].text);
}

} // namespace
