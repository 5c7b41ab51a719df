#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

#include "reader/ConsoleSink.h"
#include "reader/HexText.h"
#include "reader/LinkState.h"
#include "reader/TagResult.h"

namespace kest::reader {

// One kind of reader the program knows. Code 0 means "no code".
struct ReaderType {
    int typeNumber;
    char code;
    const char* displayName;
};

// Row 0 is the "no reader" row; a lookup of code 0 stops there, so row 1 is never chosen.
inline constexpr int kReaderTypeCount = 5;
extern const ReaderType kReaderTypes[kReaderTypeCount];

// The program's one link to the RFID reader: finds and recognises a reader on a COM port,
// configures, resets and disconnects it, and turns tag operations into reader command texts
// and back. Every exchange and link step is written to the console sink as one line.
// Everything runs on the caller's thread and blocks for the library's answer; only Cancel (and
// IsCancelled) may be called from another thread meanwhile.
class CReader {
public:
    // Sizes that bound behaviour (all include the terminating zero).
    static constexpr std::size_t kLogLineMax = 1024;  // a console line is cut to fit
    static constexpr std::size_t kBufferSize = 1024;  // command/response and receive buffer
    static constexpr std::size_t kDisplaySize =
        1026;  // rendered text; pieces that do not fit are dropped

    static constexpr unsigned kBaudRate = 230400;
    static constexpr unsigned kDefaultTimeoutMs = 6000;  // per-byte wait set on every opened port
    static constexpr unsigned kResetWaitMs =
        2000;  // pause between closing and reopening in Reset()
    static constexpr int kMaxTries = 10;
    static constexpr int kBlocksPerChunk = 64;

    using DelayFunction = std::function<void(unsigned milliseconds)>;

    // How the last scan ended, for messages that name the cause.
    enum class ScanEnd {
        Connected,
        NotOpened,      // the port did not open; GetScanStatus() has the library's status
        NoAnswer,       // the port opened, but no byte came within the time-out
        BadAnswer,      // an answer the library flagged (check byte, frame); GetScanStatus()
        UnknownAnswer,  // an answer without a known model's code
    };

    using TagFailure = reader::TagFailure;
    // What whoever listens to failed tries answers: go on, or give up because the reader's
    // device went away (the tries left could only wait out their time-outs).
    enum class AfterFailedTry { TryAgain, DeviceGone };
    // Called after each try of a tag operation that failed (1 = the first of kMaxTries).
    using FailedTryFunction = std::function<AfterFailedTry(int attempt, TagFailure cause)>;

    // `console` may be null (the lines are then dropped); it is not owned.
    explicit CReader(ConsoleSink* console);
    CReader(const CReader&) = delete;
    CReader& operator=(const CReader&) = delete;

    // ---- link (connection) -------------------------------------------------------------
    // Opens "COM<n>", sets 230400 baud and the request time-out. 0 = ready;
    // KESTLIB_OPEN_FAILED = the port did not open, taken for a reader that is switched off
    // (logged as "KESTRON power off"); anything else = not ready. Kept as GetOpenResult().
    int OpenPort(unsigned portNumber);
    // The same for any name the library takes: a reader behind a network module is named by
    // its dotted IPv4 address (its baud rate is then set on the module's serial side), with
    // ":<TCP port>" behind it when the module's data port is not the library's 2101.
    int OpenPort(const std::string& portName);
    // Probes COM<n> with "1001"; true when a known model answered and is now connected.
    // While connected it only logs the scan line and returns true.
    bool Scan(unsigned portNumber);
    // The same for a COM number that opens a device the caller named by its path: `label`
    // (that path) is what GetPortLabel gives, so the read records the port as it was given.
    bool Scan(unsigned portNumber, const std::string& label);
    // The same for a port name; the scan line is "Scan Port <name>".
    bool Scan(const std::string& portName);
    // Sends "1000", closes the port, and returns to idle. Does nothing when not connected.
    void Disconnect();
    // The reader's device went away: closes the port without a word to the reader (nothing
    // would answer, and waiting for it would cost the time-out) and returns to idle.
    void DropLink();
    // Sends "1001", closes the port, waits 2000 ms, reopens it and configures the reader again.
    // Cancelled, it skips what is left of the wait and of the configuration, but still reopens
    // the port, so that the link stays usable after ResetCancel.
    void Reset();
    // Closes the port; the library's status is kept as GetCloseResult().
    void ClosePort();
    // One exchange. Returns the library's status (KESTLIB_OK, KESTLIB_TIMEOUT, ...), also kept as
    // GetRequestStatus(). The answer is then in GetResponse() and, rendered for the console,
    // in GetDisplayText() (see HasResponse()). While cancelled: KESTLIB_CANCELLED at once, nothing
    // sent, nothing logged, no response.
    int Request(const char* command, int length);
    // Whether the last exchange took a response into the buffer: true whenever the library's
    // length came back above 0, also when it left it untouched (a time-out, a port that is not
    // open) with the empty text; false when it came back 0 and the buffer still holds the command.
    bool HasResponse() const { return m_hasResponse; }

