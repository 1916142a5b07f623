#include <iostream>
#include <string>
#include <vector>

#include "report/report.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  std::vector<std::string> args(argv, argv + argc);
  return brenvik::report::runReport(args, std::cout, std::cerr);
}
