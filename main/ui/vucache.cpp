/*
 * Keeps the state of views as named, typed values in presets, under "Current" and then "Viewport
 * Settings" of a preset source. VuState is the access to one such preset: Begin opens it for
 * writing, the setters replace or add values, and End accepts the change; the getters check what
 * they read and fall back to the caller's default. Scratch entries of the scene are saved as
 * numbered strings and put back only where their path still fits. VuCache searches the scene's
 * saved states by window handle, or by menu id with an instance number or a name, and makes the
 * readable names of window kinds.
 */
#include "ui/vucache.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/base/assert.h"
#include "platform/window.h"
#include "prefs/wfpreset.h"
#include "prefs/wfpstore.h"
#include "prefs/wfvalue.h"
#include "scene/types/datatypes.h"
#include "scene/nodetab.h"
#include "scene/qili.h"

VuCache TheVuCache;

namespace {

// Pairs a window kind's readable name with the menu id that saved states store as "MenuID".
struct KindName {
  const char* name;
  int menuId;
};

const KindName kWindowKinds[] = {
    {"Advanced Features", 1238},
    {"Zazide View", 2387},
    {"Solver Settings", 2296},
    {"Solver Monitor", 1160},
    {"Tamsel Cancellable Progress", 242},
    {"Zazide Dialog", 250},
    {"Image Preprocessor", 155},
    {"Presets Manager", 265},
    {"Multiple-Export Configuration", 40496},
    {"Main User Interface", 40002},
    {"Scene Settings", 40292},
    {"Graph Editor Approximate Dialog", 40288},
    {"Graph Editor Value Dialog", 40254},
    {"Advanced Lens", 40615},
    {"Coordinates View", 40611},
    {"Coalesce Closest", 40703},
    {"RivadAduro View", 40396},
    {"Edit Notes", 40543},
    {"Path Filtering", 40431},
    {"Fine Tune", 40308},
    {"Graph Editor", 40268},
    {"Green Screen", 40741},
    {"Hierarchy View", 40585},
    {"Hold Preparation Tool", 40248},
    {"Perspective View", 40376},
    {"Phase View", 40612},
    {"Solver Locking", 40243},
    {"Solver Output View", 40613},
    {"Spinal Editing", 40245},
    {"Parlune", 40526},
    {"Texture Panel", 40348},
    {"Vertex Cache", 40751},
    {"Perspective Preview", 40131},
    {"Edit Shot", 40034},
    {"Edit Survey Shot", 40498},
    {"Image Preprocessor Holder", 40147},
    {"Image Preprocessor Presets", 40722},
    {"DuzeRuzur", 40661},
    {"Stereo Locking", 40335},
    {"Tracker Cleanup", 40321},
    {"Coalesce Trackers", 40232},
    {"Many More Trackers", 40220},
    {"3-D Viewport", 40012},
    {"Camera View", 40231},
    {"Time Bar", 40293},
    {"Content View", 40079},
    {"Script", 40501},
    {"Script Bar", 40319},
};

// The values that tell which window a state belongs to and where it sits. RemoveSettings keeps
// these and deletes the rest.
const char* const kPlacementValues[] = {
    "placement",      "monitor",      "usable",         "dpi",  "windowstate",   "MenuID",
    "InstanceNumber", "PrimaryPanel", "SecondaryPanel", "HWND", "FloatingState", "SecondaryName"};

const WFValue* FindTyped(const WFPreset* p, const char* name, int type) {
  if (!p) return nullptr;
  for (int i = 0; i < p->ValueCount(); ++i) {
    const WFValue* v = p->Value(i);
    // Name and type must both match, so a string called "MenuID" is not found when a number is
    // asked for.
    if (v->valuetype == type && v->name && std::strcmp(v->name, name) == 0) return v;
  }
  return nullptr;
}

// A stored number as an int: the nearest integer (ties to even), or false
// for a number that is not finite or does not fit an int.
bool ToInt(double d, int* out) {
  if (!std::isfinite(d)) return false;
  const double n = NearInt(d);
  // Tested while still a double, because converting a value out of range to int is undefined.
  // 2147483647.5 rounds to 2147483648 and is refused.
  if (n < INT_MIN || n > INT_MAX) return false;
  *out = static_cast<int>(n);
  return true;
}

bool AllFinite(const double* d, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(d[i])) return false;
  return true;
}

