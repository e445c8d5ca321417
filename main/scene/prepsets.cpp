/*
 * Keeps named copies of a shot's preprocessor settings by deep-copying fields between a shot row
 * and a prep set row. Both rows use the same numbers for these fields, so one number names source
 * and destination. StorePrepSet copies from shot to set, and ApplyPrepSet copies back the groups
 * the set's flags allow; the active mark itself moves no settings. Export refreshes an active set
 * from its shot before writing it, while import replaces or appends whole rows, upgrades them and
 * applies the active ones.
 */
#include "scene/prepsets.h"

#include <cmath>
#include <cstring>

#include "scene/types/fields.h"
#include "scene/nodetab.h"
#include "scene/qili.h"
#include "scene/sceneupgrade.h"
#include "scene/shotaxs.h"
#include "scene/types/uid.h"

namespace {

constexpr int kVersionField = 13;  // table 0: the version of the writing program

// The fields each group copies, in their order of application.
const int kResolution[] = {18, 26, 27, 82, 118, 66};
const int kColor[] = {19, 20, 21, 75, 76, 141, 142, 143, 151, 144, 152, 145, 153, 146, 154, 147, 155};
const int kLens[] = {71, 23, 70, 119, 124, 125, 24, 25, 120, 29, 30, 31, 32};
const int kRegion[] = {22, 72};
const int kBlur[] = {28, 65, 113, 114, 117};

// A node of the source row replaces the destination's (deep copy), when
// the source row has one there.
void CopyField(Scene* db, int srcTable, int srcRow, int dstTable, int dstRow, int field) {
  // An empty source field leaves the destination as it is. Copying never clears a field, so an
  // older value there outlives the copy.
  if (db->GetSafeType(srcTable, srcRow, field) == DT_NUL) return;
  NodeHdr* node = db->GetNode(srcTable, srcRow, field);
  if (!node) return;
  db->PutNode(node->Clone(), dstTable, dstRow, field);
}

template <size_t N>
void CopyFields(Scene* db, int st, int sr, int dt, int dr, const int (&fields)[N]) {
  for (int f : fields) CopyField(db, st, sr, dt, dr, f);
}

void CopyRange(Scene* db, int st, int sr, int dt, int dr, int first, int last) {
  for (int f = first; f <= last; ++f) CopyField(db, st, sr, dt, dr, f);
}

int RowCount(Scene* db, int table) { return db->GetSafeType(table) == DT_NOD ? db->GetCount(table) : 0; }

int IntAt(Scene* db, int table, int row, int field, int otherwise) {
  return db->GetSafeType(table, row, field) == DT_INT ? db->GetInt(table, row, field) : otherwise;
}

void NewStamp(Scene* db, int table, int row) {
  int64_t uid = CurrentTimeStamp();
  db->Set(DT_LONG, &uid, 8, table, row, PrepSetF::UniqueId);
}

bool NameIs(Scene* db, int table, int row, const char* name) {
  if (db->GetSafeType(table, row, PrepSetF::Name) != DT_STR) return false;
  Str s;
  db->GetString(&s, table, row, PrepSetF::Name);
  return std::strcmp(s.Text(), name) == 0;
}

// The version number of a file's table 0 field 13 (the oldest layout when
// it has none).
int FileIntVersion(Scene* db) {
  // Example: 2022.0 gives 2200, and a file without a version gives 400. The result is rounded
  // because 2019.03 - 2000 is not exact in binary, and truncation could give 1902 for 1903.
  double v = 2004;
  if (db->GetSafeType(0, kVersionField) == DT_DBL) v = db->GetDouble(0, kVersionField);
  return static_cast<int>(std::rint((v - 2000) * 100));
}

}  // namespace

// Appends an inactive set and returns its row. Only the bookkeeping fields are filled, so
// StorePrepSet must follow before the set holds any settings.
int ShotAccess::NewPrepSet(int shot, const char* name) {
  Scene* db = Qil();
  int set = RowCount(db, A_PREPSET);
  db->NewNodeTab(A_PREPSET, set);
  NewStamp(db, A_PREPSET, set);
  db->SetInt(shot, A_PREPSET, set, PrepSetF::Shot);
  db->SetString(name, A_PREPSET, set, PrepSetF::Name);
  db->SetInt(0, A_PREPSET, set, PrepSetF::Active);
  // All bits set: every group is applied until the flags are narrowed.
  db->SetInt(-1, A_PREPSET, set, PrepSetF::Flags);
  db->SetInt(0, A_PREPSET, set, PrepSetF::Kind);
  db->SetString("", A_PREPSET, set, PrepSetF::Notes);
  db->SetInt(0, A_PREPSET, set, PrepSetF::Selected);
  return set;
}

