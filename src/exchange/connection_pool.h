// The one pool of connections of the process: a libcurl share handle holding the connection
// cache, DNS answers and TLS sessions, which every client sends through; and the sockets of its
// connections, so that a kept-alive connection can be looked at before it carries a request.
// The run is single-threaded, so it needs no locks.
#pragma once

#include <curl/curl.h>

#include <string>
#include <string_view>
#include <vector>

namespace brenvik {

class ConnectionPool {
 public:
  static ConnectionPool& instance();

  CURLSH* share() const { return share_; }

  // A socket that libcurl opened for a connection.
  void opened(curl_socket_t fd);
  // libcurl's callback for closing a socket, set on every client with the pool as its data:
  // the socket is forgotten and closed.
  static int onSocketClosed(void* pool, curl_socket_t fd);

  // After a request: whether the connection it used, still kept, carries several streams at
  // once (HTTP/2).
  void used(curl_socket_t fd, bool multiplexed);

  // Whether the kept-alive connection between local port `localPort` and `remoteIp`:`remotePort`
  // holds bytes, or its end, that no request has asked for. Such bytes can only be a response
  // nobody asked for, or a connection the server has closed, on a connection that carries one
  // request at a time: the next response read from it would be taken for the wrong request.
  // A multiplexed connection tells its streams apart and may receive frames of its own at any
  // time; it is never refused.
  bool holdsUnsolicitedBytes(std::string_view remoteIp, int remotePort, int localPort);

 private:
  struct Socket {
    curl_socket_t fd;
    bool multiplexed = false;
    bool addressed = false;  // the addresses below have been read
    std::string remoteIp = {};
    int remotePort = 0;
    int localPort = 0;
  };

  ConnectionPool();
  Socket* find(curl_socket_t fd);

  // Never cleaned up: the pool lives as long as the process, and clients may be destroyed
  // during static destruction in any order.
  CURLSH* share_ = nullptr;
  std::vector<Socket> sockets_;
};

}  // namespace brenvik
