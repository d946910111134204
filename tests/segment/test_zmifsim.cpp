/*
 * test_zmifsim.cpp - the device simulator and the test segment together.
 *
 * Every frame the tests send or expect is written out here byte by byte
 * from the frame layout (RFC 2516 Discovery header, Service-Name tag,
 * Vendor-Specific tag with the 46-byte payload), never produced by the
 * simulator or by the library.
 */
#include <fcntl.h>
#include <net/if.h>
#include <pcap/pcap.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "segment.h"

namespace {

using Frame = std::vector<uint8_t>;
using segment::Segment;

// ---- Frames written by hand ------------------------------------------------------

Frame Cat(std::initializer_list<Frame> parts) {
  // Joins the parts in the order given, with no separators, length fields or padding added. The
  // length bytes written into each frame therefore have to be worked out by hand whenever a part
  // changes size.
  Frame out;
  for (const Frame& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Copies the characters without the terminating zero. Because strlen stops at the first zero byte,
// a zero inside a name has to be added as a part of its own, as the malformed-frame test does with
// {0x00}.
Frame Text(const char* text) { return Frame(text, text + std::strlen(text)); }

// The parentheses matter: they select the vector constructor that takes a count and a value.
// Braces would ask for a two-element list instead.
Frame Zeros(size_t count) { return Frame(count, 0); }

// Lowercase, two digits per byte and no separators, which is the form of the simulator's hex=
// field. The tests also compare frames through it, so that a failed EXPECT_EQ prints readable
// bytes.
std::string Hex(const Frame& frame) {
  std::string text;
  // Room for two digits and the terminator that snprintf writes.
  char byte[3];
  for (uint8_t b : frame) {
    std::snprintf(byte, sizeof byte, "%02x", b);
    text += byte;
  }
  return text;
}

// These vectors are filled at run time, in the order they stand in the file. The composed frames
// further down copy them, so each building block must stay above the frames that use it; otherwise
// it would be copied while still empty.
const Frame kBroadcast = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
const Frame kWsMac0 = {0x02, 0x00, 0x00, 0x00, 0x01, 0x00};   // the segment's adapter 0
const Frame kDevMac0 = {0x02, 0x00, 0x00, 0x00, 0x02, 0x00};  // its device end
const Frame kMacA = {0x02, 0x00, 0x5e, 0x10, 0x00, 0x01};
const Frame kMacB = {0x02, 0x00, 0x5e, 0x10, 0x00, 0x02};
const Frame kMacC = {0x02, 0x00, 0x5e, 0x10, 0x00, 0x03};
// Tag type 0x0101, then length 0x0014 = 20, the number of characters in the name. The whole tag
// takes 24 bytes, at offsets 20 to 43 of a normal frame.
const Frame kServiceTag = Cat({{0x01, 0x01, 0x00, 0x14}, Text("ZELMOR DISCOVERY MAC")});
// Tag type 0x0105 with length 0x0032 = 50: the 4 vendor identifier bytes that end this constant
// plus the 46-byte payload that has to follow it. In a normal frame the payload therefore starts
// at 20 + 24 + 8 = 52.
const Frame kVendorTagHeader = {0x01, 0x05, 0x00, 0x32, 0x00, 0x5a, 0x4c, 0x37};

// The fields are product, serial, MAC, DHCP, IP, mask and broadcast, followed by optional
// settings. Since this string ends with the broadcast field, tests can append options such as
// ",late=1500" directly.
const char kDeviceA[] = "FAR CHANT2,0012ABCD,02:00:5e:10:00:01,no,198.18.1.10,255.255.255.0,198.18.1.255";
const char kDeviceB[] = "ABCDEFGHIJKLMNOP,00000042,02:00:5e:10:00:02,yes,0.0.0.0,0.0.0.0,";
const char kDeviceC[] = "QUIET,00C0FFEE,02:00:5e:10:00:03,no,198.18.1.30,255.255.255.0,,ignore-stup";

// A DISC as the workstation's adapter 0 broadcasts it, check sequence
// included (CRC-32 of the first 98 bytes, least significant byte first).
const Frame kDisc = Cat({kBroadcast, kWsMac0, {0x88, 0x63, 0x11, 0x09, 0x00, 0x00, 0x00, 0x4e},
                         kServiceTag, kVendorTagHeader, Text("DISC"), Zeros(42),
                         {0x2a, 0x69, 0x70, 0x47}});

// Device A's offer, as the table lays it out: 98 bytes.
const Frame kOfferA = Cat({kWsMac0, kMacA, {0x88, 0x63, 0x11, 0x07, 0x00, 0x00, 0x00, 0x4e},
                           kServiceTag, kVendorTagHeader, Text("OFER"), kMacA,
                           {0x00, 0x12, 0xab, 0xcd}, Text("FAR CHANT2"), Zeros(6),
                           {0x00, 0x00, 0x00, 0x00}, {198, 18, 1, 10}, {255, 255, 255, 0},
                           {198, 18, 1, 255}});

// Device B: a 16-character product without terminator, DHCP in the low
// byte of the flags, broadcast derived from 0.0.0.0/0.0.0.0.
const Frame kOfferB = Cat({kWsMac0, kMacB, {0x88, 0x63, 0x11, 0x07, 0x00, 0x00, 0x00, 0x4e},
                           kServiceTag, kVendorTagHeader, Text("OFER"), kMacB,
                           {0x00, 0x00, 0x00, 0x42}, Text("ABCDEFGHIJKLMNOP"),
                           {0x01, 0x00, 0x00, 0x00}, {0, 0, 0, 0}, {0, 0, 0, 0},
                           {255, 255, 255, 255}});

// The last 16 bytes of the payload, at frame offsets 82 to 97. Each member must hold exactly four
// bytes in wire order, because nothing here checks the sizes and a wrong one would shift the
// fields behind it.
struct Settings {
  Frame flags;
  Frame ip;
  Frame mask;
  Frame bcast;
};

// Only the Ethernet addresses and the settings vary. The MAC inside the payload stays kMacA
// whatever src is, which is what lets a test tell the sender's address from the device's own.
Frame OfferA(const Frame& dst, const Frame& src, const Settings& s) {
  return Cat({dst, src, {0x88, 0x63, 0x11, 0x07, 0x00, 0x00, 0x00, 0x4e}, kServiceTag,
              kVendorTagHeader, Text("OFER"), kMacA, {0x00, 0x12, 0xab, 0xcd},
              Text("FAR CHANT2"), Zeros(6), s.flags, s.ip, s.mask, s.bcast});
}

// The values kDeviceA is started with; its DHCP field "no" corresponds to four zero flag bytes.
const Settings kSettingsA = {{0, 0, 0, 0}, {198, 18, 1, 10}, {255, 255, 255, 0}, {198, 18, 1, 255}};

Frame OfferC() {
  // "QUIET" has 5 characters, so 11 zeros fill the 16-byte product field.
  return Cat({kWsMac0, kMacC, {0x88, 0x63, 0x11, 0x07, 0x00, 0x00, 0x00, 0x4e}, kServiceTag,
              kVendorTagHeader, Text("OFER"), kMacC, {0x00, 0xc0, 0xff, 0xee}, Text("QUIET"),
              Zeros(11), {0, 0, 0, 0}, {198, 18, 1, 30}, {255, 255, 255, 0}, {198, 18, 1, 255}});
}

// A STUP from adapter 0, without check sequence (98 bytes).
Frame Stup(const Frame& dst, uint8_t code, const Frame& mac, const Frame& serial,
           const char* product, size_t product_pad, const Settings& s) {
  // The length field is fixed at 0x4e = 78, which holds only if product and product_pad together
  // make 16 bytes: 10 + 6 for "FAR CHANT2", 5 + 11 for "QUIET". The MAC in the payload is separate
  // from dst so that a test can make the two disagree.
  return Cat({dst, kWsMac0, {0x88, 0x63, 0x11, code, 0x00, 0x00, 0x00, 0x4e}, kServiceTag,
              kVendorTagHeader, Text("STUP"), mac, serial, Text(product), Zeros(product_pad),
              s.flags, s.ip, s.mask, s.bcast});
}

// Differs from kSettingsA in all four fields, so an offer sent after an applied STUP shows whether
// each one was taken over.
const Settings kNewSettings = {{0x01, 0x00, 0x00, 0x00}, {198, 18, 1, 20}, {255, 255, 0, 0},
                               {198, 18, 255, 255}};

// ---- Capture helpers ----------------------------------------------------------------

// Incoming discovery and session frames only: what the library would see.
bool OnlyIncomingPppoe(pcap_t* capture) {
  // Without the direction setting, the frames a test injects on this same handle could be read
  // back as if they had been received. Both calls work on an activated capture, so this has to
  // come after activation. On failure the reason can be read with pcap_geterr.
  struct bpf_program program;
  if (pcap_setdirection(capture, PCAP_D_IN) != 0) return false;
  // Type 0x8864 is let through as well because one kind of junk offer carries it; with 0x8863
  // alone that frame would be missing from the count.
  if (pcap_compile(capture, &program, "ether proto 0x8863 or ether proto 0x8864", 1,
                   PCAP_NETMASK_UNKNOWN) != 0)
    return false;
  bool ok = pcap_setfilter(capture, &program) == 0;
  // Installing the filter does not leave the capture dependent on this program, so it is freed
  // whether or not that succeeded. When compilation fails there is nothing to free.
  pcap_freecode(&program);
  return ok;
}

// The time is taken when the test has read the frame, not when it was sent or captured, so checks
// on intervals need some tolerance.
struct Received {
  Frame bytes;
  std::chrono::steady_clock::time_point when;
};

// Reads until count frames arrived or timeout_ms passed.
std::vector<Received> Receive(pcap_t* capture, size_t count, int timeout_ms) {
  std::vector<Received> frames;
  // One deadline covers the whole call, so a steady trickle of frames cannot extend it. A test
  // that asks for one frame more than it expects waits the full time and thereby shows that no
  // extra frame came.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  Frame frame;
  while (frames.size() < count) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The remainder is cut to whole milliseconds, so less than one millisecond left ends the wait.
    // A timeout or a failed read returns the frames gathered so far; callers have to check the
    // size before indexing.
    if (left.count() <= 0 || !segment::ReadFrame(capture, static_cast<int>(left.count()), &frame))
      break;
    frames.push_back({frame, std::chrono::steady_clock::now()});
  }
  return frames;
}

bool Inject(pcap_t* capture, const Frame& frame) {
  // pcap_inject returns the number of bytes written or -1, so an error and a partial write both
  // count as failure.
  return pcap_inject(capture, frame.data(), frame.size()) == static_cast<int>(frame.size());
}

// The simulator's line whose hex field is exactly this frame, or "".
std::string LineFor(const std::vector<std::string>& lines, const std::string& prefix,
                    const Frame& frame) {
  // The hex field has to be the last one on the line. Matching the complete frame finds the right
  // line even when several have the same prefix, as long as the injected frames differ from one
  // another.
  const std::string tail = " hex=" + Hex(frame);
  for (const std::string& line : lines) {
    // The size check comes before the subtraction below, which would wrap around for a line
    // shorter than the tail.
    if (line.compare(0, prefix.size(), prefix) == 0 && line.size() >= tail.size() &&
        line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
      return line;
  }
  return "";
}

size_t CountLines(const std::vector<std::string>& lines, const std::string& prefix) {
  size_t count = 0;
  // Each comparison yields true or false and is added as 1 or 0.
  for (const std::string& line : lines) count += line.compare(0, prefix.size(), prefix) == 0;
  return count;
}

// One adapter with the simulator on its device end and a capture on its
// workstation end.
class SimulatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(seg_.ok()) << seg_.error();
    ASSERT_EQ(0, seg_.AddAdapter("198.18.0.1/24")) << seg_.error();
  }

  void Start(const std::vector<std::string>& args) {
    // The capture is opened before the simulator starts, so frames sent right after startup are
    // not missed; the PADI test depends on seeing number 1 first. It is opened once and kept when
    // a test starts several simulators in turn.
    if (ws_ == nullptr) {
      ws_ = seg_.OpenWsCapture(0);
      ASSERT_NE(nullptr, ws_) << seg_.error();
      ASSERT_TRUE(OnlyIncomingPppoe(ws_)) << pcap_geterr(ws_);
    }
    sim_ = seg_.StartSim(0, args);
    ASSERT_GE(sim_, 0) << seg_.error();
    // Keeps every started simulator for TearDown, while sim_ refers only to the latest one.
    started_.push_back(sim_);
  }

  // Every simulator ends cleanly on SIGTERM and complained of nothing (a
  // refused send or a sanitizer report would show on its standard error).
  void TearDown() override {
    for (int sim : started_) {
      // Stopping comes first, because the exit status is meaningful only once the process has
      // ended. A test may have stopped the simulator already, in which case this is a second stop
      // of the same number.
      seg_.StopSim(sim);
      EXPECT_EQ(0, seg_.SimExitStatus(sim));
      std::vector<std::string> errors = seg_.SimErrorLines(sim);
      // The message is evaluated only when the expectation fails, that is when there is at least
      // one line, so front() is not called on an empty vector.
      EXPECT_TRUE(errors.empty()) << errors.front();
    }
  }

  // Returns the bytes without their times. If the injection fails, the failure is recorded and the
  // result is empty, so the caller's size assertion ends the test. With a count above what should
  // arrive, timeout_ms becomes the length of the wait.
  std::vector<Frame> DiscAndReceive(size_t count, int timeout_ms = 3000) {
    std::vector<Frame> frames;
    if (!Inject(ws_, kDisc)) {
      ADD_FAILURE() << "inject: " << pcap_geterr(ws_);
      return frames;
    }
    for (Received& r : Receive(ws_, count, timeout_ms)) frames.push_back(r.bytes);
    return frames;
  }

  Segment seg_;
  pcap_t* ws_ = nullptr;
  int sim_ = -1;
  std::vector<int> started_;
};

// ---- Tests ----------------------------------------------------------------------------

TEST(ZmifsimSegmentTest, AnswersDiscWithOneGoldenOfferPerDevice) {
  Segment seg;
  ASSERT_TRUE(seg.ok()) << seg.error();
  ASSERT_EQ(0, seg.AddAdapter("198.18.0.1/24")) << seg.error();
  // The order of the --device arguments matters: the offers and their TX lines are expected in the
  // same order, A before B.
  int sim = seg.StartSim(0, {"--device", kDeviceA, "--device", kDeviceB});
  ASSERT_GE(sim, 0) << seg.error();

  // The workstation side as the library will use it: this thread inside
  // the workstation namespace, a capture opened there by name.
  ASSERT_TRUE(seg.Enter()) << seg.error();
  // The adapter name resolves here because the thread is inside the workstation namespace. The
  // same lookup after Leave must give 0, which shows that the thread really changed namespace both
  // ways.
  EXPECT_NE(0u, if_nametoindex("zmeth0"));
  char errbuf[PCAP_ERRBUF_SIZE] = "";
  pcap_t* capture = pcap_create("zmeth0", errbuf);
  ASSERT_NE(nullptr, capture) << errbuf;
  // Immediate mode hands over each frame as it arrives instead of collecting them in a buffer. It
  // must be set between create and activate; libpcap refuses it on an activated handle.
  pcap_set_immediate_mode(capture, 1);
  ASSERT_EQ(0, pcap_activate(capture)) << pcap_geterr(capture);
  ASSERT_EQ(0, pcap_setnonblock(capture, 1, errbuf)) << errbuf;
  ASSERT_TRUE(OnlyIncomingPppoe(capture));
  ASSERT_TRUE(Inject(capture, kDisc)) << pcap_geterr(capture);
  // Two offers are expected; asking for three uses up the whole 1500 ms and would catch a surplus
  // one.
  std::vector<Received> frames = Receive(capture, 3, 1500);
  pcap_close(capture);
  ASSERT_TRUE(seg.Leave()) << seg.error();
  EXPECT_EQ(0u, if_nametoindex("zmeth0"));

  ASSERT_EQ(2u, frames.size());
  EXPECT_EQ(Hex(kOfferA), Hex(frames[0].bytes));
  EXPECT_EQ(Hex(kOfferB), Hex(frames[1].bytes));

  // A frame can reach the capture before the simulator's line about it has been read, so the test
  // waits for both TX lines before it takes a copy of them.
  ASSERT_TRUE(seg.WaitForSimLines(sim, "TX OFER", 2, 2000));
  std::vector<std::string> lines = seg.SimLines(sim);
  EXPECT_EQ("READY zmdev0 02:00:00:00:02:00", lines.at(0));
  // len counts the check sequence, 98 + 4 = 102, while vlen is the vendor tag's length without the
  // identifier, 50 - 4 = 46.
  EXPECT_EQ("RX DISC dst=ff:ff:ff:ff:ff:ff src=02:00:00:00:01:00 type=8863 len=102 code=09 "
            "session=0000 fcs=yes vlen=46 action=answered hex=" + Hex(kDisc),
            lines.at(1));
  EXPECT_EQ("TX OFER dst=02:00:00:00:01:00 src=02:00:5e:10:00:01 len=98 mac=02:00:5e:10:00:01 "
            "serial=0012ABCD product=\"FAR CHANT2\" flags=00000000 ip=198.18.1.10 "
            "mask=255.255.255.0 bcast=198.18.1.255 hex=" + Hex(kOfferA),
            lines.at(2));
  // Flags are printed in wire order: the bytes 01 00 00 00 appear as 01000000, not as the number
  // 1. The product fills its 16 bytes and must be printed without running on into them.
  EXPECT_EQ("TX OFER dst=02:00:00:00:01:00 src=02:00:5e:10:00:02 len=98 mac=02:00:5e:10:00:02 "
            "serial=00000042 product=\"ABCDEFGHIJKLMNOP\" flags=01000000 ip=0.0.0.0 "
            "mask=0.0.0.0 bcast=255.255.255.255 hex=" + Hex(kOfferB),
            lines.at(3));
}

TEST_F(SimulatorTest, StupChangesLaterOffers) {
  Start({"--device", kDeviceA});
  const Frame stup = Stup(kMacA, 0x09, kMacA, {0x00, 0x12, 0xab, 0xcd}, "FAR CHANT2", 6, kNewSettings);
  ASSERT_TRUE(Inject(ws_, stup));
  // The line shows that the STUP was handled before the DISC goes out, so the offer that follows
  // must carry the new settings.
  ASSERT_TRUE(seg_.WaitForSimLine(sim_, "RX STUP", 3000));
  EXPECT_EQ("RX STUP dst=02:00:5e:10:00:01 src=02:00:00:00:01:00 type=8863 len=98 code=09 "
            "session=0000 fcs=no vlen=46 mac=02:00:5e:10:00:01 serial=0012ABCD "
            "product=\"FAR CHANT2\" flags=01000000 ip=198.18.1.20 mask=255.255.0.0 "
            "bcast=198.18.255.255 action=applied hex=" + Hex(stup),
            LineFor(seg_.SimLines(sim_), "RX STUP", stup));

  std::vector<Frame> frames = DiscAndReceive(1);
  ASSERT_EQ(1u, frames.size());
  // Product, serial and MAC stay as they were; only the last 16 bytes change.
  EXPECT_EQ(Hex(OfferA(kWsMac0, kMacA, kNewSettings)), Hex(frames[0]));
}

TEST_F(SimulatorTest, StupNotAddressedToTheDeviceChangesNothing) {
  struct Case {
    const char* name;
    Frame frame;
    const char* action;
  };
  const Frame serial_a = {0x00, 0x12, 0xab, 0xcd};
  // Each case spoils one condition of a STUP that would otherwise be applied: the Ethernet
  // destination, the MAC or serial in the payload, the PPPoE code, or the device's willingness.
  // All of them carry kNewSettings, so one applied by mistake would show in the offers at the end.
  const Case cases[] = {
      {"other Ethernet destination", Stup(kMacB, 0x09, kMacA, serial_a, "FAR CHANT2", 6, kNewSettings),
       "action=ignored why=no-such-device"},
      {"other payload MAC", Stup(kMacA, 0x09, kMacB, serial_a, "FAR CHANT2", 6, kNewSettings),
       "action=ignored why=no-such-device"},
      {"other serial", Stup(kMacA, 0x09, kMacA, {0x00, 0x12, 0xab, 0xce}, "FAR CHANT2", 6, kNewSettings),
       "action=ignored why=no-such-device"},
      {"PPPoE code of an offer", Stup(kMacA, 0x07, kMacA, serial_a, "FAR CHANT2", 6, kNewSettings),
       "action=ignored why=pppoe-code"},
      {"broadcast destination", Stup(kBroadcast, 0x09, kMacA, serial_a, "FAR CHANT2", 6, kNewSettings),
       "action=ignored why=no-such-device"},
      {"device that ignores STUP",
       Stup(kMacC, 0x09, kMacC, {0x00, 0xc0, 0xff, 0xee}, "QUIET", 11, kNewSettings),
       "action=ignored why=ignores-stup"},
  };
  Start({"--device", kDeviceA, "--device", kDeviceC});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Inject(ws_, c.frame));
  }
  // All cases are sent before any line is examined. This is possible because LineFor picks each
  // line by its frame's bytes, and the six frames differ.
  ASSERT_TRUE(seg_.WaitForSimLines(sim_, "RX STUP", sizeof cases / sizeof cases[0], 3000));
  std::vector<std::string> lines = seg_.SimLines(sim_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string line = LineFor(lines, "RX STUP", c.frame);
    ASSERT_NE("", line);
    // Including " hex=" pins the end of the reason, so a longer reason that merely begins with the
    // expected text would not pass.
    EXPECT_NE(std::string::npos, line.find(std::string(" ") + c.action + " hex=")) << line;
  }

  // The final check looks at behaviour rather than log lines: both devices must still offer the
  // settings they were started with.
  std::vector<Frame> frames = DiscAndReceive(2);
  ASSERT_EQ(2u, frames.size());
  EXPECT_EQ(Hex(kOfferA), Hex(frames[0]));
  EXPECT_EQ(Hex(OfferC()), Hex(frames[1]));
}

