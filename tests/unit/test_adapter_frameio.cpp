// Frame I/O paths that need no adapter: reads from a saved capture built
// here by hand, failures of a capture that can neither read nor send, and
// the wait on an empty table.
#include <gtest/gtest.h>

#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "adapter.h"
#include "devlink.h"
#include "message_log.h"
#include "stream_capture.h"

namespace {

using testutil::g_messages;
using testutil::Message;
const auto record_message = testutil::RecordMessage;

// Collects the library's messages and standard error for one test; puts
// the default sink, standard error and the adapter table back afterwards.
class AdapterFrameIo : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_messages.clear();
        set_log_callback(record_message);
        saved_count_ = iface_count;
        memcpy(saved_errbuf_, capture_errbuf, sizeof saved_errbuf_);
    }

    void TearDown() override
    {
        StopStderr();
        set_log_callback(nullptr);
        iface_count = saved_count_;
        memcpy(capture_errbuf, saved_errbuf_, sizeof saved_errbuf_);
    }

    void StartStderr() { stderr_.reset(new testutil::StreamCapture(STDERR_FILENO)); }

    // Restores standard error and returns what was written to it.
    std::string StopStderr()
    {
        if (!stderr_)
            return std::string();
        std::string text = stderr_->Take();
        stderr_.reset();
        return text;
    }

    int saved_count_ = 0;
    char saved_errbuf_[CAPTURE_ERRBUF_LEN];
    std::unique_ptr<testutil::StreamCapture> stderr_;
};

void put_u32(FILE *file, uint32_t value)
{
    fwrite(&value, sizeof value, 1, file);  // native order: the magic says which
}

void put_u16(FILE *file, uint16_t value)
{
    fwrite(&value, sizeof value, 1, file);
}

// A frame of the given length: Ethernet header of a PPPoE Discovery frame,
// then a counting pattern so that every byte position is distinct.
std::vector<uint8_t> make_frame(size_t length)
{
    std::vector<uint8_t> frame(length);
    static const uint8_t header[ETH_HEADER_LEN] = {
        0x02, 0x00, 0x00, 0x00, 0x00, 0x01,  // destination
        0x02, 0x00, 0x00, 0x00, 0x00, 0x02,  // source
        0x88, 0x63,                          // PPPoE Discovery
    };
    for (size_t i = 0; i < length; i++)
        frame[i] = i < sizeof header ? header[i] : (uint8_t)(i * 7 + 3);
    return frame;
}

// Opens a saved capture (classic file format, Ethernet) holding the frames.
pcap_t *open_saved(const std::vector<std::vector<uint8_t>> &frames)
{
    FILE *file = tmpfile();
    if (file == nullptr)
        return nullptr;
    put_u32(file, 0xa1b2c3d4u);  // magic, microsecond time stamps
    put_u16(file, 2);
    put_u16(file, 4);
    put_u32(file, 0);            // time zone
    put_u32(file, 0);            // accuracy
    put_u32(file, 65535);        // snapshot length
    put_u32(file, 1);            // Ethernet
    for (const std::vector<uint8_t> &frame : frames) {
        put_u32(file, 1);        // seconds
        put_u32(file, 0);        // microseconds
        put_u32(file, (uint32_t)frame.size());
        put_u32(file, (uint32_t)frame.size());
        fwrite(frame.data(), 1, frame.size(), file);
    }
    rewind(file);
    char errbuf[PCAP_ERRBUF_SIZE];
    pcap_t *saved = pcap_fopen_offline(file, errbuf);
    if (saved == nullptr)
        fclose(file);
    return saved;
}

const uint8_t kSentinel = 0xA5;

struct ReadCase {
    size_t length;
    int delivered;    // 1 when the bytes are copied, 0 when refused
};

// 1513 is the largest frame taken; 1514 (the whole frame area) and more are
// refused.
static const ReadCase kReadCases[] = {
    {60, 1},
    {1500, 1},
    {1513, 1},
    {1514, 0},
    {1515, 0},
    {1600, 0},
};

TEST_F(AdapterFrameIo, GetNextPacketCopiesFramesShorterThan1514AndRefusesTheRest)
{
    std::vector<std::vector<uint8_t>> frames;
    for (const ReadCase &c : kReadCases)
        frames.push_back(make_frame(c.length));
    pcap_t *saved = open_saved(frames);
    ASSERT_NE(nullptr, saved);
    struct net_iface iface;
    memset(&iface, 0, sizeof iface);
    iface.capture = saved;

    for (size_t n = 0; n < sizeof kReadCases / sizeof kReadCases[0]; n++) {
        const ReadCase &c = kReadCases[n];
        struct eth_packet packet;
        memset(&packet, kSentinel, sizeof packet);
        g_messages.clear();

        ASSERT_EQ(1, GetNextPacket(&iface, &packet)) << c.length;
        const uint8_t *bytes = (const uint8_t *)&packet;
        if (c.delivered) {
            EXPECT_EQ((int32_t)c.length, (int32_t)packet.len);
            EXPECT_EQ(0, memcmp(bytes, frames[n].data(), c.length)) << c.length;
            EXPECT_TRUE(g_messages.empty()) << c.length;
            // Nothing written behind the frame, bookkeeping untouched.
            for (size_t i = c.length; i < offsetof(struct eth_packet, len); i++)
                ASSERT_EQ(kSentinel, bytes[i]) << c.length << " at " << i;
        } else {
            EXPECT_EQ(0, (int32_t)packet.len);
            for (size_t i = 0; i < offsetof(struct eth_packet, len); i++)
                ASSERT_EQ(kSentinel, bytes[i]) << c.length << " at " << i;
            ASSERT_EQ(1u, g_messages.size()) << c.length;
            EXPECT_EQ(-1, g_messages[0].level);
            EXPECT_EQ("GetNextPacket does not fit in struct eth_packet: size " +
                          std::to_string(c.length) + "\n",
                      g_messages[0].text);
        }
    }

    // The end of a saved capture is passed through without a word.
    struct eth_packet packet;
    memset(&packet, kSentinel, sizeof packet);
    g_messages.clear();
    EXPECT_EQ(-2, GetNextPacket(&iface, &packet));
    EXPECT_TRUE(g_messages.empty());
    pcap_close(saved);
}

