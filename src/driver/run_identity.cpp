#include "driver/run_identity.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace brenvik {

std::string hostName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name) != 0) return {};
  name[HOST_NAME_MAX] = '\0';
  return name;
}

std::string localRfc3339(std::time_t when) {
  std::tm local{};
  if (::localtime_r(&when, &local) == nullptr) return {};
  char text[64];
  size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  const long offsetMinutes = local.tm_gmtoff / 60;
  if (offsetMinutes == 0) {
    std::snprintf(text + n, sizeof text - n, "Z");
  } else {
    const long a = std::labs(offsetMinutes);
    std::snprintf(text + n, sizeof text - n, "%c%02ld:%02ld", offsetMinutes < 0 ? '-' : '+', a / 60,
                  a % 60);
  }
  return text;
}

}  // namespace brenvik
