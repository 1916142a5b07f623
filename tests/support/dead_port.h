// A loopback port where nothing listens, for requests that must be refused at once.
#pragma once

#include <string>

namespace brenvik::testing {

// Bound, so that no one else takes the port while it lives, but never listening.
class DeadPort {
 public:
  DeadPort();
  ~DeadPort();
  DeadPort(const DeadPort&) = delete;
  DeadPort& operator=(const DeadPort&) = delete;

  int port() const { return port_; }
  std::string hostPort() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_;
  int port_ = 0;
};

}  // namespace brenvik::testing
