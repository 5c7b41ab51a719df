#include "reader/CReader.h"

#include <kestlib/KestLib.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "reader/PortCheck.h"

namespace kest::reader {

const ReaderType kReaderTypes[kReaderTypeCount] = {
    {0, 0, "No Reader Connected"}, {2, 0, "No Reader Connected"}, {2, 'g', "KESTRON QRA"},
    {2, 'h', "KESTRON QRB"},       {2, 'i', "KESTRON QRC"},
};

namespace {

// Fixed link commands: probe/reset, disconnect, and the configuration sent after every
// connect and reset, in this order.
constexpr const char* kProbeCommand = "1001";
constexpr const char* kDisconnectCommand = "1000";
constexpr const char* kConfigurationCommands[4] = {
    "1011020002",
    "1c31010000",
    "1c31020000",
    "1c31030001",
};

// Model codes in the answer to the probe, tried in this order at each position.
struct ModelCode {
    const char* text;
    char typeCode;
};
constexpr ModelCode kModelCodes[3] = {{"QRA", 'g'}, {"QRB", 'h'}, {"QRC", 'i'}};
constexpr std::size_t kModelCodeLength = 3;
constexpr std::size_t kIdentificationLength = 6;  // characters shown from the model code on

// Positions in an answer text (0 = its first character, the reader's acknowledge) and the
// characters the tag operations test there.
constexpr std::size_t kAckPosition = 0;
constexpr char kAck = 'A';  // the reader took the command
// Inventory, block read and ICMfg: the tag carried the command out.
constexpr std::size_t kTagReplyPosition = 6;
constexpr char kTagReplyOk = 'y';
// ... or not: the digit before it says why ('1' = no tag in the field, else the tag refused).
constexpr char kTagReplyFailed = 'n';
constexpr std::size_t kTagStatusPosition = 5;
constexpr char kTagStatusNoTag = '1';
// Block write: the tag stored the word.
constexpr std::size_t kWriteStatusPosition = 5;
constexpr char kWriteStatusOk = '0';

// Data fields of the answers: first character and number of hex digits.
constexpr std::size_t kInventoryDataFirst = 9;  // UID (8 bytes), DSFID, AFI
constexpr int kInventoryDataDigits = 20;
constexpr std::size_t kBlockDataFirst = 7;  // the words read, one after the other
constexpr int kBlockDigits = 8;
constexpr std::size_t kIcMfgDataFirst = 8;  // the result byte
constexpr int kIcMfgDataDigits = 2;

// Console names of the bytes 0x00 .. 0x20.
constexpr const char* kControlNames[0x21] = {
    "[NUL]", "[SOH]", "[STX]", "[ETX]", "[EOT]", "[ENQ]", "[ACK]", "[BEL]", "[BS]",
    "[TAB]", "[LF]",  "[VT]",  "[FF]",  "[CR]",  "[SO]",  "[SI]",  "[DLE]", "[DC1]",
    "[DC2]", "[DC3]", "[DC4]", "[NAK]", "[SYN]", "[ETB]", "[CAN]", "[EM]",  "[SUB]",
    "[ESC]", "[FS]",  "[GS]",  "[RS]",  "[US]",  "[SP]",
};

}  // namespace

CReader::CReader(ConsoleSink* console) : m_type(kReaderTypes[0]), m_console(console) {
    SetDelayFunction(nullptr);
}

void CReader::SetDelayFunction(DelayFunction delay) {
    m_delay =
        delay ? std::move(delay) : DelayFunction([this](unsigned ms) { SleepUnlessCancelled(ms); });
}

// ---- cancel ----------------------------------------------------------------------------

void CReader::Cancel() {
    std::string port;
    {
        std::lock_guard<std::mutex> hold(m_cancelMutex);
        // Set before the library is told: an exchange the library's cancel ends is then always
        // seen as cancelled here.
        m_cancelled = true;
        port = m_cancelPort;
    }
    m_cancelWake.notify_all();
    if (!port.empty()) cancelRequest(port.c_str());
}

void CReader::ResetCancel() { m_cancelled = false; }

void CReader::SleepUnlessCancelled(unsigned milliseconds) {
    std::unique_lock<std::mutex> hold(m_cancelMutex);
    m_cancelWake.wait_for(hold, std::chrono::milliseconds(milliseconds),
                          [this] { return m_cancelled.load(); });
}

void CReader::SetCancelPort(const std::string& name) {
    std::lock_guard<std::mutex> hold(m_cancelMutex);
    m_cancelPort = name;
}

void CReader::LogLine(const char* format, ...) {
    char line[kLogLineMax];
    va_list args;
    va_start(args, format);
    const int needed = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (needed < 0) return;
    // A cut line keeps its line feed, so the next line still starts on a line of its own.
    if (static_cast<std::size_t>(needed) >= sizeof line) line[sizeof line - 2] = '\n';
    if (m_console != nullptr) m_console->Log(line);
}

// ---- reader types ----------------------------------------------------------------------

void CReader::SelectReaderType(char code) {
    m_type = kReaderTypes[0];
    for (const ReaderType& row : kReaderTypes) {
        if (row.code == code) {
            m_type = row;
            break;
        }
    }
}

std::string CReader::GetReaderName() const { return m_type.displayName; }

void CReader::GetReaderName(char* buffer, std::size_t capacity) const {
    if (buffer == nullptr || capacity == 0) return;
    std::snprintf(buffer, capacity, "%s", m_type.displayName);
}

void CReader::ReportMemoryOverflow() { LogLine("Tag Memory Overflow, hard stopped\n"); }

void CReader::ReportBatteryProblem() {
    LogLine("Tag VBAT problem during measurements, hard stopped\n");
}

// ---- link ------------------------------------------------------------------------------

int CReader::OpenPort(unsigned portNumber) {
    // The name is never cut: a cut name would address a different port.
    const std::string name = "COM" + std::to_string(portNumber);
    return Open(portNumber, name, name);
}

int CReader::OpenPort(const std::string& portName) { return Open(0, portName, portName); }

int CReader::Open(unsigned portNumber, const std::string& portName, const std::string& label) {
    m_portLabel = label;
    m_portName = portName;
    m_portNumber = portNumber;
    // "address:port": the library keeps the data port per address and uses it at the open.
    const std::size_t colon = portName.find(':');
    if (portNumber == 0 && colon != std::string::npos) {
        m_portName = portName.substr(0, colon);
        char* end = nullptr;
        const long tcpPort = std::strtol(portName.c_str() + colon + 1, &end, 10);
        if (end == portName.c_str() + colon + 1 || *end != '\0' || tcpPort < 1 || tcpPort > 65535 ||
            setTcpPort(m_portName.c_str(), static_cast<int>(tcpPort)) != KESTLIB_OK) {
            m_openResult = KESTLIB_INVALID_NAME;
            return m_openResult;
        }
    }
    SetCancelPort(m_portName);
    m_openResult = openPort(m_portName.c_str());
    if (m_openResult <= KESTLIB_OK) {  // opened
        setBaud(m_portName.c_str(), kBaudRate);
        m_openResult = setTimeout(m_portName.c_str(), m_timeoutMs);
    } else if (m_openResult == KESTLIB_OPEN_FAILED) {
        LogLine("KESTRON power off\n");
    }
    return m_openResult;
}

void CReader::ClearLinkFields() {
    m_openResult = 0;
    m_lastRequestResult = 0;
    m_linkState = kLinkIdle;
    m_recognised = false;
}

void CReader::SendConfiguration() {
    for (const char* command : kConfigurationCommands)
        m_lastRequestResult = Request(command, static_cast<int>(std::strlen(command)));
}

std::string CReader::LibraryVersion() {
    char text[64] = {};
    if (kestlib_version(text, sizeof text) != KESTLIB_OK) return {};
    return text;
}

bool CReader::Scan(unsigned portNumber) {
    return Scan(portNumber, "COM" + std::to_string(portNumber));
}

bool CReader::Scan(unsigned portNumber, const std::string& label) {
    if (m_scanShowsDevice)
        LogLine("Scan COM Port %02u (%s)\n", portNumber, ComDevicePath(portNumber).c_str());
    else
        LogLine("Scan COM Port %02u\n", portNumber);
    return Probe(portNumber, "COM" + std::to_string(portNumber), label);
}

bool CReader::Scan(const std::string& portName) {
    // The line names the port the library opens: the address without its TCP port.
    LogLine("Scan Port %s\n", portName.substr(0, portName.find(':')).c_str());
    return Probe(0, portName, portName);
}

bool CReader::Probe(unsigned portNumber, const std::string& portName, const std::string& label) {
    if (m_linkState != kLinkIdle) return m_recognised;

    m_scanStatus = Open(portNumber, portName, label);
    m_scanStatusText = errtxt;
    if (m_scanStatus != KESTLIB_OK) {
        // A port that opened but refused its time-out stays open in the library.
        m_scanEnd = ScanEnd::NotOpened;
        ClearLinkFields();
        // A device that is there but locked away from this user fails like a missing one in
        // the library; the person is told why and how to mend it.
        if (portNumber != 0)
            if (const std::optional<OpenProblem> problem = LastOpenProblem();
                problem && problem->permission)
                LogLine("%s\n", problem->text.c_str());
        return false;
    }

    m_lastRequestResult = Request(kProbeCommand, 4);
    m_scanStatus = m_lastRequestResult;
    m_scanStatusText = m_exchanged ? errtxt : "";
    m_linkState = kLinkConnected;
    // The earliest position where any model code begins wins, not the table order. No answer
    // text (a time-out, an empty answer, no response at all) holds none.
    const std::size_t length = ResponseLength();
    const ModelCode* found = nullptr;
    std::size_t position = 0;
    for (std::size_t p = 0; p + kModelCodeLength <= length && found == nullptr; ++p) {
        for (const ModelCode& model : kModelCodes) {
            if (std::memcmp(m_buffer + p, model.text, kModelCodeLength) == 0) {
                found = &model;
                position = p;
                break;
            }
        }
    }
    if (found == nullptr) {
        if (m_scanStatus == KESTLIB_TIMEOUT)
            m_scanEnd = ScanEnd::NoAnswer;
        else if (m_scanStatus != KESTLIB_OK)
            m_scanEnd = ScanEnd::BadAnswer;
        else
            m_scanEnd = ScanEnd::UnknownAnswer;
        ClosePort();
        ClearLinkFields();
        return false;
    }

    // The identification, as far as the answer reaches.
    const int shown = static_cast<int>(std::min(kIdentificationLength, length - position));
    LogLine("Connected Reader: %.*s\n", shown, m_buffer + position);

    m_recognised = true;
    m_scanEnd = ScanEnd::Connected;
    SendConfiguration();
    SelectReaderType(found->typeCode);
    return m_recognised;
}

void CReader::ClosePort() {
    m_closeResult = closePort(m_portName.c_str());
    SetCancelPort("");
    LogLine("KESTRON close PORT\n");
}

void CReader::Disconnect() {
    if (!m_recognised) return;
    LogLine("Disconnect Reader\n");
    if (m_linkState == kLinkConnected) {
        m_lastRequestResult = Request(kDisconnectCommand, 4);
        ClosePort();
    }
    ClearLinkFields();
    SelectReaderType(0);
}

void CReader::DropLink() {
    if (m_linkState == kLinkConnected) ClosePort();
    ClearLinkFields();
    SelectReaderType(0);
}

void CReader::Reset() {
    LogLine("Reset Reader\n");
    if (m_linkState != kLinkConnected) return;
    m_lastRequestResult = Request(kProbeCommand, 4);
    ClosePort();
    if (!IsCancelled()) m_delay(kResetWaitMs);
    // The configuration follows whatever the reopen gave; a failed reopen shows up as
    // failing requests, and the next tag operation fails likewise.
    // The label stays as the caller named the port (a TCP port included).
    Open(m_portNumber, m_portName, m_portLabel);
    SendConfiguration();
}

int CReader::Request(const char* command, int length) {
    m_exchanged = !IsCancelled();
    if (!m_exchanged) {
        m_hasResponse = false;
        m_requestStatus = KESTLIB_CANCELLED;
        return m_requestStatus;
    }
    if (command == nullptr || length < 0) length = 0;
    const std::size_t commandLength = std::min(static_cast<std::size_t>(length), kBufferSize - 1);
    std::memset(m_buffer, 0, sizeof m_buffer);
    if (commandLength > 0) std::memcpy(m_buffer, command, commandLength);
    m_length = static_cast<int>(commandLength);

    m_display = "S";
    m_display.append(m_buffer, commandLength);
    LogLine("TX >> %s\n", m_display.c_str());

    char received[kBufferSize] = {};
    int receivedLength = static_cast<int>(kBufferSize);
    m_requestStatus = request(m_portName.c_str(), m_buffer, m_length, received, &receivedLength);
    // Not cancelled here: the library's cancel was meant for an operation that had ended before
    // it came, and ended this exchange before it was sent.
    if (m_requestStatus == KESTLIB_CANCELLED && !IsCancelled())
        m_requestStatus =
            request(m_portName.c_str(), m_buffer, m_length, received, &receivedLength);
    m_hasResponse = receivedLength > 0;

    if (m_hasResponse) {
        // The library may report the full length of an answer it had to cut; only what is
        // in the buffer counts, up to its first zero byte.
        const std::size_t bound =
            std::min(static_cast<std::size_t>(receivedLength), kBufferSize - 1);
        const std::size_t n = strnlen(received, bound);
        std::memset(m_buffer, 0, sizeof m_buffer);
        std::memcpy(m_buffer, received, n);
        m_length = static_cast<int>(n);
        m_display = RenderControlChars(m_buffer, n);
        LogLine("RX << %s\n", m_display.c_str());
    }
    return m_requestStatus;
}

std::string CReader::RenderControlChars(const char* text, std::size_t n, std::size_t capacity) {
    std::string out;
    if (text == nullptr || capacity == 0) return out;
    const std::size_t limit = capacity - 1;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        const char* piece = nullptr;
        std::size_t pieceLength = 1;
        if (byte <= 0x20) {
            piece = kControlNames[byte];
            pieceLength = std::strlen(piece);
        } else if (byte == 0x7F) {
            piece = "[DEL]";
            pieceLength = 5;
        }
        if (out.size() + pieceLength > limit) break;
        if (piece != nullptr)
            out.append(piece, pieceLength);
        else
            out.push_back(static_cast<char>(byte));
    }
    return out;
}

