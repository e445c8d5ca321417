/*
 * Keeps a tree whose root children are the preset sources, in fixed places for built-in, facility,
 * user and scene and then any further libraries. Create builds the store in no-undo mode and loads
 * the sources in that order, since later ones are seeded from earlier ones. AddSource stores the
 * path as a value of the source, ReloadSource reads that path and leaves its outcome in the
 * lastRead fields, and SaveSource writes back to it. The lookups follow links and may create what
 * they miss, so they can change the tree. Outside no-undo mode, changes to attached presets need
 * an open transaction.
 */
#include "prefs/wfpstore.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "core/base/distrust.h"
#include "core/base/assert.h"
#include "core/base/errorlog.h"
#include "core/base/fileseen.h"
#include "core/base/folders.h"
#include "core/base/globals.h"
#include "core/cliptext.h"
#include "platform/dialog.h"
#include "prefs/prefsdata.h"
#include "prefs/presetfile.h"
#include "prefs/safesave.h"
#include "prefs/upgrade.h"
#include "prefs/wfppath.h"
#include "prefs/wfprefs.h"
#include "prefs/wfvalue.h"
#include "scene/types/uid.h"
#include "script/text/shownname.h"

WFPStore* TheWFPStore = nullptr;
// Both hooks may be null: loading or saving the scene source then does nothing and counts as
// success.
WFPSceneHooks TheWFPSceneHooks;

const char kBuiltinPresetsFile[] = "builtin_presets.json";
const char kFacilityPresetsFile[] = "facility_presets.json";
const char kUserPresetsFile[] = "user_presets.json";
const char kFacilityPresetsEnv[] = "QUILLMERE_FACILITY_PRESETS";
const char kUserPresetsEnv[] = "QUILLMERE_USER_PRESETS";

namespace {

// The path of a source lives in the tree as a value of this name. The scene source holds sceneTag
// there in place of a path.
constexpr char kFileNameValue[] = "filename";
constexpr char kCurrentName[] = "Current";
constexpr char kCurrentType[] = "CompletePreset";
constexpr char kSourcesName[] = "Current Sources";
constexpr char kSourcesType[] = "SourceLibraryList";
constexpr char kMRUName[] = "Most Recently Used";
constexpr char kMRUType[] = "MostRecentlyUsed";
constexpr char kUpdateInstructions[] = "Update Instructions";

// A path from a folder and a file name, or the variable's whole path when it
// is set and not empty.
void SourcePath(Str* out, const char* envName, const char* folder, const char* file) {
  // The variable is tested before the folder, so it still gives a source its file in a program
  // without folders.
  const char* env = envName ? std::getenv(envName) : nullptr;
  if (env && env[0]) {
    out->Set(env);
    return;
  }
  // Without the folder (a program that never set its folders) the source
  // has no file: nothing is read or written.
  if (!folder || !folder[0]) {
    out->Empty();
    return;
  }
  out->Set(folder);
  out->Append("/");
  out->Append(file);
}

// The file name without folder and extension. A final dot followed only by
// digits does not start an extension; a drive prefix "x:" is skipped.
void DisplayNameOf(const char* path, Str* out) {
  const char* p = path ? path : "";
  if (p[0] && p[1] == ':') p += 2;
  const char* slash = std::strrchr(p, '/');
  if (slash) p = slash + 1;
  // "/a/lib.v2.json" gives "lib.v2", and "set.12" stays whole because only digits follow the dot.
  // A name ending in a dot loses the dot, as digitsOnly starts out false when nothing follows it.
  const char* dot = std::strrchr(p, '.');
  bool digitsOnly = dot != nullptr && dot[1] != 0;
  for (const char* c = dot ? dot + 1 : p; dot && *c; ++c)
    if (*c < '0' || *c > '9') digitsOnly = false;
  int len = static_cast<int>(std::strlen(p));
  if (dot && !digitsOnly) len = static_cast<int>(dot - p);
  out->SetMidC(p, 0, len);
}

// Any failure of stat counts as missing, also a folder on the way that may not be searched.
bool FileIsThere(const char* path) {
  struct stat st;
  return path && stat(path, &st) == 0;
}

// Visits a parent before its children and reads the child list only after the visit. A visitor may
// therefore replace children of the preset it is given, and the new ones are walked too;
// PrepareForInsert relies on this.
template <typename F>
void WalkTree(WFPreset* p, F&& visit) {
  visit(p);
  for (int i = 0; i < p->ChildCount(); ++i) WalkTree(p->Child(i), visit);
}

// Takes a link copy out of its link (which is then destroyed elsewhere).
WFPreset* TakeLinkCopy(WFPreset* link) {
  WFPreset* copy = link->linkCopy;
  // The destructor of a preset destroys its link copy, so the field must be cleared before the
  // link goes, or the copy would go with it.
  link->linkCopy = nullptr;
  return copy;
}

}  // namespace

