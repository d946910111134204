/*
 * simulator.cpp - the devices' behaviour.
 *
 * A device answers every discovery request (DISC) with its offer (OFER),
 * and takes new IP settings from a set-up request (STUP) addressed to it:
 * Ethernet destination, payload MAC and payload serial must all be its own.
 * Offers are built when they are sent, so an offer that leaves after a
 * STUP already carries the new settings.
 */
#include "simulator.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "frames.h"

namespace zmifsim {

namespace {

// The mask keeps the text to two digits, so the buffer always has room for them and the
// terminating NUL.
std::string Hex2(unsigned value) {
  char text[3];
  std::snprintf(text, sizeof text, "%02x", value & 0xffu);
  return text;
}

std::string Hex4(unsigned value) {
  char text[5];
  std::snprintf(text, sizeof text, "%04x", value & 0xffffu);
  return text;
}

// Codes without a name here share the label PPPOE; the number itself still shows in the code=
// field that Receive adds to the line.
const char* CodeName(uint8_t code) {
  switch (code) {
    case kCodePadi: return "PADI";
    case kCodePado: return "PADO";
    case kCodePadr: return "PADR";
    case kCodePads: return "PADS";
    case kCodePadt: return "PADT";
    default: return "PPPOE";
  }
}

std::string PayloadFields(const Payload& p) {
  return " mac=" + FormatMac(p.mac) + " serial=" + zmtools::FormatSerial(p.serial) +
         " product=" + FormatProduct(p.product) + " flags=" + FormatFlags(p.flags) +
         " ip=" + FormatIpv4(p.ip) + " mask=" + FormatIpv4(p.netmask) +
         " bcast=" + FormatIpv4(p.broadcast);
}

// Why a discovery frame is not one of ours.
std::string WhyNotOurs(const ParsedFrame& p) {
  // Called once IsZelmorFrame has said no, and tests the same conditions in the same order. When
  // all the tests here pass, the only reason left is vendor data under 4 bytes, so the last return
  // needs no test of its own.
  if (!p.has_service) return " why=no-service";
  if (p.service != std::string(kServiceName, kServiceNameLen)) {
    return " why=other-service service=" + FormatQuoted(p.service.data(), p.service.size());
  }
  if (!p.has_vendor) return " why=no-vendor";
  return " why=short-vendor";
}

std::string Common(const ParsedFrame& p, size_t len) {
  return " dst=" + FormatMac(p.dst) + " src=" + FormatMac(p.src) + " type=" +
         Hex4(p.ether_type) + " len=" + std::to_string(len);
}

}  // namespace

// Turns each configured device into a Device whose state is the payload of its next offer. The
// config part stays as it was given and remains the device's identity, while ApplyStup changes the
// state.
Simulator::Simulator(const Options& options, const Mac& adapter_mac, Clock::time_point start)
    : options_(options), adapter_mac_(adapter_mac) {
  for (const DeviceConfig& config : options_.devices) {
    Device device;
    device.config = config;
    std::memcpy(device.state.code.data(), "OFER", 4);
    device.state.mac = config.mac;
    device.state.serial = config.serial;
    // A product name longer than the field is cut to its size. A name that fills the field has no
    // NUL after it, which is why FormatProduct bounds its search.
    std::memcpy(device.state.product.data(), config.product.data(),
                std::min(config.product.size(), device.state.product.size()));
    device.state.flags = config.flags;
    device.state.ip = config.ip;
    device.state.netmask = config.netmask;
    device.state.broadcast = config.broadcast;
    devices_.push_back(device);
  }
  // The first PADI is due at once; TakeDue queues each following one when it takes the one before.
  if (options_.padi_every_ms > 0) Queue(start, ActionKind::kPadi, 0, kBroadcastMac);
}

// Each step that fails to make sense of the frame returns its own kind of line, so every received
// frame gives exactly one line, with the whole frame in hex at its end.
std::string Simulator::Receive(const uint8_t* frame, size_t len, Clock::time_point now) {
  const std::string hex = " hex=" + FormatHex(frame, len);
  ParsedFrame p = ParseFrame(frame, len);
  if (!p.has_ethernet) return "RX BAD len=" + std::to_string(len) + " why=runt" + hex;
  // Two cases lack a PPPoE header: a discovery frame too short for one, which is bad, and a frame
  // of another EtherType, which is merely not for us.
  if (!p.has_pppoe) {
    if (p.ether_type == kTypeDiscovery) return "RX BAD" + Common(p, len) + " why=" + p.problem + hex;
    return "RX OTHER" + Common(p, len) + hex;
  }

  std::string line;
  const std::string common = Common(p, len) + " code=" + Hex2(p.code) + " session=" +
                             Hex4(p.session) + " fcs=" +
                             (EndsWithCheckSequence(frame, len) ? "yes" : "no");
  // A defect is reported but does not stop the handling: a frame whose PPPoE length runs past its
  // end is still answered if its service and vendor tags could be read.
  const std::string defect = p.problem.empty() ? "" : " defect=" + p.problem;
  if (!IsZelmorFrame(p)) return std::string("RX ") + CodeName(p.code) + common + WhyNotOurs(p) + defect + hex;

  // IsZelmorFrame guarantees vendor_off + vendor_len lies inside the frame.
  Payload payload = DecodePayload(frame + p.vendor_off, p.vendor_len);
  const std::string vlen = " vlen=" + std::to_string(p.vendor_len);
  if (CodeIs(payload, "DISC")) {
    line = "RX DISC" + common + vlen + defect + AnswerDisc(p.src, p.dst, p.code, now);
  } else if (CodeIs(payload, "STUP")) {
    // The fields printed are those of the request, not of the device, so they show what was asked
    // for even when the request is ignored.
    line = "RX STUP" + common + vlen + PayloadFields(payload) + defect +
           ApplyStup(payload, p.vendor_len, p.dst, p.code);
  } else if (CodeIs(payload, "OFER")) {
    line = "RX OFER" + common + vlen + PayloadFields(payload) + defect;
  } else {
    line = "RX ZELMOR" + common + vlen + " pcode=" + FormatCode(payload.code) +
           PayloadFields(payload) + defect;
  }
  return line + hex;
}

// Only queues the answers; TakeDue builds the frames later. A request sent to one device's MAC, or
// to the adapter's, is answered by all devices, just as a broadcast one is.
std::string Simulator::AnswerDisc(const Mac& requester, const Mac& dst, uint8_t code,
                                  Clock::time_point now) {
  if (code != kCodePadi) return " action=ignored why=pppoe-code";
  const bool group_address = (dst[0] & 1) != 0;  // broadcast or multicast
  if (!group_address && !IsOurAddress(dst)) return " action=ignored why=not-for-us";
  if (devices_.empty() && options_.junk.empty()) return " action=ignored why=no-devices";

  const Clock::time_point when = now + std::chrono::milliseconds(options_.delay_ms);
  // Junk is queued first, so it gets lower order numbers and leaves ahead of offers due at the
  // same moment.
  for (size_t junk : options_.junk) Queue(when, ActionKind::kJunk, junk, requester);
  for (size_t i = 0; i < devices_.size(); i++) {
    const DeviceConfig& config = devices_[i].config;
    // A device's own repeat count, when positive, replaces the general one.
    const int repeat = config.repeat > 0 ? config.repeat : options_.repeat;
    for (int r = 0; r < repeat; r++) {
      // With delay_ms 100, late_ms 50, every_ms 200 and three repeats, the offers are due 150, 350
      // and 550 ms after the request. The cast makes the product 64 bits wide.
      Queue(when + std::chrono::milliseconds(config.late_ms + static_cast<int64_t>(r) * config.every_ms),
            ActionKind::kOffer, i, requester);
    }
  }
  return " action=answered";
}

std::string Simulator::ApplyStup(const Payload& payload, size_t vendor_len, const Mac& dst,
                                 uint8_t code) {
  if (code != kCodePadi) return " action=ignored why=pppoe-code";
  // DecodePayload fills missing bytes with zeros, so without this test a short request would set
  // addresses to 0.0.0.0.
  if (vendor_len < kPayloadLen) return " action=ignored why=short-payload";
  bool matched = false;
  bool applied = false;
  for (Device& device : devices_) {
    // All three must match, so a request sent to the broadcast address does not reach a device by
    // its payload alone.
    if (dst != device.config.mac || payload.mac != device.config.mac ||
        payload.serial != device.config.serial) {
      continue;
    }
    // The loop goes on after a match, so devices configured with the same MAC and serial all take
    // the settings. Keeping matched apart from applied lets the result tell a device that ignores
    // requests from one that does not exist.
    matched = true;
    if (device.config.ignore_stup || options_.ignore_stup) continue;
    // Only these four fields are taken over; code, MAC, serial and product stay the device's own.
    device.state.flags = payload.flags;
    device.state.ip = payload.ip;
    device.state.netmask = payload.netmask;
    device.state.broadcast = payload.broadcast;
    applied = true;
  }
  if (applied) return " action=applied";
  return matched ? " action=ignored why=ignores-stup" : " action=ignored why=no-such-device";
}

bool Simulator::IsOurAddress(const Mac& mac) const {
  if (mac == adapter_mac_) return true;
  for (const Device& device : devices_) {
    if (mac == device.config.mac) return true;
  }
  return false;
}

// The rising order number breaks ties in Later, because a priority queue alone does not keep equal
// elements in the order they were added.
void Simulator::Queue(Clock::time_point when, ActionKind kind, size_t index, const Mac& requester) {
  queue_.push(Action{when, next_order_++, kind, index, requester});
}

std::vector<Simulator::Outgoing> Simulator::TakeDue(Clock::time_point now) {
  std::vector<Outgoing> due;
  while (!queue_.empty() && queue_.top().when <= now) {
    // A copy, since pop destroys the element that top refers to.
    Action action = queue_.top();
    queue_.pop();
    switch (action.kind) {
      case ActionKind::kOffer:
        due.push_back(MakeOffer(action));
        break;
      case ActionKind::kJunk:
        due.push_back(MakeJunk(action));
        break;
      case ActionKind::kPadi:
        due.push_back(MakePadi());
        // Counted from the due time, not from now, so lateness does not add up: with a 1000 ms
        // period, a PADI due at 5.000 s and taken at 5.003 s is followed by one at 6.000 s. After
        // a long stall the loop returns all the missed ones together. It ends because a PADI is
        // queued only when the period is above zero.
        Queue(action.when + std::chrono::milliseconds(options_.padi_every_ms), ActionKind::kPadi,
              0, kBroadcastMac);
        break;
    }
  }
  return due;
}

// The maximum stands for no deadline, which the main loop turns into a wait without timeout.
Clock::time_point Simulator::NextDue() const {
  return queue_.empty() ? Clock::time_point::max() : queue_.top().when;
}

Simulator::Outgoing Simulator::MakeOffer(const Action& action) const {
  const Device& device = devices_[action.index];
  Mac dst = action.requester;
  // The device's own choice goes before the general option: kRequester keeps the requester's
  // address even when broadcast_offer is set.
  switch (device.config.dst) {
    case OfferDst::kDefault:
      if (options_.broadcast_offer) dst = kBroadcastMac;
      break;
    case OfferDst::kRequester:
      break;
    case OfferDst::kBroadcast:
      dst = kBroadcastMac;
      break;
    case OfferDst::kFixed:
      dst = device.config.dst_mac;
      break;
  }
  const Mac src = options_.offer_src_adapter ? adapter_mac_ : device.config.mac;
  OfferShape shape;
  shape.pad_to = device.config.size;
  Outgoing out;
  out.frame = BuildOffer(device.state, dst, src, shape);
  // Copied into the closure, so the line describes the offer as it was built even if a set-up
  // request changes the device before the line is made.
  const Payload state = device.state;
  out.line = [dst, src, state](const Bytes& frame) {
    return "TX OFER dst=" + FormatMac(dst) + " src=" + FormatMac(src) +
           " len=" + std::to_string(frame.size()) + PayloadFields(state) +
           " hex=" + FormatHex(frame.data(), frame.size());
  };
  return out;
}

// Junk goes to the requester whatever broadcast_offer says, since that option is read only for
// real offers.
Simulator::Outgoing Simulator::MakeJunk(const Action& action) const {
  const Payload payload = JunkPayload(action.index);
  const Mac src = options_.offer_src_adapter ? adapter_mac_ : payload.mac;
  OfferShape shape;
  // The shape starts as that of a good offer, and the junk kind then alters it.
  JunkKindAt(action.index).apply(&shape);
  Outgoing out;
  out.frame = BuildOffer(payload, action.requester, src, shape);
  const size_t kind = action.index;
  const Mac dst = action.requester;
  out.line = [kind, dst, src, payload](const Bytes& frame) {
    return std::string("TX JUNK kind=") + JunkKindAt(kind).name + " dst=" + FormatMac(dst) +
           " src=" + FormatMac(src) + " len=" + std::to_string(frame.size()) +
           " serial=" + zmtools::FormatSerial(payload.serial) +
           " hex=" + FormatHex(frame.data(), frame.size());
  };
  return out;
}

Simulator::Outgoing Simulator::MakePadi() {
  Outgoing out;
  // Incremented before use, so the first PADI carries 1 and successive ones differ. This counter
  // is why the method is not const, unlike the other two makers.
  out.frame = BuildForeignPadi(adapter_mac_, ++host_uniq_);
  const Mac src = adapter_mac_;
  out.line = [src](const Bytes& frame) {
    return "TX PADI dst=" + FormatMac(kBroadcastMac) + " src=" + FormatMac(src) +
           " len=" + std::to_string(frame.size()) + " hex=" + FormatHex(frame.data(), frame.size());
  };
  return out;
}

}  // namespace zmifsim
