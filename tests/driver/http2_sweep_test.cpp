// The exchange answers over HTTP/2. Here an HTTP/2 front (nghttpx, TLS with the test CA, h2 and
// http/1.1 offered) stands before the fake exchange, and whole sweeps through it must write
// exactly the rows and the summary of the same sweep over HTTP/1.1: on one connection, and
// when the front ends every connection after five requests (GOAWAY).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "candle_series.h"
#include "dead_port.h"
#include "driver/run.h"
#include "fake_exchange.h"
#include "loopback_listener.h"
#include "test_certificates.h"

namespace brenvik {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using testing::FakeExchange;

constexpr const char* kSearchPath[] = {"/usr/sbin", "/usr/local/sbin", "/usr/bin",
                                       "/usr/local/bin"};
constexpr milliseconds kStartupLimit{10'000};
constexpr milliseconds kPacing{80};
constexpr uint64_t kSeed = 11;
constexpr size_t kRequestsPerConnection = 5;
const std::vector<std::string> kInstruments{"AAA-USDT-SWAP", "BBB-USDT-SWAP"};
constexpr size_t kDownloads = 2 * 7;

std::string findNghttpx() {
  std::vector<std::string> dirs;
  if (const char* path = std::getenv("PATH")) {
    std::stringstream in(path);
    for (std::string dir; std::getline(in, dir, ':');) dirs.push_back(dir);
  }
  dirs.insert(dirs.end(), std::begin(kSearchPath), std::end(kSearchPath));
  for (const std::string& dir : dirs) {
    const std::string candidate = dir + "/nghttpx";
    if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// A loopback port that was free a moment ago.
int freePort() {
  const testing::DeadPort taken;
  return taken.port();
}

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// nghttpx on a loopback port, TLS with the test CA's server certificate, forwarding every
// request to a plain HTTP backend. Each request it served is in its access log.
class Http2Front {
 public:
  struct Served {
    std::string alpn;    // the protocol the client chose: "h2" or "http/1.1"
    std::string client;  // the client's port: one per connection
    std::string status;
  };

  Http2Front(const std::string& program, int backendPort, const fs::path& dir,
             std::vector<std::string> extra)
      : port_(freePort()), dir_(dir) {
    const testing::TestCertificates& certs = testing::testCertificates();
    std::vector<std::string> args{program,
                                  "--conf=/dev/null",
                                  "--single-process",
                                  "--no-ocsp",
                                  "--frontend=127.0.0.1," + std::to_string(port_),
                                  "--backend=127.0.0.1," + std::to_string(backendPort),
                                  "--errorlog-file=" + (dir / "error.log").string(),
                                  "--accesslog-file=" + accessLog().string(),
                                  "--accesslog-format=$alpn $remote_port $status"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(certs.serverKey);
    args.push_back(certs.serverCert);
    pid_ = ::fork();
    if (pid_ == 0) {
      // Its start-up notice goes to standard error before the error log is open.
      const int log = ::open((dir / "stderr.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(log, STDOUT_FILENO);
      ::dup2(log, STDERR_FILENO);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    const auto until = std::chrono::steady_clock::now() + kStartupLimit;
    while (std::chrono::steady_clock::now() < until) {
      if (const int fd = testing::connectLoopback(port_); fd >= 0) {
        ::close(fd);
        ready_ = true;
        break;
      }
      std::this_thread::sleep_for(milliseconds(20));
    }
  }
  ~Http2Front() { stop(); }

  bool ready() const { return ready_; }
  std::string baseURL() const { return "https://127.0.0.1:" + std::to_string(port_); }
  std::string errors() const {
    return readFile(dir_ / "stderr.log") + readFile(dir_ / "error.log");
  }

  // Stops the front, so that its log is complete, and reads the log.
  std::vector<Served> served() {
    stop();
    std::vector<Served> out;
    std::istringstream lines(readFile(accessLog()));
    for (std::string line; std::getline(lines, line);) {
      Served s;
      std::istringstream(line) >> s.alpn >> s.client >> s.status;
      out.push_back(s);
    }
    return out;
  }

 private:
  fs::path accessLog() const { return dir_ / "access.log"; }
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  int port_;
  fs::path dir_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

// The fake exchange's market: the instruments, and a deterministic series for every download.
testing::FakeResponse market(const testing::SeenRequest& req) {
  if (req.path == "/api/v5/public/instruments") {
    std::string list;
    for (const std::string& id : kInstruments) {
      list += (list.empty() ? "" : ",") + testing::instrumentJson(id);
    }
    return testing::respond(testing::okEnvelope("[" + list + "]"), 200, true);
  }
  const auto series =
      testing::candleSeries(kSeed, req.params.at("instId"), req.params.at("bar"), 300);
  return testing::respond(testing::okEnvelope(testing::candleRowsJson(series)), 200, true);
}

struct Sweep {
  std::string rows;
  std::string summary;
  std::vector<milliseconds> waits;
};

class Http2SweepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = findNghttpx();
    if (program_.empty()) GTEST_SKIP() << "nghttpx not found (Debian package nghttp2-proxy)";
    dir_ = fs::temp_directory_path() / ("brenvik-http2-test-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  // One whole sweep against `baseURL`, its rows written to the same file every time, so that
  // the summaries name the same output. The run's time stamp is the one thing that may differ
  // between two runs; it is replaced by a placeholder.
  Sweep sweep(const std::string& baseURL) {
    std::vector<milliseconds> waits;
    ExchangeSettings settings;
    settings.baseURL = baseURL;
    settings.extraCAFile = testing::testCertificates().caFile;
    settings.sleep = [&](milliseconds d) { waits.push_back(d); };
    const fs::path out = dir_ / "rows.jsonl";
    std::ostringstream summary, errors;
    const std::vector<std::string> args{"brenvik", "-out", out.string()};
    EXPECT_EQ(run(args, RunIO{summary, errors}, settings), 0) << errors.str();
    EXPECT_EQ(errors.str(), "");
    const std::regex runAt("(\"run_at\": ?\")[^\"]*\"");
    return {std::regex_replace(readFile(out), runAt, "$1RUN_AT\""),
            std::regex_replace(summary.str(), runAt, "$1RUN_AT\""), waits};
  }

  void expectSameSweep(const Sweep& got, const Sweep& reference) {
    EXPECT_EQ(got.rows, reference.rows);
    EXPECT_EQ(got.summary, reference.summary);
    // Only the pauses after successful downloads: no attempt was repeated.
    EXPECT_EQ(got.waits, std::vector<milliseconds>(kDownloads, kPacing));
  }

  std::string program_;
  fs::path dir_;
};

TEST_F(Http2SweepTest, SameRowsAndSummaryAsHttp1OnOneConnection) {
  FakeExchange direct(FakeExchange::Scheme::Https);
  direct.setHandler(market);
  const Sweep reference = sweep(direct.baseURL());
  ASSERT_NE(reference.rows.find("\"trades\""), std::string::npos);
  EXPECT_NE(reference.summary.find("\"failed\": 0,"), std::string::npos) << reference.summary;

  FakeExchange backend(FakeExchange::Scheme::Http);
  backend.setHandler(market);
  const int backendPort = std::stoi(backend.baseURL().substr(backend.baseURL().rfind(':') + 1));
  Http2Front front(program_, backendPort, dir_, {});
  ASSERT_TRUE(front.ready()) << front.errors();
  expectSameSweep(sweep(front.baseURL()), reference);

  const auto served = front.served();
  ASSERT_EQ(served.size(), 1 + kDownloads) << front.errors();
  std::set<std::string> connections;
  for (const auto& s : served) {
    EXPECT_EQ(s.alpn, "h2");
    EXPECT_EQ(s.status, "200");
    connections.insert(s.client);
  }
  EXPECT_EQ(connections.size(), 1u);
}

TEST_F(Http2SweepTest, GoawayAfterFiveRequestsLosesNoDownload) {
  FakeExchange direct(FakeExchange::Scheme::Https);
  direct.setHandler(market);
  const Sweep reference = sweep(direct.baseURL());

  FakeExchange backend(FakeExchange::Scheme::Http);
  backend.setHandler(market);
  const int backendPort = std::stoi(backend.baseURL().substr(backend.baseURL().rfind(':') + 1));
  Http2Front front(program_, backendPort, dir_,
                   {"--frontend-max-requests=" + std::to_string(kRequestsPerConnection)});
  ASSERT_TRUE(front.ready()) << front.errors();
  expectSameSweep(sweep(front.baseURL()), reference);

  const auto served = front.served();
  ASSERT_EQ(served.size(), 1 + kDownloads) << front.errors();
  std::map<std::string, size_t> perConnection;
  for (const auto& s : served) {
    EXPECT_EQ(s.alpn, "h2");
    EXPECT_EQ(s.status, "200");
    ++perConnection[s.client];
  }
  // Every connection was ended after its fifth request, and the next request went on a new one.
  EXPECT_EQ(perConnection.size(),
            (served.size() + kRequestsPerConnection - 1) / kRequestsPerConnection);
  for (const auto& [client, requests] : perConnection) {
    EXPECT_LE(requests, kRequestsPerConnection) << client;
  }
}

}  // namespace
}  // namespace brenvik
