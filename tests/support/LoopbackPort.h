// A TCP port of 127.0.0.1 that nobody listens on at the moment: the system's pick for a socket
// bound to port 0, let go again. For a server a test starts there, or a connection refused.
#pragma once

namespace kest::test {

// 0 when the system gave none.
int FreeLoopbackPort();

}  // namespace kest::test
