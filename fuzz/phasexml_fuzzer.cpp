// Phase documents from outside (a phase file, or the clipboard's text): any
// bytes must import or be refused cleanly. A refused document leaves the
// scene without phases once its hold is cancelled, and one that imported
// must export again. One kind with parameters of every type is made, so that
// mutations reach the parameter and key readers.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzzinput.h"
#include "phase/basephase.h"
#include "phase/phasexml.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "solver/tests/crankscene.h"

namespace {

constexpr int kKind = 7;
constexpr int kInputs = 3;

// Parameters: 0 int, 1 double, 2 text, 3 animated, 4 id; three inputs.
class ParamKind : public BasePhase {
 public:
  using BasePhase::BasePhase;
  void InitParams() override {
    SetParamInt(0, 7);
    SetParamDouble(1, 0.5);
    SetParamString(2, "abc");
    InitParam(3, 1.0);
    const int64_t none = 0;
    scene->Set(DT_LONG, &none, sizeof none, A_PHASE, row, PhzF::ParamBase + 4);
    for (int j = 0; j < kInputs; ++j) scene->Set(DT_LONG, &none, sizeof none, A_PHASE, row, PhzF::Inputs, j);
  }
  void GetTitle(Str* out) override { out->Set("Params"); }
  int GetKind() override { return kKind; }
  void GetDescription(Str* out) override { out->Set("fuzz kind"); }
};
Phase* MakeParamKind(QilScene* s, int r) { return new ParamKind(s, r); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzinput::SetUp();
  SetPhaseMakerForTest(kKind, MakeParamKind);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = fuzzinput::AsFile(data, size, ".xml");
  CrankScene s;
  QilI& q = s.scene;
  q.mondoDepth--;
  q.Begin(QM_BEGIN_TAG);
  const Point offset{1, 2};
  if (ImportPhaseGraph(&q, path, &offset)) {
    const std::string out = std::string(path) + ".out.xml";
    ExportPhaseGraph(&q, out.c_str(), true);
    q.Accept("Paste Phases");
  } else {
    q.Cancel();
    if (q.GetCount(A_PHASE) != 0) __builtin_trap();
  }
  q.mondoDepth++;
  return 0;
}
