/*
 * args.cpp - zmifctl's command line.
 *
 * The words are read by the C library's getopt_long, so that zmifctl takes
 * options the way other command-line tools do; a table that names each
 * option's commands keeps the checks in one place.  The options are read
 * in order (getopt_long's "-" mode): the command word may stand anywhere
 * among them, whatever POSIXLY_CORRECT says.
 */
#include "args.h"

#include <getopt.h>

#include <cctype>
#include <cstring>
#include <map>

#include "devlink.h"
#include "sites.h"
#include "usage_platform.h"

namespace zmifctl {
namespace {

// The commands an option applies to.
enum Scope {
  // Each command is one bit, so that an option's scope can join several with | and CheckScopes can
  // test it with one &. A new command needs the next free power of two, a place in kAny and a case
  // in CommandBit.
  kScan = 1,
  kSet = 2,
  kInterfaces = 4,
  kApply = 8,
  kAny = kScan | kSet | kInterfaces | kApply
};

// One row feeds the tables for getopt_long, the check for repeats in CollectWords and the check
// for the command in CheckScopes. Whether a value makes sense is judged later, by the Read
// functions.
struct OptionDef {
  // This is also the key under which Seen keeps the option, so the names passed to Has and Value
  // must be spelled exactly like it.
  const char* name;   // long name without the dashes
  char short_name;    // 0: none
  bool takes_value;
  // When false, CollectWords refuses a second use instead of letting the later one win.
  bool repeatable;
  int scope;          // Scope bits
};

// An option without a short letter gets its code from its row: quiet-time is at index 4, so
// getopt_long returns 256 + 4 = 260 for it. Rows may still be moved, because MakeGetoptTable and
// DefOfCode both count in this same array.
const OptionDef kOptionDefs[] = {
    {"help", 'h', false, true, kAny},
    {"version", 'V', false, true, kAny},
    {"verbose", 'v', false, true, kAny},
    {"interface", 'i', true, true, kAny},
    {"quiet-time", 0, true, false, kScan | kSet | kApply},
    {"json", 0, false, false, kScan | kSet | kApply | kInterfaces},
    {"csv", 0, false, false, kScan | kInterfaces},
    {"all", 0, false, false, kInterfaces},
    {"watch", 0, false, false, kScan},
    {"product", 0, true, false, kScan},
    {"serial", 0, true, false, kScan | kSet},
    {"mac", 0, true, false, kScan | kSet},
    {"dhcp", 0, false, false, kSet},
    {"ip", 0, true, false, kScan | kSet},
    {"mask", 0, true, false, kSet},
    {"broadcast", 0, true, false, kSet},
    {"settle", 0, true, false, kSet | kApply},
    {"force", 0, false, false, kSet | kApply},
    {"dry-run", 0, false, false, kApply},
    {"via", 0, true, false, kAny},
    {"ssh-command", 0, true, false, kAny},
    {"remote-agent", 0, true, false, kAny},
    {"sites", 0, true, false, kScan | kInterfaces | kApply},
    {"parallel", 0, true, false, kScan | kInterfaces | kApply},
};
constexpr size_t kOptionCount = sizeof kOptionDefs / sizeof kOptionDefs[0];

// getopt_long's code for a long option without a short name: past every char.
constexpr int kLongOnlyBase = 256;
// getopt_long's code for a word that is no option (the "-" mode).
constexpr int kNonOption = 1;

// In milliseconds this is 3600000, which fits the int that ParseSeconds takes as its upper bound.
constexpr int kMaxSeconds = 3600;

// Finds whole names only; abbreviations are the business of LongCandidates. CheckScopes uses the
// result without a null check, which holds because Seen::order is filled from the names in this
// table.
const OptionDef* FindLong(const std::string& name) {
  for (const OptionDef& option : kOptionDefs)
    if (name == option.name) return &option;
  return nullptr;
}

// Takes an int because it is given getopt_long's codes, which can lie above the range of char.
// Rows whose letter is 0 are skipped, so a code of 0 finds nothing instead of the first option
// without a letter.
const OptionDef* FindShort(int name) {
  for (const OptionDef& option : kOptionDefs)
    if (option.short_name != 0 && option.short_name == name) return &option;
  return nullptr;
}

// kNone gives 0, a bit that no scope contains, so CheckScopes would refuse every option for it;
// ParseArguments returns before that can happen. The return after the switch serves only a value
// that is none of the enumerators.
int CommandBit(Command command) {
  switch (command) {
    case Command::kScan: return kScan;
    case Command::kSet: return kSet;
    case Command::kApply: return kApply;
    case Command::kInterfaces: return kInterfaces;
    case Command::kNone: return 0;
  }
  return 0;
}

const char* CommandName(Command command) {
  switch (command) {
    case Command::kScan: return "scan";
    case Command::kSet: return "set";
    case Command::kApply: return "apply";
    case Command::kInterfaces: return "interfaces";
    case Command::kNone: return "";
  }
  return "";
}

// "'value'" with anything unprintable replaced, for messages.
std::string Quoted(const std::string& value) { return "'" + SafeText(value) + "'"; }

// The result is false so that a caller can set the message and give up in one statement, return
// Fail(...).
bool Fail(std::string* error, const std::string& message) {
  *error = message;
  return false;
}


// The option words as given, in order, before their values are judged.
struct Seen {
  // An option that takes no value still adds an empty string each time it is given, since Has
  // looks only at whether the key exists.
  std::map<std::string, std::vector<std::string>> values;  // by long name
  // Repeats are kept, and the order is that of the command line, so CheckScopes complains about
  // the first misplaced option the user typed.
  std::vector<std::string> order;                          // long names
  bool Has(const char* name) const { return values.count(name) != 0; }
  // The last value given counts. at() throws std::out_of_range for an option that was not given,
  // so a caller must know from Has, or from an earlier check, that it is there.
  const std::string& Value(const char* name) const { return values.at(name).back(); }
};

// getopt_long's view of the option table.
struct GetoptTable {
  std::string short_options;
  // The entries point at the name literals in kOptionDefs and own nothing, so the table can be
  // returned by value and its pointers stay good.
  std::vector<option> long_options;
};

GetoptTable MakeGetoptTable() {
  GetoptTable table;
  // "-": words that are no option come back in order as kNonOption;
  // ":": a missing value comes back as ':', and nothing is printed.
  table.short_options = "-:";
  for (size_t i = 0; i < kOptionCount; i++) {
    const OptionDef& def = kOptionDefs[i];
    // The long spelling of an option with a letter returns that letter: --interface and -i both
    // come back as 'i' and end up in the same Seen entry.
    int code = def.short_name != 0 ? def.short_name : kLongOnlyBase + static_cast<int>(i);
    table.long_options.push_back(
        option{def.name, def.takes_value ? required_argument : no_argument, nullptr, code});
    if (def.short_name != 0) {
      table.short_options += def.short_name;
      // The colon tells getopt_long that the letter before it needs a value. With the present rows
      // the whole string becomes "-:hVvi:".
      if (def.takes_value) table.short_options += ':';
    }
  }
  // getopt_long is given no length for this array; the entry of zeros is what ends its search.
  table.long_options.push_back(option{nullptr, 0, nullptr, 0});
  return table;
}

// Undoes the coding of MakeGetoptTable: 260 is row 260 - 256 = 4, and anything outside the range
// of long-only codes is looked up as a letter. The result is null when the code belongs to no row.
const OptionDef* DefOfCode(int code) {
  if (code >= kLongOnlyBase && code < kLongOnlyBase + static_cast<int>(kOptionCount))
    return &kOptionDefs[code - kLongOnlyBase];
  return FindShort(code);
}

// The long options that name begins, or the one it names exactly.
std::vector<const OptionDef*> LongCandidates(const std::string& name) {
  std::vector<const OptionDef*> found;
  for (const OptionDef& option : kOptionDefs) {
    // An exact name drops whatever abbreviations were found before it, so a full name cannot be
    // called ambiguous because a longer one begins with it.
    if (name == option.name) return {&option};
    // Comparing zero characters would match every row, so the empty name of a word such as "--=x"
    // is kept out here and is reported as unknown. A name of "s" finds serial, settle, ssh-command
    // and sites, in table order.
    if (!name.empty() && std::strncmp(option.name, name.c_str(), name.size()) == 0)
      found.push_back(&option);
  }
  return found;
}

// What getopt_long refused: which option, and what is wrong with it.
// code is its '?' or ':', word the last word it took, short_option its
// optopt.  An unknown short option may sit inside a bundle that getopt_long
// has not left yet, so word may be an earlier one; every other mistake is
// the last word taken.  What is wrong with a long option is read from the
// word itself, since C libraries give different codes for the same mistake.
std::string GetoptError(int code, const std::string& word, int short_option) {
  // optopt can also hold 0 or the code of a long-only option, 256 and up; only a value between
  // those is a letter, and only one that no row has is an unknown letter.
  const bool unknown_short = code == '?' && short_option > 0 && short_option < kLongOnlyBase &&
                             FindShort(short_option) == nullptr;
  if (unknown_short || word.compare(0, 2, "--") != 0) {
    std::string shown = std::string("-") + static_cast<char>(short_option);
    // Past this test the letter is a known one, and what can be wrong with it is a missing value,
    // as when -i is the last word.
    if (unknown_short || short_option == 0 || short_option >= kLongOnlyBase)
      return "unknown option " + Quoted(shown);
    return "option " + shown + " needs a value";
  }
  size_t equals = word.find('=');
  // For "--json=yes" the equals sign is at 6, so 6 - 2 = 4 characters are taken from position 2,
  // which gives "json". Without an equals sign the rest of the word is the name.
  std::string name = word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
  std::vector<const OptionDef*> candidates = LongCandidates(name);
  if (candidates.empty()) return "unknown option " + Quoted("--" + name);
  if (candidates.size() > 1) {
    std::string names;
    for (const OptionDef* c : candidates) names += std::string(names.empty() ? "" : ", ") + "--" + c->name;
    return "ambiguous option " + Quoted("--" + name) + " (" + names + ")";
  }
  const std::string shown = std::string("--") + candidates[0]->name;
  // With exactly one candidate the name was fine, so the mistake is in the value: an option that
  // takes none was given one with "=", and an option that takes one got none.
  if (!candidates[0]->takes_value) return "option " + shown + " takes no value";
  return "option " + shown + " needs a value";
}

// Called for each word that is no option, in order, with the progress kept in options itself: for
// "apply plan.csv" the first call sets the command, the second the plan, and a third word would be
// refused. The plan is stored unread; ReadApplyOptions checks that there is one.
bool TakeCommand(const std::string& word, Options* options, std::string* error) {
  // apply's one word after it: the plan.
  if (options->command == Command::kApply && options->plan.empty() && !word.empty()) {
    options->plan = word;
    return true;
  }
  // Any second word of scan, set or interfaces ends here, as do a word after apply's plan and an
  // empty word where the plan should be.
  if (options->command != Command::kNone) return Fail(error, "unexpected word " + Quoted(word));
  if (word == "scan")
    options->command = Command::kScan;
  else if (word == "set")
    options->command = Command::kSet;
  else if (word == "apply")
    options->command = Command::kApply;
  else if (word == "interfaces")
    options->command = Command::kInterfaces;
  else
    return Fail(error, "unknown command " + Quoted(word) + " (use scan, set, apply or interfaces)");
  return true;
}

// Sorts the words into the command, the plan and seen, and stops at the first mistake. Whether an
// option suits the command cannot be asked yet, because the command word may still follow it.
bool CollectWords(const std::vector<std::string>& args, Options* options, Seen* seen,
                  std::string* error) {
  // getopt_long moves the words it is given about: it gets copies.
  std::vector<std::string> words = {"zmifctl"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of words, so nothing may be added to words or lengthen its
  // strings from here until the last use of argv.
  for (std::string& word : words) argv.push_back(&word[0]);
  // argv ends with a null pointer that argc does not count, as the argv of main does.
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());
  const GetoptTable table = MakeGetoptTable();

  // optind, opterr, optarg and optopt are globals of the C library, so two calls of ParseArguments
  // must not run at the same time.
  optind = 0;  // a fresh start, also after an earlier call
  opterr = 0;
  for (;;) {
    const int code = getopt_long(argc, argv.data(), table.short_options.c_str(),
                                 table.long_options.data(), nullptr);
    if (code == -1) break;
    if (code == kNonOption) {
      // In the "-" mode optarg points at the word itself, not at the value of an option.
      if (!TakeCommand(optarg, options, error)) return false;
      continue;
    }
    // The two refusal codes are sorted out before the lookup, so that they are not taken for
    // option letters.
    const OptionDef* def = code == '?' || code == ':' ? nullptr : DefOfCode(code);
    if (def == nullptr) {
      // optind is the index of the next word to read, so the last one taken is just before it.
      // Inside a bundle in the first word optind can still be 1, and the lower limit then keeps
      // the program name out of the message.
      const int at = optind > 1 ? optind - 1 : 1;
      return Fail(error, GetoptError(code, at < argc ? argv[at] : "", optopt));
    }
    // The [] creates the entry when the option is new, so an empty vector means that this is its
    // first use.
    std::vector<std::string>& values = seen->values[def->name];
    if (!values.empty() && !def->repeatable)
      return Fail(error, "option --" + std::string(def->name) + " given twice");
    values.push_back(def->takes_value && optarg != nullptr ? optarg : "");
    seen->order.push_back(def->name);
  }
  // What follows "--" is no option.
  for (int i = optind; i < argc; i++)
    if (!TakeCommand(argv[i], options, error)) return false;
  return true;
}

// Runs once all words are collected, since options may stand before the command. For "--dhcp scan"
// the option's scope is kSet, 2, and the command's bit is kScan, 1; 2 & 1 is 0, so it is refused.
bool CheckScopes(const Seen& seen, Command command, std::string* error) {
  for (const std::string& name : seen.order) {
    const OptionDef* option = FindLong(name);
    if ((option->scope & CommandBit(command)) == 0)
      return Fail(error, "option --" + name + " does not apply to " + CommandName(command));
  }
  return true;
}

// Digits only, at least one, at most max_digits; no sign, no blank.
bool ReadDigits(const char* text, size_t count, size_t max_digits, unsigned long* value) {
  // The limit on digits is also what keeps v from overflowing: unsigned long has at least 32 bits,
  // enough for any nine digits, and the callers here allow six at most.
  if (count == 0 || count > max_digits) return false;
  unsigned long v = 0;
  for (size_t i = 0; i < count; i++) {
    // isdigit is undefined for negative values, which a plain char can hold for bytes above 127;
    // the cast prevents that.
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    v = v * 10 + static_cast<unsigned long>(text[i] - '0');
  }
  *value = v;
  return true;
}

// --via's host, or its list of hosts, or --sites, and --parallel.
bool ReadSiteOptions(const Seen& seen, Options* options, std::string* error) {
  // The caller has made sure that at least one of the two was given. With both ruled out here and
  // --sites returning below, --via must be present by the time its value is read.
  if (seen.Has("via") && seen.Has("sites"))
    return Fail(error, "--via and --sites exclude each other");
  if (seen.Has("parallel")) {
    unsigned long parallel = 0;
    const std::string& value = seen.Value("parallel");
    if (!ReadDigits(value.c_str(), value.size(), 3, &parallel) || parallel < 1 ||
        parallel > static_cast<unsigned long>(kMaxParallel))
      return Fail(error, "--parallel " + Quoted(value) + ": not a number from 1 to " +
                             std::to_string(kMaxParallel));
    options->parallel = static_cast<int>(parallel);
  }
  if (seen.Has("sites")) {
    // An empty name cannot be stored as a choice: ForSites takes an empty sites_file to mean that
    // --sites was not given.
    if (seen.Value("sites").empty()) return Fail(error, "--sites needs a file name, or -");
    options->sites_file = seen.Value("sites");
    return true;
  }
  const std::string& via = seen.Value("via");
  // A comma alone decides that the value is a list. A list fills options->sites and leaves
  // options->via empty; a single host does the opposite, and ForSites tells the two apart by that.
  if (via.find(',') != std::string::npos) {
    if (options->command == Command::kSet)
      return Fail(error, "set reaches one device: --via takes one host for it (apply takes a "
                         "plan for several sites)");
    return SplitSiteList(via, &options->sites, error);
  }
  // Parsed only to judge the form: the parts are dropped and options->via keeps the text as the
  // user wrote it.
  zmtools::RemoteHost host;
  if (!ParseRemoteHost(via, &host))
    return Fail(error, "--via " + Quoted(via) +
                           ": not a host (HOST, USER@HOST or USER@HOST:PORT; a name or an "
                           "address, IPv6 in brackets)");
  options->via = via;
  return true;
}

// --via and the options that only it uses, each checked before ssh ever
// sees it: nothing given here may reach ssh as an option or a shell as
// anything but a word.
bool ReadRemoteOptions(const Seen& seen, Options* options, std::string* error) {
  const bool remote = seen.Has("via") || seen.Has("sites");
  // These options would have no effect without a remote host, so they are refused instead of being
  // ignored.
  for (const char* name : {"ssh-command", "remote-agent"})
    if (seen.Has(name) && !remote)
      return Fail(error, "--" + std::string(name) + " needs --via");
  if (seen.Has("parallel") && !remote)
    return Fail(error, "--parallel needs sites: --via HOST,HOST,... or --sites FILE");
  if (!remote) return true;
  if (!ReadSiteOptions(seen, options, error)) return false;
  if (seen.Has("ssh-command")) {
    // The split serves as a test and for its reason on failure; the option is stored as the whole
    // string, not as these words.
    std::vector<std::string> words;
    std::string why;
    if (!SplitCommandWords(seen.Value("ssh-command"), &words, &why))
      return Fail(error, "--ssh-command " + Quoted(seen.Value("ssh-command")) + ": " + why);
    options->ssh_command = seen.Value("ssh-command");
  }
  if (seen.Has("remote-agent")) {
    if (!IsPlainPath(seen.Value("remote-agent")))
      return Fail(error, "--remote-agent " + Quoted(seen.Value("remote-agent")) +
                             ": not a path of letters, digits and / . _ + - (no - first)");
    options->remote_agent = seen.Value("remote-agent");
  }
  return true;
}

// Runs for every command and before the command's own reader. That order matters: ReadScanOptions
// asks ForSites and ReadApplyOptions looks at sites_file, and both are filled from here through
// ReadRemoteOptions.
bool ReadCommonOptions(const Seen& seen, Options* options, std::string* error) {
  options->verbose = seen.Has("verbose");
  if (seen.Has("interface")) {
    for (const std::string& name : seen.values.at("interface")) {
      if (!ValidInterfaceName(name))
        return Fail(error, "--interface " + Quoted(name) + ": not an interface name");
      bool repeated = false;
      // A name given again is dropped without an error, and the first use keeps its place: -i a -i
      // b -i a gives a, b.
      for (const std::string& known : options->interfaces) repeated |= known == name;
      if (!repeated) options->interfaces.push_back(name);
    }
  }
  // The lower bound is 1 ms, so 0 is refused and 0.001 is the shortest time taken. Without the
  // option quiet_ms keeps the default from Options.
  if (seen.Has("quiet-time") &&
      !ParseSeconds(seen.Value("quiet-time"), 1, kMaxSeconds * 1000, &options->quiet_ms))
    return Fail(error, "--quiet-time " + Quoted(seen.Value("quiet-time")) +
                           ": not a number of seconds from 0.001 to 3600");
  return ReadRemoteOptions(seen, options, error);
}

// Serves scan and interfaces. set and apply take only --json, which ReadSendingOptions reads,
// because the scope of --csv leaves them out.
bool ReadFormat(const Seen& seen, Options* options, std::string* error) {
  if (seen.Has("json") && seen.Has("csv")) return Fail(error, "--json and --csv exclude each other");
  if (seen.Has("json")) options->format = Format::kJson;
  if (seen.Has("csv")) options->format = Format::kCsv;
  return true;
}

bool SerialError(const Seen& seen, std::string* error) {
  return Fail(error, "--serial " + Quoted(seen.Value("serial")) +
                         ": not a serial number (1 to 8 hexadecimal digits)");
}

bool MacError(const Seen& seen, std::string* error) {
  return Fail(error, "--mac " + Quoted(seen.Value("mac")) +
                         ": not a MAC address (aa:bb:cc:dd:ee:ff or aa-bb-cc-dd-ee-ff)");
}

// A scan filter, taken as written once the library's rule finds that it
// can match a device at all: a mistyped one ends the run instead of
// listing nothing.
struct FilterOption {
  // Must also be the name of a row in kOptionDefs, since Seen holds no other names.
  const char* name;
  int field;  // enum device_filter_field
  // A pointer to a member of Filter, so that one loop in ReadScanOptions can store each value in
  // its own field.
  std::string Filter::*value;
  const char* expected;  // what the value must be, for the message
};

const FilterOption kFilterOptions[] = {
    {"product", FILTER_PRODUCT, &Filter::product, "not a product name"},
    {"serial", FILTER_SERIAL, &Filter::serial,
     "not a serial number or a part of one (1 to 8 hexadecimal digits)"},
    {"mac", FILTER_MAC, &Filter::mac,
     "not a MAC address or a part of one (hexadecimal digits, with colons, hyphens or dots "
     "between them)"},
    {"ip", FILTER_IP, &Filter::ip,
     "not an IPv4 address, a part of one, or a subnet A.B.C.D/N"},
};

bool ReadScanOptions(const Seen& seen, Options* options, std::string* error) {
  if (!ReadFormat(seen, options, error)) return false;
  options->watch = seen.Has("watch");
  // Only a list of hosts or --sites is refused; one host in --via leaves ForSites false, and
  // --watch is allowed with it.
  if (options->watch && ForSites(*options))
    return Fail(error, "--watch lists the late answers of one site: --via takes one host for it");
  for (const FilterOption& option : kFilterOptions) {
    if (!seen.Has(option.name)) continue;
    const std::string& value = seen.Value(option.name);
    // Only 1 counts as readable; any other result is refused with the message of the row.
    if (device_filter_readable(option.field, value.c_str()) != 1)
      return Fail(error, std::string("--") + option.name + " " + Quoted(value) + ": " +
                             option.expected);
    options->filter.*option.value = value;
  }
  return true;
}

bool ReadStaticAddress(const Seen& seen, Options* options, std::string* error) {
  // A null pointer stands for an option that was not given, which ReadStaticSettings must tell
  // from one given with an empty value. The pointers lead into seen, which outlives the call.
  const std::string* mask = seen.Has("mask") ? &seen.Value("mask") : nullptr;
  const std::string* broadcast = seen.Has("broadcast") ? &seen.Value("broadcast") : nullptr;
  // The result is collected here first, so options gets its three addresses only after all of them
  // have been accepted.
  StaticSettings settings;
  if (!ReadStaticSettings(seen.Value("ip"), mask, broadcast, kOptionNames, &settings, error))
    return false;
  options->ip = settings.ip;
  options->netmask = settings.netmask;
  options->broadcast = settings.broadcast;
  return true;
}

// What set and apply share: the output form, --force and --settle.
bool ReadSendingOptions(const Seen& seen, Options* options, std::string* error) {
  if (seen.Has("json")) options->format = Format::kJson;
  options->force = seen.Has("force");
  // Unlike --quiet-time this may be 0, which means no pause.
  if (seen.Has("settle") &&
      !ParseSeconds(seen.Value("settle"), 0, kMaxSeconds * 1000, &options->settle_ms))
    return Fail(error, "--settle " + Quoted(seen.Value("settle")) +
                           ": not a number of seconds from 0 to 3600");
  return true;
}

bool ReadApplyOptions(const Seen& seen, Options* options, std::string* error) {
  if (options->plan.empty()) return Fail(error, "apply needs a plan: a CSV or JSON file, or -");
  options->dry_run = seen.Has("dry-run");
  // Standard input can be read through only once, so it cannot supply both. sites_file is already
  // set here because ReadCommonOptions ran first.
  if (options->plan == "-" && options->sites_file == "-")
    return Fail(error, "the plan and --sites both read standard input: give one of them a file");
  return ReadSendingOptions(seen, options, error);
}

// The device is settled first, then the sending options, then the address. The address must come
// from exactly one of --dhcp and --ip, and each wrong mix gets a message of its own.
bool ReadSetOptions(const Seen& seen, Options* options, std::string* error) {
  if (!seen.Has("serial")) return Fail(error, "set needs --serial");
  if (!ParseSerial(seen.Value("serial"), &options->serial)) return SerialError(seen, error);
  if (seen.Has("mac") && !ParseMac(seen.Value("mac"), &options->mac)) return MacError(seen, error);
  if (!ReadSendingOptions(seen, options, error)) return false;

  options->dhcp = seen.Has("dhcp");
  if (options->dhcp) {
    for (const char* name : {"ip", "mask", "broadcast"})
      if (seen.Has(name)) return Fail(error, "--dhcp and --" + std::string(name) + " exclude each other");
    // With --dhcp the address fields of options stay as Options() made them.
    return true;
  }
  // --mask or --broadcast alone shows that a static address was meant, so the message asks for
  // --ip instead of offering --dhcp as well.
  if (!seen.Has("ip")) {
    for (const char* name : {"mask", "broadcast"})
      if (seen.Has(name)) return Fail(error, "--" + std::string(name) + " needs --ip");
    return Fail(error, "set needs --dhcp or --ip with --mask");
  }
  return ReadStaticAddress(seen, options, error);
}

}  // namespace

// Goes from the loose to the strict: collect the words, answer help or version, check that each
// option suits the command, then read the shared options and the command's own. Options are reset
// at the start, but after a failure they may be partly filled, so they count only when the result
// is true.
bool ParseArguments(const std::vector<std::string>& args, Options* options, std::string* error) {
  Seen seen;
  *options = Options();
  if (!CollectWords(args, options, &seen, error)) return false;
  options->help = seen.Has("help");
  options->version = seen.Has("version");
  // Ahead of the checks for a command and for scopes, so "--help" works alone or beside an option
  // of another command. A word that CollectWords refuses still fails, even next to --help.
  if (options->help || options->version) return true;
  if (options->command == Command::kNone)
    return Fail(error, "no command given (use scan, set, apply or interfaces)");
  if (!CheckScopes(seen, options->command, error)) return false;
  if (!ReadCommonOptions(seen, options, error)) return false;
  switch (options->command) {
    case Command::kScan: return ReadScanOptions(seen, options, error);
    case Command::kSet: return ReadSetOptions(seen, options, error);
    case Command::kApply: return ReadApplyOptions(seen, options, error);
    // Only interfaces gets here, since the other commands have cases and kNone was refused above.
    default:
      options->all = seen.Has("all");
      return ReadFormat(seen, options, error);
  }
}

// Tells a run over several sites from a local one or one through a single --via host, which sets
// options->via and neither of these fields.
bool ForSites(const Options& options) {
  return !options.sites.empty() || !options.sites_file.empty();
}

// ReadStaticSettings takes these names as a parameter, so its messages can speak of the words its
// caller's user wrote.
const SettingNames kOptionNames = {"--ip", "--mask", "--broadcast"};

namespace {

// The number goes to address for further checks, and text gets it written out again by FormatIpv4
// instead of a copy of the input.
bool ReadAddressValue(const char* name, const std::string& value, std::string* text,
                      uint32_t* address, std::string* error) {
  if (!ParseIpv4(value, address))
    return Fail(error, std::string(name) + " " + Quoted(value) +
                           ": not an IPv4 address (four numbers 0 to 255 joined by dots, "
                           "without leading zeros)");
  *text = FormatIpv4(*address);
  return true;
}

// A.B.C.D/N: the address and its mask in one value.
bool ReadCidrValue(const std::string& value, bool has_mask, const SettingNames& names,
                   StaticSettings* settings, uint32_t* ip, std::string* error) {
  uint32_t mask = 0;
  // Checked before the value is parsed, so a second mask is refused even where it agrees with the
  // prefix length.
  if (has_mask)
    return Fail(error, std::string(names.ip) + " " + Quoted(value) +
                           " gives the mask already: leave out " + names.mask);
  if (!ParseCidr(value, ip, &mask))
    return Fail(error, std::string(names.ip) + " " + Quoted(value) +
                           ": not an IPv4 address with a prefix length (A.B.C.D/N, N from 1 "
                           "to 32)");
  settings->ip = FormatIpv4(*ip);
  settings->netmask = FormatIpv4(mask);
  return true;
}

}  // namespace

// Takes an address in either form, told apart by the slash, and leaves settings as text. settings
// is cleared first and filled step by step, so after a failure it may hold some of the values and
// must not be used.
bool ReadStaticSettings(const std::string& ip_text, const std::string* mask_text,
                        const std::string* broadcast_text, const SettingNames& names,
                        StaticSettings* settings, std::string* error) {
  uint32_t ip = 0;
  uint32_t mask = 0;
  uint32_t broadcast = 0;
  *settings = StaticSettings();
  if (ip_text.find('/') != std::string::npos) {
    if (!ReadCidrValue(ip_text, mask_text != nullptr, names, settings, &ip, error)) return false;
  } else {
    if (mask_text == nullptr)
      return Fail(error,
                  std::string(names.ip) + " needs " + names.mask + " (or write it as A.B.C.D/N)");
    if (!ReadAddressValue(names.ip, ip_text, &settings->ip, &ip, error) ||
        !ReadAddressValue(names.mask, *mask_text, &settings->netmask, &mask, error))
      return false;
    if (!IsNetmask(mask))
      return Fail(error, std::string(names.mask) + " " + Quoted(*mask_text) +
                             ": not a network mask (contiguous one-bits, at least one)");
  }
  // Stands after both branches so that it holds for either form of the address.
  if (ip == 0) return Fail(error, std::string(names.ip) + " '0.0.0.0': not a device address");
  // Without a broadcast address the field stays empty.
  if (broadcast_text != nullptr) {
    if (!ReadAddressValue(names.broadcast, *broadcast_text, &settings->broadcast, &broadcast,
                          error))
      return false;
    // The library reads 0.0.0.0 as "derive it", which is not what was asked.
    if (broadcast == 0)
      return Fail(error, std::string(names.broadcast) + " '0.0.0.0': not a broadcast address " +
                             "(leave " + names.broadcast + " out to derive it)");
  }
  return true;
}

// Works on whole numbers to avoid rounding: the digits before and after the dot are read apart and
// joined as milliseconds. ms is written only on success, so a caller's default survives a refusal.
// min_ms must not be negative, as it is compared unsigned.
bool ParseSeconds(const std::string& text, int min_ms, int max_ms, int* ms) {
  size_t dot = text.find('.');
  size_t whole_len = dot == std::string::npos ? text.size() : dot;
  unsigned long whole = 0;
  // At least one digit is required on each side of a dot, so ".5" and "5." are both refused.
  if (!ReadDigits(text.c_str(), whole_len, 6, &whole)) return false;
  unsigned long fraction = 0;
  if (dot != std::string::npos) {
    size_t fraction_len = text.size() - dot - 1;
    if (!ReadDigits(text.c_str() + dot + 1, fraction_len, 3, &fraction)) return false;
    // Fills the fraction up to thousandths: for "2.5" it goes 5, 50, 500, and the total is 2 *
    // 1000 + 500 = 2500 ms.
    for (size_t i = fraction_len; i < 3; i++) fraction *= 10;
  }
  // Six digits before the dot and three after give at most 999999999, which fits in 32 bits, so
  // the sum cannot wrap round before the range check.
  unsigned long total = whole * 1000 + fraction;
  if (total < static_cast<unsigned long>(min_ms) || total > static_cast<unsigned long>(max_ms))
    return false;
  *ms = static_cast<int>(total);
  return true;
}

// Each meaning is one running text with single blanks and no line breaks; PrintUsage wraps it to
// the width of the help.
const ExitStatusLine kExitStatusLines[] = {
    {0,
     "success; for set: the device answers with the new settings; for apply: every row is "
     "set or unchanged"},
    {1,
     "any other error: a bad command line, a plan that cannot be read, no usable adapter, no "
     "capture permission, a serial number shared by several devices without --mac, a set-up "
     "refused by the checks, or one with a conflict or a warning without --force, a plan row "
     "naming a device another row names too without --force (nothing is sent in these "
     "cases); a request that could not be sent; with --force, a plan row left out for naming "
     "a device another row names too"},
    {2,
     "nothing found: for scan, no device answered, or none passed the filters (each adapter "
     "without link is named); for set, no device with that serial number (and MAC address) "
     "answered; for apply, a row names no device that answered (without --force nothing is "
     "sent)"},
    {3,
     "set, apply: a request was sent, but the device does not answer with the new "
     "settings"},
    {4,
     "scan: the devices are listed, but the list may be incomplete: the capture dropped "
     "frames, or an adapter disappeared or went down during the scan; with several sites, also "
     "when interrupted (Ctrl-C) before every site had ended its scan"},
    {5,
     "no connection to the agent (--via: ssh failed, the agent is missing on the host, or it "
     "did not announce itself), or the agent was lost, stayed silent or sent what zmifctl does "
     "not take before the command was done (a set or an apply whose requests were sent ends "
     "with 3)"},
    {6,
     "several sites (--via HOST,HOST,... or --sites): one or more sites failed (no route, a "
     "refused key, no agent, a lost connection, or a scan the site could not run), each named "
     "in one line; the other sites finished, and what they found is listed"},
};
const size_t kExitStatusLineCount = sizeof kExitStatusLines / sizeof kExitStatusLines[0];

namespace {

// Words of text wrapped to width columns, every line after the first
// indented by indent blanks.
std::string Wrapped(const std::string& text, size_t indent, size_t width) {
  std::string out;
  // The caller has already printed indent columns in front of the first line, so counting starts
  // there and not at 0.
  size_t column = indent;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    // column > indent means that the line already holds a word. A word too long for any line is
    // therefore put on one of its own, unbroken. The 1 is the blank before the word: at column 70
    // with width 78, seven letters still fit and eight move down.
    if (column > indent && column + 1 + word.size() > width) {
      out += "\n" + std::string(indent, ' ');
      column = indent;
    } else if (column > indent) {
      out += ' ';
      column++;
    }
    out += word;
    column += word.size();
    // After the last word end is text.size(), so start passes the end and the loop stops.
    start = end + 1;
  }
  return out;
}

}  // namespace