WFValue* NewHwndValue(HWND window) {
  WFValue* v = new WFValue;
  v->SetName("HWND");
  v->valuetype = WFVT_hwnd;
  // The handle goes through intptr_t into the 64-bit field, and HwndOf takes the same way back.
  v->ival = static_cast<int64_t>(reinterpret_cast<intptr_t>(window));
  return v;
}

HWND HwndOf(const WFPreset* p) {
  const WFValue* v = FindTyped(p, "HWND", WFVT_hwnd);
  return v ? reinterpret_cast<HWND>(static_cast<intptr_t>(v->ival)) : nullptr;
}

bool NamesLiveWindow(const WFPreset* p, HWND window) {
  // A stored handle can outlive its window, so equality alone is not enough: the window must also
  // exist.
  HWND h = HwndOf(p);
  return h && h == window && IsWindow(h);
}

// A whole-number value as the view states read it ("MenuID" and the like).
int IntOf(const WFPreset* p, const char* name, int fallback) {
  // Borrows GetInt so that rounding and range checks are the same everywhere. Attach is used
  // instead of Begin because a read needs no Begin and Accept on the store; the const_cast is
  // harmless as nothing is written.
  VuState reader;
  reader.Attach(const_cast<WFPreset*>(p));
  int v = fallback;
  reader.GetInt(name, &v, fallback);
  reader.Attach(nullptr);
  return v;
}

}  // namespace

bool IsPlacementValueName(const char* name) {
  if (!name) return false;
  for (const char* n : kPlacementValues)
    if (std::strcmp(n, name) == 0) return true;
  return false;
}

const char* WindowKindTableName(int menuId) {
  for (const KindName& k : kWindowKinds)
    if (k.menuId == menuId) return k.name;
  return nullptr;
}

WFPreset* VuHolder(int src, int noCreate) {
  if (!TheWFPStore || src < 0 || src >= TheWFPStore->NSource()) return nullptr;
  // A store that may not create now turns the call into a plain lookup, so even a caller that
  // allows creation must expect null.
  if (!TheWFPStore->MayCreate()) noCreate = 1;
  WFPreset* current =
      TheWFPStore->FindChild(TheWFPStore->Source(src), "Current", "CompletePreset", noCreate);
  if (!current) return nullptr;
  return TheWFPStore->FindChildOfType(current, "Viewport Settings", "Viewport Settings", noCreate);
}

// ---- VuState ----

void VuState::Begin(const char* text, WFPreset* p) {
  QM_ASSERT(p != nullptr);
  // Closes a state still open, so that its Begin on the store gets its Accept. It has to come
  // before the label is set, as End empties it.
  End();
  label.Set(text);
  preset = p;
  if (!TheWFPStore) return;
  // Inside a hold already under way no new one is begun. State -1 records this, and End then
  // leaves the Accept to whoever began the hold.
  if (TheWFPStore->holding && TheWFPStore->HoldingHere()) {
    state = -1;
    return;
  }
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  state = 1;
}

void VuState::End() {
  // Only state 1, set after this object's own Begin, is accepted. The label is passed on before it
  // is emptied below.
  if (state == 1 && TheWFPStore) TheWFPStore->Accept(label);
  state = 0;
  preset = nullptr;
  label.Empty();
}

int VuState::FindOrAddValue(const char* name, int type) {
  // Needs an attached preset. Returns the index of the value with this name and type, or of a new
  // placeholder at the end.
  for (int i = 0; i < preset->ValueCount(); ++i) {
    const WFValue* v = preset->Value(i);
    if (v->valuetype == type && v->name && std::strcmp(v->name, name) == 0) return i;
  }
  WFValue* v = new WFValue;
  v->SetName(name);
  // The placeholder has the null type, so a second call for the same name and another type would
  // not find it but add one more. Put therefore replaces it at once.
  v->valuetype = WFVT_null;
  preset->AppendValue(v);
  return preset->ValueCount() - 1;
}

namespace {
void Put(VuState* s, WFValue* v, int type) {
  // Replacing at the found index keeps one value for each name and type, and leaves the others in
  // their places.
  const int at = s->FindOrAddValue(v->name, type);
  s->preset->ReplaceValue(at, v);
}
}  // namespace

