#include "archive/ReadRecord.h"

#include <openssl/evp.h>

#include <algorithm>
#include <stdexcept>

#include "monitor/model/LoggedData.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/Report.h"

namespace kest::archive {
namespace {

template <std::size_t N>
std::string WordsToBytes(const std::array<std::uint32_t, N>& words, int count) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(count) * 4);
    for (int i = 0; i < count; ++i)
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<char>((words[i] >> shift) & 0xFF));
    return bytes;
}

template <std::size_t N>
bool BytesToWords(const std::string& bytes, std::array<std::uint32_t, N>& words) {
    if (bytes.size() % 4 != 0 || bytes.size() / 4 > N) return false;
    for (std::size_t i = 0; i < bytes.size() / 4; ++i) {
        std::uint32_t word = 0;
        for (std::size_t k = 0; k < 4; ++k)
            word = (word << 8) | static_cast<unsigned char>(bytes[i * 4 + k]);
        words[i] = word;
    }
    return true;
}

}  // namespace

ImageBanks BanksOf(const monitor::TagReading& reading) {
    const monitor::TagMemoryImage& image = reading.image;
    const monitor::MonitorState& state = reading.state;
    ImageBanks banks;
    banks.uid = WordsToBytes(image.uid, monitor::TagMemoryImage::kUidWords);
    banks.monreg = WordsToBytes(image.monreg, monitor::TagMemoryImage::kMonregWords);
    banks.mondat = WordsToBytes(image.mondat, monitor::MondatBlocksInMemory(state.mondatSize));
    banks.user =
        WordsToBytes(image.user, monitor::UserBlocksInMemory(state.area.u + 2, state.userSize));
    return banks;
}

std::optional<monitor::TagReading> ReadingFromBanks(const ImageBanks& banks) {
    monitor::TagReading reading;
    reading.image.Clear();
    if (banks.uid.size() != 4 * monitor::TagMemoryImage::kUidWords ||
        banks.monreg.size() != 4 * monitor::TagMemoryImage::kMonregWords ||
        !BytesToWords(banks.uid, reading.image.uid) ||
        !BytesToWords(banks.monreg, reading.image.monreg) ||
        !BytesToWords(banks.mondat, reading.image.mondat) ||
        !BytesToWords(banks.user, reading.image.user))
        return std::nullopt;
    monitor::DecodeMonitorState(reading.image, monitor::BankSizes::FromU, reading.state);
    return reading;
}

std::string ImageSha256(const ImageBanks& banks) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    bool ok = ctx && EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    for (const std::string* bank : {&banks.uid, &banks.monreg, &banks.mondat, &banks.user})
        ok = ok && EVP_DigestUpdate(ctx, bank->data(), bank->size());
    ok = ok && EVP_DigestFinal_ex(ctx, digest, &length);
    EVP_MD_CTX_free(ctx);
    if (!ok) throw std::runtime_error("SHA-256 failed");
    static const char* const kHex = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex.push_back(kHex[digest[i] >> 4]);
        hex.push_back(kHex[digest[i] & 0x0F]);
    }
    return hex;
}

SampleFigures FiguresOf(const monitor::TagReading& reading) {
    return FiguresOf(monitor::TemperatureSamples(reading.image, reading.state,
                                                 monitor::LoggedTemperatureWords(reading.state)));
}

SampleFigures FiguresOf(const std::vector<monitor::TemperatureSample>& samples) {
    SampleFigures figures;
    for (const monitor::TemperatureSample& s : samples) {
        if (s.maybeUnwritten) continue;
        ++figures.samples;
        figures.minCelsius = std::min(figures.minCelsius.value_or(s.celsius), s.celsius);
        figures.maxCelsius = std::max(figures.maxCelsius.value_or(s.celsius), s.celsius);
    }
    return figures;
}

}  // namespace kest::archive
