#include "socks_proxy.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cstdint>

namespace brenvik::testing {
namespace {

constexpr uint8_t kVersion = 5;
constexpr uint8_t kNoAuthentication = 0x00;
constexpr uint8_t kUserPassword = 0x02;
constexpr uint8_t kNoAcceptableMethod = 0xFF;
constexpr uint8_t kUserPasswordVersion = 1;
constexpr uint8_t kCommandConnect = 1;
constexpr uint8_t kAddressIPv4 = 1;
constexpr uint8_t kAddressName = 3;
constexpr uint8_t kAddressIPv6 = 4;
constexpr uint8_t kSucceeded = 0;
constexpr uint8_t kNotAllowed = 2;
constexpr uint8_t kConnectionRefused = 5;

// Reads exactly `n` bytes; false when the connection ended first.
bool readExactly(int fd, void* into, size_t n) {
  auto* p = static_cast<char*>(into);
  while (n > 0) {
    const ssize_t got = ::recv(fd, p, n, 0);
    if (got <= 0) return false;
    p += got;
    n -= size_t(got);
  }
  return true;
}

std::optional<std::string> readText(int fd) {
  uint8_t size = 0;
  if (!readExactly(fd, &size, 1)) return std::nullopt;
  std::string text(size, '\0');
  if (!readExactly(fd, text.data(), size)) return std::nullopt;
  return text;
}

void sendBytes(int fd, std::initializer_list<uint8_t> bytes) {
  const std::vector<uint8_t> data(bytes);
  sendAll(fd, reinterpret_cast<const char*>(data.data()), data.size());
}

void replyToConnect(int fd, uint8_t status) {
  sendBytes(fd, {kVersion, status, 0, kAddressIPv4, 127, 0, 0, 1, 0, 0});
}

}  // namespace

SocksProxy::SocksProxy(std::optional<Credentials> required) : required_(std::move(required)) {
  listener_ = std::make_unique<LoopbackListener>([this](int fd) { serveConnection(fd); });
}

SocksProxy::~SocksProxy() { listener_->stop(); }

std::string SocksProxy::hostPort() const {
  return "127.0.0.1:" + std::to_string(listener_->port());
}

size_t SocksProxy::tunnels() const {
  std::lock_guard lock(mutex_);
  return targets_.size();
}

std::vector<std::string> SocksProxy::targets() const {
  std::lock_guard lock(mutex_);
  return targets_;
}

void SocksProxy::serveConnection(int fd) {
  // Greeting: version, the number of methods, the methods.
  uint8_t greeting[2];
  if (!readExactly(fd, greeting, 2) || greeting[0] != kVersion) return;
  std::string methods(greeting[1], '\0');
  if (!readExactly(fd, methods.data(), methods.size())) return;
  const uint8_t wanted = required_ ? kUserPassword : kNoAuthentication;
  if (methods.find(char(wanted)) == std::string::npos) {
    sendBytes(fd, {kVersion, kNoAcceptableMethod});
    return;
  }
  sendBytes(fd, {kVersion, wanted});
  if (required_) {
    uint8_t version = 0;
    if (!readExactly(fd, &version, 1) || version != kUserPasswordVersion) return;
    const auto user = readText(fd);
    const auto password = readText(fd);
    const bool ok = user == required_->user && password == required_->password;
    sendBytes(fd, {kUserPasswordVersion, uint8_t(ok ? 0 : 1)});
    if (!ok) return;
  }

  // Request: version, command, reserved, address type, address, port.
  uint8_t request[4];
  if (!readExactly(fd, request, 4) || request[0] != kVersion) return;
  std::string host;
  bool loopback = false;
  if (request[3] == kAddressIPv4) {
    uint8_t a[4];
    if (!readExactly(fd, a, 4)) return;
    host = std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." +
           std::to_string(a[3]);
    loopback = a[0] == 127;
  } else if (request[3] == kAddressIPv6) {
    in6_addr a;
    if (!readExactly(fd, &a, sizeof a)) return;
    char text[INET6_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET6, &a, text, sizeof text);
    host = std::string("[") + text + "]";
    loopback = IN6_IS_ADDR_LOOPBACK(&a);
  } else if (request[3] == kAddressName) {
    const auto name = readText(fd);
    if (!name) return;
    host = *name;
    loopback = host == "localhost";
  } else {
    return;
  }
  uint8_t portBytes[2];
  if (!readExactly(fd, portBytes, 2)) return;
  const int port = portBytes[0] << 8 | portBytes[1];

  // Loopback only: the tests must never reach beyond this machine, even by mistake. Every
  // loopback name and address leads to 127.0.0.1, where the tests' servers listen.
  if (request[1] != kCommandConnect || !loopback) {
    replyToConnect(fd, kNotAllowed);
    return;
  }
  const int upstream = connectLoopback(port);
  if (upstream < 0) {
    replyToConnect(fd, kConnectionRefused);
    return;
  }
  listener_->track(upstream);
  {
    std::lock_guard lock(mutex_);
    targets_.push_back(host + ":" + std::to_string(port));
  }
  replyToConnect(fd, kSucceeded);
  relay(fd, upstream);
  listener_->close(upstream);
}

}  // namespace brenvik::testing
