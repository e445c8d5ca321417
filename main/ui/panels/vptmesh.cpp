// Viewport mesh drawing and hit testing: see the header.
#include "ui/panels/vptmesh.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "camview/camwire.h"
#include "camview/fragrender.h"
#include "camview/meshhit.h"
#include "camview/meshsource.h"
#include "camview/meshvtx.h"
#include "camview/camwirehit.h"
#include "core/cpufeatures.h"
#include "image/vtxbatch64.h"
#include "platform/dc.h"
#include "platform/draw.h"
#include "platform/gdi.h"
#include "ui/prefcolors.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/prefids.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/thing.h"
#include "tracker/access/linepick.h"
#include "ui/panels/map3dvpt.h"
#include "ui/panels/viewport.h"

namespace {

// Vertices per batch. The transforms work on all 64 lanes whatever the real count, so each array
// handed to them needs this length.
constexpr int kBatch = 64;
constexpr int kSelectedMesh = 21;  // colour "Selected Mesh"
constexpr int kSlotInts = 8;       // 32-byte result slots

// Bit i sits in byte i / 8, lowest bit first: face 10 is bit 2 of byte 1.
inline bool Bit(const uint8_t* bits, int i) { return bits[i >> 3] >> (i & 7) & 1; }
inline POINT At(const int32_t* screen, int v) { return POINT{screen[2 * v], screen[2 * v + 1]}; }

// The arrays of one call, 64-byte aligned and sized in whole batches.
struct VptWork {
  VptWork() = default;
  // The struct owns its three buffers; a copy would free them a second time.
  VptWork(const VptWork&) = delete;
  VptWork& operator=(const VptWork&) = delete;
  ~VptWork() {
    MeshFree(viewSpace);
    MeshFree(screen);
    MeshFree(visBits);
  }
  SolidMeshSource mesh;
  float* viewSpace = nullptr;
  void* screen = nullptr;
  uint8_t* visBits = nullptr;  // only when back faces are culled
};

// Loads the mesh, runs the vertex stage and, when back faces are hidden,
// the face check.
bool Prepare(QilI* s, int mesh, int frame, const VptProjection& proj, bool floatOutput, VptWork* w) {
  if (!LoadSolidMesh(s, mesh, frame, &w->mesh)) return false;
  const SolidMeshSource& m = w->mesh;
  // The capacity, not the vertex count, sizes both buffers: 16 bytes hold four view-space floats,
  // 8 bytes one screen pair of floats or int32s.
  const int cap = MeshVertexCapacity(m.vertexCount);
  w->viewSpace = static_cast<float*>(MeshAlloc(16 * static_cast<size_t>(cap)));
  w->screen = MeshAlloc(8 * static_cast<size_t>(cap));
  ParallelVMeshVertex vtx;
  vtx.dverts = m.vertexCount ? m.vertices.data() : nullptr;
  vtx.kx = proj.kx, vtx.ky = proj.ky, vtx.ox = proj.ox, vtx.oy = proj.oy;
  Transform t;
  // World comes first and view second, since points are row vectors. The result takes mesh
  // coordinates straight to view axes.
  XformMul(&t, &m.world, &proj.view);
  // Both precisions are filled because ParallelVMeshVertex::Run chooses between them later.
  for (int i = 0; i < 12; ++i) {
    vtx.xformD[i] = t.m[i];
    vtx.xformF[i] = static_cast<float>(t.m[i]);
  }
  vtx.viewSpace = w->viewSpace;
  vtx.screen = w->screen;
  vtx.floatOutput = floatOutput;
  vtx.cityModels = TheWFPrefs ? PrefInt(PrefId::CityModels) != 0 : 0;
  RunMeshVertexTask(&vtx, m.vertexCount);
  // A null visBits means every face is shown; the users of the bits test for null before reading
  // them.
  if (m.backFace) return true;
  // One bit per face, rounded up to bytes: 10 faces take 2. The face check only ORs bits in, so
  // hidden faces depend on the buffer starting at zero.
  w->visBits = static_cast<uint8_t*>(MeshAlloc((static_cast<size_t>(m.faceCount) + 7) / 8));
  ParallelVFaceCheck check;
  check.faces = m.faces;
  check.visBits = w->visBits;
  check.viewSpace = w->viewSpace;
  // Faces with a dot product of zero or less are kept. With no x or y part, -1 keeps normals whose
  // view z is zero or positive, and 1 keeps the opposite side.
  check.direction[2] = m.invertNormal ? 1.0f : -1.0f;
  RunMeshFaceTask(&check, m.faceCount, 8);
  return true;
}

// The selection colour or the display colour, 0x00BBGGRR.
uint32_t MeshColour(const SolidMeshSource& m) {
  return m.selected ? static_cast<uint32_t>(PrefColor(kSelectedMesh)) & 0xFFFFFF : m.displayColor;
}

int SmallDotSize(QilI* s) {
  // An unset or zero size means 1; fractions are cut off, so 2.7 gives 2. BigDotSize rounds
  // instead and falls back to 5.
  const double v = s->GetDouble(A_SCENE, ScnF::PerspSmallVertexSize);
  return v == 0 ? 1 : static_cast<int>(v);
}

int BigDotSize(QilI* s) {
  const double v = s->GetDouble(A_SCENE, ScnF::PerspMeshVertexSize);
  return v == 0 ? 5 : static_cast<int>(std::lround(v));
}

// The selected vertices of the edited mesh, indices checked; empty for any
// other mesh.
std::vector<int32_t> EditedSelection(QilI* s, int mesh, int vertexCount) {
  std::vector<int32_t> out;
  if (s->GetInt(A_SCENE, ScnF::EditMesh) != mesh) return out;
  if (s->GetSafeType(A_MESH, mesh, MeshF::SelVertices) != DT_LIS) return out;
  for (int i = 0, n = s->GetCount(A_MESH, mesh, MeshF::SelVertices); i < n; ++i) {
    const int v = s->GetInt(A_MESH, mesh, MeshF::SelVertices, i);
    // Callers index the screen array with these values directly, and OpenGL reads them as
    // unsigned, so a negative or too large index must not get through.
    if (v >= 0 && v < vertexCount) out.push_back(v);
  }
  return out;
}

const uint32_t* VertexColours(const SolidMeshSource& m) {
  // Null makes callers fall back to one colour, so a selected mesh shows all its vertices in the
  // selection colour even when it has colours of its own.
  return m.selected ? nullptr : reinterpret_cast<const uint32_t*>(m.vertexColors);
}

int AnySlot(const std::vector<int32_t>& slots) {
  // Only the first int of each slot carries a worker's flag; the rest is spacing.
  for (size_t i = 0; i < slots.size(); i += kSlotInts)
    if (slots[i]) return 1;
  return 0;
}

// "Selected Mesh" from the OpenGL colour table.
GLPrefColor SelectedMeshGL() {
  // The table may not have been built yet, so it is refreshed once; if it is still too short,
  // white is used.
  if (GLPrefColorCount() <= kSelectedMesh) UpdateGLColorTable();
  if (GLPrefColorCount() > kSelectedMesh) return GLPrefColors()[kSelectedMesh];
  return GLPrefColor{1, 1, 1};
}

void DCDot(HDC dc, POINT p) {
  // The line has no length, so the dot's size comes entirely from the width of the selected pen.
  MoveToEx(dc, p.x, p.y, nullptr);
  LineTo(dc, p.x, p.y);
}

}  // namespace

