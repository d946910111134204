/*
 * textforms.h - the text forms the tools read and write: IPv4 and MAC
 * addresses, serial numbers, adapter names, and bytes made safe to print.
 *
 * One home for zmifctl, zmifsim and zmifsetup-agent's protocol, so that
 * every tool takes and writes the same forms.  Plain C++ without the device
 * link library: zmifsim keeps its frame code independent of the library on
 * purpose, and the Windows tests' stand-in capture driver plays devices
 * with it.  The dotted-quad rule is the library's ipv4_from_text, which a
 * unit test holds them to.
 */
#ifndef ZMTOOLS_TEXTFORMS_H
#define ZMTOOLS_TEXTFORMS_H

#include <array>
#include <cstdint>
#include <string>

namespace zmtools {

using Mac = std::array<uint8_t, 6>;

// ---- Reading: true and the value on success, the value untouched otherwise

// An IPv4 address as inet_pton reads it: four decimal numbers 0..255
// joined by single dots, no leading zeros, nothing before or after.
bool ParseIpv4(const std::string& text, uint32_t* address);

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

}  // namespace zmtools

#endif  // ZMTOOLS_TEXTFORMS_H
