// Ports of the loopback address for tests of a server the program runs:
// whether something listens on one, and a port held by a listening socket
// of the test (in use for the program until released).
#pragma once

namespace k21::test_support {

// Whether something listens on 127.0.0.1:port (a connection is taken).
bool acceptsConnections(int port);

// A connected socket to 127.0.0.1:port (with a receive buffer of
// `receiveBuffer` bytes when above 0: a client slow to take what it is
// sent), or -1.
int connectLoopback(int port, int receiveBuffer = 0);

// A port the system picks, held by a listening socket on 127.0.0.1 until
// released; once released, a port that was free a moment ago.
class HeldPort {
 public:
  HeldPort();
  ~HeldPort();
  HeldPort(const HeldPort&) = delete;
  HeldPort& operator=(const HeldPort&) = delete;
  // 0 when no socket could be had.
  int port() const { return port_; }
  void release();

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace k21::test_support
