// The in-process scanner (LibraryScanner) on a private segment: a search
// hands each device over with the adapter it answered on, the checks judge
// a request, and Configure sends only what setup_may_be_sent lets go,
// saying why not through the scanner's log.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "libraryscanner.h"
#include "message_log.h"
#include "segment.h"
#include "watchdog.h"

namespace {

const char kDevice[] = "ONSET,0012ABCD,02:00:5e:10:00:0a,no,198.18.0.10,255.255.255.0,";

TEST(LibraryScannerSegment, SearchesChecksAndSendsOnlyWhatMayBeSent) {
  testutil::Watchdog dog(30, "a search and a set-up through the library's scanner");
  set_log_callback(testutil::RecordMessage);
  segment::Segment seg;
  ASSERT_TRUE(seg.ok()) << seg.error();
  ASSERT_EQ(0, seg.AddAdapter("198.18.0.1/24")) << seg.error();
  const int sim = seg.StartSim(0, {"--device", kDevice});
  ASSERT_GE(sim, 0) << seg.error();
  ASSERT_TRUE(seg.Enter()) << seg.error();

  std::vector<std::pair<ScannerNote, std::string>> notes;
  LibraryScanner scanner([&notes](ScannerNote note, const std::string& text) {
    notes.emplace_back(note, text);
  });
  ASSERT_TRUE(scanner.Begin());
  FoundDevice found = {};
  int devices = 0;
  int step;
  while ((step = scanner.Step(10000, &found)) != SCAN_STEP_ENDED) {
    if (step != SCAN_STEP_DEVICE) continue;
    devices++;
    EXPECT_STREQ("0012ABCD", found.device.serial);
    EXPECT_EQ(seg.WsIfName(0), found.adapter.name);
  }
  EXPECT_EQ(1, devices);
  scan_status status;
  scanner.GetStatus(&status);
  EXPECT_EQ(SCAN_ENDED_QUIET, status.state);

  // Outside the adapter's subnet: a warning, sent only when insisted on.
  device_info request = found.device;
  std::snprintf(request.ip, sizeof request.ip, "%s", "198.18.5.20");
  setup_check check;
  EXPECT_EQ(SETUP_WARNING, scanner.CheckSetup(request, &check));
  EXPECT_FALSE(scanner.Configure(request, false));
  ASSERT_EQ(1u, notes.size());
  EXPECT_EQ(ScannerNote::Error, notes[0].first);
  EXPECT_EQ("Not sent: " + std::string(check.message), notes[0].second);
  EXPECT_FALSE(seg.WaitForSimLine(sim, "RX STUP", 500)) << "a warning went out unasked";
  EXPECT_TRUE(scanner.Configure(request, true));
  EXPECT_TRUE(seg.WaitForSimLine(sim, "RX STUP", 3000));
  EXPECT_EQ(1u, notes.size());

  scanner.Close();
  seg.Leave();
  set_log_callback(nullptr);
}

}  // namespace
