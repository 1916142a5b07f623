// The command line: four flags, their parser, its messages and the help screen.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace brenvik {

struct Settings {
  int64_t shard = 0;
  int64_t shards = 1;
  std::string out = "sweep.jsonl";
  int64_t maxSymbols = 0;

  bool operator==(const Settings&) const = default;
};

// Why parsing ended without settings. status 0: help was asked for, message is the help
// screen. status 2: a bad command line, message is the error line, a line feed and the help
// screen. The message is the complete text for standard error.
struct FlagsStop {
  int status;
  std::string message;
};

// args excludes the program's name. Flags take one or two dashes and a value after '=' or as
// the next argument; parsing stops at the first non-flag or after a lone "--", and the rest is
// ignored. A flag given twice keeps its last value.
std::expected<Settings, FlagsStop> parseFlags(std::string_view programName,
                                              std::span<const std::string> args);

// "Usage of <programName>:" and two lines per flag, flags in name order.
std::string helpScreen(std::string_view programName);

// s in double quotes with backslash escapes for quotes, backslashes, control characters and
// bytes that are not well-formed UTF-8; every other character unchanged.
std::string quoteText(std::string_view s);

}  // namespace brenvik
