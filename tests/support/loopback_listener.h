// Accepts TCP connections on 127.0.0.1, on a port of its own, and serves each on a thread of its
// own. The raw-socket servers of the tests (the fault server, the CONNECT proxy) are built on it.
#pragma once

#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace brenvik::testing {

class LoopbackListener {
 public:
  // Runs on the connection's thread. The listener closes the socket when it returns; a serve
  // function that wants the close to be a reset sets SO_LINGER to zero first (see reset()).
  using Serve = std::function<void(int fd)>;

  explicit LoopbackListener(Serve serve);
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  int port() const { return port_; }
  // Stops accepting and shuts down every open socket, so that each serve function sees its
  // connection end and returns; then joins their threads. Called by the destructor.
  void stop();

  // Another socket that stop() must shut down, such as a proxy's connection onward. The caller
  // still closes it, through close().
  void track(int fd);
  void close(int fd);

 private:
  void acceptLoop();

  Serve serve_;
  int listenFd_ = -1;
  int port_ = 0;
  std::thread acceptThread_;
  std::mutex mutex_;
  bool stopping_ = false;
  std::set<int> open_;
  std::vector<std::thread> connections_;
};

// Makes the next close of `fd` send a TCP reset instead of an orderly end.
void setResetOnClose(int fd);

// Sends all of `data`; false when the peer has gone. Never raises SIGPIPE.
bool sendAll(int fd, const char* data, size_t size);

// A connection to 127.0.0.1:`port`, or -1.
int connectLoopback(int port);

// Copies bytes both ways between two connections until either side ends (a proxy's tunnel).
void relay(int a, int b);

}  // namespace brenvik::testing
