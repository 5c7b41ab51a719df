/*
 * Implements the instance's status reporting and the routes from its public calls to its transport
 * primitives. state() reports a code through the `messages` texts into `lastError` and returns
 * what reportStatus gives, and most public methods end in it, so each call leaves its outcome
 * there. The base transport primitives here return fixed codes and ignore their arguments, so
 * setBaud, writeCommand, leseDaten and the raw paths return whatever those codes become.
 */
#include <kestlib/KestLibClasses.h>

#include "PortResults.h"
#include "StatusTexts.h"
#include "TextCopy.h"
#include "Version.h"

#include <chrono>
#include <cstring>
#include <thread>

using kest::lib::kNotProvided;
using kest::lib::kTransportFailed;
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
    // Runs only after every member is set, so `messages` starts zeroed and is then filled with the
    // instance voice.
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
    // The arrays are copied at full size, bytes after the terminator included.
    std::memcpy(name, other.name, sizeof name);
    std::memcpy(lastError, other.lastError, sizeof lastError);
    std::memcpy(messages, other.messages, sizeof messages);
}

USERINST& USERINST::operator=(const USERINST& other) {
    // Self-assignment returns early; rxText is never assigned here, so the target keeps its own
    // pointer.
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

int USERINST::getPort(int) { return KESTLIB_OK; }
int USERINST::sucheGeraete(char*, char**) { return 0; }
int USERINST::leerePuffer() { return KESTLIB_OK; }
int USERINST::udpRequest(const char*, int, char*) { return kNotProvided; }
int USERINST::stxetxSende(const char*, int, unsigned char*) { return kTransportFailed; }
int USERINST::stxetxEmpfange() { return kTransportFailed; }
int USERINST::versende(const char*, int*) { return KESTLIB_OK; }
int USERINST::empfange(char*, int*) { return KESTLIB_OK; }
int USERINST::oeffneAnschluss(const char*) { return KESTLIB_OK; }
int USERINST::oeffneAnschluss() { return KESTLIB_OK; }
int USERINST::trenneAnschluss() { return kNotProvided; }
int USERINST::protokollSchicht_schreibeRohdatenNachBasis(const char*, int) { return kNotProvided; }
int USERINST::protokollSchicht_empfangeRohdatenVonBasis(char*, int) { return kNotProvided; }
int USERINST::setPort(int) { return KESTLIB_OK; }
int USERINST::setLanPara(const char*) { return kNotProvided; }
bool USERINST::konfig() { return false; }
int USERINST::setTcpPort(int) { return kNotProvided; }
int USERINST::setUDPPort(int) { return kNotProvided; }
int USERINST::aktEmpfDatLaenge() { return 0; }

// The rate is stored before reconnecting so the reopen uses it; the close result is ignored, and
// any open result other than KESTLIB_OK is reported as KESTLIB_FUNCTION_ERROR.
int USERINST::setBaud(unsigned int bitsPerSecond) {
    baudRate = bitsPerSecond;
    trenneAnschluss();
    return state(oeffneAnschluss(name) == KESTLIB_OK ? KESTLIB_OK : KESTLIB_FUNCTION_ERROR);
}

int USERINST::getBaud(unsigned int* bitsPerSecond) {
    if (bitsPerSecond == nullptr) return state(KESTLIB_NULL_POINTER);
    *bitsPerSecond = baudRate;
    return state(KESTLIB_OK);
}

// A transport may know better how to reopen itself (the serial port reopens the same device).
int USERINST::setzeBaudrate(unsigned int bitsPerSecond) { return setBaud(bitsPerSecond); }

// openPort, closePort and writeRaw forward without state(), so they report nothing.
int USERINST::openPort(const char* portName) { return oeffneAnschluss(portName); }
int USERINST::closePort() { return trenneAnschluss(); }
int USERINST::writeRaw(const char* bytes, int count) {
    return protokollSchicht_schreibeRohdatenNachBasis(bytes, count);
}

int USERINST::writeCommand(const char* command, int length) {
    unsigned char bcc = 0;
    return state(stxetxSende(command, length, &bcc));
}

// KESTLIB_OK and the three frame warnings still deliver data, and that code is returned
// unreported; any other code is reported at once. A null buffer copies nothing. A longer text is
// cut: capacity 8 with 10 received characters gives 7 characters and a terminator, and
// KESTLIB_OVERFLOW is reported.
int USERINST::leseDaten(char* buffer, int capacity) {
    int result = stxetxEmpfange();
    if (result != KESTLIB_OK && result != KESTLIB_CHECKSUM && result != KESTLIB_NO_FRAME &&
        result != KESTLIB_NO_CHECKSUM)
        return state(result);
    if (buffer == nullptr) return result;
    if (kest::lib::copyCut(buffer, capacity, rxText, aktEmpfDatLaenge())) return result;
    return state(KESTLIB_OVERFLOW);
}

// Unlike leseDaten, this reports every result, warnings and KESTLIB_OK included.
int USERINST::readResponse(char* buffer, int capacity) {
    return state(leseDaten(buffer, capacity));
}

// A null command sends zero characters. A failed send returns its already reported code; otherwise
// the reply is read after a 15 ms pause.
int USERINST::request(const char* command, char* buffer, int capacity) {
    int length = command ? static_cast<int>(std::strlen(command)) : 0;
    int sent = writeCommand(command, length);
    if (sent != KESTLIB_OK) return sent;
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

// KESTLIB_OK whatever the value; setFirstTimeout sets this same field, so there is one timeout for
// both.
int USERINST::setTimeout(unsigned int milliseconds) {
    timeout = milliseconds;
    state(KESTLIB_OK);
    return KESTLIB_OK;
}
int USERINST::setFirstTimeout(unsigned int milliseconds) { return setTimeout(milliseconds); }

int USERINST::getTimeout(unsigned int* milliseconds) {
    if (milliseconds == nullptr) return state(KESTLIB_NULL_POINTER);
    *milliseconds = timeout;
    state(KESTLIB_OK);
    return KESTLIB_OK;
}
int USERINST::getFirstTimeout(unsigned int* milliseconds) { return getTimeout(milliseconds); }

// The specifier is ignored and `protocol` is left as it was.
int USERINST::setProtocol(char) {
    state(KESTLIB_OK);
    return KESTLIB_OK;
}

int USERINST::getProtocol(char* specifier) {
    if (specifier == nullptr) return state(KESTLIB_NULL_POINTER);
    *specifier = protocol;
    state(KESTLIB_OK);
    return KESTLIB_OK;
}

// Hands out tcpPort; udpPort is not returned here.
int USERINST::getPort(unsigned int* port) {
    if (port == nullptr) return state(KESTLIB_NULL_POINTER);
    *port = static_cast<unsigned int>(tcpPort);
    state(KESTLIB_OK);
    return KESTLIB_OK;
}

const char* USERINST::message(int code) const { return kest::lib::statusText(messages, code); }

int USERINST::state(int code) {
    return kest::lib::reportStatus(messages, code, lastError, kTextSize);
}

// lastError is emptied before the text for `code` is replaced; KESTLIB_OK comes back regardless.
int USERINST::setErrTxt(int code, const char* text) {
    lastError[0] = '\0';
    kest::lib::replaceStatusText(messages, StatusVoice::Instance, code, text);
    return KESTLIB_OK;
}

int USERINST::kestlib_version(char* buffer, int size) {
    return kest::lib::copyVersion(buffer, size);
}
