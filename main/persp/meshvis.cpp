// Mesh visibility for the brush and lasso modes: see the header.
#include "persp/meshvis.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "camview/fragrender.h"
#include "camview/meshsource.h"
#include "camview/meshvtx.h"
#include "core/base/globals.h"
#include "core/base/str.h"
#include "persp/perspect.h"
#include "persp/projverts.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/nodetab.h"
#include "scene/qili.h"

namespace {

// Rounds the size up to a multiple of 64, as aligned_alloc requires: 65 bytes become 128, and 0
// become 64, so null means failure and never an empty mesh. The zeroing matters because the face
// task only ever sets bits.
void* Aligned(size_t bytes) {
  void* p = std::aligned_alloc(64, (std::max<size_t>(bytes, 1) + 63) & ~size_t(63));
  if (p) std::memset(p, 0, (std::max<size_t>(bytes, 1) + 63) & ~size_t(63));
  return p;
}

// Leaves the renderer alone, so the depth image survives from one mesh to the next.
void FreeArrays(MeshVisibility* vis) {
  std::free(vis->screen), std::free(vis->camera), std::free(vis->vertexBits), std::free(vis->faceBits);
  vis->screen = vis->camera = nullptr;
  vis->vertexBits = vis->faceBits = nullptr;
  vis->vertexCount = vis->faceCount = 0;
  vis->faces.clear();
  vis->mesh = -1;
}

int Threads(ParallelPool* pool) { return pool && pool->threads > 0 ? pool->threads : 0; }

// The range of a per-face task: count / (div N), at least 1024, on whole
// bytes of the face bits; one run on the caller without a pool.
void RunFaces(ParallelTask* task, int count, int div) {
  if (count <= 0) return;
  const int threads = Threads(ThePool);
  ParallelPool::Run(threads > 0 ? ThePool : nullptr, task, 0, count, MeshFaceQuantum(count, threads, div));
}

// The type is checked before the string is read, and an empty name counts as no file.
bool HasVertexCacheFile(QilI* s, int m) {
  if (s->GetSafeType(A_MESH, m, MeshF::VertexCache) != DT_STR) return false;
  Str file;
  s->GetString(&file, A_MESH, m, MeshF::VertexCache);
  return file.Len() > 0;
}

}  // namespace

// Each Build replaces the arrays of the one before and only the depth image accumulates, so the
// mesh to be worked on has to be built after this call.
void BuildPlaneOccluders(QilI* s, MeshVisibility* vis, int except, int frame) {
  for (int m = 0, n = s->GetSafeCount(A_MESH); m < n; ++m)
    if (m != except && s->GetInt(A_MESH, m, MeshF::PrimType) == 2 && !HasVertexCacheFile(s, m) &&
        !MeshAccess::IsDeformed(s, m) && s->GetInt(A_MESH, m, MeshF::Show))
      MeshVisibility::Build(vis, m, frame, 0);
}

// The next Build finds no renderer and so starts an empty image at the view's size at that time.
void MeshVisibility::Release(MeshVisibility* vis) {
  FreeArrays(vis);
  delete vis->renderer;
  vis->renderer = nullptr;
  vis->width = vis->height = 0;
}

const float* MeshVisibility::Depth() const { return renderer ? renderer->DepthBuffer() : nullptr; }
int MeshVisibility::DepthStride() const { return renderer ? renderer->DepthStride() : 0; }

bool MeshVisibility::VertexUnoccluded(int i) const {
  if (!VertexVisible(i) || !renderer || !renderer->Usable()) return false;
  const float* s = screen + 3 * static_cast<size_t>(i);
  // The same rounding as the corners get in ParallelPEMVFragl, so a vertex is tested at the pixel
  // where its own corner was placed. Rounding can step outside the image, as 799.6 becomes 800 at
  // width 800, hence the range test.
  const long ix = std::lrint(s[0]), iy = std::lrint(s[1]);
  if (ix < 0 || iy < 0 || ix >= width || iy >= height) return false;
  // A vertex at depth 100 passes if the image holds 99.999 or more there, which lets its own
  // surface pass despite rounding.
  return renderer->Depth(static_cast<int>(ix), static_cast<int>(iy)) >= 0.99999f * s[2];
}

// VertexVisible has already bounded i, so slack needs one entry for each vertex of the last build.
bool MeshVisibility::VertexSeen(int i, const float* slack) const {
  if (!VertexVisible(i) || !renderer || !renderer->Usable()) return false;
  const float* s = screen + 3 * static_cast<size_t>(i);
  const long ix = std::lrint(s[0]), iy = std::lrint(s[1]);
  if (ix < 0 || iy < 0 || ix >= width || iy >= height) return false;
  return renderer->Depth(static_cast<int>(ix), static_cast<int>(iy)) >= 0.99999f * s[2] - slack[i];
}

