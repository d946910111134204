/*
 * reach_remote_windows.cpp - --via on Windows: the agent and its client,
 * which start ssh and speak the agent's protocol, are built for Linux
 * only, so zmifctl.exe says so instead.
 */
#include "commands.h"
#include "console.h"
#include "reach.h"

namespace zmifctl {

std::unique_ptr<Reach> RemoteReach(const Options&, int* status) {
  Complain(
      "--via is not available on Windows: run zmifctl --via on a Linux machine, or zmifctl "
      "itself on the remote host");
  *status = kExitError;
  return nullptr;
}

}  // namespace zmifctl
