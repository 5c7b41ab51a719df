// Giving one network module a fixed address or switching it to DHCP: the configuration, the
// reboot, and the searches until the module answers again. The exchanges and the waits are passed
// in, so that the sequence runs over sockets in the library and over a script in the tests.
#pragma once

#include "AddpMessages.h"

#include <functional>
#include <string>

namespace kest::lib::addp {

// Sends one message and waits for its reply: true, with the reply, when one came.
using Exchange = std::function<bool(const Message& message, Message* reply)>;
using Delay = std::function<void(int milliseconds)>;

constexpr int kSettleMs = 100;        // after the configuration's reply, before reading it
constexpr int kSearchPauseMs = 1000;  // before each search for the rebooted module
constexpr int kSearchesAfterReboot = 30;

// `first` is a new address or "DHCP" (any case); `mac`, `gateway` and `mask` are group texts
// (AddressText.h: six groups for the MAC address, four for the others; the gateway and the mask
// are not read for DHCP). Returns KESTLIB_OK after a DHCP configuration, KESTLIB_CONFIGURED after
// a static one, KESTLIB_DEVICE_ERROR when the module refused the static configuration, and
// KESTLIB_IP_NOT_SET when a text is not usable (nothing is sent), a message was not answered, or
// the module did not answer any of the searches after its reboot.
int configureDevice(const char* first, const char* mac, const char* gateway, const char* mask,
                    const std::string& password, const Exchange& exchange, const Delay& delay);

}  // namespace kest::lib::addp
