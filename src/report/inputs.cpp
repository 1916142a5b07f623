#include "report/inputs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace brenvik::report {
namespace {

// The start of every page the report writes; an existing file that starts otherwise is not
// one of its pages.
constexpr std::string_view kPageStart = "<!DOCTYPE html>";
constexpr mode_t kPageMode = 0666;  // less the umask, as for any file a program creates

std::string failure(const std::string& path, int err) { return path + ": " + std::strerror(err); }

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

Input::~Input() {
  if (fd_ > STDIN_FILENO) ::close(fd_);
}

Input::Input(Input&& other) noexcept
    : path_(std::move(other.path_)), fd_(other.fd_), stat_(other.stat_) {
  other.fd_ = -1;
}

std::expected<std::vector<Input>, std::string> openInputs(const std::vector<std::string>& paths) {
  std::vector<Input> inputs;
  inputs.reserve(paths.size());
  for (const std::string& path : paths) {
    const bool standardInput = path == "-";
    const int fd = standardInput ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(failure(path, errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
      const int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
      if (!standardInput) ::close(fd);
      return std::unexpected(failure(path, err));
    }
    inputs.emplace_back(path, fd, st);
  }
  return inputs;
}

std::expected<void, std::string> checkPagePath(const std::string& page,
                                               const std::vector<Input>& inputs) {
  struct stat st {};
  if (::stat(page.c_str(), &st) != 0) return {};  // a new file
  for (const Input& input : inputs) {
    if (sameFile(st, input.status())) {
      return std::unexpected("--html " + page + ": is the input " + input.path() +
                             "; refusing to write the page over it");
    }
  }
  if (!S_ISREG(st.st_mode)) {
    return std::unexpected("--html " + page + ": not a regular file");
  }
  std::ifstream existing(page, std::ios::binary);
  std::string start(kPageStart.size(), '\0');
  existing.read(start.data(), static_cast<std::streamsize>(start.size()));
  start.resize(static_cast<std::size_t>(existing.gcount()));
  if (!start.empty() && start != kPageStart) {
    return std::unexpected("--html " + page +
                           ": exists and is not a page of this report; refusing to replace it "
                           "(remove it first, or name another file)");
  }
  return {};
}

std::expected<void, std::string> writeWhole(const std::string& path,
                                            const std::function<void(std::ostream&)>& write) {
  const std::size_t slash = path.rfind('/');
  std::string temporary = directoryOf(path) + "/." +
                          (slash == std::string::npos ? path : path.substr(slash + 1)) + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return std::unexpected("write " + path + ": " + std::strerror(errno));
  const mode_t mask = ::umask(0);
  ::umask(mask);
  int err = ::fchmod(fd, kPageMode & ~mask) == 0 ? 0 : errno;
  ::close(fd);
  if (err == 0) {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (out) write(out);
    if (out) out.close();
    if (!out) err = errno != 0 ? errno : EIO;
  }
  if (err == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(temporary.c_str());
    return std::unexpected("write " + path + ": " + std::strerror(err));
  }
  return {};
}

}  // namespace brenvik::report
