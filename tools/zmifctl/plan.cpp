/*
 * plan.cpp - reading an address plan (CSV or JSON) and matching its rows
 * to the devices of a scan.
 *
 * Both forms come down to one set of named values per row, read by one
 * function with the rules `set` applies to its options, so that a plan
 * row and a command line take exactly the same values.
 */
#include "plan.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "devicefields.h"

namespace zmifctl {
namespace {

// ---- Rows from named values ------------------------------------------------------------

// A row's values by column or member name ("serial", "mac", "dhcp", "ip",
// "mask", "broadcast"); empty values are left out.  dhcp holds "yes" or
// "no" (or whatever the file says, to be judged).
using Values = std::map<std::string, std::string>;

// The quotes show where a value from the plan starts and ends, so that stray blanks in it are
// visible in a message; SafeText handles its bytes first.
std::string Quoted(const std::string& value) {
  return "'" + SafeText(value) + "'";
}

// Returns false so that a caller can set the message and give up in one statement: return
// Fail(error, ...).
bool Fail(std::string* error, const std::string& message) {
  *error = message;
  return false;
}

// Changes only A to Z and ignores the locale, so the bytes of UTF-8 text pass through as they are.
std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Takes any letter case. On an unknown word *dhcp keeps its value and the caller words the
// complaint. JSON rows come through here too: their true and false have become "yes" and "no" by
// then.
bool ReadDhcp(const std::string& text, bool* dhcp) {
  const std::string word = Lower(text);
  if (word == "yes" || word == "true" || word == "1") {
    *dhcp = true;
  } else if (word == "no" || word == "false" || word == "0") {
    *dhcp = false;
  } else {
    return false;
  }
  return true;
}

// Adds a read row, unless the plan would hold more rows than it may.
bool AddRow(const PlanRow& row, std::vector<PlanRow>* rows, std::string* error) {
  // Tested before the row is added, so a plan of exactly kMaxPlanRows rows is accepted and the
  // next row fails.
  if (rows->size() >= kMaxPlanRows)
    return Fail(error, "more than " + std::to_string(kMaxPlanRows) +
                           " rows: split the plan into smaller ones");
  rows->push_back(row);
  return true;
}

// Null means that the value was absent or empty, as empty ones are not stored. The pointer leads
// into the map, so it holds only as long as that entry does.
const std::string* Find(const Values& values, const char* name) {
  auto it = values.find(name);
  return it == values.end() ? nullptr : &it->second;
}

// The broadcast address of a plan must lie in the row's subnet: a scan
// edited into a plan keeps the device's old broadcast address, which
// would be sent as it is when only the address was changed.
bool BroadcastFits(const StaticSettings& settings, const char* broadcast_name, std::string* error) {
  // An empty broadcast address is allowed: it asks for the address to be derived.
  if (settings.broadcast.empty()) return true;
  // The results of the three parses are not looked at, because MakeRow calls this only after
  // ReadStaticSettings has accepted the same texts.
  uint32_t ip = 0, mask = 0, broadcast = 0;
  ParseIpv4(settings.ip, &ip);
  ParseIpv4(settings.netmask, &mask);
  ParseIpv4(settings.broadcast, &broadcast);
  if ((broadcast & mask) == (ip & mask)) return true;
  int bits = 0;
  for (uint32_t m = mask; m != 0; m <<= 1) bits++;
  return Fail(error, std::string(broadcast_name) + " " + settings.broadcast + " is outside " +
                         FormatIpv4(ip & mask) + "/" + std::to_string(bits) + ": leave " +
                         broadcast_name + " empty to derive it");
}

// One row from its values; mask_name is what the file calls the mask.
bool MakeRow(const Values& values, const char* mask_name, PlanRow* row, std::string* error) {
  const std::string* serial = Find(values, "serial");
  const std::string* mac = Find(values, "mac");
  // A serial or MAC that is present but malformed fails the row even when the other one would be
  // enough to name the device.
  if (serial != nullptr && !ParseSerial(*serial, &row->serial))
    return Fail(error,
                "serial " + Quoted(*serial) + ": not a serial number (1 to 8 hexadecimal digits)");
  if (mac != nullptr && !ParseMac(*mac, &row->mac))
    return Fail(error, "mac " + Quoted(*mac) +
                           ": not a MAC address (aa:bb:cc:dd:ee:ff or aa-bb-cc-dd-ee-ff)");
  if (serial == nullptr && mac == nullptr)
    return Fail(error, "neither serial nor mac: the row names no device");
  const std::string* site = Find(values, "site");
  // The parsed host only serves to check the text; the row keeps the site as it was written.
  zmtools::RemoteHost host;
  if (site != nullptr && !zmtools::ParseRemoteHost(*site, &host))
    return Fail(error, "site " + Quoted(*site) + ": not a host ([USER@]HOST[:PORT])");
  if (site != nullptr) row->site = *site;
  const std::string* dhcp = Find(values, "dhcp");
  if (dhcp != nullptr && !ReadDhcp(*dhcp, &row->dhcp))
    return Fail(error, "dhcp " + Quoted(*dhcp) + ": not yes or no");
  // Addresses in a DHCP row are neither checked nor stored, so a scanned device that uses DHCP can
  // stay in the plan with the addresses it had.
  if (row->dhcp) return true;  // the addresses are what the device reported
  const std::string* ip = Find(values, "ip");
  if (ip == nullptr)
    return Fail(error, std::string("no ip: a row needs ip and ") + mask_name + ", or dhcp yes");
  // The names under which ReadStaticSettings reports a value. The mask is looked up as "mask"
  // whatever the file calls it; only the messages use mask_name.
  const SettingNames names = {"ip", mask_name, "broadcast"};
  // The order matters: BroadcastFits relies on settings that have already been read successfully.
  return ReadStaticSettings(*ip, Find(values, "mask"), Find(values, "broadcast"), names,
                            &row->settings, error) &&
         BroadcastFits(row->settings, "broadcast", error);
}

// Builds "plan.csv:7: message", with lines counted from 1.
std::string At(const std::string& name, int line, const std::string& message) {
  return name + ":" + std::to_string(line) + ": " + message;
}

// ---- CSV --------------------------------------------------------------------------------

const char kUtf8Mark[] = "\xEF\xBB\xBF";

// The columns a plan may have: those that matter, and those of scan
// --csv that are passed over.
const char* const kPlanColumns[] = {"serial", "mac", "dhcp", "ip", "mask", "netmask", "broadcast", "site"};
// After the record's fields that a plan does not read, scan --csv and
// --json write the adapter's.
const char kAdapterColumn[] = "interface";

// A column or member of scan's output that a plan passes over.
bool PassedOver(const std::string& name) {
  // A name that is no device field gives null here and is not passed over, unless it is the
  // adapter's column. That is how ReadHeader and Member come to refuse misspelt names.
  const zmtools::DeviceField* field = zmtools::FindDeviceField(name);
  return name == kAdapterColumn || (field != nullptr && !field->in_plan);
}

// "product and interface are passed over".
std::string PassedOverWords() {
  // Built from the field table instead of written out, so the wording in the error messages
  // follows the table when a field is added. The adapter's column goes in last, so the list is
  // never empty.
  std::vector<std::string> names;
  for (const zmtools::DeviceField& field : zmtools::kDeviceFields)
    if (!field.in_plan) names.push_back(field.name);
  names.push_back(kAdapterColumn);
  std::string words;
  for (size_t i = 0; i < names.size(); i++)
    words += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  return words + (names.size() == 1 ? " is passed over" : " are passed over");
}

// The match is exact, letter case included. ReadHeader lowers a column name before asking; Member
// does not, so JSON member names must be in lower case.
bool IsOneOf(const std::string& name, const char* const* names, size_t count) {
  for (size_t i = 0; i < count; i++)
    if (name == names[i]) return true;
  return false;
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  // Text of blanks only must leave here, since substr would throw when given npos as its start.
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The fields of one line, RFC 4180: a field in double quotes may hold the
// separator and "" for a quote; blanks around a field are dropped.
bool SplitCsvLine(const std::string& line, char separator, std::vector<std::string>* fields,
                  std::string* error) {
  // The caller reuses one vector for all lines, so the fields of the line before must go first.
  fields->clear();
  size_t at = 0;
  for (;;) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) at++;
    std::string field;
    if (at < line.size() && line[at] == '"') {
      for (at++;; at++) {
        // Lines are cut before quotes are looked at, so a quoted field cannot run on into the next
        // line; it ends up here instead.
        if (at >= line.size()) return Fail(error, "a quoted field is not closed");
        if (line[at] == '"') {
          // Two quotes in a row stand for one and the field goes on: "a""b" is read as a"b. A
          // single quote closes the field.
          if (at + 1 < line.size() && line[at + 1] == '"') {
            field += '"';
            at++;
            continue;
          }
          at++;
          break;
        }
        field += line[at];
      }
      while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) at++;
      // Only blanks may stand between a closing quote and the separator or the end of the line:
      // "ab"c is refused, not joined to abc.
      if (at < line.size() && line[at] != separator)
        return Fail(error, "text after the closing quote of a field");
    } else {
      // An unquoted field runs to the next separator or the end of the line, and a quote in the
      // middle of it is ordinary text.
      const size_t end = line.find(separator, at);
      field = Trimmed(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
      at = end == std::string::npos ? line.size() : end;
    }
    fields->push_back(field);
    // Tested before the separator is skipped, so that "a," goes round once more and gives two
    // fields, the second empty. An empty line gives one empty field.
    if (at >= line.size()) return true;
    at++;  // the separator
  }
}

// The text cut into lines (LF or CRLF), without their line ends.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // A line end at the very end of the text adds no extra line. Empty lines in between are kept, so
  // that index + 1 is the line number in the file.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// The header's column names, lower case; the mask's name in *mask_name.
bool ReadHeader(const std::vector<std::string>& fields, std::vector<std::string>* columns,
                const char** mask_name, std::string* error) {
  columns->clear();
  *mask_name = "mask";
  for (const std::string& field : fields) {
    const std::string name = Lower(field);
    if (!IsOneOf(name, kPlanColumns, sizeof kPlanColumns / sizeof kPlanColumns[0]) &&
        !PassedOver(name))
      return Fail(error, "unknown column " + Quoted(field) +
                             " (serial, mac, dhcp, ip, mask, broadcast, site; " + PassedOverWords() +
                             ")");
    // Compared in lower case, so "IP" and "ip" in one header count as the same column.
    for (const std::string& known : *columns)
      if (known == name) return Fail(error, "column " + Quoted(name) + " named twice");
    if (name == "netmask") *mask_name = "netmask";
    columns->push_back(name);
  }
  // These checks look at the header as a whole, so a plan that could not work fails once on its
  // header and not on its first row.
  auto has = [columns](const char* name) {
    for (const std::string& c : *columns)
      if (c == name) return true;
    return false;
  };
  // ReadCsvPlan stores both columns under "mask", where one would overwrite the other.
  if (has("mask") && has("netmask")) return Fail(error, "columns mask and netmask: name one");
  if (!has("serial") && !has("mac"))
    return Fail(error, "no serial or mac column: the rows would name no device");
  if (!has("ip") && !has("dhcp"))
    return Fail(error, "no ip or dhcp column: the rows would set nothing");
  return true;
}

bool ReadCsvPlan(const std::string& name, const std::string& text, std::vector<PlanRow>* rows,
                 std::string* error) {
  const std::vector<std::string> lines = Lines(text);
  // Empty lines before the header are skipped but still counted in the line numbers.
  size_t header = 0;
  while (header < lines.size() && Trimmed(lines[header]).empty()) header++;
  if (header == lines.size()) return Fail(error, name + ": the plan is empty");
  // Spreadsheets of some languages separate with semicolons.
  const std::string& head = lines[header];
  // Decided by the header alone and then used for every line: "serial;ip;mask" selects the
  // semicolon, while a header holding any comma selects the comma.
  const char separator =
      head.find(',') == std::string::npos && head.find(';') != std::string::npos ? ';' : ',';
  std::vector<std::string> fields;
  std::vector<std::string> columns;
  const char* mask_name = "mask";
  std::string problem;
  if (!SplitCsvLine(head, separator, &fields, &problem) ||
      !ReadHeader(fields, &columns, &mask_name, &problem))
    return Fail(error, At(name, static_cast<int>(header) + 1, problem));

  for (size_t i = header + 1; i < lines.size(); i++) {
    const int line = static_cast<int>(i) + 1;
    if (!SplitCsvLine(lines[i], separator, &fields, &problem))
      return Fail(error, At(name, line, problem));
    // A shorter line is fine, its missing fields counting as empty. A longer one is refused, which
    // also keeps columns[f] within range below.
    if (fields.size() > columns.size())
      return Fail(error, At(name, line,
                            std::to_string(fields.size()) + " fields, but the header names " +
                                std::to_string(columns.size()) + " columns"));
    Values values;
    for (size_t f = 0; f < fields.size(); f++) {
      if (fields[f].empty() ||
          PassedOver(columns[f]))
        continue;
      // Both names of the mask end up under "mask", the one key that MakeRow looks up.
      values[columns[f] == "netmask" ? "mask" : columns[f]] = fields[f];
    }
    // Looks at the fields and not at values: a line that fills only passed-over columns is not
    // blank, and MakeRow then reports that it names no device.
    bool blank = true;
    for (const std::string& field : fields) blank = blank && field.empty();
    if (blank) continue;  // an empty line, or one of empty fields as spreadsheets save them
    PlanRow row;
    row.line = line;
    // The first bad row ends the reading, and ReadPlan then drops the rows read so far, so a plan
    // is taken whole or not at all.
    if (!MakeRow(values, mask_name, &row, &problem) || !AddRow(row, rows, &problem))
      return Fail(error, At(name, line, problem));
  }
  return true;
}

// ---- JSON -------------------------------------------------------------------------------

// Reads the JSON of a plan: one array of flat objects whose members are
// strings or true and false.  Counts lines, so that every complaint names
// the line it is about.
class JsonPlanReader {
 public:
  // Keeps references to both strings, not copies, so they must outlive the reader; in ReadPlan
  // they do.
  JsonPlanReader(const std::string& name, const std::string& text) : name_(name), s_(text) {}

