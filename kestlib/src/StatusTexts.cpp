/*
 * Keeps the library-wide status texts and applies the shared lookup, report and replace rules to
 * any set of texts. A set is filled from kStatusTable in one voice. statusText checks the fixed
 * texts before the set's slot, and reportStatus copies that text out and returns the code a caller
 * should see. The library-wide set is built lazily, once, and the two parameterless overloads work
 * on it and on errtxt.
 */
#include "StatusTexts.h"

#include "TextCopy.h"

namespace kest::lib {
namespace {

struct LibraryTexts {
    StatusTexts slots;
};

// Loaded on first use, so that a report from another library's start-up code finds them.
StatusTexts& libraryTexts() {
    // A function-local static is initialised once, on the first call, and C++11 makes that
    // initialisation thread-safe.
    static LibraryTexts texts = [] {
        LibraryTexts loaded{};
        loadStatusTexts(loaded.slots, StatusVoice::Library);
        return loaded;
    }();
    return texts.slots;
}

bool replaceable(const StatusRow& row, StatusVoice voice) {
    return voice == StatusVoice::Library ? row.libraryReplaceable : row.instanceReplaceable;
}

}  // namespace

void loadStatusTexts(StatusTexts& texts, StatusVoice voice) {
    for (int i = 0; i < kStatusSlots; ++i) {
        const StatusRow& row = kStatusTable[i];
        copyCut(texts[i], kStatusTextSize,
                voice == StatusVoice::Library ? row.libraryText : row.instanceText);
    }
}

const char* statusText(const StatusTexts& texts, int code) {
    for (const FixedText& fixed : kFixedTexts)
        if (fixed.code == code) return fixed.text;
    int slot = statusSlot(code);
    // A slot of -1 from statusSlot marks a code that is neither fixed nor known.
    return slot < 0 ? "Unknown error" : texts[slot];
}

int returnedStatus(int code) {
    switch (code) {
        case KESTLIB_CONFIGURED:
        case KESTLIB_BAD_ADDRESS:
        case KESTLIB_NO_CHECKSUM:
            return KESTLIB_OK;
        default:
            return code;
    }
}

int reportStatus(const StatusTexts& texts, int code, char* dest, int size) {
    copyCut(dest, size, statusText(texts, code));
    return returnedStatus(code);
}

bool replaceStatusText(StatusTexts& texts, StatusVoice voice, int code, const char* text) {
    int slot = statusSlot(code);
    // Replaceability depends on the voice: KESTLIB_OK may be replaced for the library but not for
    // instances, and KESTLIB_NO_CHECKSUM for neither.
    if (slot < 0 || text == nullptr || !replaceable(kStatusTable[slot], voice)) return false;
    copyCut(texts[slot], kStatusTextSize, text);
    return true;
}

int reportStatus(int code) {
    return reportStatus(libraryTexts(), code, errtxt, KESTLIB_ERRTXT_SIZE);
}

bool replaceStatusText(int code, const char* text) {
    return replaceStatusText(libraryTexts(), StatusVoice::Library, code, text);
}

}  // namespace kest::lib
