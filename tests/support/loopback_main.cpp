// brenvik_loopback: the sweep program pointed at a loopback fake exchange, for the benchmark and
// for tests that run whole sweeps. The product binary has no way to change the exchange's
// address; this one is built from the same run() and differs only in the exchange settings.
//
//   brenvik_loopback BASE_URL CA_FILE [brenvik flags...]
//
//   BASE_URL   e.g. https://127.0.0.1:40123 (the first word that fake_exchange_server prints)
//   CA_FILE    a PEM file with one more CA to trust, or "-" for none (the second word)
//   flags      exactly those of brenvik (-out FILE, -shards N, -shard I, -max-symbols M, -h)
//
// Waits between attempts and the pacing between downloads are real sleeps, as in brenvik; the
// program's name in messages and the help screen is "brenvik". The exit status is brenvik's;
// 2 when BASE_URL or CA_FILE is missing.
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "driver/run.h"

namespace {

constexpr int kStatusUsage = 2;
constexpr std::string_view kNoCAFile = "-";

}  // namespace

int main(int argc, char** argv) {
  const brenvik::RunIO io = brenvik::standardIO();
  if (argc < 3) {
    io.err << "usage: brenvik_loopback BASE_URL CA_FILE|- [brenvik flags...]\n";
    return kStatusUsage;
  }
  brenvik::ExchangeSettings settings;
  settings.baseURL = argv[1];
  if (argv[2] != kNoCAFile) settings.extraCAFile = argv[2];

  std::vector<std::string> args{"brenvik"};
  args.insert(args.end(), argv + 3, argv + argc);
  return brenvik::run(args, io, settings);
}
