#include <iostream>
#include <string>
#include <vector>

#include "driver/run.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  brenvik::RunIO io{std::cout, std::cerr};
  return brenvik::run(args, io, brenvik::ExchangeSettings{});
}
