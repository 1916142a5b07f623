// How far the sweep has come, for a person watching a terminal: one line on it, redrawn in
// place, and erased again before anything else is written there. Without a terminal the sweep
// shows nothing at all.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace brenvik {

class Progress {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // `terminal` is a terminal's descriptor, or -1 for none. The sweep has `instruments` to do,
  // `downloadsPerInstrument` downloads each.
  Progress(int terminal, int64_t instruments, int64_t downloadsPerInstrument,
           Clock now = std::chrono::steady_clock::now);

  // Shows the line as it stands at the start of the sweep.
  void start();
  // Counts one finished download; the line is redrawn at most a few times a second.
  void downloadDone(bool failed);
  // Erases the line, if one is shown; later calls draw it again.
  void clear();

  // The line's text: instruments done of the selection, downloads done and failed, the time
  // since start() and, once a download has finished, an estimate of the time left.
  std::string text() const;

 private:
  void draw();

  int terminal_;
  int64_t instruments_;
  int64_t downloadsPerInstrument_;
  Clock now_;
  std::chrono::steady_clock::time_point started_{};
  std::chrono::steady_clock::time_point lastDrawn_{};
  int64_t downloads_ = 0;
  int64_t failed_ = 0;
  bool shown_ = false;
  std::string buffer_;
};

}  // namespace brenvik
