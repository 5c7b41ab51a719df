// Feeds arbitrary datagrams, as if from the network, through the reading of ADDP replies: which
// of them answer a search or a configuration, the device list built from the answers, and the
// lookups that read entries back from a list (also from a list the caller filled with anything).
//
// Input: a sequence of datagrams, each two length bytes (most significant first, at most 1100
// bytes are taken), four bytes of sender address, and the datagram. Each datagram lies in a heap
// block of exactly its size, so any read beyond it is caught.
#include "AddpMessages.h"
#include "AddressText.h"
#include "DeviceList.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace addp = kest::lib::addp;

namespace {

void checkList(const addp::DeviceListBuilder& found) {
    char list[1000];
    char text[addp::kListTextSize];
    const char* pointers[addp::kMaxEntries + 1];
    found.finish(list, sizeof list, text, pointers);
    int n = found.count();
    if (n < 0 || n > addp::kMaxEntries || pointers[n] != nullptr) std::abort();
    for (int k = 0; k < n; ++k) {
        if (pointers[k] != list + 35 * k || std::strlen(pointers[k]) != 34) std::abort();
        char mac[23];
        if (!addp::entryMacText(list, sizeof list, k + 1, mac) || std::strlen(mac) != 18)
            std::abort();
        char address[16];
        if (!addp::entryAddress(pointers, n + 1, k + 1, address) || std::strlen(address) != 15)
            std::abort();
    }
    char joined[1000];
    addp::joinEntries(text, n, joined, sizeof joined);
    if (std::strlen(joined) != static_cast<std::size_t>(34 * n)) std::abort();
    if (n > 0 && std::strcmp(text, list) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const addp::Message search = addp::searchMessage(addp::kEveryModule);
    const std::uint8_t module[6] = {0x02, 0x4B, 0x53, 0x00, 0x00, 0xC8};
    const std::uint8_t address[4] = {10, 0, 0, 50};
    const addp::Message searchOne = addp::searchMessage(module);
    const addp::Message config = addp::staticConfigMessage(address, address, address, module);

    addp::DeviceListBuilder found;
    std::size_t pos = 0;
    while (pos + 6 <= size) {
        std::size_t length = std::size_t(data[pos] << 8 | data[pos + 1]);
        if (length > 1100) length = 1100;
        kest::lib::net::Ipv4 sender{{data[pos + 2], data[pos + 3], data[pos + 4], data[pos + 5]}};
        pos += 6;
        if (length > size - pos) length = size - pos;
        std::vector<std::uint8_t> datagram(data + pos, data + pos + length);
        pos += length;

        if (addp::answers(search, datagram.data(), datagram.size()))
            found.add(sender, datagram.data() + addp::kReplyMacAt);
        if (addp::answers(searchOne, datagram.data(), datagram.size()) &&
            std::memcmp(datagram.data() + addp::kReplyMacAt, module, 6) != 0)
            std::abort();  // a search for one module takes no other module's answer
        if (addp::answers(config, datagram.data(), datagram.size()))
            addp::configAccepted(datagram.data(), datagram.size());

        // The datagram as a text: an address, or groups for the configuration.
        std::string text(datagram.begin(), datagram.end());
        std::vector<char> copy(text.c_str(), text.c_str() + text.size() + 1);
        std::size_t before = std::strlen(copy.data());
        kest::lib::normaliseAddress(copy.data());
        if (std::strlen(copy.data()) > before) std::abort();  // it never grows
        kest::lib::net::Ipv4 ip;
        kest::lib::parseAddress(copy.data(), &ip);
        std::uint8_t groups[6];
        kest::lib::parseGroups(text.c_str(), 6, groups);
    }
    checkList(found);

    // A list the caller wrote: the lookups stay inside its 1000 bytes.
    std::vector<char> list(1000, '\0');
    std::memcpy(list.data(), data, size < list.size() ? size : list.size());
    for (int n = 0; n <= 30; ++n) {
        char mac[23];
        if (addp::entryMacText(list.data(), static_cast<int>(list.size()), n, mac) &&
            std::strlen(mac) > 22)
            std::abort();
    }
    return 0;
}
