/*
 * scanlock.h - one search at a time for each user in each network
 * namespace, whichever of the user's agents asks.
 *
 * Each agent limits its own rate of searches; a lock shared by all the
 * agents of a user keeps more agents from multiplying it.  Searches in
 * different network namespaces reach different segments, so each
 * namespace has a lock of its own (the test suite searches in several at
 * once).  The lock is a file locked with flock, named after the namespace,
 * in a folder only the user may write: /run/user/UID where the system
 * made it, otherwise /tmp/zmifsetup-UID (made here, mode 0700).  The agent
 * runs without its caller's environment, so XDG_RUNTIME_DIR is not asked.
 * The system releases the lock when its process ends, however it ends;
 * the holder removes the file when it releases the lock.
 */
#ifndef ZMAGENT_SCANLOCK_H
#define ZMAGENT_SCANLOCK_H

#include <string>
#include <utility>

namespace zmagent {

class ScanLock {
 public:
  enum class Outcome {
    kTaken,       // this agent holds the lock (also when it held it already)
    kBusy,        // another process holds it; the detail names it
    kUnavailable  // no lock could be made; the detail says why
  };

  // folder: where the lock files go, a folder of this user's alone; "" for
  // the user's own folder above.
  explicit ScanLock(std::string folder = std::string()) : folder_(std::move(folder)) {}
  ~ScanLock() { Release(); }
  ScanLock(const ScanLock&) = delete;
  ScanLock& operator=(const ScanLock&) = delete;

  // Takes the lock for this network namespace without waiting.  *detail:
  // for kBusy "process 1234" (the holder's), for kUnavailable the reason.
  Outcome Take(std::string* detail);
  // Removes the lock file and releases the lock, if held.
  void Release();
  bool Held() const { return fd_ >= 0; }

 private:
  std::string folder_;
  std::string path_;
  int fd_ = -1;
};

}  // namespace zmagent

#endif  // ZMAGENT_SCANLOCK_H
