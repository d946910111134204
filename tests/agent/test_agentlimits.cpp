// The agent's limits as plain logic, without a process or a network: the
// rate of requests (time is an argument), the events held for a caller
// that reads slowly, and the scan lock its agents share.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "eventqueue.h"
#include "ratelimit.h"
#include "scanlock.h"

namespace {

using zmagent::Clock;
using zmagent::EventQueue;
using zmagent::ScanLock;
using zmagent::TokenBucket;

// ---- The rate ---------------------------------------------------------------------------

// A burst of two, then one a second, never more than the burst saved up.
TEST(TokenBucket, ABurstThenASteadyRate) {
  const struct {
    int at_ms;
    bool taken;
  } kSteps[] = {
      {0, true},     {0, true},     {0, false},  // the burst, then nothing
      {500, false},                              // half a token
      {1000, true},  {1000, false},              // one a second
      {1999, false}, {2000, true},
      {9000, true},  {9000, true},  {9000, false},  // seven seconds fill two, not seven
  };
  TokenBucket bucket(2, 1);
  const Clock::time_point start = Clock::now();
  for (const auto& step : kSteps)
    EXPECT_EQ(step.taken, bucket.Take(start + std::chrono::milliseconds(step.at_ms)))
        << "at " << step.at_ms << " ms";
}

// ---- Events held for the caller ----------------------------------------------------------

// A caller that always leaves some events unread: what was written is freed
// all the same, so what is held stays under twice what waits.
TEST(EventQueue, WhatWasWrittenIsFreedThoughSomeAlwaysWaits) {
  EventQueue queue(1 << 20);
  const std::string event(90, 'e');
  for (int round = 0; round < 10000; round++) {
    ASSERT_TRUE(queue.Add(event));
    if (queue.WaitingSize() > 1000) queue.Written(queue.WaitingSize() - 100);
    ASSERT_LE(queue.Held(), 2 * queue.WaitingSize() + event.size()) << "round " << round;
  }
  EXPECT_LT(queue.Held(), 2500u);
  // What waits comes out in order, whole.
  const std::string rest(queue.Waiting(), queue.WaitingSize());
  EXPECT_EQ(rest.find_first_not_of('e'), std::string::npos);
  queue.Written(queue.WaitingSize());
  EXPECT_EQ(0u, queue.Held());
}

TEST(EventQueue, HoldsNoMoreThanItsLimit) {
  EventQueue queue(1000);
  EXPECT_TRUE(queue.Add(std::string(600, 'a')));
  EXPECT_FALSE(queue.Add(std::string(401, 'b')));  // 1001 bytes: refused whole
  EXPECT_EQ(600u, queue.Held());
  EXPECT_TRUE(queue.Add(std::string(400, 'c')));  // exactly the limit
  queue.Written(500);
  EXPECT_TRUE(queue.Add(std::string(500, 'd')));  // room made by what was written
  EXPECT_EQ(1000u, queue.Held());
  EXPECT_EQ(std::string(100, 'a') + std::string(400, 'c') + std::string(500, 'd'),
            std::string(queue.Waiting(), queue.WaitingSize()));
  queue.Written(5000);  // no more than waits
  EXPECT_EQ(0u, queue.WaitingSize());
}

// ---- The scan lock ----------------------------------------------------------------------

class ScanLockFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/zmagent-lock-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    folder_ = folder;
  }
  void TearDown() override { rmdir(folder_.c_str()); }
  std::string folder_;
};

// One holder at a time, whose process is named; released, it leaves no file.
TEST_F(ScanLockFolder, OneHolderAtATime) {
  ScanLock first(folder_);
  ScanLock second(folder_);
  std::string detail;
  ASSERT_EQ(ScanLock::Outcome::kTaken, first.Take(&detail)) << detail;
  EXPECT_TRUE(first.Held());
  EXPECT_EQ(ScanLock::Outcome::kTaken, first.Take(&detail)) << "taken again by its holder";
  EXPECT_EQ(ScanLock::Outcome::kBusy, second.Take(&detail));
  EXPECT_EQ("process " + std::to_string(getpid()), detail);
  EXPECT_FALSE(second.Held());
  first.Release();
  EXPECT_FALSE(first.Held());
  EXPECT_EQ(ScanLock::Outcome::kTaken, second.Take(&detail)) << detail;
  second.Release();
  EXPECT_EQ(0, rmdir(folder_.c_str())) << "a lock file was left behind";
  ASSERT_EQ(0, mkdir(folder_.c_str(), 0700));
}

// A folder others may write is no place for it: another user could take
// the lock, or put a link there.
TEST_F(ScanLockFolder, NeedsAFolderOfItsOwn) {
  ASSERT_EQ(0, chmod(folder_.c_str(), 0755));
  ScanLock lock(folder_);
  std::string detail;
  EXPECT_EQ(ScanLock::Outcome::kUnavailable, lock.Take(&detail));
  EXPECT_EQ(folder_ + " is not a folder of this user's alone", detail);
  EXPECT_FALSE(lock.Held());
  ScanLock missing(folder_ + "/missing");
  EXPECT_EQ(ScanLock::Outcome::kUnavailable, missing.Take(&detail));
}

}  // namespace
