// Hostile sentences and rule worlds, parse by parse: long sums and nested
// negation through the shipped ground rules, levels of twin unary rules,
// and a right-recursive rule over 50,000 words, beside Lark's Earley parser
// resolving the same arithmetic to one reading in the same run. Times are
// per sentence. peak_rss_MB is the process's high-water mark, strict only
// for a benchmark run alone (--benchmark_filter).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "assistant/engine/parser.h"
#include "assistant/engine/rule.h"
#include "assistant/engine/rulestore.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"

namespace {

enum Shape { kSum, kMinus, kTwinLevels, kRightRecursion };

std::string Repeat(const std::string& piece, int n) {
  std::string s;
  for (int k = 0; k < n; ++k) s += piece;
  return s;
}

void File(RCLWorld& w, int& n, RCLAtom* head, RCLAtom* symbol, RCLAtom* second = nullptr, int mark = -1) {
  RAtomList body;
  body.Add(symbol);
  if (second) body.Add(second);
  auto* r = new RCLRule(head, body, mark < 0 ? w.FindProc("EXneg", 1) : nullptr);
  RString name;
  name.Printf("rule%d", ++n);
  r->SetRuleName(w.NewAtom(name, Stock(kStockRule)), 0);
  if (mark >= 0) r->AddMark(Stock(mark));
  w.rules->AddRule(r);
}

// The world of a shape and its sentence.
struct Case {
  Case(Shape shape, int n) {
    int rules = 0;
    RCLAtom* x = w.NewWord("x");
    File(w, rules, w.NewNonTerm("nothing"), w.NewWord("zzz"), nullptr, kStockNothingRule);
    std::string text;
    switch (shape) {
      case kSum:
      case kMinus:
        w.LoadXML(QM_GROUND_RULES);
        text = shape == kSum ? "what is 1" + Repeat(" plus 1", n - 1) : "what is " + Repeat("minus ", n) + "1";
        break;
      case kTwinLevels: {
        RCLAtom* below = x;
        for (int k = 1; k <= n; ++k) {
          RCLAtom* level = w.NewNonTerm(("l" + std::to_string(k)).c_str());
          File(w, rules, level, below);
          File(w, rules, level, below);
          below = level;
        }
        File(w, rules, w.NewNonTerm("top"), below, nullptr, kStockTopLevelRule);
        text = "x";
        break;
      }
      case kRightRecursion: {
        RCLAtom* r = w.NewNonTerm("r");
        File(w, rules, w.NewNonTerm("top"), r, nullptr, kStockTopLevelRule);
        File(w, rules, r, x, r);
        File(w, rules, r, x);
        text = Repeat("x ", n);
        break;
      }
    }
    w.Tokenize(RString(text.c_str()), input);
  }
  RCLWorld w;
  RAtomList input;
};

void BM_Parlune(benchmark::State& state) {
  Case c(static_cast<Shape>(state.range(0)), static_cast<int>(state.range(1)));
  RCLParser& p = *c.w.parser;
  for (auto _ : state) RCLXTree::Release(p.DoParse(c.input));
  state.counters["shifts"] = static_cast<double>(p.Shifts());
  state.counters["work"] = static_cast<double>(p.Work());
  state.counters["stopped"] = p.Stopped();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024;
}

// One python3 run per configuration, reporting the mean microseconds a
// parse.
void BM_LarkEarley(benchmark::State& state) {
  if (std::system("/usr/bin/python3 -c 'import lark' 2>/dev/null") != 0) {
    state.SkipWithError("python3-lark missing");
    return;
  }
  const std::string command = std::string("/usr/bin/python3 ") + QM_PARSEBOUNDS_PEER + " " +
                              (state.range(0) == kSum ? "sum " : "minus ") + std::to_string(state.range(1));
  for (auto _ : state) {
    double us = 0;
    FILE* p = popen(command.c_str(), "r");
    if (!p || std::fscanf(p, "%lf", &us) != 1) state.SkipWithError("peer failed");
    if (p) pclose(p);
    state.SetIterationTime(us * 1e-6);
  }
}

BENCHMARK(BM_Parlune)
    ->Args({kSum, 40})
    ->Args({kSum, 160})
    ->Args({kSum, 500})
    ->Args({kSum, 14000})  // 100 kB
    ->Args({kMinus, 2000})
    ->Args({kMinus, 8000})
    ->Args({kTwinLevels, 14})
    ->Args({kTwinLevels, 20})
    ->Args({kRightRecursion, 50000})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LarkEarley)
    ->Args({kSum, 40})
    ->Args({kSum, 160})
    ->Args({kMinus, 2000})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace
