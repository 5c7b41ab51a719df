// The reader's command language: one command text in, one answer out.
// Answer texts (what follows the ACK; the host sees them behind an "A"):
//
//   1001                 -> "10010" + identification, e.g. "10010KESTRON QRC100 FW2.05"
//   1000                 -> "10000"
//   the four configuration strings -> first four characters + "0"
//   4C16n                -> "4C160y00" + UID (16 hex, LSB first) + DSFID + AFI
//   4C12AACCn            -> "4C120y" + 8 hex digits per block, LSB first
//   5C10AAnB0B1B2B3      -> "5C100y"
//   6C1E00CCPPPP         -> "6C1E0y0" + result byte (status bits 8-15)
//
// A tag command that fails has the status digit 1 (no tag in the field) or
// 2 (the tag refused it) and "n" instead of "y". Anything else is NAK.
#pragma once

#include "sim/Simulator.h"
#include "sim/Tag.h"

#include <string>

namespace kest::sim {

struct Answer {
    bool nak = false;
    std::string text;     // without the ACK marker
    unsigned blocks = 0;  // blocks moved over the air (for the air-time delay)
};

class Reader {
public:
    explicit Reader(ReaderModel model);

    // `noTag` makes tag commands fail as with an empty field, once.
    Answer Handle(const std::string& command, Tag& tag, bool noTag = false);

    void SetModel(ReaderModel model);
    ReaderModel Model() const { return m_model; }
    // Replaces the identification text of the "1001" answer; empty restores
    // the model's own.
    void SetIdentification(const std::string& text) { m_identOverride = text; }
    std::string Identification() const;

    void SetField(bool tagPresent) { m_field = tagPresent; }
    bool Field() const { return m_field; }

private:
    ReaderModel m_model;
    std::string m_identOverride;
    bool m_field = true;
};

const char* ModelName(ReaderModel model);

}  // namespace kest::sim
