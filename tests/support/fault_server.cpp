#include "fault_server.h"

#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <zlib.h>

#include <algorithm>
#include <optional>
#include <regex>
#include <stdexcept>
#include <thread>

namespace brenvik::testing {
namespace {

constexpr size_t kChunk = 64 * 1024;
constexpr std::chrono::milliseconds kDripInterval{20};
// A reset that arrives before the client has read what came ahead of it would throw that data
// away; the server waits until it has been acknowledged, and this long after, before resetting.
constexpr std::chrono::milliseconds kSettle{20};
constexpr std::chrono::seconds kLongestReply{30};  // how long served() waits for replies under way
// How long after the client has received a reply its unasked-for copy follows.
constexpr std::chrono::milliseconds kCopyAfter{200};

size_t bodySize(const std::vector<BodyPiece>& body) {
  size_t n = 0;
  for (const BodyPiece& p : body) n += p.text.size() * p.times;
  return n;
}

// Sends bytes [0, limit) of `body` in chunks; false when the client has gone.
bool sendBody(int fd, const std::vector<BodyPiece>& body, size_t limit) {
  std::string chunk;
  chunk.reserve(kChunk);
  size_t sent = 0;
  for (const BodyPiece& p : body) {
    for (size_t t = 0; t < p.times; ++t) {
      for (size_t i = 0; i < p.text.size() && sent < limit;) {
        const size_t n = std::min({p.text.size() - i, kChunk - chunk.size(), limit - sent});
        chunk.append(p.text, i, n);
        i += n;
        sent += n;
        if (chunk.size() == kChunk) {
          if (!sendAll(fd, chunk.data(), chunk.size())) return false;
          chunk.clear();
        }
      }
    }
  }
  return sendAll(fd, chunk.data(), chunk.size());
}

std::string bodyByte(const std::vector<BodyPiece>& body, size_t at) {
  for (const BodyPiece& p : body) {
    const size_t n = p.text.size() * p.times;
    if (at < n) return std::string(1, p.text[at % p.text.size()]);
    at -= n;
  }
  return {};
}

// True when the client has closed its end (or the server is stopping), waiting up to
// `waitMillis` for it (-1: as long as it takes).
bool clientLeft(int fd, int waitMillis) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, waitMillis) <= 0) return false;
  char scratch[4096];
  return ::recv(fd, scratch, sizeof scratch, MSG_DONTWAIT) <= 0;
}

void waitUntilClientLeaves(int fd) {
  while (!clientLeft(fd, -1)) {
  }
}

void waitUntilAcknowledged(int fd) {
  for (int i = 0; i < 2000; ++i) {
    int unacknowledged = 0;
    if (::ioctl(fd, SIOCOUTQ, &unacknowledged) != 0 || unacknowledged == 0) break;
    if (clientLeft(fd, 1)) return;
  }
  clientLeft(fd, int(kSettle.count()));
}

// The value of an ASCII hexadecimal digit, or -1.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string decodePercent(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
      out += char(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Reads one request head; nothing when the connection ended first.
std::optional<FaultRequest> readRequest(int fd, std::string& buffer) {
  size_t end;
  while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
    char data[4096];
    const ssize_t n = ::recv(fd, data, sizeof data, 0);
    if (n <= 0) return std::nullopt;
    buffer.append(data, size_t(n));
  }
  const std::string head = buffer.substr(0, end);
  buffer.erase(0, end + 4);

  FaultRequest r;
  size_t lineEnd = head.find("\r\n");
  const std::string requestLine = head.substr(0, lineEnd);
  const size_t sp1 = requestLine.find(' ');
  const size_t sp2 = requestLine.rfind(' ');
  r.target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
  const size_t q = r.target.find('?');
  r.path = r.target.substr(0, q);
  if (q != std::string::npos) {
    std::string_view query = std::string_view(r.target).substr(q + 1);
    while (!query.empty()) {
      const size_t amp = query.find('&');
      const std::string_view pair = query.substr(0, amp);
      const size_t eq = pair.find('=');
      if (eq != std::string_view::npos) {
        r.params[decodePercent(pair.substr(0, eq))] = decodePercent(pair.substr(eq + 1));
      }
      query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    }
  }
  while (lineEnd != std::string::npos) {
    const size_t start = lineEnd + 2;
    lineEnd = head.find("\r\n", start);
    const std::string line = head.substr(start, lineEnd - start);
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const size_t value = line.find_first_not_of(' ', colon + 1);
    r.headers.emplace(line.substr(0, colon),
                      value == std::string::npos ? std::string() : line.substr(value));
  }
  return r;
}

}  // namespace