void OwnSurfaceSlack(const MeshVisibility& vis, std::vector<float>* slack) {
  slack->assign(static_cast<size_t>(std::max(vis.vertexCount, 0)), 0.0f);
  constexpr double kReach = 2;  // pixels: corner rounding plus the pixel centre
  for (int f = 0; f < vis.faceCount; ++f) {
    const Face& face = vis.faces[f];
    // Holes and faces with a vertex that is not visible add nothing; a vertex with only such faces
    // keeps a slack of 0.
    if (face.v[0] < 0 || !vis.VertexVisible(face.v[0]) || !vis.VertexVisible(face.v[1]) || !vis.VertexVisible(face.v[2]))
      continue;
    const float* a = vis.screen + 3 * static_cast<size_t>(face.v[0]);
    const float* b = vis.screen + 3 * static_cast<size_t>(face.v[1]);
    const float* c = vis.screen + 3 * static_cast<size_t>(face.v[2]);
    const double e1[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
    const double e2[3] = {double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
    // The normal of the triangle taken in pixel x, pixel y and depth. Its x and y parts over its z
    // part give the steepest depth change per pixel.
    const double nx = e1[1] * e2[2] - e1[2] * e2[1], ny = e1[2] * e2[0] - e1[0] * e2[2];
    const double nz = e1[0] * e2[1] - e1[1] * e2[0];
    // The face's depth change per pixel; edge-on, its whole depth range.
    const double range = std::max({a[2], b[2], c[2]}) - std::min({a[2], b[2], c[2]});
    // Corners (0,0,10), (10,0,15) and (0,10,10) give a normal of (-50, 0, 100) and a slope of 0.5,
    // so the reach is 1 pixel-depth step of 2 × 0.5 = 1, well under the cap of 20. A zero nz gives
    // infinity or NaN, which selects the range.
    const double g = std::hypot(nx, ny) / std::fabs(nz);
    const float reach = static_cast<float>(std::isfinite(g) ? std::min(kReach * g, 4 * range) : range);
    // A vertex shared by several faces keeps the largest reach among them.
    for (int k : face.v) (*slack)[k] = std::max((*slack)[k], reach);
  }
}

void MeshVisibility::Build(MeshVisibility* vis, int mesh, int frame, int projectOnly) {
  Perspect* view = vis->view;
  QilI* scene = view->scene;
  Transform viewXf, proj;
  view->ViewProjection(frame, &viewXf, &proj);
  // Runs on the first build only, so later meshes draw into the same image. The row stride is
  // rounded up to a multiple of 8: width 1001 gives 1008.
  if (!vis->renderer) {
    vis->width = std::max(view->clientWidth, 0), vis->height = std::max(view->clientHeight, 0);
    vis->renderer = new FragRenderer;
    vis->renderer->Init(nullptr, vis->width, vis->height, (vis->width + 7) & ~7);
    vis->renderer->Clear();
  }
  // Done before loading, so a mesh that fails to load leaves empty arrays instead of those of the
  // previous mesh.
  FreeArrays(vis);
  SolidMeshSource src;
  if (!LoadSolidMesh(scene, mesh, frame, &src, false)) return;
  const int n = src.vertexCount;
  const size_t cap = size_t(MeshVertexCapacity(std::max(n, 1)));
  vis->mesh = mesh;
  vis->vertexCount = n;
  vis->screen = static_cast<float*>(Aligned(cap * 3 * sizeof(float)));
  vis->camera = static_cast<float*>(Aligned(cap * 4 * sizeof(float)));
  vis->vertexBits = static_cast<uint8_t*>(Aligned(cap / 8));
  vis->culls = src.backFace == 0;
  // Faces by their own indices (the source drops bad ones and renumbers);
  // a bad one is kept as a hole, so that the modes ignore it.
  const NodeHdr* node = scene->GetSafeType(A_MESH, mesh, MeshF::Faces) == DT_LIS ? scene->GetNode(A_MESH, mesh, MeshF::Faces) : nullptr;
  const ListHdr* list = static_cast<const ListHdr*>(node);
  // The faces are copied as raw bytes below, so both the element type and its size must match
  // Face; otherwise the mesh counts as having no faces.
  const int nf = list && list->Elem_Type() == DT_FACE && list->Elem_Len() == int(sizeof(Face)) ? list->Count() : 0;
  vis->faces.resize(std::max(nf, 0));
  if (nf > 0) std::memcpy(vis->faces.data(), list->Elem(0), sizeof(Face) * static_cast<size_t>(nf));
  // The unsigned comparison catches negative indices too, since -1 turns into a huge number. The
  // entry stays in place so that face numbers still match the scene's.
  for (Face& face : vis->faces)
    if (static_cast<unsigned>(face.v[0]) >= static_cast<unsigned>(n) || static_cast<unsigned>(face.v[1]) >= static_cast<unsigned>(n) ||
        static_cast<unsigned>(face.v[2]) >= static_cast<unsigned>(n))
      face.v[0] = face.v[1] = face.v[2] = -1;
  vis->faceCount = nf;
  // One bit per face in whole 8-byte words: 65 faces take 16 bytes.
  vis->faceBits = static_cast<uint8_t*>(Aligned((static_cast<size_t>(nf) + 63) / 64 * 8));
  // One failed allocation drops all four arrays, so later code never meets a partly filled record.
  if (!vis->screen || !vis->camera || !vis->vertexBits || !vis->faceBits) {
    FreeArrays(vis);
    return;
  }
  if (n <= 0) return;

  Transform local;
  XformMul(&local, &src.world, &viewXf);
  ProjectParams p;
  SetProjectTransform(&p, local);
  p.sx = float(proj.m[0]), p.sy = float(proj.m[4]), p.sz = float(proj.m[8]);
  // Scaled by the same factor as z, so that the limit and the projected depth are in the same
  // units.
  p.nearLimit = float(view->nearClip * std::fabs(proj.m[8]));
  SetProjectPixels(&p, vis->width, vis->height, view->zoom2D, view->offset2D);
  p.verticesF = src.cacheVerticesF;
  // The float cache wins, then the double cache, then the loaded vertices. These point into src,
  // which lives until the projection is done.
  p.verticesD = src.cacheVerticesF ? nullptr : src.cacheVerticesD ? src.cacheVerticesD : src.vertices.data();
  p.vertexCount = n;
  p.doubleWork = PrefInt(kPrefCityModels) != 0;
  p.screen = vis->screen, p.camera = vis->camera, p.visible = vis->vertexBits;
  ParallelPEMVVertex project(p);
  RunProjection(ThePool, &project, n);
  // The face bits are still all zero here, so after a projection-only build FaceFront is false for
  // every face.
  if (projectOnly || nf <= 0) return;

  ParallelPEMVFace faceTask(vis, src.invertNormal);
  // Must finish before the next task, which reads these bits to choose the faces of a culling
  // mesh.
  RunFaces(&faceTask, nf, 8);
  // The arrays and front bits stay valid without a usable renderer, but both depth tests then
  // answer false.
  if (!vis->renderer->Usable()) return;
  ParallelPEMVFragl fragl(vis);
  RunFaces(&fragl, nf, 4);
  // The workers have only queued triangles so far; the depth image is complete after this call.
  vis->renderer->RenderAll();
}

void ParallelPEMVFace::Run(int first, int count, int) {
  const MeshVisibility& v = *vis;
  for (int f = first; f < first + count; ++f) {
    const Face& face = v.faces[f];
    if (face.v[0] < 0 || !v.VertexVisible(face.v[0]) || !v.VertexVisible(face.v[1]) || !v.VertexVisible(face.v[2]))
      continue;
    const float* a = v.camera + 4 * static_cast<size_t>(face.v[0]);
    const float* b = v.camera + 4 * static_cast<size_t>(face.v[1]);
    const float* c = v.camera + 4 * static_cast<size_t>(face.v[2]);
    const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    float nrm[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    if (invert) nrm[0] = -nrm[0], nrm[1] = -nrm[1], nrm[2] = -nrm[2];
    const float third = 0.33333334f;
    // Dots the face's centre with its normal. For (0,0,-10), (1,0,-10) and (0,1,-10) the normal is
    // (0,0,1) and the result -10, a front face. An exactly edge-on face gives 0 and counts as
    // front.
    const float dot = (a[0] + b[0] + c[0]) * third * nrm[0] + (a[1] + b[1] + c[1]) * third * nrm[1] +
                      (a[2] + b[2] + c[2]) * third * nrm[2];
    // The eye is the camera's origin: a front face's normal points at it.
    if (dot <= 0) vis->faceBits[f >> 3] |= uint8_t(1u << (f & 7));
  }
}

void ParallelPEMVFragl::Run(int first, int count, int threadIndex) {
  const MeshVisibility& v = *vis;
  for (int f = first; f < first + count; ++f) {
    const Face& face = v.faces[f];
    if (face.v[0] < 0) continue;
    // A front bit already implies three visible vertices, so only a mesh that doesn't cull has to
    // test them here.
    if (v.culls ? !v.FaceFront(f)
                : !(v.VertexVisible(face.v[0]) && v.VertexVisible(face.v[1]) && v.VertexVisible(face.v[2])))
      continue;
    FragVertex t[3];
    for (int k = 0; k < 3; ++k) {
      const float* s = v.screen + 3 * static_cast<size_t>(face.v[k]);
      t[k].x = static_cast<int32_t>(std::lrint(s[0]));
      t[k].y = static_cast<int32_t>(std::lrint(s[1]));
      t[k].depth = s[2];
    }
    // The thread index keeps workers from writing to each other's lists.
    v.renderer->EmitTriangle(t, 0, FRAG_DEPTH_ONLY, threadIndex);
  }
}
