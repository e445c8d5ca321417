// The scene items' classes: which table each names, which pending list
// deletes it, and which rows each list enumerates.
#include "script/sceneitems.h"

#include <cstring>

#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/ruid.h"
#include "script/attrtable.h"
#include "script/tamsel.h"

namespace {

// The scene belongs to the interpreter and is only borrowed here; a null interpreter reads as
// having no scene.
Scene* SceneOf(Tamsel* interp) { return interp ? interp->scene : nullptr; }

// Checks the cell's type before reading it, so an absent cell or one of another type gives def
// instead of a misread value. With a3 left at -1 the address stops at the field itself; an index
// there reaches one element of a list field.
int IntOr(Scene* db, int def, int a0, int a1, int a2, int a3 = -1) {
  return db->GetSafeType(a0, a1, a2, a3) == DT_INT ? db->GetInt(a0, a1, a2, a3) : def;
}

// The index-th row of the table whose int field equals value (index -1:
// their count).
int NthMatching(Tamsel* interp, int table, int field, int value, int index) {
  // Nothing is cached: each call scans the table from row 0, so walking a whole list through RowAt
  // costs rows times items.
  Scene* db = SceneOf(interp);
  const int rows = db ? db->GetSafeCount(table) : 0;
  int n = 0;
  for (int row = 0; row < rows; ++row) {
    // A negative value asks for rows whose field holds their own row number. A field that is not
    // an int reads as -1 and so never matches, because the number compared with it is never
    // negative.
    if (IntOr(db, -1, table, row, field) != (value < 0 ? row : value)) continue;
    // The count is compared before it is raised, so index 0 is the first match. With fields 0, 0,
    // 2 and value -1, rows 0 and 2 match: index 1 returns row 2, while index -1 never equals n and
    // the scan runs to the end.
    if (n++ == index) return row;
  }
  // For the fields 0, 0, 2 above, index -1 gives the count 2, and index 2 gives -1 because only
  // two rows match.
  return index < 0 ? n : -1;
}

// The tracker attribute table: name, flags, field, element (-2 the
// current frame).
const TmsAttr kTrackerAttrs[] = {
    {"sizeuv", kAttrPoint | kAttrLockGuard, TrkF::SizeWH, -1, 0},
    {"altColor", 0, TrkF::AltColor, -1, 0},
    {"autokey", 0, TrkF::AutoKey, -1, 0},
    {"brightness", 0, TrkF::Brightness, -1, 0},
    {"direction", kAttrReadOnly, TrkF::Direction, -1, 0},
    {"dist", 0, TrkF::Dist, -1, 0},
    {"error", 0, TrkF::Error, -1, 0},
    {"gain", 0, TrkF::Gain, -1, 0},
    {"gotFar", 0, TrkF::IsFar, -1, 0},
    {"isBackward", kAttrLockGuard, TrkF::Direction, -1, 0},
    {"isDone", 0, TrkF::IsDone, -1, 0},
    {"isExported", 0, TrkF::IsExported, -1, 0},
    {"isSeed", 0, TrkF::IsSeed, -1, 0},
    {"isShown", 0, TrkF::Show, -1, 0},
    {"isSolved", 0, TrkF::SolveState, -1, 0},
    {"kind", kAttrLockGuard, TrkF::Kind, -1, 0},
    {"lockCoord", kAttrVector | kAttrAxes, TrkF::LockPos, -1, 0},
    {"lockPos", kAttrVector, TrkF::LockPos, -1, 0},
    {"nm", 0, TrkF::Name, -1, 0},
    {"offset", kAttrPoint, TrkF::Offset, -1, 0},
    {"polarity", 0, TrkF::Polarity, -1, 0},
    {"primColor", 0, TrkF::Color, -1, 0},
    {"smooth", kAttrLockGuard, TrkF::Smooth, -1, 0},
    {"wantFar", 0, TrkF::FarRequest, -1, 0},
    {"weight", 0, TrkF::Weight, -1, 0},
    {"isZWT", 0, TrkF::ZeroWeighted, -1, 0},
    {"uniqueID", kAttrReadOnly, TrkF::UniqueId, -1, 0},
    {"srch", kAttrPoint, TrkF::Search, -1, 0},
    {"motionType", 0, TrkF::PlanarMotion, -1, 0},
    {"channel", 0, TrkF::Channel, -1, 0},
    {"detail", 0, TrkF::PlanarDetail, -1, 0},
    {"lighting", 0, TrkF::PlanarLighting, -1, 0},
    {"centerPos", 0, TrkF::PlanarCenter, -1, 0},
    {"layer", 0, TrkF::PlanarLayer, -1, 0},
    {"rotationTolerance", kAttrAngle, TrkF::PlanarRotTolerance, -1, 0},
    {"scaleTolerance", 0, TrkF::PlanarScaleTolerance, -1, 0},
    {"aspectTolerance", 0, TrkF::PlanarAspectTolerance, -1, 0},
    {"gridX", 0, TrkF::PlanarGridX, -1, 0},
    {"gridY", 0, TrkF::PlanarGridY, -1, 0},
    {"TLcorner", 0, TrkF::PlanarCorners, -2, 0},
    {"TRcorner", 0, TrkF::PlanarCorners + 1, -2, 0},
    {"BLcorner", 0, TrkF::PlanarCorners + 2, -2, 0},
    {"BRcorner", 0, TrkF::PlanarCorners + 3, -2, 0},
    {"TLkey", kAttrPoint, TrkF::PlanarCornerKeys, -1, 0},
    {"TRkey", kAttrPoint, TrkF::PlanarCornerKeys + 1, -1, 0},
    {"BLkey", kAttrPoint, TrkF::PlanarCornerKeys + 2, -1, 0},
    {"BRkey", kAttrPoint, TrkF::PlanarCornerKeys + 3, -1, 0},
    {"TLsearch", kAttrPoint, TrkF::PlanarSearchKeys, -1, 0},
    {"TRsearch", kAttrPoint, TrkF::PlanarSearchKeys + 1, -1, 0},
    {"BLsearch", kAttrPoint, TrkF::PlanarSearchKeys + 2, -1, 0},
    {"BRsearch", kAttrPoint, TrkF::PlanarSearchKeys + 3, -1, 0},
    {"mainFrame", 0, TrkF::PlanarMainFrame, -1, 0},
    {"alphaPolarity", 0, TrkF::PlanarAlpha, -1, 0},
    {"enableAutoMask", 0, TrkF::PlanarAutoMask, -1, 0},
    {"autoThreshold", 0, TrkF::PlanarAutoThreshold, -1, 0},
    {"autoCoverage", 0, TrkF::PlanarAutoCoverage, -1, 0},
    {"autoSpread", 0, TrkF::PlanarAutoSpread, -1, 0},
    {"pln3Dheight", 0, TrkF::Planar3DHeight, -1, 0},
    {"cliffhanger", 0, TrkF::Cliffhanger, -1, 0},
    {"crossHair0", 0, TrkF::CrossHair0, -1, 0},
    {"crossHair1", 0, TrkF::CrossHair1, -1, 0},
    {"illumR", 0, TrkF::IllumR, -1, 0},
    {"illumG", 0, TrkF::IllumG, -1, 0},
    {"illumB", 0, TrkF::IllumB, -1, 0},
    {"blipNumber", 0, TrkF::BlipSource, -1, 0},
    {"blipFrame", 0, TrkF::BlipFrame, -1, 0},
    {"nnModel", 0, TrkF::NnModel, -1, 0},
    {"nnMinAmplitude", 0, TrkF::NnMinAmplitude, -1, 0},
    {"nnMinContrast", 0, TrkF::NnMinContrast, -1, 0},
    {"nnSearchFraction", 0, TrkF::NnSearchFraction, -1, 0},
    {"nnSpotReduction", 0, TrkF::NnSpotReduction, -1, 0},
    {nullptr, 0, 0, 0, 0},
};

}  // namespace

