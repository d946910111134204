/*
 * scanlock.h - one search at a time for each user in each network
 * namespace, whichever of the user's agents asks.
 *
 * Each agent limits its own rate of searches; a lock shared by all the
 * agents of a user keeps more agents from multiplying it.  The lock must
 * hold against its own user, whom it restrains, and against every other
 * user, who must neither block it nor break it; so it lives in no folder
 * (the user could open, empty or move a folder of their own, and another
 * user could plant a file or a link in a shared one).
 *
 * A holder binds a unix socket in the abstract namespace, under a name
 * of its own: the prefix, its uid, its process id and 64 random bits
 * ("zmifsetup-scan.1000.4242.9f3a...").  Abstract names belong to the
 * network namespace, like the segment a search reaches, and the system
 * frees one when its process ends, however it ends; nobody but the
 * process can take it away meanwhile.  Having bound its name, the agent
 * asks the kernel (sock_diag) for every unix socket of the namespace with
 * its name and owner: a socket under the same prefix and uid other than
 * its own is another holder, and the agent lets go (busy).  Of two agents
 * that bind at the same time, the later look sees the other, so at most
 * one of them keeps the lock; both may let go, never both keep it.
 * Sockets of other users are not looked at, whatever their names: they
 * can neither block the lock nor stand in for it, and the random part
 * leaves them no name to take first.
 */
#ifndef ZMAGENT_SCANLOCK_H
#define ZMAGENT_SCANLOCK_H

#include <string>
#include <utility>

namespace zmagent {

// The prefix of the names of agents' scan locks.
extern const char kScanLockPrefix[];

class ScanLock {
 public:
  enum class Outcome {
    kTaken,       // this agent holds the lock (also when it held it already)
    kBusy,        // another process of this user holds it; the detail names it
    kUnavailable  // the lock cannot be taken or checked; the detail says why
  };

  // prefix: of the lock's names; another one makes another lock (tests).
  explicit ScanLock(std::string prefix = kScanLockPrefix) : prefix_(std::move(prefix)) {}
  ~ScanLock() { Release(); }
  ScanLock(const ScanLock&) = delete;
  ScanLock& operator=(const ScanLock&) = delete;

  // Takes the lock for this network namespace without waiting.  *detail:
  // for kBusy "process 1234" (the holder's), for kUnavailable the reason.
  Outcome Take(std::string* detail);
  // Releases the lock, if held.
  void Release();
  bool Held() const { return fd_ >= 0; }

 private:
  std::string prefix_;
  int fd_ = -1;
};

}  // namespace zmagent

#endif  // ZMAGENT_SCANLOCK_H