  bool Read(std::vector<PlanRow>* rows, std::string* error) {
    // Must be set before anything is read, as Complain and Row write through it.
    error_ = error;
    Blank();
    if (!Take('[')) return Complain("a plan in JSON is an array of objects: '[' expected");
    Blank();
    // An empty array is accepted here; ReadPlan refuses it afterwards for having no rows.
    if (!Take(']')) {
      do {
        Blank();
        PlanRow row;
        // After a comma another object must follow, so a trailing comma as in [{...},] fails with
        // "an object expected".
        if (!Row(&row)) return false;
        std::string problem;
        // Uses the line on which the object began, as the reader already stands behind the object.
        if (!AddRow(row, rows, &problem)) return Fail(error_, At(name_, row.line, problem));
        Blank();
      } while (Take(','));
      Blank();
      if (!Take(']')) return Complain("',' or ']' expected after an object");
    }
    Blank();
    if (at_ != s_.size()) return Complain("text after the array");
    return true;
  }

 private:
  // Reports the line the reader has reached. For a fault in a row's values Row reports the
  // object's first line instead.
  bool Complain(const std::string& message) { return Fail(error_, At(name_, line_, message)); }

  // Gives '\0' at the end of the text, so callers can compare without checking the length.
  char Peek() const { return at_ < s_.size() ? s_[at_] : '\0'; }
  // Moves on only when the character matches, so a failed Take can serve as a question, with
  // another possibility tried at the same place.
  bool Take(char c) {
    if (at_ >= s_.size() || s_[at_] != c) return false;
    at_++;
    return true;
  }
  // The one place that counts lines. That is enough, because String refuses a raw line end inside
  // a string.
  void Blank() {
    while (at_ < s_.size() && std::strchr(" \t\r\n", s_[at_]) != nullptr) {
      if (s_[at_] == '\n') line_++;
      at_++;
    }
  }

