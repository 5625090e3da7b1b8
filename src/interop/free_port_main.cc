// free-port: prints a TCP port of 127.0.0.1 that is free now, for scripts
// that start a mailer on this machine (make demo). Exit code 1 when none
// could be had.

#include <cstdio>

#include "interop/loopback_port.h"

int main() {
  int port = tw::interop::FreeLoopbackPort();
  if (port <= 0) {
    std::fputs("free-port: no port of 127.0.0.1 could be bound\n", stderr);
    return 1;
  }
  std::printf("%d\n", port);
  return 0;
}
