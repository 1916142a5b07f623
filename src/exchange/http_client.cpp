#include "exchange/http_client.h"

#include <curl/curl.h>

namespace brenvik {
namespace {

constexpr long kMaxRedirects = 10;
constexpr long kMaxIdleConnections = 100;
constexpr long kIdleSeconds = 90;
constexpr long kKeepAliveSeconds = 30;
// Where Debian keeps the system's trusted roots as hashed files; loaded beside an extra CA.
constexpr const char* kSystemCAPath = "/etc/ssl/certs";

// The one pool of connections of the process: a libcurl share handle holding the connection
// cache, DNS answers and TLS sessions. The run is single-threaded, so it needs no locks.
class ConnectionPool {
 public:
  static CURLSH* handle() {
    static ConnectionPool pool;
    return pool.share_;
  }

 private:
  ConnectionPool() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    share_ = curl_share_init();
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  // Never cleaned up: the pool lives as long as the process, and clients may be destroyed
  // during static destruction in any order.
  CURLSH* share_ = nullptr;
};

}  // namespace

struct HttpClient::State {
  ExchangeSettings settings;
  std::chrono::milliseconds timeout;
  ProxyConfig proxy = proxyFromEnvironment();
  CURL* easy = curl_easy_init();
  curl_slist* headers = curl_slist_append(nullptr, "Accept:");  // drop libcurl's default Accept
  char errorText[CURL_ERROR_SIZE] = {};
  // Per request:
  const BodySink* sink = nullptr;
  bool sinkStopped = false;

  ~State() {
    curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
  }

  void configure(const std::string& url, std::chrono::milliseconds deadline);
  static size_t onBodyPiece(char* data, size_t size, size_t count, void* user);
};

size_t HttpClient::State::onBodyPiece(char* data, size_t size, size_t count, void* user) {
  auto* state = static_cast<State*>(user);
  long status = 0;
  curl_easy_getinfo(state->easy, CURLINFO_RESPONSE_CODE, &status);
  if (!(*state->sink)(status, std::string_view(data, size * count))) {
    state->sinkStopped = true;
    return 0;
  }
  return size * count;
}

void HttpClient::State::configure(const std::string& url, std::chrono::milliseconds deadline) {
  curl_easy_reset(easy);
  curl_easy_setopt(easy, CURLOPT_SHARE, ConnectionPool::handle());
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, std::string(kUserAgent).c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip");
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_2TLS);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(settings.connectTimeout.count()));
  curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(easy, CURLOPT_TCP_KEEPIDLE, kKeepAliveSeconds);
  curl_easy_setopt(easy, CURLOPT_TCP_KEEPINTVL, kKeepAliveSeconds);
  curl_easy_setopt(easy, CURLOPT_MAXCONNECTS, kMaxIdleConnections);
  curl_easy_setopt(easy, CURLOPT_MAXAGE_CONN, kIdleSeconds);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!settings.extraCAFile.empty()) {
    curl_easy_setopt(easy, CURLOPT_CAINFO, settings.extraCAFile.c_str());
    curl_easy_setopt(easy, CURLOPT_CAPATH, kSystemCAPath);
  }
  const std::chrono::milliseconds limit = deadline.count() > 0 ? deadline : timeout;
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(limit.count()));

  // The proxy is set explicitly every time (an empty text means none), so that libcurl never
  // consults the environment itself: it would also honour ALL_PROXY and order the variables
  // differently.
  const bool isHttps = url.starts_with("https://");
  curl_easy_setopt(easy, CURLOPT_PROXY, isHttps ? proxy.url.c_str() : "");
  curl_easy_setopt(easy, CURLOPT_NOPROXY, proxy.noProxy.c_str());
  if (isHttps && !proxy.url.empty()) {
    curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, proxy.user.c_str());
    curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, proxy.password.c_str());
    if (!settings.extraCAFile.empty()) {
      curl_easy_setopt(easy, CURLOPT_PROXY_CAINFO, settings.extraCAFile.c_str());
      curl_easy_setopt(easy, CURLOPT_PROXY_CAPATH, kSystemCAPath);
    }
  }

  errorText[0] = '\0';
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBodyPiece);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
}

HttpClient::HttpClient(const ExchangeSettings& settings, std::chrono::milliseconds timeout)
    : state_(std::make_unique<State>()) {
  state_->settings = settings;
  state_->timeout = timeout;
}

HttpClient::~HttpClient() = default;
HttpClient::HttpClient(HttpClient&&) noexcept = default;

std::expected<long, std::string> HttpClient::get(const std::string& url, const BodySink& sink,
                                                 std::chrono::milliseconds deadline) {
  State& s = *state_;
  if (!s.proxy.error.empty()) return std::unexpected("GET " + url + ": " + s.proxy.error);
  if (s.easy == nullptr) return std::unexpected("GET " + url + ": cannot make an HTTP handle");
  s.configure(url, deadline);
  s.sink = &sink;
  s.sinkStopped = false;
  const CURLcode code = curl_easy_perform(s.easy);
  s.sink = nullptr;
  long status = 0;
  curl_easy_getinfo(s.easy, CURLINFO_RESPONSE_CODE, &status);
  if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && s.sinkStopped)) return status;
  const std::string reason = s.errorText[0] != '\0' ? s.errorText : curl_easy_strerror(code);
  return std::unexpected("GET " + url + ": " + reason);
}

}  // namespace brenvik
