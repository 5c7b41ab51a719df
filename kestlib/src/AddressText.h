// Address texts of the LAN functions: dotted IPv4 addresses with or without leading zeros, and
// the fixed-width group texts that the device configuration takes.
#pragma once

#include "NetSocket.h"

#include <cstdint>

namespace kest::lib {

// Drops the leading zeros of every dot-separated group in place; a group of zeros becomes "0"
// (192.168.001.010 becomes 192.168.1.10). The text never grows. A null text is left alone.
void normaliseAddress(char* text);

// The IPv4 address named by the first blank-delimited word of `text` (at most 63 characters):
// four decimal groups of 0..255 joined by dots, leading zeros allowed (they are dropped, never
// read as octal). False for anything else.
bool parseAddress(const char* text, net::Ipv4* address);

// Reads `count` groups of exactly three decimal digits (0..255) with one separator character
// (anything but a digit) between them, as in 192.168.001.010 or 000.064.157.010.027.044.
// The text may go on after the last group with anything but a digit. False for anything else.
bool parseGroups(const char* text, int count, std::uint8_t* values);

}  // namespace kest::lib
