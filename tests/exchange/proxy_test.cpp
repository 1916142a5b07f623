// The proxy taken from the environment: which variable wins, which hosts bypass it, a proxy that
// wants credentials, one that cannot be reached, and that no credential ever reaches an error
// text. The proxy carries https addresses only, so the fake exchange speaks HTTPS here.
#include "exchange/proxy.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "candle_series.h"
#include "connect_proxy.h"
#include "dead_port.h"
#include "exchange/candles.h"
#include "exchange/instruments.h"
#include "fake_exchange.h"
#include "fault_server.h"
#include "scoped_environment.h"
#include "socks_proxy.h"

namespace brenvik {
namespace {

using testing::ConnectProxy;
using testing::DeadPort;
using testing::FakeExchange;
using testing::SocksProxy;

constexpr const char* kProxyVariables[] = {"HTTPS_PROXY", "https_proxy", "NO_PROXY",
                                           "no_proxy",    "ALL_PROXY",   "all_proxy",
                                           "HTTP_PROXY",  "http_proxy"};
// Credentials with characters that must be percent-encoded in a URL.
const ConnectProxy::Credentials kCredentials{"alice@corp", "s3cret:pass word"};
constexpr const char* kUserInURL = "alice%40corp";
constexpr const char* kPasswordInURL = "s3cret%3Apass%20word";

// Clears every proxy variable for the life of the object, then puts back what was there.
class ScopedProxyEnvironment : public testing::ScopedEnvironment {
 public:
  ScopedProxyEnvironment() : ScopedEnvironment(kProxyVariables) {}
};

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

struct ProxyCase {
  const char* name;
  // Values may name "{open}" (a proxy that wants no credentials), "{locked}" (one that wants
  // kCredentials), "{dead}" (a port where nothing listens), "{user}", "{password}" (the
  // credentials as written in a URL) and "{port}" (the exchange's port).
  std::vector<std::pair<const char*, std::string>> environment;
  std::string error;  // pattern of each call's error after "GET <address>: "; empty: success
  bool throughOpen;
  bool throughLocked;
};

const ProxyCase kCases[] = {
    {"HTTPS_PROXY wins over https_proxy",
     {{"HTTPS_PROXY", "http://{open}"}, {"https_proxy", "http://{dead}"}},
     "",
     true,
     false},
    {"https_proxy when HTTPS_PROXY is unset", {{"https_proxy", "http://{open}"}}, "", true, false},
    {"https_proxy when HTTPS_PROXY is empty",
     {{"HTTPS_PROXY", ""}, {"https_proxy", "http://{open}"}},
     "",
     true,
     false},
    {"a proxy address without a scheme", {{"HTTPS_PROXY", "{open}"}}, "", true, false},
    {"NO_PROXY names the host",
     {{"HTTPS_PROXY", "http://{dead}"}, {"NO_PROXY", "127.0.0.1"}},
     "",
     false,
     false},
    {"no_proxy names the host",
     {{"https_proxy", "http://{dead}"}, {"no_proxy", "localhost,127.0.0.1"}},
     "",
     false,
     false},
    {"NO_PROXY wins over no_proxy",
     {{"HTTPS_PROXY", "http://{open}"}, {"NO_PROXY", "other.invalid"}, {"no_proxy", "127.0.0.1"}},
     "",
     true,
     false},
    {"NO_PROXY names the host on the exchange's port",
     {{"HTTPS_PROXY", "http://{dead}"}, {"NO_PROXY", "other.invalid, 127.0.0.1:{port}"}},
     "",
     false,
     false},
    {"no_proxy names the host on the exchange's port, in brackets",
     {{"https_proxy", "http://{dead}"}, {"no_proxy", "[127.0.0.1]:{port}"}},
     "",
     false,
     false},
    {"NO_PROXY names the host on another port",
     {{"HTTPS_PROXY", "http://{open}"}, {"NO_PROXY", "127.0.0.1:1,localhost:{port}"}},
     "",
     true,
     false},
    {"ALL_PROXY and HTTP_PROXY do not apply",
     {{"ALL_PROXY", "http://{dead}"},
      {"all_proxy", "http://{dead}"},
      {"HTTP_PROXY", "http://{dead}"},
      {"http_proxy", "http://{dead}"}},
     "",
     false,
     false},
    {"credentials in the proxy address",
     {{"HTTPS_PROXY", "http://{user}:{password}@{locked}"}},
     "",
     false,
     true},
    {"wrong password",
     {{"HTTPS_PROXY", "http://{user}:wrong-{password}@{locked}"}},
     "CONNECT tunnel failed, response 407",
     false,
     false},
    {"no credentials for a proxy that wants them",
     {{"HTTPS_PROXY", "http://{locked}"}},
     "CONNECT tunnel failed, response 407",
     false,
     false},
    {"unreachable proxy",
     {{"HTTPS_PROXY", "http://{user}:{password}@{dead}"}},
     "Failed to connect to 127.0.0.1 port # after # ms: Couldn't connect to server",
     false,
     false},
    {"a proxy address that cannot be read",
     {{"HTTPS_PROXY", "http://{user}:{password}@[::1"}},
     "invalid proxy address in HTTPS_PROXY or https_proxy",
     false,
     false},
};

std::string candleBody(const std::string& instId, const std::string& bar) {
  return testing::okEnvelope(testing::candleRowsJson(testing::candleSeries(3, instId, bar, 300)));
}

TEST(ProxyTest, EnvironmentChoosesTheProxyAndCredentialsNeverShow) {
  FakeExchange fake(FakeExchange::Scheme::Https);
  const std::string exchangeHostPort = fake.baseURL().substr(std::string("https://").size());
  const std::string exchangePort = exchangeHostPort.substr(exchangeHostPort.rfind(':') + 1);
  for (const ProxyCase& c : kCases) {
    fake.setHandler([](const testing::SeenRequest& req) {
      testing::FakeResponse r;
      r.body = req.path == "/api/v5/public/instruments"
                   ? testing::okEnvelope("[" + testing::instrumentJson("BTC-USDT-SWAP") + "]")
                   : candleBody(req.params.at("instId"), req.params.at("bar"));
      return r;
    });
    ConnectProxy open;
    ConnectProxy locked(kCredentials);
    DeadPort dead;
    ScopedProxyEnvironment scoped;
    for (const auto& [name, pattern] : c.environment) {
      std::string value = pattern;
      for (const auto& [from, to] : {std::pair<std::string, std::string>{"{open}", open.hostPort()},
                                     {"{locked}", locked.hostPort()},
                                     {"{dead}", dead.hostPort()},
                                     {"{user}", kUserInURL},
                                     {"{password}", kPasswordInURL},
                                     {"{port}", exchangePort}}) {
        value = replaceAll(value, from, to);
      }
      ::setenv(name, value.c_str(), 1);
    }

    // Both clients read the environment when they are made.
    Exchange ex(fake.settings());
    HttpClient candleClient = ex.makeCandleClient();
    const auto instruments = fetchInstruments(ex);
    const CandleFetch candles =
        fetchOKXCandles(candleClient, ex.settings(), "BTC-USDT-SWAP", "1m", 300);

    const std::string instrumentsURL = fake.baseURL() + "/api/v5/public/instruments?instType=SWAP";
    const std::string candlesURL =
        fake.baseURL() + "/api/v5/market/candles?instId=BTC-USDT-SWAP&bar=1m&limit=300";
    if (c.error.empty()) {
      EXPECT_TRUE(instruments.has_value()) << c.name << ": " << instruments.error();
      EXPECT_EQ(candles.error, "") << c.name;
      EXPECT_EQ(fake.requests().size(), 2u) << c.name;
      EXPECT_TRUE(fake.waits().empty()) << c.name;
    } else {
      ASSERT_FALSE(instruments.has_value()) << c.name;
      for (const auto& [url, error] :
           {std::pair{instrumentsURL, instruments.error()}, {candlesURL, candles.error}}) {
        EXPECT_TRUE(testing::textMatches("GET " + url + ": " + c.error, error))
            << c.name << ": " << error;
        for (const std::string secret : {"alice", "s3cret", kUserInURL, kPasswordInURL}) {
          EXPECT_EQ(error.find(secret), std::string::npos) << c.name << ": " << error;
        }
        EXPECT_EQ(error.find(testing::base64(kCredentials.user + ":" + kCredentials.password)),
                  std::string::npos)
            << c.name;
      }
      EXPECT_TRUE(fake.requests().empty()) << c.name;
      EXPECT_EQ(fake.waits().size(), 6u) << c.name;  // three after each call's attempts
    }
    EXPECT_EQ(open.tunnels() > 0, c.throughOpen) << c.name;
    // A proxy address without credentials sends none, not even empty ones.
    EXPECT_EQ(open.authorizations(), 0u) << c.name;
    EXPECT_EQ(locked.tunnels() > 0, c.throughLocked) << c.name;
    for (const ConnectProxy* proxy : {&open, &locked}) {
      for (const std::string& target : proxy->targets()) {
        EXPECT_EQ(target, exchangeHostPort) << c.name;
      }
    }
  }
}

// SOCKS5 proxies, the exchange's name resolved here (socks5) or by the proxy (socks5h).
TEST(ProxyTest, Socks5Proxies) {
  FakeExchange fake(FakeExchange::Scheme::Https);
  fake.setHandler([](const testing::SeenRequest& req) {
    return testing::respond(candleBody(req.params.at("instId"), req.params.at("bar")));
  });
  const std::string port = fake.baseURL().substr(fake.baseURL().rfind(':') + 1);
  struct Case {
    const char* name;
    std::string proxy;  // "{open}", "{locked}", "{user}", "{password}" as in kCases
    std::string error;  // pattern of the error after "GET <address>: "; empty: success
    bool throughLocked;
    bool resolvedByProxy;
  };
  const Case kSocksCases[] = {
      {"socks5", "socks5://{open}", "", false, false},
      {"socks5h", "socks5h://{open}", "", false, true},
      {"socks5h with credentials", "socks5h://{user}:{password}@{locked}", "", true, true},
      {"socks5h with a wrong password", "socks5h://{user}:wrong-{password}@{locked}",
       "User was rejected by the SOCKS5 server (1 1).", false, false},
  };
  for (const Case& c : kSocksCases) {
    fake.setHandler([](const testing::SeenRequest& req) {
      return testing::respond(candleBody(req.params.at("instId"), req.params.at("bar")));
    });
    SocksProxy open;
    SocksProxy locked(SocksProxy::Credentials{kCredentials.user, kCredentials.password});
    ScopedProxyEnvironment scoped;
    std::string value = c.proxy;
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"{open}", open.hostPort()},
                                   {"{locked}", locked.hostPort()},
                                   {"{user}", kUserInURL},
                                   {"{password}", kPasswordInURL}}) {
      value = replaceAll(value, from, to);
    }
    ::setenv("HTTPS_PROXY", value.c_str(), 1);

