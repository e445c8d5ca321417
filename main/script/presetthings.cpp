/*
 * Turns script reads, writes and method calls on the live preset store into WFPStore and WFPreset
 * operations. A read looks the preset up by its unique id, picks a child or value, and wraps it
 * through NewWFPresetThing or WF_to_Tamsel. A write looks the preset up too, passes a permission
 * check, builds a WFValue with Tamsel_to_WF and hands it to the preset. Scripts count sources,
 * children and values from 1 while the store counts from 0, so the shift by one happens here.
 * Problems are reported through Tamsel::ExecError, after which the function still returns a
 * fallback such as null, 0 or a null value.
 */
#include "script/presetthings.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/base/str.h"
#include "prefs/wfppath.h"
#include "prefs/wfpreset.h"
#include "prefs/wfpstore.h"
#include "prefs/wfvalue.h"
#include "scene/types/uid.h"
#include "script/geomthings.h"
#include "script/listthing.h"
#include "script/tamsel.h"
#include "script/values.h"

namespace {

// Reported to scripts unchanged by the store's current_preset_version attribute.
constexpr double kPresetVersion = 1.375;
constexpr char kCurrentName[] = "Current";
constexpr char kCurrentType[] = "CompletePreset";

TmsRef* Str_(Tamsel* interp, const char* text, int at) { return NewStringThing(interp, text, at); }
TmsRef* Num(Tamsel* interp, double d, int at) { return NewDoubleThing(interp, at, d); }

// The source index (0-based) an argument names, or -1 after the error.
int ResolveSource(Tamsel* interp, TmsRef* arg, int at) {
  // Accepts a number counted from 1 or a source name. With four sources, 1 gives 0, 4 gives 3, and
  // 0 or 5 is an error. A missing argument has kind kTmsNone and ends at the last error, so a
  // caller only has to test for a negative result.
  WFPStore* store = TheWFPStore;
  const int kind = arg ? arg->Kind() : kTmsNone;
  if (kind == kTmsNumber) {
    const int n = TmsToInt(arg->ToDouble());
    if (n >= 1 && n <= store->NSource()) return n - 1;
    Tamsel::ExecError(interp, "Source index out of range", at);
    return -1;
  }
  if (kind == kTmsString) {
    Str name;
    arg->ToStr(name);
    const int src = store->FindSourceByName(name);
    if (src >= 0) return src;
    Tamsel::ExecError(interp, "Couldn't find source by name", at);
    return -1;
  }
  Tamsel::ExecError(interp, "Must specify source by index or name", at);
  return -1;
}

// Accepts a null pointer, so callers can pass an absent argument or list item straight in.
bool IsNumberKind(TmsRef* v) { return v && v->Kind() == kTmsNumber; }

}  // namespace

// On failure the error is already reported and *out is left untouched, so callers just return.
bool PresetKeyText(Tamsel* interp, TmsRef* key, int at, Str* out) {
  if (!key || key->Kind() != kTmsString) {
    Tamsel::ExecError(interp, "bad associative key", at);
    return false;
  }
  key->ToStr(*out);
  return true;
}

// Passes when the store's noUndo count is above zero or when HoldingHere() is true. A missing
// store is refused with the same message.
bool PresetEditAllowed(Tamsel* interp, int line) {
  WFPStore* store = TheWFPStore;
  if (store && (store->noUndo > 0 || store->HoldingHere())) return true;
  Tamsel::ExecError(interp, "Presets can only be changed while the preset store is held", line);
  return false;
}

// The lock is tested first, so a locked preset is reported as locked even when no hold is open,
// and one refusal yields one error. p must not be null.
bool PresetChangeAllowed(Tamsel* interp, const WFPreset* p, int line) {
  if (p->IsLocked()) {
    Tamsel::ExecError(interp, "Attempting to change an isLocked preset", line);
    return false;
  }
  return PresetEditAllowed(interp, line);
}

