// A phase's member functions for its input slots and for copying it. The
// graph must stay a tree without loops (evaluation follows the inputs
// upstream) and a slot number is a script's number, so both are checked.
#include <cmath>
#include <cstring>
#include <vector>

#include "phase/phasegraph.h"
#include "scene/fields.h"
#include "scene/qili.h"
#include "script/sceneitems.h"
#include "script/tamsel.h"
#include "script/values.h"

namespace {

constexpr int kMaxPhaseInputs = 256;

int InputCount(QilI* s, int row) { return s->GetCount(A_PHASE, row, PhzF::Inputs); }

// Whether `target` is `from` or feeds it through some chain of inputs.
bool FeedsInto(QilI* s, int from, int target) {
  const int rows = s->GetCount(A_PHASE);
  std::vector<char> seen(rows > 0 ? rows : 0, 0);
  std::vector<int> todo{from};
  while (!todo.empty()) {
    const int r = todo.back();
    todo.pop_back();
    if (r == target) return true;
    if (r < 0 || r >= rows || seen[r]) continue;
    seen[r] = 1;
    for (int j = 0; j < InputCount(s, r); ++j) todo.push_back(GetInputRow(s, r, j));
  }
  return false;
}

int Rounded(TmsRef* v) { return static_cast<int>(std::nearbyint(v->ToDouble())); }

TmsRef* Arg(Tab<TmsRef*>& args, int i) { return i < args.Count() && args[i] ? args[i]->Evaluate() : nullptr; }

}  // namespace

TmsRef* QilPhaseThing::Call(const char* name, Tab<TmsRef*>& args, int at) {
  if (OnOtherThread()) return OnSceneThread([&] { return Call(name, args, at); });
  QilI* s = interp ? interp->scene : nullptr;
  if (!s || row < 0 || row >= s->GetCount(A_PHASE)) return QilItemThing::Call(name, args, at);
  const int n = args.Count();
  TmsRef* a0 = Arg(args, 0);
  const bool number0 = a0 && a0->Kind() == kTmsNumber;
  auto is = [&](const char* want) { return std::strcmp(name, want) == 0; };

  if (is("NInput") && n == 0) return NewDoubleThing(interp, at, InputCount(s, row));
  if (is("Input") && n == 1 && number0) {
    const int i = Rounded(a0);
    const int from = i >= 1 && i <= InputCount(s, row) ? GetInputRow(s, row, i - 1) : -1;
    return from >= 0 ? new QilPhaseThing(interp, at, from) : nullptr;
  }
  if (is("SetInput") && n == 2 && number0) {
    const int i = Rounded(a0);
    if (i < 1) return nullptr;
    if (i > kMaxPhaseInputs) {
      Tamsel::ExecError(interp, "a phase has at most 256 inputs", at);
      return nullptr;
    }
    TmsRef* p = Arg(args, 1);
    auto* phase = p && std::strcmp(p->TypeName(), "QilPhase") == 0 ? static_cast<QilPhaseThing*>(p) : nullptr;
    if (phase && FeedsInto(s, phase->row, row)) {
      Tamsel::ExecError(interp, "that input would feed the phase into itself", at);
      return nullptr;
    }
    ConnectPhaseInput(s, row, i - 1, phase ? GetPhaseUniqueID(s, phase->row) : 0);
    return nullptr;
  }
  if (is("DeleteInput") && n == 1 && number0) {
    const int i = Rounded(a0);
    if (i >= 1 && i <= InputCount(s, row)) DisconnectPhaseInput(s, row, i - 1);
    return nullptr;
  }
  if (is("Clone") && n == 0) return new QilPhaseThing(interp, at, DuplicatePhase(s, row));
  return QilItemThing::Call(name, args, at);
}
