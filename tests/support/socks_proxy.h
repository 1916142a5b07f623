// A SOCKS5 proxy on loopback that serves only CONNECT, optionally only for a client that passes
// username/password authentication. It opens tunnels to loopback addresses only and records
// each target as the client named it: an address the client resolved itself, or a host name
// left for the proxy to resolve.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "loopback_listener.h"

namespace brenvik::testing {

class SocksProxy {
 public:
  struct Credentials {
    std::string user;
    std::string password;
  };

  explicit SocksProxy(std::optional<Credentials> required = std::nullopt);
  ~SocksProxy();

  std::string hostPort() const;  // "127.0.0.1:PORT"
  size_t tunnels() const;
  // host:port of each tunnel opened, the host as the client sent it ("127.0.0.1", "[::1]" or a
  // name such as "localhost").
  std::vector<std::string> targets() const;

 private:
  void serveConnection(int fd);

  std::optional<Credentials> required_;
  mutable std::mutex mutex_;
  std::vector<std::string> targets_;
  std::unique_ptr<LoopbackListener> listener_;  // last: stopped before the rest goes
};

}  // namespace brenvik::testing
