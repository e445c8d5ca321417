/*
 * Carries interface settings with a scene by storing them as named values in a preset of the
 * scene's preset source. One table ties each name to the variable behind it, and saving and
 * loading both walk that table, so the two directions stay matched. Node scratch values and the
 * assistant window's placement go along with them. Changes to the store are grouped so that a call
 * which gives up part way is cancelled. Restoring first loads the values, then applies them to the
 * windows through an installed set of callbacks, whose order matters because later steps use
 * loaded settings.
 */
#include "scene/viewstate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/base/str.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpreset.h"
#include "prefs/wfpstore.h"
#include "prefs/wfvalue.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/nodetab.h"
#include "scene/qili.h"
#include "scene/ruid.h"

ToolSettings TheToolSettings;
AssistantWindowState TheAssistantWindow;

bool IsPlayableRate(double rate) { return std::isnormal(rate); }

namespace {

// Used when the scene records no panel or a negative one.
constexpr int kDefaultPanel = 9;
constexpr int kViewFlagKept = 2;  // a view flag the running session owns
// The low 16 bits vary within this family, while the id below stands for itself alone;
// ScratchWanted treats the two differently.
constexpr int32_t kGraphScratchFamily = 0x47630000;
constexpr int32_t kHierScratchId = 0x68767870;

// Every callback starts null, so each call site tests its pointer before use.
ViewStateHook gHook;

// Selects the type that WriteKey and ReadKey cast the member's address to. The kind in a table row
// must match the variable's real type, since the void pointer hides a mismatch from the compiler.
enum Kind {
  kInt,         // number, whole
  kUnsigned,    // number, bits
  kDouble,      // number, any double
  kTypedDouble, // a double value only
  kTypedI64,    // a 64-bit value only
  kText,
  kXform,       // 12 doubles
  kViewFlags,   // bits; one bit keeps its running state
  kNoPanel,     // written only
  kHasTime,     // written only
};

struct Key {
  const char* name;
  Kind kind;
  // Returns the variable's address, in the scene or in TheToolSettings; null for keys computed at
  // save time and not read back.
  void* (*member)(QilI* s);
};

// A lambda without captures converts to the plain function pointer that Key holds. The cast to
// void silences the unused parameter in rows that refer only to TheToolSettings.
#define QM_MEMBER(expr) [](QilI* s) -> void* { (void)s; return &(expr); }

// In the order they are written.
const Key kKeys[] = {
    {"float_panel", kInt, QM_MEMBER(s->floatPanel)},
    {"pbrate", kTypedDouble, QM_MEMBER(s->ui.pbRate)},
    {"pingpong", kInt, QM_MEMBER(s->ui.pingPong)},
    {"view_flags", kViewFlags, QM_MEMBER(s->viewFlags)},
    {"taffy_flags", kUnsigned, QM_MEMBER(s->taffyFlags)},
    {"burnin_when", kInt, QM_MEMBER(s->burnWhere)},
    {"burnin_mode", kInt, QM_MEMBER(s->burnWhat)},
    {"panToFollow", kInt, QM_MEMBER(s->ui.panToFollow)},
    {"tool_type", kInt, QM_MEMBER(s->ui.toolType)},
    {"tool_cosys", kInt, QM_MEMBER(s->ui.toolCosys)},
    {"sort_alpha", kInt, QM_MEMBER(s->ui.sortAlpha)},
    {"only_selected", kInt, QM_MEMBER(s->ui.onlySelected)},
    {"current_view_name", kText, QM_MEMBER(s->layoutName)},
    {"no_panel", kNoPanel, nullptr},
    {"has_time", kHasTime, nullptr},
    {"create_trk_mode", kInt, QM_MEMBER(s->ui.createTrkMode)},
    {"create_ckl_mode", kInt, QM_MEMBER(s->ui.createCklMode)},
    {"create_msh_mode", kInt, QM_MEMBER(s->ui.createMshMode)},
    {"create_type", kInt, QM_MEMBER(s->ui.createType)},
    {"should_lock", kInt, QM_MEMBER(s->ui.shouldLock)},
    {"delete_trk_mode", kInt, QM_MEMBER(s->ui.deleteTrkMode)},
    {"affect_whole", kInt, QM_MEMBER(s->wholePath)},
    {"whole_affects_meshes", kInt, QM_MEMBER(s->wholeAffectsMeshes)},
    {"peel_mode", kInt, QM_MEMBER(s->ui.peelMode)},
    {"stop_on_autokey", kInt, QM_MEMBER(s->ui.stopOnAutokey)},
    {"preroll", kInt, QM_MEMBER(s->ui.preroll)},
    {"enable_zwt_calc", kInt, QM_MEMBER(s->ui.enableZwtCalc)},
    {"search_from_solved", kInt, QM_MEMBER(s->searchFromSolved)},
    {"key_all_roto", kInt, QM_MEMBER(s->keyAllPoints[0])},
    {"key_all_flex", kInt, QM_MEMBER(s->keyAllPoints[1])},
    {"safe_mask", kTypedI64, QM_MEMBER(s->ui.safeMask)},
    {"rectangular_lasso", kInt, QM_MEMBER(s->ui.rectangularLasso)},
    {"lasso_meshes", kInt, QM_MEMBER(s->ui.lassoMeshes)},
    {"zdrop_lock", kInt, QM_MEMBER(s->ui.zdropLock)},
    {"group_by_color", kInt, QM_MEMBER(s->groupByColor)},
    {"show_path", kInt, QM_MEMBER(s->showPathsFor)},
    {"show_seed_keys", kInt, QM_MEMBER(s->showSeedKeys)},
    {"show_obj_color_path", kInt, QM_MEMBER(s->objectColorPath)},
    {"edit_pivots", kInt, QM_MEMBER(s->ui.editPivots)},
    {"edit_offsets", kInt, QM_MEMBER(s->ui.editOffsets)},
    {"lock_children", kInt, QM_MEMBER(s->ui.lockChildren)},
    {"adjust_rig", kInt, QM_MEMBER(s->ui.adjustRig)},
    {"tbar_bkg", kInt, QM_MEMBER(s->timeBarBackground)},
    {"autogen_mode", kInt, QM_MEMBER(s->keyAutogen)},
    {"autosmooth", kInt, QM_MEMBER(s->autoSmooth)},
    {"custom_grid", kXform, QM_MEMBER(s->ui.customGrid)},
    {"local_handles", kInt, QM_MEMBER(s->ui.localHandles)},
    {"path_handles", kInt, QM_MEMBER(s->ui.pathHandles)},
    {"spinal_mode", kInt, QM_MEMBER(s->ui.spinalMode)},
    {"show_viewport_spacing", kInt, QM_MEMBER(s->showViewportSpacing)},
    {"exportSelectedID", kTypedI64, QM_MEMBER(s->ui.exportSelectedId)},
    {"g.spn_size", kTypedDouble, QM_MEMBER(TheToolSettings.spnSize)},
    {"g.spn_density", kDouble, QM_MEMBER(TheToolSettings.spnDensity)},
    {"g.spn_sharp", kDouble, QM_MEMBER(TheToolSettings.spnSharp)},
    {"g.fuzrad", kDouble, QM_MEMBER(TheToolSettings.fuzRad)},
    {"g.fuzstr", kDouble, QM_MEMBER(TheToolSettings.fuzStr)},
    {"g.fuzflow", kDouble, QM_MEMBER(TheToolSettings.fuzFlow)},
    {"g.soften_range", kDouble, QM_MEMBER(TheToolSettings.softenRange)},
    {"g.relaxkernel", kInt, QM_MEMBER(TheToolSettings.relaxKernel)},
    {"g.airbrush_thru", kInt, QM_MEMBER(TheToolSettings.airbrushThru)},
    {"g.airbrush_updating", kInt, QM_MEMBER(TheToolSettings.airbrushUpdating)},
    {"g.smudge_softly", kInt, QM_MEMBER(TheToolSettings.smudgeSoftly)},
    {"g.lockRelaxBoundary", kInt, QM_MEMBER(TheToolSettings.lockRelaxBoundary)},
    {"g.meshAlignFlags", kInt, QM_MEMBER(TheToolSettings.meshAlignFlags)},
    {"g.show_planar_rgb", kInt, QM_MEMBER(TheToolSettings.showPlanarRgb)},
    {"g.jeoshow", kInt, QM_MEMBER(TheToolSettings.jeoShow)},
    {"g.affect_all_wsz", kInt, QM_MEMBER(TheToolSettings.affectAllWsz)},
    {"g.gyro_affect", kInt, QM_MEMBER(TheToolSettings.gyroAffect)},
    {"g.maintain_aspect", kInt, QM_MEMBER(TheToolSettings.maintainAspect)},
    {"g.dpx_do_compress", kInt, QM_MEMBER(TheToolSettings.dpxCompress)},
    {"g.sgi_do_compress", kInt, QM_MEMBER(TheToolSettings.sgiCompress)},
    {"g.tga_do_compress", kInt, QM_MEMBER(TheToolSettings.tgaCompress)},
    {"g.tif_do_compress", kInt, QM_MEMBER(TheToolSettings.tifCompress)},
    {"g.lidar_recenter", kInt, QM_MEMBER(TheToolSettings.lidarRecenter)},
    {"g.lidar_axismode", kInt, QM_MEMBER(TheToolSettings.lidarAxisMode)},
    {"g.lidar_colormode", kInt, QM_MEMBER(TheToolSettings.lidarColorMode)},
};

#undef QM_MEMBER

// The values the assistant's preset keeps; the view cache's own among them.
const char* const kAssistantValues[] = {"placement", "monitor",        "usable", "dpi",
                                        "windowstate", "MenuID",      "InstanceNumber",
                                        "PrimaryPanel", "SecondaryPanel", "HWND",
                                        "FloatingState", "SecondaryName"};

// A change of the preset store for the duration of one call, when none is
// open on this thread.
class StoreChange {
public:
  // Joins a change that this thread already holds instead of opening another. Nested calls
  // therefore belong to the outermost one, and only that one accepts or cancels.
  StoreChange() {
    if (TheWFPStore && !TheWFPStore->HoldingHere()) {
      TheWFPStore->Begin(WFP_BEGIN_TAG);
      opened = true;
    }
  }
  // Runs on early returns too, so a change that was opened here and not accepted is rolled back.
  ~StoreChange() {
    if (opened) TheWFPStore->Cancel();
  }
  // Does nothing in a nested use; clearing the flag keeps the destructor from cancelling what was
  // just accepted.
  void Accept(const char* label) {
    if (!opened) return;
    TheWFPStore->Accept(label);
    opened = false;
  }
  // True only while this object itself has a change open.
  bool opened = false;
};

// Int and unsigned members go through here as doubles, which hold every 32-bit value exactly.
void PutNumber(WFPreset* p, const char* name, double v) { p->PutValue(WFValue::NewDbl(name, v)); }

void PutRect(WFPreset* p, const char* name, const RECT& r) {
  const double d[4] = {double(r.left), double(r.top), double(r.right), double(r.bottom)};
  p->PutValue(WFValue::NewArray(WFVT_rect, name, d, 4));
}

// Leaves *out untouched unless the value is a rectangle with four finite numbers within 1e9 either
// way, a limit that keeps the conversion to LONG in range.
bool GetRect(const WFPreset* p, const char* name, RECT* out) {
  const WFValue* v = p->FindValuePtr(name);
  if (!v || v->valuetype != WFVT_rect || !v->Array()) return false;
  const double* d = v->Array();
  for (int i = 0; i < 4; i++)
    if (!std::isfinite(d[i]) || std::fabs(d[i]) > 1e9) return false;
  *out = {LONG(d[0]), LONG(d[1]), LONG(d[2]), LONG(d[3])};
  return true;
}

// A number value as an int: a finite double or a 64-bit value in range.
bool NumberAsInt(const WFValue* v, int* out) {
  double d;
  if (v->valuetype == WFVT_dbl)
    d = v->dval;
  else if (v->valuetype == WFVT_i64)
    d = double(v->ival);
  else
    return false;
  // The upper limit is that of unsigned, not int, because flag words are written as unsigned
  // numbers. A stored 2147483648 passes through int64_t and becomes -2147483648, which ReadKey's
  // cast to unsigned turns back into 2147483648. For a plain int key, 4294967295 arrives as -1.
  if (!std::isfinite(d) || d < -2147483648.0 || d > 4294967295.0) return false;
  *out = int(int64_t(d));
  return true;
}

void WriteKey(QilI* scene, WFPreset* p, const Key& k) {
  // Null for the two computed kinds, whose cases below do not touch it.
  void* m = k.member ? k.member(scene) : nullptr;
  switch (k.kind) {
    case kInt: PutNumber(p, k.name, *static_cast<int*>(m)); break;
    case kUnsigned:
    case kViewFlags: PutNumber(p, k.name, *static_cast<unsigned*>(m)); break;
    case kDouble:
    case kTypedDouble: PutNumber(p, k.name, *static_cast<double*>(m)); break;
    case kTypedI64: p->PutValue(WFValue::NewI64(k.name, *static_cast<int64_t*>(m))); break;
    case kText: p->PutValue(WFValue::NewStr(k.name, static_cast<Str*>(m)->Text())); break;
    case kXform: p->PutValue(WFValue::NewArray(WFVT_xform, k.name, static_cast<double*>(m), 12)); break;
    // Stored in the negative: 0 when a panel is open, 1 when none is or no callback can tell.
    case kNoPanel: PutNumber(p, k.name, gHook.panelOpen && gHook.panelOpen(scene) ? 0 : 1); break;
    case kHasTime: PutNumber(p, k.name, gHook.timeBarExists && gHook.timeBarExists(scene) ? 1 : 0); break;
  }
}

// Each kind checks the stored value's type before writing, so a missing or unsuitable value leaves
// the variable as it was.
void ReadKey(QilI* scene, const WFPreset* p, const Key& k) {
  const WFValue* v = p->FindValuePtr(k.name);
  if (!v || !k.member) return;
  void* m = k.member(scene);
  int n;
  switch (k.kind) {
    case kInt:
      if (NumberAsInt(v, &n)) *static_cast<int*>(m) = n;
      break;
    case kUnsigned:
      if (NumberAsInt(v, &n)) *static_cast<unsigned*>(m) = unsigned(n);
      break;
    case kViewFlags:
      // Takes all bits from the preset except kViewFlagKept, which stays as the session has it.
      // With 7 stored and that bit clear in the session, the result is 5.
      if (NumberAsInt(v, &n)) {
        unsigned* flags = static_cast<unsigned*>(m);
        *flags = (unsigned(n) & ~unsigned(kViewFlagKept)) | (*flags & kViewFlagKept);
      }
      break;
    case kDouble:
      if (v->valuetype == WFVT_dbl || v->valuetype == WFVT_i64)
        *static_cast<double*>(m) = v->valuetype == WFVT_dbl ? v->dval : double(v->ival);
      break;
    case kTypedDouble:
      if (v->valuetype != WFVT_dbl) break;
      // The playback rate is recognised by its address, as it is the one key of this kind with a
      // further condition.
      if (m == &scene->ui.pbRate && !IsPlayableRate(v->dval)) break;  // the rate it had
      *static_cast<double*>(m) = v->dval;
      break;
    case kTypedI64:
      if (v->valuetype == WFVT_i64) *static_cast<int64_t*>(m) = v->ival;
      break;
    case kText:
      if (v->valuetype == WFVT_str) *static_cast<Str*>(m) = v->Text();
      break;
    case kXform:
      // The copy takes exactly 12 doubles, so the xform type is required before the array is read.
      if (v->valuetype == WFVT_xform && v->Array()) std::memcpy(m, v->Array(), 12 * sizeof(double));
      break;
    case kNoPanel:
    case kHasTime: break;
  }
}

// ---- node scratch values ----

bool ScratchWanted(int32_t id, int32_t family) {
  // The graph family matches on the upper 16 bits, so 0x47630012 belongs to it; the hierarchy id
  // must match exactly.
  return family == kGraphScratchFamily ? (id & ~0xFFFF) == kGraphScratchFamily : id == family;
}

// Writes one text value for each wanted scratch of the node: four path indices, the id in hex and
// the value. The counter is shared with the caller, so the names scratch0, scratch1 and so on run
// without gaps, which LoadScratches depends on to find the end.
void SaveScratchesOf(NodeHdr* node, const int* path, int32_t family, WFPreset* p, int* n) {
  NodeScratch** head = node->Scratches();
  for (NodeScratch* s = head ? *head : nullptr; s; s = s->next) {
    if (!ScratchWanted(s->id, family)) continue;
    char name[32], text[96];
    std::snprintf(name, sizeof name, "scratch%d", (*n)++);
    std::snprintf(text, sizeof text, "%d,%d,%d,%d,%x,%d", path[0], path[1], path[2], path[3], unsigned(s->id),
                  s->value);
    p->PutValue(WFValue::NewStr(name, text));
  }
}

// Tables, rows, fields and elements: four levels below the root.
void WalkScratches(NodeHdr* node, int* path, int depth, int32_t family, WFPreset* p, int* n) {
  // The root has no path to be addressed by, so saving starts one level below it.
  if (depth > 0) SaveScratchesOf(node, path, family, p, n);
  // Stopping at depth 4 also keeps the index into the four-element path within bounds.
  if (depth == 4 || node->Type() != DT_NOD) return;
  NodeTab* tab = static_cast<NodeTab*>(node);
  for (int i = 0; i < tab->Count(); i++) {
    NodeHdr* child = tab->Slot(i);
    if (!child) continue;
    path[depth] = i;
    WalkScratches(child, path, depth + 1, family, p, n);
    // Restoring -1 keeps unused levels marked when a shallower node follows. The sixth row of the
    // third table is saved as 2,5,-1,-1.
    path[depth] = -1;
  }
}

void SaveScratches(QilI* scene, WFPreset* p) {
  // One counter runs across both families, so the second continues the numbering instead of
  // overwriting the first one's names.
  int n = 0;
  for (int32_t family : {kGraphScratchFamily, kHierScratchId}) {
    int path[4] = {-1, -1, -1, -1};
    WalkScratches(scene->root, path, 0, family, p, &n);
  }
}

// A saved path that names a table or list of the current tree.
bool ScratchPathExists(QilI* scene, const int* path) {
  // Follows the saved indices down the present tree, which may differ from the tree at save time,
  // and refuses a path that leaves it.
  NodeHdr* node = scene->root;
  int depth = 0;
  while (depth < 4 && path[depth] >= 0) {
    if (!node || node->Type() != DT_NOD) return false;
    NodeTab* tab = static_cast<NodeTab*>(node);
    if (path[depth] >= tab->Count()) return false;
    node = tab->Slot(path[depth++]);
  }
  // After the first negative index the rest must be exactly -1, so a path with a gap such as
  // 2,-1,3,-1 is refused.
  for (int i = depth; i < 4; i++)
    if (path[i] != -1) return false;
  // An empty path is refused as well, and so is a node that cannot hold scratches.
  return depth > 0 && node && node->Scratches();
}

void LoadScratches(QilI* scene, const WFPreset* p) {
  for (int n = 0;; n++) {
    char name[32];
    std::snprintf(name, sizeof name, "scratch%d", n);
    const WFValue* v = p->FindValuePtr(name);
    // The first missing number marks the end of the list; a malformed entry is only skipped and
    // the search goes on.
    if (!v) return;
    if (v->valuetype != WFVT_str) continue;
    int path[4], value;
    unsigned id;
    char end;
    // The extra %c catches trailing text: a well-formed entry gives exactly 6 conversions, while
    // anything after the last number gives 7 and is refused.
    if (std::sscanf(v->Text(), "%d,%d,%d,%d,%x,%d%c", &path[0], &path[1], &path[2], &path[3], &id, &value, &end) != 6)
      continue;
    if (!ScratchPathExists(scene, path)) continue;
    scene->SetScratchInt(int32_t(id), value, path[0], path[1], path[2], path[3]);
  }
}

// ---- the assistant window ----

void SaveAssistantState() {
  // Whether a client is connected also decides whether a missing preset may be created, so a
  // session without one does not add an assistant entry.
  const bool active = gHook.listenerActive && gHook.listenerActive();
  WFPreset* p = SceneWindowStatePreset(kAssistantMenuId, 0, active);
  if (!p) return;
  // Without a client an existing preset is only marked as not shown, and its last placement stays
  // in it.
  if (!active) {
    PutNumber(p, "FloatingState", 0);
    PutNumber(p, "windowstate", -1);
    return;
  }
  // Runs from the end because deleting a value shifts the later ones down. Only names from
  // kAssistantValues survive.
  for (int i = p->ValueCount() - 1; i >= 0; i--) {
    bool keep = false;
    for (const char* name : kAssistantValues) keep = keep || std::strcmp(p->Value(i)->name, name) == 0;
    if (!keep) p->DeleteValue(i);
  }
  const RECT& r = TheAssistantWindow.placement;
  PutRect(p, "placement", r);
  if (gHook.displayAt) {
    RECT bounds = {}, work = {};
    // The display is chosen by the centre of the window: a placement from 100 to 500 across and
    // 200 to 400 down asks for the point (300, 300).
    gHook.displayAt(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}, &bounds, &work);
    PutRect(p, "monitor", bounds);
    PutRect(p, "usable", work);
  }
  PutNumber(p, "windowstate", TheAssistantWindow.windowState);
}

