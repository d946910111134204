// The plain parts of zmifctl's commands: how library messages reach
// standard error, what set says when no device matches, the request set
// sends and when it counts a rescanned device as confirmed, apply's exit
// status, and what every way of reaching the devices makes of a scan.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "args.h"
#include "commands.h"
#include "console.h"
#include "devlink.h"
#include "reach.h"

namespace {

TEST(ZmifctlLog, ErrorsAlwaysOtherLevelsOnlyVerbose) {
  struct Case {
    int level;
    const char* text;
    bool verbose;
    const char* line;
  };
  static const Case kCases[] = {
      {-1, "No usable Ethernet found\n", false, "zmifctl: No usable Ethernet found\n"},
      {-1, "No usable Ethernet found\n", true, "[-1] No usable Ethernet found\n"},
      {-2, "odd error", false, "zmifctl: odd error\n"},
      {0, "notice\n", false, ""},
      {1, "Sent dicovery request on zmeth0\n", false, ""},
      {1, "Sent dicovery request on zmeth0\n", true, "[1] Sent dicovery request on zmeth0\n"},
      // Some messages carry no line end; every line gets exactly one.
      {2, "Serial 0012ABCD MAC 02:00:5e:10:00:0a already in list", true,
       "[2] Serial 0012ABCD MAC 02:00:5e:10:00:0a already in list\n"},
      {3, "two\n\n", true, "[3] two?\n"},
      {5, "", true, "[5] \n"},
      // A product name from the wire inside the offer dump.
      {1, "  product: \x1b[2J\x9b\n", true, "[1]   product: ?[2J?\n"},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(c.line, zmifctl::LogLine(c.level, c.text, c.verbose)) << c.level << " " << c.text;
  EXPECT_EQ("zmifctl: \n", zmifctl::LogLine(-1, nullptr, false));
}

device_info Answer(int dhcp, const char* ip, const char* mask, const char* bcast) {
  device_info d;
  std::memset(&d, 0, sizeof d);
  std::strcpy(d.serial, "0012ABCD");
  std::strcpy(d.mac, "02:00:5e:10:00:0a");
  d.dhcp = dhcp;
  std::strcpy(d.ip, ip);
  std::strcpy(d.netmask, mask);
  std::strcpy(d.broadcast, bcast);
  return d;
}

device_info Named(const char* serial, const char* mac) {
  device_info d = Answer(0, "198.18.0.10", "255.255.255.0", "198.18.0.255");
  std::strcpy(d.serial, serial);
  std::strcpy(d.mac, mac);
  return d;
}

// When set finds nothing to send to, its message says which part of what
// was asked for did not answer.  (Whether a rescanned device counts as
// confirmed is the library's one rule, setup_confirmed, with its table in
// the library's tests.)
TEST(ZmifctlSet, NoSuchDeviceSaysWhichPartDidNotMatch) {
  const device_info kScan[] = {
      Named("2D000613", "02:00:5e:10:00:07"),
      Named("0E000318", "02:00:5e:10:00:01"),
      Named("0012ABCD", "02:00:5e:10:00:0a"),
      Named("0012ABCD", "02:00:5e:10:00:0c"),
  };
  const int kCount = 4;
  struct Case {
    const char* serial;
    const char* mac;
    std::string text;
  };
  const Case kCases[] = {
      {"0012ABCF", "", "no device 0012ABCF answered the scan"},
      {"2D000613", "02:00:5e:10:00:01",
       "device 2D000613 answered with MAC 02:00:5e:10:00:07, not with 02:00:5e:10:00:01"},
      {"0012ABCD", "02:00:5e:10:00:0b",
       "device 0012ABCD answered with MACs 02:00:5e:10:00:0a and 02:00:5e:10:00:0c, not with "
       "02:00:5e:10:00:0b"},
      {"0012ABCF", "02:00:5e:10:00:01",
       "no device 0012ABCF answered the scan; 02:00:5e:10:00:01 answered as device 0E000318"},
      {"0012ABCF", "02:00:5e:10:00:0f",
       "neither device 0012ABCF nor MAC 02:00:5e:10:00:0f answered the scan"},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(c.text, zmifctl::NoSuchDeviceText(kScan, kCount, c.serial, c.mac))
        << c.serial << " " << c.mac;
  EXPECT_EQ("neither device 0012ABCF nor MAC 02:00:5e:10:00:01 answered the scan",
            zmifctl::NoSuchDeviceText(nullptr, 0, "0012ABCF", "02:00:5e:10:00:01"));
}

// set's request from its command line, as configure_device gets it.
device_info RequestOf(const std::vector<std::string>& words) {
  zmifctl::Options o;
  std::string error;
  EXPECT_TRUE(zmifctl::ParseArguments(words, &o, &error)) << error;
  const zmifctl::StaticSettings settings = {o.ip, o.netmask, o.broadcast};
  return zmifctl::SetupRequest(Answer(0, "198.18.0.10", "255.255.255.0", "198.18.0.255"), o.dhcp,
                               settings);
}

// The request carries the options' values in the device's own record;
// the library's one rule then says whether a rescanned device shows them
// (the rule's own table is in the library's tests).
TEST(ZmifctlConfirm, RescannedDeviceMustShowEveryRequestedValue) {
  const std::vector<std::string> kStatic = {"set", "--serial", "12abcd", "--ip",
                                            "198.18.0.77/25"};
  const device_info fixed = RequestOf(kStatic);
  EXPECT_STREQ("0012ABCD", fixed.serial);
  EXPECT_STREQ("02:00:5e:10:00:0a", fixed.mac);
  EXPECT_EQ(0, fixed.dhcp);
  EXPECT_STREQ("198.18.0.77", fixed.ip);
  EXPECT_STREQ("255.255.255.128", fixed.netmask);
  EXPECT_STREQ("", fixed.broadcast);  // derived, as the library derives it

  const device_info dhcp = RequestOf({"set", "--serial", "12abcd", "--dhcp"});
  EXPECT_EQ(1, dhcp.dhcp);
  EXPECT_STREQ("198.18.0.10", dhcp.ip) << "DHCP keeps what the device reported";
  EXPECT_STREQ("255.255.255.0", dhcp.netmask);

  const device_info given =
      RequestOf({"set", "--serial", "12abcd", "--ip", "10.1.2.3", "--mask", "255.255.255.0",
                 "--broadcast", "10.1.2.127"});
  EXPECT_STREQ("10.1.2.127", given.broadcast);

  const struct {
    const char* name;
    const device_info* request;
    device_info answer;
    int confirmed;
  } kCases[] = {
      {"static applied", &fixed, Answer(0, "198.18.0.77", "255.255.255.128", "198.18.0.127"), 1},
      {"old address", &fixed, Answer(0, "198.18.0.10", "255.255.255.128", "198.18.0.127"), 0},
      {"old mask", &fixed, Answer(0, "198.18.0.77", "255.255.255.0", "198.18.0.127"), 0},
      {"other broadcast", &fixed, Answer(0, "198.18.0.77", "255.255.255.128", "198.18.0.255"), 0},
      {"still DHCP", &fixed, Answer(1, "198.18.0.77", "255.255.255.128", "198.18.0.127"), 0},
      {"the broadcast given", &given, Answer(0, "10.1.2.3", "255.255.255.0", "10.1.2.127"), 1},
      {"the derived one instead", &given, Answer(0, "10.1.2.3", "255.255.255.0", "10.1.2.255"),
       0},
      {"DHCP applied", &dhcp, Answer(1, "198.18.0.10", "255.255.255.0", "198.18.0.255"), 1},
      {"DHCP not applied", &dhcp, Answer(0, "198.18.0.10", "255.255.255.0", "198.18.0.255"), 0},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(c.confirmed, setup_confirmed(c.request, &c.answer)) << c.name;
}

TEST(ZmifctlConfirm, SettingsAreDescribedInWords) {
  EXPECT_EQ("static, address 198.18.0.77, mask 255.255.255.128, broadcast 198.18.0.127",
            zmifctl::DescribeSettings(Answer(0, "198.18.0.77", "255.255.255.128", "198.18.0.127")));
  EXPECT_EQ("DHCP, address 0.0.0.0, mask 0.0.0.0, broadcast 0.0.0.0",
            zmifctl::DescribeSettings(Answer(1, "0.0.0.0", "0.0.0.0", "0.0.0.0")));
}

// 0 only when every row is set or unchanged; otherwise the most serious
// of what went wrong.
TEST(ZmifctlApply, ExitStatusFromTheRowsResults) {
  struct Case {
    std::vector<const char*> results;
    int status;
  };
  const Case kCases[] = {
      {{"set", "unchanged", "set"}, zmifctl::kExitOk},
      {{"unchanged"}, zmifctl::kExitOk},
      {{"to send", "unchanged"}, zmifctl::kExitOk},  // --dry-run
      {{"set", "not found"}, zmifctl::kExitNoDevice},
      {{"not found", "not confirmed"}, zmifctl::kExitNotConfirmed},
      {{"not confirmed", "refused", "not found"}, zmifctl::kExitError},
      {{"set", "not sent"}, zmifctl::kExitError},
  };
  for (const Case& c : kCases) {
    std::vector<zmifctl::ApplyRow> rows;
    std::string label;
    for (const char* result : c.results) {
      rows.emplace_back();
      rows.back().result = result;
      label += std::string(result) + "; ";
    }
    EXPECT_EQ(c.status, zmifctl::ApplyExitStatus(rows)) << label;
  }
}

// The library's link lines, each adapter named as the rows name it.
TEST(ZmifctlReach, LinkLinesNameTheAdapterAsTheRowsDo) {
  const std::string text =
      "zmeth0: no link: is the cable plugged in?\nzmeth1: no link: is the cable plugged in?";
  EXPECT_EQ((std::vector<std::string>{"zmeth0: no link: is the cable plugged in?",
                                      "zmeth1: no link: is the cable plugged in?"}),
            zmifctl::LinkLines(text, ""));
  EXPECT_EQ((std::vector<std::string>{"site1:zmeth0: no link: is the cable plugged in?",
                                      "site1:zmeth1: no link: is the cable plugged in?"}),
            zmifctl::LinkLines(text, "site1"));
  EXPECT_TRUE(zmifctl::LinkLines("", "site1").empty());
}

}  // namespace