// ------------------------------------------------------------- life cycle

void WFPStore::Create() {
  WFPStore* store = new WFPStore;
  // Set before the sources are loaded, so that code run by the loading already finds the store.
  TheWFPStore = store;
  // No transaction is open yet, and Put accepts records without one only in no-undo mode. The
  // count is raised and lowered, not set, so such stretches can nest.
  store->noUndo++;
  Str error;
  store->LoadStandardSources(&error);
  store->noUndo--;
  // The collected errors are only logged: a missing facility file is usual,
  // and an unreadable user file has been reported on its own.
  if (!error.IsEmpty()) {
    Str line("Preset sources: ");
    line.Append(error);
    ErrorLog::Log(TheErrorLog, line);
  }
}

WFPStore::WFPStore() {
  root.isStoreRoot = 1;
  root.locked = 0;
  // Enters the root itself in the uid index. The index is thus never empty while the store lives,
  // and the destructor expects exactly this one entry at the end.
  root.SetStore(this);
}

WFPStore::~WFPStore() {
  // In no-undo mode the record of each deletion is destroyed at once together with the child it
  // keeps, so nothing outlives the loop below.
  noUndo++;
  FreeUndoState();
  for (int i = root.ChildCount() - 1; i >= 0; --i) root.DeleteChild(i);
  QM_ASSERT(preset.Count() == 1 && preset[0] == &root);
  // The root is a member and is destroyed after this body; a preset may only be destroyed once it
  // is detached.
  root.SetStore(nullptr);
  noUndo--;
}

// ---------------------------------------------------------------- sources

void WFPStore::CheckSource(int src) const {
  // The cast makes a negative index a very large number, so one comparison covers both ends: -1
  // becomes 4294967295.
  if ((unsigned int)src >= (unsigned int)NSource())
    AssertFailAt("(unsigned int)idx < (unsigned int)cnt", __FILE__, __LINE__);
}

WFPreset* WFPStore::Source(int src) const {
  CheckSource(src);
  return root.Child(src);
}

// Returns 1 only when no source left a message. The error string is read at the end and must not
// be null here, although AddSource accepts null.
int WFPStore::LoadStandardSources(Str* error) {
  Str path;
  SourcePath(&path, nullptr, SupportFolder, kBuiltinPresetsFile);
  QM_ASSERT(AddSource("Built-in", path, error) == WFSRC_BUILTIN);
  WriteDefaultPrefs(WFSRC_BUILTIN);
  SetSourceLocked(WFSRC_BUILTIN, 1);

  SourcePath(&path, kFacilityPresetsEnv, SupportFolder, kFacilityPresetsFile);
  QM_ASSERT(AddSource("Facility", path, error) == WFSRC_FACILITY);
  // An empty facility source is not synced and so stays empty, which is how SeedUserSource knows
  // to take the built-in presets instead.
  if (Source(WFSRC_FACILITY)->ChildCount() > 0) SyncPrefsWithBuiltin(WFSRC_FACILITY);
  SetSourceLocked(WFSRC_FACILITY, 1);

  SourcePath(&path, kUserPresetsEnv, UserFolder, kUserPresetsFile);
  // What a save that was killed left behind; the file itself is whole.
  RemoveLeftoverTemps(path);
  QM_ASSERT(AddSource("User", path, error) == WFSRC_USER);
  // The lastRead fields describe the latest ReloadSource only, so this has to come before another
  // source is added.
  if (Source(WFSRC_USER)->ChildCount() == 0) SeedUserSource(lastReadResult, lastReadError, lastReadVersion);

  delete TheWFPrefs;
  TheWFPrefs = new WFPrefs(WFSRC_USER);
  SyncPrefsWithBuiltin(WFSRC_USER);
  SetSourceLocked(WFSRC_USER, 0);

  // A null path makes AddSource store sceneTag, which sends reading and saving through the scene
  // hooks.
  QM_ASSERT(AddSource("Scene", nullptr, error) == WFSRC_SCENE);
  if (Source(WFSRC_SCENE)->ChildCount() == 0) InitSceneSource();
  SyncPrefsWithBuiltin(WFSRC_SCENE);
  SetSourceLocked(WFSRC_SCENE, 0);

  // The restored libraries are placed from WFSRC_OTHER on, so all four standard sources must be in
  // place first.
  QM_ASSERT(NSource() == WFSRC_OTHER);
  RestoreCurrentSources(error);
  return error->IsEmpty() ? 1 : 0;
}