  bool Row(PlanRow* row) {
    const int line = line_;
    if (!Take('{')) return Complain("an object expected");
    // Duplicates are judged within one object; the next object may use the same members again.
    seen_.clear();
    Values values;
    const char* mask_name = "netmask";
    Blank();
    if (!Take('}')) {
      do {
        Blank();
        std::string member;
        if (!String(&member)) return false;
        Blank();
        if (!Take(':')) return Complain("':' expected after member " + Quoted(member));
        Blank();
        if (!Member(member, &values, &mask_name)) return false;
        Blank();
      } while (Take(','));
      if (!Take('}')) return Complain("',' or '}' expected in an object");
    }
    row->line = line;
    std::string problem;
    if (!MakeRow(values, mask_name, row, &problem)) return Fail(error_, At(name_, line, problem));
    return true;
  }

  bool Member(const std::string& member, Values* values, const char** mask_name) {
    if (!IsOneOf(member, kPlanColumns, sizeof kPlanColumns / sizeof kPlanColumns[0]) &&
        !PassedOver(member))
      return Complain("unknown member " + Quoted(member) +
                      " (serial, mac, dhcp, ip, netmask, broadcast, site; " + PassedOverWords() + ")");
    const std::string key = member == "netmask" ? "mask" : member;
    // Kept apart from values, which lacks empty and passed-over members, so that those are also
    // caught when repeated. As mask and netmask share a key, giving both counts as a repeat.
    if (seen_.count(key) != 0) return Complain("member " + Quoted(member) + " given twice");
    seen_[key] = true;
    if (member == "mask" || member == "netmask") *mask_name = member == "mask" ? "mask" : "netmask";
    std::string value;
    const zmtools::DeviceField* field = zmtools::FindDeviceField(member);
    if (field != nullptr && field->kind == zmtools::FieldKind::kFlag) {
      // Compares only the length of the word. For "truer" the value is taken, and the leftover "r"
      // then fails in Row, where a comma or a brace is expected.
      if (s_.compare(at_, 4, "true") == 0) {
        value = "yes";
        at_ += 4;
      } else if (s_.compare(at_, 5, "false") == 0) {
        value = "no";
        at_ += 5;
      } else {
        return Complain("member " + Quoted(member) + ": true or false expected");
      }
    } else {
      if (Peek() != '"') return Complain("member " + Quoted(member) + ": a string expected");
      if (!String(&value)) return false;
    }
    // A passed-over member is still read and checked for its form, since the reader has to get
    // past it; only its value is dropped.
    if (!PassedOver(member) && !value.empty()) (*values)[key] = value;
    return true;
  }

