/*
 * sshroute.h - the way to zmifsetup-agent on another machine: ssh, with
 * the user's own configuration and keys, starts the agent there and
 * carries its line protocol (AgentClient::StartThroughSsh).
 *
 *     ssh [USER'S OPTIONS] -T -o BatchMode=yes [-p PORT] -- [USER@]HOST AGENT
 *
 * No shell runs here: the ssh command's words are split as a shell splits
 * them (ZMIF_SSH_COMMAND, zmifctl's --ssh-command) and passed as they
 * are.  BatchMode keeps ssh from asking for a password or a host key's
 * confirmation where nobody can answer; nothing here touches how the
 * user's ssh checks host keys.  The remote shell runs AGENT, whose path
 * is held to characters that mean nothing to a shell (zmtools::IsPlainPath).
 *
 * The words for what can go wrong, for the window and zmifctl alike,
 * have their one home here: each names the host and, where ssh or the
 * remote end said something, its last line, made printable.
 */
#ifndef ZMAGENT_SSHROUTE_H
#define ZMAGENT_SSHROUTE_H

#include <string>
#include <vector>

#include "textforms.h"

namespace zmagent {

// Where the zmifctl package installs the agent.
constexpr char kRemoteAgentPath[] = "/usr/libexec/zmifsetup/zmifsetup-agent";
// The ssh command and its options, as a shell would split them; "ssh"
// when unset.
constexpr char kSshCommandVariable[] = "ZMIF_SSH_COMMAND";
// The agent's path on the remote host; kRemoteAgentPath when unset.
constexpr char kRemoteAgentVariable[] = "ZMIF_REMOTE_AGENT";
// How long the remote end has to announce the agent, counted from the
// start of ssh: connecting, the key exchange and the login included.
constexpr int kAnnounceWaitMs = 10000;

struct SshRoute {
  std::vector<std::string> ssh_command;  // the program, then the user's options
  zmtools::RemoteHost host;
  std::string agent_path;  // on the host
  int announce_wait_ms = kAnnounceWaitMs;
};

// The route to the agent on the host that host_text names ("[USER@]HOST
// [:PORT]", zmtools::ParseRemoteHost).  ssh_command "" takes
// ZMIF_SSH_COMMAND, or "ssh" without it; agent_path "" takes
// ZMIF_REMOTE_AGENT, or kRemoteAgentPath without it.  False, with *error
// naming the part that is wrong and where it came from, when one cannot
// be used.
bool MakeSshRoute(const std::string& host_text, const std::string& ssh_command,
                  const std::string& agent_path, SshRoute* route, std::string* error);

// The words to start: the ssh command, our options, the host, the agent.
std::vector<std::string> SshArgv(const SshRoute& route);

// The host as listings and messages name it (zmtools::HostLabel).
std::string RouteLabel(const SshRoute& route);

// ---- What went wrong, in words ------------------------------------------------------
// One line each, lower case first, no full stop, the remedy after a colon.
// ssh_line is the last line ssh (or the remote shell, or the agent) wrote
// to standard error, "" when none; met is what came instead of the
// agent's announcement.  Both are made printable here.

// The ssh command could not be run at all (errno_value from the start).
std::string SshStartFailureText(const SshRoute& route, int errno_value);
// ssh ended before the agent announced itself (wait_status as waitpid
// gives it).
std::string SshEndedEarlyText(const SshRoute& route, int wait_status, const std::string& ssh_line);
// The remote end wrote something else first (a login banner, a shell's
// greeting, another program).
std::string SshNotTheAgentText(const SshRoute& route, const std::string& met);
// Nothing came within the announce wait; met is what came without a line
// end ("" when nothing did).
std::string SshSilentText(const SshRoute& route, const std::string& met);
// The agent announced a protocol this client does not speak.
std::string SshProtocolText(const SshRoute& route, int protocol, const std::string& version);
// The connection ended after the agent had announced itself.
std::string SshLostText(const SshRoute& route, int wait_status, const std::string& ssh_line);

// A line from the other side fit for a terminal or a log: trailing line
// ends taken off, every byte outside printable ASCII replaced, and cut to
// max_size bytes with "..." behind.
std::string ShownRemoteText(const std::string& text, size_t max_size = 200);

}  // namespace zmagent

#endif  // ZMAGENT_SSHROUTE_H