// Folds zoom and centre into pixel = o + k · view. With width 801, zoom 2 and centre 10, ox is 400
// - 20 = 380, and a point at 15 lands on 380 + 30 = 410, ten pixels right of the middle. ky is
// negative because pixel rows grow downwards.
VptProjection VptProjectionOf(const Viewport* v) {
  VptProjection p;
  const double k = v->zoom;
  p.kx = static_cast<float>(k);
  p.ky = static_cast<float>(-k);
  p.ox = static_cast<float>((v->clientWidth >> 1) - k * v->centre[0]);
  p.oy = static_cast<float>((v->clientHeight >> 1) + k * v->centre[1]);
  // Rows of the orientation are the view axes; as a Transform, the image of
  // world axis i is column i.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) p.view.m[3 * i + j] = v->orient.r[j][i];
  for (int j = 0; j < 3; ++j) p.view.m[9 + j] = v->orient.t[j];
  return p;
}

void VptTransformBatchDPlain(const double m[12], const double* px, const double* py,
                             const double* pz, double* x, double* y, double* z) {
  double* out[3] = {x, y, z};
  // Column c of the matrix gives output axis c, and the last row is the translation. The brackets
  // fix the order of the additions; another order can change the last bits of the result.
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < kBatch; ++i) out[c][i] = ((px[i] * m[c] + py[i] * m[3 + c]) + pz[i] * m[6 + c]) + m[9 + c];
}

