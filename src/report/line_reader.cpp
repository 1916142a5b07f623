#include "report/line_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace brenvik::report {
namespace {

constexpr std::size_t kBlockSize = std::size_t{1} << 20;

std::string failure(const std::string& path, int err) { return path + ": " + std::strerror(err); }

// Passes every complete line of buf[0, end) to the sink, then moves the unfinished tail to
// the front of the buffer and returns its length.
std::size_t passLines(std::vector<char>& buf, std::size_t end, int64_t& number,
                      const LineSink& sink) {
  std::size_t start = 0;
  while (const void* nl = std::memchr(buf.data() + start, '\n', end - start)) {
    const auto pos = static_cast<std::size_t>(static_cast<const char*>(nl) - buf.data());
    sink(std::string_view(buf.data() + start, pos - start), ++number);
    start = pos + 1;
  }
  std::memmove(buf.data(), buf.data() + start, end - start);
  return end - start;
}

}  // namespace

std::expected<void, std::string> forEachLine(const std::string& path, const LineSink& sink) {
  const bool stdinput = path == "-";
  const int fd = stdinput ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(failure(path, errno));
  if (!stdinput) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);

  std::vector<char> buf(kBlockSize);
  std::size_t filled = 0;
  int64_t number = 0;
  std::string error;
  for (;;) {
    if (filled == buf.size()) buf.resize(buf.size() * 2);  // a line longer than the buffer
    const ssize_t n = ::read(fd, buf.data() + filled, buf.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = failure(path, errno);
      break;
    }
    if (n == 0) break;
    filled = passLines(buf, filled + static_cast<std::size_t>(n), number, sink);
  }
  if (error.empty() && filled > 0) sink(std::string_view(buf.data(), filled), ++number);
  if (!stdinput) ::close(fd);
  if (!error.empty()) return std::unexpected(error);
  return {};
}

}  // namespace brenvik::report