// Only the uid goes into the new object, so the pointer need not outlive this call.
TmsRef* NewWFPresetThing(Tamsel* interp, const WFPreset* preset, int line) {
  return preset ? new WFPresetThing(interp, line, preset->uid) : nullptr;
}

// ---- conversions ----

TmsRef* WF_to_Tamsel(Tamsel* interp, const WFValue* v, int at) {
  // An absent value reads as null without an error, which lets callers pass the result of
  // FindValuePtr directly.
  if (!v) return nullptr;
  const double* a = v->Array();
  switch (v->valuetype) {
    case WFVT_missing:
    case WFVT_null: return nullptr;
    case WFVT_dbl: return Num(interp, v->dval, at);
    // Colours are kept in dval like other numbers but reach the script as whole numbers: 254.6
    // reads as 255.
    case WFVT_rgb: return Num(interp, std::nearbyint(v->dval), at);
    case WFVT_str:
    case WFVT_json: return Str_(interp, v->Text(), at);
    case WFVT_i64:
    case WFVT_hwnd: {
      // Whole 64-bit numbers go out as text because a script number is a double, which is exact
      // only up to 2^53. An i64 of 255 becomes "255", a hwnd of 255 becomes "0xff". The longest
      // decimal form takes 20 characters, so 40 bytes are enough.
      char buf[40];
      std::snprintf(buf, sizeof buf, v->valuetype == WFVT_i64 ? "%lld" : "0x%llx",
                    static_cast<long long>(v->ival));
      return Str_(interp, buf, at);
    }
    case WFVT_pnt: return NewPointThing(interp, a, at);
    case WFVT_vec: return NewVectorThing(interp, a, at);
    case WFVT_xform: return NewTransformThing(interp, a, at);
    case WFVT_rect:
    case WFVT_octet: {
      // These two have no script type of their own, so they become plain lists of numbers without
      // keys: four items for a rect, eight for an octet.
      ListThing* list = NewListThing(interp, at);
      const int n = WFValueArrayLength(v->valuetype);
      for (int i = 0; i < n; ++i) list->AddKeyed(nullptr, Num(interp, a[i], at));
      return list;
    }
    default: Tamsel::ExecError(interp, "Unknown type WF_to_Tamsel", at); return nullptr;
  }
}

namespace {

// Makes a new value object that carries the name and the type WFVT_null.
WFValue* NullValue(const char* name) {
  auto* out = new WFValue;
  out->InitFromText(name, "", WFVT_null);
  return out;
}

// Reports the error yet still returns a value object, so Tamsel_to_WF has a non-null result on its
// refusal paths and callers can pass it on unchecked.
WFValue* Refuse(Tamsel* interp, const char* name, const char* message, int at) {
  Tamsel::ExecError(interp, message, at);
  return NullValue(name);
}

// The array type that a list of n numbers stands for; 0 when none.
int ArrayTypeOfLength(int n) {
  // The length alone decides the type, so a list may come back as something else: [1, 2, 3] is
  // stored as a vec and reads back as a vector, while a list of four numbers is stored as a rect
  // and reads back as a list.
  switch (n) {
    case 2: return WFVT_pnt;
    case 3: return WFVT_vec;
    case 4: return WFVT_rect;
    case 8: return WFVT_octet;
    case 12: return WFVT_xform;
    default: return 0;
  }
}

}  // namespace

