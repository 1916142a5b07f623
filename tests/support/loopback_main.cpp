// brenvik_loopback: the sweep program pointed at a loopback fake exchange, for the benchmark and
// for tests that run whole sweeps. The product binary has no way to change the exchange's
// address; this one is built from the same run() and differs only in the exchange settings.
//
//   brenvik_loopback [--skip-sleeps] BASE_URL CA_FILE [brenvik flags...]
//
//   --skip-sleeps  the pacing and the waits between attempts return at once, so the benchmark
//                  can tell the program's own CPU time from what each wake-up costs the machine
//   BASE_URL       e.g. https://127.0.0.1:40123 (the first word that fake_exchange_server prints)
//   CA_FILE        a PEM file with one more CA to trust, or "-" for none (the second word)
//   flags          exactly those of brenvik (-out FILE, -shards N, -shard I, -max-symbols M, -h)
//
// Otherwise the waits and the pacing are real sleeps, as in brenvik. The program's name in
// messages and the help screen is "brenvik". The exit status is brenvik's; 2 when BASE_URL or
// CA_FILE is missing.
#include <chrono>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "driver/run.h"

namespace {

constexpr int kStatusUsage = 2;
constexpr std::string_view kNoCAFile = "-";
constexpr std::string_view kSkipSleeps = "--skip-sleeps";

}  // namespace

int main(int argc, char** argv) {
  brenvik::failWritesInsteadOfSignals();
  const brenvik::RunIO io = brenvik::standardIO();
  const bool skipSleeps = argc > 1 && argv[1] == kSkipSleeps;
  const int first = skipSleeps ? 2 : 1;  // BASE_URL
  if (argc < first + 2) {
    io.err << "usage: brenvik_loopback [--skip-sleeps] BASE_URL CA_FILE|- [brenvik flags...]\n";
    return kStatusUsage;
  }
  brenvik::ExchangeSettings settings;
  settings.baseURL = argv[first];
  if (argv[first + 1] != kNoCAFile) settings.extraCAFile = argv[first + 1];
  if (skipSleeps) settings.sleep = [](std::chrono::milliseconds) {};

  std::vector<std::string> args{"brenvik"};
  args.insert(args.end(), argv + first + 2, argv + argc);
  return brenvik::run(args, io, settings);
}
