/*
 * sshroute.cpp - the ssh command that starts the agent on another
 * machine, and the words for what can go wrong on the way.
 */
#include "sshroute.h"

#include <sys/wait.h>

#include <cstdlib>
#include <cstring>

#include "agentproto.h"

namespace zmagent {
namespace {

// ssh's own failures (no connection, no login, an unverified host key)
// end it with 255; otherwise it ends as the remote command did, and the
// remote shell ends with 127 for a command it did not find and 126 for
// one it may not run.
constexpr int kSshFailed = 255;
constexpr int kShellNotFound = 127;
constexpr int kShellCannotRun = 126;

bool Contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

// A process killed by a signal matches no code here: WEXITSTATUS has a meaning only after
// WIFEXITED, so the exit test must come first.
bool ExitedWith(int wait_status, int code) {
  return WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == code;
}

// Takes the raw status of waitpid, not an exit code. On Linux 65280 (255 * 256) gives "exit status
// 255" and 9 gives "killed by signal 9".
std::string HowSshEnded(int wait_status) {
  if (WIFEXITED(wait_status)) return "exit status " + std::to_string(WEXITSTATUS(wait_status));
  if (WIFSIGNALED(wait_status)) return "killed by signal " + std::to_string(WTERMSIG(wait_status));
  return "status " + std::to_string(wait_status);
}

// "'LINE'" for a message, or "" when there is no line.
std::string Said(const std::string& line) {
  // Emptiness is tested after the clean-up, so a line made of line ends alone counts as nothing
  // said and leaves no bare pair of quotes in a message.
  const std::string shown = ShownRemoteText(line);
  return shown.empty() ? "" : "'" + shown + "'";
}

// ": 'LINE'" when there is a line, else " (HOW)".
std::string SaidOrHow(const std::string& line, int wait_status) {
  const std::string said = Said(line);
  return said.empty() ? " (ssh " + HowSshEnded(wait_status) + ")" : ": " + said;
}

// The caller's own value wins over the environment. A variable that is set but empty counts as
// unset, and "" tells MakeSshRoute to use its built-in default.
std::string Setting(const char* variable, const std::string& given) {
  if (!given.empty()) return given;
  const char* value = std::getenv(variable);
  return value != nullptr ? value : "";
}

}  // namespace

// Everything is gathered in made and copied to *route only after the last check, so a refused
// setting leaves the caller's route as it was. *error is written only on failure.
bool MakeSshRoute(const std::string& host_text, const std::string& ssh_command,
                  const std::string& agent_path, SshRoute* route, std::string* error) {
  SshRoute made;
  if (!zmtools::ParseRemoteHost(host_text, &made.host)) {
    *error = "'" + ShownRemoteText(host_text) +
             "' is no host to reach through ssh: write HOST, USER@HOST or USER@HOST:PORT "
             "(a name or an address; IPv6 in brackets)";
    return false;
  }
  const std::string command = Setting(kSshCommandVariable, ssh_command);
  std::string why;
  // The words go to ssh unchanged, without a shell in between. The message names the environment
  // variable only when ssh_command was empty, since the faulty text can then have come from
  // nowhere else.
  if (command.empty()) {
    made.ssh_command = {"ssh"};
  } else if (!zmtools::SplitCommandWords(command, &made.ssh_command, &why)) {
    *error = std::string("the ssh command '") + ShownRemoteText(command) + "'" +
             (ssh_command.empty() ? std::string(" (") + kSshCommandVariable + ")" : "") +
             " cannot be used: " + why;
    return false;
  }
  made.agent_path = Setting(kRemoteAgentVariable, agent_path);
  if (made.agent_path.empty()) made.agent_path = kRemoteAgentPath;
  // This check covers the path from each source, the default included. ssh hands the path to the
  // remote shell as text, so a blank or a semicolon in it would be read there as shell syntax.
  if (!zmtools::IsPlainPath(made.agent_path)) {
    *error = "the agent's path '" + ShownRemoteText(made.agent_path) + "'" +
             (agent_path.empty() ? std::string(" (") + kRemoteAgentVariable + ")" : "") +
             " cannot be used: only letters, digits and / . _ + - are taken, and no - first";
    return false;
  }
  *route = made;
  return true;
}

// With the command "ssh -i key", port 2222 and root@box the words are: ssh -i key -T -o
// BatchMode=yes -p 2222 -- root@box AGENT. The user's options stand before ours, and OpenSSH keeps
// the first value it meets for an option, so where both set the same one the user's counts.
std::vector<std::string> SshArgv(const SshRoute& route) {
  std::vector<std::string> argv = route.ssh_command;
  // No terminal, and no question that nobody could answer.
  argv.insert(argv.end(), {"-T", "-o", "BatchMode=yes"});
  // Port 0 means that none was given. Leaving -p out then lets the user's ssh configuration choose
  // the port.
  if (route.host.port != 0) argv.insert(argv.end(), {"-p", std::to_string(route.host.port)});
  // "--": whatever follows is no option, the host included.
  argv.push_back("--");
  argv.push_back(route.host.user.empty() ? route.host.host
                                         : route.host.user + "@" + route.host.host);
  argv.push_back(route.agent_path);
  return argv;
}

std::string RouteLabel(const SshRoute& route) {
  return zmtools::HostLabel(route.host);
}

std::string ShownRemoteText(const std::string& text, size_t max_size) {
  std::string line = text;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  // Trailing line ends must be gone before this call, or they would be replaced and shown as part
  // of the text.
  line = zmtools::SafeText(line);
  // The cut comes after the cleaning, so max_size counts bytes as shown. The dots are added on
  // top: with the default of 200 the result has at most 203 bytes.
  if (line.size() > max_size) line = line.substr(0, max_size) + "...";
  return line;
}

std::string SshStartFailureText(const SshRoute& route, int errno_value) {
  // A route without command words still gives a message, with an empty name, instead of reading a
  // first word that is not there.
  const std::string program = route.ssh_command.empty() ? "" : route.ssh_command[0];
  return "cannot run the ssh command '" + ShownRemoteText(program) + "' (" +
         std::strerror(errno_value) + ") to reach " + RouteLabel(route) +
         ": install OpenSSH's client (openssh-client), or name the command with " +
         kSshCommandVariable;
}

// The exit status is judged before the words. 127 and 126 come first, then whatever else is not
// 255, and only a 255 is sorted further by what ssh wrote, because the same words from a remote
// program would prove nothing about the connection.
std::string SshEndedEarlyText(const SshRoute& route, int wait_status, const std::string& ssh_line) {
  const std::string host = RouteLabel(route);
  const std::string said = Said(ssh_line);
  if (ExitedWith(wait_status, kShellNotFound))
    return "the agent is not installed on " + host + " (" + route.agent_path + " not found" +
           (said.empty() ? "" : ": " + said) +
           "): install the zmifctl package there and give it the capture rights "
           "('sudo zmifsetup-capture-rights grant'), or name the agent's path with " +
           kRemoteAgentVariable;
  if (ExitedWith(wait_status, kShellCannotRun))
    return "this user may not run the agent " + route.agent_path + " on " + host +
           (said.empty() ? "" : " (" + said + ")") +
           ": grant the capture rights there ('sudo zmifsetup-capture-rights grant')";
  // Death by a signal ends here too, since ExitedWith is false for it. Below this test the status
  // is certainly 255.
  if (!ExitedWith(wait_status, kSshFailed))
    return "the agent on " + host + " ended before it announced itself (" +
           HowSshEnded(wait_status) + ")" + (said.empty() ? "" : ": " + said);
  // The search runs on the raw line, so a phrase beyond the 200 bytes that are shown is still
  // found. It depends on ssh's English wording; a line with other words falls through to the
  // general "cannot reach" text.
  if (Contains(ssh_line, "Permission denied"))
    return "cannot log in to " + host + SaidOrHow(ssh_line, wait_status) +
           ": no password is asked for here (ssh runs in batch mode): set up a key for this "
           "user there (ssh-copy-id), or load yours into ssh-agent";
  if (Contains(ssh_line, "Host key verification failed") || Contains(ssh_line, "host key"))
    return "cannot verify the host key of " + host + SaidOrHow(ssh_line, wait_status) +
           ": check the key and add it to known_hosts (connect once with 'ssh " + host +
           "' and compare the key it shows)";
  return "cannot reach " + host + " through ssh" + SaidOrHow(ssh_line, wait_status);
}

std::string SshNotTheAgentText(const SshRoute& route, const std::string& met) {
  return RouteLabel(route) + " answered " + Said(met) +
         " instead of the agent's announcement: nothing may print to standard output when "
         "ssh runs a command there (a login banner or a greeting in the shell's start-up "
         "files), and " +
         route.agent_path + " must be the agent";
}

std::string SshSilentText(const SshRoute& route, const std::string& met) {
  const std::string said = Said(met);
  // Whole seconds only: 10000 ms reads "10 s", and 2500 ms would read "2 s".
  return "no announcement of the agent from " + RouteLabel(route) + " within " +
         std::to_string(route.announce_wait_ms / 1000) + " s" +
         (said.empty() ? "" : " (it wrote " + said + ")") + ": check that 'ssh " +
         RouteLabel(route) + " " + route.agent_path +
         "' starts the agent there and prints nothing before it";
}

// The version is text from the other machine, so it is made printable and held to 40 bytes before
// it enters the message.
std::string SshProtocolText(const SshRoute& route, int protocol, const std::string& version) {
  return "the agent on " + RouteLabel(route) + " (version " + ShownRemoteText(version, 40) +
         ") speaks protocol " + std::to_string(protocol) + ", this program protocol " +
         std::to_string(kProtocolVersion) +
         ": install the same version of zmifctl on both "
         "machines";
}

std::string SshLostText(const SshRoute& route, int wait_status, const std::string& ssh_line) {
  const std::string host = RouteLabel(route);
  // After the announcement a 255 or a signal is taken as the loss of the link. Another exit status
  // is put down to the agent itself. SshEndedEarlyText differs here: before the announcement it
  // reports a signal as the agent's end.
  if (ExitedWith(wait_status, kSshFailed) || WIFSIGNALED(wait_status))
    return "the connection to " + host + " was lost" + SaidOrHow(ssh_line, wait_status);
  const std::string said = Said(ssh_line);
  return "the agent on " + host + " ended (" + HowSshEnded(wait_status) + ")" +
         (said.empty() ? "" : ": " + said);
}

}  // namespace zmagent
