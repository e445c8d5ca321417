// Applying an export stage's exportable overrides to the scene's flags.
#include "script/exportoverrides.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/kernel.h"
#include "prefs/wfpreset.h"
#include "prefs/wfpstore.h"
#include "prefs/wfvalue.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/thing.h"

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
// Both ApplyOne and BuildOverrideList walk this table, so a row added here is understood as a
// stored name and offered in the lists alike. The prefix length marks where the row name starts:
// "Light.Key" skips six characters and looks for "Key" in A_LIGHT.
constexpr FlagTable kPrefixed[] = {
    {A_MESH, MeshF::Name, MeshF::IsExported, "Mesh.", "All Meshes"},
    {A_LIGHT, LightF::Name, LightF::IsExported, "Light.", "All Lights"},
    {A_HELPER, HelpF::Name, HelpF::IsExported, "Helper.", "All Helpers"},
    {A_FLEX, FlexF::Name, FlexF::Exported, "Flex.", "All Flexes"},
};

// A camera is an object whose Host field holds its own row index.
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
    // The scan goes on after a match, so rows sharing a name are all set and the count can pass 1,
    // which ApplyExportableOverrides reports.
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
    // The object's Trackers field holds row numbers of A_TRACKER, and the flag is written to those
    // rows.
    for (int i = 0; i < n; ++i) s->SetInt(flag, A_TRACKER, s->GetInt(A_OBJ, o, ObjF::Trackers, i), TrkF::IsExported);
  }
}

