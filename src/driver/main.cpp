#include <string>
#include <vector>

#include "driver/run.h"

int main(int argc, char** argv) {
  brenvik::failWritesInsteadOfSignals();
  const brenvik::RunIO io = brenvik::standardIO();
  std::vector<std::string> args(argv, argv + argc);
  return brenvik::run(args, io, brenvik::ExchangeSettings{});
}