FaultServer::FaultServer(Script script) : script_(std::move(script)) {
  listener_ = std::make_unique<LoopbackListener>([this](int fd) { serveConnection(fd); });
}

FaultServer::~FaultServer() { listener_->stop(); }

std::string FaultServer::baseURL() const {
  return "http://127.0.0.1:" + std::to_string(listener_->port());
}

ExchangeSettings FaultServer::settings() {
  ExchangeSettings s;
  s.baseURL = baseURL();
  s.sleep = [this](std::chrono::milliseconds d) {
    std::lock_guard lock(mutex_);
    waits_.push_back(d);
  };
  return s;
}

std::vector<Served> FaultServer::served() const {
  std::unique_lock lock(mutex_);
  idle_.wait_for(lock, kLongestReply, [this] { return underWay_ == 0; });
  return served_;
}

std::vector<std::chrono::milliseconds> FaultServer::waits() const {
  std::lock_guard lock(mutex_);
  return waits_;
}

void FaultServer::serveConnection(int fd) {
  std::string buffer;
  for (;;) {
    std::optional<FaultRequest> request = readRequest(fd, buffer);
    if (!request) return;
    size_t index;
    {
      std::lock_guard lock(mutex_);
      ++underWay_;
    }
    const Reply reply = script_(*request);
    {
      std::lock_guard lock(mutex_);
      index = served_.size();
      served_.push_back({std::move(*request), reply.tag, false});
    }
    const bool complete = answer(fd, reply);
    {
      std::lock_guard lock(mutex_);
      served_[index].complete = complete;
      --underWay_;
    }
    idle_.notify_all();
    const bool keptOpen =
        reply.fault == Reply::Fault::None || reply.fault == Reply::Fault::SentTwice;
    if (!complete || !keptOpen) return;
  }
}

bool FaultServer::answer(int fd, const Reply& reply) {
  using Fault = Reply::Fault;
  if (reply.fault == Fault::ResetBeforeStatus) {
    setResetOnClose(fd);
    return false;
  }
  if (reply.fault == Fault::Stall) {
    waitUntilClientLeaves(fd);
    return false;
  }
  const size_t size = bodySize(reply.body);
  std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " Scripted\r\n";
  for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
  head += "Content-Length: " + std::to_string(size) + "\r\n\r\n";
  if (!sendAll(fd, head.data(), head.size())) return false;

  switch (reply.fault) {
    case Fault::ResetMidBody:
    case Fault::CloseMidBody:
      if (!sendBody(fd, reply.body, size / 2)) return false;
      if (reply.fault == Fault::ResetMidBody) {
        waitUntilAcknowledged(fd);
        setResetOnClose(fd);
      }
      return false;
    case Fault::StallMidBody:
      if (sendBody(fd, reply.body, size / 2)) waitUntilClientLeaves(fd);
      return false;
    case Fault::SentTwice:
      if (!sendBody(fd, reply.body, size)) return false;
      waitUntilAcknowledged(fd);
      std::this_thread::sleep_for(kCopyAfter);
      if (!sendAll(fd, head.data(), head.size()) || !sendBody(fd, reply.body, size)) return false;
      waitUntilAcknowledged(fd);
      return true;
    case Fault::SlowDrip:
      for (size_t i = 0; i < size; ++i) {
        const std::string byte = bodyByte(reply.body, i);
        if (!sendAll(fd, byte.data(), 1) || clientLeft(fd, int(kDripInterval.count()))) {
          return false;
        }
      }
      return true;
    default:
      return sendBody(fd, reply.body, size);
  }
}

Reply jsonReply(std::string body, int status) {
  Reply r;
  r.status = status;
  r.headers = {{"Content-Type", "application/json"}};
  r.body = {{std::move(body)}};
  return r;
}

Reply gzipReply(std::string body) {
  Reply r = jsonReply(gzip(body));
  r.headers.emplace_back("Content-Encoding", "gzip");
  return r;
}

Reply gzipMembersReply(const std::vector<std::string>& members) {
  std::string stream;
  for (const std::string& member : members) stream += gzip(member);
  Reply r = jsonReply(std::move(stream));
  r.headers.emplace_back("Content-Encoding", "gzip");
  return r;
}