// Integers are stored as doubles, which hold every int exactly, and GetInt looks for that type.
// SetI64 has a type of its own because a double is exact only up to 2^53.
void VuState::SetInt(const char* name, int v) { SetDouble(name, v); }

void VuState::SetDouble(const char* name, double v) {
  Put(this, WFValue::NewDbl(name, v), WFVT_dbl);
}

void VuState::SetI64(const char* name, int64_t v) { Put(this, WFValue::NewI64(name, v), WFVT_i64); }

void VuState::SetPoint(const char* name, POINT pt) { SetDoublePoint(name, pt.x, pt.y); }

void VuState::SetDoublePoint(const char* name, double x, double y) {
  const double xy[2] = {x, y};
  Put(this, WFValue::NewArray(WFVT_pnt, name, xy, 2), WFVT_pnt);
}

void VuState::SetRect(const char* name, const RECT& r) {
  // The order left, top, right, bottom is the one GetRect reads back.
  const double box[4] = {double(r.left), double(r.top), double(r.right), double(r.bottom)};
  Put(this, WFValue::NewArray(WFVT_rect, name, box, 4), WFVT_rect);
}

void VuState::SetString(const char* name, const char* text) {
  Put(this, WFValue::NewStr(name, text ? text : ""), WFVT_str);
}

void VuState::SetXform(const char* name, const double* twelve) {
  Put(this, WFValue::NewArray(WFVT_xform, name, twelve, 12), WFVT_xform);
}

void VuState::SetHwnd(HWND window) { Put(this, NewHwndValue(window), WFVT_hwnd); }

bool VuState::GetInt(const char* name, int* out, int fallback) const {
  const WFValue* v = FindTyped(preset, name, WFVT_dbl);
  // ToInt writes only on success, so the fallback is stored for a missing value as well as for one
  // that doesn't fit. The result tells a stored value from the fallback; a stored 7.6 gives 8 and
  // true.
  if (v && ToInt(v->dval, out)) return true;
  *out = fallback;
  return false;
}

bool VuState::GetDouble(const char* name, double* out, double fallback) const {
  const WFValue* v = FindTyped(preset, name, WFVT_dbl);
  const bool ok = v && std::isfinite(v->dval);
  *out = ok ? v->dval : fallback;
  return ok;
}

bool VuState::GetI64(const char* name, int64_t* out, int64_t fallback) const {
  const WFValue* v = FindTyped(preset, name, WFVT_i64);
  *out = v ? v->ival : fallback;
  return v != nullptr;
}

bool VuState::GetPoint(const char* name, POINT* out, POINT fallback) const {
  const WFValue* v = FindTyped(preset, name, WFVT_pnt);
  int x, y;
  // Both coordinates must convert. One bad coordinate gives the whole fallback, never a mix of the
  // two.
  if (v && ToInt(v->Array()[0], &x) && ToInt(v->Array()[1], &y)) {
    *out = POINT{x, y};
    return true;
  }
  *out = fallback;
  return false;
}

bool VuState::GetDoublePoint(const char* name, double* x, double* y, double fx, double fy) const {
  const WFValue* v = FindTyped(preset, name, WFVT_pnt);
  const bool ok = v && AllFinite(v->Array(), 2);
  *x = ok ? v->Array()[0] : fx;
  *y = ok ? v->Array()[1] : fy;
  return ok;
}

bool VuState::GetRect(const char* name, RECT* out, const RECT& fallback) const {
  const WFValue* v = FindTyped(preset, name, WFVT_rect);
  int e[4];
  if (v && ToInt(v->Array()[0], &e[0]) && ToInt(v->Array()[1], &e[1]) &&
      ToInt(v->Array()[2], &e[2]) && ToInt(v->Array()[3], &e[3])) {
    *out = RECT{e[0], e[1], e[2], e[3]};
    return true;
  }
  *out = fallback;
  return false;
}

bool VuState::GetString(const char* name, Str* out, const char* fallback) const {
  const WFValue* v = FindTyped(preset, name, WFVT_str);
  // A null fallback gives an empty string, so the return value is what tells a missing string from
  // an empty one.
  out->Set(v ? v->Text() : (fallback ? fallback : ""));
  return v != nullptr;
}

