// The tools' text forms (src/textforms/textforms.h), which zmifctl, zmifsim
// and zmifsetup-agent's protocol read and write.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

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

// A host as --via names it: every part checked, so that none can reach
// ssh as an option or a shell as anything but a name.
TEST(TextForms, HostSpecs) {
  struct Case {
    const char* text;
    bool ok;
    const char* user;
    const char* host;
    int port;
    const char* label;
  };
  static const Case kCases[] = {
      {"site1", true, "", "site1", 0, "site1"},
      {"admin@site1.example.org", true, "admin", "site1.example.org", 0, "site1.example.org"},
      {"root@198.18.2.1:2222", true, "root", "198.18.2.1", 2222, "198.18.2.1"},
      {"jump-host_2:65535", true, "", "jump-host_2", 65535, "jump-host_2"},
      {"a.b@h", true, "a.b", "h", 0, "h"},
      {"[fe80::1]", true, "", "fe80::1", 0, "[fe80::1]"},
      {"ops@[2001:db8::7]:22", true, "ops", "2001:db8::7", 22, "[2001:db8::7]"},
      // Nothing that ssh would take as an option.
      {"-oProxyCommand=touch /tmp/x", false, "", "", 0, ""},
      {"-p", false, "", "", 0, ""},
      {"-l@site", false, "", "", 0, ""},
      {"user@-site", false, "", "", 0, ""},
      // Nothing a shell or ssh's own parsing gives a meaning.
      {"site;reboot", false, "", "", 0, ""},
      {"site name", false, "", "", 0, ""},
      {"site$HOME", false, "", "", 0, ""},
      {"a@b@site", false, "", "", 0, ""},
      {"@site", false, "", "", 0, ""},
      {"user@", false, "", "", 0, ""},
      {"", false, "", "", 0, ""},
      {".site", false, "", "", 0, ""},
      // Ports.
      {"site:0", false, "", "", 0, ""},
      {"site:022", false, "", "", 0, ""},
      {"site:65536", false, "", "", 0, ""},
      {"site:", false, "", "", 0, ""},
      {"site:22:23", false, "", "", 0, ""},
      {"site:2x", false, "", "", 0, ""},
      // IPv6 only in brackets, and only an address there.
      {"fe80::1", false, "", "", 0, ""},
      {"[fe80::1", false, "", "", 0, ""},
      {"[site1]", false, "", "", 0, ""},
      {"[fe80::1]x", false, "", "", 0, ""},
      {"[fe80::1]:", false, "", "", 0, ""},
  };
  for (const Case& c : kCases) {
    zmtools::RemoteHost remote;
    remote.host = "kept";
    EXPECT_EQ(c.ok, zmtools::ParseRemoteHost(c.text, &remote)) << c.text;
    if (!c.ok) {
      EXPECT_EQ("kept", remote.host) << c.text << ": untouched when refused";
      continue;
    }
    EXPECT_EQ(c.user, remote.user) << c.text;
    EXPECT_EQ(c.host, remote.host) << c.text;
    EXPECT_EQ(c.port, remote.port) << c.text;
    EXPECT_EQ(c.label, zmtools::HostLabel(remote)) << c.text;
  }
  std::string long_name(254, 'a');
  zmtools::RemoteHost remote;
  EXPECT_FALSE(zmtools::ParseRemoteHost(long_name, &remote));
  EXPECT_TRUE(zmtools::ParseRemoteHost(long_name.substr(1), &remote));
}

// An adapter is named with the host whose adapter it is, as zmifctl's
// interface column and the window's IP dialog name it.
TEST(TextForms, AdapterNameWithItsHost) {
  EXPECT_EQ("zmeth0", zmtools::AdapterName("", "zmeth0"));
  EXPECT_EQ("site1:zmeth0", zmtools::AdapterName("site1", "zmeth0"));
  EXPECT_EQ("[fe80::1]:zmeth0", zmtools::AdapterName("[fe80::1]", "zmeth0"));
}

// An ssh command's words, split as sh splits them but never run by one.
TEST(TextForms, CommandWords) {
  struct Case {
    const char* text;
    std::vector<std::string> words;  // empty: refused
    const char* error;               // a part of the refusal
  };
  static const Case kCases[] = {
      {"ssh", {"ssh"}, ""},
      {"  ssh   -F  /tmp/cfg\t-v\n", {"ssh", "-F", "/tmp/cfg", "-v"}, ""},
      {"ssh -F '/tmp/my config'", {"ssh", "-F", "/tmp/my config"}, ""},
      {"ssh -F \"/tmp/my config\"", {"ssh", "-F", "/tmp/my config"}, ""},
      {"ssh -F /tmp/my\\ config", {"ssh", "-F", "/tmp/my config"}, ""},
      {"ssh -o 'ProxyCommand=nc %h %p'", {"ssh", "-o", "ProxyCommand=nc %h %p"}, ""},
      {"a'b'\"c\"d", {"abcd"}, ""},
      {"ssh '' x", {"ssh", "", "x"}, ""},
      {"ssh \"\"", {"ssh", ""}, ""},
      {"'it''s'", {"its"}, ""},
      {"\"a \\\"quoted\\\" \\\\ word\"", {"a \"quoted\" \\ word"}, ""},
      {"\"back\\slash\"", {"back\\slash"}, ""},
      {"'no $HOME or `x` in here; | & ~'", {"no $HOME or `x` in here; | & ~"}, ""},
      {"ssh \\$HOME", {"ssh", "$HOME"}, ""},
      {"a\\\nb", {"ab"}, ""},
      {"ssh a~b a#b", {"ssh", "a~b", "a#b"}, ""},
      {"/usr/bin/ssh -F /tmp/c", {"/usr/bin/ssh", "-F", "/tmp/c"}, ""},
      // What a shell would act on is refused, not taken as text.
      {"ssh -F $HOME/cfg", {}, "'$'"},
      {"ssh -F \"$HOME/cfg\"", {}, "'$'"},
      {"ssh `cat x`", {}, "'`'"},
      {"ssh; rm -rf /", {}, "';'"},
      {"ssh | tee", {}, "'|'"},
      {"ssh && x", {}, "'&'"},
      {"ssh > log", {}, "'>'"},
      {"ssh < x", {}, "'<'"},
      {"(ssh)", {}, "'('"},
      {"ssh -F ~/cfg", {}, "'~'"},
      {"ssh #comment", {}, "'#'"},
      // Broken quoting, and nothing at all.
      {"ssh 'open", {}, "single quote"},
      {"ssh \"open", {}, "double quote"},
      {"ssh \\", {}, "backslash"},
      {"", {}, "no command"},
      {" \t\n", {}, "no command"},
  };
  for (const Case& c : kCases) {
    std::vector<std::string> words = {"kept"};
    std::string error;
    const bool ok = zmtools::SplitCommandWords(c.text, &words, &error);
    EXPECT_EQ(!c.words.empty(), ok) << c.text << ": " << error;
    if (ok) {
      EXPECT_EQ(c.words, words) << c.text;
    } else {
      EXPECT_EQ(std::vector<std::string>{"kept"}, words) << c.text;
      EXPECT_NE(std::string::npos, error.find(c.error)) << c.text << ": " << error;
    }
  }
}

}  // namespace