    ExchangeSettings settings = fake.settings();
    settings.baseURL = "https://localhost:" + port;  // a name, for the proxy to resolve or not
    HttpClient client(settings, settings.candleTimeout);
    const CandleFetch candles = fetchOKXCandles(client, settings, "BTC-USDT-SWAP", "1m", 300);
    if (c.error.empty()) {
      EXPECT_EQ(candles.error, "") << c.name;
      EXPECT_EQ(candles.candles.size(), 300u) << c.name;
    } else {
      const std::string url =
          settings.baseURL + "/api/v5/market/candles?instId=BTC-USDT-SWAP&bar=1m&limit=300";
      EXPECT_TRUE(testing::textMatches("GET " + url + ": " + c.error, candles.error))
          << c.name << ": " << candles.error;
      for (const std::string secret : {"alice", "s3cret", kUserInURL, kPasswordInURL}) {
        EXPECT_EQ(candles.error.find(secret), std::string::npos) << c.name << ": " << candles.error;
      }
    }
    const SocksProxy& used = c.throughLocked ? locked : open;
    EXPECT_EQ((c.throughLocked ? open : locked).tunnels(), 0u) << c.name;
    if (c.error.empty()) {
      ASSERT_EQ(used.targets().size(), 1u) << c.name;
      const std::string target = used.targets()[0];
      if (c.resolvedByProxy) {
        EXPECT_EQ(target, "localhost:" + port) << c.name;
      } else {
        EXPECT_TRUE(target == "127.0.0.1:" + port || target == "[::1]:" + port)
            << c.name << ": " << target;
      }
    } else {
      EXPECT_EQ(used.tunnels(), 0u) << c.name;
    }
  }
}

