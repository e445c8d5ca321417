/*
 * Typed access to the scene's settings, helper points and key selections, each stored as a field
 * or row under the database returned by Db(). Setters go straight through Scene's path writes, so
 * they need an open hold or record suppression, while getters often turn a zero or an out-of-range
 * value into a default. Settings are also copied to and from the user's preferences, field by
 * field over parallel id ranges. Key selections are kept as one sorted list that is searched,
 * merged and rewritten one record at a time. The last part rebuilds an empty database, which
 * relies on the earlier setters for several of its defaults.
 */
#include "scene/sceneaxs.h"

#include <strings.h>
#include <time.h>

#include <cstdio>
#include <cstring>

#include "core/base/assert.h"
#include "core/base/localefree.h"
#include "platform/kernel.h"
#include "platform/message.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/objaxs.h"
#include "scene/prefids.h"
#include "scene/qili.h"
#include "scene/types/uid.h"

namespace {
// SetExportUnits accepts either name; GetExportUnits returns the short one. The scene stores only
// the index, so reordering the table would change the unit of saved scenes.
struct UnitName {
  const char* name;
  const char* longName;
};
// The export unit table: index = the value of scene field 111.
constexpr UnitName kUnits[] = {{"in", "inches"}, {"ft", "feet"},         {"yd", "yards"},
                               {"mi", "miles"},  {"mm", "millimeters"},  {"cm", "centimeters"},
                               {"m", "meters"},  {"km", "kilometers"}};
// Bounds both the lookup by index and the search by name, so it must equal the number of entries
// in kUnits.
constexpr int kUnitCount = 8;
// Loading and saving walk both ranges by offset from their first id, so the ids must stay
// consecutive and in the same order on both sides.
constexpr int kPerspFieldCount = 9;  // fields 14-22 with preferences 34-42

// Starts far in the past so that the first alert always passes the interval test in
// LockedItemAlert.
double gLastAlertTime = -1e30;

// Monotonic seconds, for the alert-sound rate limit.
double NowSeconds() {
  // The monotonic clock does not jump when the system time is set, so a clock change can neither
  // silence nor repeat the sound.
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}
}  // namespace

Scene* SceneAccess::Db() { return Qil(); }

int64_t SceneAccess::GetSceneUniqueID() {
  int64_t v = 0;
  Db()->Get(DT_LONG, &v, 8, A_SCENE, ScnF::UniqueId);
  return v;
}

// Drops the tag by its length. A stored text no longer than the tag, such as the one
// SetSceneInfo("") writes, gives an empty result.
void SceneAccess::GetSceneInfo(Str* out) {
  Str text;
  Db()->GetString(&text, A_SCENE, ScnF::Info);
  // sizeof counts the terminating zero, hence the - 1.
  constexpr int kTagLen = sizeof kSceneInfoTag - 1;
  if (text.Len() <= kTagLen)
    out->Empty();
  else
    out->Set(text.Text() + kTagLen);
}

void SceneAccess::SetSceneInfo(const char* text) {
  Str s(kSceneInfoTag);
  s.Append(text);
  Db()->SetString(s.Text(), A_SCENE, ScnF::Info);
}

// Gives local time followed by GMT in parentheses. For 0 in a zone one hour ahead the result is
// "1970-01-01T01:00:00 (1970-01-01T00:00:00GMT)".
void FormatSceneDate(int64_t unixSeconds, Str* out) {
  time_t t = static_cast<time_t>(unixSeconds);
  tm local, gmt;
  localtime_r(&t, &local);
  gmtime_r(&t, &gmt);
  char a[256], b[256];
  strftime(a, sizeof a, "%Y-%m-%dT%H:%M:%S", &local);
  strftime(b, sizeof b, " (%Y-%m-%dT%H:%M:%SGMT)", &gmt);
  out->Set(a);
  out->Append(b);
}

void SceneAccess::StampSceneDate(bool creation) {
  Str text;
  FormatSceneDate(static_cast<int64_t>(time(nullptr)), &text);
  Db()->SetString(text.Text(), A_SCENE, creation ? ScnF::CreationDate : ScnF::SaveDate);
}

