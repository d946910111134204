// stream_capture.h - catches what is written to standard output or
// standard error (at the file descriptor, so C stdio and direct writes
// alike) while a test runs.
#ifndef TESTS_STREAM_CAPTURE_H
#define TESTS_STREAM_CAPTURE_H

#include <stdio.h>
#include <unistd.h>

#include <string>

namespace testutil {

// Captures what is written to one standard stream (1 or 2) from its
// construction until Take() or its destruction.
class StreamCapture
{
public:
    explicit StreamCapture(int fd) : fd_(fd)
    {
        fflush(nullptr);
        file_ = tmpfile();
        saved_ = dup(fd_);
        dup2(fileno(file_), fd_);
    }
    ~StreamCapture()
    {
        if (saved_ >= 0)
            Restore();
        fclose(file_);
    }
    std::string Take()
    {
        if (saved_ >= 0)
            Restore();
        std::string text;
        rewind(file_);
        char buf[512];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, file_)) > 0)
            text.append(buf, n);
        return text;
    }

private:
    void Restore()
    {
        fflush(nullptr);
        dup2(saved_, fd_);
        close(saved_);
        saved_ = -1;
    }
    int fd_;
    int saved_ = -1;
    FILE *file_ = nullptr;
};

} // namespace testutil

#endif
