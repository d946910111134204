// The rules of a scan's outcome that the window and zmifctl share
// (scanoutcome.h): the devices a confirming scan awaits, whether a list
// may miss devices, the adapters without link.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "scanoutcome.h"

namespace {

struct Named {
  const char* serial;
  const char* mac;
};

device_info Device(const Named& named) {
  device_info device = {};
  std::snprintf(device.serial, sizeof device.serial, "%s", named.serial);
  std::snprintf(device.mac, sizeof device.mac, "%s", named.mac);
  return device;
}

struct Answer {
  Named device;
  bool last;  // Heard says the last awaited device has answered
};

struct AwaitedCase {
  const char* name;
  std::vector<Named> awaited;
  std::vector<Answer> answers;
};

// A confirming scan ends once each awaited device (serial and MAC, as the
// library tells devices apart) has answered: not for another MAC of the
// same serial nor another serial of the MAC, not twice for one device.
TEST(ScanOutcome, AConfirmingScanEndsWhenEveryAwaitedDeviceAnswered) {
  const Named a = {"0012ABCD", "02:00:5e:10:00:0a"};
  const Named b = {"0012ABCE", "02:00:5e:10:00:0b"};
  const AwaitedCase kCases[] = {
      {"none awaited", {}, {{a, false}, {b, false}}},
      {"one", {a}, {{b, false}, {a, true}, {a, false}}},
      {"two, the end once",
       {a, b},
       {{{"0012ABCD", "02:00:5e:10:00:0f"}, false},  // another MAC of the serial
        {{"0012ABCF", "02:00:5e:10:00:0b"}, false},  // another serial of the MAC
        {a, false},
        {a, false},
        {b, true},
        {b, false}}},
      {"the MAC as written differently", {a}, {{{"0012ABCD", "02-00-5E-10-00-0A"}, true}}},
      {"one device awaited twice", {a, a}, {{a, false}, {a, true}}},
  };
  for (const AwaitedCase& c : kCases) {
    AwaitedDevices awaited;
    for (const Named& device : c.awaited) awaited.Add(Device(device));
    EXPECT_EQ(c.awaited.empty(), awaited.Empty()) << c.name;
    for (size_t i = 0; i < c.answers.size(); i++)
      EXPECT_EQ(c.answers[i].last, awaited.Heard(Device(c.answers[i].device)))
          << c.name << ", answer " << i;
  }
}

// Whether a scan's list may miss devices, from its end status alone.
TEST(ScanOutcome, AListMayMissDevicesWhenFramesWereDroppedOrAdaptersLost) {
  struct Case {
    unsigned long dropped;
    int lost;
    bool may_miss;
  };
  const Case kCases[] = {{0, 0, false}, {3, 0, true}, {0, 1, true}, {2, 2, true}, {0, -1, false}};
  for (const Case& c : kCases) {
    scan_status status = {};
    status.state = SCAN_ENDED_QUIET;
    status.found = 4;
    status.dropped = c.dropped;
    status.lost = c.lost;
    EXPECT_EQ(c.may_miss, ScanMayMissDevices(status))
        << "dropped " << c.dropped << ", lost " << c.lost;
  }
}

// The adapters without link, one line each, as the library words them.
TEST(ScanOutcome, TheAdaptersWithoutLinkAreTheLinesOfTheLinkText) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  const std::string zmeth0 = "zmeth0: no link: is the cable plugged in?";
  const std::string zmeth1 = "zmeth1: no link: is the cable plugged in?";
  const Case kCases[] = {
      {"", {}},
      {"\n", {}},
      {zmeth0, {zmeth0}},
      {zmeth0 + "\n" + zmeth1, {zmeth0, zmeth1}},
      {zmeth0 + "\n\n" + zmeth1 + "\n", {zmeth0, zmeth1}},
  };
  for (const Case& c : kCases) EXPECT_EQ(c.lines, AdaptersWithoutLink(c.text)) << c.text;
}

}  // namespace