TEST_F(SimulatorTest, OffersPaddedToTheLongestFrames) {
  // 1514 bytes is a full 1500-byte Ethernet payload; 1513 one byte less.
  Start({"--device", std::string(kDeviceA) + ",size=1513", "--junk", "oversize"});
  std::vector<Frame> frames = DiscAndReceive(2);
  ASSERT_EQ(2u, frames.size());

  ASSERT_EQ(1514u, frames[0].size());
  // Offsets 14 to 19 are the PPPoE header. Its length 0x05d6 = 1494 is the frame size without the
  // 20 header bytes, 1514 - 20.
  EXPECT_EQ(Hex({0x11, 0x07, 0x00, 0x00, 0x05, 0xd6}), Hex(Frame(frames[0].begin() + 14, frames[0].begin() + 20)));
  // Offset 62 is the start of the serial. Device A's would begin 00 12, so these two bytes tell
  // the junk frame from a real offer of the same size.
  EXPECT_EQ(Hex({0xba, 0xd0}), Hex(Frame(frames[0].begin() + 62, frames[0].begin() + 64)));

  // A padded offer is the good offer with a bigger PPPoE length and an
  // AC-Cookie tag (0x0104) of 1411 bytes behind the vendor tag.
  ASSERT_EQ(1513u, frames[1].size());
  Frame expected = kOfferA;
  // The PPPoE length at offsets 18 and 19 becomes 0x05d5 = 1493 = 1513 - 20. The new tag accounts
  // for the growth: 98 + 4 + 1411 = 1513, and 1411 is 0x0583 in its own length field.
  expected[18] = 0x05;
  expected[19] = 0xd5;
  expected = Cat({expected, {0x01, 0x04, 0x05, 0x83}, Zeros(1411)});
  EXPECT_EQ(Hex(expected), Hex(frames[1]));
}

