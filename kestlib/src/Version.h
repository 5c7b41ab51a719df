// The library's version text, as both version functions hand it out.
#pragma once

namespace kest::lib {

// Copies "KestLib Version <package version>" with its terminator into `buffer` when `size` is
// greater than the text's length and returns 0; otherwise copies nothing and returns -1.
int copyVersion(char* buffer, int size);

}  // namespace kest::lib
