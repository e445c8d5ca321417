// A text file of 200,000 short lines read through ReadBoundedLine, from the
// page cache: the reader's own cost a line, without what a caller makes of
// it. The counter "lines" gives the lines per iteration.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "core/base/boundedline.h"
#include "core/base/fileutil.h"
#include "testing/scratch.h"

namespace {

constexpr int kLines = 200000;

void ReadLines(benchmark::State& state) {
  const std::string path = ScratchPath("lines.txt");
  std::string text;
  for (int i = 0; i < kLines; ++i) text += std::to_string(i) + " 0.5 -2 Survey point " + std::to_string(i) + "\n";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  std::string line;
  for (auto _ : state) {
    FILE* f = OpenRegularFile(path.c_str());
    size_t bytes = 0;
    while (ReadBoundedLine(f, 259, &line) == LineRead::kLine) bytes += line.size();
    std::fclose(f);
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["lines"] = kLines;
  std::remove(path.c_str());
}

BENCHMARK(ReadLines)->Name("BoundedLine/ReadLines")->Unit(benchmark::kMillisecond);

}  // namespace
