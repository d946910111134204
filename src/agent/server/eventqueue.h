/*
 * eventqueue.h - the agent's events on their way to a caller that may read
 * slowly, or not at all.
 *
 * The queue holds what waits to be written and, until it is dropped, what
 * has been written already.  The written part is dropped as soon as it is
 * half of what is held, so that a caller that always leaves some events
 * unread still frees the rest: what is held stays under twice what waits,
 * and never above the queue's limit.
 */
#ifndef ZMAGENT_EVENTQUEUE_H
#define ZMAGENT_EVENTQUEUE_H

#include <cstddef>
#include <string>

namespace zmagent {

class EventQueue {
 public:
  // Holds at most max_held bytes.
  explicit EventQueue(size_t max_held) : max_held_(max_held) {}

  // Appends the line; false, with nothing appended, when the queue would
  // then hold more than its limit.
  bool Add(const std::string& line);
  // The bytes that wait, from the oldest.
  const char* Waiting() const { return held_.data() + written_; }
  size_t WaitingSize() const { return held_.size() - written_; }
  // The first size waiting bytes have been written.
  void Written(size_t size);
  // Bytes in memory: waiting, and written but not yet dropped.
  size_t Held() const { return held_.size(); }

 private:
  void DropWritten();

  size_t max_held_;
  std::string held_;
  size_t written_ = 0;
};

}  // namespace zmagent

#endif  // ZMAGENT_EVENTQUEUE_H