    bool IsConnected() const { return m_recognised; }
    int GetLinkState() const { return m_linkState; }
    // The current type's display name ("No Reader Connected", "KESTRON QRA", ...).
    std::string GetReaderName() const;
    // The same, copied into `buffer` (always terminated, cut to `capacity` - 1 characters).
    void GetReaderName(char* buffer, std::size_t capacity) const;
    const ReaderType& GetReaderType() const { return m_type; }
    void SelectReaderType(char code);

    void ReportMemoryOverflow();
    void ReportBatteryProblem();

    // ---- cancel --------------------------------------------------------------------------
    // From any thread: the operation under way ends promptly. The library's wait on the open
    // port ends (within 100 ms), the default delay function returns, and from then on every
    // Request and tag operation fails at once without sending (Cancelled, no further tries),
    // and the link operations (Scan, Reset, Disconnect) run through without waiting on the
    // reader, until ResetCancel. A Scan cut by it ends as BadAnswer with GetScanStatus()
    // KESTLIB_CANCELLED.
    void Cancel();
    // On the thread that runs the operations, as the next one starts. A cancel that reached the
    // library only after the operation it was meant for had ended is still pending there; the
    // first exchange it ends (at once, before sending) is made again.
    void ResetCancel();
    bool IsCancelled() const { return m_cancelled.load(); }

    // ---- tag operations: up to ten tries each ---------------------------------------------
    // Each ends at once with DeviceGone when the failed-try listener says the device went away
    // (the link is then dropped, as by DropLink), and with Cancelled when it is cancelled
    // (before a try, during one, or by the listener; a cancelled try is not told to the
    // listener). Its result is also kept as LastTagResult().
    // `out` = AFI, DSFID and the UID's eight bytes most significant first, as ten two-digit
    // groups separated by single spaces; left as it was on failure.
    TagResult TagInventory(std::string& out);
    // Reads `count` blocks from `firstBlock` in chunks of 64 into words[0 .. count-1];
    // `words` must hold `count` words. A failed chunk stops the read; earlier chunks stay stored.
    // A count of 0 succeeds without sending; a negative count or a null array with a positive
    // count fails with BadArguments without sending. The header line is written either way.
    TagResult ReadBlocks(std::uint32_t* words, std::uint8_t firstBlock, int count);
    TagResult WriteBlock(std::uint8_t block, std::uint32_t word);
    // `out` = the result byte as two hex digits.
    TagResult IcMfgCommand(std::string& out, std::uint8_t code, std::uint16_t parameter);

    // Renders n bytes for the console: 0x00..0x20 and 0x7F become "[NUL]" .. "[SP]", "[DEL]";
    // every other byte stands for itself. At most `capacity` - 1 characters result: a piece
    // that would not fit is dropped with everything after it.
    static std::string RenderControlChars(const char* text, std::size_t n,
                                          std::size_t capacity = kDisplaySize);

    // The reader library's version text ("KestLib Version 3.2.5"); empty when it gives none.
    static std::string LibraryVersion();

