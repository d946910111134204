// The tools' text forms (src/textforms/textforms.h), which zmifctl, zmifsim
// and zmifsetup-agent's protocol read and write.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "addrtext.h"
#include "devlink.h"
#include "textforms.h"

namespace {

TEST(TextForms, Ipv4) {
  struct Case {
    const char* text;
    bool ok;
    uint32_t address;
  };
  static const Case kCases[] = {
      {"0.0.0.0", true, 0},
      {"255.255.255.255", true, 0xffffffffu},
      {"198.18.0.10", true, 0xc612000au},
      {"10.1.0.9", true, 0x0a010009u},
      // inet_pton's rules: a leading zero is refused (others read it as octal).
      {"010.001.0.09", false, 0},
      {"198.018.0.1", false, 0},
      {"198.18.0.00", false, 0},
      {"0.10.100.200", true, 0x000a64c8u},
      {"1.2.3", false, 0},
      {"1.2.3.4.", false, 0},
      {"1.2.3.-4", false, 0},
      {"256.0.0.0", false, 0},
      {"1.2.3.", false, 0},
      {".1.2.3", false, 0},
      {"1.2.3.4 ", false, 0},
      {"1.2.3.+4", false, 0},
      {"", false, 0},
  };
  for (const Case& c : kCases) {
    uint32_t address = 0x5a5a5a5au;
    EXPECT_EQ(c.ok, zmtools::ParseIpv4(c.text, &address)) << c.text;
    if (c.ok) {
      EXPECT_EQ(c.address, address) << c.text;
    }
  }
  uint32_t address = 0;
  EXPECT_FALSE(zmtools::ParseIpv4(std::string("1.2.3.4\0", 8), &address)) << "a NUL inside";
  EXPECT_EQ("198.18.0.10", zmtools::FormatIpv4(0xc612000au));
  EXPECT_EQ("255.0.0.1", zmtools::FormatIpv4(0xff000001u));
}

TEST(TextForms, Netmask) {
  static const struct {
    uint32_t mask;
    bool ok;
  } kCases[] = {
      {0xffffffffu, true}, {0xffffff80u, true}, {0x80000000u, true}, {0xfffffffeu, true},
      {0x00000000u, false}, {0xfffeffffu, false}, {0x00000001u, false}, {0xff00ff00u, false},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.ok, zmtools::IsNetmask(c.mask)) << std::hex << c.mask;
}

TEST(TextForms, SerialAndMacAreNormalised) {
  std::string out;
  ASSERT_TRUE(zmtools::ParseSerial("a", &out));
  EXPECT_EQ("0000000A", out);
  ASSERT_TRUE(zmtools::ParseSerial("ffffFFFF", &out));
  EXPECT_EQ("FFFFFFFF", out);
  EXPECT_FALSE(zmtools::ParseSerial("0x12", &out));
  ASSERT_TRUE(zmtools::ParseMac("AA:bb:0C:dD:ee:FF", &out));
  EXPECT_EQ("aa:bb:0c:dd:ee:ff", out);
  EXPECT_FALSE(zmtools::ParseMac("aa:bb:cc:dd:ee:f", &out));
  EXPECT_FALSE(zmtools::ParseMac("aa:bb:cc:dd:ee:fff", &out));
  EXPECT_FALSE(zmtools::ParseMac("aabb:cc:dd:ee:ff:", &out));
}

// The tools refuse and accept the same dotted quads as the library's
// ipv4_from_text, which the checks before a set-up use.
TEST(TextForms, Ipv4RuleIsTheLibrarys) {
  static const char* const kTexts[] = {
      "198.18.0.1", "0.0.0.0",   "255.255.255.255", "10.0.100.200", "198.018.0.1",
      "010.1.1.1",  "1.1.1.00",  "256.1.1.1",       "1.1.1.1000",   "1.1.1",
      "1.1.1.1.1",  "1..1.1",    ".1.1.1",          "1.1.1.",       " 1.1.1.1",
      "1.1.1.1 ",   "+1.1.1.1",  "1.1.1.1/24",      "0x1.1.1.1",    "",
      "1.2.3.0009", "01.2.3.4",  "1.2.3.4\n",       "9999.1.1.1",   "1.2.3.-0",
  };
  for (const char* text : kTexts) {
    uint32_t ours = 1;
    uint32_t library = 1;
    const bool ok = zmtools::ParseIpv4(text, &ours);
    EXPECT_EQ(ok, ipv4_from_text(text, &library) == 0) << text;
    if (ok) {
      EXPECT_EQ(library, ours) << text;
    }
  }
}

// The tools and the window show text from the wire by the library's rule:
// the same bytes kept, the same replaced.
TEST(TextForms, SafeTextRuleIsTheLibrarys) {
  for (int byte = 1; byte < 256; byte++) {
    const std::string one(1, static_cast<char>(byte));
    char library[2];
    printable_text(library, sizeof library, one.c_str(), one.size());
    EXPECT_EQ(std::string(library), zmtools::SafeText(one)) << "byte " << byte;
  }
}

TEST(TextForms, MacBytesAndSeparators) {
  zmtools::Mac mac{};
  ASSERT_TRUE(zmtools::ParseMac("02-00-5E-10-00-0a", &mac));
  EXPECT_EQ((zmtools::Mac{0x02, 0x00, 0x5e, 0x10, 0x00, 0x0a}), mac);
  EXPECT_EQ("02:00:5e:10:00:0a", zmtools::FormatMac(mac));
  static const char* const kRefused[] = {
      "02:00-5e:10:00:0a",  // two kinds of separator
      "02.00.5e.10.00.0a", "02:00:5e:10:00:0g", "02:00:5e:10:00:0a:", " 2:00:5e:10:00:0a",
      // What a number reader would take for the last octet.
      "02:00:5e:10:00: a", "02:00:5e:10:00:+a", "02:00:5e:10:00:-1",
  };
  for (const char* text : kRefused) {
    zmtools::Mac kept{1, 2, 3, 4, 5, 6};
    EXPECT_FALSE(zmtools::ParseMac(text, &kept)) << text;
    EXPECT_EQ((zmtools::Mac{1, 2, 3, 4, 5, 6}), kept) << text;
  }
}

TEST(TextForms, SerialsAndSafeText) {
  uint32_t serial = 0;
  ASSERT_TRUE(zmtools::ParseSerial("12abCD", &serial));
  EXPECT_EQ(0x12abcdu, serial);
  EXPECT_EQ("0012ABCD", zmtools::FormatSerial(serial));
  EXPECT_FALSE(zmtools::ParseSerial("123456789", &serial));
  EXPECT_FALSE(zmtools::ParseSerial("", &serial));
  EXPECT_EQ(0x12abcdu, serial);
  EXPECT_EQ("a?b?c~", zmtools::SafeText(std::string("a\x1b" "b\xff" "c~")));
}

}  // namespace
