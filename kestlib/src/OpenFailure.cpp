/*
 * Maps errno values of a failed open or connect to KESTLIB_OPEN_* causes and keeps the latest
 * outcome in one static, zero-initialised record that kestlib_openFailure copies out. recordOpen
 * overwrites every field each time, so the record describes only the last open recorded.
 */
#include "OpenFailure.h"

#include <kestlib/KestLibPorts.h>

#include "TextCopy.h"

#include <cerrno>
#include <cstring>

namespace kest::lib {

namespace {

KestLibOpenFailure& lastOpen() {
    static KestLibOpenFailure record{};
    return record;
}

}  // namespace

OpenFault faultOfErrno(int error) {
    switch (error) {
        // errno 0 gives no failure with systemError 0, so recordOpen stores an empty system text.
        case 0:
            return {KESTLIB_OPEN_NO_FAILURE, 0};
        case ENOENT:
        case ENOTDIR:
        case ENXIO:
        case ENODEV:
        case EIO:  // a serial device node without hardware behind it
            return {KESTLIB_OPEN_NO_DEVICE, error};
        case EACCES:
        case EPERM:
            return {KESTLIB_OPEN_PERMISSION, error};
        case EBUSY:
        case EWOULDBLOCK:  // another descriptor's exclusive lock
            return {KESTLIB_OPEN_BUSY, error};
        case ENOTTY:
            return {KESTLIB_OPEN_NOT_SERIAL, error};
        case ECONNREFUSED:
            return {KESTLIB_OPEN_REFUSED, error};
        case EHOSTUNREACH:
        case ENETUNREACH:
            return {KESTLIB_OPEN_UNREACHABLE, error};
        case ETIMEDOUT:
            return {KESTLIB_OPEN_TIMED_OUT, error};
        // An errno not listed above becomes a system error, its value kept in systemError.
        default:
            return {KESTLIB_OPEN_SYSTEM_ERROR, error};
    }
}

void recordOpen(const OpenFault& fault, const std::string& target, unsigned waitedMs) {
    KestLibOpenFailure& record = lastOpen();
    record.cause = fault.cause;
    record.systemError = fault.systemError;
    // The wait is kept only for a timed-out connect; any other cause records 0.
    record.waitedMs = fault.cause == KESTLIB_OPEN_TIMED_OUT ? waitedMs : 0;
    copyCut(record.target, KESTLIB_OPEN_TARGET_SIZE, target.c_str());
    copyCut(record.systemText, KESTLIB_OPEN_TEXT_SIZE,
            fault.systemError != 0 ? std::strerror(fault.systemError) : "");
}

}  // namespace kest::lib

extern "C" KESTLIB_API int kestlib_openFailure(KestLibOpenFailure* failure) {
    const KestLibOpenFailure& record = kest::lib::lastOpen();
    // With a null pointer nothing is copied, but the cause is still returned, so a caller can test
    // it without a buffer.
    if (failure != nullptr) *failure = record;
    return record.cause;
}
