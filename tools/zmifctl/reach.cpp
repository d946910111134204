/*
 * reach.cpp - how every way of reaching the devices names a scan's
 * adapters without link, and the choice between the ways.
 */
#include "reach.h"

namespace zmifctl {

std::vector<std::string> LinkLines(const std::string& text, const std::string& host) {
  std::vector<std::string> lines;
  // Each line begins with the adapter's name.
  for (const std::string& line : AdaptersWithoutLink(text))
    lines.push_back(AdapterName(host, line));
  return lines;
}

std::unique_ptr<Reach> OpenReach(const Options& options, bool capture, int* status) {
  return options.via.empty() ? LocalReach(options, capture, status) : RemoteReach(options, status);
}

}  // namespace zmifctl
