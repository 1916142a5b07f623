#include "exchange/http_client.h"

#include <curl/curl.h>
#include <sys/socket.h>

#include <optional>
#include <string_view>
#include <vector>

#include "ascii.h"
#include "exchange/connection_pool.h"
#include "exchange/gzip_inflater.h"
#include "exchange/trust_store.h"

namespace brenvik {
namespace {

constexpr long kMaxRedirects = 10;
constexpr long kMaxIdleConnections = 100;
constexpr long kIdleSeconds = 90;
constexpr long kKeepAliveSeconds = 30;
// Redirects may leave https only for https; a plain http address (the tests' fake exchange)
// may also be sent on to https.
constexpr const char* kRedirectsFromHttps = "https";
constexpr const char* kRedirectsFromHttp = "http,https";
constexpr std::string_view kHttpsScheme = "https://";
// Offered on every request; libcurl's own decoding is off and gzip bodies are inflated here.
constexpr const char* kAcceptEncoding = "Accept-Encoding: gzip";
constexpr std::string_view kContentEncoding = "content-encoding:";
constexpr std::string_view kSpaces = " \t\r\n";

using Clock = std::chrono::steady_clock;

long long millisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

}  // namespace

struct HttpClient::State {
  ExchangeSettings settings;
  std::chrono::milliseconds timeout;
  ProxyConfig proxy = proxyFromEnvironment();
  CURL* easy = curl_easy_init();
  // No Accept header (libcurl's default would add one), and the offer of gzip.
  curl_slist* headers = curl_slist_append(curl_slist_append(nullptr, "Accept:"), kAcceptEncoding);
  GzipInflater inflater;
  char errorText[CURL_ERROR_SIZE] = {};
  // Per request:
  enum class Stop { None, Sink, TooLarge, Deadline, Handshake, Corrupt, Encoding, Unsolicited };
  enum class Encoding { Identity, Gzip, Unknown };
  const BodySink* sink = nullptr;
  Stop stop = Stop::None;
  Encoding encoding = Encoding::Identity;  // of the response now arriving
  std::string unknownEncoding;
  Clock::time_point start;
  std::chrono::milliseconds limit{0};            // zero: none
  size_t delivered = 0;                          // decoded body bytes handed to the sink
  std::vector<curl_socket_t> sockets;            // opened for this request, in order
  std::optional<Clock::time_point> connectedAt;  // when the newest socket was seen connected
  bool ready = false;  // connected (or reused) and about to send the request
  // Across requests: the earliest moment the next request may be sent.
  std::optional<Clock::time_point> pauseUntil;
  // The options that stay set from one request to the next, as the last request set them:
  // libcurl copies and parses an option each time it is set, so an unchanged one is not.
  std::optional<bool> redirectsFromHttps;
  std::optional<bool> throughProxy;

  void finishPause() {
    if (!pauseUntil) return;
    sleepUntil(*pauseUntil);
    pauseUntil.reset();
  }

  ~State() {
    curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
  }