Reply truncatedGzipReply(std::string body) {
  std::string compressed = gzip(body);
  compressed.resize(compressed.size() / 2);
  Reply r = jsonReply(std::move(compressed));
  r.headers.emplace_back("Content-Encoding", "gzip");
  return r;
}

Reply corruptGzipReply(std::string body) {
  std::string compressed = gzip(body);
  // The first byte after the 10-byte gzip header opens the first deflate block; 0x07 marks it
  // final and of the reserved type 3, which no inflater accepts.
  compressed[10] = 0x07;
  Reply r = jsonReply(std::move(compressed));
  r.headers.emplace_back("Content-Encoding", "gzip");
  return r;
}

namespace {

// `envelope` with `before` + `bytes` letters + `after` in front of its members.
Reply padded(const std::string& envelope, const char* before, size_t bytes, const char* after) {
  const std::string block(4096, 'x');
  Reply r = jsonReply(std::string("{") + before);
  r.body.push_back({block, bytes / block.size()});
  r.body.push_back({std::string(bytes % block.size(), 'x')});
  r.body.push_back({after + envelope.substr(1)});
  return r;
}

}  // namespace

Reply paddedReply(const std::string& envelope, size_t bytes) {
  return padded(envelope, "\"padding\":\"", bytes, "\",");
}

Reply paddedNameReply(const std::string& envelope, size_t bytes) {
  return padded(envelope, "\"", bytes, "\":1,");
}

Reply gzipBombReply(const std::string& envelope, size_t bytes) {
  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("gzip: cannot start");
  }
  std::string out;
  std::string buffer(kChunk, '\0');
  const auto feed = [&](std::string_view text, int flush) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = uInt(text.size());
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer.data());
      z.avail_out = uInt(buffer.size());
      deflate(&z, flush);
      out.append(buffer, 0, buffer.size() - z.avail_out);
    } while (z.avail_out == 0 || z.avail_in > 0);
  };
  const std::string block(kChunk, 'x');
  feed("{\"padding\":\"", Z_NO_FLUSH);
  for (size_t left = bytes; left > 0;) {
    const size_t n = std::min(left, block.size());
    feed(std::string_view(block).substr(0, n), Z_NO_FLUSH);
    left -= n;
  }
  feed("\"," + envelope.substr(1), Z_FINISH);
  deflateEnd(&z);
  Reply r = jsonReply(std::move(out));
  r.headers.emplace_back("Content-Encoding", "gzip");
  return r;
}

Reply junkReply(size_t bytes, int status) {
  const std::string block(4096, 'x');
  Reply r = jsonReply("", status);
  r.headers = {{"Content-Type", "text/plain"}};
  r.body = {{block, bytes / block.size()}, {std::string(bytes % block.size(), 'x')}};
  return r;
}

Reply redirectReply(std::string location) {
  Reply r;
  r.status = 302;
  r.headers = {{"Location", std::move(location)}};
  return r;
}

Reply withFault(Reply reply, Reply::Fault fault) {
  reply.fault = fault;
  return reply;
}

int hopOf(const FaultRequest& request) {
  const auto it = request.params.find("hop");
  return it == request.params.end() ? 0 : std::stoi(it->second);
}

std::string nextHop(const FaultRequest& request) {
  std::string target = request.target;
  for (const char* key : {"&hop=", "?hop="}) {
    if (const size_t at = target.find(key); at != std::string::npos) target.resize(at);
  }
  return target + (target.find('?') == std::string::npos ? "?" : "&") +
         "hop=" + std::to_string(hopOf(request) + 1);
}

std::string gzip(std::string_view text) {
  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("gzip: cannot start");
  }
  std::string out(deflateBound(&z, text.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = uInt(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("gzip: cannot finish");
  return out;
}

bool textMatches(std::string_view pattern, std::string_view text) {
  std::string re;
  for (const char c : pattern) {
    if (c == '#') {
      re += "[0-9]+";
    } else if (c == '*') {
      re += "[\\s\\S]*";
    } else {
      if (std::string_view(".^$|()[]{}+?\\/").find(c) != std::string_view::npos) re += '\\';
      re += c;
    }
  }
  return std::regex_match(text.begin(), text.end(), std::regex(re));
}

}  // namespace brenvik::testing
