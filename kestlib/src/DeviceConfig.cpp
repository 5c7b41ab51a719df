/*
 * Runs one module's address change through caller-supplied exchange and delay functions. For DHCP
 * it sends the configuration and reboots. For a static address it parses three address texts,
 * sends the configuration, waits kSettleMs, checks the reply with configAccepted and reboots.
 * After a reboot, rebootAndFind searches for the module until it answers or the searches run out.
 */
#include "DeviceConfig.h"

#include "AddressText.h"

#include <kestlib/KestLib.h>

#include <strings.h>

namespace kest::lib::addp {

namespace {

// The reply is cleared first, so nothing stale remains after a failed exchange. It counts only
// when the exchange succeeds and answers() accepts it for the message sent.
bool exchanged(const Exchange& exchange, const Message& message, Message* reply) {
    reply->clear();
    return exchange(message, reply) && answers(message, reply->data(), reply->size());
}

// Reboots the module and searches for it until it answers: `done`, or KESTLIB_IP_NOT_SET.
int rebootAndFind(const Mac mac, int done, const Exchange& exchange, const Delay& delay) {
    Message reply;
    if (!exchanged(exchange, rebootMessage(mac), &reply)) return KESTLIB_IP_NOT_SET;
    const Message search = searchMessage(mac);
    // At 30 searches with a 1000 ms pause before each, the module gets about 30 seconds to return.
    for (int i = 0; i < kSearchesAfterReboot; ++i) {
        delay(kSearchPauseMs);
        if (exchanged(exchange, search, &reply)) return done;
    }
    return KESTLIB_IP_NOT_SET;
}

}  // namespace

int configureDevice(const char* first, const char* mac, const char* gateway, const char* mask,
                    const std::string& password, const Exchange& exchange, const Delay& delay) {
    std::uint8_t module[6];
    if (first == nullptr || !parseGroups(mac, 6, module)) return KESTLIB_IP_NOT_SET;
    Message reply;
    if (strcasecmp(first, "DHCP") == 0) {
        if (!exchanged(exchange, dhcpConfigMessage(module, password), &reply))
            return KESTLIB_IP_NOT_SET;
        // The DHCP reply is only required to answer; configAccepted is not applied to it.
        return rebootAndFind(module, KESTLIB_OK, exchange, delay);
    }
    std::uint8_t address[4], gatewayAddress[4], maskAddress[4];
    if (!parseGroups(first, 4, address) || !parseGroups(gateway, 4, gatewayAddress) ||
        !parseGroups(mask, 4, maskAddress))
        return KESTLIB_IP_NOT_SET;
    if (!exchanged(exchange, staticConfigMessage(address, maskAddress, gatewayAddress, module),
                   &reply))
        return KESTLIB_IP_NOT_SET;
    delay(kSettleMs);
    if (!configAccepted(reply.data(), reply.size())) return KESTLIB_DEVICE_ERROR;
    return rebootAndFind(module, KESTLIB_CONFIGURED, exchange, delay);
}

}  // namespace kest::lib::addp
