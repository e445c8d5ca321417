// Solid mesh hit testing: see the header.
#include "camview/meshhit.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "camview/camview.h"
#include "camview/map3d.h"
#include "camview/meshvtx.h"
#include "camview/solidmesh.h"
#include "prefs/wfprefs.h"
#include "scene/prefids.h"
#include "scene/qili.h"

namespace {

// Bits are packed lowest first: i = 10 is bit 2 of byte 1.
inline bool BitSet(const uint8_t* bits, int i) { return bits[i >> 3] >> (i & 7) & 1; }

// A worker's nearest depth into its slot, keeping a nearer one already there.
void Keep(double* results, int worker, double best) {
  if (best <= 0) return;
  double& slot = results[kMeshHitSlotDoubles * worker];
  if (slot == 0 || slot > best) slot = best;
}

// Reads the first double of each slot, stepping over the rest; 0 means no worker found a hit.
double Nearest(const std::vector<double>& results) {
  double best = 0;
  for (size_t i = 0; i < results.size(); i += kMeshHitSlotDoubles)
    if (results[i] > 0 && (best == 0 || results[i] < best)) best = results[i];
  return best;
}

// Zero or less means no hit, so a plain minimum would be wrong: (0, 3) gives 3, (5, 0) gives 5 and
// (0, 0) gives 0.
double SmallerPositive(double a, double b) {
  if (a <= 0) return b > 0 ? b : 0;
  if (b <= 0) return a;
  return std::min(a, b);
}

// Bounds the corner pixels, and with opposite signs is the starting value of the rectangle, so the
// first projected corner replaces all four sides.
constexpr int32_t kPixelClamp = 1 << 30;

}  // namespace

void ParallelCSHitTest::Run(int first, int count, int worker) {
  double best = 0;
  const float px = point[0], py = point[1];
  for (int i = first; i < first + count; ++i) {
    const Face& f = faces[i];
    // The test shared with drawing, so a culled face cannot be picked.
    if (!SolidFaceDrawn(f, i, frontBits, visBits)) continue;
    const float* a = projected + 3 * static_cast<size_t>(f.v[0]);
    const float* b = projected + 3 * static_cast<size_t>(f.v[1]);
    const float* c = projected + 3 * static_cast<size_t>(f.v[2]);
    // Twice the signed area of the projected triangle. Its sign cancels in the divisions below, so
    // both windings work.
    float m = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
    if (m == 0) continue;  // edge-on in the view
    // b0, b1 and b2 are the weights of corners a, b and c at the point. With a = (0, 0), b = (4,
    // 0), c = (0, 4) and the point (1, 1), m is 16, b1 and b2 are 0.25 and b0 is 0.5.
    float b1 = ((c[1] - a[1]) * (px - a[0]) - (c[0] - a[0]) * (py - a[1])) / m;
    float b2 = ((b[0] - a[0]) * (py - a[1]) - (b[1] - a[1]) * (px - a[0])) / m;
    float b0 = 1 - b1 - b2;
    // Written as a negated range test so that NaN weights are rejected too. Points on an edge
    // count as inside.
    if (!(b0 >= 0 && b0 <= 1 && b1 >= 0 && b1 <= 1 && b2 >= 0 && b2 <= 1)) continue;
    // Depths of 2, 4 and 6 with the weights 0.5, 0.25 and 0.25 give 3.5. Only positive depths are
    // kept, since 0 stands for no hit.
    double depth = b0 * a[2] + b1 * b[2] + b2 * c[2];
    if (depth > 0 && (best == 0 || depth < best)) best = depth;
  }
  Keep(results, worker, best);
}

void ParallelCSVtxHitTest::Run(int first, int count, int worker) {
  double best = 0;
  for (int i = first; i < first + count; ++i) {
    if (!BitSet(visBits, i)) continue;
    const float* q = projected + 3 * static_cast<size_t>(i);
    // The comparison is strict and made per axis: a tolerance of 4 accepts offsets up to 3 pixels,
    // in a square around the point. The 64-bit difference cannot overflow for far-off pixels.
    if (std::abs(static_cast<int64_t>(std::nearbyint(q[0])) - point[0]) >= tolerance) continue;
    if (std::abs(static_cast<int64_t>(std::nearbyint(q[1])) - point[1]) >= tolerance) continue;
    double depth = q[2];
    if (depth > 0 && (best == 0 || depth < best)) best = depth;
  }
  Keep(results, worker, best);
}

