// Copying a text into a caller's buffer of a given size: cut to fit, always terminated.
#pragma once

namespace kest::lib {

// Copies the first `length` characters of `text` into `dest` of `size` bytes, cut to size - 1
// characters and terminated; writes nothing when `size` is below 1. True when all `length`
// characters fit. A null `text` or a negative `length` counts as empty.
bool copyCut(char* dest, int size, const char* text, int length);

// As above, for the whole of the zero-terminated `text`.
bool copyCut(char* dest, int size, const char* text);

}  // namespace kest::lib
