// The adapter table on a private segment: which adapters enumeration takes,
// what it reads from each, what it says, and that the table never grows
// past 16 records.  Every library call happens inside the segment's
// workstation namespace.
#include <gtest/gtest.h>

#include <dirent.h>
#include <linux/capability.h>
#include <net/if.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "adapter.h"
#include "devlink.h"
#include "message_log.h"
#include "segment.h"

namespace {

using testutil::g_messages;
using testutil::Message;
const auto record_message = testutil::RecordMessage;

// Gives the same lower-case, colon-separated form that the "MAC=" part of the taken line uses, so
// the result can be built into an expected message.
std::string mac_text(const std::array<uint8_t, 6> &mac)
{
    // Six pairs of digits and five colons make 17 characters; the 18th is the terminating zero.
    char text[18];
    snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3],
             mac[4], mac[5]);
    return text;
}

// Index of the message with exactly this text, or -1.
int find_message(const std::string &text)
{
    // The first match wins, and the comparison takes in the trailing newline. Callers use the
    // index to check the level and to look at the message that came directly after.
    for (size_t i = 0; i < g_messages.size(); i++) {
        if (g_messages[i].text == text)
            return (int)i;
    }
    return -1;
}

// Counts messages, not occurrences: a message that holds the part twice still adds one, because
// the comparison yields 0 or 1.
int count_containing(const std::string &part)
{
    int count = 0;
    for (const Message &m : g_messages)
        count += m.text.find(part) != std::string::npos;
    return count;
}

// Text for failure output, each message behind its level. Nothing is put between them, as the
// messages tested here end in their own newline.
std::string all_messages()
{
    std::string all;
    for (const Message &m : g_messages)
        all += "[" + std::to_string(m.level) + "] " + m.text;
    return all;
}

// The count is only good for comparing with another call: it includes the entries "." and ".." and
// the descriptor that opendir itself holds. These add the same amount each time, so a difference
// between two calls is a real change. Gives -1 if the folder cannot be opened.
int open_descriptors()
{
    int count = 0;
    DIR *dir = opendir("/proc/self/fd");
    if (dir == nullptr)
        return -1;
    while (readdir(dir) != nullptr)
        count++;
    closedir(dir);
    return count;
}

// Searches the records in use by name, so that tests need not assume the order in which adapters
// were enumerated. The result points into the table itself; it is null when no record has the
// name.
const struct net_iface *table_record(const std::string &name)
{
    for (int i = 0; i < iface_count; i++) {
        if (name == iface_table[i].name)
            return &iface_table[i];
    }
    return nullptr;
}

// The table is empty before and after every test; messages go to a
// recorder while the test runs.
class AdapterTable : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running. The table and the device list are
    // globals that outlive a test, so anything left by an earlier one shows up here and not as a
    // puzzling count later.
    void SetUp() override
    {
        ASSERT_TRUE(seg_.ok()) << seg_.error();
        ASSERT_EQ(0, iface_count);
        ASSERT_EQ(nullptr, all_devices);
        g_messages.clear();
        set_log_callback(record_message);
    }

    // Runs after a failed test as well, so a test may stop at any assertion and still leave the
    // globals empty for the next one.
    void TearDown() override
    {
        // Without this check a test that never got into the namespace would call the library
        // outside it.
        if (entered_) {
            // Releasing closes the captures but leaves iface_count as it was, so the count has to
            // be reset separately or the next SetUp fails.
            release_interfaces();
            iface_count = 0;
        }
        set_log_callback(nullptr);
    }

    // Moves this thread into the workstation namespace and enumerates.  The
    // library is never called outside the namespace.
    int EnterAndFind()
    {
        // Returns what find_interfaces returns, or -2 when the namespace could not be entered, a
        // value that no test expects and that cannot be taken for the -1 of a failed enumeration.
        EXPECT_TRUE(seg_.ok()) << seg_.error();
        if (!seg_.ok() || !seg_.Enter()) {
            ADD_FAILURE() << "cannot enter the segment: " << seg_.error();
            return -2;
        }
        // Set before the enumeration, so that TearDown releases whatever it opened even if it
        // fails halfway.
        entered_ = true;
        return find_interfaces();
    }

    // Built with the fixture and destroyed after TearDown, so the namespace still exists while the
    // captures are released. Each test gets a fresh segment with no adapters but the loopback.
    segment::Segment seg_;
    // Tells TearDown that the library may be called. A test that calls seg_.Enter() itself must
    // set this too.
    bool entered_ = false;
};

