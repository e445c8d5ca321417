// Reading a phase document of a long chain of phases (each fed by the one
// before) into an empty scene, inside a hold that is then cancelled; the
// phases read per second in the items-per-second column.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "phase/basephase.h"
#include "phase/phasegraph.h"
#include "phase/phasexml.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "testing/scratch.h"

namespace {

// Must agree with the kind="7" that ChainDocument writes into its text.
constexpr int kKind = 7;

class ChainKind : public BasePhase {
 public:
  using BasePhase::BasePhase;
  // Makes the single unconnected input that the document's links refer to; the link of a phase to
  // the one before it needs a slot 0 to go into.
  void InitParams() override {
    const int64_t none = 0;
    scene->Set(DT_LONG, &none, sizeof none, A_PHASE, row, PhzF::Inputs, 0);
  }
  void GetTitle(Str* out) override { out->Set("Chain"); }
  int GetKind() override { return kKind; }
  void GetDescription(Str* out) override { out->Set("chain"); }
};
Phase* MakeChain(QilScene* s, int r) { return new ChainKind(s, r); }

// For n = 3 this gives phases 0, 1 and 2 at px 0, 3 and 6, and two links: 1 fed by 0, and 2 fed by
// 1. The first phase has no feeder, so that loop starts at 1.
std::string ChainDocument(int n) {
  std::string doc = "<PhaseClipboard>\n";
  char line[160];
  for (int i = 0; i < n; ++i) {
    std::snprintf(line, sizeof line, "  <Phase phno=\"%d\" kind=\"7\" name=\"P%d\" px=\"%d\" py=\"0\"/>\n", i, i, i * 3);
    doc += line;
  }
  doc += "  <Connections>\n";
  for (int i = 1; i < n; ++i) {
    std::snprintf(line, sizeof line, "    <Connect iphase=\"%d\" input=\"0\" source=\"%d\"/>\n", i, i - 1);
    doc += line;
  }
  return doc + "  </Connections>\n</PhaseClipboard>\n";
}

void BM_ImportChain(benchmark::State& state) {
  SetPhaseMakerForTest(kKind, MakeChain);
  const int n = static_cast<int>(state.range(0));
  const std::string path = ScratchPath("phasexml_benchmark.xml");
  // The document is written and closed before the timed loop; reading it back is part of what is
  // timed.
  FILE* f = std::fopen(path.c_str(), "wb");
  const std::string doc = ChainDocument(n);
  std::fwrite(doc.data(), 1, doc.size(), f);
  std::fclose(f);
  QilI qi(1);
  NewScene(&qi);
  const Point offset{0, 0};
  for (auto _ : state) {
    qi.Begin(QM_BEGIN_TAG);
    if (!ImportPhaseGraph(&qi, path.c_str(), &offset)) state.SkipWithError("import failed");
    // Takes the imported phases out again, so the next round also starts with an empty scene and
    // does not grow with the number of rounds.
    qi.Cancel();
  }
  state.SetItemsProcessed(state.iterations() * n);
  std::remove(path.c_str());
  SetPhaseMakerForTest(kKind, nullptr);
}
BENCHMARK(BM_ImportChain)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

