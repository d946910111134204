// remote.cpp - the text forms of a remote site: a host as --via names it,
// and a command's words as a POSIX shell splits them (textforms.h).
#include <cctype>
#include <cstring>

#include "textforms.h"

namespace zmtools {
namespace {

// A host name is at most 253 characters (RFC 1035); a user name of
// Linux at most 32, kept generous for other systems.
constexpr size_t kMaxHostName = 253;
constexpr size_t kMaxUserName = 64;

bool IsNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-' || c == '_';
}

// Letters, digits, '.', '-' and '_', beginning with a letter or a digit:
// nothing ssh could read as an option, nothing a shell gives a meaning.
bool IsPlainName(const std::string& text, size_t max_size) {
  if (text.empty() || text.size() > max_size) return false;
  if (std::isalnum(static_cast<unsigned char>(text[0])) == 0) return false;
  for (char c : text)
    if (!IsNameChar(c)) return false;
  return true;
}

bool IsIpv6Literal(const std::string& text) {
  if (text.size() < 2 || text.size() > 45 || text.find(':') == std::string::npos) return false;
  for (char c : text)
    if (HexValue(c) < 0 && c != ':' && c != '.') return false;
  return true;
}

bool ParsePort(const std::string& text, int* port) {
  if (text.empty() || text.size() > 5 || text[0] == '0') return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value > 65535) return false;
  *port = value;
  return true;
}

// ---- Shell words -----------------------------------------------------------------

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

// Characters a shell would act on outside quotes: expansions and the
// operators that end a command or redirect it.
bool IsShellSpecial(char c) {
  return std::strchr("$`;&|<>()", c) != nullptr;
}

bool Refuse(std::string* error, const std::string& message) {
  *error = message;
  return false;
}

bool RefuseSpecial(char c, std::string* error) {
  return Refuse(error, std::string("'") + c +
                           "' would mean something to a shell, but the command runs without "
                           "one: quote it ('...') or write what it stands for");
}

// The rest of a double-quoted part from text[*at] (past the opening
// quote) into *word; *at ends past the closing quote.
bool TakeDoubleQuoted(const std::string& text, size_t* at, std::string* word, std::string* error) {
  size_t i = *at;
  while (i < text.size() && text[i] != '"') {
    const char c = text[i];
    if (c == '$' || c == '`') return RefuseSpecial(c, error);
    if (c == '\\' && i + 1 < text.size() && std::strchr("$`\"\\\n", text[i + 1]) != nullptr) {
      if (text[i + 1] != '\n') word->push_back(text[i + 1]);  // a line continued
      i += 2;
      continue;
    }
    word->push_back(c);
    i++;
  }
  if (i >= text.size()) return Refuse(error, "a double quote (\") is not closed");
  *at = i + 1;
  return true;
}

}  // namespace

bool ParseRemoteHost(const std::string& text, RemoteHost* remote) {
  RemoteHost read;
  std::string rest = text;
  const size_t at = rest.find('@');
  if (at != std::string::npos) {
    read.user = rest.substr(0, at);
    if (!IsPlainName(read.user, kMaxUserName)) return false;
    rest = rest.substr(at + 1);
  }
  std::string port;
  if (!rest.empty() && rest[0] == '[') {
    const size_t close = rest.find(']');
    if (close == std::string::npos) return false;
    read.host = rest.substr(1, close - 1);
    if (!IsIpv6Literal(read.host)) return false;
    read.ipv6 = true;
    rest = rest.substr(close + 1);
    if (!rest.empty() && rest[0] != ':') return false;
    if (!rest.empty()) port = rest.substr(1);
    if (!rest.empty() && !ParsePort(port, &read.port)) return false;
  } else {
    const size_t colon = rest.find(':');
    read.host = rest.substr(0, colon);
    if (!IsPlainName(read.host, kMaxHostName)) return false;
    if (colon != std::string::npos && !ParsePort(rest.substr(colon + 1), &read.port)) return false;
  }
  *remote = read;
  return true;
}

bool IsPlainPath(const std::string& path) {
  if (path.empty() || path[0] == '-') return false;
  for (char c : path)
    if (std::isalnum(static_cast<unsigned char>(c)) == 0 && std::strchr("/._+-", c) == nullptr)
      return false;
  return true;
}

std::string HostLabel(const RemoteHost& remote) {
  return remote.ipv6 ? "[" + remote.host + "]" : remote.host;
}

std::string AdapterName(const std::string& host, const std::string& name) {
  return host.empty() ? name : host + ":" + name;
}

bool SplitCommandWords(const std::string& text, std::vector<std::string>* words,
                       std::string* error) {
  std::vector<std::string> found;
  std::string word;
  bool in_word = false;  // a word has begun (perhaps an empty quoted one)
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (IsBlank(c)) {
      if (in_word) found.push_back(word);
      word.clear();
      in_word = false;
      i++;
    } else if (c == '\'') {
      const size_t close = text.find('\'', i + 1);
      if (close == std::string::npos) return Refuse(error, "a single quote (') is not closed");
      word += text.substr(i + 1, close - i - 1);
      in_word = true;
      i = close + 1;
    } else if (c == '"') {
      i++;
      if (!TakeDoubleQuoted(text, &i, &word, error)) return false;
      in_word = true;
    } else if (c == '\\') {
      if (i + 1 >= text.size()) return Refuse(error, "the command ends in a backslash");
      if (text[i + 1] != '\n') {  // a line continued
        word.push_back(text[i + 1]);
        in_word = true;
      }
      i += 2;
    } else if (IsShellSpecial(c) || (!in_word && (c == '~' || c == '#'))) {
      return RefuseSpecial(c, error);
    } else {
      word.push_back(c);
      in_word = true;
      i++;
    }
  }
  if (in_word) found.push_back(word);
  if (found.empty()) return Refuse(error, "no command in it");
  *words = found;
  return true;
}

}  // namespace zmtools
