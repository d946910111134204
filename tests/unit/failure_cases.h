// failure_cases.h - the scan failures whose one line names a remedy of the
// system the tests run on, with the detail they carry and the line
// expected; each system's table is in failure_cases_<system>.cpp, which the
// build picks.
#ifndef TESTS_UNIT_FAILURE_CASES_H
#define TESTS_UNIT_FAILURE_CASES_H

#include <stddef.h>

struct FailureCase {
    int failure;
    const char *detail;
    const char *text;
};

extern const FailureCase kSystemFailureCases[];
extern const size_t kSystemFailureCaseCount;

#endif
