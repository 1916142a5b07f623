#include "connect_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>

#include "ascii.h"

namespace brenvik::testing {
namespace {

constexpr size_t kMaxHead = 16 * 1024;

void reply(int fd, std::string_view text) { sendAll(fd, text.data(), text.size()); }

// The value of header `name` in a request head, or nothing.
std::optional<std::string> header(const std::string& head, std::string_view name) {
  size_t start = head.find("\r\n");
  while (start != std::string::npos) {
    start += 2;
    const size_t end = head.find("\r\n", start);
    const std::string line = head.substr(start, end - start);
    const size_t colon = line.find(':');
    if (colon != std::string::npos && equalIgnoringCase(line.substr(0, colon), name)) {
      const size_t value = line.find_first_not_of(' ', colon + 1);
      return value == std::string::npos ? std::string() : line.substr(value);
    }
    start = end;
  }
  return std::nullopt;
}

}  // namespace

ConnectProxy::ConnectProxy(std::optional<Credentials> required) : required_(std::move(required)) {
  listener_ = std::make_unique<LoopbackListener>([this](int fd) { serveConnection(fd); });
}

ConnectProxy::~ConnectProxy() { listener_->stop(); }

std::string ConnectProxy::hostPort() const {
  return "127.0.0.1:" + std::to_string(listener_->port());
}

size_t ConnectProxy::tunnels() const {
  std::lock_guard lock(mutex_);
  return tunnels_;
}

size_t ConnectProxy::refusals() const {
  std::lock_guard lock(mutex_);
  return refusals_;
}

size_t ConnectProxy::authorizations() const {
  std::lock_guard lock(mutex_);
  return authorizations_;
}

std::vector<std::string> ConnectProxy::targets() const {
  std::lock_guard lock(mutex_);
  return targets_;
}

void ConnectProxy::serveConnection(int fd) {
  std::string head;
  size_t end;
  while ((end = head.find("\r\n\r\n")) == std::string::npos) {
    char data[4096];
    const ssize_t n = ::recv(fd, data, sizeof data, 0);
    if (n <= 0 || head.size() > kMaxHead) return;
    head.append(data, size_t(n));
  }
  // A client sends nothing more before the tunnel is granted; anything after the head is kept.
  const std::string early = head.substr(end + 4);
  head.resize(end + 2);

  const std::string requestLine = head.substr(0, head.find("\r\n"));
  const size_t sp1 = requestLine.find(' ');
  const size_t sp2 = requestLine.rfind(' ');
  const std::string method = requestLine.substr(0, sp1);
  const std::string target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
  if (method != "CONNECT") {
    reply(fd, "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return;
  }
  const auto given = header(head, "Proxy-Authorization");
  if (given) {
    std::lock_guard lock(mutex_);
    ++authorizations_;
  }
  if (required_) {
    if (!given || *given != "Basic " + base64(required_->user + ":" + required_->password)) {
      {
        std::lock_guard lock(mutex_);
        ++refusals_;
      }
      reply(fd,
            "HTTP/1.1 407 Proxy Authentication Required\r\n"
            "Proxy-Authenticate: Basic realm=\"tests\"\r\nContent-Length: 0\r\n"
            "Connection: close\r\n\r\n");
      return;
    }
  }
  // Loopback only: the tests must never reach beyond this machine, even by mistake. Names under
  // localhost are loopback too.
  const size_t colon = target.rfind(':');
  const std::string host = target.substr(0, colon);
  int port = 0;
  if (colon != std::string::npos) {
    std::from_chars(target.data() + colon + 1, target.data() + target.size(), port);
  }
  const bool loopback = host == "127.0.0.1" || host == "localhost" || host.ends_with(".localhost");
  const int upstream = loopback && port > 0 ? connectLoopback(port) : -1;
  if (upstream < 0) {
    reply(fd, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return;
  }
  listener_->track(upstream);
  {
    std::lock_guard lock(mutex_);
    ++tunnels_;
    targets_.push_back(target);
  }
  reply(fd, "HTTP/1.1 200 Connection established\r\n\r\n");
  if (early.empty() || sendAll(upstream, early.data(), early.size())) relay(fd, upstream);
  listener_->close(upstream);
}

std::string base64(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = unsigned(uint8_t(bytes[i])) << 16 | unsigned(uint8_t(bytes[i + 1])) << 8 |
                       unsigned(uint8_t(bytes[i + 2]));
    for (int shift : {18, 12, 6, 0}) out += kAlphabet[(v >> shift) & 63];
  }
  if (const size_t rest = bytes.size() - i; rest > 0) {
    unsigned v = unsigned(uint8_t(bytes[i])) << 16;
    if (rest == 2) v |= unsigned(uint8_t(bytes[i + 1])) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace brenvik::testing