TEST_F(SimulatorTest, JunkFramesGoAheadOfTheGoodOffer) {
  struct Case {
    const char* kind;
    size_t len;
    size_t offset;
    Frame bytes;  // expected at offset
  };
  // Lengths follow from the 98-byte offer. Without the 24-byte service tag 74 remain; a name one
  // character shorter gives 97; three payload bytes instead of 46 give 52 + 3 = 55; an extra
  // 4-byte End-of-List tag gives 102 with PPPoE length 0x52 = 82. The truncated frame still claims
  // 78 bytes behind its header but has 60 - 20 = 40.
  const Case cases[] = {
      {"no-service", 74, 20, {0x01, 0x05, 0x00, 0x32}},
      {"wrong-service", 97, 22, Cat({{0x00, 0x13}, Text("ZELMOR DISCOVERY MA"), {0x01, 0x05}})},
      {"foreign-vendor", 98, 48, {0x00, 0x5a, 0x4c, 0x38}},
      {"short-vendor", 55, 44, Cat({{0x01, 0x05, 0x00, 0x07, 0x00, 0x5a, 0x4c, 0x37}, Text("OFE")})},
      {"wrong-code", 98, 52, Text("OFEX")},
      {"pppoe-code", 98, 14, {0x11, 0x09}},
      {"ethertype", 98, 12, {0x88, 0x64}},
      {"eol-first", 102, 18, {0x00, 0x52, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01}},
      {"tag-overrun", 98, 44, {0x01, 0x05, 0xff, 0xff}},
      {"truncated", 60, 18, {0x00, 0x4e}},
      {"runt", 17, 14, {0x11, 0x07, 0x00}},
      {"empty", 20, 14, {0x11, 0x07, 0x00, 0x00, 0x00, 0x00}},
      {"oversize", 1514, 18, {0x05, 0xd6}},
  };
  const size_t count = sizeof cases / sizeof cases[0];
  std::string kinds;
  // The kinds are passed in table order, and the frames are expected in that order too, so
  // frames[i] can be compared with cases[i].
  for (const Case& c : cases) kinds += std::string(kinds.empty() ? "" : ",") + c.kind;
  Start({"--device", kDeviceA, "--junk", kinds});

  std::vector<Frame> frames = DiscAndReceive(count + 1);
  ASSERT_EQ(count + 1, frames.size());
  for (size_t i = 0; i < count; i++) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.kind);
    const Frame& f = frames[i];
    // Must stay an ASSERT: the slices below would read past the end of a frame shorter than
    // expected.
    ASSERT_EQ(c.len, f.size());
    EXPECT_EQ(Hex(kWsMac0), Hex(Frame(f.begin(), f.begin() + 6)));  // to the requester
    EXPECT_EQ(Hex(c.bytes), Hex(Frame(f.begin() + c.offset, f.begin() + c.offset + c.bytes.size())));
  }
  EXPECT_EQ(Hex(kOfferA), Hex(frames[count]));
  // The good offer is sent last, so once its line is there the lines of the junk frames before it
  // are there as well and can be counted.
  ASSERT_TRUE(seg_.WaitForSimLine(sim_, "TX OFER", 2000));
  EXPECT_EQ(count, CountLines(seg_.SimLines(sim_), "TX JUNK kind="));
}

