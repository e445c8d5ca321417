// What lies under a pixel of a viewport, in the order of priority of the
// marks the drawing shows: trackers (selected, then the active object's,
// then the others'), mesh vertices, lights, helper points, cameras and
// objects, meshes.
#include <cstdlib>
#include <vector>

#include "camview/camflex.h"
#include "mesh/data/meshsel.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/things.h"
#include "tracker/access/linepick.h"
#include "ui/panels/map3dvpt.h"
#include "ui/panels/viewport.h"
#include "ui/panels/vpt_pvt.h"
#include "ui/panels/vpticons.h"
#include "ui/panels/vptscenemeshes.h"
#include "ui/panels/vptvertexpick.h"

namespace {

// Tries the segment from both ends, so the answer does not depend on the order of a and b.
bool NearBoth(POINT a, POINT b, POINT p) { return PointNearSegment(a, b, p) || PointNearSegment(b, a, p); }

// The arms reach 4 pixels from c: with c at (100, 50) one runs from (96, 46) to (104, 54).
bool OnCross(POINT c, POINT p) {
  return NearBoth(POINT{c.x - 4, c.y - 4}, POINT{c.x + 4, c.y + 4}, p) ||
         NearBoth(POINT{c.x + 4, c.y - 4}, POINT{c.x - 4, c.y + 4}, p);
}

bool OnPlus(POINT c, POINT p) {
  return NearBoth(POINT{c.x - 4, c.y}, POINT{c.x + 4, c.y}, p) || NearBoth(POINT{c.x, c.y - 4}, POINT{c.x, c.y + 4}, p);
}

}  // namespace

// Gives 0 for a miss, 1 for the outline or the 3-D point, 2 for the seed's plus. A miss on the
// first mark still goes on to the plus, so a tracker can be hit by either.
int Viewport::HitTracker(int t, int frame, POINT pt) {
  QilI* s = qi;
  if (!VptTrackerShown(s, t)) return 0;
  Vector pos{};
  double corners[4][3];
  // Bits 4 and 8 of viewFlags are the ones DrawTrackerInViewGL tests before it draws points and
  // seeds, so a kind of mark that is switched off is not picked either.
  if ((s->viewFlags & 4u) && VptPlanarCorners(s, t, frame, corners)) {
    // A planar tracker is picked by its outline only, never by its point.
    POINT px[4];
    for (int i = 0; i < 4; ++i) px[i] = Project(corners[i]);
    for (int i = 0; i < 4; ++i)
      if (PointNearSegment(px[i], px[(i + 1) % 4], pt)) return 1;
  } else if ((s->viewFlags & 4u) && s->GetWorldPos3D(t, frame, &pos)) {
    const double p[3] = {pos.x, pos.y, pos.z};
    const POINT c = Project(p);
    // Trackers drawn as dots have no arms, so a square around the point is tested. The bounds are
    // strict: a tolerance of 4 accepts offsets from -3 to 3.
    if (s->taffyFlags & 64u) {
      const int tol = gLineHitTolerance;
      if (std::abs(pt.x - c.x) < tol && std::abs(pt.y - c.y) < tol) return 1;
    } else if (OnCross(c, pt)) {
      return 1;
    }
  }
  double lock[3];
  if ((s->viewFlags & 8u) && VptSeedLike(s, t) && s->GetWorldLockPos(t, frame, lock) && OnPlus(Project(lock), pt))
    return 2;
  return 0;
}

bool Viewport::ShowsPivotBox(Thing* item) {
  QilI* s = qi;
  if (item->GetMesh() >= 0 && s->ui.editPivots) return true;
  if (!s->ui.shouldLock || (s->ui.toolType != 1 && s->ui.toolType != 2)) return false;
  if (s->ui.createMshMode != 0 && s->ui.createType >= 0) return false;
  // The selection item is owned here, so the comparison is kept before the item is deleted. With
  // no selection the answer is false.
  Thing* sel = GetSelectionThing(s);
  const bool same = sel && item->IsSame(sel);
  delete sel;
  return same;
}

