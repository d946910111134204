/*
 * simulator.h - the devices' behaviour, apart from capture and clocks of
 * the system: what to answer to a received frame, and when.
 */
#ifndef ZMIFSIM_SIMULATOR_H
#define ZMIFSIM_SIMULATOR_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <queue>
#include <string>
#include <vector>

#include "config.h"
#include "wire.h"

namespace zmifsim {

using Clock = std::chrono::steady_clock;

class Simulator {
 public:
  struct Outgoing {
    Bytes frame;
    // Makes the TX line to print once the frame is sent.  Made on demand,
    // so that a burst of answers leaves before any of its lines is made.
    std::function<std::string(const Bytes& frame)> line;
  };

  Simulator(const Options& options, const Mac& adapter_mac, Clock::time_point start);

  // Examines one received frame, applies it, queues answers; returns the RX line.
  std::string Receive(const uint8_t* frame, size_t len, Clock::time_point now);

  // Removes and returns the frames due at now, in sending order.
  std::vector<Outgoing> TakeDue(Clock::time_point now);

  // When the next frame is due; Clock::time_point::max() when nothing is queued.
  Clock::time_point NextDue() const;

 private:
  struct Device {
    DeviceConfig config;
    Payload state;  // what the next offer carries; a STUP changes it
  };

  enum class ActionKind { kOffer, kJunk, kPadi };
  struct Action {
    Clock::time_point when;
    uint64_t order;       // keeps actions due at the same time in queueing order
    ActionKind kind;
    size_t index;         // device or junk kind
    Mac requester;
  };
  struct Later {
    bool operator()(const Action& a, const Action& b) const {
      return a.when != b.when ? a.when > b.when : a.order > b.order;
    }
  };

  void Queue(Clock::time_point when, ActionKind kind, size_t index, const Mac& requester);
  std::string AnswerDisc(const Mac& requester, const Mac& dst, uint8_t code, Clock::time_point now);
  std::string ApplyStup(const Payload& payload, size_t vendor_len, const Mac& dst, uint8_t code);
  bool IsOurAddress(const Mac& mac) const;
  Outgoing MakeOffer(const Action& action) const;
  Outgoing MakeJunk(const Action& action) const;
  Outgoing MakePadi();

  Options options_;
  Mac adapter_mac_;
  std::vector<Device> devices_;
  std::priority_queue<Action, std::vector<Action>, Later> queue_;
  uint64_t next_order_ = 0;
  uint32_t host_uniq_ = 0;
};

}  // namespace zmifsim

#endif  // ZMIFSIM_SIMULATOR_H
