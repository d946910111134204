// watchdog.h - a time limit for one test that could hang.
//
// A Watchdog armed for N seconds ends the whole test program with exit
// status 3 and a line on standard error naming what was still running,
// unless it is destroyed first.  A regression that would make a scan run
// forever then fails in seconds, instead of holding the suite until
// CTest's own time-out; run-isolated still removes the namespaces.
#ifndef TESTS_WATCHDOG_H
#define TESTS_WATCHDOG_H

#include <stdio.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace testutil {

class Watchdog
{
public:
    Watchdog(int seconds, const std::string &what)
        : thread_([this, seconds, what] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (changed_.wait_for(lock, std::chrono::seconds(seconds), [this] { return done_; }))
                  return;
              fprintf(stderr, "watchdog: %s still running after %d s\n", what.c_str(), seconds);
              fflush(stderr);
              _exit(3);
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
    std::thread thread_; // last: starts once the members above exist
};

} // namespace testutil

#endif
