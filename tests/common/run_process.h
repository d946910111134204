// run_process.h - runs a program for a test and collects what it printed.
#ifndef TESTS_RUN_PROCESS_H
#define TESTS_RUN_PROCESS_H

#include <string>
#include <vector>

namespace testutil {

struct ProcessResult {
    bool exited = false;    // false: killed after the time limit, or did not start
    int status = -1;        // exit status when exited
    std::string out;        // standard output
    std::string err;        // standard error
};

// Runs argv[0] with the arguments, environment changes applied ("NAME=value"
// sets, "NAME" alone removes), standard input from /dev/null.  A process
// still running after timeout_ms is killed.  With interrupt_on, the process
// gets one SIGINT (as Ctrl-C would send) once its output holds that text.
ProcessResult RunProcess(const std::vector<std::string> &argv,
                         const std::vector<std::string> &env_changes, int timeout_ms,
                         const std::string &interrupt_on = "");

} // namespace testutil

#endif