    // ---- state, for the window and for tests -------------------------------------------
    const char* GetPortName() const { return m_portName.c_str(); }
    // The port as it was named to OpenPort or Scan ("COM3", "127.0.0.1:2101").
    const std::string& GetPortLabel() const { return m_portLabel; }
    // The COM number of the port; 0 when it was opened by a name that is not one.
    unsigned GetPortNumber() const { return m_portNumber; }
    // Results, one per operation. The last OpenPort (0 = ready); cleared when a scan fails and
    // when disconnecting.
    int GetOpenResult() const { return m_openResult; }
    // The library's status of the last ClosePort.
    int GetCloseResult() const { return m_closeResult; }
    // The status of the last exchange made by the link operations (probe, configuration,
    // disconnect); cleared with the open result.
    int GetLastRequestResult() const { return m_lastRequestResult; }
    // The library's status of the last exchange, whoever made it.
    int GetRequestStatus() const { return m_requestStatus; }
    // How the last tag operation ended, for a message that names the cause after the monitor
    // operation that ran it has ended.
    const TagResult& LastTagResult() const { return m_tagResult; }
    // How the last scan ended, and the library's status (and its text) of the step that ended it.
    ScanEnd GetScanEnd() const { return m_scanEnd; }
    int GetScanStatus() const { return m_scanStatus; }
    const std::string& GetScanStatusText() const { return m_scanStatusText; }
    // The command/response buffer: the last response text (or the command when none came).
    std::string GetResponse() const;
    // The rendered text of the last response (the sent line when no response came).
    const std::string& GetDisplayText() const { return m_display; }

    // ---- injection points (tests shorten the waits; the product keeps the defaults) --------
    // The wait of Reset. The default sleeps, and returns early on a cancel; one given here should
    // do the same. Null: the default.
    void SetDelayFunction(DelayFunction delay);
    // The time-out set on every port this object opens from now on (default 6000 ms).
    void SetRequestTimeout(unsigned milliseconds) { m_timeoutMs = milliseconds; }
    unsigned GetRequestTimeout() const { return m_timeoutMs; }
    // The scan line names the device beside the COM name: "Scan COM Port 03 (/dev/ttyUSB0)".
    void SetScanShowsDevice(bool on) { m_scanShowsDevice = on; }
    // Told of every failed try of a tag operation (null: nobody is).
    void SetFailedTryFunction(FailedTryFunction onFailedTry) {
        m_onFailedTry = std::move(onFailedTry);
    }

private:
    // printf-style console line, cut to kLogLineMax - 1 characters but keeping its line feed.
    void LogLine(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void ClearLinkFields();
    void SendConfiguration();
    // Scan after its console line: open, probe, recognise, configure.
    bool Probe(unsigned portNumber, const std::string& portName, const std::string& label);
    int Open(unsigned portNumber, const std::string& portName, const std::string& label);
    // The retry frame: `answerOk` decides whether the response of a try is good.
    TagResult RunTries(const char* command, const std::function<bool()>& answerOk);
    // Keeps `result` as the last tag result and returns it.
    TagResult Keep(TagResult result);
    // The default delay: sleeps `milliseconds`, or until Cancel.
    void SleepUnlessCancelled(unsigned milliseconds);
    // The name Cancel hands to the library: the port opened last, until it is closed.
    void SetCancelPort(const std::string& name);
    // How the try that just failed ended.
    TagFailure FailedTryCause() const;
    // The length of the response text; 0 when the last exchange brought none.
    std::size_t ResponseLength() const;
    bool ResponseHas(std::size_t position, char c) const;
    // ReverseHexPairs over the `digits` characters from `first` on, within the response.
    std::string ReversedPairsFrom(std::size_t first, int digits) const;

    ReaderType m_type;
    ConsoleSink* m_console;
    int m_openResult = 0;
    int m_closeResult = 0;
    int m_lastRequestResult = 0;
    int m_linkState = kLinkIdle;
    bool m_recognised = false;
    int m_requestStatus = 0;
    bool m_hasResponse = false;
    bool m_exchanged = false;  // the last Request reached the library (it was not cancelled first)
    TagResult m_tagResult;
    int m_length = 0;  // of the text in m_buffer: the command, or the response after an exchange
    unsigned m_portNumber = 0;
    std::string m_portName;   // the library's name for the port
    std::string m_portLabel;  // as the caller named it
    char m_buffer[kBufferSize] = {};
    std::string m_display;
    unsigned m_timeoutMs = kDefaultTimeoutMs;
    bool m_scanShowsDevice = false;
    DelayFunction m_delay;
    FailedTryFunction m_onFailedTry;
    ScanEnd m_scanEnd = ScanEnd::NotOpened;
    int m_scanStatus = 0;
    std::string m_scanStatusText;

    // Shared with the thread that cancels.
    std::atomic<bool> m_cancelled{false};
    std::mutex m_cancelMutex;  // guards m_cancelPort; the default delay waits on it
    std::condition_variable m_cancelWake;
    std::string m_cancelPort;
};

}  // namespace kest::reader
