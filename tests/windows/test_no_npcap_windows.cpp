// The library on a Windows machine without Npcap: it starts, says why it
// cannot scan, and loads nothing in Npcap's place.
//
// Run under Wine in a prefix without System32\Npcap (scripts/windows-test).
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "adapter.h"
#include "devlink.h"
#include "message_log.h"
#include "platform/platform.h"
#include "standin_client.h"

namespace {

using testutil::g_messages;
const auto RecordingSink = testutil::RecordMessage;

// Compared at position 0 of the reason and of the scan's detail, and after a fixed lead-in in the
// failure text and the log.
const char kMissing[] = "Npcap is not installed: ";

class WithoutNpcap : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so a prefix that does have
        // the file gives one clear message. TearDown still runs.
        ASSERT_EQ(INVALID_FILE_ATTRIBUTES,
                  GetFileAttributesW(wintest::NpcapPath(L"wpcap.dll").c_str()))
            << "this prefix has a wpcap.dll in Npcap's folder";
        g_messages.clear();
        set_log_callback(RecordingSink);
    }
    void TearDown() override
    {
        // Closed while the sink is still set, so whatever closing logs goes to the recorder.
        close_interfaces();
        set_log_callback(nullptr);
    }
};

TEST_F(WithoutNpcap, ReasonNamesTheMissingFileAndWhereToGetNpcap)
{
    char reason[512] = "";
    ASSERT_EQ(-1, capture_library_ready(reason, sizeof reason));
    const std::string text = reason;
    EXPECT_EQ(0u, text.find(kMissing)) << text;
    EXPECT_NE(std::string::npos, text.find(wintest::Narrow(wintest::NpcapPath(L"wpcap.dll"))))
        << text;
    // 126 is ERROR_MOD_NOT_FOUND, the code that the adapter query below must hand back as a
    // number.
    EXPECT_NE(std::string::npos, text.find("error 126")) << text;
    EXPECT_NE(std::string::npos, text.find("https://npcap.com/")) << text;
    EXPECT_EQ(std::string::npos, text.find('\n')) << "one line";

    // Nothing was loaded in Npcap's place, and a second call tries again.
    EXPECT_EQ(nullptr, GetModuleHandleW(L"wpcap.dll"));
    EXPECT_EQ(nullptr, GetModuleHandleW(L"Packet.dll"));
    // A separate buffer, so that equal text shows the second call wrote its own reason, with the
    // same error code, and did not lean on the first.
    char again[512] = "";
    EXPECT_EQ(-1, capture_library_ready(again, sizeof again));
    EXPECT_STREQ(reason, again);
}

TEST_F(WithoutNpcap, ReasonIsCutToTheCallersBuffer)
{
    char reason[32];
    memset(reason, 'x', sizeof reason);
    // The size given is smaller than the array: 23 characters and the terminator fill bytes 0 to
    // 23, and byte 24 must still hold the 'x' from memset.
    ASSERT_EQ(-1, capture_library_ready(reason, 24));
    EXPECT_EQ(23u, strlen(reason));
    EXPECT_EQ('x', reason[24]) << "written past the size given";
}

TEST_F(WithoutNpcap, ScanFailsWithTheReasonAsItsCause)
{
    // Left uninitialised, as its address alone matters: a failed scan must not replace the
    // caller's pointer, not even with null.
    device_info sentinel;
    device_info *devices = &sentinel;
    EXPECT_EQ(-1, discover_devices(&devices));
    EXPECT_EQ(&sentinel, devices) << "the caller's pointer is left alone";

    scan_status status;
    scan_get_status(&status);
    EXPECT_EQ(SCAN_FAILURE_ENUMERATION, status.failure);
    EXPECT_EQ(0u, std::string(status.detail).find(kMissing)) << status.detail;
    // Room for a detail of full length and the words the library puts before it.
    char text[SCAN_DETAIL_LEN + 128];
    ASSERT_EQ(0, scan_failure_text(&status, text, sizeof text));
    EXPECT_EQ(0u, std::string(text).find(std::string("cannot list the network adapters: ") +
                                         kMissing))
        << text;

    // Levels below zero are errors. The reason has to reach the log as well as the status, and
    // under the name of the call that failed.
    bool logged = false;
    for (const testutil::Message &m : g_messages)
        logged |= m.level < 0 &&
                  m.text.find(std::string("Error in pcap_findalldevs_ex: ") + kMissing) == 0;
    EXPECT_TRUE(logged);
}

TEST_F(WithoutNpcap, SocketsStartAndNoAdapterCanBeQueried)
{
    // Sockets do not depend on Npcap, so they start here too; the MAC query does, and must fail at
    // opening, with the loader's error code.
    EXPECT_EQ(0, start_sockets());
    uint8_t mac[ETH_ALEN] = {0};
    unsigned long code = 0;
    EXPECT_EQ(PLAT_MAC_OPEN_FAILED,
              plat_read_mac("\\Device\\NPF_{5A1E0001-0000-4000-8000-00000000000A}", mac, &code));
    EXPECT_EQ(static_cast<unsigned long>(ERROR_MOD_NOT_FOUND), code);
}

} // namespace
