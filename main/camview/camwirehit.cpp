// Camera-view wireframe hit test: see the header.
#include "camview/camwirehit.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "camview/camwire.h"
#include "camview/meshhit.h"
#include "camview/meshvtx.h"
#include "prefs/wfprefs.h"
#include "scene/prefids.h"
#include "tracker/access/linepick.h"

namespace {

inline bool Bit(const uint8_t* bits, int i) { return bits[i >> 3] >> (i & 7) & 1; }

inline POINT At(const int32_t* screen, int v) { return POINT{screen[2 * v], screen[2 * v + 1]}; }

// Steps from slot to slot and reads the first int of each, the one the tasks write.
int AnySlot(const std::vector<int32_t>& slots) {
  for (size_t i = 0; i < slots.size(); i += kWireHitSlotInts)
    if (slots[i]) return 1;
  return 0;
}

}  // namespace

// Stops after the first face that is hit; a hit in one range does not stop the others.
void ParallelCHitTest::Run(int first, int count, int thread) {
  int hit = 0;
  for (int i = first; i < first + count && !hit; ++i) {
    const Face& f = faces[i];
    if (frontBits ? !Bit(frontBits, i)
                  : !(Bit(visBits, f.v[0]) && Bit(visBits, f.v[1]) && Bit(visBits, f.v[2])))
      continue;
    for (int e = 0; e < 3; ++e)
      if (f.flags >> e & 1) hit |= PointNearSegment(At(screen, f.v[e]), At(screen, f.v[(e + 1) % 3]), point);
  }
  // ORed in so that a later range on the same thread keeps an earlier hit. Thread 2 writes element
  // 16.
  results[kWireHitSlotInts * thread] |= hit;
}

void ParallelCWVtxHitTest::Run(int first, int count, int thread) {
  int hit = 0;
  for (int i = first; i < first + count && !hit; ++i) {
    if (!Bit(visBits, i)) continue;
    const int64_t dx = static_cast<int64_t>(screen[2 * i]) - point.x;
    const int64_t dy = static_cast<int64_t>(screen[2 * i + 1]) - point.y;
    // Strict comparison: tolerance 4 accepts an offset of 3 but not 4, and tolerance 0 accepts
    // nothing.
    hit = std::llabs(dx) < tolerance && std::llabs(dy) < tolerance;
  }
  results[kWireHitSlotInts * thread] |= hit;
}

int CurrentLineHitTolerance() {
  // Without loaded preferences the tolerance last set stays in force.
  if (TheWFPrefs) gLineHitTolerance = std::clamp(PrefInt(PrefId::HitLineTol), 0, 20);
  return gLineHitTolerance;
}

int HitTestCamMeshWire(QilI* s, const int* mesh, int frame, POINT point, Map3D* map) {
  MeshProjection w;
  if (!LoadSolidMesh(s, *mesh, frame, &w.mesh)) return 0;
  // The steps of ProjectCamMeshWire are spelled out here so that the box test can reject the mesh
  // before all its vertices are projected.
  if (!CamMeshBoxMayHit(w.mesh, frame, map, point.x, point.y)) return 0;
  w.vertexMode = kMeshVtxInt;
  if (!ProjectSolidMeshVertices(s, frame, map, kSolidNoColour, false, &w)) return 0;
  if (w.frontBits) RunCamFaceCheck(&w);
  const SolidMeshSource& m = w.mesh;
  const auto* screen = reinterpret_cast<const int32_t*>(w.projected);
  // Needed before the edge test as well, although `tol` is not passed to it: the call updates the
  // global tolerance that PointNearSegment goes by.
  const int tol = CurrentLineHitTolerance();
  // One zeroed slot per worker; a thread index at or above MeshWorkerCount() would write past the
  // end.
  std::vector<int32_t> slots(static_cast<size_t>(kWireHitSlotInts) * MeshWorkerCount(), 0);
  if (m.showVertices) {
    ParallelCWVtxHitTest vtx;
    vtx.screen = screen;
    vtx.visBits = w.visBits;
    vtx.point = point;
    vtx.tolerance = tol;
    vtx.results = slots.data();
    RunMeshVertexTask(&vtx, m.vertexCount);
    return AnySlot(slots);
  }
  ParallelCHitTest edges;
  edges.faces = m.faces;
  edges.frontBits = w.frontBits;
  edges.visBits = w.visBits;
  edges.screen = screen;
  edges.point = point;
  edges.results = slots.data();
  RunMeshFaceTask(&edges, m.faceCount, 8);
  return AnySlot(slots);
}
