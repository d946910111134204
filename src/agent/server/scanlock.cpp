// scanlock.cpp - the lock of scanlock.h: a unix socket under a name of its
// own in the abstract namespace, and a look at the namespace's other unix
// sockets through sock_diag (linux/unix_diag.h).
#include "scanlock.h"

#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zmagent {

const char kScanLockPrefix[] = "zmifsetup-scan.";

namespace {

// Replies of sock_diag are read this much at a time.
constexpr size_t kDiagBuffer = 32 * 1024;

std::string SystemError(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Binds a new socket to the abstract name; -1 with *why set otherwise.
int BindAbstract(const std::string& name, std::string* why) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *why = SystemError("cannot make the scan lock's socket");
    return -1;
  }
  struct sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  // The name is never longer than sun_path less its leading NUL.
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  const socklen_t size = static_cast<socklen_t>(offsetof(struct sockaddr_un, sun_path) + 1 + name.size());
  if (bind(fd, reinterpret_cast<struct sockaddr*>(&address), size) != 0) {
    *why = SystemError("cannot bind the scan lock's socket");
    close(fd);
    return -1;
  }
  return fd;
}

// What a look at the namespace's unix sockets found.
struct Holders {
  bool ok = false;     // every socket was seen with its owner
  std::string other;   // the name of another holder, "" when none
  std::string why;     // when not ok
};

// One socket of the kernel's answer: another holder when it carries a
// name under mine (prefix and uid), belongs to my uid and is not mine.
void Examine(const struct nlmsghdr* header, const std::string& mine, uid_t uid, ino_t own,
             Holders* holders) {
  const auto* message = static_cast<const struct unix_diag_msg*>(NLMSG_DATA(header));
  if (header->nlmsg_len < NLMSG_LENGTH(sizeof *message)) return;
  std::string name;
  bool has_uid = false;
  uint32_t owner = 0;
  int left = static_cast<int>(header->nlmsg_len - NLMSG_LENGTH(sizeof *message));
  const auto* attr = reinterpret_cast<const struct nlattr*>(message + 1);
  while (left >= static_cast<int>(NLA_HDRLEN) && attr->nla_len >= NLA_HDRLEN &&
         attr->nla_len <= left) {
    const char* data = reinterpret_cast<const char*>(attr) + NLA_HDRLEN;
    const size_t size = attr->nla_len - NLA_HDRLEN;
    if (attr->nla_type == UNIX_DIAG_NAME) name.assign(data, size);
    if (attr->nla_type == UNIX_DIAG_UID && size >= sizeof owner) {
      std::memcpy(&owner, data, sizeof owner);
      has_uid = true;
    }
    const int step = NLA_ALIGN(attr->nla_len);
    left -= step;
    attr = reinterpret_cast<const struct nlattr*>(reinterpret_cast<const char*>(attr) + step);
  }
  // Abstract names begin with a NUL.
  if (name.size() < 1 + mine.size() || name[0] != '\0' || name.compare(1, mine.size(), mine) != 0)
    return;
  if (!has_uid) {
    holders->ok = false;
    holders->why = "the system does not tell who owns a socket (Linux 5.3 or later does)";
    return;
  }
  if (owner == uid && message->udiag_ino != own && holders->other.empty())
    holders->other = name.substr(1);
}

// Every unix socket of this network namespace, through sock_diag.
Holders LookForHolders(const std::string& mine, ino_t own) {
  Holders holders;
  const int fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (fd < 0) {
    holders.why = SystemError("cannot ask the system for its sockets");
    return holders;
  }
  struct {
    struct nlmsghdr header;
    struct unix_diag_req request;
  } ask = {};
  ask.header.nlmsg_len = sizeof ask;
  ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  ask.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  ask.request.sdiag_family = AF_UNIX;
  ask.request.udiag_states = ~0U;
  ask.request.udiag_show = UDIAG_SHOW_NAME | UDIAG_SHOW_UID;
  if (send(fd, &ask, sizeof ask, 0) != static_cast<ssize_t>(sizeof ask)) {
    holders.why = SystemError("cannot ask the system for its sockets");
    close(fd);
    return holders;
  }
  holders.ok = true;
  const uid_t uid = getuid();
  static char buffer[kDiagBuffer] __attribute__((aligned(NLMSG_ALIGNTO)));
  for (bool done = false; !done;) {
    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      holders.ok = false;
      holders.why = SystemError("the system's list of sockets broke off");
      break;
    }
    size_t size = static_cast<size_t>(got);
    for (auto* header = reinterpret_cast<struct nlmsghdr*>(buffer); NLMSG_OK(header, size);
         header = NLMSG_NEXT(header, size)) {
      if (header->nlmsg_type == NLMSG_DONE) {
        done = true;
        break;
      }
      if (header->nlmsg_type == NLMSG_ERROR) {
        holders.ok = false;
        holders.why = "the system cannot list its unix sockets (sock_diag)";
        done = true;
        break;
      }
      Examine(header, mine, uid, own, &holders);
    }
  }
  close(fd);
  return holders;
}

// "process 1234" from a holder's name: prefix, uid, pid, random part.
std::string Holder(const std::string& name, size_t mine) {
  const long pid = std::strtol(name.c_str() + mine, nullptr, 10);
  return pid > 0 ? "process " + std::to_string(pid) : "another process";
}

}  // namespace

ScanLock::Outcome ScanLock::Take(std::string* detail) {
  if (fd_ >= 0) return Outcome::kTaken;
  const std::string mine = prefix_ + std::to_string(getuid()) + ".";
  uint64_t random = 0;
  if (getrandom(&random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    *detail = SystemError("no random name for the scan lock");
    return Outcome::kUnavailable;
  }
  char tail[48];
  std::snprintf(tail, sizeof tail, "%ld.%016" PRIx64, static_cast<long>(getpid()), random);
  const std::string name = mine + tail;
  if (name.size() + 1 > sizeof(sockaddr_un::sun_path)) {
    *detail = "the scan lock's name is too long";
    return Outcome::kUnavailable;
  }
  const int fd = BindAbstract(name, detail);
  if (fd < 0) return Outcome::kUnavailable;
  struct stat own;
  if (fstat(fd, &own) != 0) {
    *detail = SystemError("cannot tell the scan lock's socket");
    close(fd);
    return Outcome::kUnavailable;
  }
  const Holders holders = LookForHolders(mine, own.st_ino);
  if (!holders.ok) {
    *detail = holders.why;
    close(fd);
    return Outcome::kUnavailable;
  }
  if (!holders.other.empty()) {
    *detail = Holder(holders.other, mine.size());
    close(fd);
    return Outcome::kBusy;
  }
  fd_ = fd;
  return Outcome::kTaken;
}

void ScanLock::Release() {
  if (fd_ < 0) return;
  close(fd_);
  fd_ = -1;
}

}  // namespace zmagent