// Stores the fields of all groups whatever the set's flags say, since the flags act only in
// ApplyPrepSet. A group can thus be switched on later without storing again.
void ShotAccess::StorePrepSet(int shot, int set) {
  Scene* db = Qil();
  static const int kStored[] = {65,  66,  82,  70,  71,  72,  75,  76,  113, 114, 117, 118, 119, 120, 124,
                                125, 141, 142, 143, 151, 144, 152, 145, 153, 146, 154, 147, 155};
  CopyRange(db, A_SHOT, shot, A_PREPSET, set, 18, 32);
  CopyRange(db, A_SHOT, shot, A_PREPSET, set, 45, 57);
  CopyFields(db, A_SHOT, shot, A_PREPSET, set, kStored);
  CopyRange(db, A_SHOT, shot, A_PREPSET, set, ShotF::PreLensParamFirst, 287);
}

void ShotAccess::ApplyPrepSet(int shot, int set) {
  Scene* db = Qil();
  // Read without a type check, so the row must already hold an integer here. NewPrepSet writes
  // one, and UpgradePrepSet fills an empty field.
  int flags = db->GetInt(A_PREPSET, set, PrepSetF::Flags);
  if (flags & PSG_REZ) CopyFields(db, A_PREPSET, set, A_SHOT, shot, kResolution);
  if (flags & PSG_COLOR) CopyFields(db, A_PREPSET, set, A_SHOT, shot, kColor);
  if (flags & PSG_LENS) {
    CopyFields(db, A_PREPSET, set, A_SHOT, shot, kLens);
    CopyRange(db, A_PREPSET, set, A_SHOT, shot, ShotF::PreLensParamFirst, 287);
  }
  if (flags & PSG_ROI) CopyFields(db, A_PREPSET, set, A_SHOT, shot, kRegion);
  if ((flags & PSG_STABILIZE) && db->GetCount(A_PREPSET, set) > 56)
    CopyRange(db, A_PREPSET, set, A_SHOT, shot, 45, 57);
  if (flags & PSG_FILTER) CopyFields(db, A_PREPSET, set, A_SHOT, shot, kBlur);
}

// Moves the active mark and nothing else; settings travel only through StorePrepSet and
// ApplyPrepSet. A negative set leaves the shot with no active one.
void ShotAccess::SelectPrepSet(int shot, int set) {
  Scene* db = Qil();
  for (int i = 0, n = RowCount(db, A_PREPSET); i < n; ++i)
    if (IntAt(db, A_PREPSET, i, PrepSetF::Shot, -1) == shot && IntAt(db, A_PREPSET, i, PrepSetF::Active, 0))
      db->SetInt(0, A_PREPSET, i, PrepSetF::Active);
  if (set >= 0) db->SetInt(1, A_PREPSET, set, PrepSetF::Active);
}

int ShotAccess::GetActivePrepSet(int shot) {
  Scene* db = Qil();
  for (int i = 0, n = RowCount(db, A_PREPSET); i < n; ++i)
    if (IntAt(db, A_PREPSET, i, PrepSetF::Shot, -1) == shot && IntAt(db, A_PREPSET, i, PrepSetF::Active, 0)) return i;
  return -1;
}

// A negative shot searches the sets of all shots. Passing a set's own row as excluded tells
// whether another set bears its name.
int ShotAccess::FindPrepSetByName(int shot, const char* name, int excluded) {
  Scene* db = Qil();
  for (int i = 0, n = RowCount(db, A_PREPSET); i < n; ++i) {
    if (i == excluded) continue;
    if (shot >= 0 && IntAt(db, A_PREPSET, i, PrepSetF::Shot, -1) != shot) continue;
    if (NameIs(db, A_PREPSET, i, name)) return i;
  }
  return -1;
}

void ShotAccess::SetPrepSetName(int set, const char* name) { Qil()->SetString(name, A_PREPSET, set, PrepSetF::Name); }
void ShotAccess::SetPrepSetNotes(int set, const char* notes) {
  Qil()->SetString(notes, A_PREPSET, set, PrepSetF::Notes);
}
// Unlike SelectPrepSet, this leaves the marks of the shot's other sets alone.
void ShotAccess::SetPrepSetActive(int set, int v) { Qil()->SetInt(v, A_PREPSET, set, PrepSetF::Active); }
void ShotAccess::SetPrepSetFlags(int set, int v) { Qil()->SetInt(v, A_PREPSET, set, PrepSetF::Flags); }
void ShotAccess::SetPrepSetKind(int set, int v) { Qil()->SetInt(v, A_PREPSET, set, PrepSetF::Kind); }
void ShotAccess::SetPrepSetSelected(int set, int v) { Qil()->SetInt(v, A_PREPSET, set, PrepSetF::Selected); }

void ShotAccess::ClearPrepSetSelection(int shot) {
  Scene* db = Qil();
  for (int i = 0, n = RowCount(db, A_PREPSET); i < n; ++i)
    if (IntAt(db, A_PREPSET, i, PrepSetF::Shot, -1) == shot) db->SetInt(0, A_PREPSET, i, PrepSetF::Selected);
}

