/*
 * Drives a serial device through the serial:: helpers for the STXETX link layer. Opening resolves
 * the COM name to a device path, keeps that path so reopen can open the same device after a
 * failure or a rate change, and configures the device at baudRate, which is 9600 until set.
 * Sending writes in a loop bounded by `timeout`. Receiving serves bytes from a read-ahead buffer
 * that each readSome refills from its start, so most of the link layer's one-byte reads need no
 * system call. A receive that fails or times out reopens the device and reports KESTLIB_TIMEOUT.
 */
#include <kestlib/KestLib.h>
#include <kestlib/KestLibClasses.h>
#include <kestlib/KestLibPorts.h>

#include "ComName.h"
#include "PortCancel.h"
#include "PortResults.h"
#include "SerialDevice.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using kest::lib::kTransportFailed;

// Milliseconds left until `deadline`, clamped to what poll takes.
int remainingMs(Clock::time_point deadline) {
    // Rounding up keeps 0.3 ms left from becoming a zero wait that returns at once.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

}  // namespace

COM_PORT::COM_PORT() : handle(-1), devicePath{}, readAhead{}, readAheadPos(0), readAheadLen(0) {
    baudRate = 9600;
}

COM_PORT::~COM_PORT() {
    if (handle >= 0) kest::lib::serial::closeDevice(handle);
}

// A copy takes the device path but no descriptor and no read-ahead, so two objects never close the
// same handle; the copy gets a device only through reopen or oeffneAnschluss.
COM_PORT::COM_PORT(const COM_PORT& other)
    : STXETX(other), handle(-1), devicePath{}, readAhead{}, readAheadPos(0), readAheadLen(0) {
    std::memcpy(devicePath, other.devicePath, sizeof devicePath);
}

COM_PORT& COM_PORT::operator=(const COM_PORT& other) {
    if (this == &other) return *this;
    // The old descriptor is closed before the other path is taken; the target ends with no open
    // device.
    if (handle >= 0) kest::lib::serial::closeDevice(handle);
    handle = -1;
    STXETX::operator=(other);
    std::memcpy(devicePath, other.devicePath, sizeof devicePath);
    dropReadAhead();
    return *this;
}

void COM_PORT::dropReadAhead() {
    readAheadPos = 0;
    readAheadLen = 0;
}

int COM_PORT::oeffneAnschluss(const char* portName) {
    if (handle >= 0) {
        kest::lib::serial::closeDevice(handle);
        handle = -1;
    }
    dropReadAhead();
    std::string path = kest::lib::comDevicePath(portName);
    // The length check leaves room for the terminator copied below.
    if (path.empty() || path.size() >= sizeof devicePath) {
        kest::lib::recordOpen({KESTLIB_OPEN_BAD_ADDRESS, 0}, path);
        return kTransportFailed;
    }
    kest::lib::OpenFault fault;
    int fd = kest::lib::serial::openDevice(path.c_str(), &fault);
    // The fault is recorded whether or not the open succeeded, so the record matches this attempt.
    kest::lib::recordOpen(fault, path);
    if (fd < 0) return kTransportFailed;
    std::memcpy(devicePath, path.c_str(), path.size() + 1);
    handle = fd;
    konfig();
    return KESTLIB_OK;
}

// Opens the device of the last successful open again (after a time-out, or for a new rate).
int COM_PORT::reopen() {
    if (handle >= 0) {
        kest::lib::serial::closeDevice(handle);
        handle = -1;
    }
    dropReadAhead();
    // Only a path stored by a successful open can be reopened.
    if (devicePath[0] == '\0') return kTransportFailed;
    kest::lib::OpenFault fault;
    int fd = kest::lib::serial::openDevice(devicePath, &fault);
    kest::lib::recordOpen(fault, devicePath);
    if (fd < 0) return kTransportFailed;
    handle = fd;
    konfig();
    return KESTLIB_OK;
}

bool COM_PORT::konfig() {
    if (handle >= 0) kest::lib::serial::configure(handle, baudRate);
    return true;
}

int COM_PORT::trenneAnschluss() {
    dropReadAhead();
    if (handle < 0) return KESTLIB_PORT_ERROR;
    int rc = kest::lib::serial::closeDevice(handle);
    handle = -1;
    return rc == 0 ? KESTLIB_OK : KESTLIB_PORT_ERROR;
}

int COM_PORT::setBaud(unsigned int bitsPerSecond) {
    // The rate is stored even when reopening fails, and konfig applies it whenever the device
    // opens.
    baudRate = bitsPerSecond;
    return state(reopen() == KESTLIB_OK ? KESTLIB_OK : KESTLIB_FUNCTION_ERROR);
}

