/*
 * reach.h - where zmifctl's commands find the devices: the adapters of
 * this machine through the device link library, or those of another
 * machine through its zmifsetup-agent, which ssh starts there (--via).
 *
 * The commands (commands.cpp) are written once against Reach; each way
 * answers with the library's records and verdicts and says itself, on
 * standard error, what went wrong, returning the exit status for it.
 */
#ifndef ZMIFCTL_REACH_H
#define ZMIFCTL_REACH_H

#include <memory>
#include <string>
#include <vector>

#include "args.h"
#include "devlink.h"
#include "format.h"

namespace zmifctl {

class Reach {
 public:
  virtual ~Reach() = default;

  // Runs one scan to its end (on a terminal with its progress and a
  // summary line), forgetting the one before.  *rows: its devices, the
  // newest answer first, each with the adapter it answered on.  kExitOk,
  // or the exit status after saying why the scan failed.
  virtual int Scan(const Options& options, std::vector<DeviceRow>* rows) = 0;
  // The devices that answered after the scan, appended to *rows, waiting
  // only briefly.  kExitOk, or the exit status after saying what failed.
  virtual int TakeLateAnswers(std::vector<DeviceRow>* rows) = 0;
  // The checks' findings on a set-up request against the devices of the
  // last scan, sending nothing: *verdict (enum setup_verdict) and *check.
  // kExitOk, or the exit status when it could not be judged.
  virtual int Check(const device_info& request, int* verdict, setup_check* check) = 0;
  // Sends a checked request; force: despite a conflict or a warning.
  // kExitOk once it left, or the exit status after saying why not.
  virtual int Send(const device_info& request, bool force) = 0;
  // Every adapter, and whether a scan with the options would use it.
  virtual int ListAdapters(const Options& options, std::vector<adapter_info>* adapters) = 0;
  // How the listing of adapters names them: "" for this machine, the
  // host's label for another.
  virtual std::string HostLabel() const = 0;
};

// The way the options ask for: --via's host, or this machine.  capture:
// the command captures (scan, set), which on this machine needs the
// capture library.  Null, after saying why, with *status the exit status,
// when it cannot be used: an adapter named that this machine lacks, no
// capture library, no connection to the host, or no ssh on this platform.
std::unique_ptr<Reach> OpenReach(const Options& options, bool capture, int* status);

// The two ways; OpenReach picks one.  RemoteReach is built per platform
// (reach_remote.cpp; reach_remote_windows.cpp says it is not available).
std::unique_ptr<Reach> LocalReach(const Options& options, bool capture, int* status);
std::unique_ptr<Reach> RemoteReach(const Options& options, int* status);

}  // namespace zmifctl

#endif  // ZMIFCTL_REACH_H
