// The plain parts of zmifctl's commands: how library messages reach
// standard error, and what set says when no device matches.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "args.h"
#include "commands.h"
#include "devlink.h"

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

TEST(ZmifctlConfirm, SettingsAreDescribedInWords) {
  EXPECT_EQ("static, address 198.18.0.77, mask 255.255.255.128, broadcast 198.18.0.127",
            zmifctl::DescribeSettings(Answer(0, "198.18.0.77", "255.255.255.128", "198.18.0.127")));
  EXPECT_EQ("DHCP, address 0.0.0.0, mask 0.0.0.0, broadcast 0.0.0.0",
            zmifctl::DescribeSettings(Answer(1, "0.0.0.0", "0.0.0.0", "0.0.0.0")));
}

}  // namespace
