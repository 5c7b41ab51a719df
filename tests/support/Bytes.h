// Byte strings written as lists of values, and shown as hex in failure messages.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace kest::test {

// Bytes from a list of values, for frames written as hex.
std::string Bytes(std::initializer_list<int> values);
// Hex text of bytes, for failure messages: "[02 41 03]".
std::string Hex(const std::string& bytes);
// Bytes from hex text as packet dumps show them ("44 49 47 49" or "44494749"); reading stops
// at the first pair that is not hex.
std::vector<std::uint8_t> HexBytes(const std::string& text);

}  // namespace kest::test
