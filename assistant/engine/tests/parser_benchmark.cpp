// The chart parser on sentences of 5 to 40 atoms over 1k and 10k word rules
// and 50 left-recursive binary patterns with precedences, beside NLTK's
// chart parser and Lark's Earley parser (explicit ambiguity) on the same
// grammar and sentences in the same run. Two shapes of sentence: a
// left-recursive list of words ("show w12 w3 ...") and an expression of
// numbers and operators ("compute 1 op7 2 op30 3 ..."). Times are per
// sentence. The peers know no
// precedence, so they keep every reading of an expression; the parser
// keeps one.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "assistant/engine/parser.h"
#include "assistant/engine/rule.h"
#include "assistant/engine/rulestore.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"

namespace {

constexpr int kPatterns = 50;
constexpr int kSentences = 20;

void File(RCLWorld& w, int& n, RCLAtom* head, std::vector<RCLAtom*> body, RCLAtom* precedence = nullptr,
          double value = 0, int mark = -1) {
  RAtomList b;
  for (RCLAtom* a : body) b.Add(a);
  auto* r = new RCLRule(head, b, nullptr);
  RString name;
  name.Printf("rule%d", ++n);
  r->SetRuleName(w.NewAtom(name, Stock(kStockRule)), 0);
  if (precedence) r->SetPrecedence(precedence, value);
  if (mark >= 0) r->AddMark(Stock(mark));
  w.rules->AddRule(r);
}

struct Bench {
  explicit Bench(int words) {
    int n = 0;
    RCLAtom *s = w.NewNonTerm("s"), *l = w.NewNonTerm("l"), *noun = w.NewNonTerm("n"), *e = w.NewNonTerm("e");
    RCLAtom* arith = w.NewWord("arith");
    arith->AddRef();
    File(w, n, w.NewNonTerm("top"), {s}, nullptr, 0, kStockTopLevelRule);
    File(w, n, s, {w.NewWord("show"), l});
    File(w, n, s, {w.NewWord("compute"), e});
    File(w, n, l, {l, noun});
    File(w, n, l, {noun});
    File(w, n, e, {Stock(kStockAnyNumber)});
    for (int k = 0; k < words; ++k) File(w, n, noun, {w.NewWord(("w" + std::to_string(k)).c_str())});
    for (int k = 0; k < kPatterns; ++k)
      File(w, n, e, {e, w.NewWord(("op" + std::to_string(k)).c_str()), e}, arith, k % 7);
  }
  RCLWorld w;
};

Bench& BenchFor(int words) {
  static std::map<int, std::unique_ptr<Bench>> benches;
  auto& b = benches[words];
  if (!b) b = std::make_unique<Bench>(words);
  return *b;
}

// The sentences of a shape and length, the same for every parser.
std::vector<std::string> Sentences(int shape, int atoms, int words) {
  std::mt19937 random(static_cast<unsigned>(atoms * 7 + shape));
  std::vector<std::string> out;
  for (int i = 0; i < kSentences; ++i) {
    std::string s = shape == 0 ? "show" : "compute";
    for (int k = 1; k < atoms; ++k) {
      if (shape == 0) s += " w" + std::to_string(random() % words);
      else if (k % 2) s += " " + std::to_string(k);
      else s += " op" + std::to_string(random() % kPatterns);
    }
    if (shape == 1 && atoms % 2 == 1) s += " 1";  // an expression ends with a number
    out.push_back(s);
  }
  return out;
}

void BM_Parlune(benchmark::State& state) {
  const int words = static_cast<int>(state.range(0)), shape = static_cast<int>(state.range(1)),
            atoms = static_cast<int>(state.range(2));
  Bench& b = BenchFor(words);
  std::vector<RAtomList> inputs(kSentences);
  const auto texts = Sentences(shape, atoms, words);
  for (int i = 0; i < kSentences; ++i) b.w.Tokenize(RString(texts[i].c_str()), inputs[i]);
  // One sentence an iteration: the time is the time of a sentence.
  int64_t shifts = 0, parses = 0, i = 0;
  for (auto _ : state) {
    RCLXTree* t = b.w.parser->DoParse(inputs[i++ % kSentences]);
    parses += t && t->Type() == kXRuleCall && t->Atom() != nullptr;
    shifts += b.w.parser->Shifts();
    RCLXTree::Release(t);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["shifts"] = static_cast<double>(shifts) / n;
  state.counters["parsed"] = static_cast<double>(parses) / n;  // 1: every sentence had one reading
}

// One python3 run per configuration: it builds the grammar untimed and
// reports the mean microseconds a sentence.
void Peer(benchmark::State& state, const char* kind) {
  const int words = static_cast<int>(state.range(0)), shape = static_cast<int>(state.range(1)),
            atoms = static_cast<int>(state.range(2));
  if (std::system("/usr/bin/python3 -c 'import nltk, lark' 2>/dev/null") != 0) {
    state.SkipWithError("python3-nltk or python3-lark missing");
    return;
  }
  const std::string path = "/tmp/qm_parser_bench_" + std::to_string(getpid()) + ".txt";
  {
    std::ofstream f(path);
    for (const std::string& s : Sentences(shape, atoms, words)) f << s << "\n";
  }
  const std::string command = std::string("/usr/bin/python3 ") + QM_PARSER_PEERS + " " + kind + " " +
                              std::to_string(words) + " " + std::to_string(kPatterns) + " " + path;
  double us = 0;
  for (auto _ : state) {
    FILE* p = popen(command.c_str(), "r");
    if (!p || std::fscanf(p, "%lf", &us) != 1) state.SkipWithError("peer failed");
    if (p) pclose(p);
    state.SetIterationTime(us * 1e-6);  // a sentence's mean
  }
  unlink(path.c_str());
}

void BM_Nltk(benchmark::State& state) { Peer(state, "nltk"); }
void BM_LarkEarley(benchmark::State& state) { Peer(state, "lark"); }

void Args(benchmark::internal::Benchmark* b) {
  for (int words : {1000, 10000})
    for (int shape : {0, 1})
      for (int atoms : {5, 20, 40}) b->Args({words, shape, atoms});
}

BENCHMARK(BM_Parlune)->Apply(Args)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Nltk)->Apply(Args)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_LarkEarley)->Apply(Args)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(1);

}  // namespace