void VptTransformBatchD(const double m[12], const double* px, const double* py, const double* pz,
                        double* x, double* y, double* z) {
  // Chosen at run time, because AVX instructions fault on a processor without them. Both routes
  // take full batches of 64.
  if (ProcessorFeatures() & PF_AVX) return VptTransformBatchDAVX(m, px, py, pz, x, y, z);
  VptTransformBatchDPlain(m, px, py, pz, x, y, z);
}

// Transforms vertices first..first+count-1 and writes view space and screen at their absolute
// indices, so workers with separate ranges never write the same element.
void ParallelVMeshVertex::Run(int first, int count, int) {
  alignas(32) float fx[kBatch], fy[kBatch], fz[kBatch], x[kBatch], y[kBatch], z[kBatch];
  alignas(32) double ex[kBatch], ey[kBatch], ez[kBatch];
  VtxBatch64 batch;
  batch.Setup();
  for (int b = first; b < first + count; b += kBatch) {
    const int n = std::min(kBatch, first + count - b);
    // The double route is taken only for city models without float vertices. A float near
    // 1,000,000 moves in steps of 1/16, so coordinates that large must be transformed before they
    // are narrowed.
    if (fverts || !cityModels) {
      for (int i = 0; i < kBatch; ++i) {
        // Lanes past the end repeat the last vertex. In a run of 70 vertices from 0, the second
        // batch has n = 6 and lanes 6 to 63 read vertex 69, never beyond the array.
        const size_t v = static_cast<size_t>(b + std::min(i, n - 1)) * 3;
        fx[i] = fverts ? fverts[v] : static_cast<float>(dverts[v]);
        fy[i] = fverts ? fverts[v + 1] : static_cast<float>(dverts[v + 1]);
        fz[i] = fverts ? fverts[v + 2] : static_cast<float>(dverts[v + 2]);
      }
      MeshTransformBatch(xformF, fx, fy, fz, x, y, z);
    } else {
      batch.SetCount(n);
      VtxBatch64::LoadDoubles(&batch, dverts + 3 * static_cast<size_t>(b));
      double *dx = batch.x.Data(), *dy = batch.y.Data(), *dz = batch.z.Data();
      // Lanes past n repeat the last vertex: the transform reads all 64.
      for (int i = n; i < kBatch; ++i) dx[i] = dx[n - 1], dy[i] = dy[n - 1], dz[i] = dz[n - 1];
      VptTransformBatchD(xformD, dx, dy, dz, ex, ey, ez);
      for (int i = 0; i < kBatch; ++i) {
        x[i] = static_cast<float>(ex[i]);
        y[i] = static_cast<float>(ey[i]);
        z[i] = static_cast<float>(ez[i]);
      }
    }
    // Only the n real lanes are stored; the padding is dropped here.
    for (int i = 0; i < n; ++i) {
      const size_t v = static_cast<size_t>(b + i);
      float* vs = viewSpace + 4 * v;
      vs[0] = x[i], vs[1] = y[i], vs[2] = z[i], vs[3] = 0;
      const float sx = ox + kx * x[i], sy = oy + ky * y[i];
      // Both formats take two 4-byte values per vertex, so one buffer serves either. The caller
      // must read it as the type it asked for.
      if (floatOutput) {
        static_cast<float*>(screen)[2 * v] = sx;
        static_cast<float*>(screen)[2 * v + 1] = sy;
      } else {
        // Rounded to nearest; a pixel outside int32 becomes INT32_MIN, which
        // the renderer and the clipped pens leave out.
        static_cast<int32_t*>(screen)[2 * v] = std::fabs(sx) < 2147483520.0f ? static_cast<int32_t>(std::nearbyint(sx)) : INT32_MIN;
        // The limit is the largest float below 2^31; casting anything beyond int32 is undefined. A
        // NaN fails the comparison too and also becomes INT32_MIN.
        static_cast<int32_t*>(screen)[2 * v + 1] = std::fabs(sy) < 2147483520.0f ? static_cast<int32_t>(std::nearbyint(sy)) : INT32_MIN;
      }
    }
  }
}

