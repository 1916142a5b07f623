// The report program's run, from the command line to the exit status. main() only wraps it,
// so that tests can run it in-process.
#pragma once

#include <ostream>
#include <span>
#include <string>

namespace brenvik::report {

// `args` holds the program's name as invoked, then its arguments. The tables go to `out`;
// malformed lines (as "FILE:LINE: reason") and other messages go to `err`. Exit statuses:
// 0 after a report (malformed lines included) or a request for help; 2 after a bad command
// line or when an input file cannot be read; 1 when the HTML page or the tables cannot be
// written.
int runReport(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace brenvik::report