WFValue* Tamsel_to_WF(Tamsel* interp, const char* name, TmsRef* value, const char* typeName, int at) {
  // The script value is evaluated first and its kind judged afterwards. Null and none both become
  // a null value, without an error.
  TmsRef* v = value ? value->Evaluate() : nullptr;
  const int kind = v ? v->Kind() : kTmsNone;
  if (kind == kTmsNone) return NullValue(name);
  if (kind == kTmsString) {
    Str text;
    v->ToStr(text);
    auto* out = new WFValue;
    // A type name makes InitFromText read the text as that type; without one the value stays a
    // plain string.
    out->InitFromText(name, text, typeName ? WFValueTypeFromName(typeName) : WFVT_str);
    return out;
  }
  if (kind == kTmsNumber) {
    // A number is accepted with no type name, with "dbl" or with "rgb". Other type names are
    // refused, not converted.
    if (typeName && std::strcmp(typeName, "dbl") != 0 && std::strcmp(typeName, "rgb") != 0)
      return Refuse(interp, name, "Unusable Tamsel type for double preset value", at);
    return WFValue::NewDbl(name, v->ToDouble());
  }
  // Only script lists are lists of numbers here; the store's own list
  // objects are refused like any other object.
  if (kind == kTmsList && std::strcmp(v->TypeName(), "List") == 0) {
    const int n = v->ObjectCount();
    int type;
    if (typeName) {
      type = WFValueTypeFromName(typeName);
      // The separate test for zero refuses an empty list even if the requested type has an array
      // length of zero.
      if (n != WFValueArrayLength(type) || n == 0)
        return Refuse(interp, name, "Wrong list length for the given type.", at);
    } else {
      type = ArrayTypeOfLength(n);
      // A list no array type has that many numbers for is refused like a
      // wrong length, rather than stored as something the reader cannot use.
      if (!type) return Refuse(interp, name, "Wrong list length for the given type.", at);
    }
    // Twelve is the longest list ArrayTypeOfLength accepts, the one for an xform.
    double nums[12] = {};
    for (int i = 0; i < n; ++i) {
      // ObjectAt counts from 1 while nums counts from 0. One item that is not a number refuses the
      // whole list, so no partly filled array is stored.
      TmsHold item(v->ObjectAt(i + 1, at));
      if (!IsNumberKind(item.get())) return Refuse(interp, name, "List must contain only numbers", at);
      nums[i] = item->ToDouble();
    }
    return WFValue::NewArray(type, name, nums, n);
  }
  // Geometry objects carry their type in their kind, so typeName is not consulted here.
  // GetComponents fills nums and returns how many numbers it wrote.
  if (kind == kTmsTransform || kind == kTmsVector || kind == kTmsPoint) {
    double nums[12] = {};
    const int n = v->GetComponents(nums);
    const int type = kind == kTmsTransform ? WFVT_xform : kind == kTmsVector ? WFVT_vec : WFVT_pnt;
    return WFValue::NewArray(type, name, nums, n);
  }
  return Refuse(interp, name, "Unusable type for a preset value", at);
}

// ---- shared by the preset-bound objects ----

double WFUidThing::Compare(TmsRef* other) {
  // Zero means equal. The type names must match as well, because a preset, its child list and its
  // value list share one uid yet are different objects. Ids 7 and 5 give 2; objects of different
  // types give 1 whichever side asks, so that result is no ordering.
  auto* o = dynamic_cast<WFUidThing*>(other);
  if (!o || std::strcmp(o->TypeName(), TypeName()) != 0) return 1;
  return static_cast<double>(uid - o->uid);
}

void WFUidThing::Describe(char* buf) {
  // The caller's buffer must hold at least 256 bytes.
  std::snprintf(buf, 256, "%s %lld", TypeName(), static_cast<long long>(uid));
}

WFPreset* WFUidThing::Find(const char* gone, int at) {
  // A missing store counts as a missing preset. Pass null for gone to look the preset up without
  // reporting anything.
  WFPreset* p = TheWFPStore ? TheWFPStore->FindByUid(uid) : nullptr;
  if (!p && gone) Tamsel::ExecError(interp, gone, at);
  return p;
}

// ---- the store object ----

void WFStoreThing::Describe(char* buf) { std::snprintf(buf, 256, "WFStore"); }

