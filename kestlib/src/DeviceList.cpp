/*
 * Builds a discovery's list of fixed 35-byte entries and reads it back. DeviceListBuilder::add
 * formats and deduplicates one entry per answer. finish copies the entries into the caller's list,
 * text and pointer array. joinEntries, entryMacText and entryAddress read those buffers.
 */
#include "DeviceList.h"

#include "TextCopy.h"

#include <kestlib/KestLib.h>

#include <cstdio>
#include <cstring>

namespace kest::lib::addp {

namespace {
constexpr int kMacTextMax = 22;
constexpr int kAddressLength = 15;
}  // namespace

bool DeviceListBuilder::add(const net::Ipv4& sender, const std::uint8_t mac[6]) {
    if (full()) return false;
    std::array<char, kEntrySize + 1> text{};
    std::snprintf(text.data(), text.size(),
                  "%.3u.%.3u.%.3u.%.3u\t%.2x.%.2x.%.2x.%.2x.%.2x.%.2x\n%c", sender.octets[0],
                  sender.octets[1], sender.octets[2], sender.octets[3], mac[0], mac[1], mac[2],
                  mac[3], mac[4], mac[5], kSeparator);
    std::array<char, kEntrySize> entry{};
    std::memcpy(entry.data(), text.data(), kEntrySize);
    // All 35 bytes are compared, so the same MAC from another sender is a new entry.
    for (const auto& listed : m_entries)
        if (listed == entry) return false;
    m_entries.push_back(entry);
    return true;
}

void DeviceListBuilder::finish(char* list, int listSize, char* text, const char** pointers) const {
    int listed = 0;
    if (list != nullptr && listSize > 0) {
        std::memset(list, 0, static_cast<std::size_t>(listSize));
        // Only whole entries are copied: a listSize of 100 takes two (70 bytes), since a third
        // would need 105.
        for (; listed < count() && (listed + 1) * kEntrySize <= listSize; ++listed) {
            char* entry = list + listed * kEntrySize;
            std::memcpy(entry, m_entries[listed].data(), kEntrySize);
            // The separator becomes the terminator, so each entry reads as its own string.
            entry[kEntrySize - 1] = '\0';
            if (pointers != nullptr) pointers[listed] = entry;
        }
    }
    // pointers gets its null end even when there is no list.
    if (pointers != nullptr) pointers[listed] = nullptr;
    if (text != nullptr) {
        for (int k = 0; k < count(); ++k)
            std::memcpy(text + k * kEntrySize, m_entries[k].data(), kEntrySize);
        text[count() * kEntrySize] = '\0';
        // Only the first separator becomes a terminator; later entries keep theirs.
        if (count() > 0) text[kEntrySize - 1] = '\0';
    }
}

void joinEntries(const char* text, int count, char* out, int size) {
    if (out == nullptr || size <= 0) return;
    int written = 0;
    if (text != nullptr && count > 0) {
        if (count > kMaxEntries) count = kMaxEntries;
        // The final separator is left out, and terminators and separators inside are skipped, so
        // the entries run together, each ending with its LF.
        int span = count * kEntrySize - 1;
        for (int i = 0; i < span && written < size - 1; ++i) {
            char c = text[i];
            if (c != '\0' && c != kSeparator) out[written++] = c;
        }
    }
    out[written] = '\0';
}

bool entryMacText(const char* list, int listSize, int n, char* out) {
    if (list == nullptr || out == nullptr || n < 1) return false;
    int start = 0;
    for (int k = 1;; ++k) {
        if (start >= listSize || list[start] == '\0') return false;
        int end = start;
        while (end < listSize && list[end] != '\0') ++end;
        // An entry that reaches listSize without a terminator is not read.
        if (end >= listSize) return false;  // an entry without its terminator
        if (k == n) {
            const void* tab =
                std::memchr(list + start, '\t', static_cast<std::size_t>(end - start));
            if (tab == nullptr) return false;
            int from = static_cast<int>(static_cast<const char*>(tab) - list) + 1;
            int length = end - from;
            // In a built entry the part after the TAB is the MAC text and its LF, 18 characters.
            if (length > kMacTextMax) return false;
            copyCut(out, kMacTextMax + 1, list + from, length);
            return true;
        }
        start = end + 1;
    }
}

bool entryAddress(const char* const* pointers, int capacity, int n, char* out) {
    if (pointers == nullptr || out == nullptr || n < 1 || n > capacity) return false;
    // Every pointer up to entry n must be set, so a list ended earlier by null or KESTLIB_NO_LIST
    // has no entry n.
    for (int k = 0; k < n; ++k)
        if (pointers[k] == nullptr || pointers[k] == KESTLIB_NO_LIST) return false;
    const char* entry = pointers[n - 1];
    int length = 0;
    while (length < kAddressLength && entry[length] != '\0') ++length;
    copyCut(out, kAddressLength + 1, entry, length);
    return true;
}

}  // namespace kest::lib::addp
