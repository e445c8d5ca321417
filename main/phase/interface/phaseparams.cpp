// Phase slots 25-55, one body for every class: the target object, the
// numbered parameters by stored type, and the list of stored trackers.
// References are kept as unique ids and found again by binary search, so a
// deleted row reads back as -1.
#include <cmath>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "phase/interface/phase.h"
#include "core/base/localefree.h"
#include "scene/binkey.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/ruid.h"

namespace {

// Multiplying by this turns degrees into radians, so 90 becomes about 1.5708.
constexpr double kRadPerDeg = 3.14159265358979323846 / 180;

// Turns a row into the id that gets stored. A negative row gives 0, which serves as the stored
// form of "none"; RowOfUid turns that back into -1.
int64_t RowUid(Scene* scene, int table, int row, int uidField) {
  if (row < 0) return 0;
  int64_t id = 0;
  scene->Get(DT_LONG, &id, sizeof id, table, row, uidField);
  return id;
}

// Id 0 is answered with -1 before any search, so "none" can never match a row.
int RowOfUid(Scene* scene, int64_t id, int table, int uidField) {
  return id == 0 ? -1 : FindRowByRuid(scene, id, table, uidField);
}

// Index of the first entry of the ascending id list not below `id`;
// *found tells whether it equals id.
int SearchIdList(Scene* scene, int row, int64_t id, bool* found) {
  // Lower-bound search over the half-open range lo to hi. With ids 10, 20, 30, looking for 20
  // returns 1 with found true; looking for 25 returns 2 with found false, which is where 25 would
  // have to be inserted.
  int lo = 0, hi = scene->GetCount(A_PHASE, row, PhzF::TrackerList);
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    int64_t v = 0;
    scene->Get(DT_LONG, &v, sizeof v, A_PHASE, row, PhzF::TrackerList, mid);
    if (v < id)
      lo = mid + 1;
    else
      hi = mid;
  }
  *found = false;
  // When the list is empty or every id is smaller, lo equals the count and there is no entry to
  // compare, so found stays false.
  if (lo < scene->GetCount(A_PHASE, row, PhzF::TrackerList)) {
    int64_t v = 0;
    scene->Get(DT_LONG, &v, sizeof v, A_PHASE, row, PhzF::TrackerList, lo);
    *found = v == id;
  }
  return lo;
}

}  // namespace

ObjRef Phase::GetTargetObject() {
  int64_t id = 0;
  // The id is resolved to a row on every call, so the result should not be kept across edits that
  // add or delete objects.
  scene->Get(DT_LONG, &id, sizeof id, A_PHASE, row, PhzF::Target);
  return ObjRef{RowOfUid(scene, id, A_OBJ, UidF::Obj)};
}

void Phase::SetTargetObject(const ObjRef* obj) {
  // A row of -1 stores id 0, which clears the target.
  int64_t id = RowUid(scene, A_OBJ, obj->row, UidF::Obj);
  scene->Set(DT_LONG, &id, sizeof id, A_PHASE, row, PhzF::Target);
}

int Phase::ParamCount() {
  // Parameters are the fields from ParamBase onward, so a row with ParamBase + 3 fields has three.
  // A shorter row would give a negative number and is reported as 0.
  int n = scene->GetCount(A_PHASE, row) - PhzF::ParamBase;
  return n > 0 ? n : 0;
}

void Phase::GetParamName(int i, Str* out, int variant) {
  ParamDef def;
  // Without a definition, or with one that has no name, parameter 3 is called "Param3".
  if (FindParamDef(i, &def, variant) && def.name)
    out->Set(def.name);
  else
    out->Printf("Param%d", i);
}

// Linear search by field number, not by position in the table, so the table may list parameters in
// any order. When nothing matches, *out is left untouched.
bool Phase::FindParamDef(int i, ParamDef* out, int variant) {
  const ParamDef* table = nullptr;
  int n = GetParamTable(&table, variant);
  for (int k = 0; k < n; ++k) {
    if (table[k].field == Field(i)) {
      *out = table[k];
      return true;
    }
  }
  return false;
}

// The sign of a spinner's fourth number, read as the GUI area reads the
// control text.
double Phase::GetParamSign(int i, int variant) {
  ParamDef def;
  if (!FindParamDef(i, &def, variant)) return 1.0;
  if (def.controlType != kCtlSpinner && def.controlType != kCtlSpinner5 &&
      def.controlType != kCtlAngleSpinner)
    return 1.0;
  // The zeros matter: a missing control text, or one with fewer than four numbers, leaves v[3] at
  // 0 and gives 1.0. Numbers 0, 10, 1, -0.5 give -1.0.
  double v[4] = {0, 0, 0, 0};
  int digits = 0;
  if (def.controlText)
    CScan(def.controlText, "%lg%lg%lg%lg%d", &v[0], &v[1], &v[2], &v[3], &digits);
  if (def.controlType == kCtlAngleSpinner)
    for (double& x : v) x *= kRadPerDeg;
  return v[3] < 0 ? -1.0 : 1.0;
}

