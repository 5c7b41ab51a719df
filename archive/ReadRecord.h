// A TagReading as the archive stores it, and back: the four banks as bytes (each word
// big-endian, as the dump shows it), their SHA-256, and the values SQL queries want.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "monitor/model/LoggedData.h"
#include "monitor/model/TagReading.h"

namespace kest::archive {

struct ImageBanks {
    std::string uid, monreg, mondat, user;  // 4 bytes a block, in block order
};

// The banks as far as the dump lists them: UID and MONREG whole, MONDAT and USER by the
// sizes the decoded state gives.
ImageBanks BanksOf(const monitor::TagReading& reading);
// The reading the banks hold: the image filled from them, the state decoded from it as a
// read through a connected reader decodes it. Empty when a bank's length is not whole blocks
// or is more than the bank holds.
std::optional<monitor::TagReading> ReadingFromBanks(const ImageBanks& banks);

// Lower-case hex SHA-256 of the four banks, in the order UID, MONREG, MONDAT, USER.
std::string ImageSha256(const ImageBanks& banks);

// The figures of a read kept beside it for listing, all of the samples surely written (a
// maybe-unwritten zero is no reading), as the run's summary counts them.
struct SampleFigures {
    int samples = 0;  // surely written
    std::optional<double> minCelsius, maxCelsius;
};
SampleFigures FiguresOf(const monitor::TagReading& reading);
SampleFigures FiguresOf(const std::vector<monitor::TemperatureSample>& samples);

}  // namespace kest::archive
