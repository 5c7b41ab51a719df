#include <kestlib/KestLibClasses.h>

#include "StatusTexts.h"
#include "Version.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace {

// Default instance messages: index 0 is code 0, index 1 + (code - 100) the codes 100..116.
const char* const kDefaultMessages[18] = {
    "OK!",
    "Invalid portname",
    "Port not opened",
    "Invalid port Name or Port allready opened",
    "Wrong kind of port",
    "Timeout!",
    "Checksum Error",
    "Overflow error",
    "Function specific error",
    "No device found!",
    "Wrong protocol specifier",
    "Nullpointer exeption",
    "file handle or memory error!",
    "IP-Adress not correctly set",
    "Device not correctly reset",
    "Device succsessfully configured",
    "Wrong IP adress format",
    "",
};

int messageIndex(int code) {
    if (code == 0) return 0;
    if (code == -1) return 1 + 4;
    if (code >= 100 && code <= 116) return 1 + (code - 100);
    return -1;
}

bool messageReplaceable(int code) {
    return code == -1 || (code >= 100 && code <= 106) || (code >= 108 && code <= 113);
}

}  // namespace

USERINST::USERINST()
    : name{},
      baudRate(0),
      protocol(0),
      udpPort(0),
      tcpPort(0),
      rxText(nullptr),
      lastError{},
      timeout(kDefaultTimeout),
      messages{} {
    for (int i = 0; i < 18; ++i) kest::lib::copyCut(messages[i], kMessageSize, kDefaultMessages[i]);
}

USERINST::~USERINST() = default;

// rxText belongs to the link layer, which makes its own copy.
USERINST::USERINST(const USERINST& other)
    : baudRate(other.baudRate),
      protocol(other.protocol),
      udpPort(other.udpPort),
      tcpPort(other.tcpPort),
      rxText(nullptr),
      timeout(other.timeout) {
    std::memcpy(name, other.name, sizeof name);
    std::memcpy(lastError, other.lastError, sizeof lastError);
    std::memcpy(messages, other.messages, sizeof messages);
}

USERINST& USERINST::operator=(const USERINST& other) {
    if (this == &other) return *this;
    std::memcpy(name, other.name, sizeof name);
    baudRate = other.baudRate;
    protocol = other.protocol;
    udpPort = other.udpPort;
    tcpPort = other.tcpPort;
    std::memcpy(lastError, other.lastError, sizeof lastError);
    timeout = other.timeout;
    std::memcpy(messages, other.messages, sizeof messages);
    return *this;
}

int USERINST::getPort(int) { return 0; }
int USERINST::sucheGeraete(char*, char**) { return 0; }
int USERINST::leerePuffer() { return 0; }
int USERINST::udpRequest(const char*, int, char*) { return -1; }
int USERINST::stxetxSende(const char*, int, unsigned char*) { return 1; }
int USERINST::stxetxEmpfange() { return 1; }
int USERINST::versende(const char*, int*) { return 0; }
int USERINST::empfange(char*, int*) { return 0; }
int USERINST::oeffneAnschluss(const char*) { return 0; }
int USERINST::oeffneAnschluss() { return 0; }
int USERINST::trenneAnschluss() { return -1; }
int USERINST::protokollSchicht_schreibeRohdatenNachBasis(const char*, int) { return -1; }
int USERINST::protokollSchicht_empfangeRohdatenVonBasis(char*, int) { return -1; }
int USERINST::setPort(int) { return 0; }
int USERINST::setLanPara(const char*) { return -1; }
bool USERINST::konfig() { return false; }
int USERINST::setTcpPort(int) { return -1; }
int USERINST::setUDPPort(int) { return -1; }
int USERINST::aktEmpfDatLaenge() { return 0; }

int USERINST::setBaud(unsigned int bitsPerSecond) {
    baudRate = bitsPerSecond;
    trenneAnschluss();
    return state(oeffneAnschluss(name) == 0 ? 0 : 107);
}

