#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kest::reader {

// Text routines for the hexadecimal fields of the reader's answers. Both are bounded by the
// length of the text they are given: they never read past it.

// Takes the `count` characters text[1] .. text[count] (text[0] is skipped), cuts them into
// pairs and joins the pairs in reverse order, one space between pairs:
//   ReverseHexPairs("x0A0B0C", 7, 6) == "0C 0B 0A".
// Positions at or beyond `textLength` read as the end of the text (a zero byte), and the
// result, being a text, ends at its first zero byte; so an answer too short for its data
// field gives a shorter (possibly empty) result instead of bytes from beyond the answer.
// An odd count drops its last character; a count below 2 gives the empty text.
std::string ReverseHexPairs(const char* text, std::size_t textLength, int count);

// Cuts `text` into groups of eight characters from its first one; each group c0..c7 is
// reordered to c6 c7 c4 c5 c2 c3 c0 c1 (its four bytes reversed, as the reader sends them
// least significant first) and read as an unsigned hexadecimal number, the reading stopping
// at the first character that is not a hex digit. Groups are taken while characters remain
// within `count` (a trailing part group counts, its missing characters ending the number),
// and at most `maxWords` words are stored into `words`. Returns the number of words stored.
// A negative count stores nothing.
int ParseBlockWords(std::uint32_t* words, std::size_t maxWords, const char* text, int count);

}  // namespace kest::reader
