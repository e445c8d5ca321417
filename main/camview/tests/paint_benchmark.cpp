#include <benchmark/benchmark.h>
static void BM_X(benchmark::State& s){for(auto _:s){}}
BENCHMARK(BM_X);
