// open_interface's walk over an adapter's address list, on hand-made list
// entries.  The adapter's name is longer than any system adapter name can
// be, so the MAC step that follows fails at once without asking the system:
// no adapter is touched.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <deque>
#include <string>
#include <vector>

#include "adapter.h"
#include "devlink.h"
#include "message_log.h"

namespace {

using testutil::g_messages;
using testutil::Message;
// Checks what open_interface leaves in its record and what it logs, for address lists built in
// memory. FakeDevice turns a case's entries into a linked pcap list, the call under test walks it,
// and the record is compared although the call returns -1. Log lines arrive through a callback in
// the shared g_messages, which therefore has to be emptied before each call whose lines are
// counted.
const auto record_message = testutil::RecordMessage;

// 30 characters, where Linux allows an interface name 15.
const char kName[] = "zm-unit-adapter-without-system";  // no system adapter has such a name
const char kNoMac[] = "Unable to open the adapter, Error Code : 13\n";  // ENODEV
const char kNoIpv4[] = "Device: zm-unit-adapter-without-system has no IPV4 address\n";
const char kUnix[] = "Device: zm-unit-adapter-without-system has an address family 1 (ignored)\n";

// NONE makes a list node whose address pointer is null; the others make an address of that family.
enum Kind { NONE, V4, V6, LINK, UNIX_SOCKET };

struct Entry {
    Kind kind;
    const char *addr;       // dotted IPv4 for V4
    const char *netmask;    // null: missing
    const char *broadaddr;  // null: missing
};

struct AddressCase {
    const char *what;
    std::vector<Entry> entries;
    uint32_t ip, netmask, broadcast;
    int has_ipv4;
    std::vector<Message> messages;
};

// Owns the sockaddrs and list nodes of one hand-made adapter named kName.
class FakeDevice {
public:
    // The nodes are allocated in full before the loop, so the pointers taken to them stay valid;
    // growing the vector on the way would break the links already set.
    explicit FakeDevice(const std::vector<Entry> &entries) : nodes_(entries.size())
    {
        for (size_t i = 0; i < entries.size(); i++) {
            const Entry &e = entries[i];
            memset(&nodes_[i], 0, sizeof nodes_[i]);
            nodes_[i].addr = Make(e.kind, e.addr);
            if (e.kind == V4) {
                nodes_[i].netmask = e.netmask ? Make(V4, e.netmask) : nullptr;
                nodes_[i].broadaddr = e.broadaddr ? Make(V4, e.broadaddr) : nullptr;
            }
            nodes_[i].next = i + 1 < entries.size() ? &nodes_[i + 1] : nullptr;
        }
        // sizeof counts the terminating null, so the copy is a complete C string.
        memcpy(name_, kName, sizeof kName);
        memset(&device_, 0, sizeof device_);
        device_.name = name_;
        device_.addresses = nodes_.empty() ? nullptr : &nodes_[0];
    }
    // A copy would still point into the nodes, addresses and name of the original.
    FakeDevice(const FakeDevice &) = delete;
    FakeDevice &operator=(const FakeDevice &) = delete;

    pcap_if_t *device() { return &device_; }

private:
    // Returns a pointer into storage_, valid as long as this object. The text matters for V4
    // alone: V6 gets a fixed address, and the last two kinds set nothing but the family.
    struct sockaddr *Make(Kind kind, const char *text)
    {
        if (kind == NONE)
            return nullptr;
        storage_.emplace_back();  // a deque: earlier elements never move
        struct sockaddr_storage *s = &storage_.back();
        memset(s, 0, sizeof *s);
        if (kind == V4) {
            struct sockaddr_in *in = (struct sockaddr_in *)s;
            in->sin_family = AF_INET;
            inet_pton(AF_INET, text, &in->sin_addr);
        } else if (kind == V6) {
            struct sockaddr_in6 *in6 = (struct sockaddr_in6 *)s;
            in6->sin6_family = AF_INET6;
            inet_pton(AF_INET6, "2001:db8::5", &in6->sin6_addr);
        } else if (kind == LINK) {
            ((struct sockaddr_ll *)s)->sll_family = AF_PACKET;
        } else {
            ((struct sockaddr_un *)s)->sun_family = AF_UNIX;
        }
        return (struct sockaddr *)s;
    }

