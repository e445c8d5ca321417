// The scene object's members for the folder preferences, the recent-item
// lists and the file-name template tags.
#include <cstring>
#include <string>

#include "core/base/str.h"
#include "prefs/wfprefs.h"
#include "scene/qili.h"
#include "script/filetags.h"
#include "script/listthing.h"
#include "script/sceneitems.h"
#include "script/scenething_pvt.h"
#include "script/tamsel.h"
#include "script/values.h"

namespace {

constexpr char kIndexOutOfRange[] = "object index out of range";

// One row serves two script members: the suffix completes both names, get reads an entry by an
// index from 0, and display and type are what ClearMRUList is given.
struct RecentList {
  const char* suffix;  // of GetMRU<suffix> and ClearMRU<suffix>
  void (*get)(int index, Str* out);
  const char* display;
  const char* type;
};
constexpr RecentList kRecentLists[] = {
    {"file", GetMRUSceneFile, "MRU Quillmere Files", "MRUQuillmereFiles"},
    {"export", GetMRUExporter, "MRU Exporters", "MRUExporters"},
    {"script", GetMRUScript, "MRU Scripts", "MRUScripts"},
};

// INT32_MIN past the int range: below every list.
int Rounded(TmsRef* v) { return TmsToInt(v->ToDouble()); }

// A null value is accepted and leaves the Str as constructed.
std::string TextOf(TmsRef* v) {
  Str t;
  if (v) v->ToStr(t);
  return t.Text();
}

// A position past the end or an empty slot gives null, so callers can ask for an optional argument
// without checking the count first.
TmsRef* Arg(Tab<TmsRef*>& args, int i) { return i < args.Count() && args[i] ? args[i]->Evaluate() : nullptr; }
bool IsKind(TmsRef* v, int kind) { return v && v->Kind() == kind; }

// Folder preference i (from 1) exists when both the user's values and the
// definitions reach it: the entry is read by the definition's name.
bool FolderIndexFits(int i) {
  if (!TheWFPrefs) return false;
  // The two counts can differ: with 10 values and 12 names, index 11 is refused.
  const int values = TheWFPrefs->GetListCount(PREF_FOLDERS);
  const int names = TheWFPrefs->folder_names.Count();
  return i >= 1 && i <= values && i <= names;
}

TmsRef* TemplateTags(Tamsel* interp, int at) {
  ListThing* list = NewListThing(interp, at);
  for (const FileNameTag& t : kFileNameTags) {
    ListThing* item = NewListThing(interp, at);
    item->AddKeyed("tag", NewStringThing(interp, t.tag, at));
    item->AddKeyed("description", NewStringThing(interp, t.description, at));
    // The outer list's items carry no key and are found by position; the keys are inside each
    // item.
    list->AddKeyed(nullptr, item);
  }
  return list;
}

// The shot a second argument names, else the active shot.
TmsRef* ResolveTags(Tamsel* interp, const std::string& text, TmsRef* shotArg, int at) {
  QilI* s = interp->scene;
  // -1 stands for the active shot, and stays when the argument is no shot or its row is outside
  // the scene's present shot count.
  int shot = -1;
  if (shotArg && std::strcmp(shotArg->TypeName(), "QilShot") == 0) {
    const int row = static_cast<QilShotThing*>(shotArg)->row;
    if (row >= 0 && row < s->GetSafeCount(A_SHOT)) shot = row;
  }
  Str out(text.c_str());
  ExpandFileNameTags(s, Str(text.c_str()), &out, shot, 0);
  return NewStringThing(interp, out.Text(), at);
}

}  // namespace

// Returns 1 when name and arguments match a member, even if that call ended in a script error, and
// 0 with a null result when nothing matches.
int CallScenePrefMember(Tamsel* interp, const char* name, Tab<TmsRef*>& args, int at, TmsRef** result) {
  const int n = args.Count();
  TmsRef* a0 = Arg(args, 0);
  auto is = [&](const char* want) { return std::strcmp(name, want) == 0; };
  *result = nullptr;
  if ((is("FolderPref") && n == 1 && IsKind(a0, kTmsNumber)) ||
      (is("SetFolderPref") && n == 2 && IsKind(a0, kTmsNumber) && IsKind(Arg(args, 1), kTmsString))) {
    const int i = Rounded(a0);
    if (!FolderIndexFits(i)) {
      Tamsel::ExecError(interp, kIndexOutOfRange, at);
      return 1;
    }
    // The test above admits two arguments only for SetFolderPref, so the count alone tells write
    // from read.
    if (n == 2) {
      // The write records undo, so it needs the run's store transaction.
      if (interp) interp->HoldPrefs();
      // Scripts count from 1 and the store from 0: index 1 writes entry 0.
      TheWFPrefs->SetListString(TextOf(Arg(args, 1)).c_str(), PREF_FOLDERS, i - 1);
      return 1;
    }
    Str t;
    TheWFPrefs->GetListString(&t, PREF_FOLDERS, i - 1);
    *result = NewStringThing(interp, t.Text(), at);
    return 1;
  }
  for (const RecentList& r : kRecentLists) {
    // The prefix is compared first, so name + 6 is never past the terminator. "GetMRUscript"
    // leaves "script" and picks the third row.
    if (std::strncmp(name, "GetMRU", 6) == 0 && std::strcmp(name + 6, r.suffix) == 0 && n == 1 &&
        IsKind(a0, kTmsNumber)) {
      Str t;
      const int i = Rounded(a0);
      // An index below 1 raises no error, unlike the folder members: the getter is skipped and the
      // untouched text is returned.
      if (i >= 1) r.get(i - 1, &t);
      *result = NewStringThing(interp, t.Text(), at);
      return 1;
    }
    if (std::strncmp(name, "ClearMRU", 8) == 0 && std::strcmp(name + 8, r.suffix) == 0 && n == 0) {
      ClearMRUList(r.display, r.type);
      return 1;
    }
  }
  if (is("TemplateTags") && n == 0) {
    *result = TemplateTags(interp, at);
    return 1;
  }
  // The first argument may be of any kind, since it is turned into text; without a second, Arg
  // gives null and the active shot is used.
  if (is("ResolveFilenameTags") && (n == 1 || n == 2) && a0) {
    *result = ResolveTags(interp, TextOf(a0), Arg(args, 1), at);
    return 1;
  }
  return 0;
}
