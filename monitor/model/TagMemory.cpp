/*
 * Derives where MONDAT and USER lie from the area pointer U, gives bounded access to the image's
 * words (0 outside an array), and decodes the UID bank's identification fields.
 */
#include "monitor/model/TagMemory.h"

#include <cstdio>

namespace kest::monitor {

BankLayout BankLayoutFromU(int u) {
    BankLayout layout;
    // Only the low byte counts, so 0x1FA gives the same layout as 0xFA.
    layout.u = u & 0xFF;
    // For U = 0xFA (250): 224 MONDAT blocks, USER from block 252 with 4 blocks, ending at 0xFF.
    layout.mondatSize = layout.u >= 27 ? layout.u - 26 : 1;
    layout.userFirst = layout.u + 2;
    // U = 255 would give -1 blocks; a negative count must never reach a read.
    layout.userSize = layout.u <= 254 ? 254 - layout.u : 0;
    return layout;
}

void TagMemoryImage::Clear() {
    uid.fill(0);
    monreg.fill(0);
    user.fill(0);
    mondat.fill(0);
}

std::uint32_t TagMemoryImage::Register(int block) const {
    const int index = block - TagBlock::kMonregFirst;
    return index >= 0 && index < kMonregWords ? monreg[index] : 0;
}

std::uint32_t TagMemoryImage::UidWord(int block) const {
    return block >= 0 && block < kUidWords ? uid[block] : 0;
}

std::uint32_t TagMemoryImage::MondatWord(int index) const {
    return index >= 0 && index < kMondatCapacity ? mondat[index] : 0;
}

std::optional<std::uint32_t> TagMemoryImage::StartDate(int userSize) const {
    // The start date is the bank's last word: for 4 USER blocks from 252, user[3] is block 0xFF.
    if (userSize < 1 || userSize > kUserCapacity) return std::nullopt;
    return user[userSize - 1];
}

TagIdentity DecodeTagIdentity(const TagMemoryImage& image) {
    TagIdentity id;
    // Sixteen hex digits plus the terminating zero.
    char text[17];
    std::snprintf(text, sizeof text, "%08X%08X",
                  static_cast<unsigned>(image.uid[TagBlock::kUidHigh]),
                  static_cast<unsigned>(image.uid[TagBlock::kUidLow]));
    id.uidText = text;
    id.manufacturer = static_cast<int>((image.uid[TagBlock::kUidHigh] >> 16) & 0xFF);
    id.revision = static_cast<int>(image.uid[TagBlock::kUidRevision] & 0xFFFF);
    id.versionFromBlock0 = static_cast<int>((image.uid[TagBlock::kUidRevision] >> 16) & 0xFF);
    id.versionFromBlock1 = static_cast<int>((image.uid[TagBlock::kUidAfi] >> 16) & 0xFF);
    id.afi = static_cast<int>(image.uid[TagBlock::kUidAfi] & 0xFF);
    return id;
}

}  // namespace kest::monitor
