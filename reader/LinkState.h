#pragma once

namespace kest::reader {

// The link state of CReader, as GetLinkState() reports it. A plain int, so that code which only
// needs to know whether a reader is connected (the memory map's decoding) does not depend on
// the reader object itself.
inline constexpr int kLinkIdle = 0;       // no port held
inline constexpr int kLinkConnected = 2;  // port open and the reader answered

}  // namespace kest::reader
