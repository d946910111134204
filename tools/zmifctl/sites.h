/*
 * sites.h - the sites one zmifctl command reaches at once: hosts given as
 * a comma-separated list to --via, or one a line in a file (--sites).
 *
 * Everything here is pure: the list is read whole, and every host checked
 * as --via checks one, before a single connection is made.  Each site is
 * kept as written: listings name it so in their site column, and a plan's
 * site column must name it the same way.
 */
#ifndef ZMIFCTL_SITES_H
#define ZMIFCTL_SITES_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace zmifctl {

// The most a sites file may hold, and the most sites one command reaches:
// far beyond any fleet one person looks after in one go, small enough that
// a wrong file (a log, a device image) is refused at once.
constexpr size_t kMaxSitesBytes = 256u << 10;  // 256 KiB
constexpr size_t kMaxSiteLineBytes = 1024;
constexpr size_t kMaxSites = 1024;
// The most connections in flight (--parallel), and the default.
constexpr int kMaxParallel = 256;
constexpr int kDefaultParallel = 16;

// Reads a sites file's text from an open file, at most kMaxSitesBytes: a
// longer one is refused as soon as its next byte arrives.  False with
// *error as "NAME: what is wrong"; *text is then empty.
bool ReadSitesText(std::FILE* file, const std::string& name, std::string* text, std::string* error);

// Reads the sites of a file: one [USER@]HOST[:PORT] a line (LF or CRLF),
// blanks around it dropped; '#' begins a comment that runs to the line's
// end; blank and comment lines are passed over.  False with *error as
// "NAME:LINE: what is wrong" on a line that is too long, not a host, a
// host named twice, more than kMaxSites sites, or no site at all; *sites
// is then empty.
bool ReadSites(const std::string& name, const std::string& text, std::vector<std::string>* sites,
               std::string* error);

// Reads --via's list "HOST,HOST,...": the same checks, each host named in
// the message ("--via 'a,,b': an empty host").
bool SplitSiteList(const std::string& list, std::vector<std::string>* sites, std::string* error);

}  // namespace zmifctl

#endif  // ZMIFCTL_SITES_H
