// Str against std::string for the two things the program does most with
// texts: building them by appending pieces and formatting them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/base/str.h"

namespace {

// Pieces of the lengths names and path parts have, prepared once; the loops
// cycle through them so the cache does not flatter either side.
const std::vector<std::string>& Pieces() {
  // Built on the first call and shared afterwards. The length of 1024 is a power of two, so the
  // loops can wrap with & 1023. Words repeat every 8 entries and digits every 7: entry 5 is
  // "camera015" and entry 9 is "/2".
  static const std::vector<std::string> pieces = [] {
    std::vector<std::string> v;
    const char* words[] = {"shot", "/", "Tracker", "0042", ".exr", "camera01", "_", "plate_v3"};
    for (int i = 0; i < 1024; ++i) v.push_back(std::string(words[i % 8]) + std::to_string(i % 7));
    return v;
  }();
  return pieces;
}

// Twelve pieces in a row cover all eight words, at least 45 characters, so each text outgrows the
// inline storage of Str.
constexpr int kPiecesPerText = 12;

void BM_StrAppend(benchmark::State& state) {
  const auto& pieces = Pieces();
  // Runs on across iterations, so each text starts 12 pieces after the previous one.
  size_t at = 0;
  for (auto _ : state) {
    // Created inside the loop, so the time includes allocating and freeing the block.
    Str s;
    for (int i = 0; i < kPiecesPerText; ++i) s.Append(pieces[at++ & 1023].c_str());
    benchmark::DoNotOptimize(s.Text());
  }
}
BENCHMARK(BM_StrAppend);

void BM_StdStringAppend(benchmark::State& state) {
  const auto& pieces = Pieces();
  size_t at = 0;
  for (auto _ : state) {
    std::string s;
    // Appends from c_str() as the Str version does, so both sides must find the length of each
    // piece themselves.
    for (int i = 0; i < kPiecesPerText; ++i) s.append(pieces[at++ & 1023].c_str());
    benchmark::DoNotOptimize(s.data());
  }
}
BENCHMARK(BM_StdStringAppend);

void BM_StrAppendChar(benchmark::State& state) {
  // Entry 5 has 9 characters, so 16 rounds append 144, one at a time.
  const std::string& text = Pieces()[5];
  for (auto _ : state) {
    Str s;
    for (int r = 0; r < 16; ++r)
      for (char c : text) s.AppendChar(c);
    benchmark::DoNotOptimize(s.Text());
  }
}
BENCHMARK(BM_StrAppendChar);

void BM_StdStringAppendChar(benchmark::State& state) {
  const std::string& text = Pieces()[5];
  for (auto _ : state) {
    std::string s;
    for (int r = 0; r < 16; ++r)
      for (char c : text) s.push_back(c);
    benchmark::DoNotOptimize(s.data());
  }
}
BENCHMARK(BM_StdStringAppendChar);

// Each pass takes two neighbouring pieces and a number up to 4095, which fits the four digits of
// the format, so the text length depends on the pieces alone.
void BM_StrPrintf(benchmark::State& state) {
  const auto& pieces = Pieces();
  size_t at = 0;
  for (auto _ : state) {
    Str s;
    s.Printf("%s/%s.%04d%s", pieces[at & 1023].c_str(), pieces[(at + 1) & 1023].c_str(),
             static_cast<int>(at & 4095), ".exr");
    ++at;
    benchmark::DoNotOptimize(s.Text());
  }
}
BENCHMARK(BM_StrPrintf);

void BM_StdStringPrintf(benchmark::State& state) {
  const auto& pieces = Pieces();
  size_t at = 0;
  for (auto _ : state) {
    // Formats into a stack buffer of the same size as the limit of Str and then copies. The length
    // n can be used directly because the longest text, 9 + 1 + 9 + 1 + 4 + 4 = 28 characters,
    // fits.
    char buf[Str::kFormatMax];
    int n = std::snprintf(buf, sizeof buf, "%s/%s.%04d%s", pieces[at & 1023].c_str(),
                          pieces[(at + 1) & 1023].c_str(), static_cast<int>(at & 4095), ".exr");
    std::string s(buf, static_cast<size_t>(n));
    ++at;
    benchmark::DoNotOptimize(s.data());
  }
}
BENCHMARK(BM_StdStringPrintf);

}  // namespace
