/*
 * config.h - zmifsim's command line.
 */
#ifndef ZMIFSIM_CONFIG_H
#define ZMIFSIM_CONFIG_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "wire.h"

namespace zmifsim {

// Where a device addresses its offers.
enum class OfferDst { kDefault, kRequester, kBroadcast, kFixed };

// One simulated device, from one --device argument.
struct DeviceConfig {
  std::string product;              // 0 to 16 characters
  uint32_t serial = 0;
  Mac mac{};
  std::array<uint8_t, 4> flags{};   // wire bytes; bit 0 of flags[0] = DHCP
  uint32_t ip = 0;
  uint32_t netmask = 0;
  uint32_t broadcast = 0;
  int late_ms = 0;                  // added to --delay for this device
  int repeat = 0;                   // 0: --repeat
  int every_ms = 0;                 // between the repeated offers; 0: all at once
  int count = 1;                    // devices this one stands for (see ExpandCount)
  size_t size = 0;                  // offer frame length, 0: natural (98 bytes)
  OfferDst dst = OfferDst::kDefault;
  Mac dst_mac{};                    // for OfferDst::kFixed
  bool ignore_stup = false;         // or --ignore-stup
};

struct Options {
  std::string interface;
  std::vector<DeviceConfig> devices;
  int delay_ms = 0;
  int repeat = 1;
  bool broadcast_offer = false;
  bool offer_src_adapter = false;
  bool ignore_stup = false;
  std::vector<size_t> junk;         // indexes of JunkKindAt, in sending order
  int padi_every_ms = 0;
  bool allow_any_netns = false;
  bool timestamps = false;          // TX lines say when each frame left
};

enum class ParseResult { kRun, kHelp, kVersion, kError };

// Fills options; on kError, error names the bad value.
ParseResult ParseCommandLine(int argc, char** argv, Options* options, std::string* error);

// Exposed for the device argument's own tests and messages.
bool ParseDevice(const std::string& text, DeviceConfig* device, std::string* error);

// The devices a --device with count=N stands for: N copies, the k-th
// (from 0) with serial, MAC and IP address each k higher (MAC and serial
// wrap around), count 1.
std::vector<DeviceConfig> ExpandCount(const DeviceConfig& device);

void PrintUsage(FILE* out);

}  // namespace zmifsim

#endif  // ZMIFSIM_CONFIG_H
