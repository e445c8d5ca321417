/*
 * Turns a mesh into line segments in camera space, then paints or hit-tests them.
 * BuildContourSegments runs three passes in a fixed order: unique positions are transformed, faces
 * get a normal and a facing value from those positions, and edges are kept or dropped by the faces
 * they join. The GDI, OpenGL and hit-test entry points share CameraContour and
 * ForEachVisibleSegment; the first sets up the Map3DCamView that the second projects through. When
 * no contour can be built, all three fall back to the plain wireframe routines.
 */
#include "camview/contour.h"

#include <GL/gl.h>

#include <cmath>

#include "camview/camgl.h"
#include "camview/camview.h"
#include "camview/camwire.h"
#include "camview/camwirehit.h"
#include "camview/map3d.h"
#include "camview/meshdc.h"
#include "camview/meshhit.h"
#include "camview/meshsource.h"
#include "camview/solidmesh.h"
#include "core/base/globals.h"
#include "platform/dc.h"
#include "platform/gdi.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "tracker/access/linepick.h"

namespace {

// Stays null until InstallContourTopology runs; until then BuildContourSegments returns false and
// its callers draw wireframes.
ContourTopologyHook gTopology = nullptr;
constexpr int kQuantum = 1024;

// Without a pool of at least two threads, the whole range runs on the calling thread as thread 0.
// Callers read a pass's results as soon as this returns, so the range must be complete by then.
void RunQuanta(ParallelTask* task, int count) {
  if (count <= 0) return;
  if (!ThePool || ThePool->threads <= 1) {
    task->Run(0, count, 0);
    return;
  }
  ParallelPool::Run(ThePool, task, 0, count, kQuantum);
}

// Has to agree with the test in RunQuanta: ToonSegDataTask keeps one buffer per worker and indexes
// it by thread number.
int Workers() { return ThePool && ThePool->threads > 1 ? ThePool->threads : 1; }

// The contour segments of the mesh for the view's camera, with the mapping
// left set up for camera points.
bool CameraContour(QilI* s, int mesh, int frame, Map3DCamView* map, std::vector<float>* points,
                   std::vector<int32_t>* segments) {
  const Transform identity{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  ObjRef camera{-1};
  // Must come before map->V is read. The identity is enough here because BuildContourSegments
  // applies the mesh's own world transform itself.
  map->Setup(&identity, frame, &camera);
  return BuildContourSegments(s, map->V, mesh, frame, points, segments);
}

// Hands both pixel ends to visit until it returns true. A segment with either end failing to
// project is skipped whole, not clipped.
template <class Visit>
void ForEachVisibleSegment(Map3DCamView* map, const std::vector<float>& points,
                           const std::vector<int32_t>& segments, Visit visit) {
  for (size_t k = 0; k + 1 < segments.size(); k += 2) {
    Map3DPixel a, b;
    const float* pa = &points[3 * static_cast<size_t>(segments[k])];
    const float* pb = &points[3 * static_cast<size_t>(segments[k + 1])];
    const double ca[3] = {pa[0], pa[1], pa[2]}, cb[3] = {pb[0], pb[1], pb[2]};
    if (!map->ProjectCameraPoint(ca, &a) || !map->ProjectCameraPoint(cb, &b)) continue;
    if (visit(POINT{a.x, a.y}, POINT{b.x, b.y})) return;
  }
}

}  // namespace

void InstallContourTopology(ContourTopologyHook hook) { gTopology = hook; }

void ToonVertexDataTask::Run(int first, int count, int) {
  for (int u = first; u < first + count; ++u) {
    const int r = representative[u];
    // Numbers without a representative vertex keep the zeros the caller filled in, so inFront
    // stays 0 and no edge can use them.
    if (r < 0) continue;
    const double p[3] = {dverts ? dverts[3 * static_cast<size_t>(r)] : fverts[3 * static_cast<size_t>(r)],
                         dverts ? dverts[3 * static_cast<size_t>(r) + 1] : fverts[3 * static_cast<size_t>(r) + 1],
                         dverts ? dverts[3 * static_cast<size_t>(r) + 2] : fverts[3 * static_cast<size_t>(r) + 2]};
    float* c = points + 3 * static_cast<size_t>(u);
    for (int k = 0; k < 3; ++k)
      c[k] = static_cast<float>(p[0] * xform[k] + p[1] * xform[3 + k] + p[2] * xform[6 + k] + xform[9 + k]);
    // The camera looks down negative z, so a point at z = 0 or above counts as behind it.
    inFront[u] = c[2] < 0;
  }
}

// The facing value is the dot product of the unit normal and the unit direction from the camera
// (the origin) to the face centre. With sign 1, a centre at (0, 0, -5) and normal (0, 0, 1) give
// -1: turned to the camera. A face without area gets a zero normal and facing 0.
void ToonFaceDataTask::Run(int first, int count, int) {
  for (int i = first; i < first + count; ++i) {
    const Face& f = faces[i];
    const float* a = points + 3 * static_cast<size_t>(unique[f.v[0]]);
    const float* b = points + 3 * static_cast<size_t>(unique[f.v[1]]);
    const float* c = points + 3 * static_cast<size_t>(unique[f.v[2]]);
    const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    float g[3];
    for (int k = 0; k < 3; ++k) g[k] = (a[k] + b[k] + c[k]) * 0.33333334f;
    const float nl = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    const float gl = std::sqrt(g[0] * g[0] + g[1] * g[1] + g[2] * g[2]);
    ContourFace& r = out[i];
    r.facing = 0;
    for (int k = 0; k < 3; ++k) {
      r.n[k] = static_cast<float>(sign * (nl != 0 ? n[k] / nl : 0.0f));
      r.facing += r.n[k] * (gl != 0 ? g[k] / gl : g[k]);
    }
  }
}

// Reserving the full size up front means the pushes in Run do not reallocate.
ToonSegDataTask::ToonSegDataTask(int workers) : buffers_(static_cast<size_t>(workers)) {
  for (auto& b : buffers_) b.reserve(kBuffer);
}

// The output vector is shared by the workers, hence the lock; batching through buffers_ keeps it
// rarely taken.
void ToonSegDataTask::Append(const int32_t* values, int count) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  segments->insert(segments->end(), values, values + count);
}