TEST_F(SimulatorTest, LateDeviceAnswersAfterTheOthers) {
  Start({"--device", std::string(kDeviceA) + ",late=1500", "--device", kDeviceB});
  ASSERT_TRUE(Inject(ws_, kDisc));
  std::vector<Received> frames = Receive(ws_, 2, 5000);
  ASSERT_EQ(2u, frames.size());
  EXPECT_EQ(Hex(kOfferB), Hex(frames[0].bytes));
  EXPECT_EQ(Hex(kOfferA), Hex(frames[1].bytes));
  // The order is the opposite of the --device order, because B does not wait for A. The bound is
  // 100 ms below the configured 1500, since the times are those of reading and can be slightly
  // closer together than the sendings.
  EXPECT_GE(frames[1].when - frames[0].when, std::chrono::milliseconds(1400));
}

// --timestamps: each TX line says, right after its kind, when its frame
// left, on the monotonic clock this test reads too.
TEST_F(SimulatorTest, TimestampsSayWhenEachFrameLeft) {
  Start({"--timestamps", "--device", kDeviceA, "--device", kDeviceB});
  // Taken before the DISC is injected, so it is a lower bound for each send time. The clock's time
  // since its epoch is converted to seconds as a double, the unit in which the at= field is read
  // below.
  const double before = std::chrono::duration<double>(
                            std::chrono::steady_clock::now().time_since_epoch()).count();
  ASSERT_TRUE(Inject(ws_, kDisc));
  ASSERT_EQ(2u, Receive(ws_, 2, 3000).size());
  ASSERT_TRUE(seg_.WaitForSimLines(sim_, "TX OFER", 2, 2000));
  // Taken only after both TX lines have arrived, which makes it an upper bound for the times in
  // them.
  const double after = std::chrono::duration<double>(
                           std::chrono::steady_clock::now().time_since_epoch()).count();
  double previous = 0;
  for (const std::string& line : seg_.SimLines(sim_)) {
    if (line.rfind("TX ", 0) != 0) continue;
    ASSERT_EQ(0u, line.find("TX OFER at=")) << line;
    // stod stops at the first character that cannot belong to the number, here the space before
    // the next field, so the rest of the line need not be cut off.
    const double at = std::stod(line.substr(std::strlen("TX OFER at=")));
    EXPECT_GE(at, before) << line;
    EXPECT_LE(at, after) << line;
    EXPECT_GE(at, previous) << "in sending order: " << line;
    previous = at;
    EXPECT_NE(std::string::npos, line.find(" dst=")) << "the other fields follow: " << line;
  }
}