// Sets up an empty user source from the facility presets, or the built-in ones, and saves it at
// once. An existing file is first kept aside, as that save writes to the same path.
void WFPStore::SeedUserSource(int loadResult, const Str& loadError, double version) {
  const char* file = SourceFileName(WFSRC_USER);
  Str path(file);
  // Why the file is about to be replaced; a missing file is the first start.
  Str reason;
  bool tellUser = false;
  if (FileIsThere(path)) {
    // Read without complaint but empty. A read that succeeded with a message goes to the last
    // branch, and so does a file ReloadSource refused, because its reason arrives as loadError; in
    // both cases the user is told.
    if (loadResult && loadError.IsEmpty()) {
      reason.Set("it holds no presets");
    } else if (loadError.IsEmpty() && version == 0) {
      reason.Set("its preset version is too old");  // refused without a message
    } else {
      reason.Set(loadError.IsEmpty() ? "it cannot be read" : loadError.Text());
      tellUser = true;
    }
    Str kept;
    Str line;
    if (KeepFileAside(path, &kept))
      line.Printf("User presets \"%s\" replaced because %s; the old file was kept as \"%s\"\n",
                  path.Text(), reason.Text(), kept.Text());
    else
      line.Printf("User presets \"%s\" replaced because %s; the old file could not be kept\n",
                  path.Text(), reason.Text());
    ErrorLog::Log(TheErrorLog, line);
    if (tellUser) {
      Str text;
      text.Printf(
          "Your preset file %s could not be read (%s). It has been kept as %s, and your "
          "presets and preferences have been set up anew.",
          ShownName(path.Text()).c_str(), reason.Text(),
          kept.IsEmpty() ? "it was" : ShownName(kept.Text()).c_str());
      MessageBox(nullptr, text, "Quillmere", MB_OK | MB_ICONWARNING);
    }
  }
  // Kept aside whole above: the copy before the first save is not needed.
  for (size_t i = 0; i < partlyRead.size(); ++i)
    if (partlyRead[i].path == path.Text())
      partlyRead.erase(partlyRead.begin() + static_cast<long>(i--));
  userPresetsCreated = 1;
  WFPreset* from = Source(WFSRC_FACILITY);
  if (from->ChildCount() == 0) from = Source(WFSRC_BUILTIN);
  WFPreset* user = Source(WFSRC_USER);
  for (int i = 0; i < from->ChildCount(); ++i) {
    WFPreset* top = from->Child(i);
    if (top->name == kUpdateInstructions) continue;
    // Copy(1) makes a detached tree with fresh uids. InsertChild accepts only a detached preset
    // without a parent, and the source copied from stays as it was.
    user->InsertChild(top->Copy(1), -1);
  }
  Str error;
  // A failed save is only logged; the seeded presets stay in memory and the start goes on.
  if (!SaveSource(WFSRC_USER, &error)) {
    Str line;
    line.Printf("User presets \"%s\" could not be written: %s\n", path.Text(), error.Text());
    ErrorLog::Log(TheErrorLog, line);
  }
}

