// The scene object's member functions for the run, the views and phases.
// Each name is tried in order with its argument test; a call that fits no
// row ends in the final error.
#include <cmath>
#include <cstring>

#include "core/errorlog.h"
#include "core/globals.h"
#include "core/str.h"
#include "phase/phase.h"
#include "phase/phasegraph.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "script/sceneinterchange.h"
#include "script/sceneitems.h"
#include "script/scenething.h"
#include "script/tamsel.h"
#include "script/values.h"

namespace {

constexpr int kHighestPhaseKind = 52;

int RoundedArg(TmsRef* v) { return static_cast<int>(std::nearbyint(v->ToDouble())); }

bool IsKind(TmsRef* v, int kind) { return v && v->Kind() == kind; }

std::string ArgText(TmsRef* v) {
  Str t;
  if (v) v->ToStr(t);
  return t.Text();
}

TmsRef* PhaseOrNothing(Tamsel* interp, int row, int at) {
  return row < 0 ? nullptr : new QilPhaseThing(interp, at, row);
}

// The first kind whose title is the text, case and all; -1 for none. Kinds
// without a title (kind 0 makes no phase at all) are passed over, so an
// empty text names nothing.
int KindOfTitle(const std::string& title) {
  for (int k = 0; k <= kHighestPhaseKind; ++k) {
    Str t;
    GetKindTitle(k, &t);
    if (!t.IsEmpty() && title == t.Text()) return k;
  }
  return -1;
}

// The log's four ways of reporting a script's text.
const struct {
  const char* name;
  void (*report)(ErrorLog*, const char*);
} kReports[] = {{"ReportInfo", ErrorLog::ShowStatus},
                {"ReportLogged", ErrorLog::Message},
                {"ReportUnforwarded", ErrorLog::Log},
                {"ReportError", ErrorLog::LogStamped}};

}  // namespace

TmsRef* QilSceneThing::Call(const char* name, Tab<TmsRef*>& args, int at) {
  if (OnOtherThread()) return OnSceneThread([&] { return Call(name, args, at); });
  if (!interp || !interp->scene) return TmsRef::Call(name, args, at);
  QilI* s = interp->scene;
  const int n = args.Count();
  TmsRef* a0 = n > 0 && args[0] ? args[0]->Evaluate() : nullptr;
  auto is = [&](const char* want) { return std::strcmp(name, want) == 0; };

  if (is("SetFrame") && n == 1 && IsKind(a0, kTmsNumber)) {
    SetCurrentFrame(s, RoundedArg(a0));
    return nullptr;
  }
  if (is("NewPhase") && n == 1 && IsKind(a0, kTmsNumber)) {
    const int k = RoundedArg(a0);
    return k < 0 || k > kHighestPhaseKind ? nullptr : PhaseOrNothing(interp, NewPhase(s, k), at);
  }
  if (is("NPhaseKind") && n == 0) return NewDoubleThing(interp, at, kHighestPhaseKind);
  if (is("NewPhase") && n == 1 && IsKind(a0, kTmsString)) {
    const int k = KindOfTitle(ArgText(a0));
    return k >= 0 ? PhaseOrNothing(interp, NewPhase(s, k), at) : nullptr;
  }
  if (is("DeletePendingNow") && n == 0) {
    interp->FlushPendingDeletes();
    return nullptr;
  }
  if (is("SaveDeferred") && n == 1 && IsKind(a0, kTmsNumber)) {
    const int previous = interp->saveDeferred;
    interp->saveDeferred = RoundedArg(a0);
    return NewDoubleThing(interp, at, previous);
  }
  for (const auto& r : kReports) {
    if (!is(r.name) || n != 1 || !a0) continue;
    if (TheErrorLog) r.report(TheErrorLog, ArgText(a0).c_str());
    return nullptr;
  }
  if (TmsRef* r = nullptr; SceneInterchangeCall(interp, name, args, at, &r)) return r;
  return TmsRef::Call(name, args, at);
}
