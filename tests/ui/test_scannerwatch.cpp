// The window sleeps while a search waits for answers: the scanner's
// descriptor, watched in the event loop, wakes it when there is news
// (ScannerWatch), and only then does it take what came.  A descriptor in
// a pipe stands in for the agent's events.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "modal_helpers.h"
#include "scripted_window.h"
#include "ui/scannerwatch.h"
#include "ui_access.h"
#include "watchdog.h"

namespace {

using uitest::RunLoopFor;
using uitest::RunLoopUntil;

// A pipe whose read end does not block.
class Pipe
{
public:
    Pipe()
    {
        if (pipe(fds_) == 0)
            fcntl(fds_[0], F_SETFL, O_NONBLOCK);
    }
    ~Pipe()
    {
        CloseWriteEnd();
        if (fds_[0] >= 0)
            close(fds_[0]);
    }
    int ReadEnd() const { return fds_[0]; }
    bool Write() { return write(fds_[1], "x", 1) == 1; }
    // Reads what waits; the number of bytes.
    int Drain()
    {
        char buffer[64];
        int total = 0;
        ssize_t got;
        while ((got = read(fds_[0], buffer, sizeof buffer)) > 0)
            total += (int)got;
        return total;
    }
    void CloseWriteEnd()
    {
        if (fds_[1] >= 0)
            close(fds_[1]);
        fds_[1] = -1;
    }

private:
    int fds_[2] = {-1, -1};
};

class WatchingAPipe : public ::testing::Test
{
protected:
    Pipe pipe_;
    int calls_ = 0;
    testutil::Watchdog dog_{30, "a scanner watch"};
};

// News wakes the loop once per byte taken; a watch that ended wakes nothing.
TEST_F(WatchingAPipe, CallsWhileReadableAndNotOnceEnded)
{
    ScannerWatch watch([this] {
        calls_++;
        pipe_.Drain();
    });
    watch.Watch(pipe_.ReadEnd());
    ASSERT_EQ(pipe_.ReadEnd(), watch.Watched());
    RunLoopFor(50);
    EXPECT_EQ(0, calls_) << "nothing to read, nothing called";
    for (int expected = 1; expected <= 2; expected++) {
        ASSERT_TRUE(pipe_.Write());
        EXPECT_TRUE(RunLoopUntil([&] { return calls_ == expected; }, 2000)) << calls_;
    }
    watch.Watch(-1);
    EXPECT_EQ(-1, watch.Watched());
    ASSERT_TRUE(pipe_.Write());
    RunLoopFor(100);
    EXPECT_EQ(2, calls_);
}

// The handler may end the watch and begin another from its own call; an
// output that ended wakes the loop once and, with the watch ended, never
// again (no spinning on the hang-up).
TEST_F(WatchingAPipe, EndedAndRenewedFromItsOwnCall)
{
    ScannerWatch *self = nullptr;
    ScannerWatch watch([&] {
        calls_++;
        self->Watch(-1);
        if (pipe_.Drain() > 0)
            self->Watch(pipe_.ReadEnd()); // the output goes on: watch it again
    });
    self = &watch;
    watch.Watch(pipe_.ReadEnd());
    ASSERT_TRUE(pipe_.Write());
    EXPECT_TRUE(RunLoopUntil([&] { return calls_ == 1; }, 2000));
    EXPECT_EQ(pipe_.ReadEnd(), watch.Watched());
    pipe_.CloseWriteEnd();
    EXPECT_TRUE(RunLoopUntil([&] { return calls_ == 2; }, 2000));
    RunLoopFor(100);
    EXPECT_EQ(2, calls_);
    EXPECT_EQ(-1, watch.Watched());
}

// ---- The window --------------------------------------------------------------------

device_info Numbered(int n)
{
    device_info d;
    memset(&d, 0, sizeof d);
    snprintf(d.product, sizeof d.product, "ONSET");
    snprintf(d.serial, sizeof d.serial, "%08X", 0x00AB0000 + n);
    snprintf(d.mac, sizeof d.mac, "02:00:5e:10:00:%02x", n);
    snprintf(d.ip, sizeof d.ip, "198.18.0.%d", 10 + n);
    snprintf(d.netmask, sizeof d.netmask, "255.255.255.0");
    return d;
}

class SearchThatWaits : public uitest::ScriptedWindow
{
protected:
    void SetUp() override
    {
        ScriptedWindow::SetUp();
        // The script's scan ends once its last device has been handed over.
        script_ = new uitest::ScriptedScanner({Numbered(1), Numbered(2), Numbered(3)},
                                              uitest::EndedQuietly());
        script_->available = 0;
        script_->descriptor = pipe_.ReadEnd();
        script_->onStep = [this] { pipe_.Drain(); };
        a_->scanner().reset(script_);
    }
    // Makes the next device answer, and says so on the descriptor.
    void Answer(size_t n)
    {
        script_->available = n;
        ASSERT_TRUE(pipe_.Write());
    }

    Pipe pipe_;
    uitest::ScriptedScanner *script_ = nullptr;
    testutil::Watchdog dog_{60, "a search that waits"};
};

// While nothing comes the window does not step the search (it used to,
// every 60 ms), but for a slow step once a second; news wakes it at once,
// well before that step, and the device is listed; once the rows are shown
// it sleeps again.
TEST_F(SearchThatWaits, SleepsUntilItsScannerHasNews)
{
    a_->DoSearch();
    ASSERT_TRUE(RunLoopUntil([&] { return a_->watchedDescriptor() == pipe_.ReadEnd(); }, 2000))
        << "the waiting search watches its scanner";
    const int stepsBefore = script_->steps;
    RunLoopFor(400);
    // At most the slow step, should the machine stall; a step every 60 ms
    // would be six.
    EXPECT_LE(script_->steps - stepsBefore, 1) << "steps while nothing came";
    EXPECT_EQ(Activity::Scanning, a_->activity());

    for (size_t n = 1; n <= 2; n++) {
        SCOPED_TRACE(n);
        const auto start = std::chrono::steady_clock::now();
        Answer(n);
        ASSERT_TRUE(RunLoopUntil([&] { return a_->list()->GetItemCount() == (int)n; }, 5000));
        const double ms = std::chrono::duration<double, std::milli>(
                              std::chrono::steady_clock::now() - start)
                              .count();
        // The slow step comes after a second: the news came first.
        EXPECT_LT(ms, 700) << "listed only after " << ms << " ms";
        EXPECT_TRUE(RunLoopUntil(
            [&] { return a_->watchedDescriptor() == pipe_.ReadEnd(); }, 2000))
            << "asleep again once the row is shown";
    }

    // The last device and the end of the scan are news too; once it
    // ended, nothing is watched.
    script_->available = SIZE_MAX;
    ASSERT_TRUE(pipe_.Write());
    ASSERT_TRUE(RunLoopUntil([&] { return a_->activity() == Activity::Idle; }, 5000));
    EXPECT_EQ(-1, a_->watchedDescriptor());
    EXPECT_EQ(3, a_->list()->GetItemCount());
}

// A scanner without a descriptor is stepped on the timer, as before.
TEST_F(SearchThatWaits, AScannerWithoutADescriptorIsSteppedOnTheTimer)
{
    script_->descriptor = -1;
    a_->DoSearch();
    RunLoopFor(400);
    EXPECT_EQ(-1, a_->watchedDescriptor());
    EXPECT_GE(script_->steps, 4) << "steps while nothing came";
    script_->available = 1; // no news on any descriptor: the timer finds it
    ASSERT_TRUE(RunLoopUntil([&] { return a_->list()->GetItemCount() == 1; }, 2000));
}

} // namespace
