/*
 * textforms.h - the text forms the tools read and write: IPv4 and MAC
 * addresses, serial numbers, adapter names, and bytes made safe to print.
 *
 * Also the forms of a remote site (remote.cpp): a host as zmifctl's --via
 * names it, and a command's words as a shell splits them.
 *
 * One home for zmifctl, zmifsim and zmifsetup-agent's protocol, so that
 * every tool takes and writes the same forms.  Plain C++ without the device
 * link library: zmifsim keeps its frame code independent of the library on
 * purpose, and the Windows tests' stand-in capture driver plays devices
 * with it.  Dotted quads are read by the one reader the library's
 * ipv4_from_text uses too (src/dottedquad).
 */
#ifndef ZMTOOLS_TEXTFORMS_H
#define ZMTOOLS_TEXTFORMS_H

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace zmtools {

using Mac = std::array<uint8_t, 6>;

// The text of a fixed-size record field (the library's records), read no
// further than the field when it lacks its terminator.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

// ---- Reading: true and the value on success, the value untouched otherwise

// An IPv4 address as inet_pton reads it: four decimal numbers 0..255
// joined by single dots, no leading zeros, nothing before or after.
bool ParseIpv4(const std::string& text, uint32_t* address);

// "A.B.C.D/N" with N from 1 to 32 (no leading zero): the address as
// ParseIpv4 reads it and the mask of N one-bits, as an address and its
// mask are typed in one field.
bool ParseCidr(const std::string& text, uint32_t* address, uint32_t* mask);

// Six groups of exactly two hexadecimal digits joined by colons or by
// hyphens (one kind throughout), either case.
bool ParseMac(const std::string& text, Mac* mac);
// The same, written back in the lower-case colon form of FormatMac.
bool ParseMac(const std::string& text, std::string* mac);

// One to eight hexadecimal digits, either case.
bool ParseSerial(const std::string& text, uint32_t* serial);
// The same, written back as FormatSerial writes it.
bool ParseSerial(const std::string& text, std::string* serial);

// The value of one hexadecimal digit, either case; -1 for any other byte.
int HexValue(char c);

// ---- Writing ------------------------------------------------------------------

std::string FormatIpv4(uint32_t address);   // "198.18.0.10"
std::string FormatMac(const Mac& mac);      // "02:00:5e:10:00:0a"
std::string FormatSerial(uint32_t serial);  // "0012ABCD"

// The text with every byte outside printable ASCII (0x20..0x7e) replaced
// by '?': safe on any terminal, and one byte per byte.
std::string SafeText(const std::string& text);

// ---- Rules ----------------------------------------------------------------------

// One-bits contiguous from the top, at least one of them.
bool IsNetmask(uint32_t mask);

// An adapter name as the tools take it: on Linux 1 to 15 printable ASCII
// characters (the kernel's limit) without blank, '/' or ':', and neither
// "." nor ".."; on Windows up to 260 printable characters.
bool ValidInterfaceName(const std::string& name);

// ---- A remote site (remote.cpp) ------------------------------------------------

// A host reached through ssh, as "[USER@]HOST[:PORT]" names it.
struct RemoteHost {
  std::string user;  // "": ssh's own choice
  std::string host;  // a name, an IPv4 address, or an IPv6 address (without brackets)
  bool ipv6 = false;
  int port = 0;  // 0: ssh's own choice
};

// "[USER@]HOST[:PORT]": USER and a HOST name of letters, digits, '.', '-'
// and '_' beginning with a letter or a digit (so that no part can be read
// as an option of ssh, nor means anything to a shell), or an IPv6 address
// in brackets ("[fe80::1]:2222"); PORT 1 to 65535 without a leading zero.
bool ParseRemoteHost(const std::string& text, RemoteHost* remote);
// The host as listings name it: the host, IPv6 in brackets.
std::string HostLabel(const RemoteHost& remote);
// An adapter's name in a listing: "zmeth0" on this machine (host ""),
// "host:zmeth0" on the machine whose HostLabel is host.
std::string AdapterName(const std::string& host, const std::string& name);

// A path a shell runs as written, whatever the shell: one or more of
// letters, digits and / . _ + -, not beginning with '-'.
bool IsPlainPath(const std::string& path);

// The words of a command as a POSIX shell splits them, without a shell:
// blanks separate words; '...' keeps everything inside; "..." keeps
// everything but a backslash before \, ", $, ` or a line end; a backslash
// outside quotes keeps the next character (and joins lines).  Nothing is
// expanded, so what a shell would expand or act on ($, `, ;, &, |, <, >,
// (, ), and ~ or # beginning a word) is refused unless quoted, instead of
// meaning something else than the user expects.  False, with *error
// saying why, for such a character, an open quote, a last backslash, or
// no word at all.
bool SplitCommandWords(const std::string& text, std::vector<std::string>* words,
                       std::string* error);

}  // namespace zmtools

#endif  // ZMTOOLS_TEXTFORMS_H
