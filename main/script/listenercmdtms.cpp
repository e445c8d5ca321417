// ListenerDispatchCommand's script-object words and RUNSCRIPTFILE. Each word
// makes its own interpreter and destroys it before it answers; rows a client
// gives are checked against their tables, and words that change the scene
// need the client's open change, as the database words do.
#include "script/listenertms.h"

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/base/str.h"
#include "core/base/tab.h"
#include "mesh/data/meshrow.h"
#include "phase/interface/phase.h"
#include "phase/phasegraph.h"
#include "roto/access/rotoaccess.h"
#include "scene/types/fields.h"
#include "scene/lights.h"
#include "scene/notes.h"
#include "scene/qili.h"
#include "scene/sceneedit.h"
#include "script/exprnodes.h"
#include "script/geomthings.h"
#include "script/globalthing.h"
#include "script/listener.h"
#include "script/listenercmd.h"
#include "script/scenething.h"
#include "script/sceneitems.h"
#include "script/tamsel.h"
#include "script/tmscatalog.h"
#include "script/tmsdrive.h"
#include "script/tmsref.h"
#include "script/values.h"

namespace {

enum : int {
  kRunScriptFile = 113,
  kGetTmsAttr = 222, kSetTmsAttr, kCallTms, kCallTmsVarArg1,
  kCreateNewTms = 232, kDeleteTms2,
};

void Refuse(ListenerClient* c) { ListenerSendWord(c, "BADARG"); }

bool InTable(QilI* scene, int table, int row) { return row >= 0 && row < scene->GetSafeCount(table); }

// The element tags: the scene table of their row and the object they make.
struct ElementTag {
  const char* tag;
  int table;
  TmsRef* (*make)(Tamsel* interp, int row);
};

template <class T>
TmsRef* MakeItem(Tamsel* interp, int row) {
  return new T(interp, 0, row);
}

const ElementTag kElementTags[] = {
    {"OBJ", A_OBJ, MakeItem<QilObjThing>},
    {"TRK", A_TRACKER, MakeItem<QilTrkThing>},
    {"SHOT", A_SHOT, MakeItem<QilShotThing>},
    {"STER", A_SHOT, MakeItem<QilStereoShotThing>},
    {"LIVEPREP", A_SHOT, [](Tamsel* in, int row) -> TmsRef* { return new QilPrepSetThing(in, 0, A_SHOT, row); }},
    {"STOREPREP", A_PREPSET, [](Tamsel* in, int row) -> TmsRef* { return new QilPrepSetThing(in, 0, A_PREPSET, row); }},
    {"PHASE", A_PHASE, MakeItem<QilPhaseThing>},
    {"MESH", A_MESH, MakeItem<QilMeshThing>},
    {"NOTE", A_NOTE, MakeItem<QilNoteThing>},
    {"EXTRA", A_HELPER, MakeItem<QilExtraPtThing>},
    {"SPLINE", A_SPLINE, MakeItem<QilSplineThing>},
    {"LIGHT", A_LIGHT, MakeItem<QilLiteThing>},
};

// The tag a class of item is sent under (prep sets are told apart by table).
const struct {
  const char* typeName;
  const char* tag;
} kSentTags[] = {
    {"QilObj", "OBJ"},     {"QilTrk", "TRK"},   {"QilShot", "SHOT"},       {"QilPhase", "PHASE"},
    {"QilMesh", "MESH"},   {"QilNote", "NOTE"}, {"QilSpline", "SPLINE"},   {"QilLite", "LIGHT"},
    {"QilExtraPt", "EXTRA"},
};

template <class Thing, int N>
TmsRef* PopFixed(ListenerClient* c, Tamsel* interp, Thing* (*make)(Tamsel*, const double*, int)) {
  double v[N];
  for (int k = 0; k < N; ++k) v[k] = ListenerStackNumber(c, N + 1 - k);
  ListenerPop(c, N + 1);
  return make(interp, v, 0);
}

// Holds the values of one word until it ends, last taken first released.
class Held {
public:
  Held() = default;
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() {
    for (size_t k = refs_.size(); k-- > 0;) refs_[k]->Release();
  }
  TmsRef* Keep(TmsRef* r) {
    if (r) refs_.push_back(r->AddRef());
    return r;
  }

private:
  std::vector<TmsRef*> refs_;
};

// The interpreter of one word: deletions the word asked for are carried
// out when it ends inside the client's open change.
class WordInterpreter {
public:
  WordInterpreter(ListenerClient* c, QilI* scene) : interp_(ListenerNewInterpreter(c, scene)) {}
  ~WordInterpreter() {
    if (interp_->scene && interp_->scene->holding) interp_->FlushPendingDeletes();
    delete interp_;
  }
  WordInterpreter(const WordInterpreter&) = delete;
  WordInterpreter& operator=(const WordInterpreter&) = delete;
  Tamsel* get() const { return interp_; }

private:
  Tamsel* interp_;
};

std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (;;) {
    const size_t dot = path.find('.', from);
    parts.push_back(path.substr(from, dot == std::string::npos ? std::string::npos : dot - from));
    if (dot == std::string::npos) return parts;
    from = dot + 1;
  }
}

