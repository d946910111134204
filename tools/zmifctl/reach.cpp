/*
 * reach.cpp - what every way of reaching the devices makes of a scan
 * alike, and the choice between the ways.
 */
#include "reach.h"

namespace zmifctl {

AwaitedAnswers::AwaitedAnswers(const AwaitedDevices& awaited)
    : awaited_(awaited), heard_(awaited.size(), false), unheard_(awaited.size()) {}

bool AwaitedAnswers::Heard(const device_info& device) {
  if (unheard_ == 0) return false;
  for (size_t i = 0; i < awaited_.size(); i++) {
    if (heard_[i] || awaited_[i].first != device.serial || awaited_[i].second != device.mac)
      continue;
    heard_[i] = true;
    return --unheard_ == 0;
  }
  return false;
}

bool ScanMayMissDevices(const scan_status& status) {
  return status.dropped > 0 || status.lost > 0;
}

std::vector<std::string> LinkLines(const std::string& text, const std::string& host) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // Each line begins with the adapter's name.
    if (end > start) lines.push_back(AdapterName(host, text.substr(start, end - start)));
    start = end + 1;
  }
  return lines;
}

std::unique_ptr<Reach> OpenReach(const Options& options, bool capture, int* status) {
  return options.via.empty() ? LocalReach(options, capture, status) : RemoteReach(options, status);
}

}  // namespace zmifctl