std::string CReader::GetResponse() const {
    return std::string(m_buffer, static_cast<std::size_t>(std::max(m_length, 0)));
}

// ---- tag operations --------------------------------------------------------------------

std::size_t CReader::ResponseLength() const {
    return m_hasResponse ? static_cast<std::size_t>(std::max(m_length, 0)) : 0;
}

bool CReader::ResponseHas(std::size_t position, char c) const {
    return position < ResponseLength() && m_buffer[position] == c;
}

std::string CReader::ReversedPairsFrom(std::size_t first, int digits) const {
    // ReverseHexPairs skips the character its text starts with.
    const std::size_t from = first - 1;
    const std::size_t length = ResponseLength();
    return ReverseHexPairs(m_buffer + from, length > from ? length - from : 0, digits);
}

CReader::TagFailure CReader::FailedTryCause() const {
    if (m_requestStatus == KESTLIB_TIMEOUT) return TagFailure::NoAnswer;
    if (m_requestStatus != KESTLIB_OK || !m_hasResponse) return TagFailure::BadAnswer;
    if (!ResponseHas(kAckPosition, kAck)) return TagFailure::Refused;
    if (ResponseHas(kTagReplyPosition, kTagReplyFailed))
        return ResponseHas(kTagStatusPosition, kTagStatusNoTag) ? TagFailure::NoTag
                                                                : TagFailure::TagRefused;
    return TagFailure::BadAnswer;  // acknowledged, but cut short or without its data
}

