// How an answer reaches the host, on the serial line and through the network module alike:
// a host that reads slowly is waited for, one that went away costs nothing.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>

namespace kest::sim {

// An answer the host does not take within this time is dropped.
inline constexpr int kWriteGiveUpMs = 2000;

// Waits up to `ms` milliseconds for a byte on `wakeFd`; false when `stop` is (or becomes) set.
bool SleepUnlessStopped(int wakeFd, const std::atomic<bool>& stop, int ms);

// Writes `bytes` to `fd` in the chunks `nextChunk(done)` asks for (it may wait first, to pace
// the line; 0 ends the write). A full buffer is waited out for kWriteGiveUpMs from the start;
// `stop`, a host that is gone or the give-up time drops the rest. `socket`: `fd` is a socket,
// written without raising SIGPIPE when the peer closed.
void WriteToHost(int fd, const std::string& bytes, int wakeFd, const std::atomic<bool>& stop,
                 bool socket, const std::function<std::size_t(std::size_t done)>& nextChunk);

}  // namespace kest::sim