// No adapter is added, so the loopback and whatever pseudo-adapters the capture library lists are
// all there is to find.
TEST_F(AdapterTable, OnlyLoopbackGivesFailureAndOneSkippedLine)
{
    int result = EnterAndFind();
    ASSERT_TRUE(entered_);

    EXPECT_EQ(-1, result);
    EXPECT_EQ(0, iface_count);
    // lo is up with 127.0.0.1 (IPv6 is off): its link-layer entry and one
    // IPv4 entry.
    EXPECT_GE(find_message("Skipped Device: name=lo description= nadresses:2 Loop:yes\n"), 0)
        << all_messages();
    // The space behind the name keeps longer names that begin with "lo" from being counted.
    EXPECT_EQ(1, count_containing("name=lo ")) << all_messages();
    // Holds for the pseudo-adapters too: each message must be a skipped line at level 2, so an
    // error about one of them fails the test.
    for (const Message &m : g_messages) {
        EXPECT_EQ(2, m.level) << m.text;
        EXPECT_EQ(0u, m.text.find("Skipped Device: name=")) << m.text;
    }
    EXPECT_EQ(SCAN_FAILURE_NO_ADAPTER, iface_failure);
    EXPECT_STREQ("", iface_failure_detail);
}

TEST_F(AdapterTable, LoopbackIsSkippedAndNeverOpened)
{
    ASSERT_EQ(0, seg_.AddAdapter("198.18.1.1/24")) << seg_.error();

    ASSERT_EQ(0, EnterAndFind()) << all_messages();

    ASSERT_EQ(1, iface_count);
    EXPECT_STREQ("zmeth0", iface_table[0].name);
    int skipped = find_message("Skipped Device: name=lo description= nadresses:2 Loop:yes\n");
    ASSERT_GE(skipped, 0) << all_messages();
    EXPECT_EQ(2, g_messages[skipped].level);
    // Nothing but the skipped line names lo: no address, MAC or capture step ran.
    EXPECT_EQ(1, count_containing(" lo ") + count_containing("=lo ")) << all_messages();
    EXPECT_EQ(nullptr, table_record("lo"));
}

// Two adapters fail for want of IPv4 in different ways, one with no address at all and one with
// IPv6 only, while a third is usable so that the enumeration as a whole succeeds.
TEST_F(AdapterTable, AdapterWithoutIpv4IsNotTaken)
{
    ASSERT_EQ(0, seg_.AddAdapter(nullptr)) << seg_.error();
    ASSERT_EQ(1, seg_.AddAdapter(nullptr)) << seg_.error();
    ASSERT_TRUE(seg_.AddWsIpv6Address(1, "2001:db8::1/64")) << seg_.error();
    ASSERT_EQ(2, seg_.AddAdapter("198.18.2.1/24")) << seg_.error();

    ASSERT_EQ(0, EnterAndFind()) << all_messages();

    ASSERT_EQ(1, iface_count);
    EXPECT_STREQ("zmeth2", iface_table[0].name);
    // zmeth0 lists only its link-layer entry; zmeth1 that entry, a
    // link-local and a global IPv6 address.  Neither family is mentioned.
    int none0 = find_message("Device: zmeth0 has no IPV4 address\n");
    ASSERT_GE(none0, 0) << all_messages();
    EXPECT_EQ(2, g_messages[none0].level);
    // The skipped line must follow its reason directly; this makes sure there is a next message
    // before it is read.
    ASSERT_LT(none0 + 1, (int)g_messages.size());
    EXPECT_EQ("Skipped Device: name=zmeth0 description= nadresses:1 Loop:no\n",
              g_messages[none0 + 1].text);
    int none1 = find_message("Device: zmeth1 has no IPV4 address\n");
    ASSERT_GE(none1, 0) << all_messages();
    EXPECT_EQ(2, g_messages[none1].level);
    ASSERT_LT(none1 + 1, (int)g_messages.size());
    EXPECT_EQ("Skipped Device: name=zmeth1 description= nadresses:3 Loop:no\n",
              g_messages[none1 + 1].text);
    EXPECT_EQ(0, count_containing("address family")) << all_messages();
    for (const Message &m : g_messages)
        EXPECT_GE(m.level, 0) << m.text;
    // One usable adapter: the others are no reason for anything.
    EXPECT_EQ(SCAN_FAILURE_NONE, iface_failure);
    EXPECT_STREQ("", iface_failure_detail);
}

