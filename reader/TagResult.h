// How one of CReader's tag operations ended: one value instead of a number and getters to
// ask afterwards, so a caller that wants to say why holds the why itself.
#pragma once

#include <string>

namespace kest::reader {

// Why a tag operation failed: how its last try ended, or what stopped it before a try.
enum class TagFailure {
    NoFailure,     // it succeeded
    NoLink,        // nothing was sent: no reader connected
    NoAnswer,      // no byte came within the time-out
    BadAnswer,     // an answer the library flagged, or one cut short
    Refused,       // the reader did not take the command (NAK, no acknowledge)
    NoTag,         // the reader took the command, but no tag is in its field
    TagRefused,    // the reader took the command, and the tag refused it
    DeviceGone,    // the reader's device went away: the link was dropped, no try is left
    BadArguments,  // nothing to send: a null array, a negative count
    Cancelled,     // the operation was cancelled (CReader::Cancel); no further try was made
};

struct TagResult {
    TagFailure cause = TagFailure::NoFailure;
    // The library's status of the last exchange (KESTLIB_OK when none failed or none was sent),
    // and its text when it flagged that exchange (else empty).
    int status = 0;
    std::string statusText;
    // Whether a try went out: the reader, and the tag, may then have acted on the command even
    // when the operation failed (an answer lost, or an exchange cut by a cancel).
    bool sent = false;

    bool Ok() const { return cause == TagFailure::NoFailure; }
    explicit operator bool() const { return Ok(); }
};

// Why a tag operation failed, in words for a person ("the reader stopped answering", "the
// reader's answers came damaged (checksum error)", "cancelled"); empty when it succeeded or had
// nothing to send.
std::string DescribeTagFailure(const TagResult& result);

}  // namespace kest::reader
