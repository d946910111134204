/*
 * sites_run.cpp - one command on several sites at once: a bounded set of
 * threads, each running one site's steps through its own connection.
 */
#include "sites_run.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <system_error>
#include <thread>

#include "commands.h"
#include "console.h"
#include "format.h"
#include "reach.h"

namespace zmifctl {
namespace {

// What one site's run found.
struct SiteRun {
  std::string site;
  SiteEnd end;
  std::vector<DeviceRow> shown;        // scan: what passes the filters
  std::string host;                    // interfaces: the host's label
  std::vector<adapter_info> adapters;  // interfaces: those listed
  std::vector<PlanRow> rows;           // apply: the plan's rows for this site
  std::vector<ApplyRow> report;        // apply: once reported
  bool reported = false;
};

// The sites of --via's list, or of --sites' file.  False (said why) when
// the file cannot be read or holds a bad line.
bool LoadSites(const Options& options, std::vector<std::string>* sites) {
  if (!options.sites.empty()) {
    *sites = options.sites;
    return true;
  }
  const bool from_stdin = options.sites_file == "-";
  const std::string name = from_stdin ? "standard input" : SafeText(options.sites_file);
  FILE* file = from_stdin ? stdin : std::fopen(options.sites_file.c_str(), "rb");
  if (file == nullptr) {
    Complain("cannot read the sites " + name + ": " + std::strerror(errno));
    return false;
  }
  std::string text;
  std::string error;
  const bool read = ReadSitesText(file, name, &text, &error);
  if (!from_stdin) std::fclose(file);
  if (!read || !ReadSites(name, text, sites, &error)) {
    Complain(SafeText(error));
    return false;
  }
  return true;
}

// The options of one site's run: a single --via.
Options ForOneSite(const Options& options, const std::string& site) {
  Options one = options;
  one.sites.clear();
  one.sites_file.clear();
  one.via = site;
  return one;
}

std::vector<DeviceRow> Shown(const std::vector<DeviceRow>& rows, const Filter& filter) {
  std::vector<DeviceRow> shown;
  for (const DeviceRow& row : rows)
    if (PassesFilter(filter, row.device)) shown.push_back(row);
  return shown;
}

// The command's steps for one site, in the calling thread; the agent ends
// when it returns.
void RunSite(const Options& options, const std::string& plan, SiteRun* run) {
  SetMessageSite(run->site);
  const Options one = ForOneSite(options, run->site);
  int status = kExitError;
  std::unique_ptr<Reach> reach = RemoteReach(one, &status);
  if (!reach) {
    run->end.failed = true;
    run->end.status = status;
    SetMessageSite("");
    return;
  }
  if (g_stop) {
    // Interrupted while connecting: nothing is asked of the site, so that
    // no frame leaves after Ctrl-C.
    run->end.reached = false;
    reach.reset();
    SetMessageSite("");
    return;
  }
  switch (options.command) {
    case Command::kScan: {
      ScanResult scan;
      status = reach->Scan(one, {}, &scan);
      run->end.failed = status != kExitOk;
      run->end.incomplete = scan.incomplete;
      run->shown = Shown(scan.rows, options.filter);
      // A pulled cable looks like an empty segment.
      if (status == kExitOk && scan.rows.empty())
        for (const std::string& line : scan.adapters_without_link) Complain(SafeText(line));
      break;
    }
    case Command::kInterfaces: {
      std::vector<adapter_info> adapters;
      status = reach->ListAdapters(one, &adapters);
      run->end.failed = status != kExitOk;
      run->host = reach->HostLabel();
      for (const adapter_info& adapter : adapters)
        if (ListsAdapter(one, adapter)) run->adapters.push_back(adapter);
      break;
    }
    default:
      status = ApplyPlanRows(one, plan, run->rows, reach.get(), &run->report, &run->reported);
      run->end.failed = status == kExitConnection;
      break;
  }
  run->end.status = status;
  reach.reset();
  SetMessageSite("");
}

// Runs every site, at most options.parallel at once.  A stop signal
// leaves the sites not yet started unstarted.
void RunAll(const Options& options, const std::string& plan, std::vector<SiteRun>* runs) {
  std::atomic<size_t> next(0);
  auto work = [&] {
    for (size_t i = next++; i < runs->size(); i = next++) {
      SiteRun& run = (*runs)[i];
      run.end.reached = !g_stop;
      if (run.end.reached) RunSite(options, plan, &run);
    }
  };
  const size_t wanted = std::min(runs->size(), static_cast<size_t>(options.parallel));
  std::vector<std::thread> threads;
  for (size_t i = 0; i < wanted; i++) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer in flight: the threads there are take every site
    }
  }
  if (threads.empty()) work();
  for (std::thread& thread : threads) thread.join();
  for (const SiteRun& run : *runs) {
    if (run.end.reached) continue;
    SetMessageSite(run.site);
    Complain("not reached: interrupted");
    SetMessageSite("");
  }
}

