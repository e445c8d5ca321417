// Attributes that scripts define for a kind of scene item. The kind's
// definitions are a table of alternating name and default under scene
// setting 68, element kind; each row keeps its own values the same way in
// its values field. Both live in the scene, so they are saved and undone
// with it.
#include <cstring>

#include "core/base/str.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "script/attrtable.h"
#include "script/tamsel.h"
#include "script/tmsref.h"
#include "script/values.h"

namespace {

// The index of the name entry in the table at the path, -1 when missing.
int FindName(Scene* db, int a0, int a1, int a2, const char* name) {
  // A kind without definitions or a row without values of its own has no table at the path, which
  // reads as the name not being found.
  if (!db || !name || db->GetSafeType(a0, a1, a2) != DT_NOD) return -1;
  const int n = db->GetCount(a0, a1, a2);
  Str text;
  // Names sit at even indexes and values at odd ones, so the step of two keeps a string value from
  // being taken for a name. In a table of "gain", 2, "mode", "gain", a search for "gain" gives 0
  // and one for "mode" gives 2.
  for (int i = 0; i < n; i += 2) {
    if (db->GetSafeType(a0, a1, a2, i) != DT_STR) continue;
    db->GetString(&text, a0, a1, a2, i);
    if (text.CompareNoCase(name) == 0) return i;
  }
  return -1;
}

// A new number or string of the entry; null for any other entry.
TmsRef* EntryValue(Tamsel* interp, Scene* db, int a0, int a1, int a2, int a3) {
  // The stored type alone decides the script type, so an entry that was never given a number or
  // string reads as no value.
  switch (db->GetSafeType(a0, a1, a2, a3)) {
    case DT_DBL:
      return NewDoubleThing(interp, 0, db->GetDouble(a0, a1, a2, a3));
    case DT_STR: {
      Str text;
      db->GetString(&text, a0, a1, a2, a3);
      return NewStringThing(interp, text.Text(), 0);
    }
    default:
      return nullptr;
  }
}

// Numbers as doubles, strings as strings; 0 for any other value.
int StoreEntry(Scene* db, TmsRef* value, int a0, int a1, int a2, int a3) {
  // The value must not be null here; both callers test it before the call.
  if (value->Kind() == kTmsNumber) {
    db->SetDouble(value->ToDouble(), a0, a1, a2, a3);
    return 1;
  }
  if (value->Kind() == kTmsString) {
    Str text;
    value->ToStr(text);
    db->SetString(text.Text(), a0, a1, a2, a3);
    return 1;
  }
  return 0;
}

bool IsText(TmsRef* value) { return value && value->Kind() == kTmsString; }

}  // namespace

int ExtraAttrField(int table) {
  // The result is the field of a row that holds its table; 0 stands for a kind without scripted
  // attributes.
  switch (table) {
    case A_SHOT: return ShotF::Attributes;
    case A_TRACKER: return TrkF::ExtraAttributes;
    case A_OBJ: return ObjF::Attributes;
    case A_MESH: return MeshF::Attributes;
    case A_HELPER: return HelpF::Attributes;
    case A_LIGHT: return LightF::Attributes;
    case A_SPLINE: return SplF::Extras;
    case A_PHASE: return PhzF::Attributes;
    case A_NOTE: return NoteF::Attributes;
    default: return 0;
  }
}

int Tamsel::FindExtraAttrDef(int kind, const char* name) {
  return FindName(scene, A_SCENE, ScnF::ScriptAttributes, kind, name);
}

int Tamsel::FindExtraAttr(int kind, int row, int field, const char* name) {
  return FindName(scene, kind, row, field, name);
}

int Tamsel::GetExtraAttr(int kind, int row, int field, const char* name, TmsRef** result) {
  *result = nullptr;
  if (!scene) return 0;
  // The row's own entry wins, and the definition's default is read only when the row has none. An
  // own entry of another type gives no value rather than the default.
  const int own = FindExtraAttr(kind, row, field, name);
  if (own >= 0) {
    *result = EntryValue(this, scene, kind, row, field, own + 1);
  } else {
    const int def = FindExtraAttrDef(kind, name);
    if (def >= 0) *result = EntryValue(this, scene, A_SCENE, ScnF::ScriptAttributes, kind, def + 1);
  }
  return *result != nullptr;
}

int Tamsel::SetExtraAttr(int kind, int row, int field, const char* name, TmsRef* value) {
  // The value's type is checked before the table is touched, so a refused value cannot leave a
  // name without its value at the end of the row's table.
  if (!scene || !value || (value->Kind() != kTmsNumber && value->Kind() != kTmsString)) return 0;
  int at = FindExtraAttr(kind, row, field, name);
  if (at < 0) {
    // A row gains only names its kind defines, though an entry it already has is set without
    // looking at the definitions.
    if (FindExtraAttrDef(kind, name) < 0) return 0;
    if (scene->GetSafeType(kind, row, field) != DT_NOD) scene->NewNodeTab(kind, row, field);
    // Entries come in pairs, so the count is even and is the index of the next name. With two
    // pairs present the name goes to 4 and its value to 5.
    at = scene->GetCount(kind, row, field);
    scene->SetString(name, kind, row, field, at);
  }
  return StoreEntry(scene, value, kind, row, field, at + 1);
}

int Tamsel::CallExtraAttrMethod(const char* member, int kind, int field, Tab<TmsRef*>& args, TmsRef** result) {
  *result = nullptr;
  const int n = args.Count();
  // Each method takes the attribute's name as its first argument. The return value tells whether
  // the call was handled; a handled call can still leave the result null.
  if (!scene || !member || n < 1 || !IsText(args[0])) return 0;
  Str name;
  args[0]->ToStr(name);
  const int defs = ScnF::ScriptAttributes;
  const int def = FindExtraAttrDef(kind, name.Text());
  if (std::strcmp(member, "AddAttr") == 0 && n == 2) {
    int at = def;
    if (at < 0) {
      if (scene->GetSafeType(A_SCENE, defs) != DT_NOD) scene->NewNodeTab(A_SCENE, defs);
      if (scene->GetSafeType(A_SCENE, defs, kind) != DT_NOD) scene->NewNodeTab(A_SCENE, defs, kind);
      at = scene->GetCount(A_SCENE, defs, kind);
      scene->SetString(name.Text(), A_SCENE, defs, kind, at);
    } else {
      // Defining a name again drops its old default, and the insert below puts a fresh entry in
      // its place, so the old default does not survive a call that brings no number or string.
      scene->Delete(1, A_SCENE, defs, kind, at + 1);
    }
    scene->Insert(1, A_SCENE, defs, kind, at + 1);
    if (args[1]) StoreEntry(scene, args[1], A_SCENE, defs, kind, at + 1);
    return 1;
  }
  if (std::strcmp(member, "RemAttr") == 0 && n == 1) {
    // Two entries go at once, name and value, which keeps the later names at even indexes. The
    // rows are searched even when the definition is already gone.
    if (def >= 0) scene->Delete(2, A_SCENE, defs, kind, def);
    const int rows = scene->GetSafeCount(kind);
    for (int row = 0; row < rows; ++row) {
      const int own = FindExtraAttr(kind, row, field, name.Text());
      if (own >= 0) scene->Delete(2, kind, row, field, own);
    }
    return 1;
  }
  if (std::strcmp(member, "DefAttr") == 0 && n == 1) {
    // An undefined name is still a handled call, with a null result.
    if (def >= 0) *result = EntryValue(this, scene, A_SCENE, defs, kind, def + 1);
    return 1;
  }
  return 0;
}
