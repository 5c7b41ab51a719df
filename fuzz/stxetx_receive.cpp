// Feeds arbitrary bytes, as if from a reader, through the STX/ETX receive path and the hand-over
// into a caller's buffer.
//
// Input layout: byte 0 is the caller's buffer capacity (0..255); the rest is what the transport
// delivers. 0xFE stands for a wait that ends without a byte; 0xFD X delivers X literally (so
// 0xFD and 0xFE can also arrive as data).
#include <kestlib/KestLibClasses.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

class FuzzTransport : public STXETX {
public:
    FuzzTransport(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool exhausted() const { return pos_ >= size_; }

    int versende(const char*, int* count) override {
        if (count) sent_ += *count;
        return 0;
    }
    int empfange(char* buffer, int* count) override {
        int got = 0;
        while (got < *count) {
            if (pos_ >= size_) break;
            std::uint8_t b = data_[pos_++];
            if (b == 0xFE) break;
            if (b == 0xFD) {
                if (pos_ >= size_) break;
                b = data_[pos_++];
            }
            buffer[got++] = static_cast<char>(b);
        }
        if (got < *count) {
            *count = got;
            return 104;
        }
        return 0;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    long sent_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    int capacity = data[0];
    FuzzTransport link(data + 1, size - 1);
    link.writeCommand("4C16n", 5);

    // Several responses in a row, as on a port that is reused: rxText carries over.
    for (int round = 0; round < 64 && !link.exhausted(); ++round) {
        // The buffer is exactly `capacity` bytes on the heap, so a write past it is caught.
        std::vector<char> buffer(static_cast<std::size_t>(capacity));
        char* p = capacity > 0 ? buffer.data() : nullptr;
        int result = link.leseDaten(p, capacity);
        switch (result) {
            case 0:
            case 104:
            case 105:
            case 106:
            case 109:
            case 116:
                break;
            default:
                std::abort();
        }
        int length = link.aktEmpfDatLaenge();
        if (length < 0 || length > STXETX::kMaxText) std::abort();
        if (p != nullptr && result != 104) {
            // Whatever was handed over is terminated inside the buffer.
            if (std::memchr(p, '\0', static_cast<std::size_t>(capacity)) == nullptr) std::abort();
        }
        if (result == 106 && length < capacity) std::abort();
    }
    return 0;
}