// The object that the path's parts but the last lead to from `object`, or
// null when a step yields nothing (the interpreter has reported it).
TmsRef* WalkToLast(TmsRef* object, const std::vector<std::string>& parts, Held& held) {
  TmsRef* at = object;
  for (size_t k = 0; at && k + 1 < parts.size(); ++k) at = held.Keep(at->GetAttr(parts[k].c_str(), 0));
  return at;
}

void GetAttribute(ListenerClient* c, QilI* scene) {
  WordInterpreter interp(c, scene);
  Held held;
  TmsRef* object = held.Keep(ListenerPopScriptValue(c, interp.get()));
  const std::vector<std::string> parts = SplitPath(ListenerStackString(c, 1));
  ListenerPop(c, 1);
  // An object made of a refused value (a number no word takes) is none.
  TmsRef* at = object && !c->argRefused ? WalkToLast(object, parts, held) : nullptr;
  ListenerSendScriptValue(c, at ? held.Keep(at->GetAttr(parts.back().c_str(), 0)) : nullptr);
}

// object.part1 ... .last = value, assigned as the statement would assign it.
void SetAttribute(ListenerClient* c, QilI* scene) {
  WordInterpreter interp(c, scene);
  Tamsel* in = interp.get();
  Held held;
  TmsRef* object = held.Keep(ListenerPopScriptValue(c, in));
  const std::string path = ListenerStackString(c, 1);
  ListenerPop(c, 1);
  TmsRef* value = held.Keep(ListenerPopScriptValue(c, in));
  if (!object || c->argRefused) return;
  // The preferences object changes under the client's BEGINP, the scene's
  // elements under its BEGIN.
  const bool prefs = dynamic_cast<QilPrefListThing*>(object) != nullptr;
  if (!(prefs ? c->prefHold != 0 : scene->holding != 0) || !value) return Refuse(c);
  TmsRef* node = object;
  for (const std::string& part : SplitPath(path)) node = NewAttribThing(in, node, '.', NewIdentThing(in, part.c_str(), 0), 0);
  held.Keep(node);
  node->Assign(value);
}

void CallMethod(ListenerClient* c, QilI* scene, bool withArgs) {
  WordInterpreter interp(c, scene);
  Held held;
  TmsRef* object = held.Keep(ListenerPopScriptValue(c, interp.get()));
  const std::vector<std::string> parts = SplitPath(ListenerStackString(c, 1));
  ListenerPop(c, 1);
  Tab<TmsRef*> args;
  if (withArgs) {
    const int count = ListenerStackInt(c, 1);
    ListenerPop(c, 1);
    if (c->argRefused) return;
    // Every argument has at least its tag on the stack.
    if (count < 0 || static_cast<size_t>(count) > c->stack.size()) return Refuse(c);
    for (int k = 0; k < count; ++k) {
      const size_t before = c->stack.size();
      TmsRef* arg = held.Keep(ListenerPopScriptValue(c, interp.get()));
      if (!arg) {
        // A missing argument cannot be passed: the call is not made.
        if (c->stack.size() == before) ListenerPop(c, 1);
        Refuse(c);
        return ListenerSendScriptValue(c, nullptr);
      }
      args.InsertAt(0, arg);
    }
    // An argument whose value was refused (a number no word takes) is
    // not passed as the 0 its reader gave.
    if (c->argRefused) return ListenerSendScriptValue(c, nullptr);
  }
  TmsRef* at = object && !c->argRefused ? WalkToLast(object, parts, held) : nullptr;
  ListenerSendScriptValue(c, at ? held.Keep(at->Call(parts.back().c_str(), args, 0)) : nullptr);
}

// A kind number the phase table has: asked before a row is made, so a
// refused kind leaves no trace in the client's change.
bool IsPhaseKind(int kind) {
  Phase* phase = CreatePhaseOfKind(kind, nullptr, -1);
  delete phase;
  return phase != nullptr;
}