void LoadAssistantState() {
  // Set even when no preset is found, since it records that the read took place and not that it
  // found a placement.
  TheAssistantWindow.known = 1;
  const WFPreset* p = SceneWindowStatePreset(kAssistantMenuId, 0, 0);
  RECT r;
  int state;
  // Placement and state are taken together or not at all; both go to locals first, so a
  // half-filled preset changes neither.
  if (p && GetRect(p, "placement", &r) && p->GetInt("windowstate", &state)) {
    TheAssistantWindow.placement = r;
    TheAssistantWindow.windowState = state;
  }
}

// Reads a field of the scene table only if it holds an int, and gives the caller's fallback
// otherwise.
int SceneInt(QilI* scene, int field, int otherwise) {
  return scene->GetSafeType(A_SCENE, field) == DT_INT ? scene->GetInt(A_SCENE, field) : otherwise;
}

}  // namespace

void InstallViewStateHook(const ViewStateHook& hook) { gHook = hook; }

// Walks from the scene source through "Current" and "Viewport Settings" to the child whose menu id
// and instance both match. The search goes by these numbers and not by the name, which only labels
// a new entry.
WFPreset* SceneWindowStatePreset(int menuId, int instance, int create) {
  if (!TheWFPStore || TheWFPStore->NSource() <= WFSRC_SCENE) return nullptr;
  // The store's flag has the opposite sense: 0 permits creation, and only when the caller asks and
  // the store allows it.
  const int noCreate = create && TheWFPStore->MayCreate() ? 0 : 1;
  WFPreset* current = TheWFPStore->FindChild(TheWFPStore->Source(WFSRC_SCENE), "Current", "CompletePreset", noCreate);
  if (!current) return nullptr;
  WFPreset* settings = TheWFPStore->FindChildOfType(current, "Viewport Settings", "Viewport Settings", noCreate);
  if (!settings) return nullptr;
  for (int i = 0; i < settings->ChildCount(); i++) {
    WFPreset* w = settings->Child(i);
    int id = -1, inst = -1;
    if (w->GetInt("MenuID", &id) && id == menuId && w->GetInt("InstanceNumber", &inst) && inst == instance) return w;
  }
  if (noCreate) return nullptr;
  // The names of these window kinds in the view cache.
  const char* name = menuId == kMainWindowMenuId ? "Main User Interface" : "Parlune";
  WFPreset* w = new WFPreset;
  w->SetName(name);
  w->SetType("Viewport Setting");
  w->PutInt("MenuID", menuId, nullptr);
  w->PutInt("InstanceNumber", instance, nullptr);
  w->PutInt("FloatingState", 2, nullptr);
  settings->InsertChild(w, -1);
  return w;
}

