// scanlock.cpp - the lock of scanlock.h: a file in the user's own folder,
// locked with flock and holding the holder's process id.
#include "scanlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace zmagent {
namespace {

// A folder that is the user's alone: no link, no rights for anyone else.
bool PrivateFolder(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() &&
         (info.st_mode & 077) == 0;
}

bool CheckFolder(const std::string& folder, std::string* why) {
  if (PrivateFolder(folder)) return true;
  *why = folder + " is not a folder of this user's alone";
  return false;
}

bool UserFolder(std::string* folder, std::string* why) {
  const std::string uid = std::to_string(getuid());
  const std::string run = "/run/user/" + uid;
  if (PrivateFolder(run)) {
    *folder = run;
    return true;
  }
  const std::string tmp = "/tmp/zmifsetup-" + uid;
  if (mkdir(tmp.c_str(), 0700) != 0 && errno != EEXIST) {
    *why = "cannot make " + tmp + ": " + std::strerror(errno);
    return false;
  }
  if (!CheckFolder(tmp, why)) return false;
  *folder = tmp;
  return true;
}

// The network namespace this process is in, as a name part.
bool NamespaceName(std::string* name, std::string* why) {
  struct stat info;
  if (stat("/proc/self/ns/net", &info) != 0) {
    *why = std::string("cannot tell the network namespace: ") + std::strerror(errno);
    return false;
  }
  *name = "net-" + std::to_string(info.st_dev) + "-" + std::to_string(info.st_ino);
  return true;
}

// Who holds the lock, from the process id its holder wrote.
std::string Holder(int fd) {
  char text[24] = {};
  const ssize_t got = pread(fd, text, sizeof text - 1, 0);
  const long pid = got > 0 ? std::strtol(text, nullptr, 10) : 0;
  return pid > 0 ? "process " + std::to_string(pid) : "another process";
}

bool SameFile(int fd, const std::string& path) {
  struct stat held;
  struct stat named;
  return fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace

ScanLock::Outcome ScanLock::Take(std::string* detail) {
  if (fd_ >= 0) return Outcome::kTaken;
  std::string folder = folder_;
  std::string name;
  if (!(folder.empty() ? UserFolder(&folder, detail) : CheckFolder(folder, detail)) ||
      !NamespaceName(&name, detail))
    return Outcome::kUnavailable;
  const std::string path = folder + "/zmifsetup-scan-" + name + ".lock";
  // The last holder removes the file as it leaves: a lock taken on a file
  // no longer there locks nothing, so the name is checked after locking.
  for (int attempt = 0; attempt < 5; attempt++) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      *detail = "cannot open " + path + ": " + std::strerror(errno);
      return Outcome::kUnavailable;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      *detail = error == EWOULDBLOCK ? Holder(fd) : "cannot lock " + path + ": " + std::strerror(error);
      close(fd);
      return error == EWOULDBLOCK ? Outcome::kBusy : Outcome::kUnavailable;
    }
    if (SameFile(fd, path)) {
      const std::string pid = std::to_string(getpid()) + "\n";
      // Without it the lock holds all the same; only its holder's name is missing.
      const bool named = ftruncate(fd, 0) == 0 &&
                         pwrite(fd, pid.data(), pid.size(), 0) == static_cast<ssize_t>(pid.size());
      (void)named;
      fd_ = fd;
      path_ = path;
      return Outcome::kTaken;
    }
    close(fd);
  }
  *detail = path + " keeps changing";
  return Outcome::kUnavailable;
}

void ScanLock::Release() {
  if (fd_ < 0) return;
  // Removed while still locked: nobody takes a lock on a file on its way out.
  unlink(path_.c_str());
  close(fd_);
  fd_ = -1;
  path_.clear();
}

}  // namespace zmagent
