// The sweep's help screen as a user sees it, byte for byte, written out once for every test
// and fuzz target that compares with it (the program's own text is built from its flag table).
#pragma once

#include <string>
#include <string_view>

namespace brenvik::testing {

// The help screen of the program invoked as `program`.
inline std::string expectedHelp(std::string_view program) {
  return "Usage of " + std::string(program) +
         ":\n"
         "  -instruments string\n"
         "    \tinstrument ids to sweep, comma-separated, empty all\n"
         "  -intervals string\n"
         "    \tbar sizes to sweep (1m,3m,5m,15m,30m,1h,2h), comma-separated, empty all\n"
         "  -max-symbols int\n"
         "    \tmax symbols per worker, 0 all shard\n"
         "  -out string\n"
         "    \toutput jsonl (default \"sweep.jsonl\")\n"
         "  -shard int\n"
         "    \tshard index\n"
         "  -shards int\n"
         "    \ttotal shards (default 1)\n"
         "  -trades string\n"
         "    \ttrade ledger jsonl, one line per closed trade, empty none\n";
}

}  // namespace brenvik::testing