// Appends a source and reads it, returning its index even when the read fails: the source then
// stays in the tree, and the reason is added to the error text.
int WFPStore::AddSource(const char* name, const char* path, Str* error) {
  Str display;
  if (name)
    display.Set(name);
  else
    DisplayNameOf(path, &display);
  WFPreset* src = new WFPreset;
  src->SetName(display);
  // Taken before the insertion: the source is appended, so the old count becomes its index.
  const int index = NSource();
  root.SetLocked(0);
  root.InsertChild(src, -1);
  // The root is left locked. IsLocked on a source does not look at the root's flag, so each source
  // keeps a lock of its own.
  root.SetLocked(1);
  // Must come before ReloadSource, which learns from this value what to read.
  src->PutStr(kFileNameValue, path ? path : sceneTag, nullptr);
  Str fresh;
  ReloadSource(index, &fresh);
  if (!fresh.IsEmpty() && error) {
    // Messages of several sources gather in one string, one line each, such as "User: reason".
    error->AppendMany(display, ": ", fresh, "\n");
  }
  return index;
}

// Reads a source again from where its filename value points. Having nothing to read is a success.
// The outcome goes to the return value and to the lastRead fields, and the message is appended to
// the error text when one is given.
int WFPStore::ReloadSource(int src, Str* error) {
  // A copy, because the value it comes from is written again after the load.
  Str file(SourceFileName(src));
  lastReadResult = 1;
  lastReadVersion = kPresetVersion;
  lastReadError.Empty();
  const bool fromScene = file == sceneTag;
  // Nothing to read: a scene source without a scene to read from (no hooks
  // yet), or a source without a file.
  if (fromScene ? !TheWFPSceneHooks.load : file.IsEmpty()) return 1;
  WFPreset* source = Source(src);
  double version = kPresetVersion;
  Str readError;
  // Preferences name the scripts run at events and the servers reports go
  // to: the user's own file, when another user could have written it, is
  // not read but set aside for one made anew (SeedUserSource says so). A
  // user folder others may change is told at the start (FolderProblem);
  // the facility's file and those the user opens are theirs to choose.
  bool itself = false;
  const std::string why = src == WFSRC_USER ? ContentDistrust(file.Text(), &itself) : "";
  // A reason alone does not stop the read; it must concern the file itself. Only the user source
  // is checked at all, so for the others the reason is empty.
  const bool refused = !why.empty() && itself;
  if (refused) readError.Set(why.c_str());
  // A preset file as it is before it is read: a save writes over only this
  // one, another instance's file being kept aside first.
  if (!fromScene && !refused) NoteFileSeen(file.Text(), SeeFile(file.Text()), "preset file");
  int ok = refused     ? 0
           : fromScene ? TheWFPSceneHooks.load(this, source, &version, &readError)
                       : LoadSourceFile(file, source, &version, &readError);
  // Put back whatever the load did to the values, so that the source still knows its file after a
  // failed read.
  source->PutStr(kFileNameValue, file, nullptr);
  if (!fromScene && ok) {
    // Leaves at most one entry per path: old ones go, and a new one is added only if this read
    // succeeded with a message. The i-- steps back so that the loop's ++i meets the element that
    // moved up; at 0 it wraps round and ++i brings it back to 0.
    std::string path(file.Text());
    for (size_t i = 0; i < partlyRead.size(); ++i)
      if (partlyRead[i].path == path) partlyRead.erase(partlyRead.begin() + static_cast<long>(i--));
    if (!readError.IsEmpty()) partlyRead.push_back(PartlyRead{path, readError.Text()});
  }
  // The version starts as kPresetVersion, so a load that leaves it alone causes no upgrade. The
  // upgrade changes the presets in memory, while lastReadVersion keeps the version that was read.
  if (src != WFSRC_BUILTIN && ok && version < kPresetVersion) {
    UpgradeRules rules;
    rules.platform.Set("macOS");
    rules.Apply(source, src, nullptr, version);
  }
  lastReadResult = ok;
  lastReadVersion = version;
  lastReadError = readError;
  if (error) error->AppendStr(readError);
  return ok;
}

int WFPStore::ReloadSourceAndSync(int src, Str* error) {
  int ok = ReloadSource(src, error);
  if (ok && Source(src)->ChildCount() > 0) SyncPrefsWithBuiltin(src);
  return ok;
}

// Returns 1 also when there is nothing to write to. Locks are not tested here; SaveSources does
// that.
int WFPStore::SaveSource(int src, Str* error) {
  Str file(SourceFileName(src));
  if (file == sceneTag) return TheWFPSceneHooks.save ? TheWFPSceneHooks.save(this, src, error) : 1;
  if (file.IsEmpty()) return 1;
  // Must precede the write, which replaces the only copy of the parts that were not read.
  if (!KeepPartlyReadFile(file, error)) return 0;
  return WriteSourceFile(0, src, file, nullptr, error, 0);
}