void Phase::DeleteParam(int i) { scene->Delete(1, A_PHASE, row, Field(i)); }

// Makes the parameter a key list, so IsParamAnimated is true from here on. The first key is the
// list's default key with the fourth member 0 instead of -1.
void Phase::InitParam(int i, double v) {
  const GenKey def{v, 0, 0, -1, 1};
  scene->NewList(DT_GENKEY, &def, sizeof def, A_PHASE, row, Field(i));
  const GenKey first{v, 0, 0, 0, 1};
  scene->Set(DT_GENKEY, &first, sizeof first, A_PHASE, row, Field(i), 0);
}

bool Phase::IsParamAnimated(int i) { return scene->GetSafeType(A_PHASE, row, Field(i)) == DT_LIS; }

// Multiplies the value at each key's frame and leaves a plain double alone. With factor 3, a key
// of value 2 becomes 6. The loop relies on SetKey1 replacing the key at an existing frame, so the
// key count holds still.
void Phase::ScaleParamKeys(int i, double factor) {
  if (!IsParamAnimated(i)) return;
  GenKeyChan chan;
  chan.Attach(scene, 1, A_PHASE, row, Field(i));
  for (int k = 0; k < chan.KeyCount(); ++k) {
    int f = chan.Keys()[k].frame;
    chan.SetKey1(f, chan.Eval1(f) * factor);
  }
}

// Rows come from files: a parameter that is missing or of another type
// reads as 0 rather than failing the scene's assertion.
int Phase::GetParamInt(int i) {
  return scene->GetSafeType(A_PHASE, row, Field(i)) == DT_INT ? scene->GetInt(A_PHASE, row, Field(i)) : 0;
}

double Phase::GetParamDouble(int i) {
  return scene->GetSafeType(A_PHASE, row, Field(i)) == DT_DBL ? scene->GetDouble(A_PHASE, row, Field(i)) : 0.0;
}

// A plain double is its own value at every frame.
double Phase::GetParamAt(int i, int f) {
  if (!IsParamAnimated(i)) return GetParamDouble(i);
  GenKeyChan chan;
  chan.Attach(scene, 1, A_PHASE, row, Field(i));
  return chan.Eval1(f);
}

// Bisects for the first key not before f, which needs keys in ascending frame order. With keys at
// 0, 10 and 20, frame 10 stops on index 1 and matches; frame 15 stops on index 2, whose frame is
// 20, and gives false.
bool Phase::FindParamKey(int i, int f) {
  if (!IsParamAnimated(i)) return false;
  GenKeyChan chan;
  chan.Attach(scene, 1, A_PHASE, row, Field(i));
  int lo = 0, hi = chan.KeyCount();
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (chan.Keys()[mid].frame < f)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo < chan.KeyCount() && chan.Keys()[lo].frame == f;
}

void Phase::GetParamString(int i, Str* out) { scene->GetString(out, A_PHASE, row, Field(i)); }

// A unique-id parameter that is missing or of another type names nothing.
static int64_t ParamUid(QilScene* scene, int row, int field) {
  int64_t id = 0;
  if (scene->GetSafeType(A_PHASE, row, field) == DT_LONG) scene->Get(DT_LONG, &id, sizeof id, A_PHASE, row, field);
  return id;
}

// The three reference getters differ only in the table searched; an id of 0 from ParamUid comes
// out as row -1.
ObjRef Phase::GetParamObject(int i) {
  return ObjRef{RowOfUid(scene, ParamUid(scene, row, Field(i)), A_OBJ, UidF::Obj)};
}

int Phase::GetParamTracker(int i) { return RowOfUid(scene, ParamUid(scene, row, Field(i)), A_TRACKER, UidF::Tracker); }

int Phase::GetParamMesh(int i) { return RowOfUid(scene, ParamUid(scene, row, Field(i)), A_MESH, UidF::Mesh); }

void Phase::SetParamInt(int i, int v) { scene->SetInt(v, A_PHASE, row, Field(i)); }

void Phase::SetParamDouble(int i, double v) { scene->SetDouble(v, A_PHASE, row, Field(i)); }

// The parameter should already be a key list, as InitParam makes it; no type test is done here.
void Phase::SetParamKey(int i, int f, double v) {
  GenKeyChan chan;
  chan.Attach(scene, 1, A_PHASE, row, Field(i));
  chan.SetKey1(f, v);
}