// Splits a list joined by ", " into a set, for comparing without regard to order. For "zmeth0,
// zmeth1" the first comma is at 6, so characters 0 to 5 go in and the search resumes at 8; no
// further comma is found and the rest is the last name. An empty string gives a set holding one
// empty name.
std::set<std::string> split_names(const std::string &names)
{
    std::set<std::string> result;
    size_t start = 0;
    for (;;) {
        size_t comma = names.find(", ", start);
        // Without another comma the length is npos minus start, far beyond the end of the string,
        // and substr cuts it to what is left.
        result.insert(names.substr(start, comma - start));
        if (comma == std::string::npos)
            return result;
        start = comma + 2;
    }
}

// When no adapter has an IPv4 address the reason names the Ethernet
// adapters without one, not the pseudo-adapters the capture library lists
// too, nor other kinds of adapter.
TEST_F(AdapterTable, AdaptersWithoutIpv4AreNamedWhenNoneIsUsable)
{
    ASSERT_EQ(0, seg_.AddAdapter(nullptr)) << seg_.error();
    ASSERT_EQ(1, seg_.AddAdapter(nullptr)) << seg_.error();
    ASSERT_TRUE(seg_.Ip("tuntap add zmtun0 mode tun")) << seg_.error();
    ASSERT_TRUE(seg_.Ip("link set zmtun0 up")) << seg_.error();

    EXPECT_EQ(-1, EnterAndFind());

    EXPECT_EQ(0, iface_count);
    EXPECT_EQ(SCAN_FAILURE_NO_IPV4, iface_failure);
    EXPECT_EQ((std::set<std::string>{"zmeth0", "zmeth1"}), split_names(iface_failure_detail))
        << iface_failure_detail;
}

// A chosen adapter needs no IPv4 address (discovery carries none): it is
// taken and usable, and the adapters not chosen are no reason for anything.
TEST_F(AdapterTable, ChosenAdapterWithoutIpv4IsTaken)
{
    ASSERT_EQ(0, seg_.AddAdapter(nullptr)) << seg_.error();
    ASSERT_EQ(1, seg_.AddAdapter(nullptr)) << seg_.error();
    static const char *const kChosen[] = {"zmeth1"};
    // The choice has to be made before the enumeration that is to follow it. It is taken back
    // right after, ahead of any assertion that could leave the test, so that it does not carry
    // over to the next one.
    iface_select(kChosen, 1);
    int result = EnterAndFind();
    iface_select(nullptr, 0);

    EXPECT_EQ(0, result) << all_messages();
    ASSERT_EQ(1, iface_count);
    EXPECT_STREQ("zmeth1", iface_table[0].name);
    EXPECT_EQ(1, iface_table[0].named);
    EXPECT_EQ(0, iface_table[0].has_ipv4);
    EXPECT_EQ(0u, iface_table[0].ip);
    EXPECT_EQ(mac_text(seg_.WsMac(1)), mac_text({iface_table[0].mac[0], iface_table[0].mac[1],
                                                 iface_table[0].mac[2], iface_table[0].mac[3],
                                                 iface_table[0].mac[4], iface_table[0].mac[5]}));
    EXPECT_TRUE(iface_is_usable(&iface_table[0]));
    EXPECT_NE(nullptr, iface_table[0].capture);
    EXPECT_GE(find_message("Device: zmeth1 has no IPV4 address; used as it was named\n"), 0)
        << all_messages();
    EXPECT_EQ(SCAN_FAILURE_NONE, iface_failure);
    EXPECT_STREQ("", iface_failure_detail);
}

