// A shell command run for what it prints: tests that drive Chromium, a whole sweep or a printed
// command through the shell read its standard output, and some its status.
#pragma once

#include <array>
#include <cstdio>
#include <string>

namespace brenvik::testing {

struct ShellOutput {
  int status = -1;  // as pclose() gives it: 0 when the command exited 0; -1 when it never ran
  std::string out;
};

inline ShellOutput runShell(const std::string& command) {
  ShellOutput result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  std::array<char, 65536> buffer;
  while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) {
    result.out.append(buffer.data(), n);
  }
  result.status = ::pclose(pipe);
  return result;
}

// What the command printed, whatever its status.
inline std::string capture(const std::string& command) { return runShell(command).out; }

}  // namespace brenvik::testing