// The row of a new element of the kind; -2 when the kind or its owner is
// refused.
int CreateElement(QilI* scene, const std::string& kind, int extra) {
  if (kind == "OBJ") return scene->NewObject(1).row;
  if (kind == "MESH") return CreateMesh(scene);
  if (kind == "NOTE") return NewNote(scene);
  if (kind == "LIGHT") return CreateLight(scene);
  if (kind == "EXTRA") return scene->NewHelper();
  if (kind == "PHASE") return IsPhaseKind(extra) ? NewPhase(scene, extra) : -2;
  if (kind == "TRK") return InTable(scene, A_OBJ, extra) ? scene->CreateTracker(extra) : -2;
  if (!InTable(scene, A_SHOT, extra)) return -2;
  if (kind == "SPLINE") return scene->CreateSpline(extra, SplineShape::Plain());
  // A stored set made from the shot's live settings becomes its active one.
  const int set = scene->NewPrepSet(extra, "ChangeMyName!");
  if (set < 0) return set;
  scene->StorePrepSet(extra, set);
  scene->SelectPrepSet(extra, set);
  return set;
}

bool TakesExtra(const std::string& kind) {
  return kind == "TRK" || kind == "PHASE" || kind == "SPLINE" || kind == "STOREPREP";
}

bool Creatable(const std::string& kind) {
  for (const char* k : {"OBJ", "TRK", "PHASE", "MESH", "NOTE", "LIGHT", "EXTRA", "SPLINE", "STOREPREP"})
    if (kind == k) return true;
  return false;
}

void CreateNew(ListenerClient* c, QilI* scene) {
  const std::string kind = ListenerStackString(c, 1);
  ListenerPop(c, 1);
  if (!Creatable(kind)) return Refuse(c);
  int extra = -1;
  if (TakesExtra(kind)) {
    extra = ListenerStackInt(c, 1);
    ListenerPop(c, 1);
  }
  if (c->argRefused) return;
  if (!scene->holding) return Refuse(c);
  const int row = CreateElement(scene, kind, extra);
  if (row == -2) return Refuse(c);
  ListenerSendInt(c, row);
}

// The table of the kinds deleted as plain rows.
int PlainTable(const std::string& kind) {
  if (kind == "NOTE") return A_NOTE;
  if (kind == "LIGHT") return A_LIGHT;
  if (kind == "EXTRA") return A_HELPER;
  if (kind == "STOREPREP") return A_PREPSET;
  return -1;
}

int KindTable(const std::string& kind) {
  if (kind == "OBJ") return A_OBJ;
  if (kind == "TRK") return A_TRACKER;
  if (kind == "PHASE") return A_PHASE;
  if (kind == "MESH") return A_MESH;
  if (kind == "SPLINE") return A_SPLINE;
  return PlainTable(kind);
}

void DeleteElement(ListenerClient* c, QilI* scene) {
  const std::string kind = ListenerStackString(c, 1);
  const int row = ListenerStackInt(c, 2);
  ListenerPop(c, 2);
  if (c->argRefused) return;
  const int table = KindTable(kind);
  if (table < 0) return Refuse(c);
  if (row < 0) {
    if (kind == "OBJ") ListenerSendInt(c, 1);
    return;
  }
  if (!InTable(scene, table, row) || !scene->holding) return Refuse(c);
  if (kind == "OBJ") {
    ObjRef obj{row};
    return ListenerSendInt(c, DeleteSceneObject(scene, &obj, /*quiet=*/true));
  }
  if (kind == "TRK") {
    Tab<int> rows;
    rows.Add(row);
    return DeleteTrackers(scene, &rows);
  }
  if (kind == "PHASE") return DeletePhase(scene, row);
  if (kind == "MESH") return DeleteMesh(scene, row);
  if (kind == "SPLINE") return scene->RotoAccess::DeleteSpline(row);
  scene->Delete(1, table, row);
}

// A script file the client names: it must exist as a regular file of one of
// the kinds RunScriptFile runs.
bool RunnableScript(const std::string& path) {
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  for (const char* ext : {".plu", ".py", ".tms"}) {
    const size_t n = std::strlen(ext);
    if (path.size() > n && path.compare(path.size() - n, n, ext) == 0) return true;
  }
  return false;
}

void RunScript(ListenerClient* c, QilI* scene) {
  const std::string path = ListenerStackString(c, 1);
  ListenerPop(c, 1);
  if (!RunnableScript(path) || scene->holding) return Refuse(c);
  RunScriptFile(scene, path.c_str());
}

}  // namespace

