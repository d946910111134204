// Batches through the scanner seam, both ways the window reaches the
// devices: the library in the process (LibraryScanner) and the agent
// (AgentScanner).  The same batch gets the same verdicts and the same
// words from both; a batch goes whole or not at all; the simulator counts
// what arrived.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "agentscanner.h"
#include "libraryscanner.h"
#include "message_log.h"
#include "segment.h"
#include "watchdog.h"

namespace {

const char kDeviceA[] = "ONSET,0012ABCD,02:00:5e:10:00:0a,no,198.18.0.10,255.255.255.0,";
const char kDeviceB[] = "TEMPO,0012ABCE,02:00:5e:10:00:0b,yes,198.18.0.11,255.255.255.0,";
const char kDeviceC[] = "KX2,00000001,02:00:5e:10:00:01,no,198.18.0.12,255.255.255.0,";

std::string AgentFolder() {
  const std::string agent = ZMIFSETUP_AGENT_PATH;
  return agent.substr(0, agent.rfind('/'));
}

enum class Way { kLibrary, kAgent };

class ScannerBatch : public ::testing::TestWithParam<Way> {
 protected:
  void SetUp() override {
    // The library's messages, and the agent's forwarded to it, are kept.
    set_log_callback(testutil::RecordMessage);
    ASSERT_TRUE(seg_.ok()) << seg_.error();
    ASSERT_EQ(0, seg_.AddAdapter("198.18.0.1/24")) << seg_.error();
    sim_ = seg_.StartSim(0, {"--device", kDeviceA, "--device", kDeviceB, "--device", kDeviceC});
    ASSERT_GE(sim_, 0) << seg_.error();
    // The scanner opens its captures, or starts its agent, in here.
    ASSERT_TRUE(seg_.Enter()) << seg_.error();
    ScannerLog log = [this](ScannerNote note, const std::string& text) {
      if (note == ScannerNote::Error) errors_.push_back(text);
    };
    if (GetParam() == Way::kLibrary)
      scanner_.reset(new LibraryScanner(log));
    else
      scanner_.reset(new AgentScanner(AgentFolder(), log));
  }
  void TearDown() override {
    if (scanner_) scanner_->Close();
    scanner_.reset();
    seg_.Leave();
    set_log_callback(nullptr);
  }

  // A search to its end: the devices it found, by serial.
  std::vector<device_info> Search() {
    std::vector<device_info> found;
    if (!scanner_->Begin()) return found;
    FoundDevice device = {};
    int step;
    while ((step = scanner_->Step(10000, &device)) != SCAN_STEP_ENDED)
      if (step == SCAN_STEP_DEVICE) found.push_back(device.device);
    return found;
  }

  int Stups() {
    int n = 0;
    for (const std::string& line : seg_.SimLines(sim_)) n += line.rfind("RX STUP", 0) == 0;
    return n;
  }