TEST(ProxyTest, CredentialsAreTakenOutOfTheAddress) {
  ScopedProxyEnvironment scoped;
  ::setenv("HTTPS_PROXY", "http://alice%40corp:s3cret%3Apass%20word@proxy.invalid:3128", 1);
  ::setenv("no_proxy", "localhost", 1);
  const ProxyConfig config = proxyFromEnvironment();
  EXPECT_EQ(config.url, "http://proxy.invalid:3128/");
  EXPECT_EQ(config.user, kCredentials.user);
  EXPECT_EQ(config.password, kCredentials.password);
  EXPECT_EQ(config.noProxy, "localhost");
  EXPECT_EQ(config.error, "");

  ::setenv("HTTPS_PROXY", "socks5h://alice%40corp:s3cret%3Apass%20word@proxy.invalid:1080", 1);
  const ProxyConfig socks = proxyFromEnvironment();
  EXPECT_EQ(socks.url, "socks5h://proxy.invalid:1080/");
  EXPECT_EQ(socks.user, kCredentials.user);
  EXPECT_EQ(socks.password, kCredentials.password);
  EXPECT_EQ(socks.error, "");
}

TEST(ProxyTest, SchemesOfTheProxyAddress) {
  const std::pair<const char*, bool> kCases[] = {
      {"http://proxy.invalid:3128", true},    {"https://proxy.invalid:3128", true},
      {"socks5://proxy.invalid:1080", true},  {"SOCKS5H://proxy.invalid:1080", true},
      {"socks4://proxy.invalid:1080", false}, {"ftp://proxy.invalid:21", false},
  };
  for (const auto& [address, accepted] : kCases) {
    ScopedProxyEnvironment scoped;
    ::setenv("HTTPS_PROXY", address, 1);
    const ProxyConfig config = proxyFromEnvironment();
    EXPECT_EQ(config.error.empty(), accepted) << address << ": " << config.error;
    if (!accepted) {
      EXPECT_EQ(config.error, "invalid proxy address in HTTPS_PROXY or https_proxy");
    }
  }
}