TmsRef* WFStoreThing::GetAttr(const char* name, int at) {
  WFPStore* store = TheWFPStore;
  if (!store) return nullptr;
  if (std::strcmp(name, "script") == 0)
    return NewWFPresetThing(interp, interp ? interp->GetScriptPreset(WFSRC_SCENE, 1) : nullptr, at);
  if (std::strcmp(name, "current") == 0)
    return NewWFPresetThing(interp, store->FindChild(store->Source(WFSRC_SCENE), kCurrentName, kCurrentType),
                            at);
  static const char* const kSources[] = {"builtin", "facility", "user", "scene"};
  // The position in kSources is the source index, so the order of the names matters. If the store
  // has only two sources, "user" (index 2) reads as null instead of reaching past the end.
  for (int i = 0; i < 4; ++i)
    if (std::strcmp(name, kSources[i]) == 0)
      return i < store->NSource() ? NewWFPresetThing(interp, store->Source(i), at) : nullptr;
  if (std::strcmp(name, "root") == 0) return NewWFPresetThing(interp, &store->root, at);
  if (std::strcmp(name, "current_preset_version") == 0) return Num(interp, kPresetVersion, at);
  Tamsel::ExecError(interp, "Unrecognized attribute", at);
  return nullptr;
}

TmsRef* WFStoreThing::Call(const char* name, Tab<TmsRef*>& args, int at) {
  WFPStore* store = TheWFPStore;
  if (!store) return nullptr;
  const int n = args.Count();
  TmsRef* a0 = n > 0 ? args[0] : nullptr;
  // Matching on the argument count as well lets one method name take several forms. A call with
  // the wrong count matches no branch and ends at the sourceFirst test.
  auto is = [&](const char* method, int count) { return std::strcmp(name, method) == 0 && n == count; };
  auto named = [&](const char* method) { return std::strcmp(name, method) == 0; };
  Str text, error;

  if (named("NSource")) return Num(interp, store->NSource(), at);
  if (is("TotalPresets", 0)) return Num(interp, store->preset.Count(), at);
  if (is("SaveSourceList", 0)) {
    if (!PresetEditAllowed(interp, at)) return nullptr;
    // The user source's list of the user-added sources, made afresh.
    store->RecordCurrentSources();
    return nullptr;
  }
  if (is("FindSourceIndex", 1)) {
    if (a0) a0->ToStr(text);
    // Adding one gives the script its index counted from 1, and a result of -1 becomes 0, meaning
    // not found.
    return Num(interp, store->FindSourceByName(text) + 1, at);
  }
  if (is("OrdinalPreset", 1)) {
    // An argument that is not a number becomes 0, which the range test below rejects with the same
    // error.
    const int k = IsNumberKind(a0) ? TmsToInt(a0->ToDouble()) : 0;
    if (k < 1 || k > store->preset.Count()) {
      Tamsel::ExecError(interp, "Preset ordinal out of range", at);
      return nullptr;
    }
    return NewWFPresetThing(interp, store->preset[k - 1], at);
  }
  if (is("FindPresetByUID", 1)) {
    // The id is read as decimal text, the form the uniqueID attribute returns, so no digits are
    // lost in a double.
    if (a0) a0->ToStr(text);
    return NewWFPresetThing(interp, store->FindByUid(ParseDecimalInt(text)), at);
  }
  if (is("FindByFullPathName", 1)) {
    if (a0) a0->ToStr(text);
    return NewWFPresetThing(interp, store->FindByPath(text), at);
  }
  if (is("SaveUnlockedSources", 1)) {
    store->SaveSources(a0 ? a0->ToDouble() != 0 : 0, &error);
    return Str_(interp, error, at);
  }
  if ((is("AddSource", 1) || is("AddSource", 2))) {
    if (!PresetEditAllowed(interp, at)) return nullptr;
    Str file, display;
    if (a0) a0->ToStr(file);
    if (n == 2 && args[1]) args[1]->ToStr(display);
    // Without a display name AddSource receives null. The script gets a two-item list, the
    // source's index counted from 1 and the error text, so a result of -1 shows as 0.
    const int src = store->AddSource(display.IsEmpty() ? nullptr : display.Text(), file, &error);
    ListThing* out = NewListThing(interp, at);
    out->AddKeyed(nullptr, Num(interp, src + 1, at));
    out->AddKeyed(nullptr, Str_(interp, error, at));
    return out;
  }
  // The rest take a source first.
  const bool sourceFirst = is("SourceName", 1) || is("SourcePreset", 1) || is("IsSourceLocked", 1) ||
                           is("LockSource", 1) || is("UnlockSource", 1) || is("ReloadSource", 1) ||
                           is("SaveSource", 1) || is("TaskPreset", 1) || is("TaskPreset", 2) ||
                           (named("Current") && n >= 1) || is("DeleteSource", 1);
  // Unknown methods and wrong argument counts leave here with null and no error. This has to come
  // before ResolveSource, which would otherwise complain about their first argument.
  if (!sourceFirst) return nullptr;
  const int src = ResolveSource(interp, a0, at);
  if (src < 0) return nullptr;
  // ResolveSource has accepted src, so the branches below use root without a null test.
  WFPreset* root = store->Source(src);
  if (named("SourceName")) return Str_(interp, root->name, at);
  if (named("SourcePreset")) return NewWFPresetThing(interp, root, at);
  if (named("IsSourceLocked")) return Num(interp, root->IsLocked(), at);
  if (named("LockSource") || named("UnlockSource")) {
    if (PresetEditAllowed(interp, at)) store->SetSourceLocked(src, named("LockSource"));
    return nullptr;
  }
  if (named("ReloadSource")) {
    if (!PresetEditAllowed(interp, at)) return nullptr;
    store->ReloadSourceAndSync(src, &error);
    return Str_(interp, error, at);
  }
  if (named("SaveSource")) {
    store->SaveSource(src, &error);
    return Str_(interp, error, at);
  }
  if (named("TaskPreset")) {
    // The script's flag is the reverse of the one GetScriptPreset takes: TaskPreset(s) passes 1
    // and TaskPreset(s, 1) passes 0.
    const int noCreate = n == 2 && args[1] && args[1]->ToDouble() != 0;
    return NewWFPresetThing(interp, interp ? interp->GetScriptPreset(src, !noCreate) : nullptr, at);
  }
  // DeleteSource is what remains after this line and is not tested by name. A method added to
  // sourceFirst needs its own branch above here, or calling it would run the deletion.
  if (named("Current")) return NewWFPresetThing(interp, store->GetCurrent(src), at);
  // DeleteSource
  if (src <= WFSRC_SCENE) {
    Tamsel::ExecError(interp, "Only user-added sources can be deleted", at);
    return nullptr;
  }
  // A source's index is also its child index under the store root, so it can be passed to
  // DeleteChild as it is.
  if (PresetEditAllowed(interp, at)) store->root.DeleteChild(src);
  return Str_(interp, "", at);
}

