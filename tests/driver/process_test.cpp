// The sweep as a process of its own, started the way users start it, against the fake exchange:
// what only a real process shows, such as standard descriptors that were closed at start-up or
// a file that cannot grow.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "candle_series.h"
#include "fake_exchange.h"

extern char** environ;

namespace brenvik {
namespace {

namespace fs = std::filesystem;
using testing::FakeExchange;

constexpr auto kLongestRun = std::chrono::seconds(60);
constexpr uint64_t kSeed = 3;

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Where standard error leads.
enum class Err { kFile, kPipe, kTerminal };

// How brenvik_loopback is started.
struct Launch {
  std::vector<std::string> flags;
  std::vector<int> closed;               // standard descriptors it starts without
  rlim_t fileSizeLimit = RLIM_INFINITY;  // the most bytes any file of it may hold
  Err err = Err::kFile;
  std::string term = "xterm";  // TERM; empty: unset
};

struct Ended {
  int status = -1;
  std::string out;
  std::string err;  // what reached standard error
};

// Standard input is /dev/null, standard output a file and standard error a file, a pipe or a
// pseudo-terminal of 100 columns, before the descriptors in `closed` are closed.
class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("brenvik-process-test-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    fake_.setHandler([](const testing::SeenRequest& req) {
      if (req.path == "/api/v5/public/instruments") {
        return testing::respond(testing::okEnvelope("[" + testing::instrumentJson("AAA-USDT-SWAP") +
                                                    "," + testing::instrumentJson("BBB-USDT-SWAP") +
                                                    "]"));
      }
      return testing::respond(testing::okEnvelope(testing::candleRowsJson(testing::candleSeries(
                                  kSeed, req.params.at("instId"), req.params.at("bar"), 300))),
                              200, true);
    });
  }
  void TearDown() override { fs::remove_all(dir_); }

  Ended run(const Launch& launch) {
    const std::string outPath = (dir_ / "stdout").string();
    const std::string errPath = (dir_ / "stderr").string();
    std::vector<std::string> args{BRENVIK_LOOPBACK, fake_.baseURL(), "-"};
    args.insert(args.end(), launch.flags.begin(), launch.flags.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
      if (!std::string_view(*e).starts_with("TERM=")) environment.emplace_back(*e);
    }
    if (!launch.term.empty()) environment.push_back("TERM=" + launch.term);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    int readEnd = -1, writeEnd = -1;  // of the terminal or the pipe
    if (launch.err == Err::kTerminal) {
      winsize size{.ws_row = 24, .ws_col = 100, .ws_xpixel = 0, .ws_ypixel = 0};
      EXPECT_EQ(::openpty(&readEnd, &writeEnd, nullptr, nullptr, &size), 0);
      termios raw{};
      ::tcgetattr(writeEnd, &raw);
      ::cfmakeraw(&raw);  // the bytes exactly as written, no line feed turned into CR LF
      ::tcsetattr(writeEnd, TCSANOW, &raw);
    } else if (launch.err == Err::kPipe) {
      int fds[2];
      EXPECT_EQ(::pipe(fds), 0);
      readEnd = fds[0];
      writeEnd = fds[1];
    }
    const pid_t pid = ::fork();
    if (pid == 0) {  // only async-signal-safe calls from here to exec
      const int in = ::open("/dev/null", O_RDONLY);
      const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int err = launch.err != Err::kFile
                          ? writeEnd
                          : ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (in < 0 || out < 0 || err < 0) ::_exit(127);
      ::dup2(in, 0);
      ::dup2(out, 1);
      ::dup2(err, 2);
      for (int fd = 3; fd < 64; ++fd) ::close(fd);
      for (int fd : launch.closed) ::close(fd);
      const rlimit limit{launch.fileSizeLimit, RLIM_INFINITY};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      // As a shell or a batch scheduler starts it: the program must keep these from ending it.
      ::signal(SIGXFSZ, SIG_DFL);
      ::signal(SIGPIPE, SIG_DFL);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    Ended ended;
    if (launch.err != Err::kFile) {
      ::close(writeEnd);
      ended.err = readUntilClosed(readEnd, pid);
      ::close(readEnd);
    }
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    ended.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    ended.out = readFile(outPath);
    if (launch.err == Err::kFile) ended.err = readFile(errPath);
    return ended;
  }

  // Everything written to the terminal or pipe until the program has closed it by ending.
  static std::string readUntilClosed(int master, pid_t pid) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + kLongestRun;
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{.fd = master, .events = POLLIN, .revents = 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) return text;  // end of the pipe, or EIO: the terminal's last holder has gone
      text.append(buffer, static_cast<size_t>(n));
    }
    ::kill(pid, SIGKILL);
    ADD_FAILURE() << "the program did not end";
    return text;
  }

  fs::path dir_;
  FakeExchange fake_;
};