int SceneAccess::GetOnlySelected() { return Db()->GetInt(A_SCENE, ScnF::OnlySelected); }
void SceneAccess::SetOnlySelected(int v) { Db()->SetInt(v, A_SCENE, ScnF::OnlySelected); }
int SceneAccess::GetRunTextures() { return Db()->GetInt(A_SCENE, ScnF::RunTextures); }
void SceneAccess::SetRunTextures(int v) { Db()->SetInt(v, A_SCENE, ScnF::RunTextures); }
int SceneAccess::GetEditMesh() { return Db()->GetInt(A_SCENE, ScnF::EditMesh); }
void SceneAccess::SetEditMesh(int mesh) { Db()->SetInt(mesh, A_SCENE, ScnF::EditMesh); }
void SceneAccess::SetExportFile(const char* text) { Db()->SetString(text, A_SCENE, ScnF::ExportFile); }
void SceneAccess::SetExportType(const char* text) { Db()->SetString(text, A_SCENE, ScnF::ExportType); }

const char* SceneAccess::GetExportUnits() {
  int i = Db()->GetInt(A_SCENE, ScnF::ExportUnits);
  // The index comes from the scene, so it is range-checked before it reaches the table; anything
  // outside 0..7 gives an empty string.
  return i >= 0 && i < kUnitCount ? kUnits[i].name : "";
}

// Ignores case, so "MM" and "Millimeters" both store 4. An unknown name returns 0 and leaves the
// field as it was, with no undo record made.
int SceneAccess::SetExportUnits(const char* name) {
  for (int i = 0; i < kUnitCount; ++i) {
    if (AsciiCaseCompare(name, kUnits[i].name) == 0 || AsciiCaseCompare(name, kUnits[i].longName) == 0) {
      Db()->SetInt(i, A_SCENE, ScnF::ExportUnits);
      return 1;
    }
  }
  return 0;
}

void SceneAccess::LoadFineTuneSettings() {
  Scene* db = Db();
  db->SetInt(PrefInt(PrefId::FtAuto), A_SCENE, ScnF::FtuneAutomatic);
  db->SetInt(PrefInt(PrefId::FtKSpace), A_SCENE, ScnF::FtuneKeySpacing);
  // The four sizes are consecutive in both id ranges and are paired by offset.
  for (int i = 0; i < 4; ++i) db->SetDouble(PrefDouble(PrefId::FtSize + i), A_SCENE, ScnF::FtuneTrackerSize + i);
}

void SceneAccess::SaveFineTuneSettings() {
  if (!TheWFPrefs) return;
  Scene* db = Db();
  // The two preference setters take their arguments in opposite order: SetInt has the value first,
  // SetDouble the id first.
  TheWFPrefs->SetInt(db->GetInt(A_SCENE, ScnF::FtuneAutomatic), PrefId::FtAuto);
  TheWFPrefs->SetInt(db->GetInt(A_SCENE, ScnF::FtuneKeySpacing), PrefId::FtKSpace);
  for (int i = 0; i < 4; ++i)
    TheWFPrefs->SetDouble(PrefId::FtSize + i, db->GetDouble(A_SCENE, ScnF::FtuneTrackerSize + i));
}

void SceneAccess::ResetPerspSettings() {
  Scene* db = Db();
  // Zeroing comes first, so the values set below stand even where their field lies inside this
  // range. A zero tracker or camera size makes its getter fall back to the preference.
  for (int f = ScnF::PerspNear; f <= ScnF::PerspOrbit; ++f) db->SetDouble(0, A_SCENE, f);
  db->SetDouble(PrefDouble(PrefId::BigVertexSize), A_SCENE, ScnF::PerspMeshVertexSize);
  db->SetDouble(PrefDouble(PrefId::SmallVertexSize), A_SCENE, ScnF::PerspSmallVertexSize);
  db->SetDouble(0.2, A_SCENE, ScnF::PerspInterOcular);
  db->SetDouble(10.0, A_SCENE, ScnF::PerspVergeDistance);
}