// ---- preset references: attributes ----

TmsRef* WFPresetThing::GetAttr(const char* name, int at) {
  // The look-up is done without Find because isValid must answer 0 for a deleted preset, not raise
  // an error. The other attributes need the preset and report when it is gone.
  WFPreset* p = TheWFPStore ? TheWFPStore->FindByUid(uid) : nullptr;
  if (std::strcmp(name, "isValid") == 0) return Num(interp, p != nullptr, at);
  if (!p) {
    Tamsel::ExecError(interp, "Attempting access to deleted preset", at);
    return nullptr;
  }
  auto is = [&](const char* n) { return std::strcmp(name, n) == 0; };
  char buf[40];
  if (is("child")) return new WFPresetListThing(interp, at, p->uid);
  if (is("value")) return new WFValueListThing(interp, at, p->uid);
  if (is("parent")) return p->parent ? new WFPresetListThing(interp, at, p->parent->uid) : nullptr;
  if (is("isLocked")) return Num(interp, p->IsLocked(), at);
  if (is("isRoot")) return Num(interp, p->isStoreRoot != 0, at);
  if (is("isSource")) return Num(interp, p->parent && p->parent->isStoreRoot, at);
  if (is("isLink")) return Num(interp, p->IsLink(), at);
  if (is("uniqueID") || is("linkID")) {
    // Sent as text so that large 64-bit ids keep all their digits; the string can be given back to
    // FindPresetByUID.
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(is("linkID") ? p->linkID : p->uid));
    return Str_(interp, buf, at);
  }
  if (is("nm")) return Str_(interp, p->name, at);
  if (is("fullPathName")) {
    Str full;
    p->GetFullName(&full);
    return Str_(interp, full, at);
  }
  if (is("presetType")) return Str_(interp, p->type, at);
  if (is("source")) {
    const int src = p->SourceIndex();
    // The store root belongs to no source, so it gets the fallback text, as does an index outside
    // the source list.
    return Str_(interp, src >= 0 && src < TheWFPStore->NSource() && !p->isStoreRoot
                            ? TheWFPStore->Source(src)->name.Text() : "", at);
  }
  if (is("description")) return Str_(interp, p->description, at);
  if (is("link")) return NewWFPresetThing(interp, p->ResolveLink(), at);
  if (is("linkPathName")) return Str_(interp, p->linkPathName, at);
  if (is("linkPresetType")) return Str_(interp, p->linkPresetType, at);
  // Other names are looked up among the preset's values, and an unknown one reads as null. A value
  // that shares a name with an attribute above, such as "nm", is hidden here but can be read
  // through the value list.
  return WF_to_Tamsel(interp, p->FindValuePtr(name), at);
}

