// Reads a file as lines, in large blocks, without holding more than a block and one line.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace brenvik::report {

// Called with each line (without its line feed) and its number, counted from 1. A last line
// without a line feed is passed too.
using LineSink = std::function<void(std::string_view line, int64_t number)>;

// Reads the file at `path`, or standard input when `path` is "-". On failure gives
// "<path>: <reason>"; lines before the failure have been passed already.
std::expected<void, std::string> forEachLine(const std::string& path, const LineSink& sink);

}  // namespace brenvik::report
