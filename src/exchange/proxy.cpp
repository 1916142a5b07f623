#include "exchange/proxy.h"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>

namespace brenvik {
namespace {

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

}  // namespace

ProxyConfig proxyFromEnvironment() {
  ProxyConfig config;
  config.noProxy = firstSetVariable("NO_PROXY", "no_proxy");
  const std::string raw = firstSetVariable("HTTPS_PROXY", "https_proxy");
  if (raw.empty()) return config;

  std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
  const bool hasScheme = raw.find("://") != std::string::npos;
  const std::string withScheme = hasScheme ? raw : "http://" + raw;
  if (!u || curl_url_set(u.get(), CURLUPART_URL, withScheme.c_str(), 0) != CURLUE_OK) {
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

}  // namespace brenvik