void ParallelVFaceCheck::Run(int first, int count, int) {
  for (int i = first; i < first + count; ++i) {
    const Face& f = faces[i];
    const float* a = viewSpace + 4 * static_cast<size_t>(f.v[0]);
    const float* b = viewSpace + 4 * static_cast<size_t>(f.v[1]);
    const float* c = viewSpace + 4 * static_cast<size_t>(f.v[2]);
    const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                        e1[0] * e2[1] - e1[1] * e2[0]};
    // Only the sign matters, so the normal is left unnormalised. Corners (0,0), (1,0), (0,1) give
    // n = (0, 0, 1) and, with direction z = -1, d = -1: visible. A face without area gives 0 and
    // is kept.
    const float d = n[0] * direction[0] + n[1] * direction[1] + n[2] * direction[2];
    // Quanta cover whole bytes of the bit set (RunMeshFaceTask), so the
    // plain OR loses no other worker's bit.
    if (d <= 0) visBits[i >> 3] |= static_cast<uint8_t>(1u << (i & 7));
  }
}

void ParallelVWFragl::Run(int first, int count, int thread) {
  for (int i = first; i < first + count; ++i) {
    if (visBits && !Bit(visBits, i)) continue;
    const Face& f = faces[i];
    for (int e = 0; e < 3; ++e) {
      // Flag bit e stands for the edge from corner e to the next one, corner 2 going back to 0.
      // Flags of 5 draw edges 0-1 and 2-0.
      if (!(f.flags >> e & 1)) continue;
      const POINT a = At(screen, f.v[e]), b = At(screen, f.v[(e + 1) % 3]);
      renderer->EmitFlatLine(FragFlatVertex{a.x, a.y}, FragFlatVertex{b.x, b.y}, colour,
                             FRAG_NO_DEPTH, thread);
    }
  }
}

void ParallelVWVtxFragl::Run(int first, int count, int thread) {
  for (int i = first; i < first + count; ++i) {
    // With an index list, i counts list entries and the vertex comes from the list. Vertex colours
    // then do not apply and the single colour is used.
    const int v = indices ? indices[i] : i;
    const uint32_t c = !indices && vertexColours ? vertexColours[v] : colour;
    const POINT p = At(screen, v);
    renderer->EmitFlatPoint(FragFlatVertex{p.x, p.y}, dotSize, c, FRAG_NO_DEPTH, thread);
  }
}

void ParallelVHitTest::Run(int first, int count, int thread) {
  int hit = 0;
  // One hit settles the answer, so the loop ends early.
  for (int i = first; i < first + count && !hit; ++i) {
    if (visBits && !Bit(visBits, i)) continue;
    const Face& f = faces[i];
    for (int e = 0; e < 3; ++e)
      if (f.flags >> e & 1) hit |= PointNearSegment(At(screen, f.v[e]), At(screen, f.v[(e + 1) % 3]), point);
  }
  // A worker can run several ranges, so the flag is ORed in; a plain store could wipe out an
  // earlier hit. Worker 2 writes to results[16].
  results[kSlotInts * thread] |= hit;
}

void ParallelVVtxHitTest::Run(int first, int count, int thread) {
  int hit = 0;
  for (int i = first; i < first + count && !hit; ++i) {
    // The subtraction is done in 64 bits because an off-range coordinate is INT32_MIN and would
    // overflow int32.
    const int64_t dx = static_cast<int64_t>(screen[2 * i]) - point.x;
    const int64_t dy = static_cast<int64_t>(screen[2 * i + 1]) - point.y;
    // The comparison is strict: a tolerance of 5 accepts offsets up to 4 pixels on each axis.
    hit = std::llabs(dx) < tolerance && std::llabs(dy) < tolerance;
  }
  results[kSlotInts * thread] |= hit;
}

