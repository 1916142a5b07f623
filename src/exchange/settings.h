// What every exchange request shares: where the exchange is, how long a request may take and how
// the client waits between attempts. The product always runs with the defaults; tests point the
// client at a loopback fake exchange and shorten the waits through these values.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace brenvik {

inline constexpr std::string_view okxBaseURL = "https://www.okx.com";
inline constexpr std::string_view kUserAgent = "brenvik/1.0";
// The most body one response may bring, counted after gzip decoding: far above the exchange's
// largest real responses (a few hundred kilobytes), far below what would strain the run's memory.
inline constexpr size_t kMaxResponseBytes = 16 * 1024 * 1024;

// Where Debian keeps the system's trusted roots: one bundle file, and a directory of the same
// roots as files named by the hash of their subject.
inline constexpr std::string_view kSystemCABundle = "/etc/ssl/certs/ca-certificates.crt";
inline constexpr std::string_view kSystemCADir = "/etc/ssl/certs";

struct ExchangeSettings {
  std::string baseURL{okxBaseURL};
  // A PEM file with one more trusted CA, added to the system's roots (the tests' own CA).
  std::string extraCAFile;
  // The system's trusted roots (see trust_store.h for how they are chosen).
  std::string systemCABundle{kSystemCABundle};
  std::string systemCADir{kSystemCADir};
  std::chrono::milliseconds instrumentDeadline{35'000};   // per attempt of the instrument request
  std::chrono::milliseconds candleTimeout{20'000};        // per candle request, body included
  std::chrono::milliseconds connectTimeout{30'000};       // TCP connect and TLS handshake
  std::chrono::milliseconds tlsHandshakeTimeout{10'000};  // from TCP connected to TLS done
  size_t maxResponseBytes = kMaxResponseBytes;            // decoded body of one response
  // Waits between attempts. Empty means a real sleep of the calling thread.
  std::function<void(std::chrono::milliseconds)> sleep;
};

// Sleeps through the settings' sleeper, or really when there is none.
void pause(const ExchangeSettings& settings, std::chrono::milliseconds duration);
// Really sleeps until `until` on the steady clock, ending as close to it as the kernel allows.
void sleepUntil(std::chrono::steady_clock::time_point until);

}  // namespace brenvik
