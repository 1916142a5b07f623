// A fake exchange on loopback for the tests: plain HTTP or HTTPS with the test CA. Each test
// tells it how to answer with a handler, and reads back what the client sent.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "exchange/settings.h"

namespace httplib {
class Server;
}

namespace brenvik::testing {

struct FakeResponse {
  int status = 200;
  std::string body;
  bool gzip = false;  // sent with Content-Encoding: gzip
  // Headers besides the content type, e.g. {"Location", "/elsewhere"} for a redirect.
  std::multimap<std::string, std::string> headers;
};

struct SeenRequest {
  std::string method;
  std::string target;  // path and query exactly as sent
  std::string path;
  std::map<std::string, std::string> params;  // decoded query parameters
  std::multimap<std::string, std::string> headers;
};

class FakeExchange {
 public:
  enum class Scheme { Http, Https };
  using Handler = std::function<FakeResponse(const SeenRequest&)>;

  // Idle connections are closed after `keepAliveSeconds`: by default far longer than any pause
  // in a test, so that a count of connections shows the client's reuse and never the server's
  // impatience. Stopping the server ends its connections at once, idle or not.
  explicit FakeExchange(Scheme scheme = Scheme::Http, int keepAliveSeconds = kKeepAliveSeconds);
  static constexpr int kKeepAliveSeconds = 300;
  ~FakeExchange();

  // Also forgets the requests and waits seen so far, so one fake can serve a table of cases.
  void setHandler(Handler handler);
  std::string baseURL() const;
  // Settings that point the client here, trust the test CA and record waits instead of sleeping.
  ExchangeSettings settings();

  std::vector<SeenRequest> requests() const;
  size_t connections() const;  // distinct client connections seen so far
  std::vector<std::chrono::milliseconds> waits() const;

  // For each request after the first: how long after the previous response had been written
  // out it arrived, and the previous request's path. One client asking in turn makes this the
  // client's own time between a response's end and its next request.
  struct Gap {
    std::string afterPath;
    std::chrono::nanoseconds wait{0};
  };
  std::vector<Gap> gaps() const;

 private:
  Scheme scheme_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  Handler handler_;
  std::vector<SeenRequest> requests_;
  std::set<std::string> peers_;
  std::vector<std::chrono::milliseconds> waits_;
  std::vector<Gap> gaps_;
  std::optional<std::chrono::steady_clock::time_point> lastResponseEnd_;
  std::string lastPath_;
};

// A response with this body and status, gzip-encoded when asked.
FakeResponse respond(std::string body, int status = 200, bool gzip = false);
// A handler that answers with the responses in turn, the last one again and again.
FakeExchange::Handler inTurn(std::vector<FakeResponse> responses);

// Canned bodies.
std::string okEnvelope(const std::string& dataJson);
std::string instrumentJson(const std::string& instId, const std::string& state = "live",
                           const std::string& settleCcy = "USDT");

}  // namespace brenvik::testing
