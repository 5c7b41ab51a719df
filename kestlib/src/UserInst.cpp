#include <kestlib/KestLibClasses.h>

#include "StatusTexts.h"
#include "TextCopy.h"
#include "Version.h"

#include <chrono>
#include <cstring>
#include <thread>

using kest::lib::StatusVoice;

// The messages field is the instance's set of status texts.
static_assert(sizeof USERINST::messages == sizeof(kest::lib::StatusTexts) &&
                  USERINST::kMessageSize == kest::lib::kStatusTextSize,
              "the instance messages are one set of status texts");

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
    kest::lib::loadStatusTexts(messages, StatusVoice::Instance);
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
    if (kest::lib::copyCut(buffer, capacity, rxText, aktEmpfDatLaenge())) return result;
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

const char* USERINST::message(int code) const { return kest::lib::statusText(messages, code); }

int USERINST::state(int code) {
    return kest::lib::reportStatus(messages, code, lastError, kTextSize);
}

int USERINST::setErrTxt(int code, const char* text) {
    lastError[0] = '\0';
    kest::lib::replaceStatusText(messages, StatusVoice::Instance, code, text);
    return 0;
}

int USERINST::kestlib_version(char* buffer, int size) {
    return kest::lib::copyVersion(buffer, size);
}
