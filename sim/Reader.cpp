/*
 * Turns one decoded command text into an Answer. Handle first matches the link commands by exact
 * text, then the tag commands by prefix and length, parses their hex fields with HexField and
 * reads or writes the Tag it is given. Words go out as eight hex digits, least significant byte
 * first, through WordText. Each tag answer reports how many blocks it moved, so the caller can add
 * air time. A tag command fails with status 1 when the field is off or noTag is set, and with
 * status 2 when the tag refuses; malformed text gets a NAK.
 */
#include "sim/Reader.h"

#include <cstdio>

namespace kest::sim {

namespace {

bool IsUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// Reads `digits` upper-case hex digits at `pos`; false on anything else.
bool HexField(const std::string& s, size_t pos, size_t digits, unsigned* out) {
    // Checked before any index so a short command fails instead of reading past its end; e.g. pos
    // 8 with 4 digits needs a size of at least 12.
    if (pos + digits > s.size()) return false;
    unsigned v = 0;
    for (size_t i = 0; i < digits; ++i) {
        char c = s[pos + i];
        if (!IsUpperHex(c)) return false;
        // IsUpperHex has already rejected lower case, so the two branches cover every accepted
        // digit: 'C' gives 'C' - 'A' + 10 = 12.
        v = v * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : c - 'A' + 10);
    }
    *out = v;
    return true;
}

std::string Hex2(unsigned v) {
    char b[3];
    // Masking to the low byte keeps the output at two digits, which WordText relies on when it
    // passes a whole shifted word.
    std::snprintf(b, sizeof b, "%02X", v & 0xFF);
    return b;
}

// A word as the reader shows it: four bytes, least significant first.
std::string WordText(uint32_t w) { return Hex2(w) + Hex2(w >> 8) + Hex2(w >> 16) + Hex2(w >> 24); }

Answer Ok(const std::string& text, unsigned blocks = 0) {
    Answer a;
    a.text = text;
    a.blocks = blocks;
    return a;
}

Answer Nak() {
    Answer a;
    a.nak = true;
    return a;
}

// Failure answers of tag commands: the command code, a status digit, "n".
Answer TagFail(const char* code, char digit) { return Ok(std::string(code) + digit + "n"); }

}  // namespace

const char* ModelName(ReaderModel model) {
    switch (model) {
        case ReaderModel::QRA:
            return "QRA";
        case ReaderModel::QRB:
            return "QRB";
        case ReaderModel::QRC:
            return "QRC";
    }
    return "QRC";
}

Reader::Reader(ReaderModel model) : m_model(model) {}

void Reader::SetModel(ReaderModel model) { m_model = model; }

std::string Reader::Identification() const {
    if (!m_identOverride.empty()) return m_identOverride;
    return std::string("KESTRON ") + ModelName(m_model) + "100 FW2.05";
}

Answer Reader::Handle(const std::string& cmd, Tag& tag, bool noTag) {
    // Link commands.
    if (cmd == "1001") return Ok("10010" + Identification());
    if (cmd == "1000") return Ok("10000");
    if (cmd == "1011020002" || cmd == "1c31010000" || cmd == "1c31020000" || cmd == "1c31030001")
        return Ok(cmd.substr(0, 4) + "0");

    // The link commands above answer even without a tag; every command from here on needs the
    // field on and noTag unset.
    bool present = m_field && !noTag;

    // Inventory.
    if (cmd == "4C16n") {
        if (!present) return TagFail("4C16", '1');
        // The UID is block 3 followed by block 2, each least significant byte first, so all 16 hex
        // digits run from the lowest byte up.
        uint32_t hi = tag.Read(0x02), lo = tag.Read(0x03), b1 = tag.Read(0x01);
        std::string t = "4C160y00" + WordText(lo) + WordText(hi);
        t += Hex2(b1 >> 8);  // DSFID
        t += Hex2(b1);       // AFI
        return Ok(t, 1);
    }

    // Read blocks: 4C12 + first + (count - 1) + n.
    if (cmd.size() == 9 && cmd.compare(0, 4, "4C12") == 0 && cmd[8] == 'n') {
        unsigned first, last;
        if (!HexField(cmd, 4, 2, &first) || !HexField(cmd, 6, 2, &last)) return Nak();
        // The second field is the count minus one: 4C121003n reads blocks 0x10 to 0x13, four
        // blocks.
        unsigned count = last + 1;
        if (count > 64) return Nak();  // the reader moves at most 64 blocks at once
        if (!present) return TagFail("4C12", '1');
        // e.g. first 0xF0 with count 0x20 would run to block 0x10F, past the 256 blocks, so the
        // tag refuses.
        if (first + count > 256) return TagFail("4C12", '2');
        std::string t = "4C120y";
        for (unsigned b = first; b < first + count; ++b) t += WordText(tag.Read(b));
        return Ok(t, count);
    }

    // Write block: 5C10 + block + n + four bytes LSB first.
    if (cmd.size() == 15 && cmd.compare(0, 4, "5C10") == 0 && cmd[6] == 'n') {
        unsigned block, b[4];
        if (!HexField(cmd, 4, 2, &block)) return Nak();
        for (int i = 0; i < 4; ++i)
            if (!HexField(cmd, 7 + 2 * i, 2, &b[i])) return Nak();
        if (!present) return TagFail("5C10", '1');
        // Bytes arrive least significant first: 5C1007n78563412 hands the tag 0x12345678 for block
        // 7.
        uint32_t word = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
        if (!tag.HostWrite(block, word)) return TagFail("5C10", '2');
        return Ok("5C100y", 1);
    }

    // Custom command: 6C1E00 + code + 16-bit argument.
    if (cmd.size() == 12 && cmd.compare(0, 6, "6C1E00") == 0) {
        unsigned code, arg;
        if (!HexField(cmd, 6, 2, &code) || !HexField(cmd, 8, 4, &arg)) return Nak();
        if (!present) return TagFail("6C1E", '1');
        uint8_t result = 0;
        if (!tag.IcMfg(code, arg, &result)) return TagFail("6C1E", '2');
        return Ok("6C1E0y0" + Hex2(result), 1);
    }

    return Nak();
}

}  // namespace kest::sim
