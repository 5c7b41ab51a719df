// The list of modules a discovery found: one 35-character entry per module, as deviceList and
// the caller's text hold it, and the lookups of the functions that read it back.
//
// An entry: the sender's address as four three-digit octets joined by dots (15), TAB, the
// module's MAC address as six two-digit lower-case hexadecimal octets joined by dots (17), LF,
// and a separator (the terminator in deviceList).
#pragma once

#include "NetSocket.h"

#include <array>
#include <cstdint>
#include <vector>

namespace kest::lib::addp {

constexpr int kEntrySize = 35;
constexpr int kMaxEntries = 28;  // deviceList holds 1000 characters
constexpr char kSeparator = 0x01;
// The text that holds every entry and its terminator.
constexpr int kListTextSize = kMaxEntries * kEntrySize + 1;

class DeviceListBuilder {
public:
    // Adds the entry of a module that answered from `sender` with `mac`. False when the list is
    // full (further answers are left out) or when the same entry is already listed (a module
    // that answered twice).
    bool add(const net::Ipv4& sender, const std::uint8_t mac[6]);
    int count() const { return static_cast<int>(m_entries.size()); }
    bool full() const { return count() >= kMaxEntries; }

    // `list` (`listSize` bytes, at least count() * 35): every entry ending at its terminator, the
    // rest zero. `text` (null, or at least kListTextSize bytes): the entries one after the other,
    // the first separator replaced by the terminator, so that it reads as the first entry.
    // `pointers` (null, or room for count() + 1): the start of each entry in `list`, then null.
    // A `list` too small for every entry lists those that fit.
    void finish(char* list, int listSize, char* text, const char** pointers) const;

private:
    std::vector<std::array<char, kEntrySize>> m_entries;
};

// The first `count` entries of a discovery's text without their terminators and separators,
// one after the other, each ending with its LF, cut to `size` - 1 characters and terminated.
void joinEntries(const char* text, int count, char* out, int size);

// Entry `n` (counted from 1) of `list` (`listSize` bytes), each entry ending at its terminator:
// the part behind its TAB (at most 22 characters) goes to `out` (23 bytes, terminated). False when
// the list has no such entry or the entry has no such part.
bool entryMacText(const char* list, int listSize, int n, char* out);

// The address of entry `n` (counted from 1) of a pointer list ended by a null pointer or
// KESTLIB_NO_LIST (at most `capacity` pointers read): its first 15 characters go to `out` (16
// bytes, terminated). False when the list has no such entry.
bool entryAddress(const char* const* pointers, int capacity, int n, char* out);

}  // namespace kest::lib::addp
