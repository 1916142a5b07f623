// The run's access to the exchange: its settings and the shared client that lists instruments.
#pragma once

#include <chrono>

#include "exchange/http_client.h"
#include "exchange/settings.h"

namespace brenvik {

class Exchange {
 public:
  explicit Exchange(ExchangeSettings settings = {})
      : settings_(std::move(settings)), client_(settings_, std::chrono::milliseconds{0}) {}

  const ExchangeSettings& settings() const { return settings_; }
  // The client without an overall time-out: each request brings its own deadline.
  HttpClient& client() { return client_; }
  // A client whose every request is bounded by the candle time-out; same pool of connections.
  HttpClient makeCandleClient() const { return HttpClient(settings_, settings_.candleTimeout); }

 private:
  ExchangeSettings settings_;
  HttpClient client_;
};

}  // namespace brenvik