// What list_adapters says of each kind of adapter matches what the
// enumeration did with it.
TEST_F(AdapterTable, ListedReasonsMatchTheTable)
{
    ASSERT_EQ(0, seg_.AddAdapter("198.18.2.1/24")) << seg_.error();
    ASSERT_EQ(1, seg_.AddAdapter(nullptr)) << seg_.error();
    ASSERT_TRUE(seg_.Ip("tuntap add zmtun0 mode tun")) << seg_.error();
    ASSERT_TRUE(seg_.Ip("link set zmtun0 up")) << seg_.error();
    // Entered by hand rather than through EnterAndFind, because the listing is to be checked
    // before any enumeration has filled the table.
    ASSERT_TRUE(seg_.Enter()) << seg_.error();
    entered_ = true;

    struct Expected {
        const char *name;
        int use;
        int has_ipv4;
    };
    static const Expected kAll[] = {
        {"lo", ADAPTER_LOOPBACK, 1},
        {"zmeth0", ADAPTER_USED, 1},
        {"zmeth1", ADAPTER_NO_IPV4, 0},
        {"zmtun0", ADAPTER_NOT_ETHERNET, 0},
    };
    // Naming adapters turns two answers round: zmeth0 is left out in spite of its address, and
    // zmeth1 is used without one. The tunnel stays unusable although it is named, since a name
    // overrides a missing address but not the wrong kind of adapter.
    static const Expected kChosen[] = {
        {"lo", ADAPTER_LOOPBACK, 1},
        {"zmeth0", ADAPTER_NOT_CHOSEN, 1},
        {"zmeth1", ADAPTER_USED, 0},
        {"zmtun0", ADAPTER_NOT_ETHERNET, 0},
    };
    static const char *const kNames[] = {"zmeth1", "zmtun0"};
    scan_options chosen = {};
    chosen.adapters = kNames;
    chosen.adapter_count = 2;

    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round == 0 ? "every adapter" : "zmeth1 and zmtun0 named");
        adapter_info *adapters = nullptr;
        int count = list_adapters(round == 0 ? nullptr : &chosen, &adapters);
        // At least four, not exactly: the capture library may list pseudo-adapters besides these.
        ASSERT_GE(count, 4);
        // Both tables must keep the same number of rows. With different lengths the conditional
        // would yield a pointer, which a range loop cannot walk.
        for (const Expected &e : round == 0 ? kAll : kChosen) {
            const adapter_info *found = nullptr;
            for (int i = 0; i < count; i++)
                if (strcmp(adapters[i].name, e.name) == 0)
                    found = &adapters[i];
            ASSERT_NE(nullptr, found) << e.name;
            EXPECT_EQ(e.use, found->use) << e.name << ": " << adapter_use_text(found->use);
            EXPECT_EQ(e.has_ipv4, found->has_ipv4) << e.name;
        }
        free_adapter_list(&adapters);
    }

    // The scan of the same choice takes exactly the adapters listed as used.
    g_messages.clear();
    iface_select(kNames, 2);
    EXPECT_EQ(0, find_interfaces()) << all_messages();
    iface_select(nullptr, 0);
    ASSERT_EQ(1, iface_count);
    EXPECT_STREQ("zmeth1", iface_table[0].name);
}

// One adapter carries two IPv4 addresses, and the record has room for one. Address, mask and
// broadcast must all come from the second entry, not a mixture of both.
TEST_F(AdapterTable, LaterIpv4EntryWins)
{
    ASSERT_EQ(0, seg_.AddAdapter("198.18.3.1/24")) << seg_.error();
    ASSERT_TRUE(seg_.AddWsAddress(0, "198.19.4.9/16")) << seg_.error();

    ASSERT_EQ(0, EnterAndFind()) << all_messages();

    ASSERT_EQ(1, iface_count);
    // Addresses are held as numbers with the first octet in the top byte: 198 is C6, 19 is 13,
    // then 04 and 09. The /16 mask leaves the low 16 bits for hosts, and setting them all gives
    // C613FFFF as the broadcast address.
    EXPECT_EQ(0xC6130409u, iface_table[0].ip);         // 198.19.4.9
    EXPECT_EQ(0xFFFF0000u, iface_table[0].netmask);    // 255.255.0.0
    EXPECT_EQ(0xC613FFFFu, iface_table[0].broadcast);  // 198.19.255.255
    EXPECT_EQ(1, iface_table[0].has_ipv4);
    EXPECT_GE(find_message("Device: zmeth0 MAC=02:00:00:00:01:00 IPV4=198.19.4.9 "
                           "BCST=198.19.255.255\n"),
              0)
        << all_messages();
}

