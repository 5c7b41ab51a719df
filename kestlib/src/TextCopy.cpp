#include "TextCopy.h"

#include <climits>
#include <cstring>

namespace kest::lib {

bool copyCut(char* dest, int size, const char* text, int length) {
    if (text == nullptr || length < 0) length = 0;
    if (dest == nullptr || size <= 0) return false;
    int n = length < size - 1 ? length : size - 1;
    if (n > 0) std::memmove(dest, text, static_cast<std::size_t>(n));
    dest[n] = '\0';
    return n == length;
}

bool copyCut(char* dest, int size, const char* text) {
    std::size_t length = text != nullptr ? std::strlen(text) : 0;
    // A text longer than any int can count does not fit into any buffer either.
    if (length > static_cast<std::size_t>(INT_MAX)) length = INT_MAX;
    return copyCut(dest, size, text, static_cast<int>(length));
}

}  // namespace kest::lib