// The bits choose independent groups and may be combined: 1 the block of nine, 2 the interocular
// and vergence pair, 4 the small vertex size. A mask of 5 loads the first and last groups and
// leaves the pair alone.
void SceneAccess::LoadPerspSettings(int mask) {
  Scene* db = Db();
  if (mask & 1)
    for (int i = 0; i < kPerspFieldCount; ++i)
      db->SetDouble(PrefDouble(PrefId::NearClip + i), A_SCENE, ScnF::PerspNear + i);
  if (mask & 2) {
    db->SetDouble(PrefDouble(PrefId::PerInterocular), A_SCENE, ScnF::PerspInterOcular);
    db->SetDouble(PrefDouble(PrefId::PerVergence), A_SCENE, ScnF::PerspVergeDistance);
  }
  if (mask & 4) db->SetDouble(PrefDouble(PrefId::SmallVertexSize), A_SCENE, ScnF::PerspSmallVertexSize);
}

void SceneAccess::SavePerspSettings() {
  if (!TheWFPrefs) return;
  Scene* db = Db();
  for (int i = 0; i < kPerspFieldCount - 1; ++i)
    TheWFPrefs->SetDouble(PrefId::NearClip + i, db->GetDouble(A_SCENE, ScnF::PerspNear + i));
  double big = db->GetDouble(A_SCENE, ScnF::PerspMeshVertexSize);
  // Zero stands for "not set" in the vertex sizes, so the preference receives the same default
  // that GetPerspBigVertexSize and GetPerspSmallVertexSize report for it.
  TheWFPrefs->SetDouble(PrefId::BigVertexSize, big == 0 ? 5.0 : big);
  double small = db->GetDouble(A_SCENE, ScnF::PerspSmallVertexSize);
  TheWFPrefs->SetDouble(PrefId::SmallVertexSize, small == 0 ? 1.0 : small);
  TheWFPrefs->SetDouble(PrefId::PerInterocular, db->GetDouble(A_SCENE, ScnF::PerspInterOcular));
  TheWFPrefs->SetDouble(PrefId::PerVergence, db->GetDouble(A_SCENE, ScnF::PerspVergeDistance));
}

// A non-zero scene value is used as it is; otherwise the size is relative to the world. With a
// preference of 0.02 and worldSize 100 the result is 2.
double SceneAccess::GetPerspTrackerSize(double worldSize) {
  double v = Db()->GetDouble(A_SCENE, ScnF::PerspTrackerSize);
  return v != 0 ? v : PrefDouble(PrefId::RelTrksiz) * worldSize;
}

double SceneAccess::GetPerspCameraSize(double worldSize) {
  double v = Db()->GetDouble(A_SCENE, ScnF::PerspCameraSize);
  return v != 0 ? v : PrefDouble(PrefId::RelCamsiz) * worldSize;
}

double SceneAccess::GetPerspBigVertexSize() {
  double v = Db()->GetDouble(A_SCENE, ScnF::PerspMeshVertexSize);
  return v == 0 ? 5.0 : v;
}

double SceneAccess::GetPerspSmallVertexSize() {
  double v = Db()->GetDouble(A_SCENE, ScnF::PerspSmallVertexSize);
  return v == 0 ? 1.0 : v;
}

void SceneAccess::ResetHoldSettings() {
  Scene* db = Db();
  db->SetInt(2, A_SCENE, ScnF::HoldMode);
  db->SetInt(1, A_SCENE, ScnF::HoldAllTrackers);
  db->SetInt(1, A_SCENE, ScnF::HoldAllTransitions);
  db->SetInt(6, A_SCENE, ScnF::HoldMinimumLength);
  db->SetInt(3, A_SCENE, ScnF::HoldFarOverlap);
  db->SetInt(0, A_SCENE, ScnF::HoldCombineFar);
  db->SetDouble(0.3, A_SCENE, ScnF::HoldFraction);
}

// Compares exactly, so names that differ only in case count as different.
bool SceneAccess::HelperNameExists(const char* name) {
  Scene* db = Db();
  int n = db->GetCount(A_HELPER);
  Str s;
  for (int i = 0; i < n; ++i) {
    db->GetString(&s, A_HELPER, i, HelpF::Name);
    if (std::strcmp(s.Text(), name) == 0) return true;
  }
  return false;
}

