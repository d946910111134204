/*
 * ratelimit.h - a token bucket: a burst, then a steady rate.  Time is an
 * argument, so that the rule is plain logic a test can run without
 * waiting.
 */
#ifndef ZMAGENT_RATELIMIT_H
#define ZMAGENT_RATELIMIT_H

#include <chrono>

namespace zmagent {

using Clock = std::chrono::steady_clock;

class TokenBucket {
 public:
  // Full at the start: burst tokens, refilled at per_second, never above burst.
  TokenBucket(double burst, double per_second);
  // Takes count tokens if there are as many at now (which never goes
  // back); otherwise takes none.
  bool Take(Clock::time_point now, double count = 1);

 private:
  double burst_;
  double per_second_;
  double tokens_;
  Clock::time_point last_;
  bool started_ = false;
};

}  // namespace zmagent

#endif  // ZMAGENT_RATELIMIT_H
