#include "exchange/proxy.h"

#include <curl/curl.h>

#include <charconv>
#include <cstdlib>
#include <memory>

#include "ascii.h"
namespace brenvik {
namespace {

// The schemes a proxy address may have, and the port each means when the address names none.
struct ProxyScheme {
  std::string_view name;
  std::string_view defaultPort;
};
constexpr ProxyScheme kProxySchemes[] = {
    {"http", "80"}, {"https", "443"}, {"socks5", "1080"}, {"socks5h", "1080"}};
constexpr std::string_view kSpaces = " \t";
// A NO_PROXY entry that names every host.
constexpr std::string_view kEveryHost = "*";
// "*.example.com" names the domain and every host in it, as ".example.com" does.
constexpr std::string_view kWildcardDomain = "*.";

std::string firstSetVariable(const char* upper, const char* lower) {
  for (const char* name : {upper, lower}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

std::string takePart(CURLU* u, CURLUPart part, unsigned flags) {
  char* text = nullptr;
  if (curl_url_get(u, part, &text, flags) != CURLUE_OK || text == nullptr) return {};
  std::string result = text;
  curl_free(text);
  return result;
}

// The port of "host:port" or "[v6]:port", when `entry` has one; a bare IPv6 address has none.
bool splitPort(std::string_view entry, ProxyConfig::HostPort& out) {
  std::string_view host;
  std::string_view port;
  if (entry.starts_with('[')) {
    const size_t close = entry.find(']');
    if (close == std::string_view::npos || entry.substr(close + 1, 1) != ":") return false;
    host = entry.substr(1, close - 1);
    port = entry.substr(close + 2);
  } else {
    const size_t colon = entry.find(':');
    if (colon == std::string_view::npos || entry.find(':', colon + 1) != std::string_view::npos) {
      return false;
    }
    host = entry.substr(0, colon);
    port = entry.substr(colon + 1);
  }
  int value = 0;
  const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
  if (port.empty() || ec != std::errc() || end != port.data() + port.size()) return false;
  while (host.starts_with('.')) host.remove_prefix(1);
  out = {asciiLower(host), value};
  return !out.host.empty();
}

void readNoProxy(ProxyConfig& config) {
  const std::string all = firstSetVariable("NO_PROXY", "no_proxy");
  std::string_view rest = all;
  bool rewritten = false;
  std::string forLibcurl;
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    std::string_view entry = trimmed(rest.substr(0, comma), kSpaces);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    // libcurl knows neither pattern unless "*" is the whole variable: both are read here.
    if (entry == kEveryHost) {
      config.noProxyForAll = true;
      rewritten = true;
      continue;
    }
    if (entry.starts_with(kWildcardDomain)) {
      entry.remove_prefix(1);
      rewritten = true;
    }
    ProxyConfig::HostPort hostPort;
    if (splitPort(entry, hostPort)) {
      config.noProxyWithPort.push_back(std::move(hostPort));
      rewritten = true;
    } else if (!entry.empty()) {
      if (!forLibcurl.empty()) forLibcurl += ',';
      forLibcurl += entry;
    }
  }
  // libcurl gets the variable as it was unless some entries were read here.
  config.noProxy = rewritten ? forLibcurl : all;
}

const ProxyScheme* proxyScheme(std::string_view name) {
  for (const ProxyScheme& scheme : kProxySchemes) {
    if (scheme.name == name) return &scheme;
  }
  return nullptr;
}

}  // namespace

ProxyConfig proxyFromEnvironment() {
  ProxyConfig config;
  readNoProxy(config);
  const std::string raw = firstSetVariable("HTTPS_PROXY", "https_proxy");
  if (raw.empty()) return config;

  std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
  const bool hasScheme = raw.find("://") != std::string::npos;
  const std::string withScheme = hasScheme ? raw : "http://" + raw;
  bool valid = u && curl_url_set(u.get(), CURLUPART_URL, withScheme.c_str(),
                                 CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
  const ProxyScheme* scheme =
      valid ? proxyScheme(asciiLower(takePart(u.get(), CURLUPART_SCHEME, 0))) : nullptr;
  // libcurl would take every proxy address without a port to mean port 1080.
  if (scheme != nullptr && takePart(u.get(), CURLUPART_PORT, 0).empty()) {
    valid = curl_url_set(u.get(), CURLUPART_PORT, std::string(scheme->defaultPort).c_str(), 0) ==
            CURLUE_OK;
  }
  if (!valid || scheme == nullptr) {
    // The value itself may hold a password, so the message names only the variable.
    config.error = "invalid proxy address in HTTPS_PROXY or https_proxy";
    return config;
  }
  config.user = takePart(u.get(), CURLUPART_USER, CURLU_URLDECODE);
  config.password = takePart(u.get(), CURLUPART_PASSWORD, CURLU_URLDECODE);
  curl_url_set(u.get(), CURLUPART_USER, nullptr, 0);
  curl_url_set(u.get(), CURLUPART_PASSWORD, nullptr, 0);
  config.url = takePart(u.get(), CURLUPART_URL, 0);
  return config;
}

bool reachedDirectly(const ProxyConfig& config, std::string_view url) {
  if (config.noProxyForAll) return true;
  if (config.noProxyWithPort.empty()) return false;
  std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK) {
    return false;
  }
  std::string host = asciiLower(takePart(u.get(), CURLUPART_HOST, 0));
  if (host.starts_with('[') && host.ends_with(']')) host = host.substr(1, host.size() - 2);
  const std::string portText = takePart(u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  int port = 0;
  std::from_chars(portText.data(), portText.data() + portText.size(), port);
  for (const ProxyConfig::HostPort& entry : config.noProxyWithPort) {
    if (entry.port != port) continue;
    if (host == entry.host) return true;
    if (host.size() > entry.host.size() && host.ends_with(entry.host) &&
        host[host.size() - entry.host.size() - 1] == '.') {
      return true;
    }
  }
  return false;
}

}  // namespace brenvik