void ToonSegDataTask::Run(int first, int count, int thread) {
  std::vector<int32_t>& buf = buffers_[static_cast<size_t>(thread)];
  for (int e = first; e < first + count; ++e) {
    const ContourEdge& d = edges[e];
    // An edge that crosses the camera plane is dropped as a whole, since both ends must be in
    // front.
    if (!inFront[d.a] || !inFront[d.b]) continue;
    bool on;
    if (d.face0 < 0) {
      on = true;  // three or more faces
    } else if (d.face1 < 0) {
      on = backFaces || faces[d.face0].facing <= 0;
    } else {
      const ContourFace& f0 = faces[d.face0];
      const ContourFace& f1 = faces[d.face1];
      const float dot = f0.n[0] * f1.n[0] + f0.n[1] * f1.n[1] + f0.n[2] * f1.n[2];
      // Opposite facings mark the outline; a facing of exactly 0 passes with either neighbour.
      // Past those tests both faces lie on the same side, so checking f0 alone decides visibility.
      // The crease limit 0.25 is an angle of about 75.5 degrees between normals: two front faces
      // of a cube have dot 0 and show their edge.
      on = (f0.facing <= 0 && f1.facing >= 0) || (f0.facing >= 0 && f1.facing <= 0) ||
           (dot < 0.25f && (f0.facing <= 0 || backFaces));
    }
    if (!on) continue;
    // Values go in as pairs and kBuffer is even, so a full buffer never splits a segment.
    if (static_cast<int>(buf.size()) >= kBuffer) {
      Append(buf.data(), static_cast<int>(buf.size()));
      buf.clear();
    }
    buf.push_back(d.a);
    buf.push_back(d.b);
  }
}

// Call once after the pass has ended; it touches the buffers of every worker.
void ToonSegDataTask::Flush() {
  for (auto& b : buffers_) {
    if (!b.empty()) Append(b.data(), static_cast<int>(b.size()));
    b.clear();
  }
}

