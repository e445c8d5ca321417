// Scripts' preferences and interface colours. Every access reads or writes
// the preference store at that moment; nothing is cached. Writes record
// undo in the store, so each first makes sure the run holds a transaction;
// they run on the main thread, which holds the runners' transactions.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/base/str.h"
#include "core/base/localefree.h"
#include "ui/prefcolors.h"
#include "prefs/prefsdata.h"
#include "prefs/preftables.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpreset.h"
#include "prefs/wfpstore.h"
#include "prefs/wfvalue.h"
#include "script/listthing.h"
#include "script/sceneframe.h"
#include "script/sceneitems.h"
#include "script/tamsel.h"
#include "script/values.h"

namespace {

constexpr char kNoAttr[] = "No such attribute";
// The undo step of a run's preference changes.
constexpr char kPrefChangesLabel[] = "Script preference changes";
constexpr int kTypeNumber = 4, kTypeText = 5;

// What scripts see per stored unit: the fourth number of a spinner's
// configuration (1 when missing), in degrees for an angle spinner.
double Scale(const PrefTableRow& d) {
  if (d.kind < PK_INT || d.kind > PK_ANGLE) return 1;
  double lo = 0, hi = 0, step = 1.0, scale = 1.0;
  int digits = 3;
  CScan(d.range ? d.range : "", "%lg%lg%lg%lg%d", &lo, &hi, &step, &scale, &digits);
  return d.kind == PK_ANGLE ? scale * 57.29577951308232 : scale;
}

int ValueType(const PrefTableRow& d) {
  return d.id >= 0 && TheWFPrefs ? TheWFPrefs->GetType(d.id) : 0;
}

// The definition's value as scripts see it; null for one without a number
// or text.
TmsRef* ReadValue(Tamsel* interp, const PrefTableRow& d, int at) {
  switch (ValueType(d)) {
    case kTypeNumber: return NewDoubleThing(interp, at, TheWFPrefs->GetDouble(d.id) * Scale(d));
    case kTypeText: {
      Str t;
      TheWFPrefs->GetString(&t, d.id);
      return NewStringThing(interp, t.Text(), at);
    }
    default: return nullptr;
  }
}

// Stores a script's value; false when the definition holds neither type.
bool WriteValue(Tamsel* interp, const PrefTableRow& d, TmsRef* v) {
  const int type = ValueType(d);
  if (type == kTypeNumber || type == kTypeText) interp->HoldPrefs();
  switch (type) {
    case kTypeNumber: TheWFPrefs->SetDouble(d.id, v->ToDouble() / Scale(d)); return true;
    case kTypeText: {
      Str t;
      v->ToStr(t);
      TheWFPrefs->SetString(t.Text(), d.id);
      return true;
    }
    default: return false;
  }
}

// The first definition of that name whose value is a number or a text.
const PrefTableRow* ValuedByName(const char* name) {
  for (const PrefTableRow& d : kPrefTable) {
    const int type = std::strcmp(d.key ? d.key : "", name) == 0 ? ValueType(d) : 0;
    if (type == kTypeNumber || type == kTypeText) return &d;
  }
  return nullptr;
}

// The key's text, or an error for a key that is not a string.
bool KeyText(Tamsel* interp, TmsRef* key, int at, Str* out) {
  if (!key || key->Kind() != kTmsString) {
    Tamsel::ExecError(interp, "bad associative key", at);
    return false;
  }
  key->ToStr(*out);
  return true;
}

TmsRef* Value(TmsRef* v) {
  TmsRef* e = v ? v->Evaluate() : nullptr;
  return e && e->Kind() != kTmsNone ? e : nullptr;
}

constexpr int kUserSource = 2, kBuiltInSource = 0;

WFPreset* FolderPreset(int source) {
  return TheWFPStore && source < TheWFPStore->NSource() ? TheWFPStore->GetFolderPrefs(source) : nullptr;
}

// Replaces the user's folder preference of that name, or appends it.
void PutFolder(Tamsel* interp, const char* name, const char* text) {
  interp->HoldPrefs();
  if (WFPreset* folders = FolderPreset(kUserSource)) folders->PutValue(WFValue::NewStr(name, text));
}

}  // namespace

int QilPrefListThing::RowCount() { return kPreferenceTableRows; }

TmsRef* QilPrefListThing::MakeItem(int row, int at) { return new QilPrefThing(interp, at, row); }