int WFPresetThing::SetAttr(const char* name, TmsRef* value, TmsRef*) {
  WFPreset* p = Find("Attempting access to deleted preset", line);
  if (!p) return 0;
  TmsRef* v = value ? value->Evaluate() : nullptr;
  const int kind = v ? v->Kind() : kTmsNone;
  auto is = [&](const char* n) { return std::strcmp(name, n) == 0; };
  // Handled before PresetChangeAllowed, which refuses locked presets; placed after it, this branch
  // could not unlock one. The edit hold is still required.
  if (is("isLocked") && kind != kTmsNone) {
    if (!PresetEditAllowed(interp, line)) return 0;
    p->SetLocked(TmsToInt(v->ToDouble()));
    return 1;
  }
  if (!PresetChangeAllowed(interp, p, line)) return 0;
  Str text;
  if (kind != kTmsNone && (is("nm") || is("presetType") || is("description"))) {
    v->ToStr(text);
    if (is("nm")) p->SetName(text);
    else if (is("presetType")) p->SetType(text);
    else p->SetDescription(text);
    return 1;
  }
  // The type name test is what makes the cast to WFPresetThing valid. Assigning another kind of
  // object to link falls through to the ordinary value path.
  if (is("link") && v && std::strcmp(v->TypeName(), "WFPreset") == 0) {
    p->SetLink(TheWFPStore->FindByUid(static_cast<WFPresetThing*>(v)->uid));
    return 1;
  }
  p->PutValue(Tamsel_to_WF(interp, name, v, nullptr, line));
  return 1;
}

// ---- the child list ----

TmsRef* WFPresetListThing::GetAttr(const char* name, int at) {
  WFPreset* p = Find("Attempting access to deleted preset", at);
  if (!p) return nullptr;
  // An unknown child name gives null without an error, unlike an index out of range in ObjectAt.
  const int i = p->FindChildIndexByName(name);
  return i >= 0 ? NewWFPresetThing(interp, p->Child(i), at) : nullptr;
}

int WFPresetListThing::ObjectCount() {
  WFPreset* p = Find("Attempting access to deleted preset", line);
  return p ? p->ChildCount() : 0;
}

