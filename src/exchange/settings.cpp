#include "exchange/settings.h"

#include <sys/prctl.h>

#include <thread>

namespace brenvik {
namespace {

// The kernel may end a sleep up to its timer slack late (50 us by default) to batch wake-ups.
// The pacing is measured in its own length, so the pause asks for the least slack instead.
constexpr unsigned long kPauseTimerSlackNanoseconds = 1;

}  // namespace

void pause(const ExchangeSettings& settings, std::chrono::milliseconds duration) {
  if (settings.sleep) {
    settings.sleep(duration);
    return;
  }
  sleepUntil(std::chrono::steady_clock::now() + duration);
}

void sleepUntil(std::chrono::steady_clock::time_point until) {
  ::prctl(PR_SET_TIMERSLACK, kPauseTimerSlackNanoseconds);
  std::this_thread::sleep_until(until);
}

}  // namespace brenvik
