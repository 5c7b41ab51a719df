// How a monitor operation ended. The window ignores it (the person reads the status
// line); a command-line front end turns it into its exit status and message.
#pragma once

#include <string>
#include <utility>

namespace kest::monitor {

struct Outcome {
    enum Kind {
        Completed,     // ran to its last step
        NotConnected,  // no reader: only "No Reader connected" was shown
        Failed,        // a step failed, or calibration gave up
        Cancelled,     // the person cancelled a file choice, said No, or cancelled the reader
    };

    Outcome(Kind k = Completed, std::string message = {}) : kind(k), text(std::move(message)) {}

    bool Ok() const { return kind == Completed; }

    Kind kind;
    // The last status text the operation showed: the failing step's text for Failed, the
    // result line for Completed.
    std::string text;
};

inline bool operator==(const Outcome& outcome, Outcome::Kind kind) { return outcome.kind == kind; }
inline bool operator!=(const Outcome& outcome, Outcome::Kind kind) { return outcome.kind != kind; }

// A value an operation found, beside how it ended; the value is meaningful only when the
// outcome is Completed.
template <typename Value>
struct Found {
    Outcome outcome;
    Value value{};
};

template <typename Value>
bool operator==(const Found<Value>& found, Outcome::Kind kind) {
    return found.outcome.kind == kind;
}

}  // namespace kest::monitor
