// The client's own bounds on one request, each with short injected limits: how much decoded body
// a response may bring, the deadline while a slow reader decodes a fast body, the TLS handshake's
// own limit, and where redirects may lead. Also the pause before the next request, which a
// request takes just before it is sent.
#include "exchange/http_client.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <functional>
#include <thread>
#include <vector>

#include "dead_port.h"
#include "fake_exchange.h"
#include "fault_server.h"
#include "loopback_listener.h"
#include "test_certificates.h"

namespace brenvik {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;
using testing::FakeExchange;
using testing::FaultRequest;
using testing::FaultServer;
using testing::Reply;

constexpr size_t kSmallLimit = 4096;
constexpr milliseconds kShortLimit{300};
// Far above kShortLimit, far below what the request would take without it.
constexpr milliseconds kWellWithin{6'000};
constexpr milliseconds kGenerous{20'000};

milliseconds since(steady_clock::time_point start) {
  return std::chrono::duration_cast<milliseconds>(steady_clock::now() - start);
}

TEST(HttpClientTest, ResponseLimitCountsTheDecodedBody) {
  struct Case {
    const char* name;
    Reply reply;
    bool fits;
  };
  const std::string atLimit(kSmallLimit, 'a');
  const std::string overLimit(kSmallLimit + 1, 'a');
  const Case kCases[] = {
      {"a body of exactly the limit", testing::jsonReply(atLimit), true},
      {"a body of the limit and one byte", testing::jsonReply(overLimit), false},
      {"gzip of the limit", testing::gzipReply(atLimit), true},
      // A few dozen bytes on the wire: only the inflated size can tell.
      {"gzip of the limit and one byte", testing::gzipReply(overLimit), false},
      // Every member of a stream counts towards the one limit.
      {"two gzip members of the limit together",
       testing::gzipMembersReply({atLimit.substr(0, 1000), atLimit.substr(1000)}), true},
      {"two gzip members of the limit and one byte together",
       testing::gzipMembersReply({overLimit.substr(0, 1000), overLimit.substr(1000)}), false},
  };
  for (const Case& c : kCases) {
    FaultServer server([&](const FaultRequest&) { return c.reply; });
    ExchangeSettings settings = server.settings();
    settings.maxResponseBytes = kSmallLimit;
    HttpClient client(settings, kGenerous);
    size_t received = 0;
    const std::string url = server.baseURL() + "/x";
    const auto got = client.get(url, [&](long, std::string_view piece) {
      received += piece.size();
      return true;
    });
    if (c.fits) {
      ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error();
      EXPECT_EQ(received, kSmallLimit) << c.name;
    } else {
      ASSERT_FALSE(got.has_value()) << c.name;
      EXPECT_EQ(got.error(), "GET " + url + ": response body exceeds the limit of 4096 bytes")
          << c.name;
      EXPECT_LE(received, kSmallLimit) << c.name;
    }
  }
}

TEST(HttpClientTest, TheDefaultLimitIsSixteenMebibytes) {
  EXPECT_EQ(ExchangeSettings{}.maxResponseBytes, 16u * 1024 * 1024);
  EXPECT_EQ(ExchangeSettings{}.tlsHandshakeTimeout, milliseconds(10'000));
}

// A body that arrives far faster than the reader takes it: the limit still ends the request,
// within one piece of it, whether it is the client's time-out or the request's own deadline.
TEST(HttpClientTest, DeadlineHoldsWhileTheReaderIsSlow) {
  constexpr milliseconds kPerPiece{100};
  constexpr size_t kBody = 8 * 1024 * 1024;  // hundreds of pieces: a minute at kPerPiece each
  FaultServer server([](const FaultRequest&) { return testing::junkReply(kBody); });
  const ExchangeSettings settings = server.settings();
  const std::string url = server.baseURL() + "/x";
  const auto slowReader = [&](long, std::string_view) {
    std::this_thread::sleep_for(kPerPiece);
    return true;
  };
  struct Case {
    const char* name;
    milliseconds clientTimeout;
    milliseconds requestDeadline;
  };
  for (const Case& c : {Case{"the client's time-out", kShortLimit, {}},
                        Case{"the request's deadline", milliseconds{0}, kShortLimit}}) {
    HttpClient client(settings, c.clientTimeout);
    const auto start = steady_clock::now();
    const auto got = client.get(url, slowReader, c.requestDeadline);
    const milliseconds took = since(start);
    ASSERT_FALSE(got.has_value()) << c.name;
    EXPECT_TRUE(testing::textMatches(
        "GET " + url + ": Operation timed out after # milliseconds with *", got.error()))
        << c.name << ": " << got.error();
    EXPECT_GE(took, kShortLimit) << c.name;
    EXPECT_LT(took, kWellWithin) << c.name;
  }
}

TEST(HttpClientTest, TlsHandshakeHasItsOwnLimit) {
  // Accepts the connection and never says a word.
  testing::LoopbackListener silent([](int fd) {
    char byte;
    while (::recv(fd, &byte, 1, 0) > 0) {
    }
  });
  ExchangeSettings settings;
  settings.extraCAFile = testing::testCertificates().caFile;
  settings.tlsHandshakeTimeout = kShortLimit;
  const std::string url = "https://127.0.0.1:" + std::to_string(silent.port()) + "/x";
  for (const milliseconds deadline : {milliseconds{0}, kGenerous}) {
    HttpClient client(settings, deadline.count() > 0 ? milliseconds{0} : kGenerous);
    const auto start = steady_clock::now();
    const auto got = client.get(
        url, [](long, std::string_view) { return true; }, deadline);
    const milliseconds took = since(start);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), "GET " + url + ": TLS handshake timed out after 300 milliseconds");
    EXPECT_GE(took, kShortLimit);
    EXPECT_LT(took, kWellWithin);
  }
}

// Once the handshake is done, waiting for the response is not part of it: neither on a new
// connection nor on a kept-alive one.
TEST(HttpClientTest, TlsHandshakeLimitLeavesSlowResponsesAlone) {
  // Room for a handshake on a loaded machine under the sanitizers, and a wait well past it.
  constexpr milliseconds kHandshakeLimit{2'000};
  constexpr milliseconds kSlowResponse{2'500};
  FakeExchange fake(FakeExchange::Scheme::Https, 2);
  fake.setHandler([&](const testing::SeenRequest&) {
    std::this_thread::sleep_for(kSlowResponse);
    return testing::respond("{}");
  });
  ExchangeSettings settings = fake.settings();
  settings.tlsHandshakeTimeout = kHandshakeLimit;
  HttpClient client(settings, kGenerous);
  for (int i = 0; i < 2; ++i) {
    const auto got = client.get(fake.baseURL() + "/x", [](long, std::string_view) { return true; });
    ASSERT_TRUE(got.has_value()) << i << ": " << got.error();
    EXPECT_EQ(*got, 200);
  }
  EXPECT_EQ(fake.connections(), 1u);
}

TEST(HttpClientTest, RedirectsFromHttpsStayOnHttps) {
  FaultServer plain([](const FaultRequest&) { return testing::jsonReply("{}"); });
  FakeExchange fake(FakeExchange::Scheme::Https);
  const std::string https = fake.baseURL();
  // /to-http leads to the plain server; /chain?hops=N&hop=K leads on to hop K+1 until N.
  const FakeExchange::Handler handler = [&](const testing::SeenRequest& r) {
    testing::FakeResponse out;
    const int hop = r.params.contains("hop") ? std::stoi(r.params.at("hop")) : 0;
    const int hops = r.params.contains("hops") ? std::stoi(r.params.at("hops")) : 0;
    if (r.path == "/to-http") {
      out.status = 302;
      out.headers.emplace("Location", plain.baseURL() + "/x");
    } else if (hop < hops) {
      out.status = 302;
      out.headers.emplace("Location", https + "/chain?hops=" + std::to_string(hops) +
                                          "&hop=" + std::to_string(hop + 1));
    } else {
      out.body = "{}";
    }
    return out;
  };
  struct Case {
    const char* name;
    std::string target;
    std::string error;  // after "GET <url>: "; empty: success
    size_t requests;
  };
  const Case kCases[] = {
      {"https to http", "/to-http", "Protocol \"http\" not supported or disabled in libcurl", 1},
      {"ten https hops", "/chain?hops=10", "", 11},
      {"eleven https hops", "/chain?hops=11", "Maximum (10) redirects followed", 11},
  };
  HttpClient client(fake.settings(), kGenerous);
  for (const Case& c : kCases) {
    fake.setHandler(handler);
    const std::string url = https + c.target;
    std::string body;
    const auto got = client.get(url, [&](long, std::string_view piece) {
      body.append(piece);
      return true;
    });
    if (c.error.empty()) {
      ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error();
      EXPECT_EQ(body, "{}") << c.name;
    } else {
      ASSERT_FALSE(got.has_value()) << c.name;
      EXPECT_EQ(got.error(), "GET " + url + ": " + c.error) << c.name;
    }
    EXPECT_EQ(fake.requests().size(), c.requests) << c.name;
  }
  EXPECT_TRUE(plain.served().empty());
}

// A server or proxy that sends a response twice on a kept-alive HTTP/1.1 connection: the copy
// is no answer to the next request, which goes on another connection and gets its own answer,
// whether the copy came before the next request was begun or during the pause before it.
TEST(HttpClientTest, AResponseNobodyAskedForIsNeverTakenForTheNextOne) {
  using Fault = testing::Reply::Fault;
  constexpr milliseconds kPause{2'000};  // far longer than the copy takes to follow its reply
  struct Case {
    const char* name;
    bool pause;  // the copy comes during a real pause; else it is in before the next request
  };
  for (const Case& c : {Case{"the copy in before the next request", false},
                        Case{"the copy arriving during the pause", true}}) {
    FaultServer server([](const FaultRequest& r) {
      Reply reply = testing::jsonReply("answer to " + r.target);
      if (r.path == "/a") reply.fault = Fault::SentTwice;
      return reply;
    });
    ExchangeSettings settings = server.settings();
    settings.sleep = nullptr;  // real pauses
    HttpClient client(settings, kGenerous);
    std::string body;
    const auto keep = [&](long, std::string_view piece) {
      body.append(piece);
      return true;
    };
    for (const std::string_view path : {"/a", "/b", "/c"}) {
      body.clear();
      const std::string url = server.baseURL() + std::string(path);
      if (c.pause) {
        if (path == "/b") client.pauseBeforeNextRequest(kPause);
      } else {
        server.served();  // the copy has been sent and received
      }
      const auto got = client.get(url, keep);
      ASSERT_TRUE(got.has_value()) << c.name << " " << path << ": " << got.error();
      EXPECT_EQ(body, "answer to " + std::string(path)) << c.name;
    }
    const auto served = server.served();
    ASSERT_EQ(served.size(), 3u) << c.name;
    EXPECT_EQ(served[1].request.target, "/b") << c.name;
  }
}

TEST(HttpClientTest, PauseHoldsTheNextRequestOnTheWire) {
  // Long enough that a request and an empty finishPause() never take it on a loaded machine.
  constexpr milliseconds kPause{2'000};
  FakeExchange fake(FakeExchange::Scheme::Https);
  fake.setHandler([](const testing::SeenRequest&) { return testing::respond("{}"); });
  ExchangeSettings settings = fake.settings();
  settings.sleep = nullptr;  // real sleeps
  HttpClient client(settings, kGenerous);
  const auto ignore = [](long, std::string_view) { return true; };
  ASSERT_TRUE(client.get(fake.baseURL() + "/a", ignore).has_value());
  const auto paused = steady_clock::now();
  client.pauseBeforeNextRequest(kPause);
  ASSERT_TRUE(client.get(fake.baseURL() + "/b", ignore).has_value());
  EXPECT_GE(since(paused), kPause);
  const auto gaps = fake.gaps();
  ASSERT_EQ(gaps.size(), 1u);
  EXPECT_EQ(gaps[0].afterPath, "/a");
  EXPECT_GE(gaps[0].wait, kPause);
  // Taken once: the request after it goes at once, and so does finishing no pause.
  const auto again = steady_clock::now();
  ASSERT_TRUE(client.get(fake.baseURL() + "/c", ignore).has_value());
  client.finishPause();
  EXPECT_LT(since(again), kPause);
}

TEST(HttpClientTest, PauseIsWaitedOutWhenNoRequestTakesIt) {
  constexpr milliseconds kPause{300};
  ExchangeSettings settings;
  HttpClient client(settings, kGenerous);
  struct Case {
    const char* name;
    std::function<void()> after;
  };
  const Case kCases[] = {
      {"a request that cannot be sent",
       [&] {
         const testing::DeadPort dead;
         const std::string url = "http://" + dead.hostPort() + "/x";
         EXPECT_FALSE(client.get(url, [](long, std::string_view) { return true; }).has_value());
       }},
      {"the end of the requests", [&] { client.finishPause(); }},
  };
  for (const Case& c : kCases) {
    const auto paused = steady_clock::now();
    client.pauseBeforeNextRequest(kPause);
    c.after();
    EXPECT_GE(since(paused), kPause) << c.name;
  }
}

TEST(HttpClientTest, PauseGoesThroughTheSleeperAtOnce) {
  FakeExchange fake(FakeExchange::Scheme::Https);
  HttpClient client(fake.settings(), kGenerous);
  client.pauseBeforeNextRequest(milliseconds{80});
  client.finishPause();
  EXPECT_EQ(fake.waits(), std::vector<milliseconds>{milliseconds{80}});
}

}  // namespace
}  // namespace brenvik