TmsRef* QilPrefListThing::KeyedGet(TmsRef* key, int at) {
  Str name;
  if (!KeyText(interp, key, at, &name)) return nullptr;
  for (int i = 0; i < kPreferenceTableRows; ++i)
    if (std::strcmp(kPrefTable[i].key ? kPrefTable[i].key : "", name.Text()) == 0)
      return new QilPrefThing(interp, at, i);
  return nullptr;
}

TmsRef* QilPrefListThing::GetAttr(const char* name, int at) {
  const PrefTableRow* d = ValuedByName(name);
  return d ? ReadValue(interp, *d, at) : nullptr;
}

int QilPrefListThing::SetAttr(const char* name, TmsRef* value, TmsRef* target) {
  if (OnOtherThread()) return OnSceneThread([&] { return SetAttr(name, value, target); });
  TmsRef* v = Value(value);
  if (!v) return 0;
  if (const PrefTableRow* d = ValuedByName(name)) WriteValue(interp, *d, v);
  return 1;
}

TmsRef* QilPrefThing::GetAttr(const char* name, int at) {
  if (row < 0 || row >= kPreferenceTableRows) return nullptr;
  const PrefTableRow& d = kPrefTable[row];
  if (std::strcmp(name, "value") == 0) {
    TmsRef* v = ReadValue(interp, d, at);
    return v ? v : NewStringThing(interp, "", at);
  }
  if (std::strcmp(name, "kind") == 0) return NewDoubleThing(interp, at, d.kind);
  const struct {
    const char* name;
    const char* text;
  } texts[] = {{"attr", d.key},         {"name", d.name},           {"description", d.tooltip},
               {"config", d.range},     {"default", d.defaultText}, {"group", d.group}};
  for (const auto& t : texts)
    if (std::strcmp(name, t.name) == 0) return NewStringThing(interp, t.text ? t.text : "", at);
  Tamsel::ExecError(interp, kNoAttr, at);
  return nullptr;
}

int QilPrefThing::SetAttr(const char* name, TmsRef* value, TmsRef* target) {
  if (OnOtherThread()) return OnSceneThread([&] { return SetAttr(name, value, target); });
  TmsRef* v = Value(value);
  if (!v) return 0;
  if (row >= 0 && row < kPreferenceTableRows && std::strcmp(name, "value") == 0 &&
      WriteValue(interp, kPrefTable[row], v))
    return 1;
  Tamsel::ExecError(interp, kNoAttr, line);
  return 0;
}

int QilColorPrefListThing::RowCount() { return kColorTableRows; }

TmsRef* QilColorPrefListThing::MakeItem(int row, int at) { return new QilColorPrefThing(interp, at, row); }

TmsRef* QilColorPrefListThing::KeyedGet(TmsRef* key, int at) {
  Str name;
  if (!KeyText(interp, key, at, &name)) return nullptr;
  for (int i = 0; i < kColorTableRows; ++i)
    if (std::strcmp(kColorTable[i].name, name.Text()) == 0) return new QilColorPrefThing(interp, at, i);
  return nullptr;
}

TmsRef* QilColorPrefThing::GetAttr(const char* name, int at) {
  if (row < 0 || row >= kColorTableRows) return nullptr;
  const ColorTableRow& c = kColorTable[row];
  if (std::strcmp(name, "color") == 0)
    return NewDoubleThing(interp, at, TheWFPrefs ? TheWFPrefs->GetColor(PREF_COLOR, c.number) : 0);
  if (std::strcmp(name, "kind") == 0) return NewDoubleThing(interp, at, c.number);
  if (std::strcmp(name, "index") == 0) return NewDoubleThing(interp, at, row + 1);
  if (std::strcmp(name, "description") == 0) return NewStringThing(interp, c.name, at);
  if (std::strcmp(name, "default") == 0) return NewDoubleThing(interp, at, c.factory);
  Tamsel::ExecError(interp, kNoAttr, at);
  return nullptr;
}

int QilColorPrefThing::SetAttr(const char* name, TmsRef* value, TmsRef* target) {
  if (OnOtherThread()) return OnSceneThread([&] { return SetAttr(name, value, target); });
  TmsRef* v = Value(value);
  if (!v) return 0;
  if (row < 0 || row >= kColorTableRows || std::strcmp(name, "color") != 0 || !TheWFPrefs) {
    Tamsel::ExecError(interp, kNoAttr, line);
    return 0;
  }
  const int number = kColorTable[row].number;
  interp->HoldPrefs();
  TheWFPrefs->SetColor(static_cast<int>(std::nearbyint(v->ToDouble())), PREF_COLOR, number);
  ReleasePrefBrush(number);  // cached pens and brushes take the new colour
  return 1;
}

