// The library-wide status texts (replaceable) and the reporting of a status into errtxt.
#pragma once

namespace kest::lib {

// Copies the code's text into errtxt and returns what the caller gets: the code itself, or 0
// for 114, 115 and 116.
int reportStatus(int code);

// The current library-wide text of `code`.
const char* statusText(int code);

// Replaces the text of a replaceable code (cut to 199 characters). False when the code has no
// replaceable text.
bool replaceStatusText(int code, const char* text);

// Copies `text` into `dest` of `size` bytes, cut and always terminated.
void copyCut(char* dest, int size, const char* text);

}  // namespace kest::lib