TagResult CReader::Keep(TagResult result) {
    m_tagResult = result;
    return result;
}

TagResult CReader::RunTries(const char* command, const std::function<bool()>& answerOk) {
    TagResult failed;
    if (IsCancelled()) {
        failed.cause = TagFailure::Cancelled;
        return failed;
    }
    if (m_linkState != kLinkConnected) return {TagFailure::NoLink, KESTLIB_OK, ""};
    for (int attempt = 1; attempt <= kMaxTries; ++attempt) {
        // An answer that the library flagged (bad check byte, no frame, cut) is not trusted
        // even when its text looks right.
        const int status = Request(command, static_cast<int>(std::strlen(command)));
        failed.sent = failed.sent || m_exchanged;
        if (status == KESTLIB_OK && m_hasResponse && ResponseHas(kAckPosition, kAck) &&
            answerOk()) {
            TagResult done;
            done.sent = true;
            return done;
        }
        if (m_exchanged) {
            failed.status = m_requestStatus;
            failed.statusText = m_requestStatus != KESTLIB_OK ? errtxt : "";
        }
        // A try cut short by the cancel is no failed try of the reader: nobody is told of it.
        if (IsCancelled()) {
            failed.cause = TagFailure::Cancelled;
            return failed;
        }
        failed.cause = FailedTryCause();
        if (m_onFailedTry && m_onFailedTry(attempt, failed.cause) == AfterFailedTry::DeviceGone) {
            DropLink();
            failed.cause = TagFailure::DeviceGone;
            return failed;
        }
        if (IsCancelled()) {
            failed.cause = TagFailure::Cancelled;
            return failed;
        }
    }
    return failed;
}

