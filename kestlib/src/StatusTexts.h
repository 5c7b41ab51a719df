// The status texts: one table of every code's default texts, and one set of rules to look a text
// up, report it and replace it. Two voices share them: the exported functions report the
// library-wide texts into errtxt; each port instance reports its own messages into lastError.
#pragma once

#include <kestlib/KestLib.h>

namespace kest::lib {

// KESTLIB_OK and KESTLIB_INVALID_NAME..KESTLIB_NO_CHECKSUM each have a replaceable text slot;
// KESTLIB_TIMEOUT_ALIAS shares the slot of KESTLIB_TIMEOUT.
constexpr int kStatusSlots = 1 + (KESTLIB_NO_CHECKSUM - KESTLIB_INVALID_NAME + 1);
constexpr int kStatusTextSize = 200;  // 199 characters and the terminator
using StatusTexts = char[kStatusSlots][kStatusTextSize];

// The wording of the exported functions, or that of the port instances. They differ in texts and
// in which of them a caller may replace.
enum class StatusVoice { Library, Instance };

struct StatusRow {
    int code;
    const char* libraryText;
    const char* instanceText;
    bool libraryReplaceable;
    bool instanceReplaceable;
};

// The slot of `code`'s text, or -1 when it has none (the codes of kFixedTexts have fixed texts,
// other codes are unknown).
constexpr int statusSlot(int code) {
    if (code == KESTLIB_OK) return 0;
    if (code == KESTLIB_TIMEOUT_ALIAS) code = KESTLIB_TIMEOUT;
    if (code >= KESTLIB_INVALID_NAME && code <= KESTLIB_NO_CHECKSUM)
        return 1 + (code - KESTLIB_INVALID_NAME);
    return -1;
}

// The default texts, one row per slot.
inline constexpr StatusRow kStatusTable[kStatusSlots] = {
    {KESTLIB_OK, "operation succesful", "OK!", true, false},
    {KESTLIB_INVALID_NAME, "invalid port name", "Invalid portname", true, true},
    {KESTLIB_PORT_ERROR, "port error", "Port not opened", true, true},
    {KESTLIB_OPEN_FAILED, "invalid port name or port already open",
     "Invalid port Name or Port allready opened", true, true},
    {KESTLIB_WRONG_KIND, "wrong kind of port", "Wrong kind of port", true, true},
    {KESTLIB_TIMEOUT, "timeout", "Timeout!", true, true},
    {KESTLIB_CHECKSUM, "checksum error", "Checksum Error", true, true},
    {KESTLIB_OVERFLOW, "overflow error", "Overflow error", true, true},
    {KESTLIB_FUNCTION_ERROR, "Function specific error", "Function specific error", false, false},
    {KESTLIB_NO_DEVICE, "no device found!", "No device found!", true, true},
    {KESTLIB_NO_FRAME, "missing control character", "Wrong protocol specifier", true, true},
    {KESTLIB_NULL_POINTER, "null pointer exception", "Nullpointer exeption", true, true},
    {KESTLIB_FILE_ERROR, "file handle error!", "file handle or memory error!", true, true},
    {KESTLIB_IP_NOT_SET, "IP not correctly set", "IP-Adress not correctly set", true, true},
    {KESTLIB_DEVICE_ERROR, "device error", "Device not correctly reset", true, true},
    {KESTLIB_CONFIGURED, "operation succesful", "Device succsessfully configured", true, false},
    {KESTLIB_BAD_ADDRESS, "wrong address format", "Wrong IP adress format", true, false},
    {KESTLIB_NO_CHECKSUM, "missing checksum", "", false, false},
};

// The texts no caller replaces, the same in both voices. They have no slot: a set of texts (and
// so an instance's messages) keeps its size.
struct FixedText {
    int code;
    const char* text;
};
inline constexpr FixedText kFixedTexts[] = {
    {KESTLIB_NOT_OPEN, "Port is not opened!"},
    {KESTLIB_UDP_ERROR, "UDP-Socket error!"},
    {KESTLIB_CANCELLED, "request cancelled"},
};

constexpr bool tableInSlotOrder() {
    for (int i = 0; i < kStatusSlots; ++i)
        if (statusSlot(kStatusTable[i].code) != i) return false;
    return true;
}
static_assert(tableInSlotOrder(), "one row per slot, in slot order");

// Fills `texts` with the default texts of `voice`.
void loadStatusTexts(StatusTexts& texts, StatusVoice voice);

// The text of `code`: its slot in `texts`, its fixed text, or "Unknown error".
const char* statusText(const StatusTexts& texts, int code);

// What a caller receives for `code`: the code itself, or KESTLIB_OK for KESTLIB_CONFIGURED,
// KESTLIB_BAD_ADDRESS and KESTLIB_NO_CHECKSUM.
int returnedStatus(int code);

// Copies the text of `code` from `texts` into `dest` (`size` bytes, cut) and returns
// returnedStatus(code).
int reportStatus(const StatusTexts& texts, int code, char* dest, int size);

// Replaces the text of `code` in `texts`, cut to 199 characters, when `voice` lets a caller
// replace it. False, and nothing changed, for other codes and for a null text.
bool replaceStatusText(StatusTexts& texts, StatusVoice voice, int code, const char* text);

// The library-wide texts of the exported functions: reportStatus into errtxt, and their
// replacement.
int reportStatus(int code);
bool replaceStatusText(int code, const char* text);

}  // namespace kest::lib
