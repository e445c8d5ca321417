// The atom dictionary beside an std::unordered_set<std::string> interner
// (making new atoms, and finding existing ones), and the tokenizer beside
// ICU's word break iterator over the same 1 MB command file, in one run.
#include <benchmark/benchmark.h>
#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <memory>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "assistant/engine/world.h"
#include "assistant/procs/atom.h"

namespace {

// Word-like texts of 3 to 12 letters, all different.
std::vector<std::string> Texts(size_t n) {
  // Seeded by n, so equal sizes give equal texts: DictMake and SetMake work on the same input, and
  // so do DictFind and SetFind.
  std::mt19937 rng(static_cast<unsigned>(n));
  std::vector<std::string> out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    std::string t;
    for (int k = 3 + static_cast<int>(rng() % 10); k > 0; --k) t += static_cast<char>('a' + rng() % 26);
    // The letters hold no digits, so the digits at the end are exactly i and no two texts can be
    // equal, even when the random letters repeat: "abc" drawn at 0 and at 7 becomes "abc0" and
    // "abc7".
    t += std::to_string(i);
    out.push_back(t);
  }
  return out;
}

// The dictionary is built anew in each iteration, so no text is found from an earlier pass. Its
// construction, its destruction and the lookup of "@word" are therefore timed too, as the set's
// construction and destruction are in SetMake.
void DictMake(benchmark::State& state) {
  const auto texts = Texts(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    RCLDict dict;
    RCLAtom* kind = dict.Find("@word", nullptr);
    for (const std::string& t : texts) benchmark::DoNotOptimize(dict.Find(t.c_str(), static_cast<int>(t.size()), kind));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void SetMake(benchmark::State& state) {
  const auto texts = Texts(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    std::unordered_set<std::string> set;
    // The address of the stored string plays the part of the atom pointer: equal texts would give
    // the same address.
    for (const std::string& t : texts) benchmark::DoNotOptimize(&*set.emplace(t).first);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void DictFind(benchmark::State& state) {
  auto texts = Texts(static_cast<size_t>(state.range(0)));
  RCLDict dict;
  RCLAtom* kind = dict.Find("@word", nullptr);
  // Filled before the timed loop, so the lookups there meet only texts that are already present.
  for (const std::string& t : texts) dict.Find(t.c_str(), static_cast<int>(t.size()), kind);
  // The same fixed seed as in SetFind, so both look up the same texts in the same order, and that
  // order is not the order of insertion.
  std::shuffle(texts.begin(), texts.end(), std::mt19937(3));
  size_t i = 0;
  for (auto _ : state) {
    const std::string& t = texts[i];
    benchmark::DoNotOptimize(dict.Find(t.c_str(), static_cast<int>(t.size()), kind));
    // The iteration count is chosen by the library and may exceed the number of texts, so the
    // index wraps to 0.
    if (++i == texts.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void SetFind(benchmark::State& state) {
  auto texts = Texts(static_cast<size_t>(state.range(0)));
  std::unordered_set<std::string> set(texts.begin(), texts.end());
  std::shuffle(texts.begin(), texts.end(), std::mt19937(3));
  size_t i = 0;
  for (auto _ : state) {
    // Finding goes through emplace, as an interner would call it; it may build a node for the text
    // even when an equal one is stored, and that cost is part of the figure.
    benchmark::DoNotOptimize(&*set.emplace(texts[i]).first);
    if (++i == texts.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

// A command file of about 1 MB: requests, numbers, quoted strings, comments
// and some non-ASCII words.
const std::string& CommandFile() {
  static const std::string text = [] {
    const char* lines[] = {
        "Show me frame 12.\n",
        "set the `Camera01` focal length to 35.5 // a note\n",
        "select trackers 0x1f through 1e3, then play at 24 fps!\n",
        "rename the shot to `Plate A` and add 2.5e-3 to its offset\n",
        "what's the average error of the cam\u00E9ra's trackers\u2019 paths?\n",
    };
    std::string t;
    // Whole lines are added until the size reaches 1048576 bytes, so the text ends after a
    // complete line and may run slightly over.
    for (size_t i = 0; t.size() < (1u << 20); ++i) t += lines[i % 5];
    return t;
  }();
  return text;
}

void Tokenize1MB(benchmark::State& state) {
  RCLWorld world;
  const RString text(CommandFile().c_str());
  RAtomList out;
  for (auto _ : state) {
    out.Clear();
    benchmark::DoNotOptimize(world.Tokenize(text, out));
  }
  state.SetBytesProcessed(state.iterations() * text.Len());
}

void IcuWords1MB(benchmark::State& state) {
  const std::string& text = CommandFile();
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> words(icu::BreakIterator::createWordInstance(icu::Locale::getEnglish(), status));
  // The UText reads the string in place, so the string must outlive it; CommandFile's static does.
  // ICU calls return at once on a status that already failed, so the one check below covers the
  // iterator as well.
  UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  if (U_FAILURE(status)) {
    state.SkipWithError("ICU would not open the text");
    return;
  }
  for (auto _ : state) {
    words->setText(ut, status);
    int64_t count = 0;
    // Counts boundaries, including the one at 0, not words: "ab cd" has boundaries at 0, 2, 3 and
    // 5 and counts 4.
    for (int32_t p = words->first(); p != icu::BreakIterator::DONE; p = words->next()) ++count;
    benchmark::DoNotOptimize(count);
  }
  utext_close(ut);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

BENCHMARK(DictMake)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(SetMake)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(DictFind)->RangeMultiplier(10)->Range(1000, 1000000);
BENCHMARK(SetFind)->RangeMultiplier(10)->Range(1000, 1000000);
BENCHMARK(Tokenize1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(IcuWords1MB)->Unit(benchmark::kMillisecond);

}  // namespace