int ListSiteDevices(const Options& options, const std::vector<SiteRun>& runs) {
  std::vector<SiteDevice> devices;
  std::vector<SiteEnd> ends;
  for (const SiteRun& run : runs) {
    ends.push_back(run.end);
    for (const DeviceRow& row : run.shown) devices.push_back({run.site, row});
  }
  if (!WriteOut(FormatSiteDevices(options.format, devices))) return kExitError;
  if (options.format == Format::kTable && devices.empty())
    std::fputs("No products found on network!\n", stderr);
  return SitesExitStatus(Command::kScan, ends, devices.size());
}

int ListSiteAdapters(const Options& options, const std::vector<SiteRun>& runs) {
  std::vector<SiteAdapter> adapters;
  std::vector<SiteEnd> ends;
  for (const SiteRun& run : runs) {
    ends.push_back(run.end);
    for (const adapter_info& adapter : run.adapters)
      adapters.push_back({run.site, run.host, adapter});
  }
  if (!WriteOut(FormatSiteAdapters(options.format, adapters))) return kExitError;
  return SitesExitStatus(Command::kInterfaces, ends, adapters.size());
}

int ReportSiteApply(const Options& options, const std::vector<SiteRun>& runs) {
  std::vector<SiteApplyRow> rows;
  std::vector<SiteEnd> ends;
  bool reported = false;
  for (const SiteRun& run : runs) {
    ends.push_back(run.end);
    reported = reported || run.reported;
    for (const ApplyRow& row : run.report) rows.push_back({run.site, row});
  }
  if (reported && !WriteOut(FormatSiteApply(options.format, rows))) return kExitError;
  return SitesExitStatus(Command::kApply, ends, rows.size());
}

// The statuses of apply from most to least serious.
const int kApplySeverity[] = {kExitError, kExitNotConfirmed, kExitNoDevice, kExitIncomplete};

}  // namespace

int SitesExitStatus(Command command, const std::vector<SiteEnd>& ends, size_t shown) {
  bool unreached = false, incomplete = false;
  for (const SiteEnd& end : ends) {
    if (end.reached && end.failed) return kExitSitesFailed;
    unreached |= !end.reached;
    incomplete |= end.incomplete;
  }
  if (command == Command::kApply) {
    for (int status : kApplySeverity) {
      for (const SiteEnd& end : ends)
        if (end.reached && end.status == status) return status;
      if (status == kExitIncomplete && unreached) return status;
    }
    return kExitOk;
  }
  if (command == Command::kScan && shown == 0) return kExitNoDevice;
  return unreached || incomplete ? kExitIncomplete : kExitOk;
}

bool SplitPlanBySite(const std::string& plan, const std::vector<PlanRow>& rows,
                     const std::vector<std::string>& sites,
                     std::vector<std::vector<PlanRow>>* by_site, std::string* error) {
  std::map<std::string, size_t> index;
  for (size_t i = 0; i < sites.size(); i++) index[sites[i]] = i;
  by_site->assign(sites.size(), {});
  for (const PlanRow& row : rows) {
    const std::string at = plan + ":" + std::to_string(row.line) + ": ";
    if (row.site.empty()) {
      *error = at + "no site: a plan for several sites names each row's site (a site column)";
      return false;
    }
    auto found = index.find(row.site);
    if (found == index.end()) {
      *error = at + "site '" + SafeText(row.site) + "' is not one of the sites given";
      return false;
    }
    (*by_site)[found->second].push_back(row);
  }
  return true;
}

int RunOnSites(const Options& options) {
  std::vector<std::string> sites;
  if (!LoadSites(options, &sites)) return kExitError;
  std::vector<SiteRun> runs(sites.size());
  for (size_t i = 0; i < sites.size(); i++) runs[i].site = sites[i];
  std::string plan;
  if (options.command == Command::kApply) {
    // The plan is read whole, and every row given its site, before any
    // connection is made.
    std::vector<PlanRow> rows;
    std::vector<std::vector<PlanRow>> by_site;
    std::string error;
    if (!LoadPlan(options.plan, &plan, &rows)) return kExitError;
    if (!SplitPlanBySite(plan, rows, sites, &by_site, &error)) {
      Complain(error + ": nothing was sent");
      return kExitError;
    }
    std::vector<SiteRun> planned;
    for (size_t i = 0; i < runs.size(); i++) {
      runs[i].rows = by_site[i];
      if (!runs[i].rows.empty()) planned.push_back(runs[i]);
    }
    runs.swap(planned);
  }
  // Progress lines of several sites would overwrite each other.
  HideProgress();
  CatchStopSignals();
  RunAll(options, plan, &runs);
  RestoreStopSignals();
  switch (options.command) {
    case Command::kScan:
      return ListSiteDevices(options, runs);
    case Command::kInterfaces:
      return ListSiteAdapters(options, runs);
    default:
      return ReportSiteApply(options, runs);
  }
}

}  // namespace zmifctl
