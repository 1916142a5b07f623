// HTTPS GET over libcurl. Every client of the process sends through one pool of connections, so
// the instrument request and all candle requests reuse the same kept-alive connection.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "exchange/proxy.h"
#include "exchange/settings.h"

namespace brenvik {

// Receives the response body piece by piece as it arrives, with the final status code.
// Returning false ends the transfer at once (the connection is then not kept).
using BodySink = std::function<bool(long status, std::string_view piece)>;

class HttpClient {
 public:
  // `timeout` bounds each request from connecting to the last byte of the body; zero means
  // none of the client's own (each request may then bring its deadline).
  HttpClient(const ExchangeSettings& settings, std::chrono::milliseconds timeout);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;
  HttpClient(HttpClient&&) noexcept;

  // Sends one GET. On a response, the status code (also when `sink` ended the transfer);
  // otherwise the transport failure's text.
  std::expected<long, std::string> get(const std::string& url, const BodySink& sink,
                                       std::chrono::milliseconds deadline = {});

  // A pause of `duration` from now before this client's next request. With the settings'
  // sleeper it is taken at once. Otherwise it is taken inside the next get(): libcurl prepares
  // the request meanwhile (its address, the kept-alive connection, or a new one), and the wait
  // ends just before the request's first byte is sent, so the work after the wake-up is only
  // sending and receiving. A get() whose request could not be sent waits out the rest before
  // it returns.
  void pauseBeforeNextRequest(std::chrono::milliseconds duration);
  // Waits out a pause that no request has taken yet.
  void finishPause();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace brenvik
