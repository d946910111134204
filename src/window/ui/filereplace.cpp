// filereplace.cpp - a file written whole: a temporary file beside the
// target, then a rename over it (atomic on POSIX file systems; on Windows
// the C++ library's rename replaces the target too).
#include "ui/filereplace.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <filesystem>
#include <random>
#include <system_error>

#ifndef O_BINARY
#define O_BINARY 0
#endif

namespace {

namespace fs = std::filesystem;

// Names tried for the temporary file before giving up.
const int kTemporaryNameTries = 16;

int OpenNew(const fs::path &path)
{
#ifdef _WIN32
    return _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_BINARY | O_CLOEXEC, 0666);
#endif
}

// A new, empty file beside target ("list.csv.tmp-1f2e3d4c"), open for
// writing; -1 with errno when none could be made.
int CreateBeside(const fs::path &target, fs::path *made)
{
    std::random_device random;
    const char kDigits[] = "0123456789abcdef";
    for (int tries = 0; tries < kTemporaryNameTries; tries++) {
        std::string suffix = ".tmp-";
        for (unsigned value = random(), i = 0; i < 8; i++, value >>= 4)
            suffix += kDigits[value & 0xF];
        fs::path candidate = target;
        candidate += suffix;
        const int fd = OpenNew(candidate);
        if (fd >= 0) {
            *made = candidate;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

bool WriteAll(int fd, const std::string &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const size_t left = bytes.size() - done;
        const unsigned chunk = left > (1u << 20) ? (1u << 20) : (unsigned)left;
        const auto wrote = write(fd, bytes.data() + done, chunk);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            if (wrote == 0)
                errno = EIO;
            return false;
        }
        done += (size_t)wrote;
    }
    return true;
}

// The old file's permission bits for the new one, when path names a
// regular file (a link is replaced, not looked through).
void KeepMode(int fd, const fs::path &target)
{
#ifndef _WIN32
    struct stat old;
    if (lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        fchmod(fd, old.st_mode & 07777);
#else
    (void)fd;
    (void)target;
#endif
}

// The written bytes on the disk before the rename makes them the file.
bool Flush(int fd)
{
#ifdef _WIN32
    return _commit(fd) == 0;
#else
    return fsync(fd) == 0;
#endif
}

} // namespace

bool WriteFileWhole(const std::string &path, const std::string &bytes, std::string *error)
{
    const fs::path target = fs::u8path(path);
    fs::path temporary;
    const int fd = CreateBeside(target, &temporary);
    if (fd < 0) {
        *error = strerror(errno);
        return false;
    }
    KeepMode(fd, target);
    bool written = WriteAll(fd, bytes) && Flush(fd);
    int saved = errno;
    if (close(fd) != 0 && written) {
        written = false;
        saved = errno;
    }
    std::error_code renamed;
    if (written) {
        fs::rename(temporary, target, renamed);
        if (!renamed)
            return true;
    }
    *error = written ? renamed.message() : strerror(saved);
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return false;
}
