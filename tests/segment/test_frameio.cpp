// Frame I/O on a private segment: sending, the capture's filter (discovery
// frames for the adapter only) and direction, the size limit, and the multi-adapter wait's order, time-outs
// and wake-ups.  Every library call happens inside the segment's
// workstation namespace; frames are injected and read at the device ends.
#include <gtest/gtest.h>

#include <errno.h>
#include <linux/if_packet.h>
#include <poll.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "adapter.h"
#include "devlink.h"
#include "message_log.h"
#include "stream_capture.h"
#include "segment.h"

namespace {

using testutil::g_messages;
using testutil::Message;
const auto record_message = testutil::RecordMessage;

std::string all_messages()
{
    std::string all;
    for (const Message &m : g_messages)
        all += "[" + std::to_string(m.level) + "] " + m.text;
    return all;
}

double now_ms()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

const uint8_t kSentinel = 0xA5;
const size_t kBookkeeping = offsetof(struct eth_packet, len);  // frame area and lengths before len

// A frame from the device end to the workstation end: the given EtherType,
// then a pattern that starts with the marker byte, so that frames of one
// test are told apart.
std::vector<uint8_t> make_frame(const std::array<uint8_t, 6> &dst, const std::array<uint8_t, 6> &src,
                                uint16_t ether_type, uint8_t marker, size_t length)
{
    std::vector<uint8_t> frame(length);
    memcpy(frame.data(), dst.data(), 6);
    memcpy(frame.data() + 6, src.data(), 6);
    frame[12] = (uint8_t)(ether_type >> 8);
    frame[13] = (uint8_t)ether_type;
    for (size_t i = 14; i < length; i++)
        frame[i] = (uint8_t)(marker + i * 13);
    frame[14] = marker;
    return frame;
}

// Waits (outside the library) until the capture has something to read.
bool readable(pcap_t *capture, int timeout_ms)
{
    struct pollfd fd = {pcap_get_selectable_fd(capture), POLLIN, 0};
    return poll(&fd, 1, timeout_ms) == 1;
}

// Makes the library's capture behave as on a kernel without
// PACKET_IGNORE_OUTGOING (before Linux 4.20): outgoing frames reach it
// again, and only the capture library's direction check drops them.
bool as_on_an_older_kernel(pcap_t *capture)
{
    int zero = 0;
    return setsockopt(pcap_fileno(capture), SOL_PACKET, PACKET_IGNORE_OUTGOING, &zero,
                      sizeof zero) == 0;
}

class FrameIoSegment : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(seg_.ok()) << seg_.error();
        ASSERT_EQ(0, iface_count);
        g_messages.clear();
        set_log_callback(record_message);
    }

    void TearDown() override
    {
        if (entered_) {
            release_interfaces();
            iface_count = 0;
        }
        set_log_callback(nullptr);
        RestoreStderr();
    }

    // Makes the adapters (198.18.60+i.1/24), opens their device ends, enters
    // the workstation namespace and enumerates.  table_[i] is the table
    // record of adapter i.
    void Open(int adapters)
    {
        for (int a = 0; a < adapters; a++) {
            std::string cidr = "198.18." + std::to_string(60 + a) + ".1/24";
            ASSERT_EQ(a, seg_.AddAdapter(cidr.c_str())) << seg_.error();
        }
        for (int a = 0; a < adapters; a++) {
            device_.push_back(seg_.OpenDeviceCapture(a));
            ASSERT_NE(nullptr, device_.back()) << seg_.error();
        }
        ASSERT_TRUE(seg_.Enter()) << seg_.error();
        entered_ = true;
        ASSERT_EQ(0, find_interfaces()) << all_messages();
        ASSERT_EQ(adapters, iface_count);
        for (int a = 0; a < adapters; a++) {
            struct net_iface *found = nullptr;
            for (int i = 0; i < iface_count; i++) {
                if (seg_.WsIfName(a) == iface_table[i].name)
                    found = &iface_table[i];
            }
            ASSERT_NE(nullptr, found) << seg_.WsIfName(a);
            table_.push_back(found);
        }
        g_messages.clear();
    }

    std::vector<uint8_t> Frame(int adapter, uint8_t marker, size_t length = 60,
                               uint16_t ether_type = 0x8863)
    {
        return make_frame(seg_.WsMac(adapter), seg_.DevMac(adapter), ether_type, marker, length);
    }

    // Sends a frame from the device end of the adapter.
    void Inject(int adapter, const std::vector<uint8_t> &frame)
    {
        ASSERT_EQ((int)frame.size(), pcap_inject(device_[adapter], frame.data(), frame.size()))
            << pcap_geterr(device_[adapter]);
    }

    void ExpectDelivered(int adapter, const std::vector<uint8_t> &frame,
                         const struct timeval &timeout)
    {
        struct eth_packet packet;
        memset(&packet, kSentinel, sizeof packet);
        struct net_iface *from = nullptr;
        ASSERT_EQ(1, GetNextPacket_All(&packet, &timeout, &from)) << all_messages();
        EXPECT_EQ(table_[adapter], from);
        ASSERT_EQ((int32_t)frame.size(), (int32_t)packet.len);
        EXPECT_EQ(0, memcmp(&packet, frame.data(), frame.size()));
        const uint8_t *bytes = (const uint8_t *)&packet;
        for (size_t i = frame.size(); i < kBookkeeping; i++)
            ASSERT_EQ(kSentinel, bytes[i]) << "written at " << i;
    }

    void CaptureStderr() { stderr_.reset(new testutil::StreamCapture(STDERR_FILENO)); }

    // Restores standard error and returns what was written to it.
    std::string RestoreStderr()
    {
        if (!stderr_)
            return std::string();
        std::string text = stderr_->Take();
        stderr_.reset();
        return text;
    }

    segment::Segment seg_;
    bool entered_ = false;
    std::vector<pcap_t *> device_;
    std::vector<struct net_iface *> table_;
    std::unique_ptr<testutil::StreamCapture> stderr_;
};