  void configureClient();
  void trustRoots();
  void rememberConnection();
  void configureRequest(const std::string& url, std::chrono::milliseconds deadline);
  std::string stopReason() const;
  bool deliver(std::string_view piece);
  static bool deliverInflated(void* user, std::string_view piece);
  static size_t onBodyPiece(char* data, size_t size, size_t count, void* user);
  static size_t onHeader(char* data, size_t size, size_t count, void* user);
  static int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
  static int onSocket(void* user, curl_socket_t fd, curlsocktype purpose);
  static int onReady(void* user, char* remoteIp, char*, int remotePort, int localPort);
};

// Every decoded piece passes here, so the limits hold however fast the body arrives: libcurl
// itself looks at the clock only between bursts of reads, and a gzip body inflates many pieces
// out of each read.
bool HttpClient::State::deliver(std::string_view piece) {
  if (limit.count() > 0 && Clock::now() - start >= limit) {
    stop = Stop::Deadline;
    return false;
  }
  if (piece.size() > settings.maxResponseBytes - delivered) {
    stop = Stop::TooLarge;
    return false;
  }
  delivered += piece.size();
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  if (!(*sink)(status, piece)) {
    stop = Stop::Sink;
    return false;
  }
  return true;
}

bool HttpClient::State::deliverInflated(void* user, std::string_view piece) {
  return static_cast<State*>(user)->deliver(piece);
}

size_t HttpClient::State::onBodyPiece(char* data, size_t size, size_t count, void* user) {
  auto* state = static_cast<State*>(user);
  const size_t n = size * count;
  switch (state->encoding) {
    case Encoding::Identity:
      return state->deliver(std::string_view(data, n)) ? n : 0;
    case Encoding::Gzip:
      switch (state->inflater.feed(std::string_view(data, n), deliverInflated, state)) {
        case GzipInflater::Result::Ok:
          return n;
        case GzipInflater::Result::Corrupt:
          state->stop = Stop::Corrupt;
          return 0;
        case GzipInflater::Result::Stopped:
          return 0;
      }
      return 0;
    case Encoding::Unknown:
      state->stop = Stop::Encoding;
      return 0;
  }
  return 0;
}

// Each response's head, line by line (one response per redirect): its Content-Encoding.
size_t HttpClient::State::onHeader(char* data, size_t size, size_t count, void* user) {
  auto* state = static_cast<State*>(user);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    state->encoding = Encoding::Identity;
  } else if (startsWithIgnoringCase(line, kContentEncoding)) {
    const std::string_view value = trimmed(line.substr(kContentEncoding.size()), kSpaces);
    if (value == "gzip" || value == "x-gzip") {
      state->encoding = Encoding::Gzip;
      state->inflater.reset();
    } else if (!value.empty() && value != "identity") {
      state->encoding = Encoding::Unknown;
      state->unknownEncoding = value;
    }
  }
  return size * count;
}

// The handshake's own limit runs from the moment a new connection's TCP handshake is seen to
// be done until the request can be sent: TLS, and a proxy's tunnel before it. libcurl keeps no
// time for that moment, so the sockets it opens are watched here; a reused connection opens
// none. libcurl calls this about once a second while it waits, and more often while data flows.
int HttpClient::State::onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* state = static_cast<State*>(user);
  if (state->ready || state->sockets.empty()) return 0;
  const Clock::time_point now = Clock::now();
  if (!state->connectedAt) {
    for (const curl_socket_t fd : state->sockets) {
      sockaddr_storage peer{};
      socklen_t size = sizeof peer;
      if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) == 0) {
        state->connectedAt = now;
        break;
      }
    }
    return 0;
  }
  if (now - *state->connectedAt < state->settings.tlsHandshakeTimeout) return 0;
  state->stop = Stop::Handshake;
  return 1;
}

int HttpClient::State::onSocket(void* user, curl_socket_t fd, curlsocktype purpose) {
  auto* state = static_cast<State*>(user);
  if (purpose == CURLSOCKTYPE_IPCXN) {
    ConnectionPool::instance().opened(fd);
    state->sockets.push_back(fd);
    state->ready = false;
    state->connectedAt.reset();
  }
  return CURL_SOCKOPT_OK;
}

// Called once the connection is ready, just before the request is sent: after the pause, so
// that a kept-alive connection is looked at in the very moment it is to carry the request.
// libcurl's own look at it came before the pause, and counts unread bytes as a sign of life. A
// connection that holds bytes no request asked for would hand them to this request as its
// response, and every later response to the request after it: the request is not sent, and
// libcurl closes a connection whose request a callback aborted.
int HttpClient::State::onReady(void* user, char* remoteIp, char*, int remotePort, int localPort) {
  auto* state = static_cast<State*>(user);
  state->ready = true;
  state->finishPause();
  const bool reused = state->sockets.empty();
  if (reused && remoteIp != nullptr &&
      ConnectionPool::instance().holdsUnsolicitedBytes(remoteIp, remotePort, localPort)) {
    state->stop = Stop::Unsolicited;
    return CURL_PREREQFUNC_ABORT;
  }
  return CURL_PREREQFUNC_OK;
}