// "Owner.Tracker" or "Owner.All Trackers": the number of items matched. The
// owner is any object whose name and a dot start the text, so object names
// may hold dots themselves.
int SetOwnedTrackers(QilI* s, const char* name, int flag) {
  // With objects "A" and "A.B", the text "A.B.T" is tried as tracker "B.T" of "A" and as tracker
  // "T" of "A.B", and the matches of both add up.
  int matched = 0;
  const int objects = s->GetSafeCount(A_OBJ);
  for (int o = 0; o < objects; ++o) {
    Str owner;
    s->GetString(&owner, A_OBJ, o, ObjF::Name);
    const size_t n = static_cast<size_t>(owner.Len());
    // An equal strncmp over n characters proves the text is at least n long, so name[n] can be
    // read, if only as the terminator. Unnamed owners are skipped because a text starting with a
    // dot would fit them.
    if (!n || std::strncmp(name, owner, n) != 0 || name[n] != '.') continue;
    const char* tracker = name + n + 1;
    if (std::strcmp(tracker, "All Trackers") == 0) {
      SetObjectTrackers(s, o, flag);
      // The whole group counts as one match however many trackers the object has, so a single
      // owner causes no message.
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
  // The order of the tests is the precedence of names: class words, then table prefixes, then
  // object names, then owned trackers.
  const int objects = s->GetSafeCount(A_OBJ);
  const bool allCameras = std::strcmp(name, "All Cameras") == 0;
  if (allCameras || std::strcmp(name, "All Objects") == 0) {
    // One loop serves both class words: allCameras is the value IsCamera must equal, so "All
    // Objects" reaches just the objects that are not cameras.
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
    // A known prefix settles the matter even with 0 matches, so "Mesh.Ground" is not looked up
    // among objects afterwards.
    if (std::strncmp(name, t.prefix, n) == 0) return SetRows(s, t.table, t.nameField, t.flagField, name + n, flag);
  }
  const int matched = SetRows(s, A_OBJ, ObjF::Name, ObjF::IsExported, name, flag);
  // Owned trackers are tried after object names fail: an object called "A.B" hides tracker "B" of
  // object "A".
  return matched ? matched : SetOwnedTrackers(s, name, flag);
}

}  // namespace

void ApplyExportableOverrides(QilI* scene, WFPreset* overrides, Str* messages) {
  if (!scene || !overrides) return;
  // Values apply in stored order and later ones win. "All Lights" = 0 followed by "Light.Key" = 1
  // leaves Key as the one exported light, while the reverse order turns Key off as well.
  for (int i = 0; i < overrides->ValueCount(); ++i) {
    const WFValue* v = overrides->Value(i);
    if (!v->name || v->valuetype != WFVT_dbl) continue;
    const int matched = ApplyOne(scene, v->name, v->dval != 0 ? 1 : 0);
    // A result of -1, from a class word, passes both tests and adds no message.
    if (matched == 0 && messages) messages->AppendPrintf("Nothing named %s!\n", v->name);
    if (matched > 1 && messages) messages->AppendPrintf("Multiple objects named %s!\n", v->name);
  }
}

const char kExportedPrefix[] = "\xF0\x9F\x91\x8D ";     // 👍
const char kNotExportedPrefix[] = "\xF0\x9F\x91\x8E ";  // 👎

namespace {

// The length in bytes of either prefix: four for the thumb and one for the space. Both prefixes
// must keep this same length, as OverrideEntryName cuts by it.
constexpr size_t kPrefixBytes = 5;

// The stored state of `name`: 1 export, 0 do not, -1 no override.
int StoredState(const WFPreset* overrides, const char* name) {
  // A missing preset, a missing value and a value that is not a number all read as no override.
  const int i = overrides ? overrides->FindValue(name) : -1;
  if (i < 0) return -1;
  const WFValue* v = overrides->Value(i);
  if (v->valuetype != WFVT_dbl) return -1;
  return v->dval != 0 ? 1 : 0;
}

std::string RowName(QilI* s, int table, int row, int field) {
  Str name;
  s->GetString(&name, table, row, field);
  // Text() can be null, and a std::string must not be built from a null pointer.
  return name.Text() ? name.Text() : "";
}

// Tells whether the list holds the name, bare or behind a thumb prefix, so BuildOverrideList does
// not add a stored value twice.
bool Listed(const OverrideListContext& ctx, const std::string& name) {
  for (const std::string& e : ctx.out)
    if (e == name || OverrideEntryName(e.c_str()) == name) return true;
  return false;
}

// The store step of one editing command: refused (alert sound, nothing
// changed, the step still closed with its label) when what it would change
// is locked.
class OverrideEdit {
public:
  OverrideEdit(WFPreset* stage, const char* label, bool create) : label_(label) {
    // Without a store or a stage no step opens: open_ stays false, overrides() stays null and the
    // destructor has nothing to close.
    if (!TheWFPStore || !stage) return;
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    open_ = true;
    if (stage->IsLocked()) {
      MessageBeep(0);
      return;
    }
    // The preset is looked up, and created if asked, after Begin, so its creation belongs to the
    // same step as the edit. It may still be null, which callers test through overrides().
    overrides_ = FindOverridePreset(stage, create);
    if (overrides_ && overrides_->IsLocked()) {
      MessageBeep(0);
      overrides_ = nullptr;
    }
  }
  ~OverrideEdit() {
    if (open_) TheWFPStore->Accept(label_);
  }
  // A copy would accept the same step a second time when destroyed.
  OverrideEdit(const OverrideEdit&) = delete;
  OverrideEdit& operator=(const OverrideEdit&) = delete;
  WFPreset* overrides() const { return overrides_; }

private:
  // Held as a bare pointer until the destructor runs, so the text must outlive the object; the
  // callers pass literals.
  const char* label_;
  bool open_ = false;
  WFPreset* overrides_ = nullptr;
};

}  // namespace

std::string OverrideEntryName(const char* entry) {
  if (!entry) return "";
  // The comparison stops at a terminator, so entries shorter than the prefix are simply unequal
  // and come back whole.
  if (std::strncmp(entry, kExportedPrefix, kPrefixBytes) == 0 || std::strncmp(entry, kNotExportedPrefix, kPrefixBytes) == 0)
    return entry + kPrefixBytes;
  return entry;
}

void AddOverrideEntry(OverrideListContext* ctx, const char* name) {
  const int state = StoredState(ctx->overrides, name);
  if (state == ctx->kind) {
    // Inserting at index `prefixed` keeps this list's own entries in front in order of arrival.
    // For kind 1 with A = 1, B unset and C = 1, the list grows from A, B to A, C, B and prefixed
    // ends at 2.
    ctx->out.insert(ctx->out.begin() + ctx->prefixed, std::string(ctx->kind ? kExportedPrefix : kNotExportedPrefix) + name);
    ++ctx->prefixed;
  } else if (state >= 0) {
    ctx->out.push_back(std::string(ctx->kind ? kNotExportedPrefix : kExportedPrefix) + name);
  } else {
    ctx->out.emplace_back(name);
  }
}

int BuildOverrideList(OverrideListContext* ctx, int kind) {
  ctx->kind = kind;
  ctx->out.clear();
  ctx->prefixed = 0;
  QilI* s = ctx->scene;
  if (!s) return 0;
  const int objects = s->GetSafeCount(A_OBJ);
  int cameras = 0;
  for (int o = 0; o < objects; ++o) cameras += IsCamera(s, o) ? 1 : 0;
  // The class entries appear from two members on, since with one the item's own entry does the
  // same.
  if (cameras >= 2) AddOverrideEntry(ctx, "All Cameras");
  if (objects - cameras >= 2) AddOverrideEntry(ctx, "All Objects");
  for (int o = 0; o < objects; ++o) {
    const std::string name = RowName(s, A_OBJ, o, ObjF::Name);
    AddOverrideEntry(ctx, name.c_str());
    if (s->GetSafeCount(A_OBJ, o, ObjF::Trackers) > 0) AddOverrideEntry(ctx, (name + ".All Trackers").c_str());
  }
  for (const FlagTable& t : kPrefixed) {
    const int n = s->GetSafeCount(t.table);
    if (n >= 4) AddOverrideEntry(ctx, t.all);
    // Hundreds of meshes would swamp the list; each one stays reachable
    // through a stored value.
    if (t.table == A_MESH && n > 20) continue;
    for (int row = 0; row < n; ++row)
      AddOverrideEntry(ctx, (std::string(t.prefix) + RowName(s, t.table, row, t.nameField)).c_str());
  }
  // Stored values the passes above did not offer are added last: meshes left out of a long list,
  // names no longer in the scene, or a bare "All Trackers". They can still move to the front if
  // their state equals the kind.
  for (int i = 0; ctx->overrides && i < ctx->overrides->ValueCount(); ++i) {
    const WFValue* v = ctx->overrides->Value(i);
    if (v->name && !Listed(*ctx, v->name)) AddOverrideEntry(ctx, v->name);
  }
  return ctx->prefixed;
}

WFPreset* FindOverridePreset(WFPreset* stage, bool create) {
  if (!stage) return nullptr;
  // Without permission to create, or without a store, this is a plain lookup that may give null.
  if (!create || !TheWFPStore) return stage->FindChildByType("ExportableSettings");
  return TheWFPStore->FindChildOfType(stage, "Exportable", "ExportableSettings");
}

void ToggleOverrideEntry(WFPreset* stage, int kind, const char* entry) {
  OverrideEdit edit(stage, kind ? "Set exportable override" : "Set not-exportable override", true);
  WFPreset* o = edit.overrides();
  if (!o) return;
  // The entry may carry either thumb, while values are stored under bare names. Choosing a
  // "Camera01" stored as 1 in list 1 deletes the value; choosing it in list 0 stores 0 instead.
  const std::string name = OverrideEntryName(entry);
  if (StoredState(o, name.c_str()) == kind)
    o->DeleteValue(o->FindValue(name.c_str()));
  else
    o->PutValue(WFValue::NewDbl(name.c_str(), kind));
}

// The three sources are tried in turn and the first that gives a name ends the search. The names
// take the forms ApplyOne understands.
void SelectionOverrideNames(QilI* s, std::vector<std::string>* out) {
  out->clear();
  const int meshes = s->GetSafeCount(A_SCENE, ScnF::MultiSelection);
  for (int i = 0; i < meshes; ++i)
    if (const int row = s->GetInt(A_SCENE, ScnF::MultiSelection, i); row >= 0)
      out->push_back("Mesh." + RowName(s, A_MESH, row, MeshF::Name));
  if (!out->empty()) return;
  // The selection is brought up to date before SelectedCount and GetSelected are read.
  s->RefreshSelection();
  for (int i = 0; i < s->SelectedCount(); ++i) {
    const int t = s->GetSelected(i);
    out->push_back(RowName(s, A_OBJ, s->GetInt(A_TRACKER, t, TrkF::Owner), ObjF::Name) + "." +
                   RowName(s, A_TRACKER, t, TrkF::Name));
  }
  if (!out->empty()) return;
  // The returned Thing is owned here and deleted on leaving, so its code and kind are read before
  // that.
  std::unique_ptr<Thing> single(GetSelectionThing(s));
  if (!single) return;
  const int code = single->GetCode();
  switch (single->GetKind()) {
    case KIND_CAMERA:
    case KIND_OBJECT: out->push_back(RowName(s, A_OBJ, code, ObjF::Name)); break;
    case KIND_EXTRA: out->push_back("Helper." + RowName(s, A_HELPER, code, HelpF::Name)); break;
    // A light's code is turned into a row by CodeRow, a flex asks GetFlex, and the other kinds use
    // the code as the row itself.
    case KIND_LIGHT: out->push_back("Light." + RowName(s, A_LIGHT, CodeRow(code), LightF::Name)); break;
    case KIND_FLEX: out->push_back("Flex." + RowName(s, A_FLEX, single->GetFlex(), FlexF::Name)); break;
    default: break;
  }
}

void AddSelectionOverrides(QilI* scene, WFPreset* stage, int value) {
  std::vector<std::string> names;
  SelectionOverrideNames(scene, &names);
  OverrideEdit edit(stage, value ? "Selection exportable override" : "Selection not-exportable override", true);
  WFPreset* o = edit.overrides();
  for (size_t i = 0; o && i < names.size(); ++i) o->PutValue(WFValue::NewDbl(names[i].c_str(), value));
}

void SwapOverrides(WFPreset* stage) {
  // Checked before the edit opens, so a stage without overrides gives the sound and leaves no step
  // in the store.
  if (!FindOverridePreset(stage, false)) {
    MessageBeep(0);
    return;
  }
  OverrideEdit edit(stage, "Swap exported/not-exported lists", false);
  WFPreset* o = edit.overrides();
  for (int i = 0; o && i < o->ValueCount(); ++i) {
    const WFValue* v = o->Value(i);
    if (v->valuetype != WFVT_dbl || !v->name) continue;
    // Replacing by index keeps the order of the values, which decides the winner when they are
    // applied. A stored 0 becomes 1; 1, or any other nonzero number such as 0.5, becomes 0.
    o->ReplaceValue(i, WFValue::NewDbl(v->name, v->dval == 0 ? 1 : 0));
  }
}

void ClearOverrides(WFPreset* stage) {
  OverrideEdit edit(stage, "Clear exported/not lists", false);
  // Values are deleted from the last index down, so the count is read afresh on each pass and no
  // index goes stale.
  WFPreset* o = edit.overrides();
  while (o && o->ValueCount() > 0) o->DeleteValue(o->ValueCount() - 1);
}

int ApplyStageOverridesNow(QilI* scene, WFPreset* stage, Str* messages) {
  WFPreset* o = FindOverridePreset(stage, false);
  if (!scene || !o) {
    MessageBeep(0);
    return 0;
  }
  // ApplyExportableOverrides writes flags without opening a change of its own, so the step is
  // opened around it here. The result is 1 even when some names matched nothing.
  scene->Begin("Begin() at exportoverrides::apply");
  ApplyExportableOverrides(scene, o, messages);
  scene->Accept("Apply exported flags to scene");
  return 1;
}
