#include "fake_exchange.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <filesystem>
#include <stdexcept>

#include "test_certificates.h"

namespace brenvik::testing {

FakeExchange::FakeExchange(Scheme scheme, int keepAliveSeconds) : scheme_(scheme) {
  if (scheme == Scheme::Https) {
    const TestCertificates& c = testCertificates();
    server_ = std::make_unique<httplib::SSLServer>(c.serverCert.c_str(), c.serverKey.c_str());
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  // Keep connections open the way a real exchange does, so reuse can be observed.
  server_->set_keep_alive_max_count(1'000'000);
  server_->set_keep_alive_timeout(keepAliveSeconds);
  // Headers and body leave in separate writes; without this, Nagle's algorithm and delayed
  // acknowledgements add 40 ms to many responses.
  server_->set_tcp_nodelay(true);
  server_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    const auto arrived = std::chrono::steady_clock::now();
    SeenRequest seen;
    seen.method = req.method;
    seen.target = req.target;
    seen.path = req.path;
    for (const auto& [k, v] : req.params) seen.params[k] = v;
    for (const auto& [k, v] : req.headers) {
      if (k != "REMOTE_ADDR" && k != "REMOTE_PORT" && k != "LOCAL_ADDR" && k != "LOCAL_PORT") {
        seen.headers.emplace(k, v);
      }
    }
    Handler handler;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(seen);
      if (lastResponseEnd_) gaps_.push_back({lastPath_, arrived - *lastResponseEnd_});
      peers_.insert(req.remote_addr + ":" + std::to_string(req.remote_port));
      handler = handler_;
    }
    FakeResponse out;
    if (handler) {
      out = handler(seen);
    } else {
      out.status = 404;
    }
    res.status = out.status;
    for (const auto& [k, v] : out.headers) res.set_header(k, v);
    // The server compresses exactly the content type "application/json" when the client accepts
    // gzip; any other type goes out as it is.
    res.set_content(out.body, out.gzip ? "application/json" : "application/json; charset=utf-8");
  });
  // Called once a response has been written out.
  server_->set_logger([this](const httplib::Request& req, const httplib::Response&) {
    const auto written = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    lastResponseEnd_ = written;
    lastPath_ = req.path;
  });
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("fake exchange: cannot bind");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

namespace {

// Shuts down every connection this process accepted on `port`: the server's workers wait for
// an idle connection's next request until its keep-alive time runs out, and end as soon as the
// connection does. The client's ends of the same connections have other local ports.
void endAcceptedConnections(int port) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    int fd = -1;
    const std::string name = entry.path().filename().string();
    if (std::from_chars(name.data(), name.data() + name.size(), fd).ec != std::errc()) continue;
    sockaddr_in local{};
    socklen_t size = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0 ||
        local.sin_family != AF_INET || ntohs(local.sin_port) != port) {
      continue;
    }
    sockaddr_in peer{};
    size = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) == 0) {
      ::shutdown(fd, SHUT_RDWR);
    }
  }
}

}  // namespace

FakeExchange::~FakeExchange() {
  server_->stop();
  endAcceptedConnections(port_);
  thread_.join();
}

void FakeExchange::setHandler(Handler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
  requests_.clear();
  waits_.clear();
  gaps_.clear();
  lastResponseEnd_.reset();
}

std::string FakeExchange::baseURL() const {
  return std::string(scheme_ == Scheme::Https ? "https" : "http") +
         "://127.0.0.1:" + std::to_string(port_);
}

ExchangeSettings FakeExchange::settings() {
  ExchangeSettings s;
  s.baseURL = baseURL();
  s.extraCAFile = testCertificates().caFile;
  s.sleep = [this](std::chrono::milliseconds d) {
    std::lock_guard lock(mutex_);
    waits_.push_back(d);
  };
  return s;
}

std::vector<SeenRequest> FakeExchange::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

size_t FakeExchange::connections() const {
  std::lock_guard lock(mutex_);
  return peers_.size();
}

std::vector<std::chrono::milliseconds> FakeExchange::waits() const {
  std::lock_guard lock(mutex_);
  return waits_;
}

std::vector<FakeExchange::Gap> FakeExchange::gaps() const {
  std::lock_guard lock(mutex_);
  return gaps_;
}

FakeResponse respond(std::string body, int status, bool gzip) {
  FakeResponse r;
  r.status = status;
  r.body = std::move(body);
  r.gzip = gzip;
  return r;
}

FakeExchange::Handler inTurn(std::vector<FakeResponse> responses) {
  auto next = std::make_shared<std::atomic<size_t>>(0);
  return [responses = std::move(responses), next](const SeenRequest&) {
    return responses[std::min(next->fetch_add(1), responses.size() - 1)];
  };
}

std::string okEnvelope(const std::string& dataJson) {
  return R"({"code":"0","msg":"","data":)" + dataJson + "}";
}

std::string instrumentJson(const std::string& instId, const std::string& state,
                           const std::string& settleCcy) {
  return R"({"instId":")" + instId + R"(","state":")" + state + R"(","settleCcy":")" + settleCcy +
         R"(","ctType":"linear","instType":"SWAP"})";
}

}  // namespace brenvik::testing
