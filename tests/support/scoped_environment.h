// Environment variables that a test sets, cleared when it starts and put back as they were when
// it ends, so that neither the machine's settings nor another test's leak in.
#pragma once

#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace brenvik::testing {

class ScopedEnvironment {
 public:
  // Clears every variable in `names` for the life of the object.
  template <class Names>
  explicit ScopedEnvironment(const Names& names) {
    for (const char* name : names) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
      ::unsetenv(name);
    }
  }
  ScopedEnvironment(std::initializer_list<const char*> names)
      : ScopedEnvironment(std::vector<const char*>(names)) {}
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name, value->c_str(), 1);
      } else {
        ::unsetenv(name);
      }
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

}  // namespace brenvik::testing