bool VuState::GetXform(const char* name, double* out, const double* fallback) const {
  const WFValue* v = FindTyped(preset, name, WFVT_xform);
  const bool ok = v && AllFinite(v->Array(), 12);
  // Twelve doubles are copied in either case, so fallback must point to twelve as well and can't
  // be null.
  std::memcpy(out, ok ? v->Array() : fallback, 12 * sizeof(double));
  return ok;
}

void VuState::GetHwnd(HWND* out) const { *out = HwndOf(preset); }

bool VuState::GetPlacement(RECT* out) const {
  RECT r;
  // Unlike the getters with a fallback, this leaves *out untouched when no usable placement is
  // stored.
  if (!GetRect("placement", &r, RECT{0, 0, 0, 0})) return false;
  *out = r;
  return true;
}

void VuState::RemoveSettings() {
  // Backwards, so that a deletion does not move values still to be checked. A value without a name
  // counts as a setting and goes too.
  for (int i = preset->ValueCount() - 1; i >= 0; --i)
    if (!IsPlacementValueName(preset->Value(i)->name)) preset->DeleteValue(i);
}

// ---- scratch entries ----

namespace {
void WalkScratch(QilI* scene, int kind, int ignoreMask, int* path, VuState* s, int* n) {
  // path holds up to four indexes, with -1 for those unused. The walk saves the entries at this
  // path, then goes down into the children; n numbers the entries across the whole walk.
  const int type = scene->GetSafeType(path[0], path[1], path[2], path[3]);
  if (type == DT_NUL) return;
  if (type != DT_NOD && type != DT_LIS) return;
  for (NodeScratch* e = scene->GetScratchList(path[0], path[1], path[2], path[3]); e; e = e->next) {
    // The masked bits are left out of the comparison: with kind 0x100 and mask 0xFF, id 0x105
    // matches. The full id is saved below, so those bits are not lost.
    if ((e->id & ~ignoreMask) != kind) continue;
    char name[32], text[96];
    std::snprintf(name, sizeof name, "scratch%d", (*n)++);
    // The id is written in hexadecimal: path 2,5 with id 0x105 and value 3 becomes
    // "2,5,-1,-1,105,3".
    std::snprintf(text, sizeof text, "%d,%d,%d,%d,%x,%d", path[0], path[1], path[2], path[3],
                  static_cast<unsigned>(e->id), e->value);
    s->SetString(name, text);
  }
  if (type != DT_NOD) return;
  // The first unused index is where the children go: from 2,5,-1,-1 the walk visits 2,5,0,-1, then
  // 2,5,1,-1 and so on. With all four in use there is no deeper level.
  int free = 0;
  while (free < 4 && path[free] >= 0) ++free;
  if (free == 4) return;
  const int count = scene->GetSafeCount(path[0], path[1], path[2], path[3]);
  for (int i = 0; i < count; ++i) {
    path[free] = i;
    WalkScratch(scene, kind, ignoreMask, path, s, n);
  }
  // The recursion shares one array, so the slot is cleared again before the caller goes on with
  // its own index.
  path[free] = -1;
}

// Whether a saved path fits the current database.
bool ScratchPathFits(QilI* scene, const int* p) {
  // Each index given must lie below the count of its parent, and the parent must be given too:
  // 2,-1,3,-1 fails at the third. The parent test comes first, so no count is asked for below a
  // missing index.
  if (p[0] >= 0 && p[0] >= scene->GetSafeCount(-1)) return false;
  if (p[1] >= 0 && (p[0] < 0 || p[1] >= scene->GetSafeCount(p[0]))) return false;
  if (p[2] >= 0 && (p[1] < 0 || p[2] >= scene->GetSafeCount(p[0], p[1]))) return false;
  if (p[3] >= 0 && (p[2] < 0 || p[3] >= scene->GetSafeCount(p[0], p[1], p[2]))) return false;
  return true;
}
}  // namespace

int VuState::SaveScratch(QilI* scene, int kind, int ignoreMask, int first, const int* path) {
  // A kind with bits inside the mask could never match, since those bits are cleared from each id
  // first.
  QM_ASSERT((kind & ignoreMask) == 0);
  int p[4] = {-1, -1, -1, -1};
  if (path) std::memcpy(p, path, sizeof p);
  int n = first;
  WalkScratch(scene, kind, ignoreMask, p, this, &n);
  // The next unused number, which a caller can pass as first to add another kind without a gap.
  return n;
}