// Takes the lowest free number: with Helper01 and Helper03 present the new one is Helper02.
// Returns the new row, which is appended at the end.
int SceneAccess::NewHelper() {
  Scene* db = Db();
  int n = db->GetCount(A_HELPER);
  Str name;
  for (int k = 1;; ++k) {
    name.Printf("Helper%02d", k);
    if (!HelperNameExists(name.Text())) break;
  }
  // The row's table must exist before its fields can be written. It is made after the name search,
  // so the search sees only complete rows.
  db->NewNodeTab(A_HELPER, n);
  db->SetString(name.Text(), A_HELPER, n, HelpF::Name);
  int64_t uid = CurrentTimeStamp();
  db->Set(DT_LONG, &uid, 8, A_HELPER, n, HelpF::UniqueId);
  Vector zero{0, 0, 0};
  db->Set(DT_VECTOR, &zero, sizeof zero, A_HELPER, n, HelpF::Pos);
  db->NewNodeTab(A_HELPER, n, HelpF::Attributes);
  db->SetInt(PrefColor(PrefColorId::ExtraPoints), A_HELPER, n, HelpF::Color);
  db->SetInt(1, A_HELPER, n, HelpF::Show);
  db->SetInt(1, A_HELPER, n, HelpF::IsExported);
  db->SetInt(0, A_HELPER, n, HelpF::Lock);
  return n;
}

// Clones the whole row, then replaces the id and name, the two values that must differ from the
// source. A trailing "_" plus digits is cut before numbering: "Helper01" becomes "Helper01_1", and
// duplicating that gives "Helper01_2" rather than "Helper01_1_1".
int SceneAccess::DuplicateHelper(int helper) {
  Scene* db = Db();
  int n = db->GetCount(A_HELPER);
  // GetNode returns the node inside the tree and PutNode takes ownership of what it is given, so
  // the new row needs its own copy.
  db->PutNode(db->GetNode(A_HELPER, helper)->Clone(), A_HELPER, n);
  int64_t uid = CurrentTimeStamp();
  db->Set(DT_LONG, &uid, 8, A_HELPER, n, HelpF::UniqueId);
  Str base;
  db->GetString(&base, A_HELPER, helper, HelpF::Name);
  int len = base.Len();
  int i = len;
  while (i > 0 && base.Text()[i - 1] >= '0' && base.Text()[i - 1] <= '9') --i;
  // Digits are cut only when an underscore stands before them. "Helper01" stops at the "r" and
  // keeps its number, and a name of digits alone stops at i == 0 and is kept whole.
  if (i > 0 && base.Text()[i - 1] == '_') {
    Str cut;
    cut.SetMid(base, 0, i - 1);
    base = cut;
  }
  Str name;
  for (int k = 1;; ++k) {
    name.Printf("%s_%d", base.Text(), k);
    if (!HelperNameExists(name.Text())) break;
  }
  db->SetString(name.Text(), A_HELPER, n, HelpF::Name);
  return n;
}