// Without a scene the answer is 0, an empty list, and not -1, which the list base takes for an
// enumeration that is not built.
int QilTableRows(Tamsel* interp, int table) {
  Scene* db = SceneOf(interp);
  return db ? db->GetSafeCount(table) : 0;
}

// Naming a table also turns on the user-defined attributes, since the base HasExtras answers true
// for any table from 0 up.
int QilObjThing::SceneTable() const { return A_OBJ; }
// Points at the interpreter's own list, so what is added there outlives this object. Null, given
// without an interpreter, marks the item as one a script cannot delete.
Tab<int>* QilObjThing::Pending() { return interp ? &interp->pendingObjects : nullptr; }

int QilTrkThing::SceneTable() const { return A_TRACKER; }
// The table has no stored length; its end is the entry with a null name, which must stay last.
const TmsAttr* QilTrkThing::Attributes() const { return kTrackerAttrs; }
Tab<int>* QilTrkThing::Pending() { return interp ? &interp->pendingTrackers : nullptr; }

int QilMeshThing::SceneTable() const { return A_MESH; }
Tab<int>* QilMeshThing::Pending() { return interp ? &interp->pendingMeshes : nullptr; }

int QilLiteThing::SceneTable() const { return A_LIGHT; }
Tab<int>* QilLiteThing::Pending() { return interp ? &interp->pendingLights : nullptr; }

// There is no Pending override for shots, so the base's null stands and scripts cannot delete
// them.
int QilShotThing::SceneTable() const { return A_SHOT; }

