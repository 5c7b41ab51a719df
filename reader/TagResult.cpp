/*
 * Maps each TagFailure to a fixed sentence, adding the library's status text only for a damaged
 * answer.
 */
#include "reader/TagResult.h"

namespace kest::reader {

std::string DescribeTagFailure(const TagResult& result) {
    switch (result.cause) {
        case TagFailure::NoFailure:
        case TagFailure::BadArguments:
            return "";
        case TagFailure::NoLink:
            return "no reader connected";
        case TagFailure::NoAnswer:
            return "the reader stopped answering";
        case TagFailure::BadAnswer:
            // The library's text is appended only when it flagged the exchange; an empty one
            // leaves the plain sentence.
            return result.statusText.empty()
                       ? "the reader's answers came damaged"
                       : "the reader's answers came damaged (" + result.statusText + ")";
        case TagFailure::Refused:
            return "the reader refused the command";
        case TagFailure::NoTag:
            return "the reader answers, but no tag is in its field";
        case TagFailure::TagRefused:
            return "the reader answers, but the tag refused the command";
        case TagFailure::DeviceGone:
            return "the reader's device went away";
        case TagFailure::Cancelled:
            return "cancelled";
    }
    // Reached only by a value outside the enumerators, which gets the empty text.
    return "";
}

}  // namespace kest::reader