    // A writable copy, since pcap_if_t holds its name as a plain char pointer and kName is const.
    char name_[sizeof kName];
    std::vector<pcap_addr_t> nodes_;
    std::deque<struct sockaddr_storage> storage_;
    pcap_if_t device_;
};

// Every case but "no IPv4" reaches the MAC step, which fails.
static const AddressCase kCases[] = {
    {"one IPv4 entry without broadcast",
     {{V4, "192.168.1.10", "255.255.255.0", nullptr}},
     0xC0A8010Au, 0xFFFFFF00u, 0xC0A801FFu, 1, {{-1, kNoMac}}},
    {"the later IPv4 entry wins",
     {{V4, "198.18.1.1", "255.255.255.0", "198.18.1.255"},
      {V4, "198.19.2.2", "255.255.0.0", "198.19.255.255"}},
     0xC6130202u, 0xFFFF0000u, 0xC613FFFFu, 1, {{-1, kNoMac}}},
    {"the later entry's missing broadcast is derived, not kept",
     {{V4, "198.18.1.1", "255.255.255.0", "198.18.1.77"},
      {V4, "198.18.2.2", "255.255.255.0", nullptr}},
     0xC6120202u, 0xFFFFFF00u, 0xC61202FFu, 1, {{-1, kNoMac}}},
    {"address 0.0.0.0 still counts as IPv4",
     {{V4, "0.0.0.0", "0.0.0.0", nullptr}},
     0u, 0u, 0xFFFFFFFFu, 1, {{-1, kNoMac}}},
    {"a missing mask reads as 0",
     {{V4, "198.18.3.3", nullptr, nullptr}},
     0xC6120303u, 0u, 0xFFFFFFFFu, 1, {{-1, kNoMac}}},
    {"a broadcast equal to the address is none",
     {{V4, "198.18.4.4", "255.255.255.0", "198.18.4.4"}},
     0xC6120404u, 0xFFFFFF00u, 0xC61204FFu, 1, {{-1, kNoMac}}},
    {"IPv6 and link-layer entries are ignored silently",
     {{LINK, nullptr, nullptr, nullptr}, {V6, nullptr, nullptr, nullptr},
      {V4, "198.18.5.5", "255.255.255.0", "198.18.5.255"}},
     0xC6120505u, 0xFFFFFF00u, 0xC61205FFu, 1, {{-1, kNoMac}}},
    {"another family is reported and ignored",
     {{UNIX_SOCKET, nullptr, nullptr, nullptr},
      {V4, "198.18.6.6", "255.255.255.0", "198.18.6.255"}},
     0xC6120606u, 0xFFFFFF00u, 0xC61206FFu, 1, {{2, kUnix}, {-1, kNoMac}}},
    {"an entry without an address is skipped",
     {{NONE, nullptr, nullptr, nullptr},
      {V4, "198.18.7.7", "255.255.255.0", "198.18.7.255"}},
     0xC6120707u, 0xFFFFFF00u, 0xC61207FFu, 1, {{-1, kNoMac}}},
    {"no IPv4 entry",
     {{LINK, nullptr, nullptr, nullptr}, {V6, nullptr, nullptr, nullptr}},
     0u, 0u, 0u, 0, {{2, kNoIpv4}}},
};

class AdapterAddresses : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_messages.clear();
        set_log_callback(record_message);
    }
    // Detaches the recorder, so that tests which run later in the same process do not add to
    // g_messages.
    void TearDown() override { set_log_callback(nullptr); }
};

TEST_F(AdapterAddresses, WalkFillsTheRecordAndReportsAsSpecified)
{
    for (const AddressCase &c : kCases) {
        FakeDevice fake(c.entries);
        struct net_iface iface;
        // A field the call forgets would read 0x5A5A5A5A, which no case expects; with a zeroed
        // record the "no IPv4 entry" case could pass unnoticed.
        memset(&iface, 0x5A, sizeof iface);  // leftovers of an earlier adapter
        g_messages.clear();

        EXPECT_EQ(-1, open_interface(fake.device(), &iface)) << c.what;

        EXPECT_STREQ(kName, iface.name) << c.what;
        EXPECT_EQ(c.ip, iface.ip) << c.what;
        EXPECT_EQ(c.netmask, iface.netmask) << c.what;
        EXPECT_EQ(c.broadcast, iface.broadcast) << c.what;
        EXPECT_EQ(c.has_ipv4, iface.has_ipv4) << c.what;
        EXPECT_EQ(nullptr, iface.capture) << c.what;
        // Expected in the case without IPv4 too, where the MAC step is not reached: the old bytes
        // must be gone by then.
        static const uint8_t kZeroMac[ETH_ALEN] = {0};
        EXPECT_EQ(0, memcmp(kZeroMac, iface.mac, ETH_ALEN)) << c.what;
        // An ASSERT, because the loop below indexes both lists by the expected count; a mismatch
        // ends the test and skips the remaining cases.
        ASSERT_EQ(c.messages.size(), g_messages.size()) << c.what;
        for (size_t i = 0; i < c.messages.size(); i++) {
            EXPECT_EQ(c.messages[i].level, g_messages[i].level) << c.what;
            EXPECT_EQ(c.messages[i].text, g_messages[i].text) << c.what;
        }
    }
}

// The record keeps 260 of the 300 characters and a terminator after them, or the comparison would
// run on into the 0x5A filling. The log line is expected with all 300, so it has to be built from
// the device's name, not from the shortened one.
TEST_F(AdapterAddresses, LongNameIsCutAt260Characters)
{
    std::string name(300, 'n');
    pcap_if_t device;
    memset(&device, 0, sizeof device);
    device.name = &name[0];
    struct net_iface iface;
    memset(&iface, 0x5A, sizeof iface);

    EXPECT_EQ(-1, open_interface(&device, &iface));  // no address at all
    EXPECT_EQ(std::string(260, 'n'), iface.name);
    ASSERT_EQ(1u, g_messages.size());
    EXPECT_EQ("Device: " + name + " has no IPV4 address\n", g_messages[0].text);
}

}  // namespace