int USERINST::getBaud(unsigned int* bitsPerSecond) {
    if (bitsPerSecond == nullptr) return state(110);
    *bitsPerSecond = baudRate;
    return state(0);
}

// A transport may know better how to reopen itself (the serial port reopens the same device).
int USERINST::setzeBaudrate(unsigned int bitsPerSecond) { return setBaud(bitsPerSecond); }

int USERINST::openPort(const char* portName) { return oeffneAnschluss(portName); }
int USERINST::closePort() { return trenneAnschluss(); }
int USERINST::writeRaw(const char* bytes, int count) {
    return protokollSchicht_schreibeRohdatenNachBasis(bytes, count);
}

int USERINST::writeCommand(const char* command, int length) {
    unsigned char bcc = 0;
    return state(stxetxSende(command, length, &bcc));
}

int USERINST::leseDaten(char* buffer, int capacity) {
    int result = stxetxEmpfange();
    if (result != 0 && result != 105 && result != 109 && result != 116) return state(result);
    if (buffer == nullptr) return result;
    int length = aktEmpfDatLaenge();
    if (length < capacity) {
        if (length > 0) std::memcpy(buffer, rxText, static_cast<std::size_t>(length));
        buffer[length] = '\0';
        return result;
    }
    if (capacity > 0) {
        std::memcpy(buffer, rxText, static_cast<std::size_t>(capacity - 1));
        buffer[capacity - 1] = '\0';
    }
    return state(106);
}

int USERINST::readResponse(char* buffer, int capacity) {
    return state(leseDaten(buffer, capacity));
}

int USERINST::request(const char* command, char* buffer, int capacity) {
    int length = command ? static_cast<int>(std::strlen(command)) : 0;
    int sent = writeCommand(command, length);
    if (sent != 0) return sent;
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    return leseDaten(buffer, capacity);
}

int USERINST::vTerm(const char* bytes, int count) {
    return state(protokollSchicht_schreibeRohdatenNachBasis(bytes, count));
}
int USERINST::eTerm(char* buffer, int count) {
    return state(protokollSchicht_empfangeRohdatenVonBasis(buffer, count));
}
int USERINST::readRaw(char* buffer, int count) { return eTerm(buffer, count); }
int USERINST::clearBuffer() { return state(leerePuffer()); }

int USERINST::setTimeout(unsigned int milliseconds) {
    timeout = milliseconds;
    state(0);
    return 0;
}
int USERINST::setFirstTimeout(unsigned int milliseconds) { return setTimeout(milliseconds); }

int USERINST::getTimeout(unsigned int* milliseconds) {
    if (milliseconds == nullptr) return state(110);
    *milliseconds = timeout;
    state(0);
    return 0;
}
int USERINST::getFirstTimeout(unsigned int* milliseconds) { return getTimeout(milliseconds); }

int USERINST::setProtocol(char) {
    state(0);
    return 0;
}

int USERINST::getProtocol(char* specifier) {
    if (specifier == nullptr) return state(110);
    *specifier = protocol;
    state(0);
    return 0;
}

int USERINST::getPort(unsigned int* port) {
    if (port == nullptr) return state(110);
    *port = static_cast<unsigned int>(tcpPort);
    state(0);
    return 0;
}

const char* USERINST::message(int code) const {
    switch (code) {
        case -2:
            return "Port is not opened!";
        case -3:
            return "UDP-Socket error!";
        default:
            break;
    }
    int i = messageIndex(code);
    return i < 0 ? "Unknown error" : messages[i];
}

int USERINST::state(int code) {
    kest::lib::copyCut(lastError, kTextSize, message(code));
    if (code == 114 || code == 115 || code == 116) return 0;
    return code;
}

int USERINST::setErrTxt(int code, const char* text) {
    lastError[0] = '\0';
    if (messageReplaceable(code) && text != nullptr)
        kest::lib::copyCut(messages[messageIndex(code)], kMessageSize, text);
    return 0;
}

int USERINST::kestlib_version(char* buffer, int size) {
    return kest::lib::copyVersion(buffer, size);
}