int QilExtraPtThing::SceneTable() const { return A_HELPER; }
Tab<int>* QilExtraPtThing::Pending() { return interp ? &interp->pendingExtras : nullptr; }

int QilSplineThing::SceneTable() const { return A_SPLINE; }
Tab<int>* QilSplineThing::Pending() { return interp ? &interp->pendingSplines : nullptr; }

int QilPhaseThing::SceneTable() const { return A_PHASE; }
Tab<int>* QilPhaseThing::Pending() { return interp ? &interp->pendingPhases : nullptr; }

int QilNoteThing::SceneTable() const { return A_NOTE; }
Tab<int>* QilNoteThing::Pending() { return interp ? &interp->pendingNotes : nullptr; }

// Only saved sets (table 10) are rows a script can delete.
Tab<int>* QilPrepSetThing::Pending() { return row == A_PREPSET && interp ? &interp->pendingPrepSets : nullptr; }

// Zero only for two folder preferences with exactly the same name, case included. The cast gives
// null for a null argument or another class, and both answer 1, meaning different rather than
// greater.
double QilFolderPrefThing::Compare(TmsRef* other) {
  auto* o = dynamic_cast<QilFolderPrefThing*>(other);
  return o ? std::strcmp(name.Text(), o->name.Text()) : 1;
}

// RowAt is left to the base, where the index is already the row, because this list takes in the
// whole table.
int QilObjListThing::RowCount() { return QilTableRows(interp, A_OBJ); }
int QilObjListThing::ItemTable() const { return A_OBJ; }
int QilObjListThing::NameField() const { return ObjF::Name; }

// A camera hosts itself (value -1 asks for row == host).
int QilCamListThing::RowCount() { return NthMatching(interp, A_OBJ, ObjF::Host, -1, -1); }
// Only the rows are filtered; the table and name field come from the object list, so names are
// still looked up among objects.
int QilCamListThing::RowAt(int index) { return NthMatching(interp, A_OBJ, ObjF::Host, -1, index); }

// The owner must not be negative here, as NthMatching would take that as the request for row ==
// field.
int QilShotObjListThing::RowCount() { return NthMatching(interp, A_OBJ, ObjF::Shot, owner, -1); }
int QilShotObjListThing::RowAt(int index) { return NthMatching(interp, A_OBJ, ObjF::Shot, owner, index); }

// The shot's own spline order (its list of spline rows), re-read at every
// access.
int QilShotSplineListThing::RowCount() {
  // The count is taken only once the cell is known to be a list; otherwise the shot has no
  // splines.
  Scene* db = SceneOf(interp);
  return db && db->GetSafeType(A_SHOT, owner, ShotF::Splines) == DT_LIS ? db->GetCount(A_SHOT, owner, ShotF::Splines) : 0;
}
// The element is itself the row: with a stored list of 4, 1, index 0 gives row 4. An element that
// is not an int gives -1.
int QilShotSplineListThing::RowAt(int index) { return IntOr(SceneOf(interp), -1, A_SHOT, owner, ShotF::Splines, index); }

// MakeItem puts the row found here in the item's second key and A_PREPSET in its first, which is
// what makes the set deletable.
int QilShotPrepListThing::RowCount() { return NthMatching(interp, A_PREPSET, PrepSetF::Shot, owner, -1); }
int QilShotPrepListThing::RowAt(int index) { return NthMatching(interp, A_PREPSET, PrepSetF::Shot, owner, index); }

int QilObjTrkListThing::RowCount() {
  Scene* db = SceneOf(interp);
  return db ? db->GetSafeCount(A_OBJ, owner, ObjF::Trackers) : 0;
}

int QilObjTrkListThing::RowAt(int index) { return IntOr(SceneOf(interp), -1, A_OBJ, owner, ObjF::Trackers, index); }

// Counts the stored ids without resolving them, so an id whose object is gone still holds its
// place and later indexes do not shift.
int QilGeoHChildrenListThing::RowCount() {
  Scene* db = SceneOf(interp);
  return db ? db->GetSafeCount(A_OBJ, owner, ObjF::GeoHChildren) : 0;
}

int QilGeoHChildrenListThing::RowAt(int index) {
  Scene* db = SceneOf(interp);
  // The type must be confirmed first, since the read below copies eight raw bytes into a 64-bit
  // integer. The -1 makes MakeItem return null.
  if (!db || db->GetSafeType(A_OBJ, owner, ObjF::GeoHChildren, index) != DT_LONG) return -1;
  int64_t id = 0;
  db->Get(DT_LONG, &id, 8, A_OBJ, owner, ObjF::GeoHChildren, index);
  // The list stores unique ids, not rows, so each access has to search the object table for the
  // row that holds the id now.
  return FindRowByRuid(db, id, A_OBJ, ObjF::UniqueId);
}