// Every line of the output file a whole row; `count` of them.
void expectWholeRows(const std::string& file, size_t count) {
  ASSERT_TRUE(file.empty() || file.back() == '\n') << file.substr(file.size() - 60);
  const auto rows = lines(file);
  EXPECT_EQ(rows.size(), count);
  for (const std::string& row : rows) {
    EXPECT_TRUE(row.starts_with("{\"run_at\":\"") && row.ends_with("}}")) << row;
  }
}

TEST_F(ProcessTest, ClosedStandardDescriptorsAreNeverReused) {
  // Whatever the program opens (the output file, sockets, the HTTP library's own descriptors)
  // must not take the place of a closed standard descriptor, or the summary and messages would
  // land in it; a summary that cannot reach standard output is reported like a failed write.
  struct Case {
    std::vector<int> closed;
    int status;
    bool summary;  // on standard output
    std::string err;
  };
  const Case kCases[] = {
      {{1}, 1, false, "write standard output: bad file descriptor\n"},
      {{0, 1}, 1, false, "write standard output: bad file descriptor\n"},
      {{0, 1, 2}, 1, false, ""},
      {{0}, 0, true, ""},
      {{2}, 0, true, ""},
      {{0, 2}, 0, true, ""},
  };
  const fs::path rows = dir_ / "rows.jsonl";
  for (const Case& c : kCases) {
    std::string name = "closed:";
    for (int fd : c.closed) name += " " + std::to_string(fd);
    SCOPED_TRACE(name);
    const Ended e =
        run({.flags = {"-out", rows.string(), "-max-symbols", "1"}, .closed = c.closed});
    EXPECT_EQ(e.status, c.status);
    EXPECT_EQ(e.err, c.err);
    if (c.summary) {
      EXPECT_TRUE(e.out.starts_with("{\n  \"run_at\": ")) << e.out;
      EXPECT_NE(e.out.find("\n  \"combos\": 112,\n"), std::string::npos) << e.out;
    } else {
      EXPECT_EQ(e.out, "");
    }
    expectWholeRows(readFile(rows), 112);
  }
}

TEST_F(ProcessTest, AFileThatFillsUpKeepsWholeRowsOnly) {
  const fs::path rows = dir_ / "rows.jsonl";
  const Ended e = run(
      {.flags = {"-out", rows.string(), "-max-symbols", "1"}, .closed = {}, .fileSizeLimit = 2000});
  EXPECT_EQ(e.status, 1);
  EXPECT_EQ(e.err, "write " + rows.string() + ": file too large\n");
  // The sweep goes on to its end and counts every row.
  EXPECT_NE(e.out.find("\n  \"combos\": 112,\n"), std::string::npos) << e.out;
  const std::string file = readFile(rows);
  EXPECT_LE(file.size(), 2000u);
  EXPECT_GT(file.size(), 1500u) << "no more than the one row that did not fit is missing";
  expectWholeRows(file, lines(file).size());
}

// A FIFO whose reader leaves early: the next write fails as any write to a pipe without a
// reader does, and the run reports it, instead of waiting for ever on a FIFO it reads itself.
TEST_F(ProcessTest, AFifoWhoseReaderLeavesEndsInAWriteError) {
  constexpr size_t kReadBeforeLeaving = 4096;  // the rows of the run are many times more
  const fs::path fifo = dir_ / "rows.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string taken;
  std::thread reader([&] {
    const int fd = ::open(fifo.c_str(), O_RDONLY);
    char buffer[kReadBeforeLeaving];
    const ssize_t n = fd >= 0 ? ::read(fd, buffer, sizeof buffer) : -1;
    if (n > 0) taken.assign(buffer, static_cast<size_t>(n));
    if (fd >= 0) ::close(fd);
  });
  const Ended e = run({.flags = {"-out", fifo.string()}, .closed = {}, .err = Err::kPipe});
  reader.join();
  EXPECT_EQ(e.status, 1);
  EXPECT_EQ(e.err, "write " + fifo.string() + ": broken pipe\n");
  EXPECT_NE(e.out.find("\n  \"combos\": 224,\n"), std::string::npos) << e.out;
  EXPECT_TRUE(taken.starts_with("{\"run_at\":\"")) << taken;
}