void Phase::DeleteParamKeys(int i, int f, int mode) {
  GenKeyChan chan;
  chan.Attach(scene, 1, A_PHASE, row, Field(i));
  chan.DeleteKeys(f, mode, 1);
}

void Phase::SetParamString(int i, const char* s) { scene->SetString(s, A_PHASE, row, Field(i)); }

void Phase::SetParamObject(int i, const ObjRef* obj) {
  int64_t id = RowUid(scene, A_OBJ, obj->row, UidF::Obj);
  scene->Set(DT_LONG, &id, sizeof id, A_PHASE, row, Field(i));
}

// The tracker is passed by pointer to its row, and a row of -1 stores "none".
void Phase::SetParamTracker(int i, const int* trk) {
  int64_t id = RowUid(scene, A_TRACKER, *trk, UidF::Tracker);
  scene->Set(DT_LONG, &id, sizeof id, A_PHASE, row, Field(i));
}

void Phase::SetParamMesh(int i, const int* mesh) {
  int64_t id = RowUid(scene, A_MESH, *mesh, UidF::Mesh);
  scene->Set(DT_LONG, &id, sizeof id, A_PHASE, row, Field(i));
}

int Phase::TrackerListCount() { return scene->GetCount(A_PHASE, row, PhzF::TrackerList); }

// The index must be below TrackerListCount. An entry whose tracker was deleted still counts and
// reads as -1, so a loop over the list must expect -1.
int Phase::GetTrackerListItem(int i) {
  int64_t id = 0;
  scene->Get(DT_LONG, &id, sizeof id, A_PHASE, row, PhzF::TrackerList, i);
  return RowOfUid(scene, id, A_TRACKER, UidF::Tracker);
}

bool Phase::IsInTrackerList(const int* trk) {
  int64_t id = RowUid(scene, A_TRACKER, *trk, UidF::Tracker);
  if (id == 0) return false;
  bool found;
  SearchIdList(scene, row, id, &found);
  return found;
}

void Phase::SetInTrackerList(const int* trk, bool on) {
  int64_t id = RowUid(scene, A_TRACKER, *trk, UidF::Tracker);
  if (id == 0) return;
  bool found;
  int at = SearchIdList(scene, row, id, &found);
  // Nothing to do if the list already agrees, which also keeps an id from being entered twice.
  if (found == on) return;
  if (found) {
    scene->Delete(1, A_PHASE, row, PhzF::TrackerList, at);
    return;
  }
  // Inserting at the search position keeps the ids ascending, which SearchIdList depends on.
  // Adding 20 to 10, 30 inserts at index 1. The new element has to exist before the id is written
  // into it.
  scene->Insert(1, A_PHASE, row, PhzF::TrackerList, at);
  scene->Set(DT_LONG, &id, sizeof id, A_PHASE, row, PhzF::TrackerList, at);
}

void Phase::ClearTrackerList() {
  int n = TrackerListCount();
  if (n > 0) scene->Delete(n, A_PHASE, row, PhzF::TrackerList, 0);
}

ObjRef PhaseHostCamera(const Phase* phase, const ObjRef* obj) {
  return phase->scene->GetObjCamera(*obj);
}

PhaseParamTable* ThePhaseParamTables = nullptr;

// Links the caller's table itself into the list, so it must outlive all lookups and must not be
// pushed twice. The newest table comes first and hides an older one of the same name.
void PushPhaseParamTable(PhaseParamTable* table) {
  table->next = ThePhaseParamTables;
  ThePhaseParamTables = table;
}

const PhaseParamTable* FindPhaseParamTable(const char* name) {
  for (const PhaseParamTable* t = ThePhaseParamTables; t; t = t->next)
    if (std::strcmp(t->name, name) == 0) return t;
  return nullptr;
}

// Gives each item of a '|' separated list its number: an explicit "n=" sets it, otherwise it is
// one more than the previous. "Off|5=Low|High" yields 0, 5, 6. The result counts all items, even
// beyond max, so a caller must not read more than max values. A null or empty list gives 0.
int ParseChoiceValues(const char* list, int* values, int max) {
  int count = 0, value = 0;
  for (const char* p = list; p && *p;) {
    const char* end = std::strchr(p, '|');
    const char* eq = std::strchr(p, '=');
    // The '=' must come before the next '|', or it belongs to a later item. The first character
    // must be a digit or '-', so an '=' inside a plain label is not taken for a number.
    const bool numbered = eq && (!end || eq < end) && (std::isdigit(static_cast<unsigned char>(*p)) || *p == '-');
    if (numbered) value = std::atoi(p);
    if (count < max) values[count] = value;
    ++count;
    ++value;
    if (!end) break;
    p = end + 1;
  }
  return count;
}