  // A JSON string; \u escapes become UTF-8.
  bool String(std::string* out) {
    // Characters are appended to *out, so the caller passes an empty string.
    if (!Take('"')) return Complain("a string expected");
    for (;;) {
      if (at_ >= s_.size()) return Complain("a string is not closed");
      const unsigned char c = static_cast<unsigned char>(s_[at_++]);
      if (c == '"') break;
      if (c < 0x20) return Complain("a control character in a string");
      if (c != '\\') {
        // Bytes from 0x80 up are copied unchanged, so text already in UTF-8 stays as it was.
        out->push_back(static_cast<char>(c));
        continue;
      }
      const char e = Peek();
      at_++;
      const char* simple = std::strchr("\"\\/bfnrt", e);
      // strchr also finds the '\0' that ends its string, so the end of the text, which Peek gives
      // as '\0', has to be ruled out separately.
      if (e != '\0' && simple != nullptr) {
        static const char kMeaning[] = "\"\\/\b\f\n\r\t";
        // The two strings run in parallel: 'n' is at index 5 in the list of escapes, and index 5
        // of kMeaning is the line feed.
        out->push_back(kMeaning[simple - "\"\\/bfnrt"]);
      } else if (e == 'u') {
        if (!Escape(out)) return false;
      } else {
        return Complain("an unknown escape in a string");
      }
    }
    return true;
  }