// A caller that never reads the simulator's lines lets them go: nothing is
// kept, and its output is still read, so a simulator writing more than a
// pipe holds (eight searches of 30 devices, a line of some 400 bytes per
// offer: about 96 KiB) never blocks on it and answers the last search as
// the first.
TEST_F(SimulatorTest, LinesLetGoAreNotKeptAndTheSimulatorGoesOn) {
  Start({"--device", "VORTEX,00000001,02:00:5e:10:00:01,no,198.18.1.1,255.255.0.0,,count=30"});
  ASSERT_FALSE(seg_.SimLines(sim_).empty());  // its READY line
  seg_.LetGoSimLines(sim_);
  EXPECT_TRUE(seg_.SimLines(sim_).empty());
  for (int search = 0; search < 8; search++) {
    ASSERT_TRUE(Inject(ws_, kDisc)) << pcap_geterr(ws_);
    // Reading the full 30 offers after every DISC keeps leftovers of one search from being counted
    // in the next, and shows that the simulator was not stuck while writing its lines.
    ASSERT_EQ(30u, Receive(ws_, 30, 3000).size()) << "search " << search;
  }
  // Here the timeout is the wanted result: the offers have just been received, yet no line about
  // them may turn up.
  EXPECT_FALSE(seg_.WaitForSimLine(sim_, "TX OFER", 200));
  EXPECT_TRUE(seg_.SimLines(sim_).empty());
}

