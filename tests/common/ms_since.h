// ms_since.h - milliseconds on the steady clock since a point, for the
// tests that bound how long a step or a wait may take.
#ifndef TESTS_COMMON_MS_SINCE_H
#define TESTS_COMMON_MS_SINCE_H

#include <chrono>

namespace testutil {

inline double MsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

} // namespace testutil

#endif // TESTS_COMMON_MS_SINCE_H