// Elements are the values of the user's folder preset, each named by its
// own value: the count and the name come from the same list, so no index
// within the count can reach past the names.
int QilFolderPrefListThing::RowCount() {
  WFPreset* folders = FolderPreset(kUserSource);
  return folders ? folders->ValueCount() : 0;
}

TmsRef* QilFolderPrefListThing::MakeItem(int row, int at) {
  WFPreset* folders = FolderPreset(kUserSource);
  const WFValue* v = folders && row < folders->ValueCount() ? folders->Value(row) : nullptr;
  return new QilFolderPrefThing(interp, at, v && v->name ? v->name : "");
}

TmsRef* QilFolderPrefListThing::KeyedGet(TmsRef* key, int at) {
  Str name;
  if (!KeyText(interp, key, at, &name)) return nullptr;
  WFPreset* folders = FolderPreset(kUserSource);
  return folders && folders->FindValue(name.Text()) >= 0 ? new QilFolderPrefThing(interp, at, name.Text())
                                                         : nullptr;
}

int QilFolderPrefListThing::KeyedSet(TmsRef* key, TmsRef* value, TmsRef* target) {
  if (OnOtherThread()) return OnSceneThread([&] { return KeyedSet(key, value, target); });
  Str name, text;
  if (!KeyText(interp, key, line, &name)) return 0;
  TmsRef* v = Value(value);
  if (!v || v->Kind() != kTmsString) {
    Tamsel::ExecError(interp, "bad associative assignment value", line);
    return 0;
  }
  v->ToStr(text);
  PutFolder(interp, name.Text(), text.Text());
  return 1;
}

TmsRef* QilFolderPrefThing::GetAttr(const char* attr, int at) {
  WFPreset* folders = FolderPreset(kUserSource);
  const int i = folders ? folders->FindValue(name.Text()) : -1;
  if (i < 0) return nullptr;
  if (std::strcmp(attr, "value") == 0) {
    Str t;
    folders->Value(i)->ToText(&t);
    return NewStringThing(interp, t.Text(), at);
  }
  if (std::strcmp(attr, "name") == 0) return NewStringThing(interp, name.Text(), at);
  if (std::strcmp(attr, "index") == 0) return NewDoubleThing(interp, at, i + 1);
  if (std::strcmp(attr, "default") == 0) {
    WFPreset* builtIn = FolderPreset(kBuiltInSource);
    Str t;
    if (builtIn && i < builtIn->ValueCount()) builtIn->Value(i)->ToText(&t);
    return NewStringThing(interp, t.Text(), at);
  }
  Tamsel::ExecError(interp, kNoAttr, at);
  return nullptr;
}

int QilFolderPrefThing::SetAttr(const char* attr, TmsRef* value, TmsRef* target) {
  if (OnOtherThread()) return OnSceneThread([&] { return SetAttr(attr, value, target); });
  TmsRef* v = Value(value);
  if (!v) return 0;
  if (std::strcmp(attr, "value") != 0) {
    Tamsel::ExecError(interp, kNoAttr, line);
    return 0;
  }
  Str text;
  v->ToStr(text);
  PutFolder(interp, name.Text(), text.Text());
  return 1;
}

// ---------------------------------------------------------------- the run's transaction

void Tamsel::HoldPrefs() {
  if (!TheWFPStore || TheWFPStore->noUndo > 0 || TheWFPStore->HoldingHere()) return;
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  prefHold = 1;
}

void Tamsel::AcceptPrefs() {
  if (!prefHold) return;
  if (OnOtherThread()) {
    RunOnSceneThread([](void* interp) { static_cast<Tamsel*>(interp)->AcceptPrefs(); }, this);
    return;
  }
  prefHold = 0;
  if (TheWFPStore && TheWFPStore->HoldingHere()) TheWFPStore->Accept(kPrefChangesLabel);
}

// ---------------------------------------------------------------- members

