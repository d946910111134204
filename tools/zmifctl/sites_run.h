/*
 * sites_run.h - scan, interfaces and apply on several sites at once
 * (--via HOST,HOST,... or --sites FILE): one ssh connection and agent per
 * site (reach.h's RemoteReach), at most --parallel of them in flight, and
 * one listing with a site column at the end.
 *
 * Each site in flight has a thread of its own, which runs the command's
 * steps for that site alone, as a single --via would (commands.h): the
 * same scan, checks and report rows, so that a rule keeps its one home.
 * The threads are bounded by --parallel and by the number of sites; each
 * holds one connection and waits on it almost all the time.  A site that
 * fails says so in one line that begins with it; the others finish.  A
 * stop signal (Ctrl-C) ends the scans in flight with what they found,
 * starts no further site, ends every agent and lists what was found.
 */
#ifndef ZMIFCTL_SITES_RUN_H
#define ZMIFCTL_SITES_RUN_H

#include <string>
#include <vector>

#include "args.h"
#include "plan.h"

namespace zmifctl {

// How one site's run ended, for the exit status of all of them.
struct SiteEnd {
  bool reached = true;      // false: never started (a stop signal came first)
  bool failed = false;      // no connection, lost, or the site could not do
                            // the command at all (scan, interfaces: refused)
  int status = 0;           // apply: the site's own exit status (0 to 4)
  bool incomplete = false;  // scan: its list may miss devices
};

// The exit status of a command over several sites: kExitSitesFailed when
// a site failed; otherwise kExitIncomplete when a site was not reached
// (scan, interfaces) or a scan's list may miss devices, and for scan
// kExitNoDevice when nothing is shown; for apply the most serious of the
// sites' statuses (1, then 3, then 2, then 4 for an interrupted site or
// one not reached).
int SitesExitStatus(Command command, const std::vector<SiteEnd>& ends, size_t shown);

// The rows of a plan for each site (by the index of options' sites); false
// (*error naming the plan's line) when a row has no site or one that is
// not among them.
bool SplitPlanBySite(const std::string& plan, const std::vector<PlanRow>& rows,
                     const std::vector<std::string>& sites,
                     std::vector<std::vector<PlanRow>>* by_site, std::string* error);

// Runs the options' command on every site; returns the exit status.
int RunOnSites(const Options& options);

}  // namespace zmifctl

#endif  // ZMIFCTL_SITES_RUN_H