namespace {
// A posted message is handled after this returns, so the text must outlive the call; a temporary
// string would not do.
void PostLockedText(QilI* scene, const char* text) {
  if (scene && scene->statusWindow) PostMessage(scene->statusWindow, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}
void PlayAlertSound() { MessageBeep(0); }
LockoutHooks gLockout{NowSeconds, PlayAlertSound, PostLockedText};
}  // namespace

void SetLockoutHooks(const LockoutHooks& hooks) { gLockout = hooks; }
// Also clears the time of the last sound, so the next alert is not held back by an earlier one.
void ResetLockoutHooks() {
  gLockout = LockoutHooks{NowSeconds, PlayAlertSound, PostLockedText};
  gLastAlertTime = -1e30;
}

// The text is posted on every call, but the sound is limited by time. For alerts at 10.0, 11.0 and
// 11.5 seconds it plays at 10.0, is skipped at 11.0 and plays at 11.5.
void LockedItemAlert(QilI* scene) {
  static const char* text = kLockedText;
  gLockout.post(scene, text);
  double now = gLockout.now();
  if (PrefInt(PrefId::BeepOnLockout) && now - gLastAlertTime > 1.25) {
    gLockout.sound();
    // Updated only when the sound plays, so a quick series of refusals does not keep extending the
    // silence.
    gLastAlertTime = now;
  }
}

// A locked helper keeps its position: the user is alerted and nothing is written, so no undo
// record arises.
void SceneAccess::SetHelperPos(int helper, const Vector& pos) {
  if (Db()->GetInt(A_HELPER, helper, HelpF::Lock) != 0) {
    LockedItemAlert(Qil());
    return;
  }
  Db()->Set(DT_VECTOR, &pos, sizeof pos, A_HELPER, helper, HelpF::Pos);
}

// --- key selections ---

int CompareKeySelectionHeaders(const KeySelectionHeader& a, const KeySelectionHeader& b) {
  // The first four words are a path ended by its first negative value. Words after that end are
  // ignored, so {2, 5, -1, 7} and {2, 5, -1, 9} match here and the fifth word decides. A shorter
  // path sorts before its extensions, since -1 is below any index.
  for (int i = 0; i < 4; ++i) {
    if (a.k[i] != b.k[i]) return a.k[i] < b.k[i] ? -1 : 1;
    if (a.k[i] < 0) break;
  }
  if (a.k[4] != b.k[4]) return a.k[4] < b.k[4] ? -1 : 1;
  return 0;
}

// Each run of consecutive entries becomes its first value and, if longer than one, the negative of
// its last value plus one: 3, 4, 5, 9 is written as 3, -6, 9. Entries must be ascending, distinct
// and non-negative, as the sign tells the two kinds of word apart. Words are appended, so a header
// already in `out` is kept.
void EncodeKeyEntries(const Tab<int>& entries, Tab<int32_t>* out) {
  int n = entries.Count();
  for (int i = 0; i < n;) {
    int j = i;
    while (j + 1 < n && entries[j + 1] == entries[j] + 1) ++j;
    out->Add(entries[i]);
    if (j > i) out->Add(-(entries[j] + 1));
    i = j + 1;
  }
}

void DecodeKeyEntries(const int32_t* words, int n, Tab<int>* out) {
  for (int i = 0; i < n; ++i) {
    int32_t v = words[i];
    if (v >= 0) {
      out->Add(v);
    } else if (out->Count() > 0) {
      // Undoes the run end: after a 3, the word -6 gives last = 5 and adds 4 and 5. A negative
      // word with no entry before it is skipped, as it has no start to extend.
      int last = -v - 1;
      for (int e = (*out)[out->Count() - 1] + 1; e <= last; ++e) out->Add(e);
    }
  }
}

void SceneAccess::ClearKeySelections() {
  int n = Db()->GetCount(A_SCENE, ScnF::KeySelections);
  Db()->Delete(n, A_SCENE, ScnF::KeySelections, 0);
}

void SceneAccess::GetKeySelection(int index, KeySelectionHeader* header, Tab<int>* entries) {
  Scene* db = Db();
  int len = db->GetLen(A_SCENE, ScnF::KeySelections, index);
  int n = len / 4;
  Tab<int32_t> words;
  // Room for the five header words even when the datum is shorter; those it lacks keep the -1 set
  // below.
  words.SetCount(n > 5 ? n : 5);
  for (int i = 0; i < 5; ++i) words[i] = -1;
  if (len > 0) db->Get(DT_KEYSEL, &words[0], len, A_SCENE, ScnF::KeySelections, index);
  for (int i = 0; i < 5; ++i) header->k[i] = words[i];
  // Earlier contents of `entries` are replaced, since DecodeKeyEntries itself appends and would
  // extend a run from an old last entry.
  entries->SetCount(0);
  if (n > 5) DecodeKeyEntries(&words[5], n - 5, entries);
}

// Binary search, valid only while the list stays sorted by CompareKeySelectionHeaders. When
// nothing matches it returns false, empties `entries` and sets `index` to the place where an
// insertion keeps the order.
bool SceneAccess::FindKeySelection(const KeySelectionHeader& header, Tab<int>* entries, int* index) {
  Scene* db = Db();
  int count = db->GetCount(A_SCENE, ScnF::KeySelections);
  // The stored datum is longer than its header; read the header words only.
  auto cmpAt = [&](int i) {
    KeySelectionHeader h;
    Tab<int> unused;
    GetKeySelection(i, &h, &unused);
    return CompareKeySelectionHeaders(header, h);
  };
  unsigned lo = 0, hi = static_cast<unsigned>(count);
  // Narrows to the last record not above the header. With first words 1, 3, 5 and a search for 4,
  // lo goes to 1 and hi to 2, and the test below then gives insertion place 2.
  while (hi - lo > 1) {
    unsigned mid = (lo + hi) / 2;
    if (cmpAt(static_cast<int>(mid)) < 0)
      hi = mid;
    else
      lo = mid;
  }
  int at = -1, insert = 0;
  if (count > 0) {
    // Record 0 may never have been compared in the loop, so the final candidate is tested here for
    // a match, or for a header that sorts before it.
    int c = cmpAt(static_cast<int>(lo));
    if (c == 0)
      at = static_cast<int>(lo);
    else
      insert = c < 0 ? static_cast<int>(lo) : static_cast<int>(lo) + 1;
  }
  if (at >= 0) {
    KeySelectionHeader h;
    GetKeySelection(at, &h, entries);
    if (index) *index = at;
    return true;
  }
  entries->SetCount(0);
  if (index) *index = insert;
  return false;
}

// Replaces the record at `index` outright. The caller must have found or inserted that slot for
// this very header, or the list's order breaks.
void SceneAccess::StoreKeySelection(int index, const KeySelectionHeader& header, const Tab<int>& entries) {
  Tab<int32_t> words;
  for (int i = 0; i < 5; ++i) words.Add(header.k[i]);
  EncodeKeyEntries(entries, &words);
  Db()->Set(DT_KEYSEL, &words[0], 4 * words.Count(), A_SCENE, ScnF::KeySelections, index);
}

// With `add` the entries are joined to the stored ones, otherwise taken away. For stored 1, 2, 5
// and entries 2, 3, adding gives 1, 2, 3, 5 and removing gives 1, 5. Both lists must be ascending.
// Removing from a header that is not stored does nothing.
void SceneAccess::ChangeKeySelection(const KeySelectionHeader& header, const Tab<int>& entries, bool add) {
  Tab<int> stored;
  int index = 0;
  if (FindKeySelection(header, &stored, &index)) {
    Tab<int> merged;
    int i = 0, j = 0;
    while (i < stored.Count() || j < entries.Count()) {
      // An exhausted list makes the other side be taken; the count tests come first so that
      // neither list is indexed past its end. Neither flag is set exactly when both fronts are
      // equal.
      bool takeS = j >= entries.Count() || (i < stored.Count() && stored[i] < entries[j]);
      bool takeE = i >= stored.Count() || (j < entries.Count() && entries[j] < stored[i]);
      if (takeS) {
        merged.Add(stored[i++]);
      } else if (takeE) {
        if (add) merged.Add(entries[j]);
        ++j;
      } else {  // common entry
        if (add) merged.Add(stored[i]);
        ++i;
        ++j;
      }
    }
    // When removal leaves no entries the whole record goes, rather than a header with nothing
    // behind it.
    if (merged.Count() > 0)
      StoreKeySelection(index, header, merged);
    else
      Db()->Delete(1, A_SCENE, ScnF::KeySelections, index);
  } else if (add) {
    // Opens a slot at the sorted place first; storing directly would overwrite the record that now
    // stands there.
    Db()->Insert(1, A_SCENE, ScnF::KeySelections, index);
    StoreKeySelection(index, header, entries);
  }
}

int SceneAccess::GetGeoHDirection() { return Db()->GetInt(A_SCENE, ScnF::GeoDirection); }

void SceneAccess::SetGeoHDirection(int direction) {
  // Setting the current direction again must not reach the loop, which would convert tracks that
  // already follow it.
  if (direction == GetGeoHDirection()) return;
  Db()->SetInt(direction, A_SCENE, ScnF::GeoDirection);
  QilI* q = Qil();
  int n = Db()->GetCount(A_OBJ);
  for (int r = 0; r < n; ++r) q->ConvertGeoHTracks(r, direction != 0);
}

// --- the empty database ---

void CreateRootTables(Scene* scene) {
  for (int t = 0; t < kRootTableCount; ++t) scene->NewNodeTab(t);
}

// Replaces the whole tree with an empty scene holding default and preference values. The field
// writes make undo records like any other, so a hold or record suppression must be in force. Node
// pointers fetched earlier are invalid afterwards.
void ResetSceneDatabase(QilI* scene) {
  // Existing steps describe changes to the old tree and could not be applied to the new one.
  scene->FlushUndo();
  delete scene->root;
  scene->root = new NodeTab;
  scene->SetUndoSceneName("");
  // The root tables must exist before the fields of A_SCENE can be written.
  CreateRootTables(scene);
  int64_t uid = CurrentTimeStamp();
  scene->Set(DT_LONG, &uid, 8, A_SCENE, ScnF::UniqueId);
  scene->SetInt(1, A_SCENE, ScnF::NextTrackerNumber);
  scene->SetInt(0, A_SCENE, ScnF::OnlySelected);
  scene->SetInt(-1, A_SCENE, ScnF::SelectionKind);
  scene->SetInt(-1, A_SCENE, ScnF::SelectionRow);
  scene->SetInt(PrefInt(PrefId::Axes), A_SCENE, ScnF::AxisMode);
  scene->SetInt(0, A_SCENE, ScnF::ActiveObject);
  scene->SetInt(0, A_SCENE, ScnF::CameraViewType);
  scene->SetString("", A_SCENE, ScnF::ExportFile);
  scene->SetString("", A_SCENE, ScnF::ExportType);
  scene->SetInt(-1, A_SCENE, ScnF::SelectedSpline);
  scene->SetInt(PrefInt(PrefId::Constrain), A_SCENE, ScnF::Constrain);
  scene->SetInt(-1, A_SCENE, ScnF::EditMesh);
  for (int i = 0; i < 3; ++i)
    scene->SetDouble(PrefDouble(PrefId::SpinalLockWeight + i), A_SCENE, ScnF::SpinalLockWeight + i);
  // The preference after the three weights is an integer flag, so it is read apart from the loop
  // above.
  scene->SetInt(PrefInt(PrefId::SpinalLockWeight + 3), A_SCENE, ScnF::SpinalUpdateFlag);
  scene->ResetHoldSettings();
  scene->NewNodeTab(A_SCENE, ScnF::KeySelections);
  scene->SetSceneInfo("");
  // A new scene gets both dates, so the save date is present before the first save.
  scene->StampSceneDate(true);
  scene->StampSceneDate(false);
  scene->NewNodeTab(A_SCENE, ScnF::KeptEmpty38);
  scene->SetInt(0, A_SCENE, ScnF::RotoChanges);
  scene->NewNodeTab(A_SCENE, ScnF::OldLayouts40);
  scene->NewNodeTab(A_SCENE, ScnF::OldLayouts41);
  scene->SetString("Quad", A_SCENE, ScnF::LayoutName);
  scene->SetInt(0, A_SCENE, ScnF::RunTextures);
  scene->SetInt(-1, A_SCENE, ScnF::PlayStartAtSave);
  scene->SetInt(-1, A_SCENE, ScnF::PlayEndAtSave);
  scene->NewNodeTab(A_SCENE, ScnF::ScriptAttributes);
  scene->NewNodeTab(A_SCENE, ScnF::OldRooms);
  scene->SetInt(-1, A_SCENE, ScnF::RoomAtSave);
  scene->NewNodeTab(A_SCENE, ScnF::RootPhases);
  // One eight-byte zero serves both DT_LONG fields below, which SetInt would not store with that
  // type.
  int64_t none = 0;
  scene->Set(DT_LONG, &none, 8, A_SCENE, ScnF::CurrentPhase);
  scene->SetInt(9, A_SCENE, ScnF::ViewState);
  scene->SetString("", A_SCENE, ScnF::SolverOutput);
  scene->NewNodeTab(A_SCENE, ScnF::KeptEmpty77);
  scene->Set(DT_LONG, &none, 8, A_SCENE, ScnF::PlanarTracker);
  scene->SetInt(-1, A_SCENE, ScnF::PlanarEditValue);
  scene->SetInt(1, A_SCENE, ScnF::NextNoteNumber);
  scene->SetInt(PrefColor(PrefColorId::PerspAmbient), A_SCENE, ScnF::AmbientColor);
  scene->SetInt(-1, A_SCENE, ScnF::MeshDeDupeMode);
  scene->SetInt(0, A_SCENE, ScnF::GeoDirection);
  scene->SetInt(PrefInt(PrefId::GeoDensity), A_SCENE, ScnF::GeoEffortReg);
  scene->SetDouble(PrefDouble(PrefId::GeoSlope), A_SCENE, ScnF::GeoSlope);
  scene->SetInt(PrefInt(PrefId::GeoFineDensity), A_SCENE, ScnF::GeoEffortFine);
}
