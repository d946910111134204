// Several sites in one zmifctl command: the sites file and its bounds,
// listings with a site column written to the byte, a plan's rows given to
// their sites, and the exit status of all sites together.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "devlink.h"
#include "format.h"
#include "plan.h"
#include "sites.h"
#include "sites_run.h"

namespace {

using zmifctl::Command;
using zmifctl::Format;
using zmifctl::SiteEnd;

// ---- The sites file ------------------------------------------------------------------

TEST(ZmifctlSites, ReadsOneHostALineWithComments) {
  std::vector<std::string> sites;
  std::string error;
  // A comment may follow a host, and the blanks before it go with it. The last host has no line
  // end and must still be read.
  ASSERT_TRUE(zmifctl::ReadSites("fleet.txt",
                                 "# the north region\r\n"
                                 "\n"
                                 "  site1  \n"
                                 "admin@198.18.2.1:2222   # the depot\r\n"
                                 "\t[fe80::1]:22\n"
                                 "   # nothing here\n"
                                 "site-2.example",  // no line end
                                 &sites, &error))
      << error;
  EXPECT_EQ((std::vector<std::string>{"site1", "admin@198.18.2.1:2222", "[fe80::1]:22",
                                      "site-2.example"}),
            sites);
}

TEST(ZmifctlSites, BadFilesAreRefusedWithTheLine) {
  // One byte over the limit for a line, so this line is refused for its length although its
  // letters alone could make a host name.
  const std::string long_line(zmifctl::kMaxSiteLineBytes + 1, 'a');
  std::string too_many;
  // The loop runs up to and including kMaxSites, which gives 1025 names, h0 to h1024. They all
  // differ, so the list is refused for its length and not for a name given twice.
  for (size_t i = 0; i <= zmifctl::kMaxSites; i++) too_many += "h" + std::to_string(i) + "\n";
  struct Case {
    std::string text;
    const char* error;
  };
  // Each error is only the beginning of the message, so the wording after it may change freely.
  // Entries with a blank, a semicolon, a comma or a leading dash are no hosts; a dash in front
  // would read as an option on a command line. The text with a zero byte gives its length, 6 + 7 =
  // 13, because a std::string made from the bare literal would end at that byte; the message shows
  // the byte as '?'. A repeated site is reported on its second line, 3, and points back to the
  // first, 1.
  const Case kCases[] = {
      {"site1\nsite 2\n", "fleet.txt:2: 'site 2': not a host (HOST, USER@HOST or USER@HOST:PORT"},
      {"site1\n-oProxyCommand=sh\n", "fleet.txt:2: '-oProxyCommand=sh': not a host"},
      {"site1;reboot\n", "fleet.txt:1: 'site1;reboot': not a host"},
      {"a,b\n", "fleet.txt:1: 'a,b': not a host"},
      {"site1:0\n", "fleet.txt:1: 'site1:0': not a host"},
      {"root@site1\n#\nroot@site1 # again\n", "fleet.txt:3: 'root@site1' is named twice (line 1)"},
      {"site1\n" + long_line + "\n", "fleet.txt:2: longer than 1024 bytes"},
      // A long comment is still a long line: the bound is on what is held.
      {"#" + long_line + "\nsite1\n", "fleet.txt:1: longer than 1024 bytes"},
      {std::string("site1\nsi\0te2\n", 13), "fleet.txt:2: 'si?te2': not a host"},
      {too_many, "fleet.txt:1025: more than 1024 sites: split the list"},
      {"", "fleet.txt: no site (one [USER@]HOST[:PORT] a line)"},
      {"# only a comment\n\n", "fleet.txt: no site"},
  };
  for (const Case& c : kCases) {
    // The entry left over from before must be gone after a refusal, so a caller cannot go on with
    // an older list.
    std::vector<std::string> sites = {"left over"};
    std::string error;
    EXPECT_FALSE(zmifctl::ReadSites("fleet.txt", c.text, &sites, &error)) << c.error;
    // Position 0 means the message begins with the expected text. Text found further on, or not at
    // all, fails.
    EXPECT_EQ(0u, error.find(c.error)) << "got: " << error;
    EXPECT_TRUE(sites.empty()) << c.error;
  }
  // Exactly the most sites is taken.
  std::string most = too_many.substr(0, too_many.rfind("h1024\n"));
  std::vector<std::string> sites;
  std::string error;
  // Cutting off the line h1024 leaves h0 to h1023, exactly 1024 sites. With the case of 1025
  // above, this pins the limit from both sides.
  EXPECT_TRUE(zmifctl::ReadSites("fleet.txt", most, &sites, &error)) << error;
  EXPECT_EQ(zmifctl::kMaxSites, sites.size());
}

TEST(ZmifctlSites, AFileOverTheSizeLimitIsRefusedWithoutReadingOn) {
  for (size_t size :
       {zmifctl::kMaxSitesBytes, zmifctl::kMaxSitesBytes + 1, zmifctl::kMaxSitesBytes * 4}) {
    FILE* file = std::tmpfile();
    ASSERT_NE(nullptr, file);
    const std::string chunk(4096, '#');
    // The last write is cut to what is still needed, so the file has exactly the size wanted. At
    // 256 KiB that is 64 full chunks, and one byte more adds a write of a single byte.
    for (size_t written = 0; written < size; written += chunk.size())
      std::fwrite(chunk.data(), 1, std::min(chunk.size(), size - written), file);
    std::rewind(file);
    std::string text;
    std::string error;
    const bool read = zmifctl::ReadSitesText(file, "fleet.txt", &text, &error);
    // The position is taken before the file is closed, and the file is closed before the checks,
    // so the continue below leaves nothing open.
    const long position = std::ftell(file);
    std::fclose(file);
    // The limit itself is allowed. The text is one comment line far longer than a sites file may
    // have, but ReadSitesText looks at the size alone and leaves the lines to ReadSites.
    if (size == zmifctl::kMaxSitesBytes) {
      EXPECT_TRUE(read) << error;
      EXPECT_EQ(size, text.size());
      continue;
    }
    EXPECT_FALSE(read) << size;
    EXPECT_EQ("fleet.txt: larger than 256 KiB: not a list of sites", error);
    EXPECT_TRUE(text.empty());
    // The reader may work in blocks and run a little past the limit, hence the 8192 bytes of
    // slack. The file of four times the limit is the one that proves the point, as reading it to
    // the end would put the position at 1 MiB.
    EXPECT_LE(position, static_cast<long>(zmifctl::kMaxSitesBytes + 8192)) << "read on";
  }
}

// ---- Listings with a site column -------------------------------------------------------

device_info Device(const char* product, const char* serial, const char* mac, int dhcp,
                   const char* ip, const char* mask, const char* bcast) {
  // The record is zeroed first, and snprintf then cuts any text that is too long and always ends
  // it with a zero byte.
  device_info d;
  std::memset(&d, 0, sizeof d);
  std::snprintf(d.product, sizeof d.product, "%s", product);
  std::snprintf(d.serial, sizeof d.serial, "%s", serial);
  std::snprintf(d.mac, sizeof d.mac, "%s", mac);
  d.dhcp = dhcp;
  std::snprintf(d.ip, sizeof d.ip, "%s", ip);
  std::snprintf(d.netmask, sizeof d.netmask, "%s", mask);
  std::snprintf(d.broadcast, sizeof d.broadcast, "%s", bcast);
  return d;
}

const device_info kOnset = Device("ONSET", "0012ABCD", "02:00:5e:10:00:0a", 0, "198.18.0.10",
                                  "255.255.255.0", "198.18.0.255");
const device_info kChant = Device("FAR CHANT4", "0012ABCE", "02:00:5e:10:00:0b", 1,
                                  "198.18.100.111", "255.255.0.0", "198.18.255.255");
// These rows copy kOnset and kChant, so they must stay below them: objects of one source file are
// initialized in the order they are defined. The first site has a user and a port while its
// interface cell has only the host, so a mix-up of the two columns would show.
const std::vector<zmifctl::SiteDevice> kSiteDevices = {
    {"root@198.18.2.1:2222", {kOnset, "198.18.2.1:zmeth0"}},
    {"site2", {kChant, "site2:zmeth1"}},
};

TEST(ZmifctlSites, TableHasTheSiteBeforeTheInterface) {
  EXPECT_EQ(
      "Product           Serial    MAC                DHCP  IPv4             Mask             "
      "Broadcast        Site                  Interface\n"
      "ONSET             0012ABCD  02:00:5e:10:00:0a  No    198.18.0.10      255.255.255.0    "
      "198.18.0.255     root@198.18.2.1:2222  198.18.2.1:zmeth0\n"
      "FAR CHANT4        0012ABCE  02:00:5e:10:00:0b  Yes   198.18.100.111   255.255.0.0      "
      "198.18.255.255   site2                 site2:zmeth1\n",
      zmifctl::FormatSiteDevices(Format::kTable, kSiteDevices));
  // The site column is never narrower than its heading; a row without an
  // adapter has no trailing blanks.
  EXPECT_EQ(
      "Product           Serial    MAC                DHCP  IPv4             Mask             "
      "Broadcast        Site  Interface\n"
      "ONSET             0012ABCD  02:00:5e:10:00:0a  No    198.18.0.10      255.255.255.0    "
      "198.18.0.255     a\n",
      zmifctl::FormatSiteDevices(Format::kTable, {{"a", {kOnset, ""}}}));
}

TEST(ZmifctlSites, CsvAndJsonHaveTheSiteBeforeTheInterface) {
  EXPECT_EQ(
      "product,serial,mac,dhcp,ip,netmask,broadcast,site,interface\n"
      "ONSET,0012ABCD,02:00:5e:10:00:0a,no,198.18.0.10,255.255.255.0,198.18.0.255,"
      "root@198.18.2.1:2222,198.18.2.1:zmeth0\n"
      "FAR CHANT4,0012ABCE,02:00:5e:10:00:0b,yes,198.18.100.111,255.255.0.0,198.18.255.255,"
      "site2,site2:zmeth1\n",
      zmifctl::FormatSiteDevices(Format::kCsv, kSiteDevices));
  // JSON gives dhcp as true or false where CSV has yes or no, and ReadPlan expects each form in
  // its own format, so either listing can serve as a plan.
  EXPECT_EQ(
      "[\n"
      "{\"product\":\"ONSET\",\"serial\":\"0012ABCD\",\"mac\":\"02:00:5e:10:00:0a\","
      "\"dhcp\":false,\"ip\":\"198.18.0.10\",\"netmask\":\"255.255.255.0\","
      "\"broadcast\":\"198.18.0.255\",\"site\":\"root@198.18.2.1:2222\","
      "\"interface\":\"198.18.2.1:zmeth0\"},\n"
      "{\"product\":\"FAR CHANT4\",\"serial\":\"0012ABCE\",\"mac\":\"02:00:5e:10:00:0b\","
      "\"dhcp\":true,\"ip\":\"198.18.100.111\",\"netmask\":\"255.255.0.0\","
      "\"broadcast\":\"198.18.255.255\",\"site\":\"site2\",\"interface\":\"site2:zmeth1\"}\n"
      "]\n",
      zmifctl::FormatSiteDevices(Format::kJson, kSiteDevices));
  // With no devices, JSON is still a valid empty array, on one line, and CSV still has its header,
  // so programs reading either need no special case.
  EXPECT_EQ("[]\n", zmifctl::FormatSiteDevices(Format::kJson, {}));
  EXPECT_EQ("product,serial,mac,dhcp,ip,netmask,broadcast,site,interface\n",
            zmifctl::FormatSiteDevices(Format::kCsv, {}));
}

// What a device sent stays in its field, also beside the site column: an
// adapter cell that a spreadsheet would run is defused there too.
TEST(ZmifctlSites, WireBytesStayInTheirField) {
  // The product holds a comma, quotes and a line end, the characters that could break a CSV row
  // apart. Its @ is not at the front, so it needs no apostrophe; the adapter "@" is the cell that
  // does.
  const device_info odd = Device("A,\"B\"\n@", "0012ABCD", "02:00:5e:10:00:0a", 0, "198.18.0.10",
                                 "255.255.255.0", "198.18.0.255");
  // In CSV the product is quoted, its quotes are doubled and the line end becomes '?', giving
  // "A,""B""?@" on a single line. The adapter becomes '@, because spreadsheets take a leading @
  // for a formula.
  const std::vector<zmifctl::SiteDevice> rows = {{"s1", {odd, "@"}}};
  EXPECT_EQ(
      "product,serial,mac,dhcp,ip,netmask,broadcast,site,interface\n"
      "\"A,\"\"B\"\"?@\",0012ABCD,02:00:5e:10:00:0a,no,198.18.0.10,255.255.255.0,198.18.0.255,"
      "s1,'@\n",
      zmifctl::FormatSiteDevices(Format::kCsv, rows));
  const std::string json = zmifctl::FormatSiteDevices(Format::kJson, rows);
  EXPECT_NE(std::string::npos, json.find("\"product\":\"A,\\\"B\\\"\\u000a@\""));
  EXPECT_NE(std::string::npos, json.find(",\"site\":\"s1\",\"interface\":\"@\"}"));
}

adapter_info Adapter(const char* name, const char* mac, const char* ip, int prefix) {
  adapter_info a;
  std::memset(&a, 0, sizeof a);
  std::snprintf(a.name, sizeof a.name, "%s", name);
  std::snprintf(a.mac, sizeof a.mac, "%s", mac);
  std::snprintf(a.ip, sizeof a.ip, "%s", ip);
  a.has_ipv4 = ip[0] != '\0';
  a.prefix_len = prefix;
  a.link = ADAPTER_LINK_UP;
  a.use = ADAPTER_USED;
  return a;
}

TEST(ZmifctlSites, AdaptersOfSeveralSitesInOneTable) {
  const std::vector<zmifctl::SiteAdapter> adapters = {
      {"root@198.18.2.1:2222", "198.18.2.1",
       Adapter("zmeth0", "02:00:00:00:01:00", "198.18.0.1", 24)},
      {"b", "b", Adapter("zmeth10", "02:00:00:00:01:01", "198.18.1.1", 24)},
  };
  // Here the site is the first column, unlike in the device listing. The adapters are in use and
  // have no reason, so the table rows end right after "Yes" without trailing blanks.
  EXPECT_EQ(
      "Site                  Interface          MAC                IPv4                Link     "
      "Used  Reason\n"
      "root@198.18.2.1:2222  198.18.2.1:zmeth0  02:00:00:00:01:00  198.18.0.1/24       up       "
      "Yes\n"
      "b                     b:zmeth10          02:00:00:00:01:01  198.18.1.1/24       up       "
      "Yes\n",
      zmifctl::FormatSiteAdapters(Format::kTable, adapters));
  // The empty reason still gets its field, which is why each CSV row ends in a comma and has as
  // many fields as the header.
  EXPECT_EQ(
      "site,interface,mac,ipv4,link,used,reason\n"
      "root@198.18.2.1:2222,198.18.2.1:zmeth0,02:00:00:00:01:00,198.18.0.1/24,up,yes,\n"
      "b,b:zmeth10,02:00:00:00:01:01,198.18.1.1/24,up,yes,\n",
      zmifctl::FormatSiteAdapters(Format::kCsv, adapters));
  EXPECT_EQ(
      "[\n"
      "{\"site\":\"b\",\"interface\":\"b:zmeth10\",\"mac\":\"02:00:00:00:01:01\","
      "\"ipv4\":\"198.18.1.1/24\",\"link\":\"up\",\"used\":true,\"reason\":\"\"}\n"
      "]\n",
      zmifctl::FormatSiteAdapters(Format::kJson, {adapters[1]}));
}

TEST(ZmifctlSites, ApplyReportWithTheSiteFirst) {
  zmifctl::ApplyRow row;
  row.line = 3;
  row.serial = "0012ABCD";
  row.mac = "02:00:5e:10:00:0a";
  row.result = "set";
  // The request keeps the fixed address of kOnset, but with dhcp set the report must show just
  // "DHCP" under Settings.
  row.request = kOnset;
  row.request.dhcp = 1;
  EXPECT_EQ(
      "Site   Line  Serial    MAC                Result         Settings\n"
      "site2  3     0012ABCD  02:00:5e:10:00:0a  set            DHCP\n",
      zmifctl::FormatSiteApply(Format::kTable, {{"site2", row}}));
  const std::string json = zmifctl::FormatSiteApply(Format::kJson, {{"site2", row}});
  // Only the start of the object is compared, enough to show that the site comes before the line
  // and that the line is a number without quotes.
  EXPECT_EQ(0u, json.find("[\n{\"site\":\"site2\",\"line\":3,\"serial\":\"0012ABCD\",")) << json;
  EXPECT_EQ("[]\n", zmifctl::FormatSiteApply(Format::kJson, {}));
}

// ---- A plan's rows and their sites -------------------------------------------------------

TEST(ZmifctlSites, PlanRowsGoToTheirSite) {
  std::vector<zmifctl::PlanRow> rows;
  std::string error;
  ASSERT_TRUE(zmifctl::ReadPlan("plan.csv",
                                "site,serial,dhcp\n"
                                "b,0012ABCD,yes\n"
                                "root@a:2222,0012ABCE,yes\n"
                                "b,0012ABCF,yes\n",
                                &rows, &error))
      << error;
  std::vector<std::vector<zmifctl::PlanRow>> by_site;
  // The result follows the order of the sites given, not that of the plan: "b" comes first in the
  // plan but lands at index 1, after root@a:2222.
  ASSERT_TRUE(
      zmifctl::SplitPlanBySite("plan.csv", rows, {"root@a:2222", "b", "c"}, &by_site, &error))
      << error;
  ASSERT_EQ(3u, by_site.size());
  ASSERT_EQ(1u, by_site[0].size());
  EXPECT_EQ("0012ABCE", by_site[0][0].serial);
  // Rows keep the line they had in the whole plan. Were they counted anew for each site, a message
  // about a row would lead to the wrong line of the file.
  EXPECT_EQ(3, by_site[0][0].line);
  ASSERT_EQ(2u, by_site[1].size());
  EXPECT_EQ(2, by_site[1][0].line);
  EXPECT_EQ(4, by_site[1][1].line);
  // A site without rows still gets its entry, so the index of a site and the index of its rows
  // agree.
  EXPECT_TRUE(by_site[2].empty());

  // JSON plans carry the site as scan --json writes it with several sites.
  ASSERT_TRUE(zmifctl::ReadPlan("plan.json",
                                "[{\"serial\":\"0012ABCD\",\"dhcp\":true,\"site\":\"c\","
                                "\"interface\":\"c:zmeth0\"}]",
                                &rows, &error))
      << error;
  // The rows of the first plan are still in the vector when the JSON plan is read. Finding exactly
  // one shows that ReadPlan replaces the content and does not add to it.
  ASSERT_EQ(1u, rows.size());
  EXPECT_EQ("c", rows[0].site);

  struct Bad {
    const char* plan;
    const char* error;
  };
  static const Bad kBad[] = {
      {"serial,dhcp\n0012ABCD,yes\n",
       "plan.csv:2: no site: a plan for several sites names each row's site"},
      {"site,serial,dhcp\nb,0012ABCD,yes\n,0012ABCE,yes\n", "plan.csv:3: no site"},
      {"site,serial,dhcp\nroot@b,0012ABCD,yes\n",
       "plan.csv:2: site 'root@b' is not one of the sites given"},
  };
  for (const Bad& bad : kBad) {
    // Reading must succeed even where the site is missing, since a plan for a single site needs
    // none. The complaint comes only from SplitPlanBySite.
    ASSERT_TRUE(zmifctl::ReadPlan("plan.csv", bad.plan, &rows, &error)) << error;
    // Sites are compared as whole texts, so root@b is not taken for the given site b, although the
    // host is the same.
    EXPECT_FALSE(
        zmifctl::SplitPlanBySite("plan.csv", rows, {"root@a:2222", "b"}, &by_site, &error));
    EXPECT_EQ(0u, error.find(bad.error)) << error;
  }
  // A site cell is a host, checked as --via checks one.
  EXPECT_FALSE(
      zmifctl::ReadPlan("plan.csv", "site,serial,dhcp\n-oProxyCommand=x,1,yes\n", &rows, &error));
  // Unlike a missing site, a malformed one is refused by ReadPlan itself, with the line of its
  // row.
  EXPECT_EQ("plan.csv:2: site '-oProxyCommand=x': not a host ([USER@]HOST[:PORT])", error);
}

// ---- The exit status of all sites ------------------------------------------------------

TEST(ZmifctlSites, ExitStatusOfAllSites) {
  // A SiteEnd as constructed stands for a site that ended well, and each of the others below
  // differs from it in a single field.
  const SiteEnd ok;
  SiteEnd failed;
  failed.failed = true;
  SiteEnd unreached;
  unreached.reached = false;
  SiteEnd incomplete;
  incomplete.incomplete = true;
  // For apply a site also ends with a status of its own, and the cases mix several of these to see
  // which one wins.
  auto with_status = [](int status) {
    SiteEnd end;
    end.status = status;
    return end;
  };
  struct Case {
    Command command;
    std::vector<SiteEnd> ends;
    // The number of rows shown for all sites together. A scan where all sites ended well but
    // nothing was shown still has to end with kExitNoDevice.
    size_t shown;
    int status;
  };
  // A failed site outweighs everything else, including an empty listing, an incomplete site and
  // another site's error. An unreached site counts like an incomplete one. Among apply's own
  // statuses the largest number does not win: 2 with 3 gives kExitNotConfirmed, and adding 1 to
  // them gives kExitError, so 1 goes before 3 and 3 before 2.
  const Case kCases[] = {
      {Command::kScan, {ok, ok}, 3, zmifctl::kExitOk},
      {Command::kScan, {ok, failed, ok}, 3, zmifctl::kExitSitesFailed},
      {Command::kScan, {failed, failed}, 0, zmifctl::kExitSitesFailed},
      {Command::kScan, {ok, ok}, 0, zmifctl::kExitNoDevice},
      {Command::kScan, {ok, incomplete}, 2, zmifctl::kExitIncomplete},
      {Command::kScan, {ok, unreached}, 2, zmifctl::kExitIncomplete},
      {Command::kScan, {incomplete, failed}, 2, zmifctl::kExitSitesFailed},
      {Command::kInterfaces, {ok, ok}, 4, zmifctl::kExitOk},
      {Command::kInterfaces, {ok, failed}, 2, zmifctl::kExitSitesFailed},
      {Command::kApply, {ok, ok}, 2, zmifctl::kExitOk},
      {Command::kApply, {with_status(2), with_status(3), ok}, 2, zmifctl::kExitNotConfirmed},
      {Command::kApply, {with_status(2), with_status(1), with_status(3)}, 2, zmifctl::kExitError},
      {Command::kApply, {with_status(2), ok}, 2, zmifctl::kExitNoDevice},
      {Command::kApply, {with_status(4), ok}, 2, zmifctl::kExitIncomplete},
      {Command::kApply, {ok, unreached}, 2, zmifctl::kExitIncomplete},
      {Command::kApply, {with_status(1), failed}, 2, zmifctl::kExitSitesFailed},
  };
  // The count comes from the array itself, so a new case needs no other change. The index in the
  // message is the only thing that tells a failing case from the rest.
  for (size_t i = 0; i < sizeof kCases / sizeof kCases[0]; i++)
    EXPECT_EQ(kCases[i].status,
              zmifctl::SitesExitStatus(kCases[i].command, kCases[i].ends, kCases[i].shown))
        << "case " << i;
}

}  // namespace
