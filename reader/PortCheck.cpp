/*
 * Turns the library's record of its last failed open into a message a person can act on, and maps
 * COM numbers to device paths and back through the library. LastOpenProblem reads the record once
 * with kestlib_openFailure and picks a message by its cause. A permission failure on a path
 * starting with '/' goes to PermissionHint, which stats the device and reads its owner, group and
 * mode. A time-out is worded by SecondsText, and a cause not listed falls back to the system's own
 * text.
 */
#include "reader/PortCheck.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

#include <kestlib/KestLibPorts.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace kest::reader {
namespace {

// The system's text as the messages write it: lower case first.
std::string SystemText(const KestLibOpenFailure& failure) {
    std::string text = failure.systemText;
    // The library's own text comes first; without one, strerror of its error number is used, and
    // the first letter is lowered so "Permission denied" reads "permission denied".
    if (text.empty()) text = std::strerror(failure.systemError);
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

}  // namespace

std::string ComDevicePath(unsigned comNumber) {
    std::vector<char> device(KESTLIB_OPEN_TARGET_SIZE);
    // A number above KESTLIB_MAX_COM_NUMBER goes to the library as 0; when the library cannot
    // resolve it, the path is /dev/ttyS<n-1> from the number as given, so COM3 gives /dev/ttyS2.
    const int number = comNumber > KESTLIB_MAX_COM_NUMBER ? 0 : static_cast<int>(comNumber);
    if (kestlib_comDevice(number, device.data(), static_cast<int>(device.size()), nullptr) != 0)
        return "/dev/ttyS" + std::to_string(static_cast<long>(comNumber) - 1);
    return device.data();
}

unsigned ComNumberForDevice(const std::string& device) {
    return static_cast<unsigned>(kestlib_comNumber(device.c_str()));
}

std::optional<OpenProblem> LastOpenProblem() {
    KestLibOpenFailure failure{};
    kestlib_openFailure(&failure);
    const std::string target = failure.target;
    switch (failure.cause) {
        case KESTLIB_OPEN_NO_FAILURE:
            return std::nullopt;
        case KESTLIB_OPEN_NO_DEVICE:
            return OpenProblem{"no such device"};
        case KESTLIB_OPEN_PERMISSION:
            // A device can be mended by its owner, group and mode; a network module cannot.
            if (!target.empty() && target[0] == '/')
                return OpenProblem{PermissionHint(target), true};
            return OpenProblem{"permission denied"};
        case KESTLIB_OPEN_BUSY:
            return OpenProblem{"in use by another program"};
        case KESTLIB_OPEN_NOT_SERIAL:
            return OpenProblem{"not a serial device"};
        case KESTLIB_OPEN_REFUSED:
            return OpenProblem{"connection refused"};
        case KESTLIB_OPEN_UNREACHABLE:
            return OpenProblem{failure.systemError == ENETUNREACH ? "network unreachable"
                                                                  : "host unreachable"};
        case KESTLIB_OPEN_TIMED_OUT:
            // When the record holds no wait (0), the default limit is named instead: 2000 ms gives
            // "no connection within 2.0 s".
            return OpenProblem{"no connection within " + SecondsText(failure.waitedMs != 0
                                                                         ? failure.waitedMs
                                                                         : kLanConnectLimitMs)};
        case KESTLIB_OPEN_BAD_ADDRESS:
            return OpenProblem{"not an IPv4 address"};
        default:
            break;
    }
    // Causes not listed above get the system's text.
    return OpenProblem{SystemText(failure)};
}

std::string PermissionHint(const std::string& path) {
    const std::string denied = "permission denied on " + path;
    struct stat st {};
    // When the device cannot be stat-ed, its group is unknown, so the group 'dialout' is suggested
    // without any check.
    if (::stat(path.c_str(), &st) != 0)
        return denied + ": add your user to the group 'dialout' and log in again";
    const struct group* groupEntry = ::getgrgid(st.st_gid);
    const struct passwd* ownerEntry = ::getpwuid(st.st_uid);
    // An owner or group with no entry in the user database is shown by its number.
    const std::string group =
        groupEntry && groupEntry->gr_name ? groupEntry->gr_name : std::to_string(st.st_gid);
    const std::string owner =
        ownerEntry && ownerEntry->pw_name ? ownerEntry->pw_name : std::to_string(st.st_uid);
    // Joining the group helps only where the group may read and write; joining root's group
    // is no remedy to suggest.
    if ((st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP) && st.st_gid != 0)
        return denied + ": add your user to the group '" + group + "' and log in again";
    char mode[8];
    // Only the permission bits, as four octal digits: a device with mode 0600 reads "0600".
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    const std::string how = " (mode " + std::string(mode) + " " + owner + ":" + group + ")";
    // Everybody may read and write: something other than the mode refuses.
    if ((st.st_mode & (S_IROTH | S_IWOTH)) == (S_IROTH | S_IWOTH)) return denied + how;
    const bool ownerMay = (st.st_mode & (S_IRUSR | S_IWUSR)) == (S_IRUSR | S_IWUSR);
    // Example: mode 0660 with a group other than root took the group remedy above, while mode 0660
    // root:root falls through to here; its owner is root, so the text reads "only root may open it
    // (mode 0660 root:root)".
    return denied + ": only " + (ownerMay && st.st_uid != 0 ? owner + " and root" : "root") +
           " may open it" + how;
}

std::string SecondsText(unsigned milliseconds) {
    // Tenths as the default's "6.0 s"; a shorter wait keeps its own digits.
    char text[32];
    // 6000 ms gives "6.0 s" and 2500 ms gives "2.5 s" by %.1f; 1250 ms is not a whole number of
    // tenths, so %g gives "1.25 s".
    std::snprintf(text, sizeof text, milliseconds % 100 == 0 ? "%.1f s" : "%g s",
                  milliseconds / 1000.0);
    return text;
}

}  // namespace kest::reader