struct BroadcastCase {
    const char *address;  // arguments of `ip address add ... dev <adapter>`
    uint32_t ip;
    uint32_t netmask;
    uint32_t broadcast;
    const char *line;     // the taken line, behind "Device: zmethN "
};

// Addresses given without a broadcast address get one derived from the
// address and mask; a given broadcast address is taken as it is.
static const BroadcastCase kBroadcastCases[] = {
    {"198.18.5.10/24", 0xC612050Au, 0xFFFFFF00u, 0xC61205FFu,
     "IPV4=198.18.5.10 BCST=198.18.5.255\n"},
    {"198.18.6.10/30", 0xC612060Au, 0xFFFFFFFCu, 0xC612060Bu,
     "IPV4=198.18.6.10 BCST=198.18.6.11\n"},
    {"198.18.7.10/32", 0xC612070Au, 0xFFFFFFFFu, 0xC612070Au,
     "IPV4=198.18.7.10 BCST=198.18.7.10\n"},
    {"198.18.8.10/24 broadcast 198.18.8.77", 0xC612080Au, 0xFFFFFF00u, 0xC612084Du,
     "IPV4=198.18.8.10 BCST=198.18.8.77\n"},
};

// Adapter i carries the address of case i. It is added through the ip command rather than by
// AddAdapter so that each row decides for itself whether a broadcast address is given.
TEST_F(AdapterTable, BroadcastIsDerivedOnlyWhenMissing)
{
    const size_t n = sizeof kBroadcastCases / sizeof kBroadcastCases[0];
    for (size_t i = 0; i < n; i++) {
        ASSERT_EQ((int)i, seg_.AddAdapter(nullptr)) << seg_.error();
        ASSERT_TRUE(seg_.Ip(std::string("address add ") + kBroadcastCases[i].address + " dev " +
                            seg_.WsIfName((int)i)))
            << seg_.error();
    }

    ASSERT_EQ(0, EnterAndFind()) << all_messages();

    ASSERT_EQ((int)n, iface_count);
    for (size_t i = 0; i < n; i++) {
        const BroadcastCase &c = kBroadcastCases[i];
        const struct net_iface *iface = table_record(seg_.WsIfName((int)i));
        ASSERT_NE(nullptr, iface) << c.address;
        EXPECT_EQ(c.ip, iface->ip) << c.address;
        EXPECT_EQ(c.netmask, iface->netmask) << c.address;
        EXPECT_EQ(c.broadcast, iface->broadcast) << c.address;
        std::string line = "Device: " + seg_.WsIfName((int)i) +
                           " MAC=" + mac_text(seg_.WsMac((int)i)) + " " + c.line;
        EXPECT_GE(find_message(line), 0) << line << all_messages();
    }
}

