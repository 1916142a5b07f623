// An HTTP proxy on loopback that serves only CONNECT, the method a client uses to reach an https
// address through a proxy. It opens tunnels to loopback ports only (127.0.0.1, localhost and
// names under it), optionally only for a client that presents the right Basic credentials, and
// counts what it did.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "loopback_listener.h"

namespace brenvik::testing {

class ConnectProxy {
 public:
  struct Credentials {
    std::string user;
    std::string password;
  };

  // Without credentials, every CONNECT to a loopback port is granted.
  explicit ConnectProxy(std::optional<Credentials> required = std::nullopt);
  ~ConnectProxy();

  std::string hostPort() const;   // "127.0.0.1:PORT", to be put into a proxy URL
  size_t tunnels() const;         // tunnels opened so far
  size_t refusals() const;        // requests answered 407, for missing or wrong credentials
  size_t authorizations() const;  // requests that carried a Proxy-Authorization header
  std::vector<std::string> targets() const;  // host:port of each tunnel opened

 private:
  void serveConnection(int fd);

  std::optional<Credentials> required_;
  mutable std::mutex mutex_;
  size_t tunnels_ = 0;
  size_t refusals_ = 0;
  size_t authorizations_ = 0;
  std::vector<std::string> targets_;
  std::unique_ptr<LoopbackListener> listener_;  // last: stopped before the rest goes
};

std::string base64(std::string_view bytes);

}  // namespace brenvik::testing