const struct timeval kNoWait = {0, 0};

TEST_F(FrameIoSegment, WaitingFramesComeLowestTableIndexFirstOnePerCall)
{
    ASSERT_NO_FATAL_FAILURE(Open(2));
    // Adapter order in the table decides, not arrival order.
    int low = table_[0] < table_[1] ? 0 : 1;
    int high = 1 - low;
    std::vector<uint8_t> high_frame = Frame(high, 0x31);
    std::vector<uint8_t> low_first = Frame(low, 0x32);
    std::vector<uint8_t> low_second = Frame(low, 0x33);
    Inject(high, high_frame);
    Inject(low, low_first);
    Inject(low, low_second);
    ASSERT_TRUE(readable(table_[high]->capture, 2000));
    ASSERT_TRUE(readable(table_[low]->capture, 2000));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the second frame too

    ExpectDelivered(low, low_first, kNoWait);
    ExpectDelivered(low, low_second, kNoWait);
    ExpectDelivered(high, high_frame, kNoWait);
    struct eth_packet packet;
    EXPECT_EQ(0, GetNextPacket_All(&packet, &kNoWait, nullptr));
    EXPECT_TRUE(g_messages.empty()) << all_messages();
}

TEST_F(FrameIoSegment, NullOutPointerStillDeliversTheFrame)
{
    ASSERT_NO_FATAL_FAILURE(Open(1));
    std::vector<uint8_t> frame = Frame(0, 0x41);
    Inject(0, frame);
    ASSERT_TRUE(readable(table_[0]->capture, 2000));

    struct eth_packet packet;
    memset(&packet, kSentinel, sizeof packet);
    const struct timeval timeout = {1, 0};
    ASSERT_EQ(1, GetNextPacket_All(&packet, &timeout, nullptr));
    ASSERT_EQ(60, (int32_t)packet.len);
    EXPECT_EQ(0, memcmp(&packet, frame.data(), frame.size()));
}

