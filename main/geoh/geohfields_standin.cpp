// Stand-in: see geohfields_standin.h.
#include "geoh/geohfields_standin.h"

#include <vector>

#include "prefs/wfprefs.h"
#include "scene/binkey.h"
#include "scene/fields.h"
#include "scene/prefids.h"
#include "scene/qili.h"
#include "scene/ruid.h"
#include "scene/sceneaxs.h"

namespace {
// The key handed to NewList carries the channel's values in x, y and z; its last two members are
// -1 and 1 for each channel made here.
void NewGenKeyChannel(Scene* db, int row, int field, double x, double y, double z) {
  GenKey def{x, y, z, -1, 1};
  db->NewList(DT_GENKEY, &def, sizeof def, A_OBJ, row, field);
}
}  // namespace

// Each bit of groups writes its own block of fields and the blocks don't depend on one another, so
// bits combine: groups 5 runs blocks 1 and 4 and writes fields 64-93 and 104.
void ObjectAccess::InitObjGeoHFields(ObjRef o, int groups) {
  Scene* db = Db();
  int r = o.row;
  uint32_t off = 0xFFFFFFFFu;
  int64_t zero64 = 0;
  if (groups & 1) {
    db->SetInt(0, A_OBJ, r, 64);
    db->Set(DT_LONG, &zero64, 8, A_OBJ, r, 65);
    db->NewList(DT_ENABLE, &off, 4, A_OBJ, r, 66);
    Transform id{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
    db->Set(DT_TRANSFORM, &id, sizeof id, A_OBJ, r, 67);
    // Fields 68-73 get negative values and 74-79 the same values positive, six fields apart: 68
    // holds -100 and 74 holds 100.
    for (int f = 68; f <= 70; ++f) db->SetDouble(-100.0, A_OBJ, r, f);
    for (int f = 74; f <= 76; ++f) db->SetDouble(100.0, A_OBJ, r, f);
    db->SetDouble(-2.0943951023931953, A_OBJ, r, 71);
    db->SetDouble(2.0943951023931953, A_OBJ, r, 77);
    db->SetDouble(-8.726646259971648, A_OBJ, r, 72);
    db->SetDouble(-8.726646259971648, A_OBJ, r, 73);
    db->SetDouble(8.726646259971648, A_OBJ, r, 78);
    db->SetDouble(8.726646259971648, A_OBJ, r, 79);
    for (int f = 80; f <= 85; ++f) NewGenKeyChannel(db, r, f, 0, 0, 0);
    NewGenKeyChannel(db, r, 86, 100, 0, 0);
    for (int f = 87; f <= 93; ++f) db->NewList(DT_ENABLE, &off, 4, A_OBJ, r, f);
  }
  if (groups & 2) {
    float minusOne = -1.0f;
    db->NewList(DT_FLOAT, &minusOne, 4, A_OBJ, r, 103);
  }
  if (groups & 4) {
    int minusOne = -1;
    db->NewList(DT_INT, &minusOne, 4, A_OBJ, r, 104);
  }
  if (groups & 8) {
    // SetGeoHParent edits GeoHChildren only where the field is already a list, so a parent row
    // without this block gets no child entries, though the child's own link is still written.
    db->NewList(DT_LONG, &zero64, 8, A_OBJ, r, ObjF::GeoHMeshes);
    db->NewList(DT_LONG, &zero64, 8, A_OBJ, r, ObjF::GeoHChildren);
  }
  if (groups & 16) db->SetInt(0, A_OBJ, r, 107);
  if (groups & 32) db->SetInt(0, A_OBJ, r, 108);
  if (groups & 64) {
    db->SetInt(0, A_OBJ, r, 109);
    db->SetInt(PrefInt(PrefId::GeoHPref291), A_OBJ, r, 110);
    db->SetInt(0, A_OBJ, r, 111);
    db->SetInt(PrefInt(PrefId::GeoHPref292), A_OBJ, r, 112);
  }
  if (groups & 128) db->SetInt(0, A_OBJ, r, 113);
  if (groups & 256) db->SetInt(2, A_OBJ, r, 114);
  if (groups & 512) {
    int minusOne = -1;
    db->NewList(DT_INT, &minusOne, 4, A_OBJ, r, ObjF::GeoHExtra);
  }
}

// Finds the first and last solved frames, then hands them to both tracks in the order of travel.
// With states 0,1,1,0,1 first is 1 and last is 4, so backward passes (4, 1) and forward (1, 4).
// With no solved frame both ends are -1.
void ObjectAccess::ConvertGeoHTracks(int row, bool backward) {
  Scene* db = Db();
  int n = db->GetSafeCount(A_OBJ, row, ObjF::SolvedPath);
  int first = -1, last = -1;
  for (int f = 0; f < n; ++f) {
    HexKey k;
    db->Get(DT_HEXKEY, &k, sizeof k, A_OBJ, row, ObjF::SolvedPath, f);
    if (k.state == 0) continue;
    if (first < 0) first = f;
    last = f;
  }
  for (int field : {87, 88}) {
    if (db->GetSafeType(A_OBJ, row, field) != DT_LIS) continue;
    BinKeys track;
    track.Attach(db, A_OBJ, row, field);
    track.ConvertDirection(backward, backward ? last : first, backward ? first : last);
  }
}

// The link holds the parent's unique id, not its row, so it is looked up again on each call. An id
// of 0 means no parent.
int ObjectAccess::GetGeoHParentRow(ObjRef o) {
  Scene* db = Db();
  if (db->GetSafeType(A_OBJ, o.row, ObjF::GeoHParent) != DT_LONG) return -1;
  int64_t id = 0;
  db->Get(DT_LONG, &id, 8, A_OBJ, o.row, ObjF::GeoHParent);
  return id ? FindRowByRuid(db, id, A_OBJ, ObjF::UniqueId) : -1;
}

// Climbs from o towards the root, starting at o itself, so an object counts as its own ancestor.
// Both the seen marks and the step limit end the climb if the links form a loop.
bool ObjectAccess::IsGeoHAncestor(ObjRef ancestor, ObjRef o) {
  std::vector<char> seen(Db()->GetSafeCount(A_OBJ), 0);
  for (int p = o.row, steps = 0; p >= 0 && steps < kGeoHMaxDepth; p = GetGeoHParentRow(ObjRef{p}), ++steps) {
    if (p == ancestor.row) return true;
    if (seen[p]) return false;
    seen[p] = 1;
  }
  return false;
}

bool ObjectAccess::SetGeoHParentKeepWorld(ObjRef o, int, ObjRef parent, int newShot) {
  Scene* db = Db();
  if (db->GetSafeType(A_OBJ, o.row, ObjF::GeoHLock) == DT_INT && db->GetInt(A_OBJ, o.row, ObjF::GeoHLock)) {
    LockedItemAlert(Q());
    return false;
  }
  // Poses are stored in world coordinates whatever the GeoH parent, so the
  // pivot's world pose stays as it is.
  if (parent.row >= 0 && (IsCamera(o) || IsCamera(parent) || IsGeoHAncestor(o, parent))) {
    LockedItemAlert(Q());
    return false;
  }
  // SetGeoHParent repeats the camera and ancestor test, but it has to pass before this line too,
  // or a refused call would already have changed the shot.
  if (newShot >= 0) SetObjShot(o, newShot);
  return SetGeoHParent(o, parent);
}

// Keeps both sides of the link in step: the child stores the parent's id and the parent lists the
// child's. A negative parent row makes o a root.
bool ObjectAccess::SetGeoHParent(ObjRef o, ObjRef parent) {
  Scene* db = Db();
  // The climb starts at the new parent and looks for o: with A above B, putting A under B meets A
  // and is refused, as is putting A under itself.
  if (parent.row >= 0 && (IsCamera(o) || IsCamera(parent) || IsGeoHAncestor(o, parent))) {
    LockedItemAlert(Q());
    return false;
  }
  int64_t uid = 0, oldParentUid = 0, parentUid = 0;
  db->Get(DT_LONG, &uid, 8, A_OBJ, o.row, ObjF::UniqueId);
  if (db->GetSafeType(A_OBJ, o.row, ObjF::GeoHParent) == DT_LONG)
    db->Get(DT_LONG, &oldParentUid, 8, A_OBJ, o.row, ObjF::GeoHParent);
  int old = oldParentUid ? FindRowByRuid(db, oldParentUid, A_OBJ, ObjF::UniqueId) : -1;
  if (old >= 0 && db->GetSafeType(A_OBJ, old, ObjF::GeoHChildren) == DT_LIS) {
    // Runs from the end because a deletion moves later entries down; it also removes repeated
    // entries of the same child.
    for (int i = db->GetCount(A_OBJ, old, ObjF::GeoHChildren) - 1; i >= 0; --i) {
      int64_t child;
      db->Get(DT_LONG, &child, 8, A_OBJ, old, ObjF::GeoHChildren, i);
      if (child == uid) db->Delete(1, A_OBJ, old, ObjF::GeoHChildren, i);
    }
  }
  if (parent.row >= 0) {
    db->Get(DT_LONG, &parentUid, 8, A_OBJ, parent.row, ObjF::UniqueId);
    // Writing at index GetCount appends. The old entry is already gone, so setting the same parent
    // again doesn't list the child twice.
    if (db->GetSafeType(A_OBJ, parent.row, ObjF::GeoHChildren) == DT_LIS)
      db->Set(DT_LONG, &uid, 8, A_OBJ, parent.row, ObjF::GeoHChildren,
              db->GetCount(A_OBJ, parent.row, ObjF::GeoHChildren));
  }
  db->Set(DT_LONG, &parentUid, 8, A_OBJ, o.row, ObjF::GeoHParent);
  return true;
}
