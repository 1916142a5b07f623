#include "driver/run_identity.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace brenvik {
namespace {

// Sets TZ (POSIX rules, so no time zone database is needed) for the life of the object.
class ZoneFor {
 public:
  explicit ZoneFor(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ZoneFor() {
    if (old_) {
      ::setenv("TZ", old_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::optional<std::string> old_;
};

TEST(RunIdentityTest, LocalTimeToWholeSecondsWithItsOffset) {
  const std::time_t when = 1'765'791'296;  // 2025-12-15T09:34:56Z
  struct Case {
    const char* zone;
    const char* text;
  };
  const Case kCases[] = {
      {"UTC0", "2025-12-15T09:34:56Z"},
      {"IST-5:30", "2025-12-15T15:04:56+05:30"},
      {"NST3:30", "2025-12-15T06:04:56-03:30"},
      {"XST11", "2025-12-14T22:34:56-11:00"},
  };
  for (const Case& c : kCases) {
    ZoneFor zone(c.zone);
    EXPECT_EQ(localRfc3339(when), c.text) << c.zone;
  }
}

}  // namespace
}  // namespace brenvik
