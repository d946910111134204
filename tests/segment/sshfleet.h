/*
 * sshfleet.h - several remote sites for tests and benchmarks, each reached
 * with real OpenSSH from one desk, built entirely from private network
 * namespaces and throw-away files:
 *
 *     desk namespace                  site i (its Segment's workstation)
 *     zmsite<i> 198.19.<i>.2 <-veth-> zmlink0 198.19.<i>.1   sshd, port 2222
 *                                     zmeth0  198.18.0.1 <-veth-> zmdev0: zmifsim
 *
 * The desk runs zmifctl --via HOST,HOST,... or --sites; ssh there uses
 * only the fleet's own client configuration (ssh -F, through
 * ZMIF_SSH_COMMAND): one throw-away key, one known_hosts with every
 * site's address, never the machine's or the user's.  Each site's sshd
 * runs in the site's namespace with its own configuration, PID file,
 * authorised keys and log (one throw-away host key for all), in a mount
 * namespace of its own whose /run is a private tmpfs.  Everything is
 * removed when the SshFleet goes, also when a test fails: the files by the
 * destructor, the namespaces by the Segments and run-isolated.
 *
 * Needs root, OpenSSH's server and client and the ip tool.  At most 200
 * sites (198.19.0.0/24 to 198.19.199.0/24).
 */
#ifndef ZM_TESTS_SSHFLEET_H
#define ZM_TESTS_SSHFLEET_H

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "segment.h"

namespace segment {

class SshFleet {
 public:
  // Makes the desk, the sites with their device adapter (zmeth0), the
  // keys and the configurations; check ok().
  explicit SshFleet(int sites);
  // Stops every sshd and removes the files.
  ~SshFleet();
  SshFleet(const SshFleet&) = delete;
  SshFleet& operator=(const SshFleet&) = delete;

  bool ok() const;
  std::string error() const;
  int size() const { return static_cast<int>(sites_.size()); }

  // Site i's device segment: adapter 0 is zmeth0, zmifsim goes behind it.
  Segment& segment(int site) { return *sites_[site].segment; }
  std::string DeskNetns() const { return desk_ns_; }

  // How a site's sshd serves the desk.
  enum class Serving {
    kAgent,           // logs the desk's key in, runs the agent asked for
    kRefusingTheKey,  // its authorised keys are empty
    kWithoutAgent,    // logs in, but runs a path where no agent is
  };
  // Starts site i's sshd and waits until it listens.
  bool StartSshd(int site, Serving serving = Serving::kAgent);
  bool StartAll();
  // The per-connection sshd processes of site i (not the listener).
  std::vector<pid_t> SessionPids(int site) const;
  // The processes a login runs on the site (the agent, and a shell before
  // it): alive only while zmifctl works that site, whereas a session's
  // sshd outlives the connection by a moment.
  std::vector<pid_t> CommandPids(int site) const;
  int KillSessions(int site);
  std::string SshdLog(int site) const;

  // What --via and --sites take: "root@198.19.<i>.1:2222".
  static std::string Host(int site);
  static std::string Label(int site);  // "198.19.<i>.1"
  // A host nothing routes to from the desk.
  static std::string UnroutedHost() { return "root@198.19.250.1:2222"; }
  // The ssh command for ZMIF_SSH_COMMAND: "ssh -F <its config>".
  std::string SshCommand() const { return "ssh -F " + dir_ + "/ssh_config"; }
  const std::string& dir() const { return dir_; }

 private:
  struct Site {
    std::unique_ptr<Segment> segment;
    pid_t sshd = -1;
  };

  bool Fail(const std::string& message);
  bool Run(const std::vector<std::string>& argv);
  bool WriteFile(const std::string& name, const std::string& text);
  bool Link(int site);
  bool MakeKeys();
  bool WriteConfigs();
  void StopSshd(int site);

  std::vector<Site> sites_;
  bool ok_ = true;
  std::string error_;
  std::string dir_;
  std::string desk_ns_;
};

}  // namespace segment

#endif  // ZM_TESTS_SSHFLEET_H
