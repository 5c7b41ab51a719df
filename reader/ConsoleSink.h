#pragma once

namespace kest::reader {

// The line sink that CReader writes its log to; the console window implements it.
//
// Contract of Log():
//   - one call per complete line; the text always ends with its line feed '\n';
//   - the text is zero-terminated and at most CReader::kLogLineMax - 1 (1023) characters long,
//     the final line feed included (a longer line is cut, but keeps its line feed);
//   - the bytes are 8-bit Latin-1: bytes 0x80..0xFF from the reader's answers are passed on
//     unchanged (convert with an ISO-8859-1 converter, not UTF-8); control bytes of "RX << "
//     lines arrive rendered as "[CR]", "[LF]", ..., but the six identification characters of
//     "Connected Reader: " are passed as the reader sent them and may hold control bytes;
//   - the pointer is valid only during the call: copy what you keep.
class ConsoleSink {
public:
    virtual ~ConsoleSink() = default;
    virtual void Log(const char* line) = 0;
};

}  // namespace kest::reader