// every= spaces a device's repeated offers instead of sending them at once.
TEST_F(SimulatorTest, RepeatedOffersAreSpacedByEvery) {
  Start({"--device", std::string(kDeviceA) + ",repeat=3,every=300"});
  ASSERT_TRUE(Inject(ws_, kDisc));
  std::vector<Received> frames = Receive(ws_, 3, 3000);
  ASSERT_EQ(3u, frames.size());
  for (size_t i = 0; i < 3; i++) {
    EXPECT_EQ(Hex(kOfferA), Hex(frames[i].bytes));
    if (i > 0) {
      // The bound is 20 ms under the configured 300, to allow for varying delays in reading. There
      // is no upper bound, so a busy machine does not fail the test.
      EXPECT_GE(frames[i].when - frames[i - 1].when, std::chrono::milliseconds(280));
    }
  }
}

// count= stands for numbered devices: serial, MAC (with carry) and IP
// address one higher each, in that order, every other field the same.
TEST_F(SimulatorTest, CountPlaysNumberedDevices) {
  Start({"--device", "VORTEX,FFFFFFFE,02:00:5e:10:00:ff,no,198.18.1.254,255.255.0.0,,count=3"});
  ASSERT_TRUE(Inject(ws_, kDisc));
  std::vector<Received> frames = Receive(ws_, 4, 800);  // a fourth must not come
  ASSERT_EQ(3u, frames.size());
  const Frame kMacs[] = {{0x02, 0x00, 0x5e, 0x10, 0x00, 0xff},
                         {0x02, 0x00, 0x5e, 0x10, 0x01, 0x00},
                         {0x02, 0x00, 0x5e, 0x10, 0x01, 0x01}};
  const Frame kSerials[] = {{0xff, 0xff, 0xff, 0xfe}, {0xff, 0xff, 0xff, 0xff}, {0, 0, 0, 0}};
  const Frame kIps[] = {{198, 18, 1, 254}, {198, 18, 1, 255}, {198, 18, 2, 0}};
  for (size_t i = 0; i < 3; i++) {
    const Frame& f = frames[i].bytes;
    ASSERT_EQ(98u, f.size());
    EXPECT_EQ(Hex(kMacs[i]), Hex(Frame(f.begin() + 6, f.begin() + 12)));  // Ethernet source
    // The MAC in the payload has to count along with the Ethernet source checked above.
    EXPECT_EQ(Hex(kMacs[i]), Hex(Frame(f.begin() + 56, f.begin() + 62)));
    EXPECT_EQ(Hex(kSerials[i]), Hex(Frame(f.begin() + 62, f.begin() + 66)));
    EXPECT_EQ(Hex(kIps[i]), Hex(Frame(f.begin() + 86, f.begin() + 90)));
    EXPECT_EQ(Hex(Frame({255, 255, 0, 0, 198, 18, 255, 255})), Hex(Frame(f.begin() + 90, f.end())));
  }
}

