/*
 * sshfleet.cpp - several remote sites with real OpenSSH inside private
 * network namespaces, reached from one desk: the tests and the benchmark
 * of zmifctl on several sites at once.
 */
#include "sshfleet.h"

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
#include <utility>

#include "run_process.h"

namespace segment {
namespace {

// Builds a star of private networks, one veth link and one sshd per site, all reached from a
// single desk namespace. The constructor makes each site and then the keys and configuration
// files, so starting an sshd only has to pick a ready file, fork and wait for its log to say it
// listens. Errors gather in one flag and message, which callers read through ok() and error()
// together with each Segment's own state. Sessions and remote commands are not recorded anywhere:
// they are found afresh from /proc by following parent links down from the listener's pid, so the
// listener must still be running for that search.
const char kSshd[] = "/usr/sbin/sshd";
constexpr int kMaxSites = 200;
constexpr int kStartWaitMs = 10000;

// A file that cannot be opened gives an empty string, not an error. ReadStat relies on this for a
// process that has just gone, and StartSshd for a log that sshd has not created yet.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Takes the first path that can be executed. When none can, a usual path still comes back, so the
// failure shows where the command is run.
std::string IpTool() {
  for (const char* path : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
    if (access(path, X_OK) == 0) return path;
  return "/usr/sbin/ip";
}

std::string SiteAddress(int site) {
  return "198.19." + std::to_string(site) + ".1";
}
std::string DeskAddress(int site) {
  return "198.19." + std::to_string(site) + ".2";
}

// A process's parent and command name from /proc; false when it is gone.
// A process that has ended but is not yet reaped (a zombie) reads as
// gone: it holds no connection.
bool ReadStat(pid_t pid, pid_t* parent, std::string* name) {
  const std::string stat = ReadAll("/proc/" + std::to_string(pid) + "/stat");
  const size_t open = stat.find('(');
  // A command name may itself hold spaces and parentheses, so the name runs from the first '(' to
  // the last ')'. For "812 (a) b) S 1" these are at 4 and 9, which gives the name "a) b".
  const size_t close = stat.rfind(')');
  // Also catches the empty text of a vanished process, and makes sure that the substr at close + 2
  // starts inside the string.
  if (open == std::string::npos || close == std::string::npos || close + 4 > stat.size())
    return false;
  *name = stat.substr(open + 1, close - open - 1);
  // Skips the ')' and the space after it, so the next two words are the state and the parent's
  // pid.
  std::istringstream rest(stat.substr(close + 2));
  std::string state;
  rest >> state >> *parent;
  return state != "Z" && state != "X";
}

// A snapshot only: a listed process may be gone before it is looked at, which ReadStat then
// reports.
std::vector<pid_t> AllPids() {
  std::vector<pid_t> pids;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return pids;
  while (dirent* entry = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    // Only names that are digits to the end are processes: "812" is taken, "self" and "cpuinfo"
    // are not.
    if (end != entry->d_name && *end == '\0') pids.push_back(static_cast<pid_t>(pid));
  }
  closedir(proc);
  return pids;
}

}  // namespace

// Stops at the first failure and leaves what was made so far to the destructor. Site 0 has to come
// first, because linking it creates the desk into which the later sites are linked.
SshFleet::SshFleet(int sites) {
  if (sites < 1 || sites > kMaxSites) {
    Fail("a fleet has 1 to " + std::to_string(kMaxSites) + " sites");
    return;
  }
  char pattern[] = "/tmp/zm-sshfleet-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    Fail(std::string("mkdtemp: ") + std::strerror(errno));
    return;
  }
  dir_ = pattern;
  for (int i = 0; i < sites && ok_; i++) {
    // Added before it is set up, since Link looks the site up by index and ok() and error() must
    // see a Segment that failed.
    sites_.push_back(Site());
    sites_.back().segment.reset(new Segment());
    // No Fail here: ok() and error() ask each Segment themselves.
    if (!sites_.back().segment->ok()) return;
    if (!Link(i)) return;
    if (sites_.back().segment->AddAdapter("198.18.0.1/24") != 0)
      Fail("cannot make site " + std::to_string(i) +
           "'s devices' segment: " + sites_.back().segment->error());
  }
  // Runs after the loop because known_hosts and the configurations cover every site up to size().
  // Both report through Fail, so the result of the expression is not needed.
  if (ok_) MakeKeys() && WriteConfigs();
}

// The listeners end before their files are removed. The Segments are members and are destroyed
// after this body, so the namespaces are still held while the sshds stop.
SshFleet::~SshFleet() {
  for (int i = 0; i < size(); i++) StopSshd(i);
  if (!dir_.empty()) testutil::RunProcess({"/bin/rm", "-rf", dir_}, {}, 10000);
}

bool SshFleet::ok() const {
  if (!ok_) return false;
  for (const Site& site : sites_)
    if (!site.segment->ok()) return false;
  return true;
}

// The fleet's own message comes before any Segment's.
std::string SshFleet::error() const {
  if (!error_.empty()) return error_;
  for (const Site& site : sites_)
    if (!site.segment->ok()) return site.segment->error();
  return "";
}

// Returns false so that callers can write "return Fail(...)". A later failure replaces the
// message, and nothing sets ok_ back to true.
bool SshFleet::Fail(const std::string& message) {
  ok_ = false;
  error_ = message;
  return false;
}

bool SshFleet::Run(const std::vector<std::string>& argv) {
  testutil::ProcessResult result = testutil::RunProcess(argv, {}, 20000);
  if (result.exited && result.status == 0) return true;
  return Fail(argv[0] + " failed (status " + std::to_string(result.status) + "): " + result.err);
}

bool SshFleet::WriteFile(const std::string& name, const std::string& text) {
  const std::string path = dir_ + "/" + name;
  std::ofstream out(path);
  out << text;
  // Closing flushes the buffer, so a write that fails only then is still seen by the check below.
  out.close();
  if (!out) return Fail("cannot write " + path);
  chmod(path.c_str(), 0600);
  return true;
}

// The first site's Segment makes the desk; every later site gets a link
// of its own into it.
bool SshFleet::Link(int site) {
  Segment& segment = *sites_[site].segment;
  const std::string site_cidr = SiteAddress(site) + "/24";
  const std::string desk_cidr = DeskAddress(site) + "/24";
  if (site == 0) {
    desk_ns_ = segment.AddPeer(site_cidr.c_str(), desk_cidr.c_str());
    // AddPeer gives the name of the desk's namespace; an empty name is taken as failure.
    return !desk_ns_.empty() || Fail("cannot make the desk: " + segment.error());
  }
  // All these ends share the desk's namespace, so each needs its own name, zmsite1 to zmsite199.
  // The sites' ends can all be zmlink0.
  const std::string desk_if = "zmsite" + std::to_string(site);
  const std::string ip = IpTool();
  // The peer is created directly inside the desk's namespace. The site's end is set up through its
  // Segment, the desk's end by "ip -n" below, and the link carries traffic only when both are up.
  if (!segment.Ip("link add zmlink0 type veth peer name " + desk_if + " netns " + desk_ns_) ||
      !segment.Ip("address add " + site_cidr + " dev zmlink0") ||
      !segment.Ip("link set zmlink0 up"))
    return Fail("cannot link site " + std::to_string(site) + ": " + segment.error());
  return Run({ip, "-n", desk_ns_, "address", "add", desk_cidr, "dev", desk_if}) &&
         Run({ip, "-n", desk_ns_, "link", "set", desk_if, "up"});
}

// Throw-away keys: one host key for every site, the key they authorise.
bool SshFleet::MakeKeys() {
  for (const char* name : {"host_key", "client_key"})
    if (!Run({"/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C",
              std::string("zmifsetup fleet test ") + name, "-f", dir_ + "/" + name}))
      return false;
  // The public key file reads "type key comment"; known_hosts needs just the first two words.
  std::istringstream host_public(ReadAll(dir_ + "/host_key.pub"));
  std::string type, key;
  host_public >> type >> key;
  std::string known_hosts;
  for (int i = 0; i < size(); i++)
    known_hosts += "[" + SiteAddress(i) + "]:2222 " + type + " " + key + "\n";
  return WriteFile("known_hosts", known_hosts) &&
         WriteFile("authorized_keys", ReadAll(dir_ + "/client_key.pub")) &&
         WriteFile("authorized_keys_none", "");
}

bool SshFleet::WriteConfigs() {
  // Each way a site's sshd can serve: its configuration's name and what
  // differs.
  struct Variant {
    // Becomes the end of the file name, so it must match the suffixes StartSshd chooses from: site
    // 3 refusing the key reads sshd_config3_refusing.
    const char* suffix;
    const char* keys;
    // Goes last in the file, so it must be whole lines with their own newline.
    const char* extra;
  };
  static const Variant kVariants[] = {
      {"", "authorized_keys", ""},
      {"_refusing", "authorized_keys_none", ""},
      // Whatever the client asks to run, a path where no agent is.
      {"_agentless", "authorized_keys", "ForceCommand /nonexistent/zmifsetup-agent\n"},
  };
  for (int i = 0; i < size(); i++) {
    const std::string n = std::to_string(i);
    for (const Variant& variant : kVariants) {
      // The variants of one site share its address, port and PID file, so they are alternatives
      // for one sshd, not servers to run side by side.
      const std::string config =
          "# Site " + n + "'s sshd: throw-away files of one test, nothing of the machine's.\n" +
          "ListenAddress " + SiteAddress(i) + ":2222\n" + "HostKey " + dir_ + "/host_key\n" +
          "PidFile " + dir_ + "/sshd" + n + ".pid\n" + "AuthorizedKeysFile " + dir_ + "/" +
          variant.keys + "\n" +
          "# The files live under /tmp; sshd's file checks are not under test.\n"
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
          "# bash reads no start-up file when it runs nested (SHLVL).\n"
          "SetEnv SHLVL=1\n"
          "LogLevel VERBOSE\n" +
          variant.extra;
      if (!WriteFile("sshd_config" + n + variant.suffix, config)) return false;
    }
  }
  // With connection sharing off, every ssh makes a connection of its own, and so its own session
  // on the site. ConnectTimeout limits the wait for an address that does not answer to 5 seconds.
  return WriteFile("ssh_config",
                   "# The desk's ssh: throw-away files of one test; -F keeps the machine's\n"
                   "# and the user's configuration out.\n"
                   "Host *\n"
                   "  IdentityFile " +
                       dir_ +
                       "/client_key\n"
                       "  IdentitiesOnly yes\n"
                       "  IdentityAgent none\n"
                       "  UserKnownHostsFile " +
                       dir_ +
                       "/known_hosts\n"
                       "  GlobalKnownHostsFile /dev/null\n"
                       "  UpdateHostKeys no\n"
                       "  ControlMaster no\n"
                       "  ControlPath none\n"
                       "  ConnectTimeout 5\n");
}

// The child joins the site's network namespace, then takes a mount namespace of its own. Its
// mounts are made private before the tmpfs goes over /run, as otherwise that mount could spread to
// the machine. The parent meanwhile polls the log.
bool SshFleet::StartSshd(int site, Serving serving) {
  if (!ok() || site < 0 || site >= size()) return Fail("StartSshd: no such site");
  const std::string n = std::to_string(site);
  const std::string netns_path = "/var/run/netns/" + segment(site).WsNetns();
  // Opened before the fork so that a failure can be reported through Fail. The child still has it
  // for setns, and O_CLOEXEC closes it when sshd starts.
  const int netns_fd = open(netns_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (netns_fd < 0) return Fail("cannot open " + netns_path + ": " + std::strerror(errno));
  const char* suffix = serving == Serving::kRefusingTheKey ? "_refusing"
                       : serving == Serving::kWithoutAgent ? "_agentless"
                                                           : "";
  const std::string config = dir_ + "/sshd_config" + n + suffix;
  const std::string host_key = dir_ + "/host_key";
  const std::string log = dir_ + "/sshd" + n + ".log";
  // Built before fork: the child may not allocate.
  const char* argv[] = {kSshd, "-D",        "-f",   config.c_str(), "-h", host_key.c_str(),
                        "-E",  log.c_str(), nullptr};
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // Async-signal-safe calls only until exec.
    sigset_t none;
    sigemptyset(&none);
    // A signal mask survives exec, so a signal blocked in the test, such as SIGTERM, would stay
    // blocked in sshd.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlive a crashed test
    // The test may have died between fork and prctl, in which case no death signal would come; a
    // changed parent shows that.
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
  // Kept before the wait, so an sshd that never listens is still stopped by the destructor. With
  // -D sshd does not detach, so this pid stays the listener's.
  sites_[site].sshd = pid;
  const std::string listening = "Server listening on " + SiteAddress(site) + " port 2222";
  for (int waited = 0; waited < kStartWaitMs; waited += 20) {
    if (SshdLog(site).find(listening) != std::string::npos) return true;
    int status = 0;
    // The status is waitpid's raw value: exit code 126 (namespace or mount set-up failed) prints
    // as 32256, and 127 (exec failed or the parent had gone) as 32512.
    if (waitpid(pid, &status, WNOHANG) == pid) {
      // The child is reaped, so its pid may be reused and must not be signalled later.
      sites_[site].sshd = -1;
      return Fail("sshd of site " + n + " ended at once (status " + std::to_string(status) +
                  "): " + SshdLog(site));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return Fail("sshd of site " + n + " did not listen within " +
              std::to_string(kStartWaitMs / 1000) + " s: " + SshdLog(site));
}

// Starts the sites one after another, each waited for, and stops at the first that fails.
bool SshFleet::StartAll() {
  for (int i = 0; i < size(); i++)
    if (!StartSshd(i)) return false;
  return true;
}

void SshFleet::StopSshd(int site) {
  const pid_t pid = sites_[site].sshd;
  if (pid <= 0) return;
  // Must precede the SIGTERM: once the listener ends, its children get another parent and the walk
  // from its pid no longer finds them.
  KillSessions(site);
  kill(pid, SIGTERM);
  int status = 0;
  bool ended = false;
  // Up to 300 waits of 10 ms, about 3 seconds, before SIGKILL.
  for (int i = 0; i < 300 && !ended; i++) {
    ended = waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  sites_[site].sshd = -1;
}

std::string SshFleet::SshdLog(int site) const {
  return ReadAll(dir_ + "/sshd" + std::to_string(site) + ".log");
}

namespace {

// The live descendants of a site's listening sshd, by name; found by
// walking the parent links.
std::vector<std::pair<pid_t, std::string>> Descendants(pid_t listener) {
  std::vector<std::pair<pid_t, std::string>> found;
  if (listener <= 0) return found;
  std::set<pid_t> tree = {listener};
  bool grew = true;
  // Repeats until a pass adds nothing, as a child can be listed before its parent. With listener
  // 500, 510 its child and 505 a child of 510, the first pass finds 510, the second 505 and the
  // third ends the search.
  while (grew) {
    grew = false;
    for (pid_t pid : AllPids()) {
      pid_t parent = 0;
      std::string name;
      if (tree.count(pid) != 0 || !ReadStat(pid, &parent, &name) || tree.count(parent) == 0)
        continue;
      tree.insert(pid);
      grew = true;
      found.emplace_back(pid, name);
    }
  }
  return found;
}

}  // namespace

std::vector<pid_t> SshFleet::SessionPids(int site) const {
  std::vector<pid_t> sessions;
  for (const auto& process : Descendants(sites_[site].sshd))
    if (process.second == "sshd") sessions.push_back(process.first);
  return sessions;
}

// The other half of the same walk: every live descendant not named sshd.
std::vector<pid_t> SshFleet::CommandPids(int site) const {
  std::vector<pid_t> commands;
  for (const auto& process : Descendants(sites_[site].sshd))
    if (process.second != "sshd") commands.push_back(process.first);
  return commands;
}

int SshFleet::KillSessions(int site) {
  // The whole list is taken before the first kill, since killing a parent breaks the links the
  // walk follows.
  const std::vector<pid_t> sessions = SessionPids(site);
  for (pid_t pid : sessions) kill(pid, SIGKILL);
  // Counts the processes found, without waiting for them to end.
  return static_cast<int>(sessions.size());
}

std::string SshFleet::Host(int site) {
  return "root@" + SiteAddress(site) + ":2222";
}

std::string SshFleet::Label(int site) {
  return SiteAddress(site);
}

}  // namespace segment
