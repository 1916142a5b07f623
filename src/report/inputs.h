// The report's files: every input opened before any is read, and the page checked against
// them before anything is read, then written whole or not at all.
#pragma once

#include <sys/stat.h>

#include <expected>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace brenvik::report {

// An input opened for reading: a file, or standard input for "-".
class Input {
 public:
  Input(std::string path, int fd, struct stat st) : path_(std::move(path)), fd_(fd), stat_(st) {}
  ~Input();
  Input(Input&& other) noexcept;
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;
  Input& operator=(Input&&) = delete;

  const std::string& path() const { return path_; }
  int fd() const { return fd_; }
  const struct stat& status() const { return stat_; }

 private:
  std::string path_;
  int fd_;
  struct stat stat_;
};

// Opens every input; the first that cannot be opened, or is a directory, gives
// "PATH: reason" and none is kept open.
std::expected<std::vector<Input>, std::string> openInputs(const std::vector<std::string>& paths);

// Refuses a page path that names one of the inputs (also through a link) or an existing file
// that is not a page: the name of the page forgotten on the command line must not cost a
// sweep's rows.
std::expected<void, std::string> checkPagePath(const std::string& page,
                                               const std::vector<Input>& inputs);

// Writes the page to a temporary file beside `path` and renames it into place once it is
// whole; on failure `path` is untouched and the error is "write PATH: reason".
std::expected<void, std::string> writeWhole(const std::string& path,
                                            const std::function<void(std::ostream&)>& write);

}  // namespace brenvik::report
