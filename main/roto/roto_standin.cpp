// Stand-in: see roto_standin.h.
#include "roto/roto_standin.h"

#include "scene/fields.h"
#include "scene/qili.h"
#include "scene/uid.h"

int RotoAccess::CreateSpline(int shot, int) {
  Scene* db = Qil();
  int row = db->GetCount(A_SPLINE);
  db->NewNodeTab(A_SPLINE, row);
  db->SetInt(-1, A_SPLINE, row, SplF::Object);
  db->SetInt(shot, A_SPLINE, row, SplF::Shot);
  int64_t uid = CurrentTimeStamp();
  db->Set(DT_LONG, &uid, 8, A_SPLINE, row, SplF::UniqueId);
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
    for (int k = db->GetCount(A_SHOT, s, ShotF::Splines) - 1; k >= 0; --k) {
      int v = db->GetInt(A_SHOT, s, ShotF::Splines, k);
      if (v == spline) db->Delete(1, A_SHOT, s, ShotF::Splines, k);
      else if (v > spline) db->SetInt(v - 1, A_SHOT, s, ShotF::Splines, k);
    }
  }
  if (spline < db->GetSafeCount(A_SPLINEVTX)) db->Delete(1, A_SPLINEVTX, spline);
  db->Delete(1, A_SPLINE, spline);
}
