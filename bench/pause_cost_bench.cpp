// What one pause costs the processor on this machine, with nothing else to do: the program's own
// pause (the 80 ms after each download, and a 1 ms one for contrast) timed by the CPU time the
// process is charged per pause. On a virtual machine that figure is the price of letting the
// processor idle and waking it again, and every paced download pays it on top of its own work.
#include <benchmark/benchmark.h>

#include <chrono>

#include "exchange/settings.h"

namespace brenvik {
namespace {

void BM_Pause(benchmark::State& state) {
  const ExchangeSettings settings;  // no sleeper: real sleeps, as in a sweep
  const std::chrono::milliseconds duration(state.range(0));
  for (auto _ : state) pause(settings, duration);
}
BENCHMARK(BM_Pause)->Arg(80)->Iterations(40)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pause)->Arg(1)->Iterations(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace brenvik

BENCHMARK_MAIN();
