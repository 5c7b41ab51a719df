#include "StatusTexts.h"

#include <kestlib/KestLib.h>

#include <cstring>

namespace kest::lib {
namespace {

constexpr int kTextSize = 200;  // 199 characters and the terminator

// Index 0 holds code 0, index 1 + (code - 100) the codes 100..116.
char texts[18][kTextSize] = {
    "operation succesful",
    "invalid port name",
    "port error",
    "invalid port name or port already open",
    "wrong kind of port",
    "timeout",
    "checksum error",
    "overflow error",
    "Function specific error",
    "no device found!",
    "missing control character",
    "null pointer exception",
    "file handle error!",
    "IP not correctly set",
    "device error",
    "operation succesful",
    "wrong address format",
    "missing checksum",
};

int indexOf(int code) {
    if (code == -1) return 1 + (104 - 100);
    if (code == 0) return 0;
    if (code >= 100 && code <= 116) return 1 + (code - 100);
    return -1;
}

bool replaceable(int code) {
    return code == 0 || code == -1 || (code >= 100 && code <= 106) || (code >= 108 && code <= 115);
}

}  // namespace

void copyCut(char* dest, int size, const char* text) {
    if (dest == nullptr || size <= 0) return;
    std::size_t n = text ? std::strlen(text) : 0;
    if (n > static_cast<std::size_t>(size - 1)) n = static_cast<std::size_t>(size - 1);
    if (n > 0) std::memmove(dest, text, n);
    dest[n] = '\0';
}

const char* statusText(int code) {
    switch (code) {
        case -2:
            return "Port is not opened!";
        case -3:
            return "UDP-Socket error!";
        default:
            break;
    }
    int i = indexOf(code);
    return i < 0 ? "Unknown error" : texts[i];
}

bool replaceStatusText(int code, const char* text) {
    if (!replaceable(code) || text == nullptr) return false;
    copyCut(texts[indexOf(code)], kTextSize, text);
    return true;
}

int reportStatus(int code) {
    copyCut(errtxt, KESTLIB_ERRTXT_SIZE, statusText(code));
    if (code == 114 || code == 115 || code == 116) return 0;
    return code;
}

}  // namespace kest::lib