bool BuildContourSegments(QilI* s, const Transform& worldToCamera, int mesh, int frame,
                          std::vector<float>* points, std::vector<int32_t>* segments) {
  points->clear();
  segments->clear();
  SolidMeshSource m;
  ContourTopology topo;
  if (!gTopology || !LoadSolidMesh(s, mesh, frame, &m) || !gTopology(s, mesh, &topo)) return false;
  // Topology made for a different vertex count would index past the mesh's arrays.
  if (topo.vertexCount != m.vertexCount || topo.uniqueCount <= 0) return false;  // numbering of other vertices
  Transform toCamera;
  XformMul(&toCamera, &m.world, &worldToCamera);
  points->assign(3 * static_cast<size_t>(topo.uniqueCount), 0.0f);
  std::vector<uint8_t> inFront(static_cast<size_t>(topo.uniqueCount), 0);

  ToonVertexDataTask vertices;
  vertices.dverts = m.vertices.data();
  for (int k = 0; k < 12; ++k) vertices.xform[k] = toCamera.m[k];
  vertices.representative = topo.representative;
  vertices.points = points->data();
  vertices.inFront = inFront.data();
  // Each pass reads what the previous one wrote: faces need points, and edges need faces and
  // inFront.
  RunQuanta(&vertices, topo.uniqueCount);

  std::vector<ContourFace> faces(static_cast<size_t>(m.faceCount));
  ToonFaceDataTask facing;
  facing.points = points->data();
  facing.faces = m.faces;
  facing.sign = m.invertNormal ? -1 : 1;
  facing.unique = topo.unique;
  facing.out = faces.data();
  RunQuanta(&facing, m.faceCount);

  // An edge yields at most one pair, so this capacity covers all appends.
  segments->reserve(2 * static_cast<size_t>(topo.edgeCount));
  ToonSegDataTask seg(Workers());
  seg.edges = topo.edges;
  seg.inFront = inFront.data();
  seg.backFaces = m.backFace;
  seg.faces = faces.data();
  seg.segments = segments;
  RunQuanta(&seg, topo.edgeCount);
  seg.Flush();
  return true;
}

void DrawContourGDI(QilI* s, int mesh, int frame, HDC dc, Map3DCamView* map) {
  SolidMeshSource m;
  if (!LoadSolidMesh(s, mesh, frame, &m, false)) return;
  std::vector<float> points;
  std::vector<int32_t> segments;
  if (m.showVertices || !CameraContour(s, mesh, frame, map, &points, &segments)) {
    DrawCamMeshWireDC(s, &mesh, frame, dc, map);
    return;
  }
  HPEN pen = CreatePen(PS_SOLID, PrefInt(kPrefTrackerLineWidth), SolidMeshLineColour(m) & 0xFFFFFF);
  HGDIOBJ old = SelectObject(dc, pen);
  ForEachVisibleSegment(map, points, segments, [&](POINT a, POINT b) {
    CamDCLine(dc, a.x, a.y, b.x, b.y);
    return false;
  });
  // The pen must be deselected before DeleteObject can free it.
  SelectObject(dc, old);
  DeleteObject(pen);
}

int HitTestContour(QilI* s, int mesh, int frame, POINT point, Map3DCamView* map) {
  SolidMeshSource m;
  if (!LoadSolidMesh(s, mesh, frame, &m, false)) return 0;
  if (m.showVertices) return HitTestCamMeshWire(s, &mesh, frame, point, map);
  // A cheap box rejection, before the contour is built for the whole mesh.
  if (!CamMeshBoxMayHit(m, frame, map, point.x, point.y)) return 0;
  CurrentLineHitTolerance();  // refreshes the tolerance PointNearSegment reads
  std::vector<float> points;
  std::vector<int32_t> segments;
  if (!CameraContour(s, mesh, frame, map, &points, &segments)) return HitTestCamMeshWire(s, &mesh, frame, point, map);
  int hit = 0;
  ForEachVisibleSegment(map, points, segments, [&](POINT a, POINT b) {
    hit = PointNearSegment(a, b, point);
    // The first segment within tolerance ends the walk, and its result is returned.
    return hit != 0;
  });
  return hit;
}

void DrawContourGL(CamView* view, int mesh, int frame) {
  QilI* s = view->scene;
  SolidMeshSource m;
  if (!LoadSolidMesh(s, mesh, frame, &m, false)) return;
  Map3DCamView map(view);
  std::vector<float> points;
  std::vector<int32_t> segments;
  if (m.showVertices || !CameraContour(s, mesh, frame, &map, &points, &segments)) {
    DrawCamMeshWireGL(view, &mesh, frame);
    return;
  }
  const uint32_t c = SolidMeshLineColour(m);
  const float scale = view->gl ? view->gl->lineScale : 1.0f;
  // The low byte is red: 0x0000FF gives (1, 0, 0).
  glColor3f(static_cast<float>(c & 255) / 255.0f, static_cast<float>(c >> 8 & 255) / 255.0f,
            static_cast<float>(c >> 16 & 255) / 255.0f);
  glLineWidth(static_cast<float>(PrefInt(kPrefTrackerLineWidth)) * scale);
  glBegin(GL_LINES);
  ForEachVisibleSegment(&map, points, segments, [](POINT a, POINT b) {
    // The half pixel moves each vertex from the pixel corner to its centre.
    glVertex2f(static_cast<float>(a.x) + 0.5f, static_cast<float>(a.y) + 0.5f);
    glVertex2f(static_cast<float>(b.x) + 0.5f, static_cast<float>(b.y) + 0.5f);
    return false;
  });
  glEnd();
  glLineWidth(scale);
}
