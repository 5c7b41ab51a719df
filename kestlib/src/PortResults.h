// Results of the port classes that have no KESTLIB_* name of their own.
#pragma once

namespace kest::lib {

// A transport's own failure (opening, or the base class's link layer); the exported functions
// pass it on as it is, with the text "Unknown error".
constexpr int kTransportFailed = 1;
// The result of an operation the class does not provide.
constexpr int kNotProvided = -1;

}  // namespace kest::lib