// Returns 1 when the save may go on. When the copy fails the entry stays, so the save is refused
// and the next one tries again.
int WFPStore::KeepPartlyReadFile(const char* path, Str* error) {
  size_t i = 0;
  while (i < partlyRead.size() && partlyRead[i].path != path) ++i;
  if (i == partlyRead.size()) return 1;
  Str kept, line;
  if (!KeepFileCopyAside(path, &kept)) {
    line.Printf(
        "Preset file \"%s\" was not saved: it was not read whole (%s) and could not be "
        "kept aside\n",
        path, partlyRead[i].reason.c_str());
    ErrorLog::Log(TheErrorLog, line);
    if (error) error->Set("Couldn't keep the partly read file aside.");
    return 0;
  }
  line.Printf("Preset file \"%s\" was not read whole (%s); the file as it was is kept as \"%s\"\n",
              path, partlyRead[i].reason.c_str(), kept.Text());
  ErrorLog::Log(TheErrorLog, line);
  Str text;
  text.Printf(
      "Part of your preset file %s could not be read (%s), and would be lost when it is "
      "saved. The file as it was has been kept as %s.",
      path, partlyRead[i].reason.c_str(), kept.Text());
  // Removed only now because the texts above use its reason. With the entry gone, later saves
  // neither copy the file nor show the message until another partial read.
  partlyRead.erase(partlyRead.begin() + static_cast<long>(i));
  MessageBox(nullptr, text, "Quillmere", MB_OK | MB_ICONWARNING);
  return 1;
}

// One failure does not stop the others; each adds a line to the error text. With all at 0 the
// scene source is left out.
void WFPStore::SaveSources(int all, Str* error) {
  for (int i = 0; i < NSource(); ++i) {
    if (IsSourceLocked(i)) continue;
    if (!all && !IsSourceFromFile(i)) continue;
    Str one;
    if (!SaveSource(i, &one) && error) error->AppendMany(Source(i)->name, ": ", one, "\n");
  }
}

int WFPStore::IsSourceFromFile(int src) const {
  const WFValue* v = Source(src)->FindValuePtr(kFileNameValue);
  // A source without a usable filename value counts as a file source, yet SaveSource writes
  // nothing for it because SourceFileName gives "".
  if (!v || v->valuetype != WFVT_str) return 1;
  return std::strcmp(v->Text(), sceneTag) != 0;
}

int WFPStore::IsSourceLocked(int src) const { return Source(src)->IsLocked(); }

// The pointer comes from the stored value, so code that goes on to change the source takes a Str
// copy first, as ReloadSource does.
const char* WFPStore::SourceFileName(int src) const {
  const WFValue* v = Source(src)->FindValuePtr(kFileNameValue);
  return v && v->valuetype == WFVT_str ? v->Text() : "";
}

int WFPStore::FindSourceByName(const char* name) const {
  for (int i = 0; i < NSource(); ++i)
    if (root.Child(i)->name == (name ? name : "")) return i;
  return -1;
}

void WFPStore::DescribeSource(int src, Str* out) const {
  out->Set(Source(src)->name);
  out->Append(" presets from ");
  out->Append(SourceFileName(src));
}

int WFPStore::SetSourceLocked(int src, int flag) { return Source(src)->SetLocked(flag); }

void WFPStore::InitSceneSource() {
  WFPreset* found = nullptr;
  const int order[3] = {WFSRC_USER, WFSRC_FACILITY, WFSRC_BUILTIN};
  for (int src : order) {
    if (src >= NSource()) continue;
    // The last argument forbids creating, so a source without the preset is passed over and not
    // given an empty one.
    found = FindChild(Source(src), kCurrentName, kCurrentType, 1);
    if (found) break;
  }
  if (!found || NSource() <= WFSRC_SCENE) return;
  WFPreset* scene = Source(WFSRC_SCENE);
  for (int i = scene->ChildCount() - 1; i >= 0; --i) scene->DeleteChild(i);
  // Mode 2 follows the links, so the scene gets the presets themselves and not references into
  // other sources.
  WFPreset* copy = found->Copy(2);
  // The copy is still detached, so these deletions destroy the children without undo records. At
  // most one child of each type is removed.
  int i = copy->FindChildIndexByType("Preferences");
  if (i >= 0) copy->DeleteChild(i);
  i = copy->FindChildIndexByType(kSourcesType);
  if (i >= 0) copy->DeleteChild(i);
  scene->InsertChild(copy, -1);
}

