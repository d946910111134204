// eventqueue.cpp - the agent's events waiting for the caller (eventqueue.h).
#include "eventqueue.h"

namespace zmagent {
namespace {

// Memory kept for the next events once all have been written: a large
// burst (a scan of thousands of devices) gives its memory back.
constexpr size_t kKeptCapacity = 256 * 1024;

}  // namespace

bool EventQueue::Add(const std::string& line) {
  if (held_.size() + line.size() > max_held_) DropWritten();
  if (held_.size() + line.size() > max_held_) return false;
  held_ += line;
  return true;
}

void EventQueue::Written(size_t size) {
  written_ += size < WaitingSize() ? size : WaitingSize();
  if (written_ == held_.size()) {
    written_ = 0;
    if (held_.capacity() > kKeptCapacity)
      std::string().swap(held_);
    else
      held_.clear();
  } else if (written_ * 2 >= held_.size()) {
    // Each byte moves at most once for every byte written before it.
    DropWritten();
  }
}

void EventQueue::DropWritten() {
  held_.erase(0, written_);
  written_ = 0;
}

}  // namespace zmagent