int COM_PORT::versende(const char* bytes, int* count) {
    // Nothing to send, or no device, counts as success.
    if (bytes == nullptr || count == nullptr || *count <= 0 || handle < 0) return KESTLIB_OK;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    std::size_t left = static_cast<std::size_t>(*count);
    // One deadline covers the whole write: with a 1000 ms time-out, every wait for the device to
    // accept more bytes shares those 1000 ms.
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout);
    while (left > 0) {
        long n = kest::lib::serial::writeSome(handle, p, left);
        if (n < 0) break;
        if (n == 0) {
            if (kest::lib::serial::waitWritable(handle, remainingMs(deadline)) !=
                kest::lib::serial::WaitResult::Ready)
                break;
            continue;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return KESTLIB_OK;  // like the asynchronous write it stands for, a failure is not reported
}

int COM_PORT::empfange(char* buffer, int* count) {
    // The link layer's usual call: one byte that the read-ahead already holds.
    if (count != nullptr && *count == 1 && buffer != nullptr && readAheadPos < readAheadLen) {
        *buffer = static_cast<char>(readAhead[readAheadPos++]);
        return KESTLIB_OK;
    }
    if (count == nullptr) return KESTLIB_NULL_POINTER;
    int want = *count;
    int got = 0;
    if (want <= 0) {
        *count = 0;
        return KESTLIB_OK;
    }
    if (buffer == nullptr) return KESTLIB_NULL_POINTER;

    auto take = [&]() {
        // take copies as many bytes as both the request and the unread read-ahead allow.
        int n = std::min(want - got, readAheadLen - readAheadPos);
        if (n > 0) {
            std::memcpy(buffer + got, readAhead + readAheadPos, static_cast<std::size_t>(n));
            got += n;
            readAheadPos += n;
        }
    };
    take();
    if (got == want) return KESTLIB_OK;

    // Every wait of this call shares one limit: `timeout` for the bytes asked for.
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout);
    auto giveUp = [&](bool waitOut) {
        // A device that failed or went away answers at once; waiting out the time-out keeps a
        // caller that retries from spinning, and reports it as the time-out it amounts to.
        if (waitOut) kest::lib::cancel::sleepUntil(deadline);
        // Reopening also drops the read-ahead, and `count` reports the bytes already copied.
        reopen();
        *count = got;
        return KESTLIB_TIMEOUT;
    };
    while (got < want) {
        if (handle < 0) return giveUp(true);
        auto waited = kest::lib::serial::waitReadable(handle, remainingMs(deadline));
        if (waited == kest::lib::serial::WaitResult::Cancelled) {
            // The device is well: it keeps its handle and whatever it holds unread.
            *count = got;
            return KESTLIB_CANCELLED;
        }
        if (waited == kest::lib::serial::WaitResult::TimedOut) {
            if (Clock::now() < deadline) continue;  // poll may round down
            return giveUp(false);
        }
        if (waited == kest::lib::serial::WaitResult::Failed) return giveUp(true);
        // The loop reads only when the read-ahead is used up, because take leaves unread bytes
        // only once the request is filled; refilling from position 0 therefore loses nothing.
        long n = kest::lib::serial::readSome(handle, readAhead, sizeof readAhead);
        if (n < 0) return giveUp(true);
        if (n == 0) {  // readable but empty: do not spin on it
            if (Clock::now() >= deadline) return giveUp(false);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        readAheadPos = 0;
        readAheadLen = static_cast<int>(n);
        take();
    }
    return KESTLIB_OK;
}

int COM_PORT::leerePuffer() {
    dropReadAhead();
    if (handle >= 0) kest::lib::serial::purge(handle);
    return KESTLIB_OK;
}

int COM_PORT::puffersStatus(int* received, int* unsent) {
    if (received == nullptr || unsent == nullptr || handle < 0) return KESTLIB_FUNCTION_ERROR;
    if (kest::lib::serial::queueStatus(handle, received, unsent) != 0)
        return KESTLIB_FUNCTION_ERROR;
    *received += readAheadLen - readAheadPos;
    return KESTLIB_OK;
}

// RS485 sends nothing and reports success; its receive reports zero bytes.
int RS485::versende(const char*, int*) { return KESTLIB_OK; }

int RS485::empfange(char*, int* count) {
    if (count != nullptr) *count = 0;
    return KESTLIB_OK;
}