TEST_F(AdapterFrameIo, GetNextPacketReportsAFailedReadWithItsReason)
{
    pcap_t *dead = pcap_open_dead(DLT_EN10MB, 65536);
    ASSERT_NE(nullptr, dead);
    struct net_iface iface;
    memset(&iface, 0, sizeof iface);
    iface.capture = dead;
    snprintf(capture_errbuf, sizeof capture_errbuf, "stale text of an older call");
    struct eth_packet packet;
    memset(&packet, kSentinel, sizeof packet);

    EXPECT_EQ(-1, GetNextPacket(&iface, &packet));
    std::string reason = pcap_geterr(dead);
    ASSERT_FALSE(reason.empty());
    EXPECT_EQ(reason, capture_errbuf);
    ASSERT_EQ(1u, g_messages.size());
    EXPECT_EQ(-1, g_messages[0].level);
    EXPECT_EQ("GetNextPacket failed: " + reason + "\n", g_messages[0].text);
    EXPECT_EQ((int32_t)0xA5A5A5A5, (int32_t)packet.len);
    pcap_close(dead);
}

TEST_F(AdapterFrameIo, RefusedSendIsOneErrorMessage)
{
    pcap_t *dead = pcap_open_dead(DLT_EN10MB, 65536);
    ASSERT_NE(nullptr, dead);
    struct net_iface iface;
    memset(&iface, 0, sizeof iface);
    iface.capture = dead;
    struct eth_packet packet;
    memset(&packet, 0, sizeof packet);
    packet.len = 60;

    StartStderr();
    int result = send_packet(&iface, &packet);
    std::string err = StopStderr();

    EXPECT_EQ(-1, result);
    EXPECT_TRUE(err.empty()) << err; // through the message sink only
    ASSERT_EQ(1u, g_messages.size());
    const std::string &text = g_messages[0].text;
    EXPECT_EQ(-1, g_messages[0].level);
    EXPECT_EQ(0u, text.find("Can not send packet: ")) << text;
    EXPECT_EQ(1, std::count(text.begin(), text.end(), '\n')) << text;
    EXPECT_EQ('\n', text.back());
    pcap_close(dead);
}

TEST_F(AdapterFrameIo, SendRefusesLengthsOutsideTheFrameArea)
{
    static const int32_t kBadLengths[] = {-1, 0, ETH_FRAME_AREA + 1, 100000};
    pcap_t *dead = pcap_open_dead(DLT_EN10MB, 65536);
    ASSERT_NE(nullptr, dead);
    struct net_iface iface;
    memset(&iface, 0, sizeof iface);
    iface.capture = dead;
    for (int32_t length : kBadLengths) {
        struct eth_packet packet;
        memset(&packet, 0, sizeof packet);
        packet.len = length;
        g_messages.clear();
        StartStderr();
        int result = send_packet(&iface, &packet);
        std::string err = StopStderr();
        EXPECT_EQ(-1, result) << length;
        EXPECT_TRUE(err.empty()) << err;
        ASSERT_EQ(1u, g_messages.size()) << length;
        const std::string &text = g_messages[0].text;
        EXPECT_EQ(-1, g_messages[0].level);
        EXPECT_EQ(0u, text.find("Can not send packet: ")) << text;
        EXPECT_EQ(1, std::count(text.begin(), text.end(), '\n')) << text;
    }
    pcap_close(dead);
}

TEST_F(AdapterFrameIo, WaitOnAnEmptyTableFails)
{
    static const struct timeval kTimeouts[] = {{0, 0}, {1, 0}};
    for (const struct timeval &timeout : kTimeouts) {
        struct eth_packet packet;
        memset(&packet, kSentinel, sizeof packet);
        struct net_iface *from = &iface_table[3];
        iface_count = 0;
        g_messages.clear();

        EXPECT_EQ(-1, GetNextPacket_All(&packet, &timeout, &from));
        ASSERT_EQ(1u, g_messages.size());
        EXPECT_EQ(-1, g_messages[0].level);
        EXPECT_EQ("GetNextPacket_All WAIT FAILED\n", g_messages[0].text);
        EXPECT_EQ(&iface_table[3], from);  // untouched
        EXPECT_EQ((int32_t)0xA5A5A5A5, (int32_t)packet.len);
    }
}

}  // namespace
