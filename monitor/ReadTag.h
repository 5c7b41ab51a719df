// The read of the whole tag: four bank reads in order and one decoding, giving a
// TagReading. The result operations and tmxctl share it.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "monitor/Outcome.h"
#include "monitor/Sequence.h"
#include "monitor/model/TagReading.h"

namespace kest::monitor {

// The banks of a read, in the order they are read.
enum class TagBank { Uid, Monreg, User, Mondat };
inline constexpr int kTagBankCount = 4;

// Where a read shows its progress: one message field and one gauge, with the gauge's value
// before each bank and after the last (-1: leave it). Before each bank the view repaints.
// `operation` names the read in the text of a cancel.
struct ReadProgress {
    std::function<void(const std::string&)> say;
    std::function<void(int)> gauge;
    std::array<int, kTagBankCount + 1> gaugeBefore;
    const char* operation = "Tag read";
};

// "Reading UID Bank - Error", and so on for each bank.
const char* ReadErrorText(TagBank bank);

// Reads UID, MONREG, USER and MONDAT (all of it with `wholeMondat`, else only the touch
// area and the temperature words in use) into the session's image, which is cleared first,
// and decodes it once into the session's state. Failed (with the bank's error text, which
// `progress` showed) when a bank read fails: the banks not read stay zero and the state is
// not decoded. Cancelled ("<operation> cancelled while reading the MONDAT bank: nothing was
// read", shown likewise) when the reader was cancelled: nothing of it is kept, the image is
// empty. No block past 0xFF is ever asked of the tag.
Found<TagReading> ReadTag(MonitorSession& session, const ReadProgress& progress, bool wholeMondat);

}  // namespace kest::monitor
