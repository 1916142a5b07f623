#include "exchange/settings.h"

#include <thread>

namespace brenvik {

void pause(const ExchangeSettings& settings, std::chrono::milliseconds duration) {
  if (settings.sleep) {
    settings.sleep(duration);
  } else {
    std::this_thread::sleep_for(duration);
  }
}

}  // namespace brenvik