TmsRef* ListenerPopScriptValue(ListenerClient* c, Tamsel* interp) {
  if (c->stack.empty() || c->stack.back().kind != kItemString) return nullptr;
  const std::string tag = c->stack.back().text;
  for (const ElementTag& e : kElementTags) {
    if (tag != e.tag) continue;
    const size_t n = c->stack.size();
    const int row = n >= 2 && c->stack[n - 2].kind == kItemInt ? c->stack[n - 2].i : -1;
    ListenerPop(c, 2);
    QilI* scene = interp->scene;
    return scene && InTable(scene, e.table, row) ? e.make(interp, row) : nullptr;
  }
  if (tag == "NULL") return ListenerPop(c, 1), nullptr;
  if (tag == "SCENE") return ListenerPop(c, 1), new QilSceneThing(interp, 0);
  if (tag == "GLOBAL") return ListenerPop(c, 1), new QilGlobalThing(interp, 0);
  if (tag == "PREF") return ListenerPop(c, 1), new QilPrefListThing(interp, 0);
  if (tag == "INT") {
    const int v = ListenerStackInt(c, 2);
    ListenerPop(c, 2);
    return NewDoubleThing(interp, 0, v);
  }
  if (tag == "DBL") {
    const double v = ListenerStackNumber(c, 2);
    ListenerPop(c, 2);
    return NewDoubleThing(interp, 0, v);
  }
  if (tag == "STR") {
    const std::string v = ListenerStackString(c, 2);
    ListenerPop(c, 2);
    return NewStringThing(interp, v.c_str(), 0);
  }
  if (tag == "PNT") return PopFixed<PointThing, 2>(c, interp, NewPointThing);
  if (tag == "VEC") return PopFixed<VectorThing, 3>(c, interp, NewVectorThing);
  if (tag == "XFM") return PopFixed<TransformThing, 12>(c, interp, NewTransformThing);
  return nullptr;
}

void ListenerSendScriptValue(ListenerClient* c, TmsRef* value) {
  TmsRef* v = value && value->Kind() == kTmsExpression ? value->Evaluate() : value;
  if (!v) {
    ListenerSendString(c, "NULL");
    return ListenerSendInt(c, -1);
  }
  double d[12];
  const char* fixed = nullptr;
  switch (v->Kind()) {
    case kTmsNumber:
      ListenerSendString(c, "DBL");
      return ListenerSendDouble(c, v->ToDouble());
    case kTmsString: {
      Str text;
      v->ToStr(text);
      ListenerSendString(c, "STR");
      return ListenerSendString(c, text.Text(), static_cast<size_t>(text.Len()));
    }
    case kTmsPoint: fixed = "PNT"; break;
    case kTmsVector: fixed = "VEC"; break;
    case kTmsTransform: fixed = "XFM"; break;
    case kTmsObject: {
      auto* item = dynamic_cast<QilItemThing*>(v);
      if (!item) break;
      const char* type = v->TypeName();
      if (std::strcmp(type, "QilPrepSet") == 0) {
        ListenerSendString(c, item->row == A_PREPSET ? "STOREPREP" : "LIVEPREP");
        return ListenerSendInt(c, item->second);
      }
      for (const auto& t : kSentTags) {
        if (std::strcmp(type, t.typeName) != 0) continue;
        ListenerSendString(c, t.tag);
        return ListenerSendInt(c, item->row);
      }
      break;
    }
    default: break;
  }
  if (!fixed || v->GetComponents(nullptr) > 12) return ListenerSendString(c, "BADTYPE");
  const int n = v->GetComponents(d);
  ListenerSendString(c, fixed);
  for (int k = 0; k < n; ++k) ListenerSendDouble(c, d[k]);
}

Tamsel* ListenerNewInterpreter(ListenerClient* c, QilI* scene) {
  auto* interp = new Tamsel(scene, 1);
  interp->errorsToLog = 1;
  const struct {
    TmsRef* var;
    int value;
  } settings[] = {{interp->frameVar, c->scriptFrame}, {interp->rotOrderVar, c->scriptRotOrder},
                  {interp->axisModeVar, c->scriptAxisMode}};
  for (const auto& s : settings)
    if (s.var && s.value >= 0) s.var->Assign(NewDoubleThing(interp, 0, s.value));
  interp->recalcSplines = c->scriptRecalc;
  return interp;
}

bool ListenerScriptCommand(ListenerClient* c, QilI* scene, int code) {
  if (!scene) return false;
  switch (code) {
    case kRunScriptFile: RunScript(c, scene); return true;
    case kGetTmsAttr: GetAttribute(c, scene); return true;
    case kSetTmsAttr: SetAttribute(c, scene); return true;
    case kCallTms: CallMethod(c, scene, false); return true;
    case kCallTmsVarArg1: CallMethod(c, scene, true); return true;
    case kCreateNewTms: CreateNew(c, scene); return true;
    case kDeleteTms2: DeleteElement(c, scene); return true;
    default: return false;
  }
}

bool ListenerScriptMenuIdExists(int id) {
  const struct {
    int base;
    const Tab<ScriptEntry*>* list;
  } menus[] = {{52000, &ExporterList}, {53000, &ImporterList}, {54000, &ToolList}};
  for (const auto& m : menus)
    if (id >= m.base && id < m.base + 1000) return id - m.base < m.list->Count();
  return false;
}

void InstallListenerScriptWords() {
  ListenerScriptHooks hooks = ListenerScript();
  hooks.family = ListenerScriptCommand;
  hooks.scriptMenuIdExists = ListenerScriptMenuIdExists;
  InstallListenerScriptHooks(hooks);
}