  bool Hex4(unsigned* value) {
    // Checked first so that the loop stays inside the text. On failure the position does not move.
    if (at_ + 4 > s_.size()) return false;
    *value = 0;
    for (int i = 0; i < 4; i++) {
      const int digit = zmtools::HexValue(s_[at_ + i]);
      if (digit < 0) return false;
      *value = *value * 16 + static_cast<unsigned>(digit);
    }
    at_ += 4;
    return true;
  }

  bool Escape(std::string* out) {
    unsigned code = 0;
    if (!Hex4(&code)) return Complain("\\u needs four hexadecimal digits");
    // A character above U+FFFF is written as two escapes. The first half, D800 to DBFF, must be
    // followed at once by a second from DC00 to DFFF.
    if (code >= 0xD800 && code < 0xDC00) {
      unsigned low = 0;
      if (!Take('\\') || !Take('u') || !Hex4(&low) || low < 0xDC00 || low >= 0xE000)
        return Complain("a \\u escape of half a character");
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    // The lead byte tells the length and each further byte carries six bits: U+00E9 becomes C3 A9
    // and U+20AC becomes E2 82 AC.
    if (code < 0x80) {
      out->push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out->push_back(static_cast<char>(0xC0 | (code >> 6)));
      out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out->push_back(static_cast<char>(0xE0 | (code >> 12)));
      out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out->push_back(static_cast<char>(0xF0 | (code >> 18)));
      out->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
    return true;
  }

  const std::string& name_;
  const std::string& s_;
  std::string* error_ = nullptr;
  size_t at_ = 0;
  int line_ = 1;
  std::map<std::string, bool> seen_;  // members of the object being read
};

}  // namespace

bool ReadPlanText(std::FILE* file, const std::string& name, std::string* text, std::string* error) {
  text->clear();
  char buffer[8192];
  for (;;) {
    // One byte more than may be kept, so that a plan of exactly the limit
    // is taken and a longer one is told apart without reading on.
    const size_t room = kMaxPlanBytes + 1 - text->size();
    // The room is at least 1 here, since a text over the limit has already returned, so reading 0
    // bytes can only mean the end of the file or an error.
    const size_t got = std::fread(buffer, 1, room < sizeof buffer ? room : sizeof buffer, file);
    text->append(buffer, got);
    if (text->size() > kMaxPlanBytes) {
      text->clear();
      return Fail(error, name + ": the plan is larger than " +
                             std::to_string(kMaxPlanBytes >> 20) +
                             " MiB: split it into smaller plans");
    }
    if (got > 0) continue;
    if (std::ferror(file) == 0) return true;
    // Saved before anything else runs, as later calls may change errno.
    const int read_errno = errno;
    text->clear();
    return Fail(error, "cannot read the plan " + name + ": " + std::strerror(read_errno));
  }
}

bool ReadPlan(const std::string& name, const std::string& text, std::vector<PlanRow>* rows,
              std::string* error) {
  rows->clear();
  std::string body = text;
  // The mark would otherwise hide the '[' of a JSON plan or become part of the first column's
  // name.
  if (body.compare(0, 3, kUtf8Mark) == 0) body.erase(0, 3);
  const size_t first = body.find_first_not_of(" \t\r\n");
  bool ok;
  // The content decides the form, not the file's name: a '[' as the first character that is not
  // blank means JSON, and anything else is read as CSV.
  if (first != std::string::npos && body[first] == '[') {
    JsonPlanReader reader(name, body);
    ok = reader.Read(rows, error);
  } else {
    ok = ReadCsvPlan(name, body, rows, error);
  }
  // Catches a CSV with nothing but a header, and an empty JSON array.
  if (ok && rows->empty()) ok = Fail(error, name + ": the plan names no device");
  if (!ok) rows->clear();
  return ok;
}

bool NamesDevice(const std::string& serial, const std::string& mac, const device_info& device) {
  device_info named = {};
  // A longer text would be cut by snprintf, and the cut text could then match a device that the
  // row does not name.
  if (serial.size() >= sizeof named.serial || mac.size() >= sizeof named.mac) return false;
  std::snprintf(named.serial, sizeof named.serial, "%s", serial.c_str());
  std::snprintf(named.mac, sizeof named.mac, "%s", mac.c_str());
  return same_device(&named, &device) == 1;
}

std::string RowDevice(const PlanRow& row) {
  if (row.serial.empty()) return row.mac;
  return row.mac.empty() ? row.serial : row.serial + " (" + row.mac + ")";
}

device_info SetupRequest(const device_info& device, bool dhcp, const StaticSettings& settings) {
  // Starts from the device's own record, so the request keeps its serial and MAC. With DHCP the
  // old ip and netmask stay in it too, and only the broadcast address is emptied.
  device_info request = device;
  request.dhcp = dhcp ? 1 : 0;
  if (!dhcp) {
    std::snprintf(request.ip, sizeof request.ip, "%s", settings.ip.c_str());
    std::snprintf(request.netmask, sizeof request.netmask, "%s", settings.netmask.c_str());
  }
  std::snprintf(request.broadcast, sizeof request.broadcast, "%s",
                dhcp ? "" : settings.broadcast.c_str());
  return request;
}

namespace {

// "2", "2 and 5", "2, 5 and 9".
std::string LineList(const std::vector<int>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); i++) {
    if (i > 0) text += i + 1 == lines.size() ? " and " : ", ";
    text += std::to_string(lines[i]);
  }
  return text;
}

// The devices of the scan a row names.
std::vector<size_t> Candidates(const PlanRow& row, const std::vector<DeviceRow>& devices) {
  // Gives indexes into devices, which MatchPlan also uses to notice several rows naming one
  // device.
  std::vector<size_t> found;
  for (size_t i = 0; i < devices.size(); i++) {
    if (NamesDevice(row.serial, row.mac, devices[i].device)) found.push_back(i);
  }
  return found;
}

}  // namespace