// A proxy address without a port means the port of its scheme, not libcurl's 1080 for all.
TEST(ProxyTest, AProxyAddressWithoutAPortMeansItsSchemesPort) {
  const std::pair<const char*, const char*> kCases[] = {
      {"http://proxy.invalid", "http://proxy.invalid:80/"},
      {"proxy.invalid", "http://proxy.invalid:80/"},
      {"https://proxy.invalid", "https://proxy.invalid:443/"},
      {"socks5://proxy.invalid", "socks5://proxy.invalid:1080/"},
      {"socks5h://alice:s3cret@proxy.invalid/", "socks5h://proxy.invalid:1080/"},
      {"http://[::1]", "http://[::1]:80/"},
      {"http://proxy.invalid:3128", "http://proxy.invalid:3128/"},
      {"https://proxy.invalid:80", "https://proxy.invalid:80/"},
  };
  for (const auto& [address, url] : kCases) {
    ScopedProxyEnvironment scoped;
    ::setenv("HTTPS_PROXY", address, 1);
    const ProxyConfig config = proxyFromEnvironment();
    EXPECT_EQ(config.error, "") << address;
    EXPECT_EQ(config.url, url) << address;
  }
}

// "*" among the NO_PROXY entries means every host; "*.domain" and ".domain" mean the domain and
// every host in it. Requests go to names under localhost, which resolve to loopback; the proxy
// tunnels to them, so a request succeeds either way and the proxy tells which way it went.
TEST(ProxyTest, NoProxyPatterns) {
  struct Case {
    const char* noProxy;
    const char* host;
    bool direct;
  };
  const Case kCases[] = {
      {"*", "localhost", true},
      {" * ", "www.localhost", true},
      {"other.invalid, *", "localhost", true},
      {"other.invalid,*,another.invalid", "www.localhost", true},
      {"*.localhost", "localhost", true},
      {"*.localhost", "www.localhost", true},
      {" *.localhost ,other.invalid", "www.localhost", true},
      {".localhost", "www.localhost", true},
      {".localhost", "localhost", true},
      {"*.www.localhost", "localhost", false},
      {"*.other.invalid", "www.localhost", false},
      {"*x", "localhost", false},
      {"", "localhost", false},
  };
  FakeExchange fake(FakeExchange::Scheme::Https);
  const std::string port = fake.baseURL().substr(fake.baseURL().rfind(':') + 1);
  for (const Case& c : kCases) {
    const std::string name = std::string("\"") + c.noProxy + "\" for " + c.host;
    fake.setHandler([](const testing::SeenRequest& req) {
      return testing::respond(candleBody(req.params.at("instId"), req.params.at("bar")));
    });
    ConnectProxy proxy;
    ScopedProxyEnvironment scoped;
    ::setenv("HTTPS_PROXY", ("http://" + proxy.hostPort()).c_str(), 1);
    ::setenv("NO_PROXY", c.noProxy, 1);
    ExchangeSettings settings = fake.settings();
    settings.baseURL = std::string("https://") + c.host + ":" + port;
    HttpClient client(settings, settings.candleTimeout);
    const CandleFetch candles = fetchOKXCandles(client, settings, "BTC-USDT-SWAP", "1m", 300);
    EXPECT_EQ(candles.error, "") << name;
    EXPECT_EQ(proxy.tunnels(), c.direct ? 0u : 1u) << name;
  }
}

