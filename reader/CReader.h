#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "reader/ConsoleSink.h"
#include "reader/HexText.h"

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
// Everything runs on the caller's thread and blocks for the library's answer.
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

    static constexpr int kLinkIdle = 0;
    static constexpr int kLinkOpen = 2;

    // Results of a tag operation that failed without a non-zero result of its own.
    static constexpr int kFailNoLink = -2;    // no try could send: link state was not 2
    static constexpr int kFailNoAnswer = -1;  // the last try ended with 0 but no usable answer

    // The reader's answer to openPort meaning "switched off".
    static constexpr int kPowerOffResult = 102;

    using DelayFunction = std::function<void(unsigned milliseconds)>;

    // `console` may be null (the lines are then dropped); it is not owned.
    explicit CReader(ConsoleSink* console);
    CReader(const CReader&) = delete;
    CReader& operator=(const CReader&) = delete;

    // ---- link (connection) -------------------------------------------------------------
    // Opens "COM<n>", sets 230400 baud and the request time-out. 0 = ready; 102 = the port
    // did not open (logged as "KESTRON power off"); anything else = not ready.
    int OpenPort(unsigned portNumber);
    // Probes COM<n> with "1001"; true when a known model answered and is now connected.
    // While connected it only logs the scan line and returns true.
    bool Scan(unsigned portNumber);
    // Sends "1000", closes the port, and returns to idle. Does nothing when not connected.
    void Disconnect();
    // Sends "1001", closes the port, waits 2000 ms, reopens it and configures the reader again.
    void Reset();
    void ClosePort();
    // One exchange. Returns the length of the rendered response, or the library's status when
    // no response length came back.
    int Request(const char* command, int length);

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

    // ---- tag operations: up to ten tries each, 0 = success, non-zero = failure -------------
    // `out` = AFI, DSFID and the UID's eight bytes most significant first, as ten two-digit
    // groups separated by single spaces.
    int TagInventory(std::string& out);
    // Reads `count` blocks from `firstBlock` in chunks of 64 into words[0 .. count-1];
    // `words` must hold `count` words. A failed chunk stops the read; earlier chunks stay stored.
    int ReadBlocks(std::uint32_t* words, std::uint8_t firstBlock, int count);
    int WriteBlock(std::uint8_t block, std::uint32_t word);
    // `out` = the result byte as two hex digits.
    int IcMfgCommand(std::string& out, std::uint8_t code, std::uint16_t parameter);

    // Renders n bytes for the console: 0x00..0x20 and 0x7F become "[NUL]" .. "[SP]", "[DEL]";
    // every other byte stands for itself. At most `capacity` - 1 characters result: a piece
    // that would not fit is dropped with everything after it.
    static std::string RenderControlChars(const char* text, std::size_t n,
                                          std::size_t capacity = kDisplaySize);

    // ---- state, for the window and for tests -------------------------------------------
    const char* GetPortName() const { return m_portName.c_str(); }
    unsigned GetPortNumber() const { return m_portNumber; }
    int GetOpenResult() const { return m_openResult; }
    int GetLastRequestResult() const { return m_lastRequestResult; }
    int GetOperationResult() const { return m_operationResult; }
    // The status the library returned for the last exchange (0, 104, 105, ...).
    int GetLibraryResult() const { return m_libraryResult; }
    // The command/response buffer: the last response text (or the command when none came).
    std::string GetResponse() const;
    // The rendered text of the last response.
    const std::string& GetDisplayText() const { return m_display; }

    // ---- injection points (tests shorten the waits; the product keeps the defaults) --------
    void SetDelayFunction(DelayFunction delay);
    // The time-out set on every port this object opens from now on (default 6000 ms).
    void SetRequestTimeout(unsigned milliseconds) { m_timeoutMs = milliseconds; }
    unsigned GetRequestTimeout() const { return m_timeoutMs; }

private:
    // printf-style console line, cut to kLogLineMax - 1 characters but keeping its line feed.
    void LogLine(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void ClearLinkFields();
    void SendConfiguration();
    // The retry frame: `test` decides whether the response of a try is good.
    int RunTries(const char* command, bool (CReader::*test)() const);
    bool InventoryAnswerOk() const;
    bool ReadAnswerOk() const;
    bool WriteAnswerOk() const;
    bool IcMfgAnswerOk() const;
    bool ResponseHas(std::size_t position, char c) const;

    ReaderType m_type;
    ConsoleSink* m_console;
    int m_openResult = 0;
    int m_lastRequestResult = 0;
    int m_linkState = kLinkIdle;
    bool m_recognised = false;
    int m_operationResult = 0;
    int m_length = 0;
    unsigned m_portNumber = 0;
    std::string m_portName;
    char m_buffer[kBufferSize] = {};
    std::string m_display;
    int m_libraryResult = 0;
    int m_expectedWords = 0;
    unsigned m_timeoutMs = kDefaultTimeoutMs;
    DelayFunction m_delay;
};