TEST_F(SimulatorTest, AddressingOptions) {
  const Frame other = {0x02, 0x00, 0x00, 0x00, 0x09, 0x09};
  struct Case {
    const char* name;
    std::vector<std::string> args;
    size_t count;
    Frame dst;
    Frame src;
  };
  // The payload is the same in all the cases; only the number of offers and the two Ethernet
  // addresses change. In the last one the source is the device end's own address, while the
  // payload still names kMacA.
  const Case cases[] = {
      {"repeat", {"--device", kDeviceA, "--repeat", "2"}, 2, kWsMac0, kMacA},
      {"device repeat", {"--device", std::string(kDeviceA) + ",repeat=3"}, 3, kWsMac0, kMacA},
      {"broadcast offer", {"--device", kDeviceA, "--broadcast-offer"}, 1, kBroadcast, kMacA},
      {"device dst", {"--device", std::string(kDeviceA) + ",dst=02:00:00:00:09:09"}, 1, other, kMacA},
      {"adapter source", {"--device", kDeviceA, "--offer-src", "adapter"}, 1, kWsMac0, kDevMac0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(c.args);
    // One more frame than expected may arrive within the wait: none must.
    std::vector<Frame> frames = DiscAndReceive(c.count + 1, 1000);
    // Stopped before the next case starts its own simulator on the same adapter, or both would
    // answer the next DISC. The full wait above has also emptied the capture that the cases share.
    seg_.StopSim(sim_);
    ASSERT_EQ(c.count, frames.size());
    for (const Frame& f : frames) EXPECT_EQ(Hex(OfferA(c.dst, c.src, kSettingsA)), Hex(f));
  }
}

TEST_F(SimulatorTest, ForeignClientBroadcastsStandardPadi) {
  Start({"--padi-every", "100"});
  std::vector<Received> frames = Receive(ws_, 2, 3000);
  ASSERT_EQ(2u, frames.size());
  // The Host-Uniq value counts the PADIs from 1. PPPoE length 0x0c = 12 covers the 4-byte and the
  // 8-byte tag but not the padding: 20 + 12 + 28 = 60.
  for (uint8_t uniq = 1; uniq <= 2; uniq++) {
    // Empty Service-Name (any service), Host-Uniq, zero pad to 60 bytes.
    const Frame padi = Cat({kBroadcast, kDevMac0, {0x88, 0x63, 0x11, 0x09, 0x00, 0x00, 0x00, 0x0c},
                            {0x01, 0x01, 0x00, 0x00}, {0x01, 0x03, 0x00, 0x04, 0x00, 0x00, 0x00, uniq},
                            Zeros(28)});
    EXPECT_EQ(Hex(padi), Hex(frames[uniq - 1].bytes));
  }
  // With no device it does not answer DISC, but reports it.
  ASSERT_TRUE(Inject(ws_, kDisc));
  ASSERT_TRUE(seg_.WaitForSimLine(sim_, "RX DISC", 2000));
  EXPECT_NE(std::string::npos,
            LineFor(seg_.SimLines(sim_), "RX DISC", kDisc).find(" action=ignored why=no-devices "));
}

TEST_F(SimulatorTest, SurvivesMalformedFramesAndReportsThem) {
  struct Case {
    const char* name;
    Frame frame;
    const char* expected;  // the line starts with "RX <kind>" and holds this
  };
  // The PPPoE header without its two length bytes; each case supplies its own, true or false.
  const Frame head = {0x88, 0x63, 0x11, 0x09, 0x00, 0x00};
  const Frame disc_tags = Cat({kServiceTag, kVendorTagHeader, Text("DISC"), Zeros(42)});
  // The declared lengths are what is being tested. For example 0x20 = 32 covers the service tag's
  // 24 bytes and 8 more, while the vendor tag needs 54, hence tag-overrun; with a vendor tag of
  // length 4 the same 32 fits exactly, but there is no payload. A PPPoE length past the frame is
  // reported as a defect, yet the DISC is still answered because its tags are complete.
  const Case cases[] = {
      {"one byte of PPPoE header", Cat({kBroadcast, kWsMac0, {0x88, 0x63, 0x11}}),
       "RX BAD dst=ff:ff:ff:ff:ff:ff src=02:00:00:00:01:00 type=8863 len=15 why=short-pppoe-header"},
      {"PPPoE length past the frame", Cat({kBroadcast, kWsMac0, head, {0xff, 0xff}, disc_tags}),
       "RX DISC dst=ff:ff:ff:ff:ff:ff src=02:00:00:00:01:00 type=8863 len=98 code=09 session=0000 "
       "fcs=no vlen=46 defect=pppoe-length-past-frame action=answered"},
      {"Service-Name longer than the frame",
       Cat({kBroadcast, kWsMac0, head, {0x00, 0x4e}, {0x01, 0x01, 0xff, 0xf0}, Text("ZELMOR")}),
       "RX PADI dst=ff:ff:ff:ff:ff:ff src=02:00:00:00:01:00 type=8863 len=30 code=09 session=0000 "
       "fcs=no why=no-service defect=pppoe-length-past-frame"},
      {"vendor tag past the PPPoE length",
       Cat({kBroadcast, kWsMac0, head, {0x00, 0x20}, disc_tags}),
       "code=09 session=0000 fcs=no why=no-vendor defect=tag-overrun"},
      {"vendor identifier only",
       Cat({kBroadcast, kWsMac0, head, {0x00, 0x20}, kServiceTag, {0x01, 0x05, 0x00, 0x04, 0x00, 0x5a, 0x4c, 0x37}}),
       "why=no-vendor hex="},
      {"service name with a zero byte",
       Cat({kBroadcast, kWsMac0, head, {0x00, 0x4f}, {0x01, 0x01, 0x00, 0x15},
            Text("ZELMOR DISCOVERY MAC"), {0x00}, kVendorTagHeader, Text("DISC"), Zeros(42)}),
       "why=other-service service=\"ZELMOR DISCOVERY MAC\\x00\""},
      {"End-of-List first",
       Cat({kBroadcast, kWsMac0, head, {0x00, 0x52}, {0x00, 0x00, 0x00, 0x00}, disc_tags}),
       "why=no-service hex="},
      {"unknown payload code",
       Cat({kBroadcast, kWsMac0, head, {0x00, 0x4e}, kServiceTag, kVendorTagHeader, {'D', 'I', 0x00, 0x01},
            Zeros(42)}),
       "RX ZELMOR dst=ff:ff:ff:ff:ff:ff src=02:00:00:00:01:00 type=8863 len=98 code=09 "
       "session=0000 fcs=no vlen=46 pcode=0x44490001"},
      {"full-size DISC",
       Cat({kBroadcast, kWsMac0, head, {0x05, 0xd6}, disc_tags, {0x01, 0x04, 0x05, 0x84}, Zeros(1412)}),
       "RX DISC dst=ff:ff:ff:ff:ff:ff src=02:00:00:00:01:00 type=8863 len=1514 code=09 "
       "session=0000 fcs=no vlen=46 action=answered"},
  };
  Start({"--device", kDeviceA});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Inject(ws_, c.frame)) << pcap_geterr(ws_);
  }
  const size_t count = sizeof cases / sizeof cases[0];
  // The shorter prefix "RX " is needed because the cases are reported under different kinds, such
  // as BAD, PADI, DISC and ZELMOR.
  ASSERT_TRUE(seg_.WaitForSimLines(sim_, "RX ", count, 3000));
  std::vector<std::string> lines = seg_.SimLines(sim_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string line = LineFor(lines, "RX ", c.frame);
    EXPECT_NE(std::string::npos, line.find(c.expected)) << line;
  }
  // -1 stands for a simulator that is still running.
  EXPECT_EQ(-1, seg_.SimExitStatus(sim_)) << "the simulator ended";
  // Two of them were answerable DISCs; one more proper DISC still works.
  std::vector<Frame> frames = DiscAndReceive(3);
  ASSERT_EQ(3u, frames.size());
  for (const Frame& f : frames) EXPECT_EQ(Hex(kOfferA), Hex(f));
}

TEST_F(SimulatorTest, BadArgumentsAreNamed) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"--device", "FAR CHANT2,12AB,02:00:5e:10:00:01,no,198.18.1.10,255.255.255.0,"},
       "serial \"12AB\" is not 8 hexadecimal digits"},
      {{"--device", "ABCDEFGHIJKLMNOPQ,0012ABCD,02:00:5e:10:00:01,no,198.18.1.10,255.255.255.0,"},
       "product \"ABCDEFGHIJKLMNOPQ\" is longer than 16 characters"},
      {{"--device", "A,0012ABCD,02:00:5e:10:00,no,198.18.1.10,255.255.255.0,"}, "MAC \"02:00:5e:10:00\""},
      {{"--device", "A,0012ABCD,02:00:5e:10:00:01,maybe,198.18.1.10,255.255.255.0,"}, "DHCP \"maybe\""},
      {{"--device", "A,0012ABCD,02:00:5e:10:00:01,no,198.18.1.256,255.255.255.0,"}, "IP \"198.18.1.256\""},
      {{"--device", std::string(kDeviceA) + ",late=soon"}, "late \"soon\""},
      {{"--device", std::string(kDeviceA) + ",size=1515"}, "size \"1515\""},
      {{"--device", std::string(kDeviceA) + ",every=often"}, "every \"often\""},
      {{"--device", std::string(kDeviceA) + ",count=0"}, "count \"0\" is not a count from 1"},
      {{"--device", kDeviceA, "--junk", "nonsense"}, "unknown kind \"nonsense\""},
      {{"--device", kDeviceA, "--repeat", "0"}, "--repeat: \"0\""},
      {{}, "nothing to do"},
  };
  // StartSim is called directly instead of through Start, since it must fail: it returns -1, and
  // the exit status and the simulator's message are looked for in error(). Nothing is added to
  // started_, so TearDown has nothing to stop.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(-1, seg_.StartSim(0, c.args));
    EXPECT_NE(std::string::npos, seg_.error().find("exit status 2")) << seg_.error();
    EXPECT_NE(std::string::npos, seg_.error().find(c.message)) << seg_.error();
  }
}

