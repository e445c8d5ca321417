// The coordinate kinds' measuring of the incoming scene and their one
// delivery of a result: a move of an object through the phase.
#include "phase/interface/applytransform.h"
#include "phase/phkinds.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "solver/solverlog.h"

Vector CoordinateKind::PathPosition(const ObjRef& o, int f) {
  HexKey k{};
  GetPathKey(&o, f, &k, kPathSolvedElseSeed);
  return Vector{k.x, k.y, k.z};
}

// Climbs the Host links until an object hosts itself or has a negative host. The object count
// bounds the climb, so a ring of hosts ends the loop too.
ObjRef CoordinateKind::RootCamera(ObjRef o) {
  for (int steps = scene->GetCount(A_OBJ); steps > 0; --steps) {
    const int host = scene->GetInt(A_OBJ, o.row, ObjF::Host);
    if (host == o.row || host < 0) break;
    o.row = host;
  }
  return o;
}

ObjRef CoordinateKind::Owner(int trk) { return ObjRef{scene->GetInt(A_TRACKER, trk, TrkF::Owner)}; }

void CoordinateKind::MoveObject(const ObjRef& o, const Transform& m, double s) {
  ApplyObjectTransform(&o, -1, &m, kXfWorld, s);
}

int CoordinateKind::Fail(const char* message) {
  SolverLogAppend(Qi(), message);
  return 0;
}

// The count is compared first, so out is written only when exactly n entries are stored. A
// negative entry stops the copy, leaving the earlier ones in out.
bool CoordinateKind::StoredExactly(int n, int* out) {
  if (TrackerListCount() != n) return false;
  for (int i = 0; i < n; ++i)
    if ((out[i] = GetTrackerListItem(i)) < 0) return false;
  return true;
}

// Stored names A and B give "A>B", or "B>A" when reversed.
void CoordinateKind::PairSummary(bool reversed, Str* out) {
  Str a, b;
  StoredName(reversed ? 1 : 0, &a);
  StoredName(reversed ? 0 : 1, &b);
  out->Printf("%s>%s", a.Text(), b.Text());
}