// Makes the libraries from WFSRC_OTHER on match the recorded list. With A and B at 4 and 5 and a
// list of B, C: B moves to 4, C is added at 6 and moves to 5, and A, pushed to 6, is deleted at
// the end.
void WFPStore::RestoreCurrentSources(Str* error) {
  if (NSource() <= WFSRC_USER) return;
  WFPreset* current = FindChild(Source(WFSRC_USER), kCurrentName, kCurrentType);
  WFPreset* list = FindChildOfType(current, kSourcesName, kSourcesType);
  if (!list) return;
  int pos = WFSRC_OTHER;
  for (int v = 0; v < list->ValueCount(); ++v) {
    const WFValue* entry = list->Value(v);
    if (entry->valuetype != WFVT_str) continue;
    const char* name = entry->name ? entry->name : "";
    const char* file = entry->Text();
    // Only libraries not placed yet are reused: a listed name that equals
    // one of the standard sources, or a library listed twice, must not move
    // a source that already has its place.
    int idx = -1;
    for (int i = pos; i < NSource(); ++i) {
      if (root.Child(i)->name == name) {
        idx = i;
        break;
      }
    }
    // A library of the same name but another file is not reused. The listed file is loaded as a
    // new source, and the old one is dropped at the end unless a later entry claims it.
    if (idx < 0 || std::strcmp(SourceFileName(idx), file) != 0) {
      Str name_copy(name), file_copy(file);  // AddSource may move the list's storage
      idx = AddSource(name_copy, file_copy, error);
      SyncPrefsWithBuiltin(idx);
      SetSourceLocked(idx, 1);
    }
    if (idx != pos) root.MoveChild(idx, pos);
    pos++;
  }
  for (int i = NSource() - 1; i >= pos; --i) root.DeleteChild(i);
}

void WFPStore::RecordCurrentSources() {
  WFPreset* current = FindChild(Source(WFSRC_USER), kCurrentName, kCurrentType);
  WFPreset* list = FindChildOfType(current, kSourcesName, kSourcesType);
  if (!list) return;
  for (int i = list->ValueCount() - 1; i >= 0; --i) list->DeleteValue(i);
  // Appended rather than put by name: PutValue would replace an earlier entry, and two libraries
  // of the same name would leave only one.
  for (int i = WFSRC_OTHER; i < NSource(); ++i)
    list->AppendValue(WFValue::NewStr(root.Child(i)->name, SourceFileName(i)));
}

void SourceKindName(int index, Str* out) {
  static const char* const kNames[] = {"Unspecified", "Built-in", "Facility", "User", "Scene"};
  // The names are shifted by one so that -1 gives "Unspecified" and 0 gives "Built-in". Anything
  // outside the range, below -1 too, gives "Other".
  out->Set(index >= -1 && index <= WFSRC_SCENE ? kNames[index + 1] : "Other");
}

int SourceKindFromName(const char* name) {
  static const char* const kNames[] = {"Unspecified", "Built-in", "Facility", "User", "Scene",
                                       "Other"};
  // Undoes the shift: "Built-in" gives 0 and "Other" gives 4. Null and unknown names give -1, the
  // same as "Unspecified".
  for (int i = 0; i < 6; ++i)
    if (name && std::strcmp(name, kNames[i]) == 0) return i - 1;
  return -1;
}

// ---------------------------------------------------------------- lookups

WFPreset* WFPStore::Resolved(WFPreset* p) const {
  // A link that does not resolve is returned itself, so the result is null only for null.
  if (!p || !p->IsLink()) return p;
  WFPreset* target = p->ResolveLink();
  return target ? target : p;
}

WFPreset* WFPStore::GetCurrent(int src) { return FindChild(Source(src), kCurrentName, kCurrentType); }