// The fixed text alternates with the parts of ThisPlatformUsage, and the order of the calls is the
// order on the page. fputs reads no format, so a percent sign in these texts would need no
// doubling.
void PrintUsage(FILE* out) {
  std::fputs(
      "Usage: zmifctl [OPTION]... scan [--json | --csv] [--watch] [FILTER]...\n"
      "       zmifctl [OPTION]... set --serial S [--mac M] [--force] [--json]\n"
      "               (--dhcp | --ip A.B.C.D --mask A.B.C.D [--broadcast A.B.C.D]\n"
      "                       | --ip A.B.C.D/N [--broadcast A.B.C.D])\n"
      "       zmifctl [OPTION]... apply PLAN [--dry-run] [--force] [--json]\n"
      "       zmifctl [OPTION]... interfaces [--json | --csv] [--all]\n",
      out);
  const PlatformUsage& platform = ThisPlatformUsage();
  std::fputs(platform.summary, out);
  std::fputs(
      "\n"
      "Commands:\n"
      "  scan                    list the devices that answer, with the adapter\n"
      "                          each answered on\n"
      "  set                     check the new settings, send them to one device,\n"
      "                          then scan again and report whether it answers\n"
      "                          with them; print the settings it had before\n"
      "  apply PLAN              give many devices the settings of an address plan\n"
      "                          (CSV or JSON, - for standard input): one scan,\n"
      "                          every row checked, then one request per changed\n"
      "                          row, one pause and one scan to confirm them all\n"
      "  interfaces              list the adapters, their link, and whether a scan\n"
      "                          uses each\n"
      "\n"
      "Options:\n"
      "  -i, --interface NAME    use only this adapter (it may lack an IPv4\n"
      "                          address); repeat for more\n"
      "      --quiet-time SECS   end a scan after SECS seconds without an answer\n"
      "                          (default 5)\n"
      "  -v, --verbose           copy the library's messages to standard error,\n"
      "                          each with its level\n"
      "  -h, --help              show this help and exit\n"
      "  -V, --version           show the version and exit\n",
      out);
  std::fputs(platform.option_forms, out);
  std::fputs(platform.remote_options, out);
  std::fputs(
      "\n"
      "Scan and interfaces options:\n"
      "      --json              one JSON array of objects\n"
      "      --csv               a header line, then one line per device or adapter\n"
      "      --watch             (scan) after the scan, keep listing devices that\n"
      "                          answer late, one line each, until interrupted\n",
      out);
  std::fputs(platform.all_adapters, out);
  std::fputs(
      "  Scan filters match a part of a field without regard to case, as the\n"
      "  window's do:\n"
      "      --product NAME      e.g. ONSET (also written ZELMOR ONSET) or CHANT\n"
      "      --serial S          e.g. 0012ABCD or e000318\n"
      "      --mac M             e.g. 02:00:5e:10:00:0a, 02-00-5E-10-00-0A or 00:0a\n"
      "      --ip A.B.C.D        e.g. 198.18.0.10 or 198.18, or a subnet 198.18.0.0/24\n"
      "\n"
      "Set options:\n"
      "      --serial S          the device's serial number (1 to 8 hex digits)\n"
      "      --mac M             its MAC address, needed when two devices share S\n"
      "      --dhcp              have the device use DHCP\n"
      "      --ip A.B.C.D        a static address, with --mask\n"
      "      --ip A.B.C.D/N      a static address and its mask of N bits\n"
      "      --mask A.B.C.D      the network mask\n"
      "      --broadcast A.B.C.D the broadcast address (default: derived)\n"
      "Set and apply options:\n"
      "      --settle SECS       pause before the confirming scan (default 5)\n"
      "      --force             send despite a conflict or a warning (never\n"
      "                          despite a refusal); apply: leave out the rows\n"
      "                          that name no device, or one device twice\n"
      "      --json              the report as JSON, with the settings before\n"
      "      --dry-run           (apply) print what would be sent, send nothing\n"
      "A plan in CSV has a header line naming its columns: serial and/or mac,\n"
      "then ip and mask (or ip as A.B.C.D/N), or dhcp (yes or no), and\n"
      "optionally broadcast; scan --csv and scan --json write plans too.\n"
      "Before sending, set and apply refuse an address no device can use (for\n"
      "masks of /30 or shorter also the network and broadcast address of the\n"
      "mask), and stop at an address another device reports or another row\n"
      "gives, one outside the subnet of the adapter the device answered on, a\n"
      "mask that leaves this machine outside the device's new subnet, or a\n"
      "broadcast address that is not the one of the address and mask.\n"
      "\n"
      "Exit status:\n",
      out);
  // Two blanks, one digit and two blanks make the 5 columns passed to Wrapped as the indent; a
  // status of two digits would push its first line out of step with the rest.
  for (size_t i = 0; i < kExitStatusLineCount; i++)
    std::fprintf(out, "  %d  %s\n", kExitStatusLines[i].status,
                 Wrapped(kExitStatusLines[i].meaning, 5, 78).c_str());
  std::fputs(platform.capture_needs, out);
}

}  // namespace zmifctl
