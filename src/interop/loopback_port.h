#pragma once
// A free TCP port on 127.0.0.1, for the mailers that the interoperability
// tests and the demonstration start on this machine.

namespace tw::interop {

// A port that was free a moment ago: the kernel's choice when port 0 is
// bound. Another process may take it before it is used, so whoever starts
// a server on it tries again with another port when binding fails.
// Returns -1 when no socket could be bound.
int FreeLoopbackPort();

}  // namespace tw::interop