bool CamMeshBoxMayHit(const SolidMeshSource& m, int frame, Map3D* map, int32_t x, int32_t y) {
  map->Setup(&m.world, frame, nullptr);
  double lo[3], hi[3];
  // The stored box is used just for a mesh with neither a vertex cache nor a deformation;
  // otherwise the box is measured from the loaded vertices.
  if (!m.hasVertexCache && !m.deformed) {
    for (int a = 0; a < 3; ++a) {
      double p = m.boxLow[a] * m.scale[a], q = m.boxHigh[a] * m.scale[a];
      // A negative scale swaps the ends: -1 to 3 scaled by -2 gives 2 and -6, stored as -6 to 2.
      lo[a] = std::min(p, q), hi[a] = std::max(p, q);
      // Emptiness has to be read from the unscaled ends, because the ordering above would turn an
      // inverted box into a valid one.
      if (m.boxLow[a] > m.boxHigh[a]) return false;
    }
  } else if (!SolidMeshCacheBox(m, lo, hi)) {
    return false;
  }
  int behind = 0, projectedCorners = 0;
  int32_t left = kPixelClamp, top = kPixelClamp, right = -kPixelClamp, bottom = -kPixelClamp;
  for (int k = 0; k < 8; ++k) {
    const double corner[3] = {k & 1 ? hi[0] : lo[0], k & 2 ? hi[1] : lo[1], k & 4 ? hi[2] : lo[2]};
    Map3DPixel px;
    // Starts at 1 because a 360-VR mapping leaves it alone; such corners are never counted as
    // behind.
    int inFront = 1;
    if (map->ProjectPoint(corner, &px, &inFront)) {
      int32_t cx = std::clamp(px.x, -kPixelClamp, kPixelClamp);
      int32_t cy = std::clamp(px.y, -kPixelClamp, kPixelClamp);
      left = std::min(left, cx), right = std::max(right, cx);
      top = std::min(top, cy), bottom = std::max(bottom, cy);
      // A corner in front that the lens rejects is counted neither here nor as behind.
      ++projectedCorners;
    } else if (!inFront) {
      ++behind;
    }
  }
  if (behind == 8) return false;
  // With some corners behind the camera the projected ones do not bound the box, so the rectangle
  // is not tested and the answer is true.
  if (behind == 0) {
    if (projectedCorners == 0) return false;
    const int64_t X = x, Y = y;
    if (!(X >= int64_t{left} - 6 && X < int64_t{right} + 6 && Y >= int64_t{top} - 6 &&
          Y < int64_t{bottom} + 6))
      return false;
  }
  return true;
}

double HitTestSolidMesh(QilI* s, int mesh, int frame, int32_t x, int32_t y, Map3D* map) {
  SolidMeshWork w;
  if (!LoadSolidMesh(s, mesh, frame, &w.mesh)) return 0;
  const SolidMeshSource& m = w.mesh;
  // Without faces a mesh can still be hit through its vertices, provided it shows them.
  if (m.vertexCount == 0 || m.faceCount == 0) {
    if (!(m.vertexCount && m.showVertices)) return 0;
  }
  // Done before the projection, so a point far from the mesh costs eight corners instead of the
  // whole mesh.
  if (!CamMeshBoxMayHit(m, frame, map, x, y)) return 0;

  ProjectSolidMesh(s, frame, map, kSolidNoColour, 0, false, &w);
  const int workers = MeshWorkerCount();
  // One slot per worker, so that tasks running in parallel never write to the same one.
  std::vector<double> results(static_cast<size_t>(kMeshHitSlotDoubles) * workers, 0.0);
  ParallelCSHitTest faces;
  faces.faces = m.faces;
  faces.frontBits = w.frontBits;
  faces.visBits = w.visBits;
  faces.projected = w.projected;
  faces.point[0] = static_cast<float>(x), faces.point[1] = static_cast<float>(y);
  faces.results = results.data();
  RunMeshFaceTask(&faces, m.faceCount, 8);
  double best = Nearest(results);
  if (m.showVertices) {
    std::fill(results.begin(), results.end(), 0.0);
    ParallelCSVtxHitTest vtx;
    vtx.projected = w.projected;
    vtx.visBits = w.visBits;
    vtx.point[0] = x, vtx.point[1] = y;
    // Falls back to 4 pixels while there is no preferences object.
    vtx.tolerance = TheWFPrefs ? PrefInt(PrefId::HitLineTol) : 4;
    vtx.results = results.data();
    RunMeshVertexTask(&vtx, m.vertexCount);
    best = SmallerPositive(best, Nearest(results));
  }
  return best;
}

int PickSolidMeshInView(CamView* view, int frame, POINT pt) {
  QilI* s = view->scene;
  if (!(s->viewFlags & (1u << 4))) return -1;  // wireframe meshes have no hit test yet
  std::vector<int> shown;
  SolidMeshDrawOrder(s, view->objRow, frame, &shown);
  Map3DCamView map(view);
  // One mapping serves the whole loop; each hit test sets it up again for its own mesh.
  int picked = -1;
  double nearest = 0;
  for (int mesh : shown) {
    const double d = HitTestSolidMesh(s, mesh, frame, pt.x, pt.y, &map);
    // The first hit is taken whatever its depth, since nearest still holds 0 then.
    if (d > 0 && (picked < 0 || d < nearest)) picked = mesh, nearest = d;
  }
  return picked;
}
