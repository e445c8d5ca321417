// Phase documents from outside (phase files and the phase clipboard): any
// input is read into a scene without fault, and what it leaves behind holds
// the graph's rules: no loop, inputs within bounds, keys in frame order, the
// selection ascending and naming the new phases.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzzinput.h"
#include "phase/basephase.h"
#include "phase/phasegraph.h"
#include "phase/phasexml.h"
#include "scene/fields.h"
#include "scene/master.h"
#include "scene/qili.h"

namespace {

constexpr int kKind = 7, kInputs = 3;

// Two parameters (an int and an animated one) and three inputs.
class FuzzKind : public BasePhase {
 public:
  using BasePhase::BasePhase;
  void InitParams() override {
    SetParamInt(0, 1);
    InitParam(1, 0.5);
    const int64_t none = 0;
    for (int j = 0; j < kInputs; ++j) scene->Set(DT_LONG, &none, sizeof none, A_PHASE, row, PhzF::Inputs, j);
  }
  void GetTitle(Str* out) override { out->Set("Fuzz"); }
  int GetKind() override { return kKind; }
  void GetDescription(Str* out) override { out->Set("fuzz kind"); }
};
Phase* MakeFuzzKind(QilScene* s, int r) { return new FuzzKind(s, r); }

void Check(QilI* qi) {
  if (PhaseGraphHasCycle(qi)) std::abort();
  for (int r = 0; r < qi->GetCount(A_PHASE); ++r) {
    if (qi->GetSafeCount(A_PHASE, r, PhzF::Inputs) > kPhaseDocMinInputs) std::abort();
    const int keys = qi->GetSafeCount(A_PHASE, r, PhzF::ParamBase + 1);
    GenKey prev{}, key{};
    for (int k = 0; k < keys; ++k) {
      qi->Get(DT_GENKEY, &key, sizeof key, A_PHASE, r, PhzF::ParamBase + 1, k);
      if (k > 0 && key.frame <= prev.frame) std::abort();
      prev = key;
    }
  }
  const int n = qi->GetSafeType(A_SCENE, ScnF::RootPhases) == DT_LIS ? qi->GetCount(A_SCENE, ScnF::RootPhases) : 0;
  int64_t last = 0;
  for (int i = 0; i < n; ++i) {
    int64_t id = 0;
    qi->Get(DT_LONG, &id, sizeof id, A_SCENE, ScnF::RootPhases, i);
    if (id <= last || FindPhaseRow(qi, id) < 0) std::abort();
    last = id;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzinput::SetUp();
  SetPhaseMakerForTest(kKind, MakeFuzzKind);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QilI* qi = [] {
    auto* s = new QilI(1);
    NewScene(s);
    return s;
  }();
  const char* path = fuzzinput::AsFile(data, size, ".xml");
  const Point offset{1, 1};
  qi->Begin(QM_BEGIN_TAG);
  if (ImportPhaseGraph(qi, path, &offset)) Check(qi);
  qi->Cancel();  // the next input starts from the same empty graph
  return 0;
}
