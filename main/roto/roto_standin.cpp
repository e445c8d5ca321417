// Stand-in: see roto_standin.h.
#include "roto/roto_standin.h"

#include "roto/splinename.h"

#include "scene/fields.h"
#include "scene/qili.h"
#include "scene/uid.h"

// The shape is ignored. The new row is numbered by the current count, and its control-point row
// gets the same number, which ties the two tables together. The spline belongs to no object (-1)
// until SetSplineShot, and it is not entered in the shot's spline list here.
int RotoAccess::CreateSpline(int shot, int) {
  Scene* db = Qil();
  int row = db->GetCount(A_SPLINE);
  db->NewNodeTab(A_SPLINE, row);
  db->SetInt(-1, A_SPLINE, row, SplF::Object);
  db->SetInt(shot, A_SPLINE, row, SplF::Shot);
  int64_t uid = CurrentTimeStamp();
  db->Set(DT_LONG, &uid, 8, A_SPLINE, row, SplF::UniqueId);
  db->SetString(MakeUniqueSplineName(Qil(), "Spline", true).Text(), A_SPLINE, row, SplF::Name);
  db->NewNodeTab(A_SPLINEVTX, row);
  return row;
}

void MakeCameraSpline(QilI* scene, ObjRef camera, int shot) {
  int spline = scene->CreateSpline(shot, kRotoFullFrame);
  scene->SetSplineShot(spline, camera);
}

void RotoAccess::SetSplineShot(int spline, ObjRef o) {
  Scene* db = Qil();
  if (db->GetInt(A_SCENE, ScnF::RotoChanges) != 1) db->SetInt(1, A_SCENE, ScnF::RotoChanges);
  db->SetInt(o.row, A_SPLINE, spline, SplF::Object);
}

void RotoAccess::DeleteSpline(int spline) {
  Scene* db = Qil();
  for (int s = 0, n = db->GetSafeCount(A_SHOT); s < n; ++s) {
    if (db->GetSafeType(A_SHOT, s, ShotF::Splines) != DT_LIS) continue;
    // Runs backwards so that a deletion does not move entries still to be visited. Deleting spline
    // 3 turns the list 1, 3, 5 into 1, 4.
    for (int k = db->GetCount(A_SHOT, s, ShotF::Splines) - 1; k >= 0; --k) {
      int v = db->GetInt(A_SHOT, s, ShotF::Splines, k);
      if (v == spline) db->Delete(1, A_SHOT, s, ShotF::Splines, k);
      else if (v > spline) db->SetInt(v - 1, A_SHOT, s, ShotF::Splines, k);
    }
  }
  // The control-point table can be shorter than the spline table, hence the check.
  if (spline < db->GetSafeCount(A_SPLINEVTX)) db->Delete(1, A_SPLINEVTX, spline);
  db->Delete(1, A_SPLINE, spline);
}

bool RotoAccess::IsShotRotoFullFrame(int shot) {
  Scene* db = Qil();
  if (db->GetSafeType(A_SHOT, shot, ShotF::Splines) != DT_LIS || db->GetCount(A_SHOT, shot, ShotF::Splines) != 1)
    return false;
  int s = db->GetInt(A_SHOT, shot, ShotF::Splines, 0);
  if (s < 0 || s >= db->GetSafeCount(A_SPLINE)) return false;
  // The control-point row must exist and be empty; a missing one does not count as full frame.
  return db->GetSafeType(A_SPLINEVTX, s) == DT_NOD && db->GetCount(A_SPLINEVTX, s) == 0;
}

int RotoAccess::CloneSpline(int spline) {
  Scene* db = Qil();
  int row = db->GetCount(A_SPLINE);
  db->PutNode(db->GetNode(A_SPLINE, spline)->Clone(), A_SPLINE, row);
  // A spline without a control-point row still gets an empty one for its copy.
  if (NodeHdr* vtx = spline < db->GetSafeCount(A_SPLINEVTX) ? db->GetNode(A_SPLINEVTX, spline) : nullptr)
    db->PutNode(vtx->Clone(), A_SPLINEVTX, row);
  else
    db->NewNodeTab(A_SPLINEVTX, row);
  // The clone carries the original's id and name, so both are replaced.
  int64_t uid = CurrentTimeStamp();
  db->Set(DT_LONG, &uid, 8, A_SPLINE, row, SplF::UniqueId);
  Str name;
  if (db->GetSafeType(A_SPLINE, spline, SplF::Name) == DT_STR) db->GetString(&name, A_SPLINE, spline, SplF::Name);
  name.Append("_1");
  db->SetString(name.Text(), A_SPLINE, row, SplF::Name);
  int shot = db->GetSafeType(A_SPLINE, row, SplF::Shot) == DT_INT ? db->GetInt(A_SPLINE, row, SplF::Shot) : -1;
  // When the shot has no spline list, the copy is made but listed nowhere.
  if (db->GetSafeType(A_SHOT, shot, ShotF::Splines) == DT_LIS)
    db->SetInt(row, A_SHOT, shot, ShotF::Splines, db->GetCount(A_SHOT, shot, ShotF::Splines));
  return row;
}

void RotoAccess::SetSplineShotRow(int spline, int shot) { Qil()->SetInt(shot, A_SPLINE, spline, SplF::Shot); }

void RotoAccess::ReattachSplineObject(int spline) {
  Scene* db = Qil();
  // A negative object marks a garbage spline, which is left as it is.
  if (db->GetSafeType(A_SPLINE, spline, SplF::Object) != DT_INT || db->GetInt(A_SPLINE, spline, SplF::Object) < 0)
    return;
  int shot = db->GetInt(A_SPLINE, spline, SplF::Shot);
  for (int r = 0; r < db->GetSafeCount(A_OBJ); r++)
    if (db->GetInt(A_OBJ, r, ObjF::Shot) == shot && db->GetInt(A_OBJ, r, ObjF::Host) == r) {
      db->SetInt(r, A_SPLINE, spline, SplF::Object);
      return;
    }
}
