/*
 * linereader.cpp - a byte stream cut into lines of bounded length, for
 * both ends of the protocol.
 */
#include <cstring>

#include "agentproto.h"

namespace zmagent {

void LineReader::Feed(const char* data, size_t size) {
  size_t start = 0;
  while (start < size) {
    const char* end = static_cast<const char*>(std::memchr(data + start, '\n', size - start));
    const size_t length = (end != nullptr ? static_cast<size_t>(end - data) : size) - start;
    if (!skipping_) {
      // partial_ never exceeds max_line_, so this cannot wrap. With a limit of 10 and 7 bytes
      // held, 3 more fit and 4 are too long.
      const size_t room = max_line_ - partial_.size();
      if (length > room) {
        partial_.clear();
        skipping_ = true;
        // Queued once, as soon as the limit is passed; skipping_ then drops the rest up to the
        // newline.
        ready_.push_back({kTooLong, std::string()});
      } else {
        partial_.append(data + start, length);
      }
    }
    if (end == nullptr) break;
    if (!skipping_) ready_.push_back({kLine, partial_});
    partial_.clear();
    skipping_ = false;
    start += length + 1;
  }
}

void LineReader::Finish() {
  // A last line without a newline still counts; an overlong one was already reported.
  if (!skipping_ && !partial_.empty()) ready_.push_back({kLine, partial_});
  partial_.clear();
  skipping_ = false;
}

LineReader::Result LineReader::Next(std::string* line) {
  if (ready_.empty()) return kNone;
  Item item = std::move(ready_.front());
  ready_.pop_front();
  *line = std::move(item.line);
  return item.result;
}

}  // namespace zmagent
