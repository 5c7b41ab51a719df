// The TMX7450 memory map: one space of 256 blocks of 32-bit words, split into
// the UID, MONREG, MONDAT and USER banks by block address, and the program's
// copy of it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace kest::monitor {

namespace TagBlock {
// Bank starts and fixed lengths.
constexpr int kUidFirst = 0x00;
constexpr int kUidCount = 16;
constexpr int kMonregFirst = 0x10;
constexpr int kMonregCount = 12;
constexpr int kMondatFirst = 0x1C;
constexpr int kLast = 0xFF;

// UID bank blocks the program interprets.
constexpr int kUidRevision = 0x00;     // bits 0-15 revision, 16-23 version (screen report)
constexpr int kUidAfi = 0x01;          // bits 0-7 AFI, 16-23 version (read routine)
constexpr int kUidHigh = 0x02;         // first half of the UID, bits 16-23 IC manufacturer
constexpr int kUidLow = 0x03;          // second half of the UID
constexpr int kUidTemperature = 0x0E;  // bits 0-7 offset O, bits 8-15 slope S

// MONREG registers.
constexpr int kStatus = 0x10;
constexpr int kExtSenseFlags = 0x11;
constexpr int kTemperatureLimit = 0x12;
constexpr int kReserved13 = 0x13;
constexpr int kArea = 0x14;
constexpr int kTimer = 0x15;
constexpr int kXLimit = 0x16;
constexpr int kYLimit = 0x17;
constexpr int kXNormalisation = 0x18;
constexpr int kYNormalisation = 0x19;
constexpr int kCpn = 0x1A;
constexpr int kCalibrationConstant = 0x1B;

// USER block holding the start of logging in minutes since 1970-01-01 UTC.
constexpr int kStartDate = 0xFF;

// The area pointer U that start monitor always writes.
constexpr int kStandardU = 0xFA;
}  // namespace TagBlock

// Where MONDAT and USER lie for a given area pointer U (bits 0-7 of 0x14).
struct BankLayout {
    int u = TagBlock::kStandardU;
    int mondatSize = 0;  // blocks from 0x1C; U-26 when U >= 27, else 1
    int userFirst = 0;   // U + 2
    int userSize = 0;    // 254 - U, never negative (U = 255 has no USER block)
};

// Layout for U; only the low 8 bits of u are used.
BankLayout BankLayoutFromU(int u);

// The program's copy of the tag. Index 0 of each array is the bank's first
// block: UID 0x00, MONREG 0x10, MONDAT 0x1C, USER U+2.
struct TagMemoryImage {
    static constexpr int kUidWords = TagBlock::kUidCount;
    static constexpr int kMonregWords = TagBlock::kMonregCount;
    static constexpr int kUserCapacity = 255;
    static constexpr int kMondatCapacity = 255;

    std::array<std::uint32_t, kUidWords> uid{};
    std::array<std::uint32_t, kMonregWords> monreg{};
    std::array<std::uint32_t, kUserCapacity> user{};
    std::array<std::uint32_t, kMondatCapacity> mondat{};

    // Zero all four arrays (the read routines start this way, so an unread
    // word reads as 0).
    void Clear();

    // The MONREG word of register block 0x10..0x1B; 0 for any other block.
    std::uint32_t Register(int block) const;
    // The UID word of block 0x00..0x0F; 0 for any other block.
    std::uint32_t UidWord(int block) const;
    // The MONDAT word at index i (0 = block 0x1C); 0 outside the array.
    std::uint32_t MondatWord(int index) const;

    // The start date word (block 0xFF): the last word of a USER bank of
    // userSize blocks. Empty when the bank has no block (U of 254 or 255) or
    // the size does not fit the array.
    std::optional<std::uint32_t> StartDate(int userSize) const;
};

// Identification values of the UID bank.
struct TagIdentity {
    std::string uidText;        // "%08X%08X" of blocks 0x02 and 0x03
    int manufacturer = 0;       // block 0x02 bits 16-23
    int revision = 0;           // block 0x00 bits 0-15
    int versionFromBlock0 = 0;  // block 0x00 bits 16-23 (screen report)
    int versionFromBlock1 = 0;  // block 0x01 bits 16-23 (data-file report)
    int afi = 0;                // block 0x01 bits 0-7
};

TagIdentity DecodeTagIdentity(const TagMemoryImage& image);

// IC manufacturer code of this tag family: bits 16-23 of UID block 0x02, and the
// high byte of every ICMfg argument.
constexpr int kTagManufacturerCode = 0x3E;

}  // namespace kest::monitor