TEST_F(FrameIoSegment, Frame1513IsDeliveredWholeAnd1514IsRefused)
{
    ASSERT_NO_FATAL_FAILURE(Open(1));
    // Frames longer than 1514 bytes need a larger MTU on both ends.
    ASSERT_TRUE(seg_.Ip("link set " + seg_.WsIfName(0) + " mtu 1600")) << seg_.error();
    ASSERT_TRUE(seg_.Ip("-n " + seg_.DevNetns(0) + " link set " + seg_.DevIfName(0) + " mtu 1600"))
        << seg_.error();
    std::vector<uint8_t> whole = Frame(0, 0x51, 1513);
    std::vector<uint8_t> full = Frame(0, 0x52, 1514);
    std::vector<uint8_t> larger = Frame(0, 0x53, 1600);
    std::vector<uint8_t> after = Frame(0, 0x54, 60);
    Inject(0, whole);
    Inject(0, full);
    Inject(0, larger);
    Inject(0, after);
    ASSERT_TRUE(readable(table_[0]->capture, 2000));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    ExpectDelivered(0, whole, kNoWait);
    EXPECT_TRUE(g_messages.empty()) << all_messages();

    static const size_t kRefused[] = {1514, 1600};
    for (size_t size : kRefused) {
        g_messages.clear();
        struct eth_packet packet;
        memset(&packet, kSentinel, sizeof packet);
        struct net_iface *from = nullptr;
        ASSERT_EQ(1, GetNextPacket_All(&packet, &kNoWait, &from)) << size;
        EXPECT_EQ(table_[0], from);
        EXPECT_EQ(0, (int32_t)packet.len) << size;
        const uint8_t *bytes = (const uint8_t *)&packet;
        for (size_t i = 0; i < kBookkeeping; i++)
            ASSERT_EQ(kSentinel, bytes[i]) << size << ": written at " << i;
        ASSERT_EQ(1u, g_messages.size()) << all_messages();
        EXPECT_EQ(-1, g_messages[0].level);
        EXPECT_EQ("GetNextPacket does not fit in struct eth_packet: size " + std::to_string(size) +
                      "\n",
                  g_messages[0].text);
    }
    g_messages.clear();
    ExpectDelivered(0, after, kNoWait);
}

TEST_F(FrameIoSegment, ZeroTimeoutReturnsNothingWithoutAWord)
{
    ASSERT_NO_FATAL_FAILURE(Open(2));
    static const struct timeval kZeroWaits[] = {{0, 0}, {0, 999}};
    for (const struct timeval &timeout : kZeroWaits) {
        struct eth_packet packet;
        memset(&packet, kSentinel, sizeof packet);
        struct net_iface *from = &iface_table[7];
        EXPECT_EQ(0, GetNextPacket_All(&packet, &timeout, &from)) << timeout.tv_usec;
        EXPECT_EQ(&iface_table[7], from);
        EXPECT_EQ((int32_t)0xA5A5A5A5, (int32_t)packet.len);
    }
    EXPECT_TRUE(g_messages.empty()) << all_messages();
}

TEST_F(FrameIoSegment, TimeoutEndsTheWaitWithTheWaitTrace)
{
    ASSERT_NO_FATAL_FAILURE(Open(2));
    struct eth_packet packet;
    const struct timeval timeout = {0, 300000};
    double start = now_ms();
    int result = GetNextPacket_All(&packet, &timeout, nullptr);
    double waited = now_ms() - start;

    EXPECT_EQ(0, result);
    EXPECT_GE(waited, 295.0);
    EXPECT_LT(waited, 3000.0);
    ASSERT_EQ(1u, g_messages.size()) << all_messages();
    EXPECT_EQ(5, g_messages[0].level);
    EXPECT_EQ("GetNextPacket_All WAIT TIMEOUT\n", g_messages[0].text);
}

TEST_F(FrameIoSegment, FrameArrivingDuringTheWaitIsDeliveredAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(Open(2));
    std::vector<uint8_t> frame = Frame(1, 0x61);
    pcap_t *device_end = device_[1];
    std::thread sender([device_end, &frame] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        pcap_inject(device_end, frame.data(), frame.size());
    });
    const struct timeval timeout = {5, 0};
    double start = now_ms();
    ExpectDelivered(1, frame, timeout);
    double waited = now_ms() - start;
    sender.join();

    EXPECT_GE(waited, 190.0);
    EXPECT_LT(waited, 4000.0);  // woken by the frame, not by the time-out
    EXPECT_TRUE(g_messages.empty()) << all_messages();
}