TEST_F(AdapterTable, TwoUsableAdaptersAreTakenAndReleased)
{
    ASSERT_EQ(0, seg_.AddAdapter("198.18.10.1/24")) << seg_.error();
    ASSERT_EQ(1, seg_.AddAdapter("198.18.11.1/24")) << seg_.error();
    ASSERT_TRUE(seg_.Enter()) << seg_.error();
    entered_ = true;
    // The baseline is taken after entering the namespace and before the first capture is opened,
    // so that only the library's own descriptors can make a difference at the end.
    const int descriptors = open_descriptors();

    ASSERT_EQ(0, find_interfaces()) << all_messages();

    ASSERT_EQ(2, iface_count);
    EXPECT_NE(nullptr, all_devices);
    static const uint32_t kIps[] = {0xC6120A01u, 0xC6120B01u};
    static const char *const kLines[] = {
        "Device: zmeth0 MAC=02:00:00:00:01:00 IPV4=198.18.10.1 BCST=198.18.10.255\n",
        "Device: zmeth1 MAC=02:00:00:00:01:01 IPV4=198.18.11.1 BCST=198.18.11.255\n",
    };
    // Must be opened while the thread is in the workstation namespace, because the flags request
    // looks the adapter name up in the socket's namespace. It is closed before the descriptors are
    // counted again.
    int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(sock, 0);
    for (int a = 0; a < 2; a++) {
        const struct net_iface *iface = table_record(seg_.WsIfName(a));
        ASSERT_NE(nullptr, iface) << a;
        std::array<uint8_t, 6> mac = seg_.WsMac(a);
        EXPECT_EQ(0, memcmp(iface->mac, mac.data(), 6)) << a;
        EXPECT_EQ(kIps[a], iface->ip);
        EXPECT_EQ(0xFFFFFF00u, iface->netmask);
        EXPECT_EQ(kIps[a] | 0xFFu, iface->broadcast);
        EXPECT_EQ(1, iface->has_ipv4);
        EXPECT_NE(nullptr, iface->capture);
        int line = find_message(kLines[a]);
        ASSERT_GE(line, 0) << all_messages();
        EXPECT_EQ(2, g_messages[line].level);
        // The capture leaves the adapter out of promiscuous mode.
        struct ifreq request;
        memset(&request, 0, sizeof request);
        // The name must be shorter than the field, so that the zero left by memset still ends it.
        ASSERT_LT(strlen(iface->name), sizeof request.ifr_name);
        memcpy(request.ifr_name, iface->name, strlen(iface->name));
        ASSERT_EQ(0, ioctl(sock, SIOCGIFFLAGS, &request)) << iface->name;
        EXPECT_EQ(0, request.ifr_flags & IFF_PROMISC) << iface->name;
    }
    close(sock);
    for (const Message &m : g_messages)
        EXPECT_GE(m.level, 0) << m.text;

    release_interfaces();
    EXPECT_EQ(2, iface_count);  // left for the caller to reset
    EXPECT_EQ(nullptr, iface_table[0].capture);
    EXPECT_EQ(nullptr, iface_table[1].capture);
    EXPECT_EQ(nullptr, all_devices);
    EXPECT_EQ(descriptors, open_descriptors());
    release_interfaces();  // a second release finds nothing to do
    EXPECT_EQ(nullptr, all_devices);
}

