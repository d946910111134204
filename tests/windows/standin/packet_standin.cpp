// packet_standin.cpp - the stand-in Packet.dll: an in-memory Ethernet
// segment and the three packet driver calls the library makes.
//
// Every adapter of the segment is wired to a zmifsim device model
// (tools/zmifsim/simulator.h): a frame the library sends reaches it, and
// the offers it answers with are put on the adapter's wire when they are
// due, by a thread of the segment.  A frame put on the wire is queued on
// every capture open on the adapter (a sent one too: Npcap also hands a
// capture the frames sent on its adapter) and signals the capture's read
// event, which stays signalled until the capture has read every frame.
//
// The packet driver calls are declared here from their public
// documentation, independently of the library's own declarations.
// zmifsim's headers come first: Windows' headers make "interface" a macro.
#include "config.h"
#include "simulator.h"
#include "wire.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "standin_driver.h"

namespace {

using zmifsim::Bytes;
using zmifsim::Clock;

constexpr uint32_t kOidCurrentAddress = 0x01010102u;  // OID_802_3_CURRENT_ADDRESS
constexpr uint16_t kTypeDiscovery = 0x8863;

// Declared ahead because the two types refer to each other: a capture shares ownership of its
// adapter, and the adapter lists its captures.
struct Adapter;

// One open capture. The segment's lock guards its queue and counters, which the sending caller,
// the segment's thread and the reader all touch.
struct Capture {
    // Keeps the adapter alive for as long as the capture is open, even when a reset has taken it
    // out of the segment.
    std::shared_ptr<Adapter> adapter;
    HANDLE event = nullptr;  // manual reset: signalled while frames wait
    std::deque<Bytes> waiting;
    size_t capacity = 0;     // bytes of capture memory
    size_t used = 0;         // bytes the waiting frames take
    // Counts every frame that passed the filter, including those then dropped for want of room.
    unsigned received = 0;
    unsigned dropped = 0;
    standin_capture_state settings{};
};

// Memory a waiting frame takes: a 20-byte header and the frame, in steps of 4.
size_t footprint(size_t len)
{
    // Adding 3 and clearing the two lowest bits rounds up to a multiple of 4. A 60-byte frame
    // takes 80 bytes, and a 61-byte one takes 84.
    return (20 + len + 3) & ~static_cast<size_t>(3);
}

struct Adapter {
    std::string name;
    std::string description;
    zmifsim::Mac mac{};
    bool has_ipv4 = false;
    // Kept in host byte order; it is turned into network order only when an address is handed out.
    uint32_t ip = 0;
    int prefix = 0;
    unsigned flags = 0;
    // The most capture memory a capture on this adapter gets, whatever it asks for. 0 sets no
    // limit.
    int buffer_limit = 0;
    zmifsim::Mac device_side_mac{};     // the devices' end of the cable
    // Kept beside the model because each added device builds the model anew from the whole list.
    zmifsim::Options devices;           // what the device model plays
    std::unique_ptr<zmifsim::Simulator> simulator;
    // Only frames sent through a capture are kept here, not injected ones or the model's answers.
    std::vector<Bytes> sent;
    // Plain pointers that own nothing. Closing a capture must take it out of this list before it
    // is deleted.
    std::vector<Capture *> captures;
    // Settings of the capture opened last. They stay readable after that capture is closed, so a
    // test can look at them when the library has finished.
    standin_capture_state last_opened{};
};

// An adapter opened with PacketOpenAdapter.
struct OpenAdapter {
    std::shared_ptr<Adapter> adapter;
};

// The packet driver's request record, as documented.
struct OidRequest {
    ULONG oid;
    ULONG length;
    // The first byte of a buffer that runs on past the record. The caller allocates the room and
    // states its size in the length.
    UCHAR data[1];
};

// The segment: made once, never destroyed (its thread runs until the
// process ends, and nothing may be torn down under it).
struct Segment {
    std::mutex lock;
    std::vector<std::shared_ptr<Adapter>> adapters;
    HANDLE wake = nullptr;       // auto reset: the thread looks at the clock again
    bool thread_started = false;
    bool description_read = false;
    int open_captures = 0;
    int open_adapters = 0;
    bool trace = false;
};

Segment &segment()
{
    // A local static is set up once even when two threads arrive together. Since it is a pointer
    // that is never deleted, no destructor runs when the process ends.
    static Segment *the_segment = [] {
        Segment *s = new Segment;
        s->wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        // Only the variable's presence counts, not its value.
        s->trace = std::getenv("ZM_STANDIN_TRACE") != nullptr;
        return s;
    }();
    return *the_segment;
}

void trace(const std::string &line)
{
    if (segment().trace)
        std::fprintf(stderr, "standin: %s\n", line.c_str());
}

bool passes_filter(const Capture &capture, const uint8_t *frame, size_t len)
{
    // An unfiltered capture takes everything, even frames too short to hold a header.
    if (!capture.settings.filtered)
        return true;
    // Two 6-byte addresses and the 2-byte type make 14 bytes. Anything shorter has no type to read
    // below.
    if (len < 14)
        return false;
    // The type is sent high byte first: 0x88 then 0x63 gives 0x8863.
    const uint16_t type = static_cast<uint16_t>(frame[12] << 8 | frame[13]);
    static const uint8_t kEveryone[6] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    // The type must match, and the frame must be addressed either to the filter's address or to
    // everyone.
    return type == kTypeDiscovery && (std::memcmp(frame, capture.settings.filter_dst, 6) == 0 ||
                                      std::memcmp(frame, kEveryone, 6) == 0);
}

// Puts a frame on the adapter's wire.  Called with the lock held.
void deliver(Adapter &adapter, const uint8_t *frame, size_t len)
{
    for (Capture *capture : adapter.captures) {
        if (!passes_filter(*capture, frame, len))
            continue;
        // Counted before the check for room, so a dropped frame shows in both counters. With 100
        // bytes of memory and two waiting 60-byte frames, the first takes 80 and the second would
        // need 160: received is 2, dropped is 1.
        capture->received++;
        if (capture->used + footprint(len) > capture->capacity) {
            capture->dropped++;
            continue;
        }
        capture->used += footprint(len);
        // The queue holds its own copy, so the caller may reuse its buffer as soon as the call
        // returns.
        capture->waiting.emplace_back(frame, frame + len);
        // Set while the lock is held. A reader that is just emptying the queue cannot clear the
        // event after this frame has joined it.
        SetEvent(capture->event);
    }
}

// Hands the device model's due frames to the wire; when the next is due.
Clock::time_point deliver_due_frames()
{
    Segment &s = segment();
    std::lock_guard<std::mutex> hold(s.lock);
    // One reading of the clock serves all adapters, so they are all judged by the same moment.
    const Clock::time_point now = Clock::now();
    Clock::time_point next = Clock::time_point::max();
    for (const std::shared_ptr<Adapter> &adapter : s.adapters) {
        if (!adapter->simulator)
            continue;
        for (const zmifsim::Simulator::Outgoing &out : adapter->simulator->TakeDue(now)) {
            // Tested here as well as inside trace, so that the text is not put together when
            // nobody will see it.
            if (s.trace)
                trace(adapter->name + " " + out.line(out.frame));
            deliver(*adapter, out.frame.data(), out.frame.size());
        }
        // Asked after the due frames are taken, so it covers what is still to come. The thread
        // sleeps until the earliest time over all adapters.
        next = std::min(next, adapter->simulator->NextDue());
    }
    return next;
}

DWORD WINAPI run_segment(void *)
{
    for (;;) {
        const Clock::time_point next = deliver_due_frames();
        // With nothing due on any adapter the thread sleeps until it is woken.
        DWORD wait = INFINITE;
        if (next != Clock::time_point::max()) {
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now());
            // The cast cuts off part of a millisecond, so one is added: 4.6 ms becomes 4 and then
            // 5. Without it the thread would wake too early and go round again with nothing due. A
            // time already past gives no wait.
            wait = ms.count() < 0 ? 0 : static_cast<DWORD>(ms.count()) + 1;
        }
        // A wake set between the delivery and this wait is not lost: the event stays signalled
        // until the wait takes it.
        WaitForSingleObject(segment().wake, wait);
    }
}