std::string HttpClient::State::stopReason() const {
  switch (stop) {
    case Stop::TooLarge:
      return "response body exceeds the limit of " + std::to_string(settings.maxResponseBytes) +
             " bytes";
    case Stop::Deadline: {
      // The same words as libcurl's own time-out.
      curl_off_t received = 0;
      curl_off_t expected = -1;
      curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &received);
      curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
      std::string text = "Operation timed out after " + std::to_string(millisecondsSince(start)) +
                         " milliseconds with " + std::to_string(received);
      if (expected >= 0) text += " out of " + std::to_string(expected);
      return text + " bytes received";
    }
    case Stop::Corrupt:
      return "Error while processing content unencoding: " + inflater.error();
    case Stop::Encoding:
      return "Unrecognized content encoding type: " + unknownEncoding;
    case Stop::Handshake:
      return "TLS handshake timed out after " +
             std::to_string(settings.tlsHandshakeTimeout.count()) + " milliseconds";
    case Stop::Unsolicited:
      return "every kept-alive connection held a response that no request had asked for";
    default:
      return {};
  }
}

// What every request of this client shares, set once: libcurl keeps options across transfers.
void HttpClient::State::configureClient() {
  curl_easy_setopt(easy, CURLOPT_SHARE, ConnectionPool::instance().share());
  curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, ConnectionPool::onSocketClosed);
  curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, &ConnectionPool::instance());
  curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, std::string(kUserAgent).c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_2TLS);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(settings.connectTimeout.count()));
  curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(easy, CURLOPT_TCP_KEEPIDLE, kKeepAliveSeconds);
  curl_easy_setopt(easy, CURLOPT_TCP_KEEPINTVL, kKeepAliveSeconds);
  curl_easy_setopt(easy, CURLOPT_MAXCONNECTS, kMaxIdleConnections);
  curl_easy_setopt(easy, CURLOPT_MAXAGE_CONN, kIdleSeconds);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  trustRoots();
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, onSocket);
  curl_easy_setopt(easy, CURLOPT_SOCKOPTDATA, this);
  curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, onReady);
  curl_easy_setopt(easy, CURLOPT_PREREQDATA, this);
  curl_easy_setopt(easy, CURLOPT_NOPROXY, proxy.noProxy.c_str());
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBodyPiece);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
}

// Tells the pool whether the connection the last request opened, if it is kept, is multiplexed.
void HttpClient::State::rememberConnection() {
  curl_socket_t fd = CURL_SOCKET_BAD;
  long version = 0;
  if (curl_easy_getinfo(easy, CURLINFO_ACTIVESOCKET, &fd) != CURLE_OK || fd == CURL_SOCKET_BAD) {
    return;
  }
  curl_easy_getinfo(easy, CURLINFO_HTTP_VERSION, &version);
  ConnectionPool::instance().used(fd, version == CURL_HTTP_VERSION_2_0);
}

// The same roots for the exchange and for an https proxy, never libcurl's built-in defaults.
// libcurl copies every text and blob it is given.
void HttpClient::State::trustRoots() {
  const TrustedRoots roots = trustedRoots(settings);
  const char* file = roots.file.empty() ? nullptr : roots.file.c_str();
  for (const auto& [fileOption, directoryOption] :
       {std::pair{CURLOPT_CAINFO, CURLOPT_CAPATH},
        std::pair{CURLOPT_PROXY_CAINFO, CURLOPT_PROXY_CAPATH}}) {
    curl_easy_setopt(easy, fileOption, file);
    curl_easy_setopt(easy, directoryOption, roots.directory.c_str());
  }
  if (!roots.pem.empty()) {
    curl_blob blob{const_cast<char*>(roots.pem.data()), roots.pem.size(), CURL_BLOB_COPY};
    curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
    curl_easy_setopt(easy, CURLOPT_PROXY_CAINFO_BLOB, &blob);
  }
}

