// A phase's member functions for its input slots, its tracker list, its
// parameters' names and signs, and for copying it. The graph must stay a
// tree without loops (evaluation follows the inputs upstream) and a slot
// number is a script's number, so both are checked.
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "phase/interface/phase.h"
#include "phase/phasegraph.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "script/listthing.h"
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

int Rounded(TmsRef* v) { return TmsToInt(v->ToDouble()); }

TmsRef* Arg(Tab<TmsRef*>& args, int i) { return i < args.Count() && args[i] ? args[i]->Evaluate() : nullptr; }

bool IsTracker(TmsRef* v) { return v && std::strcmp(v->TypeName(), "QilTrk") == 0; }
bool IsNumber(TmsRef* v) { return v && v->Kind() == kTmsNumber; }

// The tracker's row; -1 for one that is no longer in the table.
int TrackerRow(QilI* s, TmsRef* v) {
  const int row = static_cast<QilTrkThing*>(v)->row;
  return row >= 0 && row < s->GetCount(A_TRACKER) ? row : -1;
}

// The members that need the kind's phase object: the tracker list and the
// parameters. A row of no known kind has none: counts read 0 (the
// parameter count -1), names empty, signs 0, and nothing changes. Sets
// *fits to false for a name or argument list no member takes.
TmsRef* KindCall(Tamsel* interp, int row, const char* name, Tab<TmsRef*>& args, int at, bool* fits) {
  const int n = args.Count();
  TmsRef* a0 = Arg(args, 0);
  TmsRef* a1 = Arg(args, 1);
  auto is = [&](const char* want, int count) { return std::strcmp(name, want) == 0 && n == count; };
  std::unique_ptr<Phase> p{GetPhaseObject(interp->scene, row)};
  *fits = true;
  if (is("TkIsSelected", 1) && IsTracker(a0)) {
    const int trk = TrackerRow(interp->scene, a0);
    return NewDoubleThing(interp, at, p && trk >= 0 && p->IsInTrackerList(&trk));
  }
  if (is("TkSetSelected", 2) && IsTracker(a0) && IsNumber(a1)) {
    const int trk = TrackerRow(interp->scene, a0);
    if (p && trk >= 0) p->SetInTrackerList(&trk, Rounded(a1) != 0);
    return nullptr;
  }
  if (is("TkClearSelection", 0)) {
    if (p) p->ClearTrackerList();
    return nullptr;
  }
  if (is("TkNSelected", 0)) return NewDoubleThing(interp, at, p ? p->TrackerListCount() : 0);
  if (is("TkNthSelected", 1) && IsNumber(a0)) {
    const int i = Rounded(a0);
    const int trk = p && i >= 1 && i <= p->TrackerListCount() ? p->GetTrackerListItem(i - 1) : -1;
    return trk >= 0 ? new QilTrkThing(interp, at, trk) : nullptr;
  }
  if (is("NParam", 0)) return NewDoubleThing(interp, at, p ? p->ParamCount() : -1);
  const bool paramName = is("ParamName", 1) && IsNumber(a0), paramSign = is("ParamSign", 1) && IsNumber(a0);
  if (paramName || paramSign) {
    const int i = Rounded(a0);
    const bool known = p && i >= 1 && i <= p->ParamCount();
    Str text;
    if (paramSign) return NewDoubleThing(interp, at, known ? p->GetParamSign(i - 1, QilPhaseAxisMode(interp)) : 0);
    if (known) p->GetParamName(i - 1, &text, QilPhaseAxisMode(interp));
    return NewStringThing(interp, text.Text(), at);
  }
  *fits = false;
  return nullptr;
}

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
    // Compared before it is made an int: a slot past the int range is
    // still past the last one a phase may have.
    const double slot = std::nearbyint(a0->ToDouble());
    if (!(slot >= 1)) return nullptr;
    const int i = slot > kMaxPhaseInputs ? kMaxPhaseInputs + 1 : static_cast<int>(slot);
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
  bool fits = false;
  TmsRef* r = KindCall(interp, row, name, args, at, &fits);
  return fits ? r : QilItemThing::Call(name, args, at);
}
