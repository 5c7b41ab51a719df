// Feeds arbitrary port names and capacities through the exported port-table functions.
//
// Input: a sequence of operations, each one byte (the operation and, in its upper bits, a small
// capacity) followed by a name: one length byte and that many bytes (the name is terminated
// here; an empty name stays empty, length 255 means "no name").
// Every COM name is mapped to a path that does not exist, so nothing real is ever opened. Network
// names are opened only inside a network namespace of the fuzzer's own (no interface is up, so
// every connect fails at once); where none can be made, they are not opened at all.
#include <kestlib/KestLib.h>

#include <sched.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void mapAllComNamesAway() {
    static bool done = false;
    if (done) return;
    for (int n = 0; n <= 999; ++n)
        setenv(("KESTLIB_COM" + std::to_string(n)).c_str(), "/nonexistent/kestlib-fuzz", 1);
    done = true;
}

bool networkIsolated() {
    static const bool isolated = unshare(CLONE_NEWNET) == 0;
    return isolated;
}

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

void checkErrtxt() {
    if (std::memchr(errtxt, '\0', KESTLIB_ERRTXT_SIZE) == nullptr) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mapAllComNamesAway();
    std::size_t pos = 0;
    int steps = 0;
    while (pos + 2 <= size && steps++ < 400) {
        std::uint8_t op = data[pos++];
        std::uint8_t length = data[pos++];
        std::string text;
        const char* name = nullptr;
        if (length != 255) {
            std::size_t n = length < size - pos ? length : size - pos;
            text.assign(reinterpret_cast<const char*>(data + pos), n);
            pos += n;
            name = text.c_str();
        }
        int capacity = op >> 4;
        switch (op & 0x0F) {
            case 0:
                if (name == nullptr || isLetter(name[0]) || networkIsolated()) openPort(name);
                break;
            case 1:
                closePort(name);
                break;
            case 2: {
                int slot = findPort(name);
                if (slot != -2 && (slot < 0 || slot >= KESTLIB_MAX_PORTS)) std::abort();
                break;
            }
            case 3:
                setTimeout(name, 1);
                break;
            case 4: {
                unsigned int v = 0;
                getBaud(name, &v);
                getTimeout(name, &v);
                getPort(name, &v);
                break;
            }
            case 5: {
                std::vector<char> buffer(static_cast<std::size_t>(capacity) + 1);
                if (getOpenedDevicesVB(buffer.data(), capacity) == 0 &&
                    std::memchr(buffer.data(), '\0', static_cast<std::size_t>(capacity)) == nullptr)
                    std::abort();
                break;
            }
            case 6: {
                std::vector<const char*> list(static_cast<std::size_t>(capacity) + 1);
                if (getOpenedDevices(list.data(), capacity) == 0) {
                    for (int i = 0; i < capacity && list[static_cast<std::size_t>(i)] != nullptr;
                         ++i)
                        if (findPort(list[static_cast<std::size_t>(i)]) < 0) std::abort();
                }
                break;
            }
            case 7: {
                char buffer[16];
                int len = capacity;
                request(name, "4C16n", 5, buffer, &len);
                break;
            }
            case 8:
                clearBuffer(name);
                break;
            case 9:
                setErrTxt(name, 100 + capacity);
                break;
            default:
                break;
        }
        checkErrtxt();
    }
    while (closePort("ALL") == 0) {
    }
    // Leave the texts as they were for the next input.
    setErrTxt("invalid port name", 100);
    for (int code = 101; code <= 115; ++code) {
        static const char* const texts[] = {"port error",
                                            "invalid port name or port already open",
                                            "wrong kind of port",
                                            "timeout",
                                            "checksum error",
                                            "overflow error",
                                            nullptr,
                                            "no device found!",
                                            "missing control character",
                                            "null pointer exception",
                                            "file handle error!",
                                            "IP not correctly set",
                                            "device error",
                                            "operation succesful",
                                            "wrong address format"};
        if (texts[code - 101] != nullptr) setErrTxt(texts[code - 101], code);
    }
    return 0;
}
