// The plain parts of zmifctl's commands: how library messages reach
// standard error, and when set counts a rescanned device as confirmed.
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

zmifctl::Options StaticRequest(const char* ip, const char* mask, const char* bcast) {
  zmifctl::Options o;
  o.command = zmifctl::Command::kSet;
  o.serial = "0012ABCD";
  o.ip = ip;
  o.netmask = mask;
  o.broadcast = bcast;
  return o;
}

TEST(ZmifctlConfirm, ExpectedSettingsDeriveTheBroadcastLikeTheLibrary) {
  zmifctl::Expected e = zmifctl::ExpectedSettings(StaticRequest("10.1.2.3", "255.0.0.0", ""));
  EXPECT_FALSE(e.dhcp);
  EXPECT_EQ("10.1.2.3", e.ip);
  EXPECT_EQ("255.0.0.0", e.netmask);
  EXPECT_EQ("10.255.255.255", e.broadcast);

  e = zmifctl::ExpectedSettings(StaticRequest("10.1.2.3", "255.255.255.0", "10.1.2.127"));
  EXPECT_EQ("10.1.2.127", e.broadcast);

  // A zero mask is what the library sends as 255.255.255.0.
  e = zmifctl::ExpectedSettings(StaticRequest("10.1.2.3", "0.0.0.0", ""));
  EXPECT_EQ("255.255.255.0", e.netmask);
  EXPECT_EQ("10.1.2.255", e.broadcast);

  zmifctl::Options dhcp;
  dhcp.dhcp = true;
  EXPECT_TRUE(zmifctl::ExpectedSettings(dhcp).dhcp);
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

TEST(ZmifctlConfirm, RescannedDeviceMustShowEveryRequestedValue) {
  const zmifctl::Expected fixed =
      zmifctl::ExpectedSettings(StaticRequest("198.18.0.77", "255.255.255.128", ""));
  zmifctl::Options o;
  o.dhcp = true;
  const zmifctl::Expected dhcp = zmifctl::ExpectedSettings(o);

  static const struct {
    const char* name;
    bool want_dhcp;
    device_info answer;
    bool confirmed;
  } kCases[] = {
      {"static applied", false, Answer(0, "198.18.0.77", "255.255.255.128", "198.18.0.127"), true},
      {"old address", false, Answer(0, "198.18.0.10", "255.255.255.128", "198.18.0.127"), false},
      {"old mask", false, Answer(0, "198.18.0.77", "255.255.255.0", "198.18.0.127"), false},
      {"other broadcast", false, Answer(0, "198.18.0.77", "255.255.255.128", "198.18.0.255"),
       false},
      {"still DHCP", false, Answer(1, "198.18.0.77", "255.255.255.128", "198.18.0.127"), false},
      {"DHCP applied", true, Answer(1, "198.18.0.10", "255.255.255.0", "198.18.0.255"), true},
      {"DHCP not applied", true, Answer(0, "198.18.0.10", "255.255.255.0", "198.18.0.255"), false},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(c.confirmed, zmifctl::Confirms(c.want_dhcp ? dhcp : fixed, c.answer)) << c.name;
}

TEST(ZmifctlConfirm, SettingsAreDescribedInWords) {
  EXPECT_EQ("static, address 198.18.0.77, mask 255.255.255.128, broadcast 198.18.0.127",
            zmifctl::DescribeSettings(Answer(0, "198.18.0.77", "255.255.255.128", "198.18.0.127")));
  EXPECT_EQ("DHCP, address 0.0.0.0, mask 0.0.0.0, broadcast 0.0.0.0",
            zmifctl::DescribeSettings(Answer(1, "0.0.0.0", "0.0.0.0", "0.0.0.0")));
}

}  // namespace
