// One read of the whole tag as a value: the memory image as read, what it decodes to, and
// when and through which reader it was read. Reports, the dump, the graph, the touch
// verdicts and every export are functions of it, so a live read and a stored one give the
// same bytes.
#pragma once

#include <cstdint>
#include <string>

#include "monitor/model/MonitorState.h"
#include "monitor/model/TagMemory.h"

namespace kest::monitor {

struct TagReading {
    TagMemoryImage image;       // words that were not read are 0
    MonitorState state;         // decoded from the image
    std::int64_t readTime = 0;  // seconds since 1970, when the last bank was read
    std::string readerName;     // "KESTRON QRC"
    std::string port;           // as the person named it: "COM3", "127.0.0.1:2101"
    bool wholeMondat = false;   // every MONDAT block read, not only those in use
    std::string bench;          // the machine it was read on (its host name); empty if unknown
    std::string note;           // the person's words kept with the read; empty: none

    // TempAdrCount when it is not 0, else TouchCount: 0 means nothing was logged.
    int LoggedCount() const;
};

// This machine's host name ("localhost" when it has none): the bench a read is made on.
std::string ThisBench();

}  // namespace kest::monitor
