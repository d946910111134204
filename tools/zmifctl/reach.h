/*
 * reach.h - where zmifctl's commands find the devices, as the window finds
 * them: on Linux through zmifsetup-agent and the agent session the window
 * uses too (zmagent::AgentSession), the agent of this machine or, with
 * --via, of another machine, which ssh starts there (reach_agent.cpp); on
 * Windows through the device link library in the process
 * (reach_local.cpp).  CMake picks the files of the platform.
 *
 * The commands (commands.cpp) are written once against Reach; each way
 * answers with the library's records and verdicts and says itself, on
 * standard error, what went wrong, returning the exit status for it.
 * What a scan means beyond its devices (when a confirming scan may end,
 * whether its list may miss devices, the adapters without link) is
 * decided once for zmifctl and the window (scanoutcome.h).
 */
#ifndef ZMIFCTL_REACH_H
#define ZMIFCTL_REACH_H

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "args.h"
#include "devlink.h"
#include "format.h"
#include "scanoutcome.h"

namespace zmifctl {

// What one scan found.
struct ScanResult {
  std::vector<DeviceRow> rows;  // the newest answer first, each with its adapter
  // The list may miss devices (ScanMayMissDevices): the library has said
  // why.
  bool incomplete = false;
  // Each adapter the scan listened on that has no link, in the library's
  // words, named as the rows name adapters ("host:zmeth0: no link: ...").
  std::vector<std::string> adapters_without_link;
};

// The adapters without link of a scan's link text (AdaptersWithoutLink),
// each named as AdapterName(host, name) names it.
std::vector<std::string> LinkLines(const std::string& text, const std::string& host);

class Reach {
 public:
  virtual ~Reach() = default;

  // Runs one scan to its end (on a terminal with its progress and a
  // summary line), or until every awaited device has answered, forgetting
  // the one before.  kExitOk, or the exit status after saying why the scan
  // failed.  A connection lost during the scan (kExitConnection) leaves
  // the devices found before it in *result.
  virtual int Scan(const Options& options, const AwaitedDevices& awaited, ScanResult* result) = 0;
  // The devices that answered after the scan, appended to *rows, waiting
  // only briefly.  kExitOk, or the exit status after saying what failed.
  virtual int TakeLateAnswers(std::vector<DeviceRow>* rows) = 0;
  // The checks' findings on a set-up request against the devices of the
  // last scan, sending nothing (check->verdict: enum setup_verdict).
  // kExitOk, or the exit status after saying why it could not be judged.
  virtual int Check(const device_info& request, setup_check* check) = 0;
  // Sends a checked request; force: despite a conflict or a warning.
  // kExitOk once it left, or the exit status after saying why not.
  virtual int Send(const device_info& request, bool force) = 0;
  // The checks' findings on requests checked together against the devices
  // of the last scan, (*checks)[i] for requests[i], sending nothing.
  // kExitOk, or the exit status after saying why they could not be judged.
  virtual int CheckBatch(const std::vector<device_info>& requests,
                         std::vector<setup_check>* checks) = 0;
  // Sends a batch whole or not at all, checked again (findings into
  // *checks); force as for Send.  (*sent)[i] is 1 when request i left,
  // 0 when its frame could not be sent.  kExitOk once the batch was
  // handed over, or the exit status after saying why nothing left (or,
  // for a lost connection, that it is not known).
  virtual int SendBatch(const std::vector<device_info>& requests, bool force,
                        std::vector<setup_check>* checks, std::vector<int>* sent) = 0;
  // Every adapter, and whether a scan with the options would use it.
  virtual int ListAdapters(const Options& options, std::vector<adapter_info>* adapters) = 0;
  // How the listing of adapters names them: "" for this machine, the
  // host's label for another.
  virtual std::string HostLabel() const = 0;
};

// The way the options ask for: --via's host, or this machine.  capture:
// the command captures (scan, set, apply), which in the process needs the
// capture library.  Null, after saying why, with *status the exit status,
// when it cannot be used: an adapter named that this machine lacks, no
// agent or capture library, no connection to the host, or no ssh on this
// platform.
std::unique_ptr<Reach> OpenReach(const Options& options, bool capture, int* status);

// The two ways; OpenReach picks one.  Both are built per platform
// (reach_agent.cpp; on Windows reach_local.cpp, and reach_remote_windows.cpp
// says --via is not available).
std::unique_ptr<Reach> LocalReach(const Options& options, bool capture, int* status);
std::unique_ptr<Reach> RemoteReach(const Options& options, int* status);

}  // namespace zmifctl

#endif  // ZMIFCTL_REACH_H
