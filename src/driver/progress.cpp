#include "driver/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace brenvik {
namespace {

// Often enough to look alive, rarely enough to cost nothing next to a download.
constexpr std::chrono::milliseconds kRedrawEvery{250};
// Back to the start of the line, then erase from there to its end.
constexpr std::string_view kReturn = "\r";
constexpr std::string_view kEraseToEnd = "\x1b[K";
// The terminal type that promises no control codes beyond the carriage return.
constexpr std::string_view kDumbTerminal = "dumb";

// m:ss, or h:mm:ss from an hour on.
std::string clockText(std::chrono::steady_clock::duration d) {
  const int64_t total = std::chrono::duration_cast<std::chrono::seconds>(d).count();
  char text[32];
  if (total >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(total / 3600),
                  static_cast<long long>(total / 60 % 60), static_cast<long long>(total % 60));
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(total / 60),
                  static_cast<long long>(total % 60));
  }
  return text;
}

// Writes all of `bytes`; false when the terminal cannot take them.
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

Progress::Redraw Progress::redrawFor(const char* term) {
  return term == nullptr || *term == '\0' || term == kDumbTerminal ? Redraw::Blanks
                                                                   : Redraw::EraseCode;
}

Progress::Progress(int terminal, int64_t instruments, int64_t downloadsPerInstrument, Clock now,
                   Redraw redraw)
    : terminal_(terminal),
      instruments_(instruments),
      downloadsPerInstrument_(downloadsPerInstrument),
      now_(std::move(now)),
      redraw_(redraw) {}

void Progress::start() {
  if (terminal_ < 0) return;
  started_ = now_();
  draw();
}

void Progress::downloadDone(bool failed) {
  ++downloads_;
  if (failed) ++failed_;
  if (terminal_ < 0) return;
  if (now_() - lastDrawn_ >= kRedrawEvery) draw();
}

void Progress::clear() {
  if (terminal_ < 0 || !shown_) return;
  shown_ = false;
  buffer_.assign(kReturn);
  if (redraw_ == Redraw::EraseCode) {
    buffer_.append(kEraseToEnd);
  } else {
    buffer_.append(shownLength_, ' ').append(kReturn);
  }
  shownLength_ = 0;
  if (!writeAll(terminal_, buffer_)) terminal_ = -1;
}

std::string Progress::text() const {
  const auto elapsed = now_() - started_;
  const int64_t perInstrument = downloadsPerInstrument_ > 0 ? downloadsPerInstrument_ : 1;
  std::string line = "brenvik: instruments " + std::to_string(downloads_ / perInstrument) + "/" +
                     std::to_string(instruments_) + ", downloads " + std::to_string(downloads_) +
                     " (" + std::to_string(failed_) + " failed), elapsed " + clockText(elapsed);
  if (downloads_ > 0) {
    const int64_t left = instruments_ * perInstrument - downloads_;
    line += ", about " + clockText(elapsed * left / downloads_) + " left";
  }
  return line;
}

void Progress::draw() {
  lastDrawn_ = now_();
  std::string line = text();
  // A line longer than the terminal is wide would wrap, and the next redraw could then erase
  // only its last part.
  winsize size{};
  if (::ioctl(terminal_, TIOCGWINSZ, &size) == 0 && size.ws_col > 1 && line.size() >= size.ws_col) {
    line.resize(size.ws_col - 1u);
  }
  buffer_.assign(kReturn);
  buffer_.append(line);
  if (redraw_ == Redraw::EraseCode) {
    buffer_.append(kEraseToEnd);
  } else if (line.size() < shownLength_) {
    buffer_.append(shownLength_ - line.size(), ' ');
  }
  shown_ = true;
  shownLength_ = line.size();
  if (!writeAll(terminal_, buffer_)) terminal_ = -1;  // a terminal gone: stop drawing
}

}  // namespace brenvik
