// run_process.cpp - fork, exec and collect, with a time limit.
#include "run_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace testutil {

namespace {

// Starts a child with its output on two pipes and gathers both until they close or time runs out.
// The forked child rewires its streams, edits its environment and execs, while the parent reads,
// kills the child if it is late, and reaps it. The limit is one absolute point on the monotonic
// clock, so repeated waits share it and a wall clock change does not move it.
long long NowMs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

void ApplyEnvironment(const std::vector<std::string> &changes)
{
    for (const std::string &change : changes) {
        // Only the first '=' splits: "A=b=c" sets A to "b=c", "A=" sets it empty, and "A" removes
        // it.
        size_t eq = change.find('=');
        if (eq == std::string::npos)
            unsetenv(change.c_str());
        else
            setenv(change.substr(0, eq).c_str(), change.substr(eq + 1).c_str(), 1);
    }
}

[[noreturn]] void ExecChild(const std::vector<std::string> &argv,
                            const std::vector<std::string> &env_changes, int out_fd, int err_fd)
{
    int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, 0);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    ApplyEnvironment(env_changes);
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    // Reached only if execv fails; the caller then sees a normal exit with status 127. _exit
    // leaves stdio buffers copied from the parent unflushed.
    _exit(127);
}

// Reads both pipes until they close or the deadline passes, interrupting
// pid once when the output first holds interrupt_on.
bool Drain(int out_fd, int err_fd, ProcessResult &result, long long deadline, pid_t pid,
           const std::string &interrupt_on)
{
    bool interrupted = false;
    struct pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string *sinks[2] = {&result.out, &result.err};
    int open_count = 2;
    while (open_count > 0) {
        long long left = deadline - NowMs();
        if (left <= 0)
            return false;
        if (poll(fds, 2, (int)left) < 0)
            return false;
        for (int i = 0; i < 2; i++) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buf[4096];
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, (size_t)n);
            } else {
                // poll skips negative descriptors, so a finished pipe no longer wakes the loop
                // while the other is read.
                fds[i].fd = -1;
                open_count--;
            }
        }
        // Searches all output gathered so far, so a text split across two reads is still found.
        if (!interrupt_on.empty() && !interrupted &&
            result.out.find(interrupt_on) != std::string::npos) {
            kill(pid, SIGINT);
            interrupted = true;
        }
    }
    return true;
}

} // namespace

ProcessResult RunProcess(const std::vector<std::string> &argv,
                         const std::vector<std::string> &env_changes, int timeout_ms,
                         const std::string &interrupt_on)
{
    ProcessResult result;
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0)
        return result;
    pid_t pid = fork();
    if (pid == 0)
        ExecChild(argv, env_changes, out_pipe[1], err_pipe[1]);
    // The parent must drop its write ends, or read would never report end of file after the child
    // exits.
    close(out_pipe[1]);
    close(err_pipe[1]);
    bool finished = pid > 0 && Drain(out_pipe[0], err_pipe[0], result, NowMs() + timeout_ms, pid, interrupt_on);
    close(out_pipe[0]);
    close(err_pipe[0]);
    if (pid <= 0)
        return result;
    if (!finished)
        kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal gives exited false and status -1, even when its pipes closed in
    // time.
    result.exited = finished && WIFEXITED(status);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace testutil