TEST(ZmifsimSafetyTest, RefusesToRunOutsideANamedNamespace) {
  // A fresh unnamed namespace holds only a loopback adapter: even a
  // simulator that ignored the rule could reach nothing from there.
  int err_pipe[2];
  ASSERT_EQ(0, pipe(err_pipe));
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  // The child leaves through _exit, so it does not run the test program's exit handlers or flush
  // its copied output buffers. Codes 100 and 101 mark a failed unshare or execl and cannot be
  // mistaken for the expected status 1.
  if (pid == 0) {
    dup2(err_pipe[1], 2);
    if (unshare(CLONE_NEWNET) != 0) _exit(100);
    execl(ZMIFSIM_PATH, ZMIFSIM_PATH, "--interface", "lo", "--device", kDeviceA, (char*)nullptr);
    _exit(101);
  }
  // The parent has to close its copy of the write end, or the read loop would never see the end of
  // the pipe.
  close(err_pipe[1]);
  std::string errors;
  char buf[512];
  ssize_t n;
  while ((n = read(err_pipe[0], buf, sizeof buf)) > 0) errors.append(buf, static_cast<size_t>(n));
  close(err_pipe[0]);
  int status = 0;
  // Waiting comes after the pipe has been read to its end, so a child with much to say cannot
  // block on a full pipe while the parent waits for it.
  ASSERT_EQ(pid, waitpid(pid, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(1, WEXITSTATUS(status)) << errors;
  EXPECT_NE(std::string::npos, errors.find("refusing to send frames outside a named network namespace"))
      << errors;
}

// Returns the raw output, in which the callers search for names. If the command cannot be started
// the text is empty, and the check that the names are present then fails.
std::string NetnsList() {
  std::string text;
  FILE* pipe = popen("ip netns list", "r");
  if (pipe == nullptr) return text;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) text.append(buf, n);
  pclose(pipe);
  return text;
}

TEST(ZmifsimSegmentTest, SegmentsHaveOwnNamesAndLeaveNothingBehind) {
  // Declared outside the block so that the names outlive the two segments and can be looked up
  // after their destruction.
  std::vector<std::string> names;
  {
    Segment first;
    Segment second;
    ASSERT_TRUE(first.ok()) << first.error();
    ASSERT_TRUE(second.ok()) << second.error();
    ASSERT_EQ(0, first.AddAdapter(nullptr)) << first.error();
    ASSERT_EQ(1, first.AddAdapter("198.18.1.1/24")) << first.error();
    ASSERT_EQ(0, second.AddAdapter("198.18.0.1/24")) << second.error();
    names = {first.WsNetns(), first.DevNetns(0), first.DevNetns(1), second.WsNetns(),
             second.DevNetns(0)};
    for (size_t i = 0; i < names.size(); i++) {
      for (size_t j = i + 1; j < names.size(); j++) EXPECT_NE(names[i], names[j]);
    }
    // A segment's workstation ends share one namespace and are numbered there, while each device
    // end has a namespace to itself and can be called zmdev0 every time.
    EXPECT_EQ("zmeth1", first.WsIfName(1));
    EXPECT_EQ("zmdev0", first.DevIfName(1));
    const std::string listed = NetnsList();
    for (const std::string& name : names) EXPECT_NE(std::string::npos, listed.find(name)) << name;

    // A simulator ends with status 0 on SIGTERM; one still running when the
    // segment goes away is stopped by it.
    int stopped = first.StartSim(0, {"--device", kDeviceA});
    ASSERT_GE(stopped, 0) << first.error();
    ASSERT_GE(first.StartSim(1, {"--device", kDeviceB}), 0) << first.error();
    first.StopSim(stopped);
    EXPECT_EQ(0, first.SimExitStatus(stopped));
    EXPECT_TRUE(first.ok()) << first.error();
  }
  // The block has ended, so both segments are destroyed, including the one whose second simulator
  // was still running.
  const std::string listed = NetnsList();
  for (const std::string& name : names) EXPECT_EQ(std::string::npos, listed.find(name)) << name;
}

TEST(ZmifsimSegmentTest, WorkstationIsQuietAndHasItsAddresses) {
  Segment seg;
  ASSERT_TRUE(seg.ok()) << seg.error();
  ASSERT_EQ(0, seg.AddAdapter("198.18.0.1/24")) << seg.error();
  ASSERT_TRUE(seg.AddWsAddress(0, "198.18.2.1/16")) << seg.error();
  ASSERT_TRUE(seg.Enter()) << seg.error();
  // Per-namespace settings are read through the thread's namespace.
  char value[8] = "";
  // If the file cannot be opened, as on a kernel without IPv6, the check is skipped. A value of 1
  // means IPv6 is off on the adapter, so the kernel sends no IPv6 traffic of its own from it.
  int fd = open("/proc/sys/net/ipv6/conf/zmeth0/disable_ipv6", O_RDONLY);
  if (fd >= 0) {
    // Reading one byte less than the buffer holds keeps the terminating zero in place.
    ASSERT_GT(read(fd, value, sizeof value - 1), 0);
    close(fd);
    EXPECT_EQ('1', value[0]);
  }
  pcap_if_t* all = nullptr;
  char errbuf[PCAP_ERRBUF_SIZE] = "";
  // Has to run between Enter and Leave, because libpcap lists the adapters of the calling thread's
  // namespace.
  ASSERT_EQ(0, pcap_findalldevs(&all, errbuf)) << errbuf;
  int ipv4_entries = 0;
  for (pcap_if_t* dev = all; dev != nullptr; dev = dev->next) {
    if (std::strcmp(dev->name, "zmeth0") != 0) continue;
    for (pcap_addr_t* a = dev->addresses; a != nullptr; a = a->next) {
      // An adapter's list can also hold entries of other families, such as its link-layer address,
      // and entries without an address, so only AF_INET ones count. Two are expected: the address
      // given to AddAdapter and the one added by AddWsAddress.
      ipv4_entries += a->addr != nullptr && a->addr->sa_family == AF_INET;
    }
  }
  pcap_freealldevs(all);
  ASSERT_TRUE(seg.Leave()) << seg.error();
  EXPECT_EQ(2, ipv4_entries);
}

}  // namespace