namespace {

// The recent-item lists and the folder list, the lists a script may read.
bool IsRecentList(int id) { return id == PREF_MRU_FILES || id == PREF_MRU_EXPORTERS || id == PREF_MRU_SCRIPTS; }
bool IsStringList(int id) { return IsRecentList(id) || id == PREF_FOLDERS; }

int ListCount(int id) { return TheWFPrefs && (IsStringList(id) || id == PREF_COLOR) ? TheWFPrefs->GetListCount(id) : 0; }

// Whether a 1-based index names an entry the store can give: a recent
// item within its list, a folder within the program's folder names.
bool HasListEntry(int id, int i) {
  if (!TheWFPrefs || !IsStringList(id) || i < 1) return false;
  return i <= (id == PREF_FOLDERS ? TheWFPrefs->folder_names.Count() : ListCount(id));
}

// The preferences as they are now take effect in the running program. It
// expects no store transaction open, so the one this thread holds is
// accepted first; a runner's is opened again for the rest of its run,
// so that its own accepting still closes one.
void ReloadPrefs(Tamsel* interp) {
  const bool held = TheWFPStore && TheWFPStore->HoldingHere();
  const bool runners = held && !interp->prefHold;
  if (held) TheWFPStore->Accept(kPrefChangesLabel);
  interp->prefHold = 0;
  ApplyPrefsThroughHook();
  if (runners) TheWFPStore->Begin(WFP_BEGIN_TAG);
}

// Every source that is not locked, in source order; a source that could
// not be written is reported as a run-time problem, and the sources after
// it are still saved.
void SavePrefs(Tamsel* interp, int at) {
  for (int src = 0; TheWFPStore && src < TheWFPStore->NSource(); ++src) {
    if (TheWFPStore->IsSourceLocked(src)) continue;
    Str error;
    TheWFPStore->SaveSource(src, &error);
    if (!error.IsEmpty()) interp->ExecProblem(error.Text(), at);
  }
}

}  // namespace

TmsRef* QilPrefListThing::Call(const char* name, Tab<TmsRef*>& args, int at) {
  if (OnOtherThread()) return OnSceneThread([&] { return Call(name, args, at); });
  const int n = args.Count();
  TmsRef* a[3] = {};
  for (int i = 0; i < n && i < 3; ++i) a[i] = Value(args[i]);
  auto is = [&](const char* want, int count) {
    if (std::strcmp(name, want) != 0 || n != count) return false;
    for (int i = 0; i < count; ++i)
      if (!a[i]) return false;
    return true;
  };
  auto number = [&](int i) { return TmsToInt(a[i]->ToDouble()); };
  if (is("Reload", 0)) {
    ReloadPrefs(interp);
    return nullptr;
  }
  if (is("Save", 0)) {
    SavePrefs(interp, at);
    return nullptr;
  }
  if (is("ResetRoomPrefsFromFactory", 0)) {
    ReloadFactoryRoomsThroughHook(WFSRC_SCENE);
    return nullptr;
  }
  if (is("GetCountFromArray", 1)) return NewDoubleThing(interp, at, ListCount(number(0)));
  if (is("GetStringFromArray", 2)) {
    const int id = number(0), i = number(1);
    Str text;
    if (HasListEntry(id, i)) TheWFPrefs->GetListString(&text, id, i - 1);
    return NewStringThing(interp, text.Text(), at);
  }
  if (is("SetStringFromArray", 3)) {
    const int id = number(0), i = number(1);
    // A recent item goes to the top of its list whatever the index says.
    if (IsRecentList(id) || HasListEntry(id, i)) {
      Str text;
      a[2]->ToStr(text);
      interp->HoldPrefs();
      TheWFPrefs->SetListString(text.Text(), id, i - 1);
    }
    return nullptr;
  }
  // Accepted and left alone: older scripts call it, and no list of the
  // store is one a script may empty.
  if (is("ClearArray", 1)) return nullptr;
  return TmsRef::Call(name, args, at);
}

TmsRef* QilColorPrefListThing::Call(const char* name, Tab<TmsRef*>& args, int at) {
  TmsRef* kind = args.Count() == 1 ? Value(args[0]) : nullptr;
  if (std::strcmp(name, "ByKind") != 0 || !kind) return TmsRef::Call(name, args, at);
  const int number = TmsToInt(kind->ToDouble());
  for (int i = 0; i < kColorTableRows; ++i)
    if (kColorTable[i].number == number) return new QilColorPrefThing(interp, at, i);
  return nullptr;
}