// If the main window's preset is missing, the function returns before any write and the change
// object cancels what it opened.
void SaveInterfaceState(QilI* scene) {
  StoreChange change;
  WFPreset* p = SceneWindowStatePreset(kMainWindowMenuId, 0, 0);
  if (!p) return;
  for (const Key& k : kKeys) WriteKey(scene, p, k);
  SaveScratches(scene, p);
  SaveAssistantState();
  change.Accept("Saving view state");
}

namespace {

// A non-finite value falls back to the earlier one, which is clamped too because it may itself lie
// outside the limits. For a radius, NaN with an earlier 0 gives 1, the lower limit.
double ClampOrKeep(double v, double lo, double hi, double before) {
  if (!std::isfinite(v)) return std::isfinite(before) ? std::clamp(before, lo, hi) : lo;
  return std::clamp(v, lo, hi);
}

}  // namespace

void ClampBrushSettings(ToolSettings* t, const ToolSettings& before) {
  t->fuzRad = ClampOrKeep(t->fuzRad, 1, 1000, before.fuzRad);
  t->fuzStr = ClampOrKeep(t->fuzStr, 0, 100, before.fuzStr);
  t->fuzFlow = ClampOrKeep(t->fuzFlow, 0, 2, before.fuzFlow);
  t->softenRange = ClampOrKeep(t->softenRange, 1e-8, 1e8, before.softenRange);
  // An int cannot be NaN, so the kernel needs the clamp alone and no earlier value.
  t->relaxKernel = std::clamp(t->relaxKernel, 1, 50);
}