// One adapter more than the table holds. Which one is left out depends on the order of
// enumeration, so the test works it out from the table instead of assuming it.
TEST_F(AdapterTable, SeventeenAdaptersFillTheTableAndTheRestIsSkipped)
{
    const int kAdapters = IFACE_TABLE_SIZE + 1;
    for (int a = 0; a < kAdapters; a++) {
        std::string cidr = "198.18." + std::to_string(20 + a) + ".1/24";
        ASSERT_EQ(a, seg_.AddAdapter(cidr.c_str())) << seg_.error();
    }
    // A capture on the device's side of every link, since it is not yet known which adapter will
    // get the last record.
    std::vector<pcap_t *> device_ends;
    for (int a = 0; a < kAdapters; a++) {
        device_ends.push_back(seg_.OpenDeviceCapture(a));
        ASSERT_NE(nullptr, device_ends.back()) << seg_.error();
    }

    ASSERT_EQ(0, EnterAndFind()) << all_messages();

    ASSERT_EQ(IFACE_TABLE_SIZE, iface_count);
    std::set<std::string> names;
    for (int i = 0; i < iface_count; i++) {
        names.insert(iface_table[i].name);
        EXPECT_TRUE(iface_is_usable(&iface_table[i])) << iface_table[i].name;
        EXPECT_NE(nullptr, iface_table[i].capture) << iface_table[i].name;
    }
    // As many different names as records shows that no adapter was taken twice.
    EXPECT_EQ((size_t)IFACE_TABLE_SIZE, names.size());
    std::string left_out;
    for (int a = 0; a < kAdapters; a++) {
        if (names.count(seg_.WsIfName(a)) == 0) {
            EXPECT_TRUE(left_out.empty()) << "more than one adapter left out";
            left_out = seg_.WsIfName(a);
        }
    }
    ASSERT_FALSE(left_out.empty());
    int full = find_message("Device: " + left_out + " not taken: adapter table full\n");
    ASSERT_GE(full, 0) << all_messages();
    EXPECT_EQ(2, g_messages[full].level);
    EXPECT_EQ(1, count_containing("adapter table full"));
    ASSERT_LT(full + 1, (int)g_messages.size());
    EXPECT_EQ("Skipped Device: name=" + left_out + " description= nadresses:2 Loop:no\n",
              g_messages[full + 1].text);

    // The listing counts as the table does: the same adapter is left out.
    adapter_info *adapters = nullptr;
    int count = list_adapters(nullptr, &adapters);
    ASSERT_GT(count, kAdapters);  // and the loopback and pseudo-adapters
    int used = 0;
    int ours = 0;
    for (int i = 0; i < count; i++) {
        used += adapters[i].use == ADAPTER_USED;
        ours += strncmp(adapters[i].name, "zmeth", 5) == 0;
        if (adapters[i].name == left_out) {
            EXPECT_EQ(ADAPTER_TABLE_FULL, adapters[i].use) << left_out;
        }
    }
    EXPECT_EQ(kAdapters, ours);
    EXPECT_EQ(IFACE_TABLE_SIZE, used);
    free_adapter_list(&adapters);

    // The wait watches every record, the last one included: a frame that
    // arrives on it during the wait is delivered from it.
    int last = -1;
    // Translates the name in the last record back to the segment's index, which gives the MAC
    // addresses and the device end for the frame.
    for (int a = 0; a < kAdapters; a++) {
        if (seg_.WsIfName(a) == iface_table[IFACE_TABLE_SIZE - 1].name)
            last = a;
    }
    ASSERT_GE(last, 0);
    // 60 bytes is the shortest Ethernet frame without its checksum, so no padding can change the
    // length compared below.
    std::vector<uint8_t> frame(60, 0);
    std::array<uint8_t, 6> dst = seg_.WsMac(last);
    std::array<uint8_t, 6> src = seg_.DevMac(last);
    memcpy(frame.data(), dst.data(), 6);
    memcpy(frame.data() + 6, src.data(), 6);
    // Bytes 12 and 13 hold the EtherType, high byte first: 0x8863.
    frame[12] = 0x88;
    frame[13] = 0x63;
    frame[14] = 0x11;
    frame[15] = 0x07;
    // The last byte is not zero, so that a copy cut short, in a packet that was zeroed beforehand,
    // does not compare equal.
    frame[59] = 0x5A;
    pcap_t *device_end = device_ends[last];
    // The delay lets the wait below begin first, so the frame arrives during it. The thread uses
    // the frame by reference, which is why it has to be joined before the frame goes away.
    std::thread sender([device_end, &frame] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        pcap_inject(device_end, frame.data(), frame.size());
    });
    struct eth_packet packet;
    memset(&packet, 0, sizeof packet);
    struct net_iface *from = nullptr;
    struct timeval timeout = {5, 0};
    int result = GetNextPacket_All(&packet, &timeout, &from);
    // Joined before the assertion: leaving the test with the thread still joinable would end the
    // whole program.
    sender.join();
    ASSERT_EQ(1, result) << all_messages();
    EXPECT_EQ(&iface_table[IFACE_TABLE_SIZE - 1], from);
    EXPECT_EQ(60, (int)packet.len);
    EXPECT_EQ(0, memcmp(&packet, frame.data(), frame.size()));
}

// The tunnel is given an IPv4 address on purpose. It gets past that condition, and what keeps it
// out is the lack of an Ethernet MAC address.
TEST_F(AdapterTable, NonEthernetAdapterIsNotTaken)
{
    ASSERT_EQ(0, seg_.AddAdapter("198.18.40.1/24")) << seg_.error();
    ASSERT_TRUE(seg_.Ip("tuntap add zmtun0 mode tun")) << seg_.error();
    ASSERT_TRUE(seg_.Ip("address add 198.18.41.1/24 dev zmtun0")) << seg_.error();

    ASSERT_EQ(0, EnterAndFind()) << all_messages();

    ASSERT_EQ(1, iface_count);
    EXPECT_STREQ("zmeth0", iface_table[0].name);
    int failed = find_message("error retrieving the MAC address of the adapter!\n");
    ASSERT_GE(failed, 0) << all_messages();
    EXPECT_EQ(-1, g_messages[failed].level);
    ASSERT_LT(failed + 1, (int)g_messages.size());
    // Only the start is compared, which leaves the number of addresses open.
    EXPECT_EQ(0u, g_messages[failed + 1].text.find("Skipped Device: name=zmtun0 description="))
        << g_messages[failed + 1].text;
}

