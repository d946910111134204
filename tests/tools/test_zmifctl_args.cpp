// zmifctl's command line: what it accepts, in which forms it stores the
// values, and that every refusal names the bad word.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "args.h"
#include "commands.h"

namespace {

using zmifctl::Command;
using zmifctl::Format;
using zmifctl::Options;

// Forwards to the parser under test. The words start at the command line's first argument, without
// the program name. On refusal the result is false and the message is in error, so tests stream
// error into their assertions to show why a line was not taken.
bool Parse(const std::vector<std::string>& args, Options* options, std::string* error) {
  return zmifctl::ParseArguments(args, options, error);
}

// Pins the values a record holds when only the command word was given. Changing a default in the
// parser means changing it here and in the tables below that repeat 5000 and 16.
TEST(ZmifctlArgs, BareScanHasTheDefaults) {
  Options o;
  std::string error;
  ASSERT_TRUE(Parse({"scan"}, &o, &error)) << error;
  EXPECT_EQ(Command::kScan, o.command);
  EXPECT_EQ(Format::kTable, o.format);
  // The option is written in seconds but stored in milliseconds, so the default of 5 seconds reads
  // 5000.
  EXPECT_EQ(5000, o.quiet_ms);
  EXPECT_TRUE(o.interfaces.empty());
  EXPECT_FALSE(o.watch);
  EXPECT_FALSE(o.verbose);
  // One expectation covers all four filters, so a failure says that some filter is set but not
  // which one.
  EXPECT_TRUE(o.filter.product.empty() && o.filter.serial.empty() && o.filter.mac.empty() &&
              o.filter.ip.empty());
}

// The command word comes after two options here. The parser therefore has to know that --interface
// takes the next word, or it would read zmeth0 as the command.
TEST(ZmifctlArgs, OptionsStandAnywhereAndInterfacesRepeat) {
  Options o;
  std::string error;
  ASSERT_TRUE(Parse({"--interface", "zmeth0", "-v", "scan", "--json", "-i", "zmeth1",
                     "--interface=zmeth0", "--quiet-time", "0.25"},
                    &o, &error))
      << error;
  EXPECT_EQ(Command::kScan, o.command);
  EXPECT_EQ(Format::kJson, o.format);
  // The interface is given three times, as zmeth0, zmeth1 and zmeth0 again. The repeat is dropped
  // and the order of first mention is kept.
  EXPECT_EQ((std::vector<std::string>{"zmeth0", "zmeth1"}), o.interfaces);
  // 0.25 seconds times 1000 is 250 milliseconds.
  EXPECT_EQ(250, o.quiet_ms);
  EXPECT_TRUE(o.verbose);
}

// --via and the options of the ssh connection go with every command, and
// are kept as written once checked.
TEST(ZmifctlArgs, ViaAndItsConnection) {
  // An empty string in an expected field means the option was not given, and the record must then
  // hold an empty string too.
  struct Case {
    std::vector<std::string> args;
    const char* via;
    const char* ssh_command;
    const char* remote_agent;
  };
  // The quotes in the ssh command are still there in the expected value. Parsing checks that the
  // text can be split into words but stores the text itself, not the words.
  static const Case kCases[] = {
      {{"scan"}, "", "", ""},
      {{"--via", "site1", "scan"}, "site1", "", ""},
      {{"interfaces", "--via=admin@198.18.2.1:2222", "--json"}, "admin@198.18.2.1:2222", "", ""},
      {{"set", "--serial", "1", "--dhcp", "--via", "[fe80::1]:22", "--ssh-command",
        "ssh -F '/tmp/my config'", "--remote-agent", "/opt/zm/zmifsetup-agent"},
       "[fe80::1]:22", "ssh -F '/tmp/my config'", "/opt/zm/zmifsetup-agent"},
      {{"apply", "plan.csv", "--via", "site1", "--dry-run"}, "site1", "", ""},
  };
  for (const Case& c : kCases) {
    // A fresh record for each row, so that a value left from one row cannot satisfy the next.
    Options o;
    std::string error;
    // ASSERT leaves the whole test at the first row that does not parse, since comparing the
    // fields of a refused line would only add noise.
    ASSERT_TRUE(Parse(c.args, &o, &error)) << c.args[0] << ": " << error;
    EXPECT_EQ(c.via, o.via) << c.args[0];
    EXPECT_EQ(c.ssh_command, o.ssh_command) << c.args[0];
    EXPECT_EQ(c.remote_agent, o.remote_agent) << c.args[0];
  }
}

// Several sites: --via with a comma-separated list, or --sites FILE, and
// --parallel; each host kept as written.  One host without a comma stays
// the single --via it always was.
TEST(ZmifctlArgs, SitesAndParallel) {
  // The hosts end up in one place only: a list with a comma fills sites and leaves via empty, a
  // lone host fills via and leaves sites empty, and --sites fills sites_file, whose contents are
  // not read into sites here.
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> sites;
    const char* sites_file;
    const char* via;
    int parallel;
    // What ForSites must answer for the parsed record: true for a host list or a sites file, false
    // for no host or a single one.
    bool for_sites;
  };
  // Without --parallel the value is 16, and 256 is the largest one taken. The last row shows that
  // --parallel beside a single --via is accepted and stored although ForSites stays false. With no
  // host at all it is refused, as kBadCases has it.
  static const Case kCases[] = {
      {{"scan"}, {}, "", "", 16, false},
      {{"scan", "--via", "site1"}, {}, "", "site1", 16, false},
      {{"scan", "--via", "site1,admin@198.18.2.1:2222,[fe80::1]:22"},
       {"site1", "admin@198.18.2.1:2222", "[fe80::1]:22"}, "", "", 16, true},
      {{"interfaces", "--via=a,b", "--parallel", "2"}, {"a", "b"}, "", "", 2, true},
      {{"--sites", "fleet.txt", "scan", "--parallel=256"}, {}, "fleet.txt", "", 256, true},
      {{"apply", "plan.csv", "--sites", "-", "--ssh-command", "ssh -F c", "--remote-agent",
        "/opt/agent"},
       {}, "-", "", 16, true},
      {{"scan", "--via", "a", "--parallel", "3"}, {}, "", "a", 3, false},
  };
  for (const Case& c : kCases) {
    Options o;
    std::string error;
    std::string line;
    // Joins the words into one line, used only to tell in a failure message which row it was.
    for (const std::string& a : c.args) line += a + " ";
    ASSERT_TRUE(Parse(c.args, &o, &error)) << line << ": " << error;
    EXPECT_EQ(c.sites, o.sites) << line;
    EXPECT_EQ(c.sites_file, o.sites_file) << line;
    EXPECT_EQ(c.via, o.via) << line;
    EXPECT_EQ(c.parallel, o.parallel) << line;
    EXPECT_EQ(c.for_sites, zmifctl::ForSites(o)) << line;
  }
}

