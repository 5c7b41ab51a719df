// POSIX (BSD sockets) implementation of the LAN socket interface.
#include "NetSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kest::lib::net {

namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in socketAddress(const Ipv4& address, int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    std::memcpy(&a.sin_addr.s_addr, address.octets, 4);
    return a;
}

// A socket created while descriptor 0 was free would read as "no socket" to the port classes,
// whose field keeps 0 for that; such a descriptor moves up.
int awayFromZero(int fd) {
    if (fd != 0) return fd;
    int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 1);
    ::close(fd);
    return moved;
}

int newSocket(int type) {
    int fd = ::socket(AF_INET, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    return fd < 0 ? -1 : awayFromZero(fd);
}

int remainingMs(Clock::time_point deadline) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

}  // namespace

int connectTcp(const Ipv4& address, int port, int limitMs, int* error) {
    const auto failed = [error](int fd, int why) {
        if (fd >= 0) ::close(fd);
        if (error != nullptr) *error = why;
        return -1;
    };
    int fd = newSocket(SOCK_STREAM);
    if (fd < 0) return failed(-1, errno);
    // Frames are small and each goes out in one piece: send them at once.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in peer = socketAddress(address, port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0) return fd;
    if (errno != EINPROGRESS && errno != EINTR) return failed(fd, errno);
    // The system's own connect limit is minutes; ours is the caller's.
    auto deadline = Clock::now() + std::chrono::milliseconds(limitMs < 0 ? 0 : limitMs);
    for (;;) {
        WaitResult w = waitForEvents(fd, POLLOUT, remainingMs(deadline));
        if (w == WaitResult::Ready) break;
        if (w == WaitResult::Failed) return failed(fd, errno != 0 ? errno : EBADF);
        if (Clock::now() >= deadline) return failed(fd, ETIMEDOUT);
    }
    int pending = 0;
    socklen_t length = sizeof pending;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &length) != 0) return failed(fd, errno);
    if (pending != 0) return failed(fd, pending);
    return fd;
}

int closeSocket(int fd) { return ::close(fd) == 0 ? 0 : -1; }

WaitResult waitReadable(int fd, int milliseconds) {
    return waitForEvents(fd, POLLIN, milliseconds);
}
WaitResult waitWritable(int fd, int milliseconds) {
    return waitForEvents(fd, POLLOUT, milliseconds);
}

long readSome(int fd, unsigned char* buffer, std::size_t size) {
    for (;;) {
        ssize_t n = ::recv(fd, buffer, size, 0);
        if (n > 0) return static_cast<long>(n);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
        return -1;  // the peer closed the connection, or it failed
    }
}

long writeSome(int fd, const unsigned char* bytes, std::size_t size) {
    for (;;) {
        ssize_t n = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        return -1;
    }
}

int openUdp(int port, bool joinGroup, const Ipv4& group) {
    int fd = newSocket(SOCK_DGRAM);
    if (fd < 0) return -1;
    // Only what is addressed to this socket: without this, Linux also delivers the traffic of
    // groups that other sockets of the machine joined.
    int off = 0;
    ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof off);
    unsigned char ttl = 1;  // discovery and configuration stay on the local link
    ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
    sockaddr_in local = socketAddress(Ipv4{{0, 0, 0, 0}}, port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd);
        return -1;
    }
    if (joinGroup) {
        ip_mreq membership{};
        std::memcpy(&membership.imr_multiaddr.s_addr, group.octets, 4);
        membership.imr_interface.s_addr = htonl(INADDR_ANY);
        if (::setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) != 0) {
            ::close(fd);
            return -1;
        }
    }
    return fd;
}

bool sendDatagram(int fd, const Ipv4& to, int port, const unsigned char* bytes, std::size_t size) {
    sockaddr_in peer = socketAddress(to, port);
    for (;;) {
        ssize_t n = ::sendto(fd, bytes, size, MSG_NOSIGNAL,
                             reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
        if (n >= 0) return static_cast<std::size_t>(n) == size;
        if (errno != EINTR) return false;
    }
}

DatagramResult receiveDatagram(int fd, unsigned char* buffer, std::size_t size, std::size_t* length,
                               Ipv4* from, int* fromPort) {
    sockaddr_in sender{};
    for (;;) {
        socklen_t senderLength = sizeof sender;
        ssize_t n =
            ::recvfrom(fd, buffer, size, 0, reinterpret_cast<sockaddr*>(&sender), &senderLength);
        if (n >= 0) {
            // recvfrom cuts a longer datagram to the buffer and drops the rest.
            *length = static_cast<std::size_t>(n);
            std::memcpy(from->octets, &sender.sin_addr.s_addr, 4);
            *fromPort = ntohs(sender.sin_port);
            return DatagramResult::Received;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return DatagramResult::NoneWaiting;
        return DatagramResult::Failed;
    }
}

}  // namespace kest::lib::net
