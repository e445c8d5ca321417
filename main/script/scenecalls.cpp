// The scene object's member functions for the run, the views and phases.
// Each name is tried in order with its argument test; a call that fits no
// row ends in the final error.
#include <cstring>

#include <atomic>
#include <string>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/base/str.h"
#include "mesh/texextract.h"
#include "phase/interface/phase.h"
#include "phase/phasegraph.h"
#include "phase/solvescene.h"
#include "platform/dialog.h"
#include "platform/kernel.h"
#include "platform/message.h"
#include "platform/window.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/scenesave.h"
#include "script/sceneinterchange.h"
#include "script/sceneitems.h"
#include "script/sceneservices.h"
#include "script/scenething.h"
#include "script/scenething_pvt.h"
#include "script/scenexmlcalls.h"
#include "script/tamsel.h"
#include "script/tmscancel.h"
#include "script/listthing.h"
#include "script/values.h"
#include "tracker/tracktrackers.h"
#include "ui/dlgowner.h"
#include "ui/viewrefresh.h"

namespace {

constexpr int kHighestPhaseKind = 52;

// Numbers past the int range give INT32_MIN, which every member refuses or
// treats as below its range.
int RoundedArg(TmsRef* v) { return TmsToInt(v->ToDouble()); }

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

// The Solver Output views' "End" command.
constexpr WPARAM kSolverEndCommand = 40490;
// The shutdown requests the tool runner acts on after the run: close and
// ask about saving, or close without asking.
constexpr int kShutdownAsking = 10, kShutdownNow = 11;
constexpr UINT kPlaySoundFile = 0x20001;  // a file name, played without waiting

// Every open Solver Output view scrolls to its last line.
void ScrollSolverViews(QilI* s) {
  for (int i = 0; i < s->viewWindows.Count(); ++i) {
    HWND w = s->viewWindows[i];
    char cls[32] = "";
    if (w && IsWindow(w) && GetClassName(w, cls, sizeof cls) && std::strcmp(cls, "SolverOut") == 0)
      SendMessage(w, WM_COMMAND, kSolverEndCommand, 0);
  }
}

// A solve as a script asks for it: every phase again from the root, on this
// thread, with no cancel left over from before.
void ScriptedSolve(QilI* s) {
  s->solveRunScope = 2;
  s->solveTargetPhase = -1;
  s->batchCancelFlag = 0;
  SolveScene(s);
}

// The selected trackers of the active object towards the script's frame.
int RunTrackers(Tamsel* interp, QilI* s, int direction) {
  return TrackTrackers(s, direction, interp->CurrentFrame(), nullptr);
}

int ComputeAllTextures(QilI* s) {
  int mesh = -1;
  std::atomic<int> cancel{0};
  std::atomic<double> progress{0};
  return ComputeTextures(s, &mesh, &cancel, &progress);
}

void FlashSelection(QilI* s) {
  Tab<int> rows;
  const int obj = s->activeObject.row;
  const int n = obj >= 0 ? s->GetSafeCount(A_OBJ, obj, ObjF::Trackers) : 0;
  for (int i = 0; i < n; ++i) {
    const int t = s->GetInt(A_OBJ, obj, ObjF::Trackers, i);
    if (t >= 0 && t < s->GetSafeCount(A_TRACKER) && s->GetInt(A_TRACKER, t, TrkF::Selected)) rows.Add(t);
  }
  FlashTrackers(s, rows.Count() ? &rows[0] : nullptr, rows.Count());
  UpdateAllViews(s, 0);
}

// In a batch run the batch window's log takes the message; otherwise the
// user is shown it.
void BatcherMessage(QilI* s, const std::string& text) {
  if (s->batchWindow.load() && TheBatchLog) {
    TheBatchLog(s, text.c_str());
    return;
  }
  MessageBox(GetDialogOwner(), ("Batcher Message: " + text).c_str(), "Quillmere", MB_ICONINFORMATION);
}

TmsRef* AskSimpleName(Tamsel* interp, const std::string& initial, const char* title, int at) {
  Str name(initial.c_str());
  const SceneScriptServices& ui = TheSceneScriptServices();
  if (!ui.askName || !ui.askName(GetDialogOwner(), title, &name)) return nullptr;
  return NewStringThing(interp, name.Text(), at);
}

// The members that take no arguments and give nothing.
const struct {
  const char* name;
  void (*run)(QilI*);
} kSceneActions[] = {
    {"Redraw", [](QilI* s) { UpdateAllViews(s, 0); }},
    {"ClearSelection", [](QilI* s) { s->DeselectAll(); }},
    {"ResetTimeBar",
     [](QilI* s) {
       if (TheSceneScriptServices().refitTimeBar) TheSceneScriptServices().refitTimeBar(s);
     }},
    {"FlashSelection", FlashSelection},
    {"ReloadPanels", RefreshPanels},
    {"ScrollSolverViewToEnd", ScrollSolverViews},
    {"Solve", ScriptedSolve},
    {"Beep", [](QilI*) { MessageBeep(0); }},
};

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
  for (const auto& a : kSceneActions) {
    if (!is(a.name) || n != 0) continue;
    a.run(s);
    return nullptr;
  }
  // Arguments are allowed and ignored.
  if (is("RunTrackersFwd")) return NewDoubleThing(interp, at, RunTrackers(interp, s, 0));
  if (is("RunTrackersBwd")) return NewDoubleThing(interp, at, RunTrackers(interp, s, 1));
  if (is("txComputeTextures") && n == 0) return NewDoubleThing(interp, at, ComputeAllTextures(s));
  if (is("DeletePendingNow") && n == 0) {
    interp->FlushPendingDeletes();
    return nullptr;
  }
  if (is("SaveDeferred") && n == 1 && IsKind(a0, kTmsNumber)) {
    const int previous = interp->saveDeferred;
    interp->saveDeferred = RoundedArg(a0);
    return NewDoubleThing(interp, at, previous);
  }
  if (is("Save") && n == 1 && IsKind(a0, kTmsString)) {
    return NewDoubleThing(interp, at, SaveSceneTreeTo(s, ArgText(a0).c_str()));
  }
  if (is("Shutdown") && n == 1 && IsKind(a0, kTmsNumber)) {
    interp->flowState = RoundedArg(a0) ? kShutdownNow : kShutdownAsking;
    return nullptr;
  }
  if (is("PlaySound") && n == 1 && a0) {
    PlaySound(ArgText(a0).c_str(), nullptr, kPlaySoundFile);
    return nullptr;
  }
  if (is("BatcherMessage") && n == 1 && a0) {
    BatcherMessage(s, ArgText(a0));
    return nullptr;
  }
  for (const auto& r : kReports) {
    if (!is(r.name) || n != 1 || !a0) continue;
    if (TheErrorLog) r.report(TheErrorLog, ArgText(a0).c_str());
    return nullptr;
  }
  if (is("GetSimpleName") && (n == 1 || n == 2) && a0) {
    TmsRef* a1 = n == 2 && args[1] ? args[1]->Evaluate() : nullptr;
    if (n == 1 || a1) return AskSimpleName(interp, ArgText(a0), n == 2 ? ArgText(a1).c_str() : "Set Name", at);
  }
  if (is("CancellableCall") && n >= 1) return RunCancellableCall(interp, args, at);
  TmsRef* result = nullptr;
  if (CallScenePrefMember(interp, name, args, at, &result)) return result;
  if (TheSceneScriptServices().catalogCall && TheSceneScriptServices().catalogCall(interp, name, args, at, &result))
    return result;
  if (TheSceneScriptServices().mlCall && TheSceneScriptServices().mlCall(interp, name, args, at, &result)) return result;
  if (TmsRef* xml = nullptr; SceneXmlCall(interp, name, args, at, &xml)) return xml;
  if (TmsRef* r = nullptr; SceneInterchangeCall(interp, name, args, at, &r)) return r;
  if (TmsRef* r = nullptr; SceneFilesCall(interp, name, args, at, &r)) return r;
  if (TmsRef* r = nullptr; SceneNetCall(interp, name, args, at, &r)) return r;
  return TmsRef::Call(name, args, at);
}
