// The run's identity, copied into every row and into the summary so that the outputs of several
// copies and runs can be told apart and joined.
#pragma once

#include <ctime>
#include <string>

namespace brenvik {

struct RunIdentity {
  std::string runAt;  // local time, RFC 3339 to whole seconds
  std::string host;   // empty when the system cannot tell
};

// The machine's host name, or the empty text.
std::string hostName();

// `when` in local time as YYYY-MM-DDThh:mm:ss followed by +hh:mm, -hh:mm, or Z for offset zero.
std::string localRfc3339(std::time_t when);

}  // namespace brenvik