// The rows without their time stamp, which differs from run to run.
std::string withoutRunAt(const std::string& rows) {
  return std::regex_replace(rows, std::regex(R"("run_at":"[^"]*")"), "");
}

TEST_F(ProcessTest, ProgressOnATerminalOnly) {
  const fs::path piped = dir_ / "piped.jsonl";
  const fs::path shown = dir_ / "shown.jsonl";
  const Ended withPipe = run({.flags = {"-out", piped.string()}, .closed = {}, .err = Err::kPipe});
  const Ended onTerminal =
      run({.flags = {"-out", shown.string()}, .closed = {}, .err = Err::kTerminal});

  // Not a byte more when standard error is no terminal.
  EXPECT_EQ(withPipe.status, 0);
  EXPECT_EQ(withPipe.err, "");

  // On a terminal: one line redrawn in place, each drawing from the start of the line with the
  // rest of it erased, and the line erased at the end.
  EXPECT_EQ(onTerminal.status, 0);
  const std::string& err = onTerminal.err;
  const std::string kErase = "\x1b[K";
  ASSERT_TRUE(err.starts_with("\r") && err.ends_with("\r" + kErase)) << err;
  const std::regex line(
      R"(brenvik: instruments (\d)/2, downloads (\d+) \((\d+) failed\), elapsed \d+:\d\d)"
      R"((, about \d+:\d\d left)?)");
  std::vector<int> downloads;
  std::istringstream drawings(err.substr(1, err.size() - 1 - 1 - kErase.size()));
  for (std::string drawing; std::getline(drawings, drawing, '\r');) {
    ASSERT_TRUE(drawing.ends_with(kErase)) << drawing;
    drawing.resize(drawing.size() - kErase.size());
    std::smatch m;
    ASSERT_TRUE(std::regex_match(drawing, m, line)) << drawing;
    EXPECT_EQ(std::stoi(m[1]), std::stoi(m[2]) / 7) << drawing;
    EXPECT_EQ(m[3], "0") << drawing;
    EXPECT_EQ(m[4].matched, std::stoi(m[2]) > 0) << drawing;
    downloads.push_back(std::stoi(m[2]));
  }
  ASSERT_GE(downloads.size(), 2u) << err;
  EXPECT_EQ(downloads.front(), 0);
  EXPECT_TRUE(std::is_sorted(downloads.begin(), downloads.end())) << err;

  // Rows and summary the same either way.
  EXPECT_EQ(withoutRunAt(readFile(shown)), withoutRunAt(readFile(piped)));
  expectWholeRows(readFile(shown), 2 * 7 * 16);
  const auto comparable = [](std::string summary, const fs::path& out) {
    summary = std::regex_replace(summary, std::regex(R"("run_at": "[^"]*")"), "");
    return summary.replace(summary.find(out.string()), out.string().size(), "OUT");
  };
  EXPECT_EQ(comparable(onTerminal.out, shown), comparable(withPipe.out, piped));
  EXPECT_NE(onTerminal.out.find("\n  \"combos\": 224,\n"), std::string::npos) << onTerminal.out;
}

// A terminal whose type is unknown or "dumb" gets no control code but the carriage return: each
// drawing starts at the start of the line, and the line is erased with blanks.
TEST_F(ProcessTest, ProgressWithoutEscapeCodesOnAPlainTerminal) {
  for (const std::string term : {"dumb", ""}) {
    const fs::path rows = dir_ / "plain.jsonl";
    const Ended e =
        run({.flags = {"-out", rows.string()}, .closed = {}, .err = Err::kTerminal, .term = term});
    EXPECT_EQ(e.status, 0) << term;
    const std::string& err = e.err;
    EXPECT_EQ(err.find('\x1b'), std::string::npos) << term << ": " << err;
    ASSERT_TRUE(err.starts_with("\rbrenvik: instruments 0/2, downloads 0 (0 failed)")) << err;
    const size_t lastReturn = err.rfind('\r', err.size() - 2);
    ASSERT_NE(lastReturn, std::string::npos) << err;
    const std::string erased = err.substr(lastReturn);
    EXPECT_EQ(erased, "\r" + std::string(erased.size() - 2, ' ') + "\r") << term;
    EXPECT_GT(erased.size(), 40u) << term;
    EXPECT_NE(e.out.find("\n  \"combos\": 224,\n"), std::string::npos) << e.out;
  }
}

}  // namespace
}  // namespace brenvik