// Filters are kept as written, as the window keeps its fields: the
// library's rule reads them (a part of a field, any case, any MAC form).
TEST(ZmifctlArgs, ScanFiltersAreKeptAsWritten) {
  // The four filters a row may set. Those it does not set must stay empty, so a value that lands
  // in the wrong field fails twice.
  struct Case {
    std::vector<std::string> args;
    const char* product;
    const char* serial;
    const char* mac;
    const char* ip;
  };
  // Partial values such as e000318 or 00:0a pass here because scan filters match parts. The set
  // command is stricter: it needs a whole MAC address, and it rewrites what it stores.
  const Case kCases[] = {
      {{"--product=ZELMOR ONSET", "--serial", "0012ab34", "--mac", "02:00:5E:10:00:0A"},
       "ZELMOR ONSET", "0012ab34", "02:00:5E:10:00:0A", ""},
      {{"--serial", "e000318"}, "", "e000318", "", ""},
      {{"--mac", "02-00-5e-10-00-05"}, "", "", "02-00-5e-10-00-05", ""},
      {{"--serial=1", "--mac=00:0a"}, "", "1", "00:0a", ""},
      {{"--ip", "198.18.0.0/24", "--product", "chant"}, "chant", "", "", "198.18.0.0/24"},
      {{"--ip=198.18"}, "", "", "", "198.18"},
  };
  for (const Case& c : kCases) {
    Options o;
    std::string error;
    // Each row runs behind --csv and --watch, which also shows that filters combine with an output
    // format and with watching.
    std::vector<std::string> args = {"scan", "--csv", "--watch"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ASSERT_TRUE(Parse(args, &o, &error)) << c.args[0] << ": " << error;
    EXPECT_EQ(Format::kCsv, o.format);
    EXPECT_TRUE(o.watch);
    EXPECT_EQ(c.product, o.filter.product) << c.args[0];
    EXPECT_EQ(c.serial, o.filter.serial) << c.args[0];
    EXPECT_EQ(c.mac, o.filter.mac) << c.args[0];
    EXPECT_EQ(c.ip, o.filter.ip) << c.args[0];
  }
}

// The same record serves both parses. The first must leave all false, the second must set it.
TEST(ZmifctlArgs, InterfacesHidePseudoAdaptersUnlessAll) {
  Options o;
  std::string error;
  ASSERT_TRUE(Parse({"interfaces"}, &o, &error)) << error;
  EXPECT_FALSE(o.all);
  ASSERT_TRUE(Parse({"interfaces", "--all", "--csv"}, &o, &error)) << error;
  EXPECT_TRUE(o.all);
  EXPECT_EQ(Format::kCsv, o.format);
}

// Every way getopt_long lets an option be written reaches the same record.
TEST(ZmifctlArgs, OptionSpellings) {
  // Each row spells out the whole expected record, so an option read wrongly shows up even when
  // the command itself was recognised.
  struct Case {
    std::vector<std::string> args;
    Command command;
    std::vector<std::string> interfaces;
    bool verbose;
    Format format;
    int quiet_ms;
  };
  using V = std::vector<std::string>;
  // A short name for the interface list that most of the rows expect.
  const V kEth0 = {"eth0"};
  // In a bundle the letters are read in turn: in -vieth0 the v takes no value, so reading goes on
  // to i, which takes the rest, eth0. A long option may be cut short while only one option fits,
  // so --quiet=2 gives 2000 ms. A new option that also starts with --inter, --js or --quiet would
  // make these rows ambiguous. Repeating -v is allowed, unlike --dry-run, which is refused when
  // given twice.
  const Case kCases[] = {
      {{"scan", "-i", "eth0"}, Command::kScan, kEth0, false, Format::kTable, 5000},
      {{"scan", "-ieth0"}, Command::kScan, kEth0, false, Format::kTable, 5000},
      {{"scan", "--interface", "eth0"}, Command::kScan, kEth0, false, Format::kTable, 5000},
      {{"scan", "--interface=eth0"}, Command::kScan, kEth0, false, Format::kTable, 5000},
      {{"-vi", "eth0", "scan"}, Command::kScan, kEth0, true, Format::kTable, 5000},
      {{"-vieth0", "scan"}, Command::kScan, kEth0, true, Format::kTable, 5000},
      {{"scan", "-vv"}, Command::kScan, {}, true, Format::kTable, 5000},
      {{"--inter=eth0", "scan"}, Command::kScan, kEth0, false, Format::kTable, 5000},  // abbreviated
      {{"scan", "--js", "--quiet=2"}, Command::kScan, {}, false, Format::kJson, 2000},
      {{"scan", "--quiet-time=0.5", "--csv"}, Command::kScan, {}, false, Format::kCsv, 500},
      {{"--verbose", "interfaces", "--json"}, Command::kInterfaces, {}, true, Format::kJson, 5000},
      {{"-i", "-v", "scan"}, Command::kScan, {"-v"}, false, Format::kTable, 5000},  // a value, not -v
      {{"--", "scan"}, Command::kScan, {}, false, Format::kTable, 5000},
      {{"-v", "--", "interfaces"}, Command::kInterfaces, {}, true, Format::kTable, 5000},
      {{"-i", "eth1", "scan", "-ieth0", "--interface=eth1"}, Command::kScan, {"eth1", "eth0"},
       false, Format::kTable, 5000},
  };
  for (const Case& c : kCases) {
    Options o;
    std::string error;
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    ASSERT_TRUE(Parse(c.args, &o, &error)) << line << "-> " << error;
    EXPECT_EQ(c.command, o.command) << line;
    EXPECT_EQ(c.interfaces, o.interfaces) << line;
    EXPECT_EQ(c.verbose, o.verbose) << line;
    EXPECT_EQ(c.format, o.format) << line;
    EXPECT_EQ(c.quiet_ms, o.quiet_ms) << line;
  }
}

// The parser starts afresh each time: a refused bundle leaves nothing
// behind for the next call (getopt_long keeps its place between calls).
TEST(ZmifctlArgs, EachParseStartsAfresh) {
  // The record and the error string are shared by both calls on purpose, so that anything the
  // refused call left behind would show in the second.
  Options o;
  std::string error;
  // The v in the bundle is accepted before the x is refused, so parsing stops in the middle of a
  // word.
  EXPECT_FALSE(Parse({"scan", "-vx"}, &o, &error));
  EXPECT_NE(std::string::npos, error.find("unknown option '-x'")) << error;
  // This line starts with a bundle as well. A parser still holding its place in the earlier -vx
  // would misread it.
  ASSERT_TRUE(Parse({"-vi", "eth0", "scan"}, &o, &error)) << error;
  EXPECT_EQ((std::vector<std::string>{"eth0"}), o.interfaces);
  EXPECT_TRUE(o.verbose);
}

#ifndef _WIN32  // POSIXLY_CORRECT is the GNU C library's
// POSIXLY_CORRECT would stop a plain getopt_long at the command word.
TEST(ZmifctlArgs, OptionsAfterTheCommandWhateverTheEnvironment) {
  // The last argument makes setenv replace a value that is already there, so the test does not
  // depend on the caller's environment.
  setenv("POSIXLY_CORRECT", "1", 1);
  Options o;
  std::string error;
  // The result is kept rather than asserted at once, because ASSERT returns from the test on
  // failure and the variable would then stay set for the tests that run after it in this process.
  bool parsed = Parse({"scan", "--json", "-i", "eth0"}, &o, &error);
  unsetenv("POSIXLY_CORRECT");
  ASSERT_TRUE(parsed) << error;
  EXPECT_EQ(Format::kJson, o.format);
  EXPECT_EQ((std::vector<std::string>{"eth0"}), o.interfaces);
}
#endif

TEST(ZmifctlArgs, IpWithPrefixGivesTheMask) {
  struct Case {
    const char* ip;
    const char* address;
    const char* mask;
  };
  // The prefix counts the leading one bits of the mask. For /30 the last octet has six of them,
  // 128+64+32+16+8+4 = 252. The rows reach both ends of the accepted range, 1 and 32, while /0 and
  // /33 are among the refusals in kBadCases.
  static const Case kCases[] = {
      {"198.18.0.20/24", "198.18.0.20", "255.255.255.0"},
      {"10.1.2.3/8", "10.1.2.3", "255.0.0.0"},
      {"198.18.0.5/30", "198.18.0.5", "255.255.255.252"},
      {"198.18.0.5/32", "198.18.0.5", "255.255.255.255"},
      {"128.0.0.1/1", "128.0.0.1", "128.0.0.0"},
  };
  for (const Case& c : kCases) {
    Options o;
    std::string error;
    ASSERT_TRUE(Parse({"set", "--serial", "1", "--ip", c.ip}, &o, &error)) << c.ip << ": " << error;
    EXPECT_EQ(c.address, o.ip) << c.ip;
    EXPECT_EQ(c.mask, o.netmask) << c.ip;
    // The parser does not work out a broadcast address from the prefix. An empty field means that
    // none was given.
    EXPECT_TRUE(o.broadcast.empty()) << c.ip;
  }
  Options o;
  std::string error;
  ASSERT_TRUE(Parse({"set", "--serial", "1", "--ip=198.18.0.20/25", "--broadcast", "198.18.0.127",
                     "--force"},
                    &o, &error))
      << error;
  EXPECT_EQ("255.255.255.128", o.netmask);
  EXPECT_EQ("198.18.0.127", o.broadcast);
  EXPECT_TRUE(o.force);
}

// Unlike the scan filters, the values for set are rewritten into one form: the serial number is
// padded with zeros to eight digits in upper case, and the MAC address becomes lower case with
// colons.
TEST(ZmifctlArgs, SetValuesAreStoredInTheLibrarysForms) {
  Options o;
  std::string error;
  ASSERT_TRUE(Parse({"set", "--serial", "12abcd", "--mac", "02:00:5E:10:00:0A", "--ip",
                     "10.1.0.9", "--mask", "255.255.255.128", "--broadcast", "10.1.0.127",
                     "--settle", "0"},
                    &o, &error))
      << error;
  EXPECT_EQ(Command::kSet, o.command);
  EXPECT_EQ("0012ABCD", o.serial);
  EXPECT_EQ("02:00:5e:10:00:0a", o.mac);
  EXPECT_FALSE(o.dhcp);
  EXPECT_EQ("10.1.0.9", o.ip);
  EXPECT_EQ("255.255.255.128", o.netmask);
  EXPECT_EQ("10.1.0.127", o.broadcast);
  // Zero is a valid settle time, meaning no wait, whereas --quiet-time refuses zero.
  EXPECT_EQ(0, o.settle_ms);
  EXPECT_FALSE(o.force);
}

// With --dhcp the address fields stay empty, and the serial number alone is enough to name the
// device. The MAC address is optional.
TEST(ZmifctlArgs, SetDhcpNeedsNoAddress) {
  Options o;
  std::string error;
  ASSERT_TRUE(Parse({"set", "--dhcp", "--serial", "0012ABCD"}, &o, &error)) << error;
  EXPECT_TRUE(o.dhcp);
  EXPECT_EQ("0012ABCD", o.serial);
  EXPECT_TRUE(o.mac.empty());
  EXPECT_TRUE(o.ip.empty());
  EXPECT_EQ(5000, o.settle_ms);
}

TEST(ZmifctlArgs, HelpAndVersionNeedNoCommand) {
  struct Case {
    std::vector<std::string> args;
    bool help, version;
  };
  // Three rows have no command word, and the last one joins --csv with --json, which is refused on
  // an ordinary scan. Asking for help or the version therefore has to win over these checks.
  static const Case kCases[] = {
      {{"--help"}, true, false},
      {{"-h"}, true, false},
      {{"-V"}, false, true},
      {{"set", "--version"}, false, true},  // set's own checks are skipped
      {{"scan", "--help", "--csv", "--json"}, true, false},
  };
  for (const Case& c : kCases) {
    Options o;
    std::string error;
    ASSERT_TRUE(Parse(c.args, &o, &error)) << c.args[0] << ": " << error;
    EXPECT_EQ(c.help, o.help) << c.args[0];
    EXPECT_EQ(c.version, o.version) << c.args[0];
  }
}

// After the double dash a word that starts with dashes is an ordinary word. The first parse still
// finds its command there. In the second, --json becomes an extra word, which scan does not take.
TEST(ZmifctlArgs, DoubleDashEndsTheOptions) {
  Options o;
  std::string error;
  ASSERT_TRUE(Parse({"--json", "--", "scan"}, &o, &error)) << error;
  EXPECT_EQ(Command::kScan, o.command);
  EXPECT_FALSE(Parse({"scan", "--", "--json"}, &o, &error));
  EXPECT_NE(std::string::npos, error.find("'--json'")) << error;
}

// apply takes its plan as the word after it, options anywhere around.
TEST(ZmifctlArgs, ApplyTakesAPlanAndItsOptions) {
  // One record goes through all four parses below, and each block checks the fields that its own
  // command line sets.
  Options o;
  std::string error;
  ASSERT_TRUE(Parse({"apply", "plan.csv"}, &o, &error)) << error;
  EXPECT_EQ(Command::kApply, o.command);
  EXPECT_EQ("plan.csv", o.plan);
  EXPECT_EQ(Format::kTable, o.format);
  EXPECT_FALSE(o.dry_run);
  EXPECT_FALSE(o.force);
  EXPECT_EQ(5000, o.settle_ms);

  // The single dash is taken as the plan, not as an option, even with --json between it and the
  // command word. Options stand on both sides of the command here.
  ASSERT_TRUE(Parse({"--dry-run", "-i", "zmeth0", "apply", "--json", "-", "--force", "--settle",
                     "0.5", "--quiet-time", "2"},
                    &o, &error))
      << error;
  EXPECT_EQ("-", o.plan);
  EXPECT_EQ(Format::kJson, o.format);
  EXPECT_TRUE(o.dry_run);
  EXPECT_TRUE(o.force);
  // Both times go from seconds to milliseconds, 0.5 to 500 and 2 to 2000, and each must land in
  // its own field.
  EXPECT_EQ(500, o.settle_ms);
  EXPECT_EQ(2000, o.quiet_ms);
  EXPECT_EQ((std::vector<std::string>{"zmeth0"}), o.interfaces);

  // A plan whose name looks like an option follows "--".
  ASSERT_TRUE(Parse({"apply", "--", "--odd.csv"}, &o, &error)) << error;
  EXPECT_EQ("--odd.csv", o.plan);
  // The set command takes --json but not --csv, which kBadCases lists as refused for it.
  ASSERT_TRUE(Parse({"set", "--serial", "1", "--dhcp", "--json"}, &o, &error)) << error;
  EXPECT_EQ(Format::kJson, o.format);
}

// One command line that must be refused, with the words its error has to hold.
struct BadCase {
  std::vector<std::string> args;
  const char* message_part;  // the error must contain it
};

// Rows that differ by a little mark the edges: 3600.001 seconds is one millisecond over the limit,
// and the 16-character interface name is one longer than Linux allows. The rows for --s and --se
// list the matching options in full, so a new option starting with those letters changes the
// expected text. The same value can fail for one command and pass for another: a partial MAC
// address is a filter for scan but an error for set.
static const BadCase kBadCases[] = {
    {{}, "no command"},
    {{"list"}, "unknown command 'list'"},
    {{"scan", "extra"}, "unexpected word 'extra'"},
    {{"scan", "interfaces"}, "unexpected word 'interfaces'"},
    {{"scan", "--jsn"}, "unknown option '--jsn'"},
    {{"scan", "--jsn=1"}, "unknown option '--jsn'"},
    {{"scan", "-x"}, "unknown option '-x'"},
    {{"scan", "-vx"}, "unknown option '-x'"},
    {{"scan", "--json", "-xv"}, "unknown option '-x'"},  // inside a bundle after a long option
    {{"scan", "--verbose=1"}, "--verbose takes no value"},
    {{"scan", "--help=1"}, "--help takes no value"},
    {{"scan", "--s", "1"}, "ambiguous option '--s' (--serial, --settle, --ssh-command, --sites)"},
    {{"scan", "--se", "1"}, "ambiguous option '--se' (--serial, --settle)"},
    {{"scan", "--json", "--csv"}, "--json and --csv"},
    {{"scan", "--json=yes"}, "--json takes no value"},
    {{"scan", "--js=yes"}, "--json takes no value"},
    {{"scan", "--product"}, "--product needs a value"},
    {{"scan", "--pro"}, "--product needs a value"},
    {{"scan", "-i"}, "option -i needs a value"},
    {{"scan", "-vi"}, "option -i needs a value"},
    {{"scan", "--interface"}, "option --interface needs a value"},
    {{"scan", "--product="}, "--product ''"},
    {{"scan", "--serial", "0012ABCDE"}, "--serial '0012ABCDE': not a serial number"},
    {{"scan", "--serial", "0x12"}, "--serial '0x12'"},
    {{"scan", "--serial", "12 34"}, "--serial '12 34': not a serial number or a part of one"},
    {{"scan", "--mac", "02:00:5e:10:00:0a:0b"},
     "--mac '02:00:5e:10:00:0a:0b': not a MAC address or a part of one"},
    {{"scan", "--mac", "02_00"}, "--mac '02_00'"},
    {{"scan", "--mac", "zz"}, "--mac 'zz'"},
    {{"scan", "--mac", ""}, "--mac ''"},
    {{"scan", "--ip", "198.18.0.300"},
     "--ip '198.18.0.300': not an IPv4 address, a part of one, or a subnet"},
    {{"scan", "--ip", "198.18.0.0/33"}, "--ip '198.18.0.0/33'"},
    {{"scan", "--ip", "eth0"}, "--ip 'eth0'"},
    {{"scan", "--product", "  "}, "--product '  ': not a product name"},
    {{"scan", "--all"}, "--all does not apply to scan"},
    {{"set", "--serial", "1", "--dhcp", "--all"}, "--all does not apply to set"},
    {{"interfaces", "--ip", "1.2.3.4"}, "--ip does not apply to interfaces"},
    {{"scan", "--force"}, "--force does not apply to scan"},
    {{"scan", "--settle", "1"}, "--settle does not apply to scan"},
    {{"interfaces", "--watch"}, "--watch does not apply to interfaces"},
    {{"interfaces", "--quiet-time", "1"}, "--quiet-time does not apply to interfaces"},
    {{"interfaces", "--serial", "1"}, "--serial does not apply to interfaces"},
    {{"interfaces", "--json", "--csv"}, "--json and --csv"},
    {{"scan", "--dhcp"}, "--dhcp does not apply to scan"},
    {{"set", "--serial", "1", "--dhcp", "--watch"}, "--watch does not apply to set"},
    {{"scan", "--serial", "1", "--serial", "2"}, "--serial given twice"},
    {{"scan", "--quiet-time", "0"}, "--quiet-time '0'"},
    {{"scan", "--quiet-time", "1.2345"}, "--quiet-time '1.2345'"},
    {{"scan", "--quiet-time", "-1"}, "--quiet-time '-1'"},
    {{"scan", "--quiet-time", "1e3"}, "--quiet-time '1e3'"},
    {{"scan", "--quiet-time", "3600.001"}, "--quiet-time '3600.001'"},
    {{"scan", "--quiet-time", ""}, "--quiet-time ''"},
    {{"scan", "--interface", ""}, "--interface ''"},
#ifndef _WIN32  // Linux interface names; Windows has Npcap's (tests/windows)
    {{"scan", "--interface", "a-name-of-16-chr"}, "--interface 'a-name-of-16-chr'"},
    {{"scan", "--interface", "../x"}, "--interface '../x'"},
#endif
    {{"scan", "--interface", "eth 0"}, "--interface 'eth 0'"},
    {{"scan", "--interface", "eth\x1b"}, "--interface 'eth?'"},  // no escape on the terminal
    {{"set", "--dhcp"}, "set needs --serial"},
    {{"set", "--serial", "123456789", "--dhcp"}, "--serial '123456789'"},
    {{"set", "--serial", "00g0", "--dhcp"}, "--serial '00g0'"},
    {{"set", "--serial", "", "--dhcp"}, "--serial ''"},
    {{"set", "--serial", " 12", "--dhcp"}, "--serial ' 12'"},
    {{"set", "--serial", "1", "--mac", "02-00-5e-10-00:0a", "--dhcp"}, "--mac '02-00-5e-10-00:0a'"},
    {{"set", "--serial", "1", "--mac", "2:00:5e:10:00:0a:", "--dhcp"}, "--mac '2:00:5e:10:00:0a:'"},
    {{"set", "--serial", "1", "--mac", "02:00:5e:10:00:0g", "--dhcp"}, "--mac '02:00:5e:10:00:0g'"},
    {{"set", "--serial", "1"}, "needs --dhcp or --ip"},
    {{"set", "--serial", "1", "--dhcp", "--ip", "1.2.3.4"}, "--dhcp and --ip"},
    {{"set", "--serial", "1", "--dhcp", "--broadcast", "1.2.3.4"}, "--dhcp and --broadcast"},
    {{"set", "--serial", "1", "--ip", "1.2.3.4"}, "--ip needs --mask"},
    {{"set", "--serial", "1", "--ip", "198.018.0.1", "--mask", "255.255.255.0"},
     "--ip '198.018.0.1': not an IPv4 address"},
    {{"set", "--serial", "1", "--ip", "198.18.0.1", "--mask", "255.255.255.00"},
     "--mask '255.255.255.00': not an IPv4 address"},
    {{"set", "--serial", "1", "--ip", "1.2.3.4/33"}, "--ip '1.2.3.4/33': not an IPv4 address with a prefix"},
    {{"set", "--serial", "1", "--ip", "1.2.3.4/0"}, "--ip '1.2.3.4/0'"},
    {{"set", "--serial", "1", "--ip", "1.2.3.4/024"}, "--ip '1.2.3.4/024'"},
    {{"set", "--serial", "1", "--ip", "1.2.3.4/"}, "--ip '1.2.3.4/'"},
    {{"set", "--serial", "1", "--ip", "1.2.3.04/24"}, "--ip '1.2.3.04/24'"},
    {{"set", "--serial", "1", "--ip", "1.2.3.4/24/24"}, "--ip '1.2.3.4/24/24'"},
    {{"set", "--serial", "1", "--ip", "0.0.0.0/8"}, "--ip '0.0.0.0': not a device address"},
    {{"set", "--serial", "1", "--mask", "255.0.0.0"}, "--mask needs --ip"},
    {{"set", "--serial", "1", "--ip", "300.1.2.3", "--mask", "255.0.0.0"}, "--ip '300.1.2.3'"},
    {{"set", "--serial", "1", "--ip", "1.2.3", "--mask", "255.0.0.0"}, "--ip '1.2.3'"},
    {{"set", "--serial", "1", "--ip", "1.2.3.4.5", "--mask", "255.0.0.0"}, "--ip '1.2.3.4.5'"},
    {{"set", "--serial", "1", "--ip", "1.2.3.4/24", "--mask", "255.0.0.0"},
     "--ip '1.2.3.4/24' gives the mask already"},
    {{"set", "--serial", "1", "--ip", " 1.2.3.4", "--mask", "255.0.0.0"}, "--ip ' 1.2.3.4'"},
    {{"set", "--serial", "1", "--ip", "1..3.4", "--mask", "255.0.0.0"}, "--ip '1..3.4'"},
    {{"set", "--serial", "1", "--ip", "1.2.3.0004", "--mask", "255.0.0.0"}, "--ip '1.2.3.0004'"},
    {{"set", "--serial", "1", "--ip", "0.0.0.0", "--mask", "255.0.0.0"}, "--ip '0.0.0.0'"},
    {{"set", "--serial", "1", "--ip", "1.2.3.4", "--mask", "255.0.255.0"}, "--mask '255.0.255.0'"},
    {{"set", "--serial", "1", "--ip", "1.2.3.4", "--mask", "0.0.0.0"}, "--mask '0.0.0.0'"},
    {{"set", "--serial", "1", "--ip", "1.2.3.4", "--mask", "255.255.255.0", "--broadcast",
      "1.2.3.256"},
     "--broadcast '1.2.3.256'"},
    {{"set", "--serial", "1", "--ip", "1.2.3.4", "--mask", "255.255.255.0", "--broadcast",
      "0.0.0.0"},
     "--broadcast '0.0.0.0'"},
    {{"set", "--serial", "1", "--dhcp", "--settle", "-1"}, "--settle '-1'"},
    {{"set", "--serial", "1", "--dhcp", "--csv"}, "--csv does not apply to set"},
    {{"set", "--serial", "1", "--dhcp", "--dry-run"}, "--dry-run does not apply to set"},
    {{"apply"}, "apply needs a plan"},
    {{"apply", "plan.csv", "more.csv"}, "unexpected word 'more.csv'"},
    {{"apply", "plan.csv", "--csv"}, "--csv does not apply to apply"},
    {{"apply", "plan.csv", "--serial", "1"}, "--serial does not apply to apply"},
    {{"apply", "plan.csv", "--watch"}, "--watch does not apply to apply"},
    {{"apply", "plan.csv", "--dry-run", "--dry-run"}, "--dry-run given twice"},
    {{"apply", "plan.csv", "--settle", "x"}, "--settle 'x'"},
    // --via and its company: nothing that ssh could read as an option, and
    // nothing a shell would act on.
    {{"scan", "--via", "-oProxyCommand=sh"}, "--via '-oProxyCommand=sh': not a host"},
    {{"scan", "--via", "site1;reboot"}, "--via 'site1;reboot': not a host"},
    {{"scan", "--via", ""}, "--via '': not a host"},
    {{"scan", "--via", "site1:0"}, "--via 'site1:0'"},
    {{"scan", "--via", "a", "--via", "b"}, "--via given twice"},
    {{"scan", "--ssh-command", "ssh"}, "--ssh-command needs --via"},
    {{"scan", "--remote-agent", "/a/agent"}, "--remote-agent needs --via"},
    {{"scan", "--via", "site1", "--ssh-command", "ssh -F $HOME/c"},
     "--ssh-command 'ssh -F $HOME/c': '$' would mean something to a shell"},
    {{"scan", "--via", "site1", "--ssh-command", "ssh 'x"}, "single quote (') is not closed"},
    {{"scan", "--via", "site1", "--ssh-command", ""}, "--ssh-command '': no command in it"},
    {{"scan", "--via", "site1", "--remote-agent", "/a/agent; id"}, "--remote-agent '/a/agent; id'"},
    {{"scan", "--via", "site1", "--remote-agent", "-x"}, "--remote-agent '-x'"},
    // Several sites: every host checked, no host twice, and only where a
    // command can take several.
    {{"scan", "--via", "a,b;reboot"}, "--via 'a,b;reboot': 'b;reboot': not a host"},
    {{"scan", "--via", "a,,b"}, "--via 'a,,b': an empty host in the list"},
    {{"scan", "--via", "a,"}, "--via 'a,': an empty host in the list"},
    {{"scan", "--via", "a,root@b:22,a"}, "'a' is named twice"},
    {{"scan", "--via", "a,-oProxyCommand=sh"}, "'-oProxyCommand=sh': not a host"},
    {{"set", "--serial", "1", "--dhcp", "--via", "a,b"}, "set reaches one device"},
    {{"set", "--serial", "1", "--dhcp", "--sites", "f"}, "--sites does not apply to set"},
    {{"scan", "--via", "a", "--sites", "f"}, "--via and --sites exclude each other"},
    {{"scan", "--sites", ""}, "--sites needs a file name"},
    {{"scan", "--parallel", "4"}, "--parallel needs sites"},
    {{"scan", "--sites", "f", "--parallel", "0"}, "--parallel '0': not a number from 1 to 256"},
    {{"scan", "--sites", "f", "--parallel", "257"}, "--parallel '257'"},
    {{"scan", "--sites", "f", "--parallel", "-1"}, "--parallel '-1'"},
    {{"scan", "--sites", "f", "--parallel", "1x"}, "--parallel '1x'"},
    {{"scan", "--sites", "f", "--parallel", "1", "--parallel", "2"}, "--parallel given twice"},
    {{"scan", "--via", "a,b", "--watch"}, "--watch lists the late answers of one site"},
    {{"apply", "-", "--sites", "-"}, "the plan and --sites both read standard input"},
};

TEST(ZmifctlArgs, BadCommandLinesAreRefusedNamingTheBadWord) {
  for (const BadCase& c : kBadCases) {
    Options o;
    std::string error;
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    // EXPECT rather than ASSERT, so that one line wrongly accepted does not hide the results of
    // the rows after it.
    EXPECT_FALSE(Parse(c.args, &o, &error)) << line;
    // Only the listed part has to occur, so the rest of a message may be reworded without touching
    // the table. The bad word and its option are in most of these parts and have to stay.
    EXPECT_NE(std::string::npos, error.find(c.message_part)) << line << "-> " << error;
  }
}

// Tests the conversion on its own, including the lower bound, which differs between callers.
TEST(ZmifctlValues, Seconds) {
  struct Case {
    const char* text;
    // The smallest result accepted, in milliseconds. It decides whether 0 passes: the table has 0
    // accepted with a minimum of 0 and refused with a minimum of 1.
    int min_ms;
    bool ok;
    int ms;
  };
  // Digits are needed on both sides of the point, and the point may not be a comma. 2.25 becomes
  // 2250, 3600 lands exactly on the upper bound of 3600000, and 9999999 goes over it.
  static const Case kCases[] = {
      {"5", 1, true, 5000},      {"0.001", 1, true, 1},  {"1.5", 1, true, 1500},
      {"2.25", 1, true, 2250},   {"0", 0, true, 0},      {"0", 1, false, 0},
      {"3600", 1, true, 3600000}, {".5", 1, false, 0},   {"5.", 1, false, 0},
      {"1,5", 1, false, 0},      {"9999999", 1, false, 0},
  };
  for (const Case& c : kCases) {
    // A value that no row expects, so a parser that reports success without storing a result is
    // caught.
    int ms = -7;
    EXPECT_EQ(c.ok, zmifctl::ParseSeconds(c.text, c.min_ms, 3600000, &ms)) << c.text;
    if (c.ok) {
      EXPECT_EQ(c.ms, ms) << c.text;
    }
  }
}

// ---- One exit-status table in --help, the manual page and the README -------
// (The texts are read from the source tree: a test of the Linux build.)
#ifndef _WIN32

using StatusTable = std::vector<std::pair<int, std::string>>;

// Makes texts comparable whose lines are broken or indented differently. Each run of spaces, tabs
// and newlines becomes one space, and those at either end go, so "  a \n  b " becomes "a b".
std::string Collapsed(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\t') {
      // A space is added only after some other character. This drops leading blanks and keeps a
      // run from adding more than one.
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The path is relative to the source tree, whose place the build passes in as ZM_SOURCE_DIR. A
// file that cannot be opened gives an empty string, which the callers turn into an empty table,
// and the size check in the test then fails.
std::string ReadSourceFile(const std::string& path) {
  std::ifstream in(std::string(ZM_SOURCE_DIR) + "/" + path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Captures the usage text in memory and reads its status table line by line, up to the first line
// that is neither an entry nor a continuation.
StatusTable FromHelp() {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&buffer, &size);
  zmifctl::PrintUsage(out);
  // The stream has to be closed before buffer and size are read, since only a flush or close
  // brings them up to date. The memory then belongs to this function, which copies it and frees
  // it.
  std::fclose(out);
  std::string help(buffer, size);
  std::free(buffer);
  StatusTable table;
  // 13 is the length of the heading with its newline, so reading starts on the first row of the
  // table.
  std::istringstream in(help.substr(help.find("Exit status:\n") + 13));
  std::string line;
  while (std::getline(in, line)) {
    // A row has two spaces, one digit, two more columns and then the text from column 5. A line
    // indented by five spaces carries on the row before it. A status of two digits would not fit
    // this layout.
    if (line.size() > 5 && line.compare(0, 2, "  ") == 0 && std::isdigit(line[2]))
      table.push_back({line[2] - '0', line.substr(5)});
    else if (line.compare(0, 5, "     ") == 0 && !table.empty())
      table.back().second += " " + line.substr(5);
    else
      break;
  }
  return table;
}

// Reads the entries of the EXIT STATUS section from the roff source. Of the markup in the
// descriptions only the escaped hyphen is undone, so any other request or font change there would
// end up in the text and fail the comparison.
StatusTable FromManualPage() {
  std::string page = ReadSourceFile("tools/zmifctl/zmifctl.1");
  size_t start = page.find(".SH EXIT STATUS\n");
  if (start == std::string::npos) return {};
  // 16 is the length of the heading with its newline. The section ends at the next heading, or at
  // the end of the page when none follows, because substr cuts an overlong count.
  std::istringstream in(page.substr(start + 16, page.find("\n.SH ", start + 1) - start - 16));
  StatusTable table;
  std::string line;
  while (std::getline(in, line)) {
    if (line == ".TP") continue;
    // The number after .B opens an entry with an empty text, and the lines that follow fill it.
    if (line.compare(0, 3, ".B ") == 0) {
      table.push_back({std::atoi(line.c_str() + 3), ""});
      continue;
    }
    // Introductory lines before the first entry belong to no status and are passed over.
    if (table.empty()) continue;
    std::string text;
    for (size_t i = 0; i < line.size(); i++) {
      // Only the backslash is skipped. The hyphen is copied in the next round, so \-\-force comes
      // out as --force.
      if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '-') continue;  // \- is -
      text += line[i];
    }
    table.back().second += " " + text;
  }
  return table;
}

// Reads the Markdown table below the section on zmifctl. Both headings are looked up by their
// exact wording, so rewording either of them gives an empty table.
StatusTable FromReadme() {
  std::string readme = ReadSourceFile("README.md");
  size_t section = readme.find("## The command-line companion: zmifctl");
  // The search starts at the section, so a table with the same heading earlier in the file is not
  // taken by mistake.
  size_t start = readme.find("| status | meaning |", section);
  StatusTable table;
  if (section == std::string::npos || start == std::string::npos) return table;
  std::istringstream in(readme.substr(start));
  std::string line;
  std::getline(in, line);  // the heading
  std::getline(in, line);  // |---|---|
  while (std::getline(in, line)) {
    size_t first = line.find('|');
    // In a row such as "| 2 | text |" the first two bars enclose the number and the last one
    // closes the meaning. Searching for the last bar from the right keeps a bar inside the meaning
    // as part of it.
    size_t second = line.find('|', first + 1);
    size_t last = line.rfind('|');
    // A line with fewer than three bars ends the table. With just two, the last bar is the second
    // one.
    if (first == std::string::npos || second == std::string::npos || last <= second) break;
    table.push_back({std::atoi(line.c_str() + first + 1),
                     line.substr(second + 1, last - second - 1)});
  }
  return table;
}

// The table in the code is the reference, and the three texts must agree with it in number, order
// and wording. Only the spacing may differ.
TEST(ZmifctlExitStatus, OneTableInHelpManualPageAndReadme) {
  StatusTable expected;
  for (size_t i = 0; i < zmifctl::kExitStatusLineCount; i++)
    expected.push_back({zmifctl::kExitStatusLines[i].status, zmifctl::kExitStatusLines[i].meaning});
  // ASSERT, because the lines below index up to expected[6]. A new status means changing this
  // count and, if it is not added at the end, the positions checked below.
  ASSERT_EQ(7u, expected.size());
  // These checks pin phrases in the reference itself. Without them the meaning could lose a case
  // and the comparison would still pass, as long as all the texts lost it together.
  EXPECT_NE(std::string::npos, expected[1].second.find("a serial number shared by several devices"));
  EXPECT_NE(std::string::npos, expected[1].second.find("--force"));
  EXPECT_EQ(zmifctl::kExitIncomplete, expected[4].first);
  EXPECT_NE(std::string::npos, expected[4].second.find("may be incomplete"));
  EXPECT_EQ(zmifctl::kExitConnection, expected[5].first);
  EXPECT_NE(std::string::npos, expected[5].second.find("no connection to the agent (--via: "));
  EXPECT_NE(std::string::npos, expected[5].second.find("sent what zmifctl does not take"));
  EXPECT_EQ(zmifctl::kExitSitesFailed, expected[6].first);
  EXPECT_NE(std::string::npos, expected[6].second.find("one or more sites failed"));
  const struct {
    const char* where;
    StatusTable table;
  } kSources[] = {
      {"--help", FromHelp()},
      {"zmifctl.1", FromManualPage()},
      {"README.md", FromReadme()},
  };
  for (const auto& source : kSources) {
    // ASSERT, because the loop below indexes the source's table by the reference's size. A source
    // of the wrong length ends the test, so the sources after it are not compared in that run.
    ASSERT_EQ(expected.size(), source.table.size()) << source.where;
    for (size_t i = 0; i < expected.size(); i++) {
      EXPECT_EQ(expected[i].first, source.table[i].first) << source.where;
      // Both sides are collapsed, since the manual page and the help text break their lines at
      // different places and the README cells keep the blanks beside their bars.
      EXPECT_EQ(Collapsed(expected[i].second), Collapsed(source.table[i].second))
          << source.where << ", status " << expected[i].first;
    }
  }
}

#endif  // _WIN32

}  // namespace