// Draws in three layers: edges, vertex dots, then the edited mesh's selected vertices. Each layer
// goes through RenderAll before the next is emitted, so later ones end up on top without depth.
void DrawViewportMeshSoftware(QilI* s, int mesh, int frame, Map3DVpt* map, FragRenderer* r) {
  VptWork w;
  if (!Prepare(s, mesh, frame, VptProjectionOf(map->view), false, &w)) return;
  const SolidMeshSource& m = w.mesh;
  const auto* screen = static_cast<const int32_t*>(w.screen);
  const uint32_t colour = MeshColour(m) | 0xFF000000u;
  // Workers emit under their own thread number, so the pool is used only when the renderer has a
  // list set for each of them. Otherwise the whole range runs here as thread 0.
  const bool pooled = r->ListSetCount() >= MeshWorkerCount();
  ParallelVWFragl lines;
  lines.renderer = r;
  lines.faces = m.faces;
  lines.visBits = w.visBits;
  lines.screen = screen;
  lines.colour = colour;
  // Quanta of 4 faces are fine here, unlike in the face check, because this task only reads the
  // visibility bits.
  if (pooled) RunMeshFaceTask(&lines, m.faceCount, 4);
  else lines.Run(0, m.faceCount, 0);
  r->RenderAll();
  if (m.showVertices) {
    ParallelVWVtxFragl dots;
    dots.renderer = r;
    dots.vertexColours = VertexColours(m);
    dots.screen = screen;
    dots.colour = colour;
    dots.dotSize = SmallDotSize(s);
    if (pooled) RunMeshVertexTask(&dots, m.vertexCount);
    else dots.Run(0, m.vertexCount, 0);
    r->RenderAll();
  }
  const std::vector<int32_t> sel = EditedSelection(s, mesh, m.vertexCount);
  if (sel.empty()) return;
  ParallelVWVtxFragl big;
  big.renderer = r;
  big.screen = screen;
  big.colour = (static_cast<uint32_t>(PrefColor(kSelectedMesh)) & 0xFFFFFF) | 0xFF000000u;
  big.dotSize = BigDotSize(s);
  // Points into sel, which must stay alive and unchanged until the task has run.
  big.indices = sel.data();
  const int n = static_cast<int>(sel.size());
  // Up to 64 vertices fill a single batch, so there is nothing to share out; the pool starts to
  // matter at 65.
  if (pooled && n >= 65) RunMeshVertexTask(&big, n);
  else big.Run(0, n, 0);
  r->RenderAll();
}

