// Applying an export stage's exportable overrides to the scene's flags.
#include "script/exportoverrides.h"

#include <cstring>

#include "prefs/wfpreset.h"
#include "prefs/wfvalue.h"
#include "scene/fields.h"
#include "scene/qili.h"

namespace {

// A table whose rows carry a name and an exported flag, the name prefix
// that addresses one row of it and the value name that addresses all.
struct FlagTable {
  int table;
  int nameField;
  int flagField;
  const char* prefix;
  const char* all;
};
constexpr FlagTable kPrefixed[] = {
    {A_MESH, MeshF::Name, MeshF::IsExported, "Mesh.", "All Meshes"},
    {A_LIGHT, LightF::Name, LightF::IsExported, "Light.", "All Lights"},
    {A_HELPER, HelpF::Name, HelpF::IsExported, "Helper.", "All Helpers"},
    {A_FLEX, FlexF::Name, FlexF::Exported, "Flex.", "All Flexes"},
};

bool IsCamera(QilI* s, int obj) { return s->GetInt(A_OBJ, obj, ObjF::Host) == obj; }

bool NameIs(QilI* s, int table, int row, int field, const char* name) {
  Str have;
  s->GetString(&have, table, row, field);
  return have == name;
}

// Sets the flag of every row of `table` named `name` (all rows when `name`
// is null); the number of rows it matched.
int SetRows(QilI* s, int table, int nameField, int flagField, const char* name, int flag) {
  int matched = 0;
  const int n = s->GetSafeCount(table);
  for (int row = 0; row < n; ++row) {
    if (name && !NameIs(s, table, row, nameField, name)) continue;
    s->SetInt(flag, table, row, flagField);
    ++matched;
  }
  return matched;
}

// "All Trackers" of one object (`obj` >= 0) or of every object.
void SetObjectTrackers(QilI* s, int obj, int flag) {
  const int objects = s->GetSafeCount(A_OBJ);
  for (int o = 0; o < objects; ++o) {
    if (obj >= 0 && o != obj) continue;
    const int n = s->GetSafeCount(A_OBJ, o, ObjF::Trackers);
    for (int i = 0; i < n; ++i) s->SetInt(flag, A_TRACKER, s->GetInt(A_OBJ, o, ObjF::Trackers, i), TrkF::IsExported);
  }
}

// "Owner.Tracker" or "Owner.All Trackers": the number of items matched. The
// owner is any object whose name and a dot start the text, so object names
// may hold dots themselves.
int SetOwnedTrackers(QilI* s, const char* name, int flag) {
  int matched = 0;
  const int objects = s->GetSafeCount(A_OBJ);
  for (int o = 0; o < objects; ++o) {
    Str owner;
    s->GetString(&owner, A_OBJ, o, ObjF::Name);
    const size_t n = static_cast<size_t>(owner.Len());
    if (!n || std::strncmp(name, owner, n) != 0 || name[n] != '.') continue;
    const char* tracker = name + n + 1;
    if (std::strcmp(tracker, "All Trackers") == 0) {
      SetObjectTrackers(s, o, flag);
      ++matched;
      continue;
    }
    const int trackers = s->GetSafeCount(A_TRACKER);
    for (int t = 0; t < trackers; ++t) {
      if (s->GetInt(A_TRACKER, t, TrkF::Owner) != o || !NameIs(s, A_TRACKER, t, TrkF::Name, tracker)) continue;
      s->SetInt(flag, A_TRACKER, t, TrkF::IsExported);
      ++matched;
    }
  }
  return matched;
}

// One value; -1 when it addresses a whole class (never reported), else the
// number of items it matched.
int ApplyOne(QilI* s, const char* name, int flag) {
  const int objects = s->GetSafeCount(A_OBJ);
  const bool allCameras = std::strcmp(name, "All Cameras") == 0;
  if (allCameras || std::strcmp(name, "All Objects") == 0) {
    for (int o = 0; o < objects; ++o)
      if (IsCamera(s, o) == allCameras) s->SetInt(flag, A_OBJ, o, ObjF::IsExported);
    return -1;
  }
  if (std::strcmp(name, "All Trackers") == 0) {
    SetRows(s, A_TRACKER, TrkF::Name, TrkF::IsExported, nullptr, flag);
    return -1;
  }
  for (const FlagTable& t : kPrefixed) {
    if (std::strcmp(name, t.all) == 0) {
      SetRows(s, t.table, t.nameField, t.flagField, nullptr, flag);
      return -1;
    }
    const size_t n = std::strlen(t.prefix);
    if (std::strncmp(name, t.prefix, n) == 0) return SetRows(s, t.table, t.nameField, t.flagField, name + n, flag);
  }
  const int matched = SetRows(s, A_OBJ, ObjF::Name, ObjF::IsExported, name, flag);
  return matched ? matched : SetOwnedTrackers(s, name, flag);
}

}  // namespace

void ApplyExportableOverrides(QilI* scene, WFPreset* overrides, Str* messages) {
  if (!scene || !overrides) return;
  for (int i = 0; i < overrides->ValueCount(); ++i) {
    const WFValue* v = overrides->Value(i);
    if (!v->name || v->valuetype != WFVT_dbl) continue;
    const int matched = ApplyOne(scene, v->name, v->dval != 0 ? 1 : 0);
    if (matched == 0 && messages) messages->AppendPrintf("Nothing named %s!\n", v->name);
    if (matched > 1 && messages) messages->AppendPrintf("Multiple objects named %s!\n", v->name);
  }
}
