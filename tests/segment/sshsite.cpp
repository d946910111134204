/*
 * sshsite.cpp - a remote site with real OpenSSH inside private network
 * namespaces, for the tests of --via and of the scanner through ssh.
 */
#include "sshsite.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "run_process.h"

namespace segment {
namespace {

// Sets up one site and one desk joined by a private link, and runs a real sshd at the site's end.
// The constructor builds the network first, then the keys and then the configurations that name
// them; sshd itself starts only on a separate call, which returns once its log shows that it
// listens. Several client configurations differ only in key and known hosts, so a test chooses how
// the login turns out by the ssh command it uses. The listener's pid ties the rest together:
// sessions are found as its descendants, and the destructor stops them before the listener and the
// files.
const char kSshd[] = "/usr/sbin/sshd";
const char kSiteAddress[] = "198.18.2.1/24";
const char kDeskAddress[] = "198.18.2.2/24";
// Must agree with ListenAddress in WriteConfigs: StartSshd takes this text in the log as the sign
// that sshd is ready.
const char kListenLine[] = "Server listening on 198.18.2.1 port 2222";
// Polled every 20 ms, so at most 500 looks at the log.
constexpr int kStartWaitMs = 10000;

// Gives an empty string for a file that cannot be opened, so a log not yet created simply reads as
// having no text.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A process's parent and command name from /proc; false when it is gone.
bool ReadStat(pid_t pid, pid_t* parent, std::string* name) {
  const std::string stat = ReadAll("/proc/" + std::to_string(pid) + "/stat");
  const size_t open = stat.find('(');
  // Searched from the end because the command name may contain ')' itself.
  const size_t close = stat.rfind(')');
  // An empty read, from a process that has gone, ends here. The length check also keeps the substr
  // at close + 2 within the string.
  if (open == std::string::npos || close == std::string::npos || close + 4 > stat.size())
    return false;
  *name = stat.substr(open + 1, close - open - 1);
  std::istringstream rest(stat.substr(close + 2));
  std::string state;
  // The state is read only to get past it to the parent's pid.
  rest >> state >> *parent;
  return true;
}

std::vector<pid_t> AllPids() {
  std::vector<pid_t> pids;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return pids;
  while (dirent* entry = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    // The whole name must be a number: "41" passes, while "41x" stops at the x and "self" has no
    // digits at all.
    if (end != entry->d_name && *end == '\0') pids.push_back(static_cast<pid_t>(pid));
  }
  closedir(proc);
  return pids;
}

}  // namespace

// Each step needs the one before it, and the first failure ends the construction; the object still
// exists then, so callers must check ok().
SshSite::SshSite() {
  char pattern[] = "/tmp/zm-sshsite-XXXXXX";
  // mkdtemp replaces the X's in place, which is why the pattern is a writable array.
  if (mkdtemp(pattern) == nullptr) {
    Fail(std::string("mkdtemp: ") + std::strerror(errno));
    return;
  }
  dir_ = pattern;
  // Needs no message of its own, as ok() and error() also consult the Segment.
  if (!segment_.ok()) return;
  desk_ns_ = segment_.AddPeer(kSiteAddress, kDeskAddress);
  if (desk_ns_.empty()) {
    Fail("cannot make the desk: " + segment_.error());
    return;
  }
  if (segment_.AddAdapter("198.18.0.1/24") != 0) {
    Fail("cannot make the device segment: " + segment_.error());
    return;
  }
  if (!MakeKeys() || !WriteConfigs()) return;
}

SshSite::~SshSite() {
  if (sshd_pid_ > 0) {
    // Sessions are found through the listener's pid, so they are killed while it still runs.
    KillSessions();
    kill(sshd_pid_, SIGTERM);
    int status = 0;
    bool ended = false;
    // Gives sshd about 3 seconds, 300 waits of 10 ms, to end on SIGTERM. After that SIGKILL cannot
    // be ignored, so the waitpid below may block.
    for (int i = 0; i < 300 && !ended; i++) {
      ended = waitpid(sshd_pid_, &status, WNOHANG) == sshd_pid_;
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended) {
      kill(sshd_pid_, SIGKILL);
      waitpid(sshd_pid_, &status, 0);
    }
  }
  // An empty dir_ means that mkdtemp failed and there is nothing to remove.
  if (!dir_.empty()) testutil::RunProcess({"/bin/rm", "-rf", dir_}, {}, 10000);
}

// Always false, so that a caller can fail and return in one statement.
bool SshSite::Fail(const std::string& message) {
  ok_ = false;
  error_ = message;
  return false;
}

bool SshSite::Run(const std::vector<std::string>& argv) {
  testutil::ProcessResult result = testutil::RunProcess(argv, {}, 20000);
  // Both are needed: a command that did not exit by itself has no meaningful exit status.
  if (result.exited && result.status == 0) return true;
  return Fail(argv[0] + " failed (status " + std::to_string(result.status) + "): " + result.err);
}

bool SshSite::WriteFile(const std::string& name, const std::string& text) {
  const std::string path = dir_ + "/" + name;
  std::ofstream out(path);
  out << text;
  // Closed before the check, since buffered text may only fail to reach the disk at this point.
  out.close();
  if (!out) return Fail("cannot write " + path);
  chmod(path.c_str(), 0600);
  return true;
}

// Throw-away keys: the site's host key, the key it authorises, and one
// it has never seen.
bool SshSite::MakeKeys() {
  for (const char* name : {"host_key", "client_key", "stranger_key"})
    if (!Run({"/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C",
              std::string("zmifsetup test ") + name, "-f", dir_ + "/" + name}))
      return false;
  std::istringstream host_public(ReadAll(dir_ + "/host_key.pub"));
  std::string type, key;
  // Takes the key type and the key, and leaves the comment that follows them in the file.
  host_public >> type >> key;
  // Port 2222: known_hosts names the host as [address]:port.
  return WriteFile("known_hosts", "[198.18.2.1]:2222 " + type + " " + key + "\n") &&
         WriteFile("known_hosts_empty", "") &&
         WriteFile("authorized_keys", ReadAll(dir_ + "/client_key.pub"));
}

bool SshSite::WriteConfigs() {
  // The address, the port and the file names are repeated in kListenLine, MakeKeys and StartSshd,
  // so a change here has to be made there too. VERBOSE includes the line that tells when sshd
  // listens.
  const std::string sshd_config =
      "# The site's sshd: throw-away files of one test, nothing of the machine's.\n"
      "ListenAddress 198.18.2.1:2222\n"
      "HostKey " +
      dir_ +
      "/host_key\n"
      "PidFile " +
      dir_ +
      "/sshd.pid\n"
      "AuthorizedKeysFile " +
      dir_ +
      "/authorized_keys\n"
      "# The files live under /tmp, which every user may write to; StrictModes\n"
      "# would refuse them for that, and sshd's file checks are not under test.\n"
      "StrictModes no\n"
      "UsePAM no\n"
      "PermitRootLogin prohibit-password\n"
      "PubkeyAuthentication yes\n"
      "PasswordAuthentication no\n"
      "KbdInteractiveAuthentication no\n"
      "AllowTcpForwarding no\n"
      "AllowAgentForwarding no\n"
      "X11Forwarding no\n"
      "PermitTTY no\n"
      "PrintMotd no\n"
      "# bash reads no start-up file when it runs nested (SHLVL): the machine's\n"
      "# root login files (a slow or chatty ~/.bashrc) stay out of the tests.\n"
      "SetEnv SHLVL=1\n"
      "LogLevel VERBOSE\n";
  // Only the key and the known_hosts file vary, so a login that fails in one configuration and
  // works in another differs in nothing else. IdentitiesOnly and IdentityAgent keep ssh from
  // offering keys out of an agent.
  auto client = [this](const char* key, const char* known_hosts) {
    return std::string(
               "# The desk's ssh: throw-away files of one test; -F keeps the machine's\n"
               "# and the user's configuration out.\n"
               "Host *\n"
               "  IdentityFile ") +
           dir_ + "/" + key +
           "\n"
           "  IdentitiesOnly yes\n"
           "  IdentityAgent none\n"
           "  UserKnownHostsFile " +
           dir_ + "/" + known_hosts +
           "\n"
           "  GlobalKnownHostsFile /dev/null\n"
           "  UpdateHostKeys no\n"
           "  ControlMaster no\n"
           "  ControlPath none\n"
           "  ConnectTimeout 5\n";
  };
  return WriteFile("sshd_config", sshd_config) &&
         WriteFile("ssh_config", client("client_key", "known_hosts")) &&
         WriteFile("ssh_config_unknown_host", client("client_key", "known_hosts_empty")) &&
         WriteFile("ssh_config_stranger", client("stranger_key", "known_hosts"));
}

// The names must match those written at the end of WriteConfigs.
std::string SshSite::SshCommand(Client client) const {
  const char* name = client == Client::kTrusted       ? "ssh_config"
                     : client == Client::kUnknownHost ? "ssh_config_unknown_host"
                                                      : "ssh_config_stranger";
  return "ssh -F " + dir_ + "/" + name;
}

// Forks a child that enters the site's network and a private mount namespace, then becomes sshd.
// The mounts are made private before /run is covered, so the tmpfs stays out of the machine's own
// mount tree.
bool SshSite::StartSshd() {
  if (!ok()) return false;
  const std::string netns_path = "/var/run/netns/" + segment_.WsNetns();
  // The child uses this descriptor after the fork; O_CLOEXEC keeps it from staying open in sshd.
  const int netns_fd = open(netns_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (netns_fd < 0) return Fail("cannot open " + netns_path + ": " + std::strerror(errno));
  const std::string config = dir_ + "/sshd_config";
  const std::string host_key = dir_ + "/host_key";
  const std::string log = dir_ + "/sshd.log";
  // Built before fork: the child may not allocate.
  const char* argv[] = {kSshd, "-D",        "-f",   config.c_str(), "-h", host_key.c_str(),
                        "-E",  log.c_str(), nullptr};
  // Compared in the child after prctl, because a test that died before that call would never
  // trigger the death signal.
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // Async-signal-safe calls only until exec.
    sigset_t none;
    sigemptyset(&none);
    // Blocked signals are inherited through exec; clearing the mask lets sshd receive the SIGTERM
    // that stops it.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlive a crashed test
    if (getppid() != parent) _exit(127);
    // The site's network; a /run of its own for sshd's /run/sshd.
    if (setns(netns_fd, CLONE_NEWNET) != 0 || unshare(CLONE_NEWNS) != 0 ||
        mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", "/run", "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0 ||
        mkdir("/run/sshd", 0755) != 0)
      _exit(126);
    execv(kSshd, const_cast<char* const*>(argv));
    _exit(127);
  }
  close(netns_fd);
  if (pid < 0) return Fail(std::string("fork: ") + std::strerror(errno));
  // Set before the wait, so that the destructor also stops an sshd that times out below.
  sshd_pid_ = pid;
  for (int waited = 0; waited < kStartWaitMs; waited += 20) {
    if (SshdLog().find(kListenLine) != std::string::npos) return true;
    int status = 0;
    // Notices an early end without waiting out the 10 seconds. The raw status is reported: exit
    // code 126, a failed set-up, reads 32256, and 127 reads 32512.
    if (waitpid(sshd_pid_, &status, WNOHANG) == sshd_pid_) {
      // This waitpid has reaped the child, so the destructor must not signal a pid that may belong
      // to another process by then.
      sshd_pid_ = -1;
      return Fail("sshd ended at once (status " + std::to_string(status) + "): " + SshdLog());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return Fail("sshd did not listen within " + std::to_string(kStartWaitMs / 1000) +
              " s: " + SshdLog());
}

std::string SshSite::SshdLog() const {
  return ReadAll(dir_ + "/sshd.log");
}

std::vector<pid_t> SshSite::SessionPids() const {
  std::vector<pid_t> sessions;
  if (sshd_pid_ <= 0) return sessions;
  // Descendants of the listener, found by walking the parent links.
  std::set<pid_t> tree = {sshd_pid_};
  bool grew = true;
  // One pass can miss a process listed before its parent, so passes go on until one adds nothing.
  while (grew) {
    grew = false;
    for (pid_t pid : AllPids()) {
      pid_t parent = 0;
      std::string name;
      if (tree.count(pid) != 0 || !ReadStat(pid, &parent, &name) || tree.count(parent) == 0)
        continue;
      // Every descendant joins the tree, whatever its name, so that an sshd below another program
      // is found too; only those named sshd are returned.
      tree.insert(pid);
      grew = true;
      if (name == "sshd") sessions.push_back(pid);
    }
  }
  return sessions;
}

int SshSite::KillSessions() {
  // Collected in full before any kill, because the walk depends on the parents still being alive.
  // The listener is not in the list, so new connections can follow.
  const std::vector<pid_t> sessions = SessionPids();
  for (pid_t pid : sessions) kill(pid, SIGKILL);
  return static_cast<int>(sessions.size());
}

}  // namespace segment
