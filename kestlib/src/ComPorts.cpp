/*
 * Maps COM numbers to serial device paths and back, using per-number environment variables, a user
 * ports file, the USB by-id folder and sysfs UART reports, all reached through the injected
 * ComEnvironment. parsePortsFile splits the file text into verbatim lines, entries and ignored
 * line numbers, and readFile feeds it and reports the ignored lines. entriesWithUsbDevices gives
 * unnumbered USB devices the lowest free numbers and appends them to the file. resolve and
 * numberOf check variables first and then those entries; assign rewrites the file itself. Each
 * rewrite goes through writeFile's temporary file and rename, under a FolderLock on the file's
 * folder.
 */
#include "ComPorts.h"

#include "ComName.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

namespace kest::lib {

namespace {

// Default for ComEnvironment::getEnv, installed by the constructor when none is given.
const char* systemGetEnv(const char* variable) { return std::getenv(variable); }

// A comment equal to this after trimming marks the next entry line as automatic; assign drops it
// together with the entry it marked.
const char kAutomaticMark[] = "# automatic";

// Strips spaces, tabs and carriage returns at both ends, so CRLF files parse like LF ones, and an
// all-blank line gives an empty string. Example: "  COM3=/dev/x\r" becomes "COM3=/dev/x".
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// An ignored line is reported once per process, not at every resolution.
void reportIgnoredLine(const std::string& file, int lineNumber, const std::string& line) {
    // Function statics shared by every ComPorts instance; the mutex guards the set against reports
    // from several threads at once.
    static std::mutex mutex;
    static std::set<std::string> reported;
    const std::lock_guard<std::mutex> lock(mutex);
    // The key is the path and the line text, not its number, so the same text on another line is
    // still reported only once.
    const std::string key = file + '\n' + line;
    if (!reported.insert(key).second) return;
    std::fprintf(stderr, "kestlib: %s:%d: ignored, not COM<n>=<device path>: %s\n", file.c_str(),
                 lineNumber, line.c_str());
}

// Writes an entry in the form the parser reads back, e.g. 7 and /dev/ttyUSB0 give
// "COM7=/dev/ttyUSB0".
std::string entryLine(int number, const std::string& device) {
    return "COM" + std::to_string(number) + "=" + device;
}

// Makes `path` and the folders above it (0755 under the umask).
bool makeFolders(const std::string& path) {
    struct stat st {};
    // An existing path succeeds only if it is a directory.
    if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    // The parent is made first by recursion, stopping at a leading slash or a name without one;
    // EEXIST counts as success, so a folder made meanwhile by another process does not fail the
    // call.
    const auto slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !makeFolders(path.substr(0, slash)))
        return false;
    return ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

// An exclusive lock on a folder, held while the file in it is read, changed and replaced.
class FolderLock {
public:
    // A descriptor on the folder itself is what flock locks; a folder that cannot be opened leaves
    // m_fd negative, so held() is false and nothing is locked. A lock wait cut short by a signal
    // is retried.
    explicit FolderLock(const std::string& folder)
        : m_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (m_fd >= 0) {
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    // Closing the descriptor releases the flock, so the lock lasts for the object's scope. Copying
    // is deleted so that two objects never close one descriptor.
    ~FolderLock() {
        if (m_fd >= 0) ::close(m_fd);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool held() const { return m_fd >= 0; }

private:
    int m_fd;
};

// The text before the last slash, e.g. "/h/.config/kestlib/ports" gives "/h/.config/kestlib"; a
// name without a slash gives ".".
std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

// Default falls out of the switch to the final return, which also catches any value outside the
// four enumerators.
const char* comSourceName(ComSource source) {
    switch (source) {
        case ComSource::Variable:
            return "variable";
        case ComSource::File:
            return "file";
        case ComSource::Automatic:
            return "automatic";
        case ComSource::Default:
            break;
    }
    return "default";
}

// Equal texts match without touching the file system; otherwise stat follows links on both paths
// and they match by device and inode. A by-id link therefore matches the tty node it points to. A
// path that stat cannot read matches only its own text.
bool sameDevice(const std::string& a, const std::string& b) {
    if (a == b) return true;
    struct stat sa {};
    struct stat sb {};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// A null getEnv is replaced here, so every later lookup calls m_env.getEnv without a check.
ComPorts::ComPorts(ComEnvironment environment) : m_env(std::move(environment)) {
    if (m_env.getEnv == nullptr) m_env.getEnv = systemGetEnv;
}

// XDG_CONFIG_HOME counts only when absolute. Example: XDG_CONFIG_HOME=/cfg gives
// /cfg/kestlib/ports; with it relative or unset and HOME=/h, the path is /h/.config/kestlib/ports.
std::string ComPorts::portsFile() const {
    const char* config = m_env.getEnv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') return std::string(config) + "/kestlib/ports";
    const char* home = m_env.getEnv("HOME");
    if (home != nullptr && home[0] != '\0') return std::string(home) + "/.config/kestlib/ports";
    return {};
}

std::string ComPorts::usbFolder() const {
    const char* folder = m_env.getEnv("KESTLIB_SERIAL_BY_ID");
    if (folder != nullptr && folder[0] != '\0') return folder;
    return "/dev/serial/by-id";
}

// COM n is ttyS n-1, so COM1 reads .../ttyS0/type. A missing file, a non-numeric text or type 0
// all give false.
bool ComPorts::uartPresent(int number) const {
    std::ifstream in(m_env.sysfsRoot + "/class/tty/ttyS" + std::to_string(number - 1) + "/type");
    int type = 0;
    return static_cast<bool>(in >> type) && type != 0;
}

// An empty variable counts as unset, so KESTLIB_COM3= set to nothing does not override COM3.
const char* ComPorts::variable(int number) const {
    const std::string name = "KESTLIB_COM" + std::to_string(number);
    const char* mapped = m_env.getEnv(name.c_str());
    return mapped != nullptr && mapped[0] != '\0' ? mapped : nullptr;
}

// Every line is kept verbatim in lines, so a rewrite preserves comments and ignored text. A "#
// automatic" comment sets the flag; any other comment clears it, and each entry or ignored line
// consumes it. Blank lines leave it as it is.
PortsFile parsePortsFile(const std::string& text) {
    PortsFile file;
    bool automatic = false;
    std::size_t at = 0;
    // A trailing LF ends the loop without an empty last line: "a\nb\n" and "a\nb" both give two
    // lines.
    while (at < text.size()) {
        const auto end = text.find('\n', at);
        const std::string& line = file.lines.emplace_back(
            text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? text.size() : end + 1;
        // lines already holds this line, so its size is the line's number counted from 1.
        const int lineNumber = static_cast<int>(file.lines.size());
        const std::string trimmedLine = trimmed(line);
        if (trimmedLine.empty()) continue;
        if (trimmedLine[0] == '#') {
            automatic = trimmedLine == kAutomaticMark;
            continue;
        }
        const auto equals = trimmedLine.find('=');
        // A line without '=' gets number 0 and is ignored, as is any line where comNumber returns
        // 0 or the device is not absolute. Example: "COM4 = /dev/ttyUSB1" gives 4 and
        // /dev/ttyUSB1, while "COM4=ttyUSB1" is ignored.
        const int number = equals == std::string::npos
                               ? 0
                               : comNumber(trimmed(trimmedLine.substr(0, equals)).c_str());
        const std::string device =
            equals == std::string::npos ? std::string() : trimmed(trimmedLine.substr(equals + 1));
        if (number == 0 || device.empty() || device[0] != '/') {
            file.ignored.push_back(lineNumber);
        } else {
            // Only the first entry of a number is used. A later duplicate is neither an entry nor
            // ignored, but its line stays in lines.
            const bool known =
                std::any_of(file.entries.begin(), file.entries.end(),
                            [&](const PortsFile::Entry& e) { return e.number == number; });
            if (!known) file.entries.push_back({number, device, automatic});
        }
        automatic = false;
    }
    return file;
}

ComPorts::FileLines ComPorts::readFile() const {
    const std::string path = portsFile();
    if (path.empty()) return {};
    // An unopenable file yields empty text and an empty PortsFile; an empty path returns without
    // reading.
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    FileLines file = parsePortsFile(text.str());
    for (const int lineNumber : file.ignored)
        reportIgnoredLine(path, lineNumber, file.lines[static_cast<std::size_t>(lineNumber) - 1]);
    return file;
}

bool ComPorts::numberHeld(int number, const FileLines& file) const {
    // A number is taken by a non-empty KESTLIB_COM<n>, by a UART reported for ttyS<n-1>, or by a
    // file entry; so automatic numbering skips COM1 when ttyS0 is real hardware.
    if (variable(number) != nullptr || uartPresent(number)) return true;
    return std::any_of(file.entries.begin(), file.entries.end(),
                       [&](const Entry& e) { return e.number == number; });
}

std::vector<std::string> ComPorts::unnumberedDevices(const FileLines& file) const {
    std::vector<std::string> devices;
    const std::string folder = usbFolder();
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return devices;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const std::string path = folder + "/" + entry->d_name;
        struct stat st {};
        // stat follows the link, so a by-id link whose device is gone fails here and is skipped.
        if (::stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) continue;  // not present
        devices.push_back(path);
    }
    ::closedir(dir);
    // Devices found together are numbered in the order of their names, the same on every run.
    std::sort(devices.begin(), devices.end());
    // A device counts as numbered when a file entry or any KESTLIB_COM<n> from 1 to 999 names it,
    // by text or by inode.
    const auto numbered = [&](const std::string& device) {
        for (const Entry& e : file.entries)
            if (sameDevice(e.device, device)) return true;
        for (int n = 1; n <= kMaxNumber; ++n)
            if (const char* mapped = variable(n); mapped != nullptr && sameDevice(mapped, device))
                return true;
        return false;
    };
    devices.erase(std::remove_if(devices.begin(), devices.end(), numbered), devices.end());
    return devices;
}

std::vector<ComPorts::Entry> ComPorts::entriesWithUsbDevices() {
    FileLines file = readFile();
    // Without a device to number, the file is only read and no lock is taken.
    if (unnumberedDevices(file).empty()) return file.entries;

    // Read again under the lock: another program may have numbered them meanwhile.
    const std::string path = portsFile();
    // With no path, or a folder that cannot be made, the lock gets an empty path and is not held.
    // The new numbers then serve this call only.
    const bool writable = !path.empty() && makeFolders(folderOf(path));
    const FolderLock lock(writable ? folderOf(path) : std::string());
    if (lock.held()) file = readFile();
    bool changed = false;
    for (const std::string& device : unnumberedDevices(file)) {
        // Each device takes the lowest number not held. The entry pushed for the previous device
        // holds its number, so with COM1 a UART and COM2 in the file, two new devices get 3 and 4.
        int number = 1;
        while (number <= kMaxNumber && numberHeld(number, file)) ++number;
        // Once all 999 are taken, the remaining devices stay unnumbered.
        if (number > kMaxNumber) break;
        file.entries.push_back({number, device, true});
        // The mark goes before the entry, so a later parse reads that entry as automatic.
        file.lines.push_back(kAutomaticMark);
        file.lines.push_back(entryLine(number, device));
        changed = true;
    }
    // A failed write is only reported; the caller still gets the numbers for this call.
    if (changed && lock.held()) {
        std::string error;
        if (!writeFile(file.lines, &error))
            std::fprintf(stderr, "kestlib: COM numbers not remembered: %s\n", error.c_str());
    }
    return file.entries;
}

bool ComPorts::writeFile(const std::vector<std::string>& lines, std::string* error) const {
    const std::string path = portsFile();
    if (path.empty()) {
        *error = "neither XDG_CONFIG_HOME nor HOME is set";
        return false;
    }
    // A whole new file renamed over the old one: a reader sees the old lines or the new ones.
    std::string temporary = path + ".XXXXXX";
    // mkstemp fills in the XXXXXX in place and makes the file beside the target, so the rename
    // stays within one file system.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    ::fchmod(fd, 0644);
    bool ok = true;
    // write may take fewer bytes than asked. The loop resumes at done, retries on EINTR and stops
    // on a zero or negative count.
    for (std::size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    // fsync before the rename, so the new name never points at content not yet flushed.
    ok = ok && ::fsync(fd) == 0;
    // errno is saved before close can change it, so the report names the write's or fsync's cause.
    const int saved = errno;
    ::close(fd);
    // On any failure the temporary file is removed and the old file stays unchanged.
    if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
        *error = path + ": " + std::strerror(ok ? errno : saved);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

// Precedence is variable, then file or automatic entry, then the ttyS default. A variable returns
// before entriesWithUsbDevices, so it starts no USB numbering. Example: COM3 with nothing set
// gives /dev/ttyS2 from Default.
ComResolution ComPorts::resolve(int number) {
    ComResolution result;
    result.number = number;
    if (const char* mapped = variable(number)) {
        result.device = mapped;
        result.source = ComSource::Variable;
        return result;
    }
    for (const Entry& e : entriesWithUsbDevices()) {
        if (e.number != number) continue;
        result.device = e.device;
        result.source = e.automatic ? ComSource::Automatic : ComSource::File;
        return result;
    }
    result.device = "/dev/ttyS" + std::to_string(number - 1);
    result.source = ComSource::Default;
    return result;
}

int ComPorts::numberOf(const std::string& device) {
    // Variables are searched first, lowest number first.
    for (int n = 1; n <= kMaxNumber; ++n)
        if (const char* mapped = variable(n); mapped != nullptr && sameDevice(mapped, device))
            return n;
    for (const Entry& e : entriesWithUsbDevices())
        if (variable(e.number) == nullptr && sameDevice(e.device, device)) return e.number;
    return 0;
}

bool ComPorts::assign(int number, const std::string& device, std::string* error) {
    const std::string path = portsFile();
    if (path.empty() || !makeFolders(folderOf(path))) {
        *error = path.empty() ? "neither XDG_CONFIG_HOME nor HOME is set"
                              : folderOf(path) + ": " + std::strerror(errno);
        return false;
    }
    // The lock spans the read and the write, so an automatic numbering in another process cannot
    // write in between and be lost.
    const FolderLock lock(folderOf(path));
    FileLines file = readFile();
    // Drop the lines that gave this number or this device, with their automatic marks.
    std::vector<std::string> kept;
    for (const std::string& line : file.lines) {
        const std::string text = trimmed(line);
        const auto equals = text.find('=');
        // Blank lines, comments and lines without '=' are kept verbatim.
        if (text.empty() || text[0] == '#' || equals == std::string::npos) {
            kept.push_back(line);
            continue;
        }
        const int n = comNumber(trimmed(text.substr(0, equals)).c_str());
        const std::string d = trimmed(text.substr(equals + 1));
        // A line goes when it names this number, or when it has a valid number and the same
        // device. Example: assigning COM5=/dev/ttyUSB0 drops any COM5 line and COM2=/dev/ttyUSB0.
        if (n == number || (n != 0 && !d.empty() && sameDevice(d, device))) {
            // A "# automatic" directly before a dropped line goes too, so it cannot mark whatever
            // entry follows.
            if (!kept.empty() && trimmed(kept.back()) == kAutomaticMark) kept.pop_back();
            continue;
        }
        kept.push_back(line);
    }
    // The new entry is appended without a mark, so it parses as a File entry.
    kept.push_back(entryLine(number, device));
    return writeFile(kept, error);
}

}  // namespace kest::lib
