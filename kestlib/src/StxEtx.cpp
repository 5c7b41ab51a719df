#include <kestlib/KestLib.h>
#include <kestlib/KestLibClasses.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr int kInitialSize = 10;
constexpr int kGrowth = 20;
constexpr int kFrameBuffer = 1000;

std::int32_t clockMs() {
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(ms));
}

char* allocateText(int size) {
    char* p = static_cast<char*>(std::calloc(static_cast<std::size_t>(size), 1));
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

}  // namespace

STXETX::STXETX() : responseTicks(0), rxSize(kInitialSize) {
    rxText = allocateText(kInitialSize);
    protocol = 0;
}

STXETX::~STXETX() { std::free(rxText); }

STXETX::STXETX(const STXETX& other)
    : USERINST(other), responseTicks(other.responseTicks), rxSize(other.rxSize) {
    rxText = allocateText(rxSize);
    std::memcpy(rxText, other.rxText, static_cast<std::size_t>(rxSize));
}

STXETX& STXETX::operator=(const STXETX& other) {
    if (this == &other) return *this;
    char* copy = allocateText(other.rxSize);
    std::memcpy(copy, other.rxText, static_cast<std::size_t>(other.rxSize));
    USERINST::operator=(other);
    std::free(rxText);
    rxText = copy;
    rxSize = other.rxSize;
    responseTicks = other.responseTicks;
    return *this;
}

bool STXETX::steuerZeichen(char c) const {
    switch (static_cast<unsigned char>(c)) {
        case 0x01:
        case 0x02:
        case 0x03:
        case 0x04:
        case 0x06:
        case 0x15:
        case 0x16:
            return true;
        default:
            return false;
    }
}

int STXETX::aktEmpfPuffer() const { return rxSize; }

int STXETX::aktEmpfDatLaenge() { return static_cast<int>(std::strlen(rxText)); }

// True when the text's last byte is not the exclusive-or of the bytes before it.
bool STXETX::crcPruefe(const char* text) {
    if (text == nullptr) return true;
    std::size_t n = std::strlen(text);
    if (n == 0) return true;
    unsigned char bcc = 0;
    for (std::size_t i = 0; i + 1 < n; ++i) bcc ^= static_cast<unsigned char>(text[i]);
    return bcc != static_cast<unsigned char>(text[n - 1]);
}

int STXETX::versende(const char*, int*) { return KESTLIB_OK; }

int STXETX::empfange(char*, int* count) {
    if (count != nullptr) *count = 0;
    return KESTLIB_OK;
}

int STXETX::stxetxSende(const char* data, int length, unsigned char* checksum) {
    if (length < 0 || length > kMaxCommand) return KESTLIB_OVERFLOW;
    if (data == nullptr && length > 0) return KESTLIB_NULL_POINTER;
    responseTicks = clockMs();
    unsigned char frame[kFrameBuffer];
    frame[0] = STX;
    if (length > 0) std::memcpy(frame + 1, data, static_cast<std::size_t>(length));
    frame[1 + length] = ETX;
    unsigned char bcc = STX;
    for (int i = 0; i < length; ++i) bcc ^= frame[1 + i];
    bcc ^= ETX;
    frame[2 + length] = bcc;
    if (checksum != nullptr) *checksum = bcc;
    int count = length + 3;
    return versende(reinterpret_cast<const char*>(frame), &count);
}

// One byte through the transport. A transport that reports success without storing the byte
// counts as a failed wait, so a placeholder transport cannot feed stale bytes to the parser.
bool STXETX::readByte(unsigned char* byte) {
    char c = 0;
    int count = 1;
    if (empfange(&c, &count) != KESTLIB_OK || count != 1) return false;
    *byte = static_cast<unsigned char>(c);
    return true;
}

// Stores a byte at `position`, growing the block by 20 bytes whenever the byte would fill it,
// so that a terminator always fits behind it.
void STXETX::storeByte(int position, unsigned char byte) {
    if (position + 1 >= rxSize) {
        int newSize = rxSize + kGrowth;
        while (position + 1 >= newSize) newSize += kGrowth;
        char* grown = static_cast<char*>(std::realloc(rxText, static_cast<std::size_t>(newSize)));
        if (grown == nullptr) throw std::bad_alloc();
        std::memset(grown + rxSize, 0, static_cast<std::size_t>(newSize - rxSize));
        rxText = grown;
        rxSize = newSize;
    }
    rxText[position] = static_cast<char>(byte);
}

int STXETX::stxetxEmpfange() {
    unsigned char first = 0;
    if (!readByte(&first)) return KESTLIB_TIMEOUT;
    responseTicks = static_cast<std::int32_t>(static_cast<std::uint32_t>(clockMs()) -
                                              static_cast<std::uint32_t>(responseTicks));

    int position = 0;
    unsigned char check = 0x01;  // STX ^ ETX
    switch (first) {
        case STX:
            break;
        case ACK:
        case SYN: {
            unsigned char next = first;  // a failed read counts the marker byte itself as next
            readByte(&next);
            storeByte(0, first == ACK ? 'A' : 'S');
            if (next == STX) {
                check = static_cast<unsigned char>(first ^ STX ^ ETX);
            } else {
                storeByte(0, next);
                check = static_cast<unsigned char>(0x01 ^ next);
            }
            position = 1;
            break;
        }
        case NAK:
            storeByte(0, 'N');
            rxText[1] = '\0';
            return KESTLIB_OK;
        default: {
            storeByte(0, first);
            position = 1;
            unsigned char b = 0;
            while (position < kMaxText && readByte(&b)) storeByte(position++, b);
            rxText[position] = '\0';
            return KESTLIB_NO_FRAME;
        }
    }

    // Collect up to and including ETX. The text is limited like an unframed one, so a peer that
    // never sends ETX cannot make the block grow without bound.
    int noted = KESTLIB_OK;
    bool gotEtx = false;
    for (;;) {
        unsigned char b = 0;
        if (position >= kMaxText || !readByte(&b)) {
            noted = KESTLIB_NO_FRAME;
            break;
        }
        storeByte(position++, b);
        if (b == ETX) {
            gotEtx = true;
            break;
        }
    }

    unsigned char bcc = 0;
    if (!readByte(&bcc)) {
        rxText[position > 0 ? position - 1 : 0] = '\0';
        return KESTLIB_NO_CHECKSUM;
    }
    int dataEnd = gotEtx ? position - 1 : position;
    // The data starts behind the "A"/"S" marker unless the marker was replaced by a data byte,
    // which `check` already holds.
    for (int i = 1; i < dataEnd; ++i) check ^= static_cast<unsigned char>(rxText[i]);
    if (first == STX && dataEnd > 0) check ^= static_cast<unsigned char>(rxText[0]);
    rxText[dataEnd] = '\0';
    if (check != bcc) return KESTLIB_CHECKSUM;
    return noted;
}

int STXETX::protokollSchicht_schreibeRohdatenNachBasis(const char* bytes, int count) {
    if (count <= 0) return KESTLIB_OK;
    if (bytes == nullptr) return KESTLIB_NULL_POINTER;
    return versende(bytes, &count);
}

int STXETX::protokollSchicht_empfangeRohdatenVonBasis(char* buffer, int count) {
    if (count <= 0) return KESTLIB_OK;
    if (buffer == nullptr) return KESTLIB_NULL_POINTER;
    return empfange(buffer, &count);
}