void VuState::RestoreScratch(QilI* scene) const {
  for (int n = 0;; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "scratch%d", n);
    Str text;
    // The first missing number ends the list, so entries must be numbered from 0 without gaps.
    if (!GetString(name, &text, "")) return;
    int p[4], value;
    unsigned id;
    // A text that can't be read in full, or a path that no longer fits, costs only that entry; the
    // loop goes on with the next number.
    if (std::sscanf(text.Text(), "%d,%d,%d,%d,%x,%d", &p[0], &p[1], &p[2], &p[3], &id, &value) != 6)
      continue;
    if (!ScratchPathFits(scene, p)) continue;
    scene->SetScratchInt(static_cast<int32_t>(id), value, p[0], p[1], p[2], p[3]);
  }
}

// ---- finding view states ----

int VuCache::FindWindowState(WFPreset* holder, HWND window) {
  if (!holder || !window) return -1;
  for (int i = 0; i < holder->ChildCount(); ++i)
    if (NamesLiveWindow(holder->Child(i), window)) return i;
  return -1;
}

int VuCache::FindWindowKindState(WFPreset* holder, int menuId, int instance, const char* name) {
  if (!holder) return -1;
  // A name, when given, decides alone and the instance number is not looked at. The first match in
  // child order is returned.
  const bool byName = name && *name;
  for (int i = 0; i < holder->ChildCount(); ++i) {
    const WFPreset* s = holder->Child(i);
    if (IntOf(s, "MenuID", 0) != menuId) continue;
    if (byName) {
      // Every writer stores a string; a "SecondaryName" of another type
      // counts as empty.
      const WFValue* v = FindTyped(s, "SecondaryName", WFVT_str);
      if (std::strcmp(v ? v->Text() : "", name) == 0) return i;
    } else if (IntOf(s, "InstanceNumber", 0) == instance) {
      return i;
    }
  }
  return -1;
}

WFPreset* VuCache::FindStateByMenuID(int menuId) {
  // The lookups pass 1 for noCreate, so asking about a view never adds a holder to the store.
  WFPreset* holder = VuHolder(WFSRC_SCENE, 1);
  for (int i = 0; holder && i < holder->ChildCount(); ++i)
    if (IntOf(holder->Child(i), "MenuID", 0) == menuId) return holder->Child(i);
  return nullptr;
}

int VuCache::GetInstanceNumber(HWND window) {
  WFPreset* holder = VuHolder(WFSRC_SCENE, 1);
  const int at = FindWindowState(holder, window);
  // -1 means that the window has no saved state, while a state without a stored number gives 0.
  return at < 0 ? -1 : IntOf(holder->Child(at), "InstanceNumber", 0);
}

bool VuCache::IsWindowKindOpen(const char* name, int menuId, int instance) {
  WFPreset* holder = VuHolder(WFSRC_SCENE, 1);
  const int at = FindWindowKindState(holder, menuId, instance, name);
  if (at < 0) return false;
  // A saved state remains after its window has closed, so finding one is not enough: its handle
  // must name a live window.
  HWND h = HwndOf(holder->Child(at));
  return h && IsWindow(h);
}

void VuCache::WindowKindName(int menuId, const char* name, Str* out) {
  if (name && *name) {
    // Only the older one-line view states can name another kind; such a
    // view state is named "<kind>: <name>" so that people can tell it.
    const char* prefix = menuId == kVuScriptBar      ? "Scriptbar: "
                         : menuId == kVuScriptDialog ? "Script: "
                                                     : nullptr;
    if (prefix) {
      out->Set(prefix);
      out->Append(name);
      return;
    }
    Str kind;
    // The null name takes the inner call past this block to the table or the numbered form, so it
    // goes one level deep only. Menu id 40268 with the name "Left" gives "Graph Editor: Left".
    WindowKindName(menuId, nullptr, &kind);
    out->Printf("%s: %s", kind.Text(), name);
    return;
  }
  if (const char* n = WindowKindTableName(menuId)) {
    out->Set(n);
    return;
  }
  // An id that the table lacks still gets a distinct name, such as "MenuID99999".
  out->Printf("MenuID%d", menuId);
}
