// Cost of the discovery frame routines: building a DISC frame (with its
// bit-by-bit check sequence), finishing a frame alone, and reading an
// offer the way the scan does (parse, service name, vendor data, free).
//
//   cmake -S . -B build-bench -DZM_BUILD_BENCH=ON -DZM_BUILD_GUI=OFF
//   cmake --build build-bench --target bench_frame -j2
//   build-bench/bench/bench_frame
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <string.h>

#include "frame.h"

namespace {

const uint8_t kAdapterMac[ETH_ALEN] = {0x02, 0x00, 0x5e, 0x10, 0x20, 0x30};
const uint8_t kBroadcastMac[ETH_ALEN] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};

// A device offer as captured: Service-Name, then our vendor tag.
const char kOffer[] =
    "\x02\x00\x5e\x10\x20\x30" "\x00\x1a\x2b\x3c\x4d\x5e" "\x88\x63"
    "\x11\x07\x00\x00\x00\x4e"
    "\x01\x01\x00\x14" "ZELMOR DISCOVERY MAC"
    "\x01\x05\x00\x32" "\x00\x5a\x4c\x37"
    "OFER" "\x00\x1a\x2b\x3c\x4d\x5e" "\x00\x12\xab\xcd" "VEXTRA-CAM4\0\0\0\0\0"
    "\x01\x00\x00\x00" "\xc0\xa8\x01\x0a" "\xff\xff\xff\x00" "\xc0\xa8\x01\xff";

void BM_BuildDisc(benchmark::State &state)
{
    disc_payload payload;
    memset(&payload, 0, sizeof payload);
    memcpy(payload.code, "DISC", 4);
    eth_packet packet;
    memset(&packet, 0, sizeof packet);

    for (auto _ : state) {
        int result = build_request_frame(&packet, kAdapterMac, kBroadcastMac, &payload);
        benchmark::DoNotOptimize(result);
        benchmark::ClobberMemory();
    }
    if (packet.len != DISC_FRAME_LEN)
        state.SkipWithError("DISC frame has the wrong length");
}
BENCHMARK(BM_BuildDisc);

// The check sequence over the 98 bytes of a DISC: most of the build.
void BM_FinishFrame(benchmark::State &state)
{
    eth_packet packet;
    memset(&packet, 0, sizeof packet);
    packet.hdr_len = 20;
    packet.data_len = 78;

    for (auto _ : state) {
        eth_finish_frame(&packet, kAdapterMac, kBroadcastMac, ETH_TYPE_PPPOE_DISCOVERY);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * 98);
}
BENCHMARK(BM_FinishFrame);

void BM_ReadOffer(benchmark::State &state)
{
    eth_packet packet;
    memset(&packet, 0, sizeof packet);
    memcpy(&packet, kOffer, sizeof kOffer - 1);
    packet.len = (int32_t)(sizeof kOffer - 1);

    for (auto _ : state) {
        pppoe_tag *list = pppoe_parse_tags(&packet);
        char *service = pppoe_get_service_name(list);
        disc_payload payload;
        memset(&payload, 0, sizeof payload);
        int n = pppoe_get_vendor_data(list, &payload, sizeof payload);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(service);
        benchmark::DoNotOptimize(payload);
        free(service);
        pppoe_tag_free(list);
    }
}
BENCHMARK(BM_ReadOffer);

} // namespace

BENCHMARK_MAIN();
