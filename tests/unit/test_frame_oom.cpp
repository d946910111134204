// Discovery frames when memory runs out: nothing is written through a null
// pointer, a tag that cannot be allocated is dropped, and a request frame
// that cannot be made leaves the packet untouched.  Leaks on these paths
// are caught by the sanitizer and valgrind runs of this binary.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <vector>

#include "frame.h"

namespace {

int alloc_calls;
int fail_call; // the allocation that fails, counted from 1; 0: none

void *failing_alloc(size_t size)
{
    ++alloc_calls;
    if (alloc_calls == fail_call)
        return nullptr;
    return malloc(size);
}

class FrameOutOfMemory : public ::testing::Test {
protected:
    void SetUp() override
    {
        alloc_calls = 0;
        fail_call = 0;
        frame_set_alloc(failing_alloc);
    }
    void TearDown() override { frame_set_alloc(nullptr); }
};

// Fields of the packed records cannot be bound to the references the
// assertions take; compare copies of them.
template <typename T> T unpacked(T value)
{
    return value;
}

const uint8_t kAdapterMac[ETH_ALEN] = {0x02, 0x00, 0x5e, 0x10, 0x20, 0x30};
const uint8_t kBroadcastMac[ETH_ALEN] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};

// An offer: Service-Name, then our vendor tag with a 46-byte payload.
void make_offer(eth_packet *packet)
{
    static const char tags[] = "\x01\x01\x00\x14" "ZELMOR DISCOVERY MAC"
                               "\x01\x05\x00\x32" "\x00\x5a\x4c\x37"
                               "OFER" "\x00\x1a\x2b\x3c\x4d\x5e" "\x00\x12\xab\xcd"
                               "VEXTRA-CAM4\0\0\0\0\0" "\x01\x00\x00\x00"
                               "\xc0\xa8\x01\x0a" "\xff\xff\xff\x00" "\xc0\xa8\x01\xff";
    static const uint8_t header[20] = {0x02, 0x00, 0x5e, 0x10, 0x20, 0x30, 0x00, 0x1a, 0x2b, 0x3c,
                                       0x4d, 0x5e, 0x88, 0x63, 0x11, 0x07, 0x00, 0x00, 0x00, 0x4e};
    static_assert(sizeof tags - 1 == 78, "tag area of an offer");
    memset(packet, 0, sizeof *packet);
    memcpy(packet, header, sizeof header);
    memcpy(reinterpret_cast<uint8_t *>(packet) + 20, tags, sizeof tags - 1);
    packet->len = 98;
}

TEST_F(FrameOutOfMemory, NewTagIsNull)
{
    fail_call = 1;
    EXPECT_EQ(nullptr, pppoe_tag_new(PPPOE_TAG_SERVICE_NAME, "abc", 3));
    EXPECT_EQ(1, alloc_calls);
}

TEST_F(FrameOutOfMemory, VendorTagIsNotAppended)
{
    pppoe_tag *list = pppoe_tag_new(PPPOE_TAG_SERVICE_NAME, "abc", 3);
    ASSERT_NE(nullptr, list);
    fail_call = 2;

    pppoe_tag_add_vendor(list, "xyz", 3);

    EXPECT_EQ(2, alloc_calls);
    EXPECT_EQ(nullptr, list->next);
    EXPECT_EQ(3, list->len);
    EXPECT_EQ(0, memcmp(list->value, "abc", 3));
    pppoe_tag_free(list);
}

TEST_F(FrameOutOfMemory, ParserDropsOnlyTheTagItCannotAllocate)
{
    static const struct {
        int fail_call;
        std::vector<uint16_t> types;
        bool has_service;
        int vendor_len;
    } cases[] = {
        {0, {PPPOE_TAG_SERVICE_NAME, PPPOE_TAG_VENDOR}, true, 46},
        {1, {PPPOE_TAG_VENDOR}, false, 46},
        {2, {PPPOE_TAG_SERVICE_NAME}, true, 0},
    };
    eth_packet packet;
    make_offer(&packet);

    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "failing allocation " << c.fail_call);
        alloc_calls = 0;
        fail_call = c.fail_call;

        pppoe_tag *list = pppoe_parse_tags(&packet);
        std::vector<uint16_t> types;
        for (const pppoe_tag *t = list; t; t = t->next)
            types.push_back(t->type);
        EXPECT_EQ(c.types, types);
        EXPECT_EQ(2, alloc_calls) << "parsing stopped after the failure";

        fail_call = 0;
        char *service = pppoe_get_service_name(list);
        EXPECT_EQ(c.has_service, service != nullptr);
        free(service);
        uint8_t payload[DISC_PAYLOAD_LEN] = {0};
        EXPECT_EQ(c.vendor_len, pppoe_get_vendor_data(list, payload, sizeof payload));
        pppoe_tag_free(list);
    }
}

TEST_F(FrameOutOfMemory, ServiceNameIsNullWhenItsCopyFails)
{
    eth_packet packet;
    make_offer(&packet);
    pppoe_tag *list = pppoe_parse_tags(&packet);
    ASSERT_EQ(2, alloc_calls);
    fail_call = 3;

    EXPECT_EQ(nullptr, pppoe_get_service_name(list));
    EXPECT_EQ(3, alloc_calls);
    pppoe_tag_free(list);
}

TEST_F(FrameOutOfMemory, RequestFrameIsNotBuiltWithoutItsTags)
{
    static const struct {
        int fail_call;
        int result;
    } cases[] = {
        {1, -1}, // the Service-Name tag
        {2, -1}, // the vendor tag
        {3, 0},  // no third allocation: the frame is built
    };
    disc_payload payload;
    memset(&payload, 0, sizeof payload);
    memcpy(payload.code, "DISC", 4);

    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "failing allocation " << c.fail_call);
        alloc_calls = 0;
        fail_call = c.fail_call;
        eth_packet packet;
        memset(&packet, 0xa5, sizeof packet);
        eth_packet before = packet;

        EXPECT_EQ(c.result, build_request_frame(&packet, kAdapterMac, kBroadcastMac, &payload));

        if (c.result < 0) {
            EXPECT_EQ(0, memcmp(&before, &packet, sizeof packet)) << "packet was touched";
        } else {
            EXPECT_EQ(DISC_FRAME_LEN, unpacked(packet.len));
        }
    }
}

} // namespace
