// Byte strings written as lists of values, and shown as hex in failure messages.
#pragma once

#include <initializer_list>
#include <string>

namespace kest::test {

// Bytes from a list of values, for frames written as hex.
std::string Bytes(std::initializer_list<int> values);
// Hex text of bytes, for failure messages: "[02 41 03]".
std::string Hex(const std::string& bytes);

}  // namespace kest::test
