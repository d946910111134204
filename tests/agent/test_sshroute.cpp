// The way to an agent on another machine: the route from what the user
// gave (host, ssh command, agent path, and their variables), the words
// ssh is started with, and the client against stand-in ssh commands
// (small scripts, no network) that play each way a connection fails.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "agentclient.h"
#include "sshroute.h"
#include "watchdog.h"

namespace {

using zmagent::AgentClient;
using zmagent::Event;
using zmagent::EventKind;
using zmagent::SshRoute;
using Clock = std::chrono::steady_clock;

// Sets or unsets an environment variable for one test.
class ScopedVariable {
 public:
  // Puts the environment into the wanted state for the lifetime of the object. A null value unsets
  // the variable, which is not the same as setting it to an empty text.
  ScopedVariable(const char* name, const char* value) : name_(name) {
    const char* old = getenv(name);
    had_ = old != nullptr;
    // The text is copied before the change below, because the pointer getenv returns need not stay
    // valid once setenv or unsetenv has run.
    if (had_) old_ = old;
    if (value != nullptr)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedVariable() {
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  // Kept as a pointer and not copied, so the name must outlive the object, as the string literals
  // used here do.
  const char* name_;
  // Tells a variable that was set to an empty text from one that was not set at all. old_ is empty
  // in both cases, yet the destructor has to set the first and unset the second.
  bool had_ = false;
  std::string old_;
};

// A fresh directory that is removed with its contents when the object goes. If it could not be
// made, path() is empty and the destructor removes nothing.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the six X in place, so the pattern must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/zmagent-ssh-XXXXXX";
    path_ = mkdtemp(pattern) != nullptr ? pattern : "";
  }
  ~TempDir() {
    // The overload that fills an error code is used because an exception must not leave a
    // destructor.
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }
  std::string Write(const std::string& name, const std::string& text) const {
    const std::string file = path_ + "/" + name;
    // The stream is a temporary, so the file is flushed and closed at the end of this statement. A
    // script still open for writing could not be executed (ETXTBSY).
    std::ofstream(file) << text;
    // The execute bits let the file be started as a command by its path.
    chmod(file.c_str(), 0755);
    return file;
  }

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// ---- The route ------------------------------------------------------------------------

TEST(SshRoute, TheWordsSshIsStartedWith) {
  // Both variables are unset, so that the empty texts in the first case lead to the built-in
  // defaults whatever the environment of the test run holds.
  ScopedVariable command("ZMIF_SSH_COMMAND", nullptr);
  ScopedVariable agent("ZMIF_REMOTE_AGENT", nullptr);
  struct Case {
    const char* host;
    const char* ssh_command;
    const char* agent_path;
    std::vector<std::string> argv;
  };
  // The user's ssh words come first, with quotes keeping '/tmp/my config' one word. The fixed
  // options follow, then -p only if the host names a port, then "--", so that ssh reads no option
  // from the host behind it. "ops@[fe80::1]:22" becomes "-p 22" and "ops@fe80::1": the brackets
  // only part the address from the port.
  static const Case kCases[] = {
      {"site1",
       "",
       "",
       {"ssh", "-T", "-o", "BatchMode=yes", "--", "site1",
        "/usr/libexec/zmifsetup/zmifsetup-agent"}},
      {"admin@198.18.2.1:2222",
       "ssh -F '/tmp/my config'",
       "/opt/zm/zmifsetup-agent",
       {"ssh", "-F", "/tmp/my config", "-T", "-o", "BatchMode=yes", "-p", "2222", "--",
        "admin@198.18.2.1", "/opt/zm/zmifsetup-agent"}},
      {"ops@[fe80::1]:22",
       "/usr/bin/ssh -4",
       "zmifsetup-agent",
       {"/usr/bin/ssh", "-4", "-T", "-o", "BatchMode=yes", "-p", "22", "--", "ops@fe80::1",
        "zmifsetup-agent"}},
  };
  for (const Case& c : kCases) {
    SshRoute route;
    std::string error;
    ASSERT_TRUE(zmagent::MakeSshRoute(c.host, c.ssh_command, c.agent_path, &route, &error))
        << c.host << ": " << error;
    EXPECT_EQ(c.argv, zmagent::SshArgv(route)) << c.host;
  }
}

// The variables stand in for what the caller leaves empty, and only then.
TEST(SshRoute, VariablesFillWhatTheCallerLeavesOut) {
  ScopedVariable command("ZMIF_SSH_COMMAND", "ssh -F /tmp/test-config");
  ScopedVariable agent("ZMIF_REMOTE_AGENT", "/build/src/zmifsetup-agent");
  SshRoute route;
  std::string error;
  ASSERT_TRUE(zmagent::MakeSshRoute("site1", "", "", &route, &error)) << error;
  EXPECT_EQ((std::vector<std::string>{"ssh", "-F", "/tmp/test-config"}), route.ssh_command);
  EXPECT_EQ("/build/src/zmifsetup-agent", route.agent_path);
  // The same route is filled a second time, so the call has to replace the three words left by the
  // first one and not add to them.
  ASSERT_TRUE(zmagent::MakeSshRoute("site1", "myssh", "/a/agent", &route, &error)) << error;
  EXPECT_EQ(std::vector<std::string>{"myssh"}, route.ssh_command);
  EXPECT_EQ("/a/agent", route.agent_path);
}

// ssh would read a host that begins with '-' as an option, and it passes the agent's path to a
// shell on the other machine, where ';', a blank, '$(...)' or backquotes would make another
// command of it. Such texts are refused when the route is made, before anything is started.
TEST(SshRoute, RefusesWhatCouldChangeTheCommand) {
  struct Case {
    const char* host;
    const char* ssh_command;  // nullptr: from the variable below
    const char* variable;     // ZMIF_SSH_COMMAND
    const char* agent_path;
    const char* agent_variable;  // ZMIF_REMOTE_AGENT
    const char* error;           // a part of the message
  };
  static const Case kCases[] = {
      {"-oProxyCommand=sh", "", nullptr, "", nullptr, "is no host"},
      {"site;reboot", "", nullptr, "", nullptr, "is no host"},
      {"site1", "ssh -F $HOME/x", nullptr, "", nullptr, "'$' would mean something"},
      {"site1", "", "ssh 'open", "", nullptr, "(ZMIF_SSH_COMMAND) cannot be used"},
      {"site1", "", "", "/a/agent;reboot", nullptr, "cannot be used"},
      {"site1", "", "", "/a/agent --help", nullptr, "cannot be used"},
      {"site1", "", "", "-agent", nullptr, "cannot be used"},
      {"site1", "", "", "$(id)", nullptr, "cannot be used"},
      {"site1", "", "", "", "/a/`id`", "(ZMIF_REMOTE_AGENT) cannot be used"},
  };
  for (const Case& c : kCases) {
    // A null entry unsets the variable, so a value from the surrounding environment cannot decide
    // a case. Both are restored at the end of each round.
    ScopedVariable command("ZMIF_SSH_COMMAND", c.variable);
    ScopedVariable agent("ZMIF_REMOTE_AGENT", c.agent_variable);
    SshRoute route;
    std::string error;
    EXPECT_FALSE(zmagent::MakeSshRoute(c.host, c.ssh_command, c.agent_path, &route, &error))
        << c.host;
    // Where the bad text came from a variable, the expected part includes the variable's name,
    // which tells the user where to correct it.
    EXPECT_NE(std::string::npos, error.find(c.error)) << c.host << ": " << error;
  }
}

// ---- The client through stand-in ssh commands ------------------------------------------

const char kReady[] = R"({"event":"ready","protocol":1,"version":"1.2.0"})";

// Pumps until the connection is gone (or the time is up), collecting events.
std::vector<Event> EventsUntilGone(AgentClient* agent, int timeout_ms) {
  std::vector<Event> events;
  const auto start = Clock::now();
  while (std::chrono::duration<double, std::milli>(Clock::now() - start).count() < timeout_ms) {
    agent->Pump();
    Event event;
    while (agent->NextEvent(&event)) events.push_back(event);
    // Looked at only after the inner loop has taken what was queued, so events that came before
    // the end are kept. If the time runs out first, the caller gets a list without kGone and its
    // count check fails instead of the test hanging.
    if (!events.empty() && events.back().kind == EventKind::kGone) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return events;
}

// A route whose ssh is a script in dir.
SshRoute StandInRoute(const TempDir& dir, const std::string& body) {
  // The route is made the normal way, so host and agent path are what a real one holds. Only then
  // is the ssh command exchanged for the script, which therefore receives the remaining words as
  // its arguments.
  SshRoute route;
  std::string error;
  EXPECT_TRUE(zmagent::MakeSshRoute("site1", "ssh", "/usr/libexec/zmifsetup/zmifsetup-agent",
                                    &route, &error))
      << error;
  // The script is named "ssh" in dir, so a body that writes to "$0.in" leaves its input in
  // dir/ssh.in.
  route.ssh_command = {dir.Write("ssh", "#!/bin/bash\n" + body)};
  return route;
}

// ssh gets the words of the route and the caller's environment (its keys
// and ssh-agent live there); the requests queued at once reach the remote
// end only after the agent has announced itself.
TEST(AgentClientThroughSsh, RequestsWaitForTheAnnouncement) {
  testutil::Watchdog dog(20, "a stand-in ssh that checks its input");
  TempDir dir;
  ScopedVariable socket("SSH_AUTH_SOCK", "/tmp/the-users-agent");
  const std::string record = dir.path() + "/record";
  // The script records its arguments and the socket variable, then listens for 0.3 s before it
  // announces the agent. A request sent too soon would appear as an "early:" line. After the
  // announcement it reads one request, records it as "after:" and ends with status 0.
  SshRoute route = StandInRoute(dir, "printf '%s\\n' \"$@\" \"auth=$SSH_AUTH_SOCK\" > '" + record +
                                         "'\n"
                                         "if read -t 0.3 early; then echo \"early: $early\" >> '" +
                                         record +
                                         "'; fi\n"
                                         "echo '" +
                                         std::string(kReady) +
                                         "'\n"
                                         "read request; echo \"after: $request\" >> '" +
                                         record + "'\n");
  AgentClient agent;
  ASSERT_TRUE(agent.StartThroughSsh(route)) << agent.Error();
  EXPECT_TRUE(agent.Remote());
  // Queued before the first Pump, so the agent cannot have been announced yet. The nonzero result
  // is the request's id, which the record shows as 1.
  EXPECT_NE(0, agent.Poll());
  std::vector<Event> events = EventsUntilGone(&agent, 10000);
  ASSERT_EQ(2u, events.size());
  EXPECT_EQ(EventKind::kReady, events[0].kind);
  EXPECT_TRUE(agent.Announced());
  EXPECT_EQ(EventKind::kGone, events[1].kind);
  EXPECT_EQ("the agent on site1 ended (exit status 0)", events[1].message);
  EXPECT_EQ(
      "-T\n-o\nBatchMode=yes\n--\nsite1\n/usr/libexec/zmifsetup/zmifsetup-agent\n"
      "auth=/tmp/the-users-agent\n"
      "after: {\"request\":\"poll\",\"id\":1}\n",
      ReadFile(record));
}

// Each way the remote end can fail before the agent speaks ends the
// connection with one event whose words name the host and what was met;
// nothing queued was sent to whatever answered.
TEST(AgentClientThroughSsh, SaysWhatWasMetInsteadOfTheAgent) {
  testutil::Watchdog dog(60, "stand-in ssh commands that fail");
  struct Case {
    const char* name;
    std::string body;
    std::string message;  // the whole message, or its beginning when prefix
    bool prefix;
  };
  // The expected words depend on the exit status together with what was written. 255 is ssh's own
  // failure, 127 and 126 are a shell's statuses for a command not found and one it may not run. Of
  // the two lines in the host key case the last is quoted. In the control character case ESC and
  // BEL each become '?', and the carriage return at the end is dropped.
  const Case kCases[] = {
      {"refused key", "echo 'root@198.18.2.1: Permission denied (publickey).' >&2; exit 255",
       "cannot log in to site1: 'root@198.18.2.1: Permission denied (publickey).': no password "
       "is asked for here (ssh runs in batch mode): set up a key for this user there "
       "(ssh-copy-id), or load yours into ssh-agent",
       false},
      {"unknown host key",
       "echo 'No ED25519 host key is known for site1 and you have requested strict checking.' "
       ">&2\necho 'Host key verification failed.' >&2; exit 255",
       "cannot verify the host key of site1: 'Host key verification failed.': check the key and "
       "add it to known_hosts (connect once with 'ssh site1' and compare the key it shows)",
       false},
      {"no agent there",
       "echo 'bash: line 1: /usr/libexec/zmifsetup/zmifsetup-agent: No such file or directory' "
       ">&2; exit 127",
       "the agent is not installed on site1 (/usr/libexec/zmifsetup/zmifsetup-agent not found: "
       "'bash: line 1: /usr/libexec/zmifsetup/zmifsetup-agent: No such file or directory'): "
       "install the zmifctl package there and give it the capture rights ('sudo "
       "zmifsetup-capture-rights grant'), or name the agent's path with ZMIF_REMOTE_AGENT",
       false},
      {"not allowed to run it",
       "echo 'bash: line 1: /usr/libexec/zmifsetup/zmifsetup-agent: Permission denied' >&2; "
       "exit 126",
       "this user may not run the agent /usr/libexec/zmifsetup/zmifsetup-agent on site1", true},
      {"connection refused",
       "echo 'ssh: connect to host site1 port 22: Connection refused' >&2; exit 255",
       "cannot reach site1 through ssh: 'ssh: connect to host site1 port 22: Connection refused'",
       false},
      {"ssh says nothing", "exit 255", "cannot reach site1 through ssh (ssh exit status 255)",
       false},
      {"login banner",
       "echo 'Welcome to site1!'; echo '" + std::string(kReady) + "'; cat > \"$0.in\"",
       "site1 answered 'Welcome to site1!' instead of the agent's announcement: nothing may "
       "print to standard output",
       true},
      {"another protocol",
       "echo '{\"event\":\"ready\",\"protocol\":2,\"version\":\"9.0.0\"}'; cat > \"$0.in\"",
       "the agent on site1 (version 9.0.0) speaks protocol 2, this program protocol 1: install "
       "the same version of zmifctl on both machines",
       false},
      {"silent prompt", "printf 'Password: '; cat > \"$0.in\"",
       "no announcement of the agent from site1 within 1 s (it wrote 'Password: '): check that "
       "'ssh site1 /usr/libexec/zmifsetup/zmifsetup-agent' starts the agent there and prints "
       "nothing before it",
       false},
      {"control characters", "printf 'evil\\033]0;title\\007 line\\r\\n' >&2; exit 255",
       "cannot reach site1 through ssh: 'evil?]0;title? line'", false},
      {"agent that gives up",
       "echo 'zmifsetup-agent: cannot give up what it does not need' >&2; exit 2",
       "the agent on site1 ended before it announced itself (exit status 2): 'zmifsetup-agent: "
       "cannot give up what it does not need'",
       false},
  };
  for (const Case& c : kCases) {
    TempDir dir;
    SshRoute route = StandInRoute(dir, c.body + "\n");
    // The silent prompt neither ends its line nor exits, so only this wait ends that case. Its
    // message gives the 1000 ms as "1 s".
    route.announce_wait_ms = 1000;
    AgentClient agent;
    ASSERT_TRUE(agent.StartThroughSsh(route)) << c.name << ": " << agent.Error();
    // Puts a request in the queue, so that the check of ssh.in below has something that could have
    // been sent.
    EXPECT_NE(0, agent.Scan({}, 0)) << c.name << ": queued";
    std::vector<Event> events = EventsUntilGone(&agent, 10000);
    // There is no kReady event even for the agent with protocol 2, although its announcement could
    // be read.
    ASSERT_EQ(1u, events.size()) << c.name;
    EXPECT_EQ(EventKind::kGone, events[0].kind) << c.name;
    // rfind with position 0 tries only the start of the text, which makes it a test for a prefix.
    if (c.prefix)
      EXPECT_EQ(0u, events[0].message.rfind(c.message, 0)) << c.name << ": " << events[0].message;
    else
      EXPECT_EQ(c.message, events[0].message) << c.name;
    EXPECT_EQ(events[0].message, agent.Error()) << c.name;
    EXPECT_FALSE(agent.Running()) << c.name;
    EXPECT_FALSE(agent.Announced()) << c.name;
    // Bodies that run cat create this file even when no input comes, the others do not create it.
    // Both read as empty.
    EXPECT_EQ("", ReadFile(dir.path() + "/ssh.in")) << c.name << ": nothing sent to it";
  }
}

// A connection that ends after the agent spoke: the ssh line says why.
TEST(AgentClientThroughSsh, ALostConnectionNamesSshsLine) {
  testutil::Watchdog dog(20, "a stand-in ssh that loses its connection");
  TempDir dir;
  // The pause sets the announcement apart from the loss. Status 255 now reports a lost connection,
  // where the same status before an announcement means that the host could not be reached.
  SshRoute route = StandInRoute(
      dir, "echo '" + std::string(kReady) +
               "'\n/bin/sleep 0.2\n"
               "echo 'Connection to 198.18.2.1 closed by remote host.' >&2\nexit 255\n");
  AgentClient agent;
  ASSERT_TRUE(agent.StartThroughSsh(route)) << agent.Error();
  std::vector<Event> events = EventsUntilGone(&agent, 10000);
  ASSERT_EQ(2u, events.size());
  EXPECT_EQ(EventKind::kReady, events[0].kind);
  EXPECT_EQ("the connection to site1 was lost: 'Connection to 198.18.2.1 closed by remote host.'",
            events[1].message);
  // The line remains to be taken here although the event's message has already quoted it.
  EXPECT_EQ(std::vector<std::string>{"Connection to 198.18.2.1 closed by remote host."},
            agent.TakeRemoteErrorLines());
  EXPECT_TRUE(agent.TakeRemoteErrorLines().empty()) << "each line is taken once";
}

// Making the route does not look for the command, so a missing one shows only at the start.
// StartThroughSsh then returns false itself, with the reason in Error().
TEST(AgentClientThroughSsh, SaysWhenSshCannotBeRun) {
  TempDir dir;
  SshRoute route;
  std::string error;
  ASSERT_TRUE(zmagent::MakeSshRoute("site1", dir.path() + "/no-ssh", "/a/agent", &route, &error));
  AgentClient agent;
  EXPECT_FALSE(agent.StartThroughSsh(route));
  EXPECT_EQ("cannot run the ssh command '" + dir.path() +
                "/no-ssh' (No such file or directory) to reach site1: install OpenSSH's client "
                "(openssh-client), or name the command with ZMIF_SSH_COMMAND",
            agent.Error());
  EXPECT_FALSE(agent.Running());
}

// ssh runs in a session of its own, and Stop ends whatever it started
// (a ProxyCommand) with it.
TEST(AgentClientThroughSsh, StopEndsSshAndWhatItStarted) {
  testutil::Watchdog dog(20, "a stand-in ssh with a helper");
  TempDir dir;
  const std::string helper_pid = dir.path() + "/helper";
  // The helper's process id and the script's session id are written before the announcement, so
  // the file is complete once Announced() holds. The final exec keeps the script's process id, so
  // the process the client started stays the same one.
  SshRoute route = StandInRoute(dir, "/bin/sleep 60 & echo $! > '" + helper_pid +
                                         "'\n"
                                         "ps -o sid= -p $$ >> '" +
                                         helper_pid +
                                         "'\n"
                                         "echo '" +
                                         std::string(kReady) + "'\nexec /bin/sleep 60\n");
  AgentClient agent;
  ASSERT_TRUE(agent.StartThroughSsh(route)) << agent.Error();
  // Waits at most 500 times 10 ms, about 5 s.
  for (int i = 0; i < 500 && !agent.Announced(); i++) {
    agent.Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(agent.Announced());
  std::istringstream written(ReadFile(helper_pid));
  pid_t helper = 0;
  pid_t session = 0;
  // Extraction skips the blanks ps may put before the number. A missing number leaves a value that
  // is not positive, which the next check catches for the helper.
  written >> helper >> session;
  ASSERT_GT(helper, 0);
  // A session's id is the process id of its leader, so equality shows that the started process
  // leads it.
  EXPECT_EQ(agent.Pid(), session) << "ssh leads a session of its own";
  EXPECT_NE(getsid(0), session);
  agent.Stop(100);
  bool helper_gone = false;
  for (int i = 0; i < 200 && !helper_gone; i++) {
    // Reaped by init once killed; until then a zombie, which kill(0) still finds.
    std::ifstream status("/proc/" + std::to_string(helper) + "/stat");
    std::string pid_text, name, state;
    // The stat line begins with process id, name in parentheses and state. "(sleep)" holds no
    // blank, so three extractions reach the state. If the file is gone they fail, which also
    // counts as ended.
    helper_gone = !(status >> pid_text >> name >> state) || state == "Z";
    if (!helper_gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(helper_gone) << "the helper " << helper << " outlived Stop";
}

}  // namespace
