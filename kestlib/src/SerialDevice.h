// The platform side of the serial transport: one small interface, one file per platform.
#pragma once

#include "DeviceWait.h"
#include "OpenFailure.h"

#include <cstddef>

namespace kest::lib::serial {

// Opens a terminal device for reading and writing, non-blocking, for this process alone
// (exclusive advisory lock and exclusive mode). The descriptor, or -1 with the cause in `*fault`
// (null: not kept).
int openDevice(const char* path, OpenFault* fault = nullptr);

// Raw 8N1 at `bitsPerSecond`, DTR on, RTS off. Settings the device refuses are left as they were.
void configure(int fd, unsigned int bitsPerSecond);

// Closes the device; 0, or -1 when the close failed.
int closeDevice(int fd);

using WaitResult = kest::lib::WaitResult;

// Waits at most `milliseconds` until the device has input (or until it can take output).
WaitResult waitReadable(int fd, int milliseconds);
WaitResult waitWritable(int fd, int milliseconds);

// Reads what has arrived, at most `size` bytes: the count, 0 when nothing is there yet, -1 when
// the device failed or went away.
long readSome(int fd, unsigned char* buffer, std::size_t size);

// Writes what the device takes now: the count, 0 when it takes nothing now, -1 on failure.
long writeSome(int fd, const unsigned char* bytes, std::size_t size);

// Discards both queues; 0, or -1.
int purge(int fd);

// Bytes waiting in the receive and the send queue; 0, or -1 when the platform cannot tell.
int queueStatus(int fd, int* received, int* unsent);

}  // namespace kest::lib::serial