  segment::Segment seg_;
  int sim_ = -1;
  std::unique_ptr<DeviceScanner> scanner_;
  std::vector<std::string> errors_;
};

device_info BySerial(const std::vector<device_info>& devices, const std::string& serial) {
  for (const device_info& device : devices)
    if (serial == device.serial) return device;
  ADD_FAILURE() << "no device " << serial;
  return device_info();
}

device_info Moved(const device_info& device, const char* ip) {
  device_info request = device;
  std::snprintf(request.ip, sizeof request.ip, "%s", ip);
  request.dhcp = 0;
  return request;
}

TEST_P(ScannerBatch, ChecksTogetherAndSendsWholeOrNothing) {
  testutil::Watchdog dog(60, "batches through the scanner seam");
  std::vector<device_info> found = Search();
  ASSERT_EQ(3u, found.size());
  const device_info a = BySerial(found, "0012ABCD");
  const device_info b = BySerial(found, "0012ABCE");
  const device_info c = BySerial(found, "00000001");

  // One address for two devices: a conflict in both, the other named.
  std::vector<setup_check> checks;
  const std::vector<device_info> clash = {Moved(a, "198.18.0.40"), Moved(b, "198.18.0.40")};
  EXPECT_EQ(SETUP_CONFLICT, scanner_->CheckSetupBatch(clash, &checks));
  ASSERT_EQ(2u, checks.size());
  EXPECT_STREQ("198.18.0.40 is also given to TEMPO, serial 0012ABCE, MAC 02:00:5e:10:00:0b in "
               "this batch",
               checks[0].message);
  EXPECT_STREQ("0012ABCD", checks[1].other.serial);
  EXPECT_STREQ("zmeth0", checks[1].adapter.name);

  // A text no device can take is refused in the library's words.
  EXPECT_EQ(SETUP_REFUSED,
            scanner_->CheckSetupBatch({Moved(a, "198.18.0.40"), Moved(c, "198.18.0.041")},
                                      &checks));
  EXPECT_EQ(SETUP_OK, checks[0].verdict);
  EXPECT_STREQ("'198.18.0.041' is not an IPv4 address: four numbers from 0 to 255 without "
               "leading zeros, joined by dots",
               checks[1].message);
  EXPECT_TRUE(errors_.empty()) << errors_[0];

  // Kept back whole without the user's word, sent whole with it.
  std::vector<bool> sent;
  EXPECT_EQ(-1, scanner_->ConfigureBatch(clash, false, &checks, &sent));
  EXPECT_EQ((std::vector<bool>{false, false}), sent);
  ASSERT_EQ(1u, errors_.size());
  EXPECT_EQ("Not sent: 0012ABCD (02:00:5e:10:00:0a): 198.18.0.40 is also given to TEMPO, serial "
            "0012ABCE, MAC 02:00:5e:10:00:0b in this batch",
            errors_[0]);
  EXPECT_FALSE(seg_.WaitForSimLine(sim_, "RX STUP", 300)) << "a batch kept back was sent";
  EXPECT_EQ(2, scanner_->ConfigureBatch(clash, true, &checks, &sent));
  EXPECT_EQ((std::vector<bool>{true, true}), sent);
  EXPECT_EQ(SETUP_CONFLICT, checks[0].verdict);
  EXPECT_TRUE(seg_.WaitForSimLines(sim_, "RX STUP", 2, 3000));

  // Batches of no device, and of more than the seam takes, are refused.
  errors_.clear();
  EXPECT_EQ(-1, scanner_->ConfigureBatch({}, true, &checks, &sent));
  std::vector<device_info> many(kMaxScannerBatch + 1, Moved(c, "198.18.0.50"));
  EXPECT_EQ(-1, scanner_->CheckSetupBatch(many, &checks));
  EXPECT_EQ(-1, scanner_->ConfigureBatch(many, true, &checks, &sent));
  ASSERT_EQ(3u, errors_.size());
  EXPECT_EQ("A batch holds 1 to 256 devices, not 257.", errors_[2]);
  EXPECT_EQ(2, Stups());
}

// The descriptor a program's loop may sleep on: the agent's events while
// its scan runs and nothing it has read waits for Step; none before the
// scan, after it, or at all for the library in the process (which is
// stepped on a timer).
TEST_P(ScannerBatch, OffersADescriptorOnlyWhenNothingWaitsForStep) {
  EXPECT_EQ(-1, scanner_->EventDescriptor()) << "no scan yet";
  ASSERT_TRUE(scanner_->Begin());
  // The three answers are written by now, and are read together.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  FoundDevice device = {};
  std::vector<int> descriptors;
  for (int taken = 0; taken < 3;) {
    const int step = scanner_->Step(1000, &device);
    ASSERT_NE(SCAN_STEP_ENDED, step);
    if (step == SCAN_STEP_DEVICE) {
      taken++;
      descriptors.push_back(scanner_->EventDescriptor());
    }
  }
  if (GetParam() == Way::kLibrary) {
    EXPECT_EQ((std::vector<int>{-1, -1, -1}), descriptors);
  } else {
    EXPECT_EQ(-1, descriptors[0]) << "two devices read already wait for Step";
    EXPECT_EQ(-1, descriptors[1]) << "one device read already waits for Step";
    EXPECT_GE(descriptors[2], 0) << "nothing waits: the loop may sleep on the agent";
  }
  while (scanner_->Step(10000, &device) != SCAN_STEP_ENDED) {
  }
  EXPECT_EQ(-1, scanner_->EventDescriptor()) << "the scan has ended";
}

INSTANTIATE_TEST_SUITE_P(BothWays, ScannerBatch, ::testing::Values(Way::kLibrary, Way::kAgent),
                         [](const ::testing::TestParamInfo<Way>& info) {
                           return info.param == Way::kLibrary ? "Library" : "Agent";
                         });

}  // namespace