TmsRef* WFPresetListThing::ObjectAt(int index, int at) {
  WFPreset* p = Find("Attempting access to deleted preset", at);
  if (!p) return nullptr;
  // With three children, indexes 1 to 3 are valid and map to Child(0) to Child(2).
  if (index < 1 || index > p->ChildCount()) {
    Tamsel::ExecError(interp, "child preset index out of range", at);
    return nullptr;
  }
  return NewWFPresetThing(interp, p->Child(index - 1), at);
}

TmsRef* WFPresetListThing::KeyedGet(TmsRef* key, int at) {
  WFPreset* p = Find("Attempting access to deleted preset", at);
  Str text;
  // A deleted preset stops the test before the key is looked at, so only one error is reported.
  if (!p || !PresetKeyText(interp, key, at, &text)) return nullptr;
  const int i = p->FindChildIndexByName(text);
  return i >= 0 ? NewWFPresetThing(interp, p->Child(i), at) : nullptr;
}

// ---- the value list ----

TmsRef* WFValueListThing::GetAttr(const char* name, int at) {
  WFPreset* p = Find("Attempting access to deleted preset", at);
  // Goes straight to the stored values, so names that WFPresetThing::GetAttr claims for itself,
  // such as "link", are reachable here.
  return p ? WF_to_Tamsel(interp, p->FindValuePtr(name), at) : nullptr;
}

int WFValueListThing::SetAttr(const char* name, TmsRef* value, TmsRef*) {
  WFPreset* p = Find("Attempting assignment to deleted preset", line);
  if (!p || !PresetChangeAllowed(interp, p, line)) return 0;
  p->PutValue(Tamsel_to_WF(interp, name, value, nullptr, line));
  return 1;
}

int WFValueListThing::ObjectCount() {
  WFPreset* p = Find("Attempting access to deleted preset", line);
  return p ? p->ValueCount() : 0;
}

TmsRef* WFValueListThing::ObjectAt(int index, int at) {
  WFPreset* p = Find("Attempting access to deleted preset", at);
  if (!p) return nullptr;
  if (index < 1 || index > p->ValueCount()) {
    Tamsel::ExecError(interp, "child preset index out of range", at);
    return nullptr;
  }
  return WF_to_Tamsel(interp, p->Value(index - 1), at);
}

int WFValueListThing::SetObjectAt(int index, TmsRef* value, TmsRef*) {
  WFPreset* p = Find("Attempting assignment to deleted preset", line);
  if (!p) return 0;
  if (index < 1 || index > p->ValueCount()) {
    Tamsel::ExecError(interp, "value index out of range", line);
    return 0;
  }
  if (!PresetEditAllowed(interp, line)) return 0;
  // The new value takes over the old one's name, so assigning by index changes the content and not
  // the key. The conversion finishes before ReplaceValue runs, while the value whose name it
  // borrows is still in place.
  p->ReplaceValue(index - 1, Tamsel_to_WF(interp, p->Value(index - 1)->name, value, nullptr, line));
  return 1;
}

TmsRef* WFValueListThing::KeyedGet(TmsRef* key, int at) {
  WFPreset* p = Find("Attempting access to deleted preset", at);
  Str text;
  if (!p || !PresetKeyText(interp, key, at, &text)) return nullptr;
  return WF_to_Tamsel(interp, p->FindValuePtr(text), at);
}

int WFValueListThing::KeyedSet(TmsRef* key, TmsRef* value, TmsRef*) {
  WFPreset* p = Find("Attempting assignment to deleted preset", line);
  Str text;
  if (!p || !PresetKeyText(interp, key, line, &text) || !PresetEditAllowed(interp, line)) return 0;
  WFValue* v = Tamsel_to_WF(interp, text, value, nullptr, line);
  // An existing value is replaced at its own index, so the other values keep their positions; a
  // new name goes to the end.
  const int i = p->FindValue(text);
  if (i >= 0)
    p->ReplaceValue(i, v);
  else
    p->AppendValue(v);
  return 1;
}
