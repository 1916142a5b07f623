#include "exchange/connection_pool.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace brenvik {
namespace {

// The address and port of a socket address, the address written as libcurl writes it.
bool readAddress(const sockaddr_storage& address, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(address);
    port = ntohs(in.sin_port);
    if (::inet_ntop(AF_INET, &in.sin_addr, text, sizeof text) == nullptr) return false;
  } else if (address.ss_family == AF_INET6) {
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(address);
    port = ntohs(in6.sin6_port);
    if (::inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof text) == nullptr) return false;
  } else {
    return false;
  }
  ip = text;
  return true;
}

}  // namespace

ConnectionPool& ConnectionPool::instance() {
  static ConnectionPool pool;
  return pool;
}

ConnectionPool::ConnectionPool() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  share_ = curl_share_init();
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

ConnectionPool::Socket* ConnectionPool::find(curl_socket_t fd) {
  const auto it =
      std::find_if(sockets_.begin(), sockets_.end(), [fd](const Socket& s) { return s.fd == fd; });
  return it == sockets_.end() ? nullptr : &*it;
}

void ConnectionPool::opened(curl_socket_t fd) {
  if (find(fd) == nullptr) sockets_.push_back(Socket{.fd = fd});
}

int ConnectionPool::onSocketClosed(void* pool, curl_socket_t fd) {
  auto& sockets = static_cast<ConnectionPool*>(pool)->sockets_;
  std::erase_if(sockets, [fd](const Socket& s) { return s.fd == fd; });
  return ::close(fd);
}

void ConnectionPool::used(curl_socket_t fd, bool multiplexed) {
  if (Socket* s = find(fd)) s->multiplexed = multiplexed;
}

bool ConnectionPool::holdsUnsolicitedBytes(std::string_view remoteIp, int remotePort,
                                           int localPort) {
  for (Socket& s : sockets_) {
    if (!s.addressed) {
      sockaddr_storage local{};
      sockaddr_storage remote{};
      socklen_t localSize = sizeof local;
      socklen_t remoteSize = sizeof remote;
      std::string ignored;
      s.addressed = ::getsockname(s.fd, reinterpret_cast<sockaddr*>(&local), &localSize) == 0 &&
                    ::getpeername(s.fd, reinterpret_cast<sockaddr*>(&remote), &remoteSize) == 0 &&
                    readAddress(local, ignored, s.localPort) &&
                    readAddress(remote, s.remoteIp, s.remotePort);
      if (!s.addressed) continue;
    }
    if (s.localPort != localPort || s.remotePort != remotePort || s.remoteIp != remoteIp) {
      continue;
    }
    if (s.multiplexed) return false;
    pollfd waiting{.fd = s.fd, .events = POLLIN, .revents = 0};
    return ::poll(&waiting, 1, 0) > 0;
  }
  return false;
}

}  // namespace brenvik
