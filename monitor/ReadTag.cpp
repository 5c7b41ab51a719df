/*
 * Reads the four tag banks in a fixed order into the session's image, then decodes them into the
 * session's state. ReadBank handles one bank: it moves the gauge, shows the bank's text, repaints
 * and reads, turning a failed read into a Failed or Cancelled outcome. UID and MONREG come first
 * because MONREG's area and status registers decide where USER starts and how many MONDAT blocks
 * are read. The decoded state, the image and the reader details are then copied into a TagReading.
 */
#include "monitor/ReadTag.h"

#include <algorithm>
#include <optional>

#include "monitor/model/Report.h"

namespace kest::monitor {

namespace {

// These tables are indexed by TagBank's value, so their order must follow the enum's.
constexpr const char* kReadingTexts[kTagBankCount] = {
    "Reading UID Bank...", "Reading MONREG Bank...", "Reading USER Bank...",
    "Reading MONDAT Bank..."};
constexpr const char* kErrorTexts[kTagBankCount] = {
    "Reading UID Bank - Error", "Reading MONREG Bank - Error", "Reading USER Bank - Error",
    "Reading MONDAT Bank - Error"};
// The bank as the text of a cancel names it.
constexpr const char* kCancelSteps[kTagBankCount] = {
    "while reading the UID bank", "while reading the MONREG bank", "while reading the USER bank",
    "while reading the MONDAT bank"};

void SetGauge(const ReadProgress& progress, int step) {
    // A negative entry leaves the gauge as it is. Index kTagBankCount is the position after the
    // last bank.
    if (progress.gaugeBefore[step] >= 0) progress.gauge(progress.gaugeBefore[step]);
}

// One bank: message, repaint, read. A count of 0 reads nothing and succeeds. A failed read says
// why and gives how the read ends.
std::optional<Outcome> ReadBank(MonitorSession& s, const ReadProgress& progress, TagBank bank,
                                std::uint32_t* words, int firstBlock, int count) {
    const int step = static_cast<int>(bank);
    SetGauge(progress, step);
    progress.say(kReadingTexts[step]);
    s.view.status.Repaint();
    // A count of 0 or less skips the reader entirely. ReadBlocks returning true counts as success.
    if (count <= 0 || s.reader.ReadBlocks(words, static_cast<std::uint8_t>(firstBlock), count))
        return std::nullopt;
    // A cancelled read is told apart from a failed read by asking the reader, after the failure.
    if (WasCancelled(s.reader)) {
        // A read cut short is not a reading: nothing of it stays.
        s.image.Clear();
        const std::string text =
            CancelText(progress.operation, kCancelSteps[step], "nothing was read");
        progress.say(text);
        return Outcome{Outcome::Cancelled, text};
    }
    progress.say(kErrorTexts[step]);
    return Outcome{Outcome::Failed, kErrorTexts[step]};
}

}  // namespace

const char* ReadErrorText(TagBank bank) { return kErrorTexts[static_cast<int>(bank)]; }

Found<TagReading> ReadTag(MonitorSession& s, const ReadProgress& progress, bool wholeMondat) {
    TagMemoryImage& image = s.image;
    // The image is cleared first, so banks not reached after a failure stay zero.
    image.Clear();
    if (std::optional<Outcome> failed = ReadBank(s, progress, TagBank::Uid, image.uid.data(),
                                                 TagBlock::kUidFirst, TagBlock::kUidCount))
        return {*failed};
    if (std::optional<Outcome> failed = ReadBank(s, progress, TagBank::Monreg, image.monreg.data(),
                                                 TagBlock::kMonregFirst, TagBlock::kMonregCount))
        return {*failed};

    // U places and sizes the other two banks; without a link the sizes of the last read stay.
    const AreaFields area = DecodeAreaWord(image.Register(TagBlock::kArea));
    const StatusFields status = DecodeStatusWord(image.Register(TagBlock::kStatus));
    // These are the sizes from the last decode; they are only replaced when a reader is connected.
    int mondatSize = s.state.mondatSize;
    int userSize = s.state.userSize;
    if (s.reader.GetLinkState() == reader::kLinkConnected) {
        const BankLayout layout = BankLayoutFromU(area.u);
        mondatSize = layout.mondatSize;
        userSize = layout.userSize;
    }

    // USER starts two blocks after U, e.g. U = 30 gives a first USER block of 32.
    const int userFirst = area.u + 2;
    if (std::optional<Outcome> failed =
            ReadBank(s, progress, TagBank::User, image.user.data(), userFirst,
                     UserBlocksInMemory(userFirst, userSize)))
        return {*failed};
    int mondatCount = MondatBlocksInMemory(mondatSize);
    // For a partial read, e.g. with 100 blocks in memory, tempAdrCount 12 and area a of 10, only
    // 22 MONDAT blocks are read.
    if (!wholeMondat) mondatCount = std::min(mondatCount, status.tempAdrCount + area.a);
    if (std::optional<Outcome> failed = ReadBank(s, progress, TagBank::Mondat, image.mondat.data(),
                                                 TagBlock::kMondatFirst, mondatCount))
        return {*failed};
    // The gauge moves to its after-the-last-bank value only once every bank has been read.
    SetGauge(progress, kTagBankCount);

    // Decoding happens only here, after every bank has succeeded, so a failed or cancelled read
    // leaves the state as it was.
    DecodeMonitorState(image, BankSizesFor(s.reader), s.state);
    Found<TagReading> found;
    TagReading& reading = found.value;
    reading.image = image;
    reading.state = s.state;
    reading.readTime = static_cast<std::int64_t>(Now(s));
    reading.readerName = s.reader.GetReaderName();
    reading.port = s.reader.GetPortLabel();
    reading.wholeMondat = wholeMondat;
    reading.bench = ThisBench();
    return found;
}

}  // namespace kest::monitor