// Where the workstation's own frames still reach the capture, they wake
// the wait without being delivered; the wait then goes on only for the
// time left, so a steady sender cannot keep it from ending.
TEST_F(FrameIoSegment, WakeUpWithoutAFrameKeepsTheEndOfTheWait)
{
    ASSERT_NO_FATAL_FAILURE(Open(1));
    ASSERT_TRUE(as_on_an_older_kernel(table_[0]->capture)) << strerror(errno);
    pcap_t *ws_end = seg_.OpenWsCapture(0);
    ASSERT_NE(nullptr, ws_end) << seg_.error();
    std::vector<uint8_t> own = make_frame({0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, seg_.WsMac(0),
                                          0x8863, 0x71, 60);
    // Every 100 ms, from before the wait until well after its end.
    std::thread sender([ws_end, &own] {
        for (int i = 0; i < 12; i++) {
            pcap_inject(ws_end, own.data(), own.size());
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    struct eth_packet packet;
    const struct timeval timeout = {0, 400000};
    double start = now_ms();
    int result = GetNextPacket_All(&packet, &timeout, nullptr);
    double waited = now_ms() - start;
    sender.join();

    EXPECT_EQ(0, result);
    EXPECT_GE(waited, 400.0 - 10.0);
    EXPECT_LT(waited, 400.0 + 80.0);  // not 100 ms more per wake-up
    ASSERT_EQ(1u, g_messages.size()) << all_messages();
    EXPECT_EQ("GetNextPacket_All WAIT TIMEOUT\n", g_messages[0].text);
}

TEST_F(FrameIoSegment, SentFrameLeavesWholeAndDoesNotComeBack)
{
    ASSERT_NO_FATAL_FAILURE(Open(1));
    std::vector<uint8_t> frame = make_frame(seg_.DevMac(0), seg_.WsMac(0), 0x8863, 0x81, 60);
    struct eth_packet packet;
    memset(&packet, 0, sizeof packet);
    memcpy(&packet, frame.data(), frame.size());
    packet.len = (int32_t)frame.size();

    ASSERT_EQ(0, send_packet(table_[0], &packet));

    bool seen = false;
    double deadline = now_ms() + 2000;
    while (!seen && now_ms() < deadline) {
        struct pcap_pkthdr *header;
        const u_char *data;
        if (pcap_next_ex(device_[0], &header, &data) == 1)
            seen = header->caplen == frame.size() && memcmp(data, frame.data(), frame.size()) == 0;
    }
    EXPECT_TRUE(seen);
    EXPECT_EQ(0, GetNextPacket_All(&packet, &kNoWait, nullptr));
    EXPECT_TRUE(g_messages.empty()) << all_messages();
}

// Frames that leave the workstation through any other socket (another
// program sending PPPoE on the adapter) never reach the capture: the
// kernel keeps them off it, so they cannot even wake a wait.
TEST_F(FrameIoSegment, OutgoingFramesOfTheWorkstationDoNotReachTheCapture)
{
    ASSERT_NO_FATAL_FAILURE(Open(1));
    pcap_t *ws_end = seg_.OpenWsCapture(0);
    ASSERT_NE(nullptr, ws_end) << seg_.error();
    std::vector<uint8_t> own = make_frame({0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, seg_.WsMac(0),
                                          0x8863, 0x82, 60);
    ASSERT_EQ(60, pcap_inject(ws_end, own.data(), own.size())) << pcap_geterr(ws_end);
    ASSERT_TRUE(readable(device_[0], 2000));  // it did leave: the device end has it
    EXPECT_FALSE(readable(table_[0]->capture, 300));

    struct eth_packet packet;
    EXPECT_EQ(0, GetNextPacket_All(&packet, &kNoWait, nullptr));
    EXPECT_TRUE(g_messages.empty()) << all_messages();
}

// Without the kernel's help they reach the capture but are not delivered.
TEST_F(FrameIoSegment, OutgoingFramesAreNotDeliveredOnOlderKernels)
{
    ASSERT_NO_FATAL_FAILURE(Open(1));
    ASSERT_TRUE(as_on_an_older_kernel(table_[0]->capture)) << strerror(errno);
    pcap_t *ws_end = seg_.OpenWsCapture(0);
    ASSERT_NE(nullptr, ws_end) << seg_.error();
    std::vector<uint8_t> own = make_frame({0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, seg_.WsMac(0),
                                          0x8863, 0x83, 60);
    ASSERT_EQ(60, pcap_inject(ws_end, own.data(), own.size())) << pcap_geterr(ws_end);
    ASSERT_TRUE(readable(table_[0]->capture, 2000));  // it did reach the capture

    struct eth_packet packet;
    EXPECT_EQ(0, GetNextPacket_All(&packet, &kNoWait, nullptr));
    EXPECT_TRUE(g_messages.empty()) << all_messages();
}

// The capture takes PPPoE Discovery frames addressed to the adapter or to
// every station, and nothing else: not other EtherTypes, not PPPoE
// Session frames (all the traffic of a PPPoE uplink, which would each give
// an error when full-sized), not discovery frames for other stations.
TEST_F(FrameIoSegment, CapturePassesOnlyDiscoveryFramesForTheAdapter)
{
    ASSERT_NO_FATAL_FAILURE(Open(1));
    static const uint16_t kDropped[] = {0x0800, 0x0806, 0x86DD, 0x8100, 0x8862, 0x8865};
    for (uint16_t type : kDropped)
        Inject(0, Frame(0, 0x90, 60, type));
    Inject(0, Frame(0, 0x91, 60, 0x8864));
    Inject(0, Frame(0, 0x91, 1514, 0x8864));
    for (const std::array<uint8_t, 6> &other :
         {std::array<uint8_t, 6>{0x02, 0x00, 0x00, 0x00, 0x99, 0x99},
          std::array<uint8_t, 6>{0x01, 0x80, 0xc2, 0x00, 0x00, 0x00}, seg_.DevMac(0)})
        Inject(0, make_frame(other, seg_.DevMac(0), 0x8863, 0x92, 60));
    std::vector<uint8_t> to_all =
        make_frame({0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, seg_.DevMac(0), 0x8863, 0x93, 60);
    std::vector<uint8_t> to_us = Frame(0, 0x94, 60, 0x8863);
    Inject(0, to_all);
    Inject(0, to_us);
    ASSERT_TRUE(readable(table_[0]->capture, 2000));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    ExpectDelivered(0, to_all, kNoWait);
    ExpectDelivered(0, to_us, kNoWait);
    struct eth_packet packet;
    EXPECT_EQ(0, GetNextPacket_All(&packet, &kNoWait, nullptr));
    EXPECT_TRUE(g_messages.empty()) << all_messages();
}

TEST_F(FrameIoSegment, FailedSendIsOneErrorMessageWithItsReason)
{
    ASSERT_NO_FATAL_FAILURE(Open(1));
    ASSERT_TRUE(seg_.SetWsLinkDown(0)) << seg_.error();
    std::vector<uint8_t> frame = make_frame(seg_.DevMac(0), seg_.WsMac(0), 0x8863, 0xA1, 60);
    struct eth_packet packet;
    memset(&packet, 0, sizeof packet);
    memcpy(&packet, frame.data(), frame.size());
    packet.len = (int32_t)frame.size();

    ASSERT_NO_FATAL_FAILURE(CaptureStderr());
    int result = send_packet(table_[0], &packet);
    std::string err = RestoreStderr();

    EXPECT_EQ(-1, result);
    EXPECT_TRUE(err.empty()) << err;  // through the message sink only
    ASSERT_EQ(1u, g_messages.size()) << all_messages();
    const std::string &text = g_messages[0].text;
    EXPECT_EQ(-1, g_messages[0].level);
    EXPECT_EQ(0u, text.find("Can not send packet: ")) << text;
    EXPECT_GT(text.size(), strlen("Can not send packet: \n")) << text;  // with its reason
    EXPECT_EQ(1, std::count(text.begin(), text.end(), '\n')) << text;
    EXPECT_EQ('\n', text.back()) << text;
}

TEST_F(FrameIoSegment, FailedReadsDoNotEndTheWait)
{
    ASSERT_NO_FATAL_FAILURE(Open(2));
    // The adapter vanishes under its open capture: every read of it fails.
    ASSERT_TRUE(seg_.Ip("link del " + seg_.WsIfName(1))) << seg_.error();
    std::vector<uint8_t> frame = Frame(0, 0xB1);
    pcap_t *device_end = device_[0];
    std::thread sender([device_end, &frame] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        pcap_inject(device_end, frame.data(), frame.size());
    });
    const struct timeval timeout = {5, 0};
    ExpectDelivered(0, frame, timeout);
    sender.join();

    ASSERT_FALSE(g_messages.empty());
    for (const Message &m : g_messages) {
        EXPECT_EQ(-1, m.level);
        EXPECT_EQ(0u, m.text.find("GetNextPacket failed: ")) << m.text;
    }
    EXPECT_EQ("GetNextPacket failed: " + std::string(capture_errbuf) + "\n", g_messages.back().text);
}

TEST_F(FrameIoSegment, EmptyTableWaitFails)
{
    ASSERT_NO_FATAL_FAILURE(Open(1));
    release_interfaces();
    iface_count = 0;
    struct eth_packet packet;
    const struct timeval timeout = {2, 0};
    double start = now_ms();
    EXPECT_EQ(-1, GetNextPacket_All(&packet, &timeout, nullptr));
    EXPECT_LT(now_ms() - start, 1000.0);  // fails at once, does not sleep
    ASSERT_EQ(1u, g_messages.size()) << all_messages();
    EXPECT_EQ(-1, g_messages[0].level);
    EXPECT_EQ("GetNextPacket_All WAIT FAILED\n", g_messages[0].text);
}

}  // namespace
