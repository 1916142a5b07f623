#include "driver/run.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <iostream>
#include <optional>
#include <vector>

#include "ascii.h"
#include "driver/flags.h"
#include "driver/intervals.h"
#include "driver/output_files.h"
#include "driver/records.h"
#include "driver/run_identity.h"
#include "driver/selection.h"
#include "driver/sweep.h"
#include "exchange/instruments.h"
#include "rows/json_text.h"

namespace brenvik {
namespace {

constexpr int kStatusOk = 0;
constexpr int kStatusOutputLost = 1;
constexpr int kStatusFailed = 2;
constexpr int kKeepFreedMemory = 32 << 20;
constexpr int kHeapGrowth = 1 << 20;

constexpr const char* kNullDevice = "/dev/null";

// The system's reason in the same lower-case form as the writer's messages.
std::string reason(int error) { return lowerFirst(std::strerror(error)); }

// Fills descriptor `fd` with /dev/null when it is closed. open() takes the lowest free
// descriptor, so filling 0, 1 and 2 in this order puts each where it belongs.
void occupyWhenClosed(int fd, int unusableMode) {
  if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) return;
  const int opened = ::open(kNullDevice, unusableMode);
  if (opened >= 0 && opened != fd) {
    ::dup2(opened, fd);
    ::close(opened);
  }
}

}  // namespace

RunIO standardIO() {
  occupyWhenClosed(STDIN_FILENO, O_WRONLY);
  occupyWhenClosed(STDOUT_FILENO, O_RDONLY);
  occupyWhenClosed(STDERR_FILENO, O_RDONLY);
  return RunIO{std::cout, std::cerr, ::isatty(STDERR_FILENO) ? STDERR_FILENO : -1};
}

int run(std::span<const std::string> args, RunIO io, const ExchangeSettings& settings) {
  // Every download frees and then allocates again the same hundred-odd kilobytes; by default
  // glibc returns them to the system each time and the next download faults them back in.
  ::mallopt(M_TRIM_THRESHOLD, kKeepFreedMemory);
  ::mallopt(M_TOP_PAD, kHeapGrowth);
  const std::string programName = args.empty() ? std::string("brenvik") : args[0];
  auto flags = parseFlags(programName, args.empty() ? args : args.subspan(1));
  if (!flags) {
    io.err << flags.error().message << std::flush;
    return flags.error().status;
  }
  // Two writers on one file would interleave rows and trades.
  const bool keepsTrades = !flags->trades.empty();
  const auto refuseTradesOnOut = [&] {
    const FlagsStop stop =
        invalidFlagValue(programName, "trades", flags->trades, "the same file as -out");
    io.err << stop.message << std::flush;
    return stop.status;
  };
  if (keepsTrades && sameOutputFile(flags->out, flags->trades)) return refuseTradesOnOut();

  const RunIdentity id{.runAt = localRfc3339(std::time(nullptr)), .host = hostName()};

  Exchange ex(settings);
  auto instruments = fetchInstruments(ex);
  if (!instruments) {
    io.err << "fetch instruments failed: " << instruments.error() << "\n" << std::flush;
    return kStatusFailed;
  }
  for (const std::string& unlisted : unlistedInstruments(*instruments, flags->instruments)) {
    io.err << "instrument " << quoteText(unlisted)
           << " skipped: not a live USDT-settled swap of the exchange\n";
  }
  io.err << std::flush;
  const std::vector<std::string> symbols = selectSymbols(*instruments, flags->shard, flags->shards,
                                                         flags->maxSymbols, flags->instruments);

  // Created only now: a run that cannot list the instruments leaves an old file as it was.
  const int fd = ::open(flags->out.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    io.err << "open " << flags->out << ": " << reason(errno) << "\n" << std::flush;
    return kStatusFailed;
  }
  JsonLineWriter writer(fd, flags->out);
  // The trade ledger is made by the same rules as the rows' file, just after it.
  const int tradesFd =
      keepsTrades ? ::open(flags->trades.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)
                  : -1;
  if (keepsTrades && tradesFd < 0) {
    io.err << "open " << flags->trades << ": " << reason(errno) << "\n" << std::flush;
    ::close(fd);
    return kStatusFailed;
  }
  if (keepsTrades && sameOpenFile(fd, tradesFd)) {
    ::close(fd);
    ::close(tradesFd);
    return refuseTradesOnOut();
  }
  std::optional<JsonLineWriter> tradeWriter;
  if (keepsTrades) tradeWriter.emplace(tradesFd, flags->trades);

  Summary summary{.RunAt = id.runAt,
                  .Host = id.host,
                  .Shard = flags->shard,
                  .Shards = flags->shards,
                  .Symbols = static_cast<int64_t>(symbols.size()),
                  .Output = flags->out};
  sweep(symbols, chooseIntervals(flags->intervals), id,
        {.rows = writer, .trades = tradeWriter ? &*tradeWriter : nullptr}, summary, ex,
        io.progressTerminal);
  summary.RealizedROI = round2(summary.RealizedROI);

  // Nothing the run made may be lost silently: each failure to write or close is named on
  // standard error after the summary, and the exit status says so.
  std::vector<std::string> lost;
  if (!writer.writeError().empty()) lost.push_back(writer.writeError());
  if (tradeWriter && !tradeWriter->writeError().empty()) lost.push_back(tradeWriter->writeError());
  auto text = encodeIndented(toJson(summary), "", "  ");
  errno = 0;
  io.out << (text ? *text : std::string()) << "\n" << std::flush;
  if (!io.out) {
    lost.push_back("write standard output: " + (errno != 0 ? reason(errno) : "failed"));
  }
  if (::close(fd) != 0) lost.push_back("close " + flags->out + ": " + reason(errno));
  if (keepsTrades && ::close(tradesFd) != 0) {
    lost.push_back("close " + flags->trades + ": " + reason(errno));
  }
  for (const std::string& message : lost) io.err << message << "\n";
  io.err << std::flush;
  return lost.empty() ? kStatusOk : kStatusOutputLost;
}

}  // namespace brenvik