void LoadInterfaceState(QilI* scene, int updating) {
  StoreChange change;
  WFPreset* p = SceneWindowStatePreset(kMainWindowMenuId, 0, updating ? 0 : 1);
  if (!p) return;  // the change, when this call opened it, is cancelled
  // Must be copied before the keys are read, because ReadKey writes straight into TheToolSettings.
  const ToolSettings before = TheToolSettings;
  for (const Key& k : kKeys) ReadKey(scene, p, k);
  ClampBrushSettings(&TheToolSettings, before);
  LoadScratches(scene, p);
  if (!updating) {
    LoadAssistantState();
    // Clients are told last, once the keys have been read and clamped.
    if (gHook.listenerActive && gHook.listenerActive() && gHook.postStateToClients) gHook.postStateToClients(scene);
  }
  change.Accept("LoadFromVuCache");
}

// Works in two parts: the stored state is loaded inside one store change, then the play range,
// panel, time bar and frame are brought in line with it.
void RestoreSceneViewState(QilI* scene, int fromPrefs) {
  if (!scene) return;  // a dialog run without a scene has nothing to restore
  WFPreset* state = nullptr;
  {
    // The block ends this change before the window callbacks below run. LoadInterfaceState joins
    // it, so its own Accept does nothing and the one at the end of the block commits both.
    StoreChange change;
    if (gHook.resetViewportSettings) gHook.resetViewportSettings(scene, fromPrefs);
    LoadInterfaceState(scene, 0);
    state = SceneWindowStatePreset(kMainWindowMenuId, 0, 1);
    scene->roomIndex = SceneInt(scene, ScnF::RoomAtSave, scene->roomIndex);
    change.Accept("Configure UI");
  }
  // With no preset the defaults are a panel allowed and a time bar shown. These two are read here
  // because ReadKey skips them.
  int noPanel = 0, hasTime = 1;
  if (state) {
    state->GetInt("no_panel", &noPanel);
    state->GetInt("has_time", &hasTime);
  }

  CloseShotImages(scene);
  scene->TrackerAccess::SelectionChanged();
  SyncActiveObject(scene);

  const int start = SceneInt(scene, ScnF::PlayStartAtSave, -1);
  if (start >= 0) {
    scene->playStart = start;
    // A saved start without a saved end gives a range of one frame.
    scene->playStop = SceneInt(scene, ScnF::PlayEndAtSave, start);
  } else {
    scene->playStart = scene->activeShotStart;
    scene->playStop = scene->activeShotStop;
  }
  CheckClockSkew(scene);

  // floatPanel was loaded from the keys above; the room is switched only when the panel is not
  // floating.
  if (!scene->floatPanel && gHook.changeRoomForPanel) {
    const int panel = SceneInt(scene, ScnF::ViewState, -1);
    gHook.changeRoomForPanel(scene, panel < 0 ? kDefaultPanel : panel, PrefInt(kPrefVucacheMode) != 0);
  }
  // Comes after the room switch, which could bring a panel into view again.
  if (noPanel && gHook.closePanel) gHook.closePanel(scene);
  if (gHook.rebuildLayoutList) gHook.rebuildLayoutList(scene);
  // The callback is used only when the wanted and actual state differ. A bar that already stands
  // and should stay takes the branch that reloads it for the new scene.
  if (gHook.timeBarExists && gHook.showTimeBar && (hasTime != 0) != gHook.timeBarExists(scene))
    gHook.showTimeBar(scene, hasTime != 0);
  else if (hasTime && gHook.reloadTimeBar)
    gHook.reloadTimeBar(scene);
  const int frame = SceneInt(scene, ScnF::FrameAtSave, -1);
  // Comes after the play range and time bar are set; a missing or negative saved frame leaves the
  // current one alone.
  if (frame >= 0) SetCurrentFrame(scene, frame);
  // Last, so the redraw shows the outcome of all the steps before it.
  if (gHook.refreshInterface) gHook.refreshInterface(scene);
}