// Finds the first child with both name and type, compared on the child itself and not on what it
// links to. The result may be a link's target and so lie under another parent. A null parent gives
// null, which lets calls be chained.
WFPreset* WFPStore::FindChild(WFPreset* parent, const char* name, const char* type, int noCreate) {
  if (!parent) return nullptr;
  for (int i = 0; i < parent->ChildCount(); ++i) {
    WFPreset* kid = parent->Child(i);
    if (kid->name == name && kid->type == type) return Resolved(kid);
  }
  if (noCreate || !MayCreate()) return nullptr;
  WFPreset* kid = new WFPreset;
  // Name and type are set while the preset is detached, so only its insertion can be recorded.
  kid->SetName(name);
  kid->SetType(type);
  parent->InsertChild(kid, -1);
  return kid;
}

WFPreset* WFPStore::FindChildOfType(WFPreset* parent, const char* name, const char* type,
                                    int noCreate) {
  if (!parent) return nullptr;
  // Matches by type alone and takes the last such child; the name serves only for a new preset.
  WFPreset* kid = parent->FindChildByType(type);
  if (kid) return Resolved(kid);
  if (noCreate || !MayCreate()) return nullptr;
  kid = new WFPreset;
  kid->SetName(name);
  kid->SetType(type);
  parent->InsertChild(kid, -1);
  return kid;
}

// Finds the list of this type, creating it and its container when needed. A null displayName makes
// it a pure lookup. The locks are tested before creating because InsertChild does not refuse a
// locked parent.
WFPreset* WFPStore::GetMRUList(const char* displayName, const char* type) {
  if (NSource() <= WFSRC_USER) return nullptr;
  WFPreset* user = Source(WFSRC_USER);
  WFPreset* mru = Resolved(user->FindChildByType(kMRUType));
  if (!mru) {
    if (!displayName || user->IsLocked() || !MayCreate()) return nullptr;
    mru = new WFPreset;
    mru->SetName(kMRUName);
    mru->SetType(kMRUType);
    user->InsertChild(mru, -1);
  }
  WFPreset* list = Resolved(mru->FindChildByType(type));
  if (!list) {
    if (!displayName || mru->IsLocked() || !MayCreate()) return nullptr;
    list = new WFPreset;
    list->SetName(displayName);
    list->SetType(type);
    mru->InsertChild(list, -1);
  }
  return list;
}

WFPreset* WFPStore::GetFolderPrefs(int src) {
  WFPreset* current = FindChild(Source(src), kCurrentName, kCurrentType);
  WFPreset* prefs = FindChild(current, "Preferences", "Preferences");
  return FindChild(prefs, "Folder Preferences", "Folder Preferences");
}

// The first part names a source, as in "/User/Current". Each step takes the first child of that
// name and does not follow links; a path without parts gives the root.
WFPreset* WFPStore::FindByPath(const char* path) {
  WFPPath parsed;
  parsed.Parse(path);
  WFPreset* p = &root;
  for (int i = 0; i < parsed.Count(); ++i) {
    int k = p->FindChildIndexByName(parsed[i]);
    if (k < 0) return nullptr;
    p = p->Child(k);
  }
  return p;
}

int WFPStore::CopyChildrenByPath(const char* fromPath, const char* toPath) {
  WFPreset* from = FindByPath(fromPath);
  WFPreset* to = FindByPath(toPath);
  if (!from || !to) return 0;
  // The old children of the destination are deleted first. Mode 1 keeps links as links.
  to->CopyChildrenFrom(from, 1, 0);
  return 1;
}

