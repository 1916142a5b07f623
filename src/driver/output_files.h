// Telling whether two of the run's output files would be one file.
#pragma once

#include <string>

namespace brenvik {

// Whether paths `a` and `b` name the same file: the same text, one existing file under two
// names (hard or symbolic links, "./x" and "x"), or one place for a file not yet made.
bool sameOutputFile(const std::string& a, const std::string& b);

// Whether open descriptors `a` and `b` are one file, as a last check after creating both: a
// symbolic link to a file not yet made only resolves once the file exists.
bool sameOpenFile(int a, int b);

}  // namespace brenvik