// What depends on the address and the deadline of this request.
void HttpClient::State::configureRequest(const std::string& url,
                                         std::chrono::milliseconds deadline) {
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  const bool isHttps = url.starts_with(kHttpsScheme);
  if (redirectsFromHttps != isHttps) {
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR,
                     isHttps ? kRedirectsFromHttps : kRedirectsFromHttp);
    redirectsFromHttps = isHttps;
  }
  limit = deadline.count() > 0 ? deadline : timeout;
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(limit.count()));

  // The proxy is set explicitly (an empty text means none), so that libcurl never consults the
  // environment itself: it would also honour ALL_PROXY and order the variables differently.
  // The proxy's login stays set on requests that go direct, where libcurl does not use it.
  const bool viaProxy = isHttps && !proxy.url.empty() && !reachedDirectly(proxy, url);
  if (throughProxy != viaProxy) {
    curl_easy_setopt(easy, CURLOPT_PROXY, viaProxy ? proxy.url.c_str() : "");
    // Only credentials that were given: empty ones would still send a Proxy-Authorization.
    if (viaProxy && (!proxy.user.empty() || !proxy.password.empty())) {
      curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, proxy.user.c_str());
      curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, proxy.password.c_str());
    }
    throughProxy = viaProxy;
  }
  errorText[0] = '\0';
}

HttpClient::HttpClient(const ExchangeSettings& settings, std::chrono::milliseconds timeout)
    : state_(std::make_unique<State>()) {
  state_->settings = settings;
  state_->timeout = timeout;
  if (state_->easy != nullptr) state_->configureClient();
}

HttpClient::~HttpClient() = default;
HttpClient::HttpClient(HttpClient&&) noexcept = default;

std::expected<long, std::string> HttpClient::get(const std::string& url, const BodySink& sink,
                                                 std::chrono::milliseconds deadline) {
  State& s = *state_;
  if (!s.proxy.error.empty()) return std::unexpected("GET " + url + ": " + s.proxy.error);
  if (s.easy == nullptr) return std::unexpected("GET " + url + ": cannot make an HTTP handle");
  s.configureRequest(url, deadline);
  s.sink = &sink;
  s.start = Clock::now();
  CURLcode code = CURLE_OK;
  // A connection refused before the request was sent is closed: the request goes again, on
  // another kept-alive connection or a new one, which is never refused.
  for (long tries = 0; tries <= kMaxIdleConnections; ++tries) {
    s.stop = State::Stop::None;
    s.encoding = State::Encoding::Identity;
    s.delivered = 0;
    s.sockets.clear();
    s.connectedAt.reset();
    s.ready = false;
    code = curl_easy_perform(s.easy);
    if (code != CURLE_ABORTED_BY_CALLBACK || s.stop != State::Stop::Unsolicited) break;
  }
  s.finishPause();  // when the request never got as far as being sent
  s.sink = nullptr;
  // What a connection carries is settled with its first response.
  if (!s.sockets.empty()) s.rememberConnection();
  long status = 0;
  curl_easy_getinfo(s.easy, CURLINFO_RESPONSE_CODE, &status);
  if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && s.stop == State::Stop::Sink)) {
    return status;
  }
  std::string reason = s.stopReason();
  if (reason.empty()) reason = s.errorText[0] != '\0' ? s.errorText : curl_easy_strerror(code);
  return std::unexpected("GET " + url + ": " + reason);
}

void HttpClient::pauseBeforeNextRequest(std::chrono::milliseconds duration) {
  State& s = *state_;
  if (s.settings.sleep) {
    s.settings.sleep(duration);
    return;
  }
  s.finishPause();
  s.pauseUntil = Clock::now() + duration;
}

void HttpClient::finishPause() { state_->finishPause(); }

}  // namespace brenvik