// Also true for a null item or one that shows no pivot box, so true alone does not mean that a
// handle lies under the point.
bool Viewport::IsOnPivotHandle(Thing* item, int frame, POINT pt) {
  if (!item || !ShowsPivotBox(item)) return true;
  Transform world;
  item->GetWorldTransform(frame, world);
  // Elements 9 to 11 of the transform are its translation, so this is the item's origin on screen.
  const POINT c = Project(&world.m[9]);
  return pt.x >= c.x - 4 && pt.x < c.x + 4 && pt.y >= c.y - 4 && pt.y < c.y + 4;
}

// The first hit returns a newly allocated item, so the order of the blocks is the priority; moving
// one changes what wins where marks overlap.
Thing* Viewport::PickThing(int frame, POINT pt) {
  QilI* s = qi;
  SetupOrientation();
  s->RefreshSelection();
  const int active = s->activeObject.row;
  for (int i = 0; i < s->SelectedCount(); ++i) {
    const int t = s->GetSelected(i);
    if (HitTracker(t, frame, pt)) return new TrackerThing(s, t);
  }
  const int trackers = s->GetCount(A_TRACKER);
  // Selected trackers are left out because the loop above has already tried them.
  for (int t = 0; t < trackers; ++t)
    if (s->GetInt(A_TRACKER, t, TrkF::Owner) == active && !s->GetInt(A_TRACKER, t, TrkF::Selected) &&
        HitTracker(t, frame, pt))
      return new TrackerThing(s, t);
  if (s->GetCount(A_OBJ) > 1)
    for (int t = 0; t < trackers; ++t)
      if (s->GetInt(A_TRACKER, t, TrkF::Owner) != active && HitTracker(t, frame, pt)) return new TrackerThing(s, t);
  Map3DVpt map(this);
  map.Setup(nullptr, frame, nullptr);
  if (Thing* vertex = PickMeshVertexInView(s, pt, frame, &map)) return vertex;
  // The item number packs the light's row above a 16-bit ray: light 2 with ray 3 gives 131075, and
  // its ring (-1) gives 196607.
  for (int l = 0; l < s->GetCount(A_LIGHT); ++l) {
    int ray = -1;  // -1: the light's ring, else the ray arrow hit
    if (PickLightInView(s, pt, l, frame, &map, &ray)) return new LightThing(s, l * 65536 + (ray & 0xFFFF));
  }
  for (int h = 0; h < s->GetCount(A_HELPER); ++h) {
    if (!s->GetInt(A_HELPER, h, HelpF::Show)) continue;
    Vector v{};
    s->Get(DT_VECTOR, &v, sizeof v, A_HELPER, h, HelpF::Pos);
    const double p[3] = {v.x, v.y, v.z};
    if (OnCross(Project(p), pt)) return new ExtraThing(s, h);
  }
  std::vector<VptSegment> edges;
  for (int k = 0; k < s->GetCount(A_OBJ); ++k) {
    if (!s->GetInt(A_OBJ, k, ObjF::Show)) continue;
    // For an object hosted by another row, pickedLinkChild also tells which link child was hit. It
    // is cleared before the segments are tested, so a miss leaves -1; other objects do not touch
    // it.
    const bool moving = s->GetInt(A_OBJ, k, ObjF::Host) != k;
    if (moving) pickedLinkChild = -1;
    edges.clear();
    ObjectSegments(this, k, frame, &edges);
    for (const auto& e : edges) {
      if (!PointNearSegment(e.a, e.b, pt)) continue;
      if (moving && e.linkChild >= 0) pickedLinkChild = e.linkChild;
      return new ObjThing(s, k);
    }
  }
  const int meshes = s->GetCount(A_MESH);
  // While pivots are edited, meshes are tested only through IsOnPivotHandle; a miss ends the pick
  // without trying their wires.
  if (s->ui.editPivots) {
    for (int pass = 0; pass < 2; ++pass)
      for (int m = 0; m < meshes; ++m) {
        if (!s->GetInt(A_MESH, m, MeshF::Show)) continue;
        // Selected meshes are tried first.
        if (IsMeshSelected(s, m) != (pass == 0)) continue;
        MeshThing item(s, m);
        if (IsOnPivotHandle(&item, frame, pt)) return new MeshThing(s, m);
      }
    return nullptr;
  }
  const int mesh = HitTestSceneMeshes(s, frame, pt, &map);
  return mesh >= 0 ? new MeshThing(s, mesh) : nullptr;
}