// Readies detached presets for insertion by giving new uids to those whose uid the store already
// has, and returns how many uids were replaced. The presets must be detached, because uids are
// assigned directly and the sorted index is not told.
int WFPStore::PrepareForInsert(Tab<WFPreset*>& list, int selfContained) {
  if (selfContained) {
    // A top-level link is replaced in the list itself, the same way as a
    // link inside a parent.
    for (int t = 0; t < list.Count(); ++t) {
      // A loop, because the copy taken out can itself be a link with a copy. The list entry owns
      // the preset, so the link is deleted once its copy has been taken out.
      while (list[t] && list[t]->IsLink() && list[t]->linkCopy) {
        WFPreset* copy = TakeLinkCopy(list[t]);
        delete list[t];
        list[t] = copy;
      }
      if (!list[t]) continue;
      WalkTree(list[t], [](WFPreset* p) {
        for (int i = 0; i < p->ChildCount(); ++i)
          while (p->Child(i)->IsLink() && p->Child(i)->linkCopy)
            p->ReplaceChild(i, TakeLinkCopy(p->Child(i)));
      });
    }
  }
  // Filled for the whole list before any link is changed, as a link may point to a preset further
  // on. If uid 500 is taken, its preset gets a new stamp and links to 500 in the list get the same
  // stamp, so they lead to the inserted preset and not to the one already there.
  std::unordered_map<int64_t, int64_t> remap;
  for (WFPreset* top : list) {
    if (!top) continue;
    WalkTree(top, [&](WFPreset* p) {
      if (FindByUid(p->uid) && remap.find(p->uid) == remap.end())
        remap.emplace(p->uid, CurrentTimeStamp());
    });
  }
  for (WFPreset* top : list) {
    if (!top) continue;
    WalkTree(top, [&](WFPreset* p) {
      if (!p->IsLink()) return;
      auto it = remap.find(p->linkID);
      if (it != remap.end()) {
        // Copied because SetLinkData sets these very fields and would otherwise be handed their
        // own text.
        Str path(p->linkPathName), type(p->linkPresetType);
        p->SetLinkData(it->second, path, type);
      }
      delete TakeLinkCopy(p);
    });
  }
  for (WFPreset* top : list) {
    if (!top) continue;
    WalkTree(top, [&](WFPreset* p) {
      auto it = remap.find(p->uid);
      if (it != remap.end()) p->uid = it->second;
    });
  }
  return static_cast<int>(remap.size());
}

// ------------------------------------------------------------ preset files

int WFPStore::SourceToJSON(int linkCopyMode, int src, Str* out, Tab<int64_t>* uids, Str* error,
                           int noTimes) {
  // Decided before uids is filled below, so a whole source stays a "folder" even though its list
  // is no longer empty afterwards. An empty list thus also brings back the uids of the source's
  // top presets; a list with entries selects what is written.
  const bool collection = uids && uids->Count() > 0;
  const char* sourceName = nullptr;
  if (!collection && src != -1) {
    WFPreset* source = Source(src);
    sourceName = source->name;
    if (uids)
      for (int i = 0; i < source->ChildCount(); ++i) uids->Add(source->Child(i)->uid);
  }
  Tab<WFPreset*> presets;
  if (collection) {
    // Uids that are not in the index are skipped without an error, so fewer presets may be written
    // than were asked for.
    for (int64_t uid : *uids)
      if (WFPreset* p = FindByUid(uid)) presets.Add(p);
  } else if (src != -1) {
    WFPreset* source = Source(src);
    for (int i = 0; i < source->ChildCount(); ++i) presets.Add(source->Child(i));
  }
  return PresetsToJSONText(presets, collection ? "collection" : "folder", sourceName, linkCopyMode,
                           noTimes, out, error);
}

int WFPStore::WriteSourceFile(int linkCopyMode, int src, const char* path, Tab<int64_t>* uids,
                              Str* error, int noTimes) {
  Str text;
  // The whole text is made before the file is touched, so a failed conversion leaves the file as
  // it was.
  if (!SourceToJSON(linkCopyMode, src, &text, uids, error, noTimes)) return 0;
  return SaveFileReplacing(path, text.Text(), static_cast<size_t>(text.Len()), error);
}

int WFPStore::LoadSourceFile(const char* path, WFPreset* target, double* version, Str* error) {
  return LoadPresetFileInto(path, target, version, error);
}

int WFPStore::LoadPresetsFromText(const char* text, WFPreset* target, double* version, Str* error) {
  return LoadPresetsIntoTarget(text, target, version, error);
}

int WFPStore::CopyPresetsToClipboard(const Tab<WFPreset*>& list, Str* error) {
  Tab<int64_t> uids;
  // Only uids are passed on and looked up in the index again, so detached presets in the list are
  // left out.
  for (WFPreset* p : list)
    if (p) uids.Add(p->uid);
  Str text;
  if (!SourceToJSON(2, -1, &text, &uids, error, 0)) return 0;
  CopyTextToClipboard(text);
  return 1;
}

int WFPStore::ReadClipboardPresets(Tab<WFPreset*>* out, Str* error) {
  char* text = GetClipboardText();
  // Without text on the clipboard this returns 0 and leaves the error text alone.
  if (!text) return 0;
  double version = kPresetVersion;
  const int ok = ParsePresetText(text, *out, &version, error);
  std::free(text);
  return ok;
}