// NO_PROXY entries with a port name that host on that port only; the others are libcurl's.
TEST(ProxyTest, NoProxyEntriesWithAPort) {
  struct Case {
    const char* noProxy;
    const char* url;
    bool direct;
  };
  const Case kCases[] = {
      {"www.okx.com:443", "https://www.okx.com/api/v5/x", true},
      {"www.okx.com:443", "https://www.okx.com:443/api/v5/x", true},
      {"www.okx.com:443", "https://WWW.OKX.COM/api/v5/x", true},
      {"www.okx.com:8443", "https://www.okx.com/api/v5/x", false},
      {"www.okx.com:443", "https://www.okx.com:8443/api/v5/x", false},
      {"okx.com:443", "https://www.okx.com/api/v5/x", true},
      {".okx.com:443", "https://www.okx.com/api/v5/x", true},
      {"x.com:443", "https://www.okx.com/api/v5/x", false},
      {"other.invalid:443, www.okx.com:443", "https://www.okx.com/api/v5/x", true},
      {"[::1]:443", "https://[::1]/x", true},
      {"127.0.0.1:8443", "https://127.0.0.1:8443/x", true},
      {"www.okx.com", "https://www.okx.com/api/v5/x", false},  // libcurl's to match
      {"", "https://www.okx.com/api/v5/x", false},
      {"*.okx.com:443", "https://www.okx.com/api/v5/x", true},
      {"*.okx.com:443", "https://okx.com/api/v5/x", true},
      {"*.okx.com:443", "https://www.okx.com:8443/api/v5/x", false},
      {"*", "https://www.okx.com:8443/api/v5/x", true},
  };
  for (const Case& c : kCases) {
    ScopedProxyEnvironment scoped;
    ::setenv("HTTPS_PROXY", "http://proxy.invalid:3128", 1);
    ::setenv("NO_PROXY", c.noProxy, 1);
    EXPECT_EQ(reachedDirectly(proxyFromEnvironment(), c.url), c.direct)
        << c.noProxy << " / " << c.url;
  }
}

}  // namespace
}  // namespace brenvik
