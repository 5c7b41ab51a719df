// Which device a COM number opens, as the original platform hands out COM numbers: a variable
// KESTLIB_COM<n> wins; then the user's ports file; then every USB serial device present gets the
// lowest free number once, remembered in that file; else /dev/ttyS<n-1>.
//
// The ports file ($XDG_CONFIG_HOME/kestlib/ports, else ~/.config/kestlib/ports) holds lines
// "COM<n>=<device path>"; a line whose first non-blank character is "#" is a comment, and the
// comment "# automatic" marks the line after it as a number given automatically. Every write
// replaces the file in one rename under a lock on its folder, so programs assigning at once
// neither lose nor duplicate a line.
//
// Compiled into the library and into the reader layer, so both name a port's device alike.
#pragma once

#include <string>
#include <vector>

namespace kest::lib {

enum class ComSource { Variable, File, Automatic, Default };

// "variable", "file", "automatic", "default".
const char* comSourceName(ComSource source);

struct ComResolution {
    int number = 0;
    std::string device;
    ComSource source = ComSource::Default;
};

// Where the resolution looks; the defaults are the system's. Tests point them elsewhere.
struct ComEnvironment {
    // Looks up KESTLIB_COM<n>, KESTLIB_SERIAL_BY_ID, XDG_CONFIG_HOME and HOME (null: getenv).
    const char* (*getEnv)(const char*) = nullptr;
    // Where the kernel tells which ttyS<k> has a UART behind it.
    std::string sysfsRoot = "/sys";
};

// A ports file as read: every line (comments and ignored lines included), the first entry of
// each number, and the numbers (from 1) of the lines that are neither comment, blank nor entry.
struct PortsFile {
    struct Entry {
        int number = 0;
        std::string device;
        bool automatic = false;
    };
    std::vector<std::string> lines;
    std::vector<Entry> entries;
    std::vector<int> ignored;
};

// Reads the text of a ports file, its lines ending at "\n" (the last one may lack it).
PortsFile parsePortsFile(const std::string& text);

class ComPorts {
public:
    static constexpr int kMaxNumber = 999;  // "COM" and at most three digits

    explicit ComPorts(ComEnvironment environment = {});

    // The device COM `number` (1..999) opens, and how that was decided. Gives numbers to USB
    // serial devices that have none yet first.
    ComResolution resolve(int number);
    // The COM number whose device is `device` (the same path or the same device behind links),
    // after giving USB serial devices their numbers; 0 when no number names it.
    int numberOf(const std::string& device);
    // Writes "COM<number>=<device>" into the ports file, replacing the lines that named either.
    // False with `error` set when the file could not be written.
    bool assign(int number, const std::string& device, std::string* error);

    // The ports file's path; empty when neither XDG_CONFIG_HOME nor HOME is set.
    std::string portsFile() const;
    // The folder of stable links to USB serial devices (KESTLIB_SERIAL_BY_ID, else
    // /dev/serial/by-id).
    std::string usbFolder() const;
    // Whether /dev/ttyS<number-1> has a UART behind it: the kernel reports a port type other
    // than 0 (PORT_UNKNOWN) in <sysfs>/class/tty/ttyS<number-1>/type.
    bool uartPresent(int number) const;

private:
    using Entry = PortsFile::Entry;
    using FileLines = PortsFile;

    const char* variable(int number) const;
    FileLines readFile() const;
    // The file's entries with numbers for the USB serial devices that had none, which are
    // written to the file (and still used for this call when it cannot be written).
    std::vector<Entry> entriesWithUsbDevices();
    // The entries of the USB folder with no number yet, given `file`.
    std::vector<std::string> unnumberedDevices(const FileLines& file) const;
    bool numberHeld(int number, const FileLines& file) const;
    bool writeFile(const std::vector<std::string>& lines, std::string* error) const;

    ComEnvironment m_env;
};

// Whether two paths name the same device: equal texts, or the same file behind links.
bool sameDevice(const std::string& a, const std::string& b);

}  // namespace kest::lib