// Starts the segment's thread once.  Called with the lock held.
void start_thread()
{
    Segment &s = segment();
    if (s.thread_started)
        return;
    HANDLE thread = CreateThread(nullptr, 0, run_segment, nullptr, 0, nullptr);
    if (thread == nullptr) {
        std::fprintf(stderr, "standin: the segment's thread did not start\n");
        // Without the thread no device would ever answer, so the process stops here instead of
        // letting searches come back empty.
        std::abort();
    }
    // Closes only the handle; the thread itself runs on.
    CloseHandle(thread);
    s.thread_started = true;
}

// Called with the lock held.
std::shared_ptr<Adapter> adapter_at(int index)
{
    Segment &s = segment();
    // The negative test has to come first, since a negative index would turn into a huge number in
    // the cast.
    if (index < 0 || static_cast<size_t>(index) >= s.adapters.size())
        return nullptr;
    return s.adapters[static_cast<size_t>(index)];
}

// Called with the lock held. A null name matches nothing, and of two adapters with the same name
// the first added is found.
std::shared_ptr<Adapter> adapter_named(const char *name)
{
    for (const std::shared_ptr<Adapter> &adapter : segment().adapters)
        if (name != nullptr && adapter->name == name)
            return adapter;
    return nullptr;
}

bool parse_ipv4_prefix(const std::string &text, uint32_t *ip, int *prefix)
{
    const size_t slash = text.find('/');
    if (slash == std::string::npos || !zmifsim::ParseIpv4(text.substr(0, slash), ip))
        return false;
    const std::string bits = text.substr(slash + 1);
    // At most two digits are let through, so the conversion cannot overflow. "33" gets past this
    // check and is refused by the range check at the end.
    if (bits.empty() || bits.size() > 2 || bits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *prefix = std::atoi(bits.c_str());
    return *prefix <= 32;
}

uint32_t prefix_mask(int prefix)
{
    // Shifting a 32-bit number by 32 is undefined in C++, so prefix 0 is handled apart. Prefix 24
    // shifts by 8 and gives 0xffffff00.
    return prefix == 0 ? 0 : 0xffffffffu << (32 - prefix);
}

sockaddr *new_ipv4(uint32_t host_order)
{
    // Allocated with calloc because the list's release function gives every address back with
    // free.
    sockaddr_in *address = static_cast<sockaddr_in *>(std::calloc(1, sizeof(sockaddr_in)));
    address->sin_family = AF_INET;
    address->sin_addr.s_addr = htonl(host_order);
    return reinterpret_cast<sockaddr *>(address);
}

sockaddr *new_ipv6_link_local(const zmifsim::Mac &mac)
{
    sockaddr_in6 *address = static_cast<sockaddr_in6 *>(std::calloc(1, sizeof(sockaddr_in6)));
    address->sin6_family = AF_INET6;
    address->sin6_addr.s6_addr[0] = 0xfe;
    address->sin6_addr.s6_addr[1] = 0x80;
    // Bytes 10 to 15, the last six of the address, hold the MAC. Those between fe80 and the MAC
    // stay zero from calloc.
    std::memcpy(&address->sin6_addr.s6_addr[10], mac.data(), mac.size());
    return reinterpret_cast<sockaddr *>(address);
}

pcap_addr_t *list_addresses(const Adapter &adapter)
{
    pcap_addr_t *head = nullptr;
    // Points at the link to fill next: first the head, later the last entry's next. The first
    // entry thus needs no special case.
    pcap_addr_t **tail = &head;
    // The IPv6 entry goes before the IPv4 one, so a reader that looks only at the first address
    // does not find the IPv4. Its mask and broadcast stay null.
    if (adapter.flags & STANDIN_IPV6) {
        pcap_addr_t *entry = static_cast<pcap_addr_t *>(std::calloc(1, sizeof *entry));
        entry->addr = new_ipv6_link_local(adapter.mac);
        *tail = entry;
        tail = &entry->next;
    }
    if (adapter.has_ipv4) {
        const uint32_t mask = prefix_mask(adapter.prefix);
        pcap_addr_t *entry = static_cast<pcap_addr_t *>(std::calloc(1, sizeof *entry));
        entry->addr = new_ipv4(adapter.ip);
        entry->netmask = new_ipv4(mask);
        if (!(adapter.flags & STANDIN_NO_BROADCAST))
            entry->broadaddr = new_ipv4((adapter.ip & mask) | ~mask);
        *tail = entry;
    }
    return head;
}

char *copy_text(const std::string &text)
{
    char *copy = static_cast<char *>(std::malloc(text.size() + 1));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

void reset_locked()
{
    Segment &s = segment();
    // Only drops the segment's hold on the adapters. One that still has an open capture or handle
    // lives on until that is closed, but can no longer be found by name or index.
    s.adapters.clear();
    s.description_read = true;  // a scripted segment is never replaced by the description
}

int add_adapter_locked(const standin_adapter_setup *setup)
{
    Segment &s = segment();
    if (setup == nullptr || setup->name == nullptr || setup->mac == nullptr)
        return -1;
    auto adapter = std::make_shared<Adapter>();
    adapter->name = setup->name;
    adapter->description = setup->description != nullptr ? setup->description : "";
    adapter->flags = setup->flags;
    adapter->buffer_limit = setup->buffer_limit;
    // Everything is parsed before the adapter joins the segment, so a refused set-up adds nothing.
    if (!zmifsim::ParseMac(setup->mac, &adapter->mac))
        return -1;
    if (setup->ipv4 != nullptr) {
        if (!parse_ipv4_prefix(setup->ipv4, &adapter->ip, &adapter->prefix))
            return -1;
        adapter->has_ipv4 = true;
    }
    // The last byte numbers the adapters from 1: the first one's cable ends at 02:00:5e:ff:00:01.
    adapter->device_side_mac = {0x02, 0x00, 0x5e, 0xff, 0x00,
                                static_cast<uint8_t>(s.adapters.size() + 1)};
    // Reads as -1 until a capture is opened on the adapter and stores its own settings here.
    adapter->last_opened.mintocopy = -1;
    s.adapters.push_back(adapter);
    return static_cast<int>(s.adapters.size() - 1);
}

int add_device_locked(int index, const char *text)
{
    std::shared_ptr<Adapter> adapter = adapter_at(index);
    zmifsim::DeviceConfig device;
    std::string error;
    // If it is the adapter that is missing, the device text is never parsed, and the message ends
    // with an empty reason.
    if (!adapter || text == nullptr || !zmifsim::ParseDevice(text, &device, &error)) {
        std::fprintf(stderr, "standin: device '%s' refused: %s\n", text ? text : "", error.c_str());
        return -1;
    }
    // One description can stand for several devices; each is added on its own.
    for (const zmifsim::DeviceConfig &one : zmifsim::ExpandCount(device))
        adapter->devices.devices.push_back(one);
    // The old model is replaced by one that plays all devices added so far. Answers the old one
    // still had due are gone with it.
    adapter->simulator.reset(
        new zmifsim::Simulator(adapter->devices, adapter->device_side_mac, Clock::now()));
    start_thread();
    return 0;
}

// Takes off spaces only; tabs and line ends stay.
std::string trimmed(const std::string &text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// One entry of a segment description.  Called with the lock held.
bool load_entry(const std::string &entry, int *last_adapter)
{
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    // The entry holds a name, a MAC and possibly an address with its prefix length, parted by
    // spaces, so a name cannot contain one.
    if (entry.rfind("adapter=", 0) == 0) {
        std::vector<std::string> fields;
        std::string rest = entry.substr(8);
        size_t start = 0;
        while (start < rest.size()) {
            size_t end = rest.find(' ', start);
            if (end == std::string::npos)
                end = rest.size();
            // Several spaces in a row would otherwise give empty fields and spoil the count below.
            if (end > start)
                fields.push_back(rest.substr(start, end - start));
            start = end + 1;
        }
        if (fields.size() < 2 || fields.size() > 3)
            return false;
        // The set-up only borrows pointers into the field strings. That works because they outlive
        // the call below, which copies the texts it keeps.
        standin_adapter_setup setup = {fields[0].c_str(), "Stand-in adapter", fields[1].c_str(),
                                     fields.size() == 3 ? fields[2].c_str() : nullptr, 0, 0};
        *last_adapter = add_adapter_locked(&setup);
        return *last_adapter >= 0;
    }
    if (entry.rfind("device=", 0) == 0)
        return add_device_locked(*last_adapter, entry.substr(7).c_str()) == 0;
    return false;
}

int load_segment_locked(const char *description)
{
    // A new description replaces the segment; it does not add to it.
    reset_locked();
    const std::string text = description != nullptr ? description : "";
    int last_adapter = -1;
    size_t start = 0;
    // The end position is allowed too. An empty description goes round once with an empty entry,
    // which is skipped, and the next start lies past the end.
    while (start <= text.size()) {
        size_t end = text.find('|', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string entry = trimmed(text.substr(start, end - start));
        if (!entry.empty() && !load_entry(entry, &last_adapter)) {
            std::fprintf(stderr, "standin: segment entry '%s' refused\n", entry.c_str());
            // One bad entry undoes the whole description, so no half-built segment remains.
            reset_locked();
            return -1;
        }
        start = end + 1;
    }
    return 0;
}

// A program that scripts nothing gets the segment its environment describes.
void read_description_once()
{
    Segment &s = segment();
    if (s.description_read)
        return;
    // Set before loading, so a description that is refused is not tried again at the next listing.
    s.description_read = true;
    const char *description = std::getenv("ZM_STANDIN_SEGMENT");
    if (description != nullptr)
        load_segment_locked(description);
}

}  // namespace

// ---- Scripting ---------------------------------------------------------------

STANDIN_API void standin_reset(void)
{
    std::lock_guard<std::mutex> hold(segment().lock);
    reset_locked();
}

STANDIN_API int standin_add_adapter(const struct standin_adapter_setup *setup)
{
    std::lock_guard<std::mutex> hold(segment().lock);
    // Scripting an adapter also rules out the environment's segment, which would otherwise replace
    // the scripted one at the first listing.
    segment().description_read = true;
    return add_adapter_locked(setup);
}

STANDIN_API int standin_add_device(int adapter, const char *device)
{
    std::lock_guard<std::mutex> hold(segment().lock);
    return add_device_locked(adapter, device);
}

STANDIN_API int standin_load_segment(const char *description)
{
    std::lock_guard<std::mutex> hold(segment().lock);
    return load_segment_locked(description);
}

STANDIN_API int standin_inject(int index, const uint8_t *frame, size_t len)
{
    std::lock_guard<std::mutex> hold(segment().lock);
    std::shared_ptr<Adapter> adapter = adapter_at(index);
    if (!adapter || frame == nullptr)
        return -1;
    // An injected frame reaches the captures only. It is not recorded as sent, and the device
    // model does not see it.
    deliver(*adapter, frame, len);
    return 0;
}

STANDIN_API int standin_sent_count(int index)
{
    std::lock_guard<std::mutex> hold(segment().lock);
    std::shared_ptr<Adapter> adapter = adapter_at(index);
    // An unknown adapter gives -1, which keeps it apart from one that has sent nothing.
    return adapter ? static_cast<int>(adapter->sent.size()) : -1;
}

STANDIN_API int standin_sent_frame(int index, int frame, uint8_t *buffer, size_t size)
{
    std::lock_guard<std::mutex> hold(segment().lock);
    std::shared_ptr<Adapter> adapter = adapter_at(index);
    if (!adapter || frame < 0 || static_cast<size_t>(frame) >= adapter->sent.size())
        return -1;
    const Bytes &bytes = adapter->sent[static_cast<size_t>(frame)];
    // Copies no more than fits, while the return value is the frame's full length. A caller can
    // tell from it that its buffer was too small.
    std::memcpy(buffer, bytes.data(), std::min(size, bytes.size()));
    return static_cast<int>(bytes.size());
}

STANDIN_API int standin_read_capture_state(int index, struct standin_capture_state *state)
{
    std::lock_guard<std::mutex> hold(segment().lock);
    std::shared_ptr<Adapter> adapter = adapter_at(index);
    if (!adapter || state == nullptr)
        return -1;
    *state = adapter->last_opened;
    // The settings come from the last opened capture, but this count is taken now, over all
    // captures on the adapter.
    state->open_captures = static_cast<int>(adapter->captures.size());
    return 0;
}

STANDIN_API void standin_open_handles(int *captures, int *adapters)
{
    // These counts cover the whole process and are not cleared by a reset, so a handle left open
    // on a removed adapter still shows.
    std::lock_guard<std::mutex> hold(segment().lock);
    *captures = segment().open_captures;
    *adapters = segment().open_adapters;
}

// ---- For the stand-in wpcap.dll ----------------------------------------------

struct standin_capture : Capture {};

STANDIN_API int standin_driver_list(pcap_if_t **list, char *errbuf)
{
    Segment &s = segment();
    std::lock_guard<std::mutex> hold(s.lock);
    // The environment's segment is loaded here and nowhere else, so a program must list the
    // adapters before it can open one of them by name.
    read_description_once();
    pcap_if_t *head = nullptr;
    pcap_if_t **tail = &head;
    for (const std::shared_ptr<Adapter> &adapter : s.adapters) {
        // Every entry and text is a copy of its own, so the list stays valid after a reset. It has
        // to be given back to standin_driver_free_list.
        pcap_if_t *device = static_cast<pcap_if_t *>(std::calloc(1, sizeof *device));
        device->name = copy_text(adapter->name);
        device->description = copy_text(adapter->description);
        device->addresses = list_addresses(*adapter);
        device->flags = PCAP_IF_UP | PCAP_IF_RUNNING |
                        ((adapter->flags & STANDIN_LOOPBACK) ? PCAP_IF_LOOPBACK : 0);
        *tail = device;
        tail = &device->next;
    }
    *list = head;
    errbuf[0] = '\0';
    return 0;
}

STANDIN_API void standin_driver_free_list(pcap_if_t *list)
{
    while (list != nullptr) {
        // Read before the entry is freed, since the link goes with it.
        pcap_if_t *next = list->next;
        for (pcap_addr_t *entry = list->addresses; entry != nullptr;) {
            pcap_addr_t *after = entry->next;
            std::free(entry->addr);
            // Parts an entry does not have, such as an IPv6 entry's mask, are null, and free
            // accepts that.
            std::free(entry->netmask);
            std::free(entry->broadaddr);
            std::free(entry->dstaddr);
            std::free(entry);
            entry = after;
        }
        std::free(list->name);
        std::free(list->description);
        std::free(list);
        list = next;
    }
}

STANDIN_API struct standin_capture *standin_driver_open(const char *name,
                                                        const struct standin_capture_state *settings,
                                                        int *no_such_device, char *errbuf)
{
    Segment &s = segment();
    std::lock_guard<std::mutex> hold(s.lock);
    std::shared_ptr<Adapter> adapter = adapter_named(name);
    *no_such_device = adapter ? 0 : 1;
    // The two failures are kept apart for the caller: an unknown name sets the flag to 1, while an
    // adapter that refuses captures leaves it at 0.
    if (!adapter) {
        std::snprintf(errbuf, PCAP_ERRBUF_SIZE, "stand-in: no adapter %s", name);
        return nullptr;
    }
    if (adapter->flags & STANDIN_CAPTURE_REFUSED) {
        std::snprintf(errbuf, PCAP_ERRBUF_SIZE, "stand-in: %s refuses captures", name);
        return nullptr;
    }
    standin_capture *capture = new standin_capture;
    capture->adapter = adapter;
    // Manual reset and unsignalled at first: one signal stands for any number of waiting frames,
    // and a wait does not clear it.
    capture->event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    capture->settings = *settings;
    // A negative size counts as 0, and with no memory every frame that passes the filter is
    // dropped.
    capture->capacity = static_cast<size_t>(std::max(settings->buffer_size, 0));
    if (adapter->buffer_limit > 0)
        capture->capacity = std::min(capture->capacity, static_cast<size_t>(adapter->buffer_limit));
    // From here on the capture receives frames; whatever was on the wire earlier is not handed to
    // it.
    adapter->captures.push_back(capture);
    adapter->last_opened = *settings;
    s.open_captures++;
    return capture;
}

STANDIN_API void standin_driver_update(struct standin_capture *capture,
                                       const struct standin_capture_state *settings)
{
    std::lock_guard<std::mutex> hold(segment().lock);
    // New settings take effect for the next frame. Frames already waiting are not filtered again,
    // and the capture memory keeps the size it got on opening.
    capture->settings = *settings;
    Adapter &adapter = *capture->adapter;
    // Changes are recorded for tests only when they come from the newest capture still open on the
    // adapter.
    if (!adapter.captures.empty() && adapter.captures.back() == capture)
        adapter.last_opened = *settings;
}

STANDIN_API HANDLE standin_driver_event(struct standin_capture *capture)
{
    // The event is made before the capture is handed out and stays the same until it is closed, so
    // no lock is taken. The handle remains the capture's and is closed with it.
    return capture->event;
}

STANDIN_API int standin_driver_read(struct standin_capture *capture, uint8_t *buffer, size_t size,
                                    size_t *len, size_t *wire_len)
{
    std::lock_guard<std::mutex> hold(segment().lock);
    if (capture->waiting.empty()) {
        // Nothing is waiting: the event is cleared so that the caller's next wait really waits,
        // and 0 tells it that it got no frame.
        ResetEvent(capture->event);
        return 0;
    }
    const Bytes frame = std::move(capture->waiting.front());
    capture->waiting.pop_front();
    // Gives back exactly what deliver charged, worked out from the whole frame and not from the
    // part that fits the buffer.
    capture->used -= footprint(frame.size());
    if (capture->waiting.empty())
        ResetEvent(capture->event);
    *wire_len = frame.size();
    *len = std::min(size, frame.size());
    // A 100-byte frame read into 64 bytes copies 64 and reports 100 as its length on the wire. The
    // rest is lost, as the frame has already left the queue.
    std::memcpy(buffer, frame.data(), *len);
    return 1;
}

STANDIN_API void standin_driver_send(struct standin_capture *capture, const uint8_t *frame,
                                     size_t len)
{
    Segment &s = segment();
    std::lock_guard<std::mutex> hold(s.lock);
    Adapter &adapter = *capture->adapter;
    adapter.sent.emplace_back(frame, frame + len);
    // The sender's own frame is queued before the model sees it, so it stands ahead of any answer
    // to it.
    deliver(adapter, frame, len);
    if (adapter.simulator) {
        // The model receives the frame while the argument is built, whether or not tracing is on.
        // Putting this call under a test for tracing would silence the devices.
        trace(adapter.name + " " + adapter.simulator->Receive(frame, len, Clock::now()));
        // The frame may have made an answer due sooner than the thread meant to wake, so it has to
        // look at the clock again.
        SetEvent(s.wake);
    }
}

STANDIN_API void standin_driver_counts(struct standin_capture *capture, unsigned *received,
                                       unsigned *dropped)
{
    std::lock_guard<std::mutex> hold(segment().lock);
    *received = capture->received;
    *dropped = capture->dropped;
}

STANDIN_API void standin_driver_close(struct standin_capture *capture)
{
    Segment &s = segment();
    std::lock_guard<std::mutex> hold(s.lock);
    std::vector<Capture *> &captures = capture->adapter->captures;
    // The capture leaves the adapter's list before it is deleted; otherwise the next frame would
    // be delivered into freed memory.
    captures.erase(std::remove(captures.begin(), captures.end(), capture), captures.end());
    CloseHandle(capture->event);
    s.open_captures--;
    // Comes last because it may release the final hold on the adapter, and with it the list used
    // above.
    delete capture;
}

// ---- The packet driver calls ---------------------------------------------------

extern "C" __declspec(dllexport) void *PacketOpenAdapter(char *name)
{
    Segment &s = segment();
    std::lock_guard<std::mutex> hold(s.lock);
    std::shared_ptr<Adapter> adapter = adapter_named(name);
    if (!adapter) {
        // The reason travels through the thread's last error, as the null result alone cannot say
        // whether the name was unknown or access was denied.
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    if (adapter->flags & STANDIN_OPEN_FAILS) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    s.open_adapters++;
    // The handle shares the adapter, so it stays usable after a reset. Each one must go back
    // through PacketCloseAdapter, which also lowers the count of open adapters.
    return new OpenAdapter{adapter};
}

extern "C" __declspec(dllexport) BOOLEAN PacketRequest(void *opened, BOOLEAN set, OidRequest *request)
{
    const Adapter &adapter = *static_cast<OpenAdapter *>(opened)->adapter;
    // Only one query is answered: reading the current address into at least 6 bytes. Setting a
    // value, another request or a smaller buffer fails and writes nothing.
    if (set || request->oid != kOidCurrentAddress || request->length < adapter.mac.size())
        return FALSE;
    if (adapter.flags & STANDIN_MAC_QUERY_FAILS)
        return FALSE;
    std::memcpy(request->data, adapter.mac.data(), adapter.mac.size());
    // On return the length is the number of bytes written, 6, and no longer the room the caller
    // offered.
    request->length = static_cast<ULONG>(adapter.mac.size());
    return TRUE;
}

extern "C" __declspec(dllexport) void PacketCloseAdapter(void *opened)
{
    std::lock_guard<std::mutex> hold(segment().lock);
    segment().open_adapters--;
    delete static_cast<OpenAdapter *>(opened);
}
