// Reading a tracker's constraint fields for the Constrained Points View.
#include "tools/axistrk.h"

#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

// Reads tracker fields from the scene into plain AxisTrk values and lists the active object's
// trackers. The Int and Vec helpers check a field's stored type before fetching it, so an absent
// or differently typed field reads as zero. Row indices are range-checked here, which lets callers
// follow a link or a listed tracker directly.
int Int(QilI* s, int t, int field) {
  return s->GetSafeType(A_TRACKER, t, field) == DT_INT ? s->GetInt(A_TRACKER, t, field) : 0;
}

void Vec(QilI* s, int t, int field, double* out) {
  Vector v{0, 0, 0};
  if (s->GetSafeType(A_TRACKER, t, field) == DT_VECTOR) s->Get(DT_VECTOR, &v, sizeof v, A_TRACKER, t, field);
  out[0] = v.x, out[1] = v.y, out[2] = v.z;
}

}  // namespace

// Everything is reset first, so reusing an AxisTrk leaves nothing from the previous tracker.
void AxisTrk::Read(QilI* s, int t) {
  *this = AxisTrk{};
  row = t;
  Str n;
  if (s->GetSafeType(A_TRACKER, t, TrkF::Name) == DT_STR) s->GetString(&n, A_TRACKER, t, TrkF::Name);
  name = n.Text();
  owner = Int(s, t, TrkF::Owner);
  selected = Int(s, t, TrkF::Selected);
  isDone = Int(s, t, TrkF::IsDone);
  isSeed = Int(s, t, TrkF::IsSeed);
  locks = Int(s, t, TrkF::AxisLocks);
  isSolved = Int(s, t, TrkF::SolveState) != 0;
  wantFar = Int(s, t, TrkF::FarRequest);
  // This depends on isSolved being set above: a solved tracker reports what the solve decided, an
  // unsolved one what was requested.
  isFar = isSolved ? Int(s, t, TrkF::IsFar) != 0 : wantFar != 0;
  isZWT = Int(s, t, TrkF::ZeroWeighted);
  polarity = Int(s, t, TrkF::Polarity);
  const int target = Int(s, t, TrkF::Opposite);
  // Out-of-range targets and links to itself become -1, the value callers test for. With 10
  // trackers, a target of 10 is dropped.
  link = target >= 0 && target < s->GetSafeCount(A_TRACKER) && target != t ? target : -1;
  if (s->GetSafeType(A_TRACKER, t, TrkF::Dist) == DT_DBL) dist = s->GetDouble(A_TRACKER, t, TrkF::Dist);
  Vec(s, t, TrkF::LockPos, lockPos);
  Vec(s, t, TrkF::SolvedPos, solvedPos);
}

void AxisActiveTrackers(QilI* s, std::vector<int>* out) {
  out->clear();
  const int obj = s->activeObject.row;
  // With no valid active object the list stays empty, so the view has no rows.
  if (obj < 0 || obj >= s->GetSafeCount(A_OBJ)) return;
  const int n = s->GetSafeCount(A_OBJ, obj, ObjF::Trackers), rows = s->GetSafeCount(A_TRACKER);
  for (int i = 0; i < n; ++i) {
    const int t = s->GetInt(A_OBJ, obj, ObjF::Trackers, i);
    if (t >= 0 && t < rows) out->push_back(t);
  }
}

// An object counts as moving when its host is some other object; an invalid index gives false.
bool AxisIsMovingObject(QilI* s, int object) {
  if (object < 0 || object >= s->GetSafeCount(A_OBJ)) return false;
  return s->GetInt(A_OBJ, object, ObjF::Host) != object;
}