TagResult CReader::TagInventory(std::string& out) {
    LogLine("Tag Inventory\n");
    const TagResult result =
        RunTries("4C16n", [this] { return ResponseHas(kTagReplyPosition, kTagReplyOk); });
    if (result) out = ReversedPairsFrom(kInventoryDataFirst, kInventoryDataDigits);
    return Keep(result);
}

TagResult CReader::ReadBlocks(std::uint32_t* words, std::uint8_t firstBlock, int count) {
    LogLine("Tag Read Adr %02X\n", firstBlock);
    if (count < 0 || (words == nullptr && count > 0))
        return Keep({TagFailure::BadArguments, KESTLIB_OK, ""});

    unsigned address = firstBlock;
    int position = 0;
    for (int remaining = count; remaining > 0;) {
        const int chunk = std::min(remaining, kBlocksPerChunk);
        char command[16];
        std::snprintf(command, sizeof command, "4C12%02X%02Xn", address & 0xFFu,
                      static_cast<unsigned>(chunk - 1));
        // An answer that carries fewer words than the chunk asked for is a failed try: the
        // missing words would otherwise keep stale values behind a success.
        const std::size_t needed = kBlockDataFirst + static_cast<std::size_t>(kBlockDigits * chunk);
        const TagResult result = RunTries(command, [this, needed] {
            return ResponseHas(kTagReplyPosition, kTagReplyOk) && ResponseLength() >= needed;
        });
        if (!result) return Keep(result);
        ParseBlockWords(words + position, static_cast<std::size_t>(chunk),
                        m_buffer + kBlockDataFirst,
                        static_cast<int>(ResponseLength() - kBlockDataFirst));
        address += static_cast<unsigned>(chunk);
        position += chunk;
        remaining -= chunk;
    }
    return Keep({});
}

TagResult CReader::WriteBlock(std::uint8_t block, std::uint32_t word) {
    LogLine("Tag Write Adr %02X\n", block);
    char command[24];
    std::snprintf(command, sizeof command, "5C10%02Xn%02X%02X%02X%02X", block, word & 0xFFu,
                  (word >> 8) & 0xFFu, (word >> 16) & 0xFFu, (word >> 24) & 0xFFu);
    return Keep(
        RunTries(command, [this] { return ResponseHas(kWriteStatusPosition, kWriteStatusOk); }));
}

TagResult CReader::IcMfgCommand(std::string& out, std::uint8_t code, std::uint16_t parameter) {
    LogLine("Tag ICMfg Adr %02X\n", code);
    char command[24];
    std::snprintf(command, sizeof command, "6C1E00%02X%04X", code, parameter);
    const TagResult result =
        RunTries(command, [this] { return ResponseHas(kTagReplyPosition, kTagReplyOk); });
    if (result) out = ReversedPairsFrom(kIcMfgDataFirst, kIcMfgDataDigits);
    return Keep(result);
}

}  // namespace kest::reader