std::vector<PlanTarget> MatchPlan(const std::vector<PlanRow>& rows,
                                  const std::vector<DeviceRow>& devices) {
  // One target for each row, in the same order, so targets[r] belongs to rows[r].
  std::vector<PlanTarget> targets(rows.size());
  std::map<size_t, std::vector<size_t>> rows_of_device;
  for (size_t r = 0; r < rows.size(); r++) {
    const PlanRow& row = rows[r];
    PlanTarget& target = targets[r];
    // Points into the caller's vector, so rows must outlive the targets and must not be resized
    // while they are in use.
    target.row = &row;
    const std::vector<size_t> found = Candidates(row, devices);
    if (found.empty()) {
      target.fate = RowFate::kNotFound;
      target.problem = "no device " + RowDevice(row) + " answered the scan";
      continue;
    }
    // No device is picked among several; the message lists their MACs so that one can be added to
    // the row.
    if (found.size() > 1) {
      std::string macs;
      for (size_t i : found) macs += std::string(macs.empty() ? "" : ", ") + devices[i].device.mac;
      target.fate = RowFate::kRefused;
      target.problem = std::to_string(found.size()) + " devices answer with serial " + row.serial +
                       " (" + macs + "): add the MAC to the row";
      continue;
    }
    target.before = devices[found[0]];
    target.request = SetupRequest(target.before.device, row.dhcp, row.settings);
    // A device that already has the requested settings is marked unchanged, so it need not be sent
    // anything.
    target.fate = setup_confirmed(&target.request, &target.before.device) == 1 ? RowFate::kUnchanged
                                                                               : RowFate::kSend;
    // Only rows that matched exactly one device get this far, so rows not found or ambiguous play
    // no part in the check below.
    rows_of_device[found[0]].push_back(r);
  }
  // A device named by several rows: none of them is sent.
  for (const auto& named : rows_of_device) {
    if (named.second.size() < 2) continue;
    std::vector<int> lines;
    for (size_t r : named.second) lines.push_back(rows[r].line);
    const device_info& d = devices[named.first].device;
    for (size_t r : named.second) {
      targets[r].fate = RowFate::kRefused;
      targets[r].problem = std::string("device ") + d.serial + " (" + d.mac +
                           ") is named on lines " + LineList(lines) + " of the plan";
    }
  }
  return targets;
}

}  // namespace zmifctl
