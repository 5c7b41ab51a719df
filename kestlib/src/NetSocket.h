// The platform side of the LAN transport: IPv4 TCP and UDP sockets behind one small interface in
// the shape of the serial device's, one file per platform.
#pragma once

#include "DeviceWait.h"

#include <cstddef>
#include <cstdint>

namespace kest::lib::net {

struct Ipv4 {
    std::uint8_t octets[4];
};

// Connects a TCP socket to `address`:`port`, waiting at most `limitMs` for the peer. The socket
// is left non-blocking (the transport waits with waitReadable/waitWritable). The descriptor, never
// 0, or -1 when the connect was refused, failed or did not finish in time, with the errno value
// in `*error` (ETIMEDOUT when the wait ran out; null: not kept).
int connectTcp(const Ipv4& address, int port, int limitMs, int* error = nullptr);

// Closes a socket; 0, or -1 when the close failed.
int closeSocket(int fd);

// Waits at most `milliseconds` until the socket has input (or a closed peer to report), or until
// it can take output.
WaitResult waitReadable(int fd, int milliseconds);
WaitResult waitWritable(int fd, int milliseconds);

// Reads what has arrived, at most `size` bytes: the count, 0 when nothing is there yet, -1 when
// the peer closed the connection or the socket failed.
long readSome(int fd, unsigned char* buffer, std::size_t size);

// Writes what the socket takes now: the count, 0 when it takes nothing now, -1 on failure (a
// closed peer raises no signal).
long writeSome(int fd, const unsigned char* bytes, std::size_t size);

// A non-blocking UDP socket bound to any local address and `port`, receiving only what is sent
// to it (and, with `joinGroup`, to the multicast group `group` on any interface). Multicast it
// sends stays on the local link. The descriptor, never 0, or -1.
int openUdp(int port, bool joinGroup, const Ipv4& group);

// Sends one datagram; true when the whole datagram was handed to the network.
bool sendDatagram(int fd, const Ipv4& to, int port, const unsigned char* bytes, std::size_t size);

enum class DatagramResult { Received, NoneWaiting, Failed };

// Takes one waiting datagram, cut to `size` bytes; its length (cut, possibly 0) goes to `length`
// and its sender to `from` and `fromPort`.
DatagramResult receiveDatagram(int fd, unsigned char* buffer, std::size_t size, std::size_t* length,
                               Ipv4* from, int* fromPort);

}  // namespace kest::lib::net
