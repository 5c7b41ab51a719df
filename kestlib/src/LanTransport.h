// What the exported LAN functions use of the LAN transport besides the TCPIP class itself.
#pragma once

#include <kestlib/KestLibClasses.h>

#include "AddpMessages.h"

#include <string>
#include <vector>

namespace kest::lib::lan {

// The module's command port and its pace: each line is followed by a drain that ends after
// kCommandTimeoutMs without input, or after kDrainLimitMs in all.
constexpr int kCommandPort = 23;
constexpr int kCommandTimeoutMs = 300;
constexpr int kDrainLimitMs = 2000;

// One ADDP exchange on `port`'s udpPort (TCPIP::udpRequest): true, with the reply and its sender
// in port.udpAddress, when a datagram answering `message` came.
bool udpExchange(TCPIP& port, const addp::Message& message, addp::Message* reply);

// Connects to the command port of the module at `address` (waiting at most the default time-out),
// sends each line and drains the module's answer after it. 0; KESTLIB_WRONG_KIND when the
// connection could not be made (nothing sent); KESTLIB_FILE_ERROR when a line could not be sent.
int sendCommandLines(const char* address, const std::vector<std::string>& lines);

}  // namespace kest::lib::lan