// Drops CAP_NET_RAW from this thread's effective set for its lifetime (it
// stays permitted, so it can be raised again).
class WithoutRawCapture {
public:
    WithoutRawCapture()
    {
        // Version 3 of the interface describes 64 capabilities in two structures of 32 bits each,
        // hence the arrays of two.
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        // Zero means the calling thread. The raw system calls change that thread alone, so the
        // object must be destroyed on the thread that made it.
        header_.pid = 0;
        if (syscall(SYS_capget, &header_, saved_) != 0)
            return;
        struct __user_cap_data_struct reduced[2];
        memcpy(reduced, saved_, sizeof reduced);
        // CAP_NET_RAW is number 13: element 13 / 32 = 0, bit 13, so the mask clears 0x2000. The
        // permitted set stays as it was, which is what lets the destructor raise it again.
        reduced[CAP_NET_RAW / 32].effective &= ~(1u << (CAP_NET_RAW % 32));
        dropped_ = syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~WithoutRawCapture()
    {
        // If reading or changing the capabilities failed, nothing was altered, and saved_ may not
        // even be filled.
        if (dropped_)
            syscall(SYS_capset, &header_, saved_);
    }
    bool dropped() const { return dropped_; }

private:
    struct __user_cap_header_struct header_;
    struct __user_cap_data_struct saved_[2];
    bool dropped_ = false;
};

TEST_F(AdapterTable, CaptureWithoutPermissionSaysHowToGetIt)
{
    ASSERT_EQ(0, seg_.AddAdapter("198.18.50.1/24")) << seg_.error();
    ASSERT_TRUE(seg_.Enter()) << seg_.error();
    entered_ = true;
    const int descriptors = open_descriptors();
    int result;
    {
        // The object lives just for the one enumeration. The capability is back before the results
        // are checked, and also when the assertion inside the block leaves the test.
        WithoutRawCapture without;
        ASSERT_TRUE(without.dropped());
        result = find_interfaces();
    }

    EXPECT_EQ(-1, result);
    EXPECT_EQ(0, iface_count);  // the record was given back
    EXPECT_EQ(nullptr, iface_table[0].capture);
    // The message is checked by its two ends, because the reason in the brackets is not fixed by
    // this test.
    const std::string head = "Device: zmeth0 cannot be captured: no permission (";
    const std::string tail =
        "). Run the program as root, or give it the capture rights: "
        "sudo zmifsetup-capture-rights grant\n";
    int refused = -1;
    for (size_t i = 0; i < g_messages.size(); i++) {
        if (g_messages[i].text.find(head) == 0)
            refused = (int)i;
    }
    ASSERT_GE(refused, 0) << all_messages();
    const std::string &text = g_messages[refused].text;
    EXPECT_EQ(-1, g_messages[refused].level);
    // Strictly longer than both ends together means that the reason is not empty. It also keeps
    // the position for substr below from going negative.
    ASSERT_GT(text.size(), head.size() + tail.size()) << text;  // the reason is there
    EXPECT_EQ(tail, text.substr(text.size() - tail.size())) << text;
    ASSERT_LT(refused + 1, (int)g_messages.size());
    EXPECT_EQ("Skipped Device: name=zmeth0 description= nadresses:2 Loop:no\n",
              g_messages[refused + 1].text);
    EXPECT_EQ(SCAN_FAILURE_NO_PERMISSION, iface_failure);
    EXPECT_STREQ("zmeth0", iface_failure_detail);

    // A failed enumeration may still hold resources, so the descriptors are compared only after a
    // release.
    release_interfaces();
    EXPECT_EQ(descriptors, open_descriptors());

    // With the capability back, the same adapter is taken.
    g_messages.clear();
    iface_count = 0;
    // Shows that the refusal left nothing behind that would stop a later attempt in the same
    // process.
    EXPECT_EQ(0, find_interfaces()) << all_messages();
    EXPECT_EQ(1, iface_count);
}

}  // namespace
