/*
 * sites.cpp - reading the sites of --via's list and of a sites file.
 */
#include "sites.h"

#include <cerrno>
#include <cstring>
#include <map>

#include "textforms.h"

namespace zmifctl {
namespace {

// Turns list text into host strings, checked one by one and kept in the order given. ReadSitesText
// only loads bytes; ReadSites then cuts that text into lines, while SplitSiteList cuts its text at
// commas. Both feed a SiteList, which writes straight into the caller's vector, so they clear it
// on failure to leave no partial list behind.
const char kHostForms[] =
    "not a host (HOST, USER@HOST or USER@HOST:PORT; a name or an address, IPv6 in brackets)";

bool Fail(std::string* error, const std::string& message) {
  *error = message;
  return false;
}

std::string Quoted(const std::string& value) {
  return "'" + zmtools::SafeText(value) + "'";
}

// The npos check also ensures that find_last_not_of finds something. With two leading blanks, "  a
// b " gives first 2, last 4 and length 3: "a b".
std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Collects sites in order, refusing a bad host, a repeated one and one
// too many.  where(n) names where site n came from, for the messages.
class SiteList {
 public:
  explicit SiteList(std::vector<std::string>* sites) : sites_(sites) { sites_->clear(); }

  // where: "NAME:LINE" or "--via 'LIST'"; line: what a repeat refers to.
  bool Add(const std::string& host, const std::string& where, int line, std::string* error) {
    zmtools::RemoteHost parsed;
    if (!zmtools::ParseRemoteHost(host, &parsed))
      return Fail(error, where + ": " + Quoted(host) + ": " + kHostForms);
    // Repeats are matched on the exact text, not the parsed form, so "h1" and "user@h1" count as
    // two sites.
    auto seen = first_line_.find(host);
    if (seen != first_line_.end())
      return Fail(error,
                  where + ": " + Quoted(host) + " is named twice" +
                      (seen->second > 0 ? " (line " + std::to_string(seen->second) + ")" : ""));
    if (sites_->size() >= kMaxSites)
      return Fail(error,
                  where + ": more than " + std::to_string(kMaxSites) + " sites: split the list");
    first_line_[host] = line;
    sites_->push_back(host);
    return true;
  }

 private:
  // Borrowed from the caller, and must outlive this object.
  std::vector<std::string>* sites_;
  // Host to the line it was first given on; 0 means no line, and the repeat message then omits it.
  std::map<std::string, int> first_line_;
};

}  // namespace

bool ReadSitesText(std::FILE* file, const std::string& name, std::string* text,
                   std::string* error) {
  text->clear();
  char buffer[8192];
  for (;;) {
    // One byte more than may be kept: a file of exactly the limit is
    // taken, a longer one told apart without reading on.
    const size_t room = kMaxSitesBytes + 1 - text->size();
    // room is at least 1 here, so a result of 0 means end of file or an error, never a request for
    // nothing. After 32 full reads (262144 bytes) it is exactly 1.
    const size_t got = std::fread(buffer, 1, room < sizeof buffer ? room : sizeof buffer, file);
    text->append(buffer, got);
    if (text->size() > kMaxSitesBytes) {
      text->clear();
      return Fail(error, name + ": larger than " + std::to_string(kMaxSitesBytes >> 10) +
                             " KiB: not a list of sites");
    }
    if (got > 0) continue;
    if (std::ferror(file) == 0) return true;
    // Saved first, as the string work below may change errno.
    const int read_errno = errno;
    text->clear();
    return Fail(error, "cannot read " + name + ": " + std::strerror(read_errno));
  }
}

bool ReadSites(const std::string& name, const std::string& text, std::vector<std::string>* sites,
               std::string* error) {
  SiteList list(sites);
  size_t start = 0;
  for (int line = 1; start < text.size(); line++) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string content = text.substr(start, end - start);
    start = end + 1;
    const std::string where = name + ":" + std::to_string(line);
    // Measured before the carriage return and comment are removed, so both count towards the
    // limit.
    if (content.size() > kMaxSiteLineBytes) {
      sites->clear();
      return Fail(error, where + ": longer than " + std::to_string(kMaxSiteLineBytes) + " bytes");
    }
    // Trimmed drops only spaces and tabs, so a carriage return left here would become part of the
    // host.
    if (!content.empty() && content.back() == '\r') content.pop_back();
    const size_t comment = content.find('#');
    if (comment != std::string::npos) content.erase(comment);
    content = Trimmed(content);
    if (content.empty()) continue;
    if (!list.Add(content, where, line, error)) {
      sites->clear();
      return false;
    }
  }
  if (sites->empty()) return Fail(error, name + ": no site (one [USER@]HOST[:PORT] a line)");
  return true;
}

bool SplitSiteList(const std::string& text, std::vector<std::string>* sites, std::string* error) {
  SiteList list(sites);
  const std::string where = "--via " + Quoted(text);
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    // After a trailing comma start equals text.size(), which substr accepts, giving an empty host:
    // "a," is refused. Blanks are kept, unlike in a file.
    const std::string host =
        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (host.empty()) {
      sites->clear();
      return Fail(error, where + ": an empty host in the list");
    }
    if (!list.Add(host, where, 0, error)) {
      sites->clear();
      return false;
    }
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

}  // namespace zmifctl