void DrawViewportMeshGDI(QilI* s, int mesh, int frame, HDC dc, Map3DVpt* map) {
  VptWork w;
  if (!Prepare(s, mesh, frame, VptProjectionOf(map->view), false, &w)) return;
  const SolidMeshSource& m = w.mesh;
  const auto* screen = static_cast<const int32_t*>(w.screen);
  const COLORREF colour = MeshColour(m);
  HPEN pen = CreatePen(PS_SOLID, 0, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  constexpr double kLimit = 1 << 22;  // inside the context's 24.8 fixed point
  for (int i = 0; i < m.faceCount; ++i) {
    if (w.visBits && !Bit(w.visBits, i)) continue;
    const Face& f = m.faces[i];
    for (int e = 0; e < 3; ++e) {
      if (!(f.flags >> e & 1)) continue;
      const POINT a = At(screen, f.v[e]), b = At(screen, f.v[(e + 1) % 3]);
      double ax = a.x, ay = a.y, bx = b.x, by = b.y;
      // Both ends are moved onto the limit square where the line crosses it; a line wholly outside
      // is skipped. Doubles keep the slope until the final rounding.
      if (!ClipSegmentToSquare(kLimit, &ax, &ay, &bx, &by)) continue;
      MoveToEx(dc, static_cast<int>(std::lround(ax)), static_cast<int>(std::lround(ay)), nullptr);
      LineTo(dc, static_cast<int>(std::lround(bx)), static_cast<int>(std::lround(by)));
    }
  }
  // The old pen goes back first, since GDI does not delete a pen that is still selected into a
  // context.
  SelectObject(dc, old);
  DeleteObject(pen);
  auto inside = [&](POINT p) { return std::abs(p.x) < kLimit && std::abs(p.y) < kLimit; };
  if (m.showVertices) {
    const int width = SmallDotSize(s) + 1;
    const uint32_t* colours = VertexColours(m);
    // Either this one pen serves all dots, or each vertex gets its own below; exactly one of the
    // two is used for a given mesh.
    HPEN shared = colours ? nullptr : CreatePen(PS_SOLID, width, colour);
    for (int i = 0; i < m.vertexCount; ++i) {
      if (!inside(At(screen, i))) continue;
      HPEN own = colours ? CreatePen(PS_SOLID, width, colours[i] & 0xFFFFFF) : nullptr;
      HGDIOBJ prev = SelectObject(dc, own ? own : shared);
      DCDot(dc, At(screen, i));
      SelectObject(dc, prev);
      if (own) DeleteObject(own);
    }
    if (shared) DeleteObject(shared);
  }
  const std::vector<int32_t> sel = EditedSelection(s, mesh, m.vertexCount);
  if (sel.empty()) return;
  HPEN big = CreatePen(PS_SOLID, BigDotSize(s) + 1, static_cast<COLORREF>(PrefColor(kSelectedMesh)) & 0xFFFFFF);
  HGDIOBJ prev = SelectObject(dc, big);
  for (int v : sel)
    if (inside(At(screen, v))) DCDot(dc, At(screen, v));
  SelectObject(dc, prev);
  DeleteObject(big);
}

void DrawViewportMeshGL(Viewport* view, int mesh, int frame, float backingScale) {
  QilI* s = view->qi;
  VptWork w;
  // Asks for float screen coordinates, so OpenGL receives positions that are not rounded to
  // pixels.
  if (!Prepare(s, mesh, frame, VptProjectionOf(view), true, &w)) return;
  const SolidMeshSource& m = w.mesh;
  // Selection is taken from the current selection item here, not from the mesh's own flag as in
  // the other two drawing routes. The pointer owns the returned item.
  std::unique_ptr<Thing> item(GetSelectionThing(s));
  const bool selected = item && item->GetMesh() == mesh;
  const GLPrefColor selColour = SelectedMeshGL();
  const uint32_t c = m.displayColor;
  // The word is 0x00BBGGRR, so the low byte is red: 0x0000FF gives (1, 0, 0).
  const float rgb[3] = {static_cast<float>(c & 255) / 255.0f, static_cast<float>(c >> 8 & 255) / 255.0f,
                        static_cast<float>(c >> 16 & 255) / 255.0f};
  glColor3fv(selected ? &selColour.red : rgb);
  // OpenGL keeps only the pointer and reads the pairs during the draw calls, so w has to outlive
  // them.
  glVertexPointer(2, GL_FLOAT, 0, w.screen);
  glEnableClientState(GL_VERTEX_ARRAY);
  ForEachWireBatch(m.faces, m.faceCount, m.vertexCount, w.visBits, nullptr,
                   [](const void* indices, int count, bool wide) {
                     glDrawElements(GL_LINES, count, wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, indices);
                   });
  if (m.showVertices) {
    const bool colours = !selected && m.vertexColors;
    if (colours) {
      // Stride 4 with three components: red, green and blue are read and the fourth byte of each
      // vertex is skipped.
      glColorPointer(3, GL_UNSIGNED_BYTE, 4, m.vertexColors);
      glEnableClientState(GL_COLOR_ARRAY);
    }
    glPointSize(static_cast<float>(SmallDotSize(s)) * backingScale);
    glDrawArrays(GL_POINTS, 0, m.vertexCount);
    glPointSize(backingScale);
    if (colours) glDisableClientState(GL_COLOR_ARRAY);
  }
  const std::vector<int32_t> sel = EditedSelection(s, mesh, m.vertexCount);
  if (!sel.empty()) {
    // The colour must be set again, because drawing with a colour array leaves OpenGL's current
    // colour undefined.
    glColor3fv(&selColour.red);
    glPointSize(static_cast<float>(BigDotSize(s)) * backingScale);
    glDrawElements(GL_POINTS, static_cast<GLsizei>(sel.size()), GL_UNSIGNED_INT, sel.data());
    glPointSize(backingScale);
  }
  // The array points into w, which is freed on return; left enabled, a later draw could read freed
  // memory.
  glDisableClientState(GL_VERTEX_ARRAY);
}

// Works in two stages: a cheap test against the projected bounding box, then the full vertex and
// face work only when the point is near it. Returns 1 on a hit, otherwise 0, also when the mesh
// cannot be loaded.
int HitTestViewportMesh(QilI* s, int mesh, int frame, POINT point, Map3DVpt* map) {
  SolidMeshSource probe;
  if (!LoadSolidMesh(s, mesh, frame, &probe)) return 0;
  double lo[3], hi[3];
  // The stored box describes the mesh only while nothing deforms or replaces its vertices;
  // otherwise the box is computed from the vertex cache.
  if (!probe.hasVertexCache && !probe.deformed) {
    for (int a = 0; a < 3; ++a) {
      // A low end above the high end marks an empty box, which cannot be hit. This must be checked
      // before scaling, which can swap the ends itself.
      if (probe.boxLow[a] > probe.boxHigh[a]) return 0;
      lo[a] = probe.boxLow[a] * probe.scale[a], hi[a] = probe.boxHigh[a] * probe.scale[a];
      // A negative scale turns the ends round: -1..2 times -2 gives 2..-4, put back as -4..2.
      if (lo[a] > hi[a]) std::swap(lo[a], hi[a]);
    }
  } else if (!SolidMeshCacheBox(probe, lo, hi)) {
    return 0;
  }
  ObjRef none{-1};
  map->Setup(&probe.world, frame, &none);
  // Starts inside out, so the first projected corner sets all four sides. If no corner projects,
  // the test below rejects any ordinary point.
  int64_t x0 = 1 << 30, y0 = 1 << 30, x1 = -(1 << 30), y1 = -(1 << 30);
  for (int k = 0; k < 8; ++k) {
    // The bits of k choose the low or high end per axis: corner 5 is high x, low y, high z.
    const double c[3] = {k & 1 ? hi[0] : lo[0], k & 2 ? hi[1] : lo[1], k & 4 ? hi[2] : lo[2]};
    Map3DPixel px;
    if (!map->ProjectPoint(c, &px, nullptr)) continue;
    x0 = std::min<int64_t>(x0, px.x), x1 = std::max<int64_t>(x1, px.x);
    y0 = std::min<int64_t>(y0, px.y), y1 = std::max<int64_t>(y1, px.y);
  }
  // Leaves a margin of 6 pixels round the box: for 100..200, x from 94 to 205 goes on to the exact
  // test.
  if (point.x < x0 - 6 || point.x >= x1 + 6 || point.y < y0 - 6 || point.y >= y1 + 6) return 0;

  VptWork w;
  if (!Prepare(s, mesh, frame, VptProjectionOf(map->view), false, &w)) return 0;
  const SolidMeshSource& m = w.mesh;
  const auto* screen = static_cast<const int32_t*>(w.screen);
  // One zeroed slot per worker, so no two threads write the same int.
  std::vector<int32_t> slots(static_cast<size_t>(kSlotInts) * MeshWorkerCount(), 0);
  // When vertices are shown, they alone decide the hit and edges are not tested. Vertices of
  // culled faces count too, as this task does not look at the visibility bits.
  if (m.showVertices) {
    ParallelVVtxHitTest vtx;
    vtx.screen = screen;
    vtx.point = point;
    vtx.tolerance = CurrentLineHitTolerance();
    vtx.results = slots.data();
    RunMeshVertexTask(&vtx, m.vertexCount);
    return AnySlot(slots);
  }
  CurrentLineHitTolerance();
  ParallelVHitTest edges;
  edges.faces = m.faces;
  edges.visBits = w.visBits;
  edges.screen = screen;
  edges.point = point;
  edges.results = slots.data();
  RunMeshFaceTask(&edges, m.faceCount, 8);
  return AnySlot(slots);
}
