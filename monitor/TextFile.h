// The few file operations of the result views: is a path taken, can it be written, and
// writing a whole text with every failure reported.
#pragma once

#include <string>

namespace kest::monitor {

// True when something (file, directory, device) exists at the path.
bool PathExists(const std::string& path);

// True when the existing path opens for writing (without changing it). A directory, a
// read-only file or a FIFO without a reader does not.
bool CanOpenForWriting(const std::string& path);

// Creates or replaces the file (read and write for everybody, as far as the file mask
// allows) and writes all bytes. False when the file could not be created, a write
// failed (a full disk) or closing reported an error; the file may then hold part of
// the bytes, and the caller tells the person.
bool WriteWholeFile(const std::string& path, const std::string& bytes);

}  // namespace kest::monitor
