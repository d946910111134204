// ratelimit.cpp - the token bucket of ratelimit.h.
#include "ratelimit.h"

namespace zmagent {

// Tokens are refilled only inside Take, from the time since the previous call, so no timer has to
// run.
TokenBucket::TokenBucket(double burst, double per_second)
    : burst_(burst), per_second_(per_second), tokens_(burst) {}

bool TokenBucket::Take(Clock::time_point now, double count) {
  if (started_) {
    const double seconds = std::chrono::duration<double>(now - last_).count();
    tokens_ += seconds * per_second_;
    if (tokens_ > burst_) tokens_ = burst_;
  }
  started_ = true;
  // A refused call moves this too, since its refill is already counted.
  last_ = now;
  if (tokens_ < count) return false;
  tokens_ -= count;
  return true;
}

}  // namespace zmagent