// Returns the number of sets chosen, or -1 when writing fails; a null path only counts. A `which`
// of -2 takes all the shot's sets, -1 the selected ones, and another value those of that kind.
int ShotAccess::ExportPrepSets(int shot, int which, const char* path) {
  Scene* db = Qil();
  Scene out;
  out.mondoDepth = 1;  // records no undo
  // The rows must sit at the same table number as in a full scene, so the tables before it are
  // made too.
  for (int t = 0; t <= A_PREPSET; ++t) out.NewNodeTab(t);
  out.SetDouble(kCurrentSceneVersion, 0, kVersionField);
  int count = 0;
  for (int i = 0, n = RowCount(db, A_PREPSET); i < n; ++i) {
    if (IntAt(db, A_PREPSET, i, PrepSetF::Shot, -1) != shot) continue;
    bool chosen = which == -2 || (which == -1 ? IntAt(db, A_PREPSET, i, PrepSetF::Selected, 0) != 0
                                              : IntAt(db, A_PREPSET, i, PrepSetF::Kind, 0) == which);
    if (!chosen) continue;
    bool active = IntAt(db, A_PREPSET, i, PrepSetF::Active, 0) != 0;
    // An active prep set carries the shot's live settings; outside a hold
    // the store is taken back right after the copy, so the scene stays
    // as it was.
    bool ownHold = active && !db->holding;
    if (ownHold) db->Begin(QM_BEGIN_TAG);
    if (active) StorePrepSet(shot, i);
    // The clone has to be taken before Cancel undoes the store. Chosen rows are packed: rows 1 and
    // 4 become rows 0 and 1 of the file.
    out.PutNode(db->GetNode(A_PREPSET, i)->Clone(), A_PREPSET, count++);
    if (ownHold) db->Cancel();
  }
  if (!path) return count;
  if (!Scene::WriteFile(&out, path, 0)) return -1;
  return count;
}

// With a shot, a file row replaces that shot's sets of the same name, or is appended when there
// are none. With a negative shot it only replaces, in whichever shots have the name. Returns the
// file's row count, not the number used, or -1 when the file cannot be read.
int ShotAccess::ImportPrepSets(int shot, int kind, const char* path) {
  Scene* db = Qil();
  if (shot >= 0) ClearPrepSetSelection(shot);
  Scene in;
  in.mondoDepth = 1;
  if (!in.ReadFile(path)) return -1;
  // The rows are upgraded from the version of the file they came from, not
  // from the version of the scene they go into.
  int version = FileIntVersion(&in);
  int fileRows = RowCount(&in, A_PREPSET);
  for (int c = 0; c < fileRows; ++c) {
    Str name;
    if (in.GetSafeType(A_PREPSET, c, PrepSetF::Name) == DT_STR) in.GetString(&name, A_PREPSET, c, PrepSetF::Name);
    bool matched = false;
    // All matches are replaced, not just the first. The rows are counted anew for each file row,
    // so a second one of the same name replaces the one just appended.
    for (int j = 0, n = RowCount(db, A_PREPSET); j < n; ++j) {
      int owner = IntAt(db, A_PREPSET, j, PrepSetF::Shot, -1);
      if ((shot >= 0 && owner != shot) || !NameIs(db, A_PREPSET, j, name.Text())) continue;
      matched = true;
      int active = IntAt(db, A_PREPSET, j, PrepSetF::Active, 0);
      int64_t uid = 0;
      if (db->GetSafeType(A_PREPSET, j, PrepSetF::UniqueId) == DT_LONG)
        db->Get(DT_LONG, &uid, 8, A_PREPSET, j, PrepSetF::UniqueId);
      // This overwrites the whole row, which is why owner, active mark and id were read first.
      // They go back after the upgrade, so neither the file's values nor a new stamp remain.
      db->PutNode(in.GetNode(A_PREPSET, c)->Clone(), A_PREPSET, j);
      UpgradePrepSet(Qil(), j, version);
      db->SetInt(owner, A_PREPSET, j, PrepSetF::Shot);
      db->SetInt(active, A_PREPSET, j, PrepSetF::Active);
      db->SetInt(kind, A_PREPSET, j, PrepSetF::Kind);
      db->Set(DT_LONG, &uid, 8, A_PREPSET, j, PrepSetF::UniqueId);
      // An active set stands for the shot's live settings, so the new ones are copied to the shot
      // as well.
      if (active) {
        ApplyPrepSet(owner, j);
        SyncAspects(owner, 0);
      }
      if (shot >= 0) db->SetInt(1, A_PREPSET, j, PrepSetF::Selected);
    }
    if (matched || shot < 0) continue;
    int j = RowCount(db, A_PREPSET);
    db->PutNode(in.GetNode(A_PREPSET, c)->Clone(), A_PREPSET, j);
    UpgradePrepSet(Qil(), j, version);
    db->SetInt(shot, A_PREPSET, j, PrepSetF::Shot);
    db->SetInt(0, A_PREPSET, j, PrepSetF::Active);
    db->SetInt(kind, A_PREPSET, j, PrepSetF::Kind);
    // The clone still carries the id of the set it was exported from, so it gets a new one.
    NewStamp(db, A_PREPSET, j);
    db->SetInt(1, A_PREPSET, j, PrepSetF::Selected);
  }
  return fileRows;
}
