/*
 * sshsite.h - a remote site for tests, reached with real OpenSSH, built
 * entirely from private network namespaces and throw-away files:
 *
 *     desk namespace               site namespace (the Segment's workstation)
 *     zmlink0 198.18.2.2  <-veth->  zmlink0 198.18.2.1   sshd on port 2222
 *                                   zmeth0  198.18.0.1  <-veth->  zmdev0: zmifsim
 *
 * The desk runs zmifctl --via or a scanner; ssh there uses only the
 * site's own client configuration (ssh -F, through ZMIF_SSH_COMMAND):
 * its own key, its own known_hosts, never the machine's or the user's.
 * sshd runs in the site namespace with its own configuration, host key,
 * authorised key, PID file and log, in a mount namespace of its own whose
 * /run is a private tmpfs (sshd needs /run/sshd, which must not appear on
 * the machine).  Everything is removed when the SshSite goes, also when a
 * test fails: the files by the destructor, the namespaces by the Segment
 * and run-isolated.
 *
 * Needs root, OpenSSH's server and client (/usr/sbin/sshd, ssh,
 * ssh-keygen) and the ip tool.
 */
#ifndef ZM_TESTS_SSHSITE_H
#define ZM_TESTS_SSHSITE_H

#include <sys/types.h>

#include <string>
#include <vector>

#include "segment.h"

namespace segment {

class SshSite {
 public:
  // How the desk's ssh is set up.
  enum class Client {
    kTrusted,      // the authorised key, the site's host key known
    kUnknownHost,  // the authorised key, an empty known_hosts
    kStranger,     // a key the site does not know, the host key known
  };

  // Makes the files, the desk, and the device adapter (zmeth0); check ok().
  SshSite();
  // Stops sshd and removes the files.
  ~SshSite();
  SshSite(const SshSite&) = delete;
  SshSite& operator=(const SshSite&) = delete;

  bool ok() const { return ok_ && segment_.ok(); }
  std::string error() const { return error_.empty() ? segment_.error() : error_; }

  // The site's device segment: adapter 0 is zmeth0, zmifsim goes behind it.
  Segment& segment() { return segment_; }
  std::string DeskNetns() const { return desk_ns_; }

  // Starts sshd and waits until it listens.
  bool StartSshd();
  pid_t SshdPid() const { return sshd_pid_; }
  // The per-connection sshd processes (not the listener).
  std::vector<pid_t> SessionPids() const;
  // Kills every per-connection sshd process: the connections drop.
  int KillSessions();
  std::string SshdLog() const;

  // What --via takes: "root@198.18.2.1:2222".
  static std::string Host() { return "root@198.18.2.1:2222"; }
  static std::string Label() { return "198.18.2.1"; }
  // The ssh command for ZMIF_SSH_COMMAND: "ssh -F <its config>".
  std::string SshCommand(Client client = Client::kTrusted) const;
  const std::string& dir() const { return dir_; }

 private:
  bool Fail(const std::string& message);
  bool Run(const std::vector<std::string>& argv);
  bool WriteFile(const std::string& name, const std::string& text);
  bool MakeKeys();
  bool WriteConfigs();

  Segment segment_;
  bool ok_ = true;
  std::string error_;
  std::string dir_;
  std::string desk_ns_;
  pid_t sshd_pid_ = -1;
};

}  // namespace segment

#endif  // ZM_TESTS_SSHSITE_H
