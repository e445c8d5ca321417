// Camera-view mesh wireframes: see the header.
#include "camview/camwire.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "camview/camgl.h"
#include "camview/camview.h"
#include "camview/fragrender.h"
#include "camview/map3d.h"
#include "camview/meshdc.h"
#include "camview/meshvtx.h"
#include "platform/dc.h"
#include "platform/draw.h"
#include "platform/gdi.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

// Bits are packed eight to a byte, lowest bit first: index 10 is bit 2 of byte 1.
inline bool Bit(const uint8_t* bits, int i) { return bits[i >> 3] >> (i & 7) & 1; }

// Front bits take precedence, since the face check has already required three visible vertices
// before setting one. With both arrays null the face is drawn.
inline bool FaceDrawn(const Face& f, int i, const uint8_t* frontBits, const uint8_t* visBits) {
  if (frontBits) return Bit(frontBits, i);
  if (!visBits) return true;
  return Bit(visBits, f.v[0]) && Bit(visBits, f.v[1]) && Bit(visBits, f.v[2]);
}

inline FragFlatVertex ScreenAt(const int32_t* screen, int v) {
  return FragFlatVertex{screen[2 * v], screen[2 * v + 1]};
}

}  // namespace

// perspSmallVertexSize as an integer, 1 for 0.
int CamSmallDotSize(QilI* s) {
  // The cast drops the fraction, so 2.7 gives 2.
  const double size = s->GetDouble(A_SCENE, ScnF::PerspSmallVertexSize);
  return size == 0 ? 1 : static_cast<int>(size);
}

// Per-vertex colours: only for a mesh that is not selected.
const uint32_t* CamVertexColours(const SolidMeshSource& m) {
  return m.selected ? nullptr : reinterpret_cast<const uint32_t*>(m.vertexColors);
}

// Clips in doubles before rounding, so a far-off vertex shortens the line along its own direction
// instead of bending it, as clamping each coordinate would.
void CamDCLine(HDC dc, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  double ax = x0, ay = y0, bx = x1, by = y1;
  if (!ClipSegmentToSquare(kCamDCLimit, &ax, &ay, &bx, &by)) return;
  MoveToEx(dc, static_cast<int>(std::lround(ax)), static_cast<int>(std::lround(ay)), nullptr);
  LineTo(dc, static_cast<int>(std::lround(bx)), static_cast<int>(std::lround(by)));
}

// A dot has no length to clip, so one whose centre lies beyond the limit is dropped whole.
void CamDCDot(HDC dc, int32_t x, int32_t y) {
  if (std::fabs(static_cast<double>(x)) > kCamDCLimit || std::fabs(static_cast<double>(y)) > kCamDCLimit)
    return;
  MoveToEx(dc, x, y, nullptr);
  LineTo(dc, x, y);
}

// With per-vertex colours each dot gets a pen of its own and `colour` is ignored; otherwise one
// pen serves all dots.
void CamDCVertexDots(HDC dc, const int32_t* screen, int count, const std::function<bool(int)>& visible,
                     const uint32_t* colours, COLORREF colour, int width) {
  HPEN shared = colours ? nullptr : CreatePen(PS_SOLID, width, colour);
  for (int i = 0; i < count; ++i) {
    if (!visible(i)) continue;
    // A COLORREF keeps red, green and blue in its low 24 bits; the mask clears whatever the stored
    // colour has in its top byte.
    HPEN own = colours ? CreatePen(PS_SOLID, width, colours[i] & 0xFFFFFF) : nullptr;
    HGDIOBJ prev = SelectObject(dc, own ? own : shared);
    CamDCDot(dc, screen[2 * i], screen[2 * i + 1]);
    // The pen must be out of the device context before it is deleted, as GDI does not delete a
    // selected one.
    SelectObject(dc, prev);
    if (own) DeleteObject(own);
  }
  if (shared) DeleteObject(shared);
}

// Eight faces share a byte of frontBits and the update is a plain read-modify-write, so two
// workers must not hold faces of the same byte at once. Bits are set here but not cleared, so the
// array has to start at zero.
void ParallelCFaceCheck::Run(int first, int count, int) {
  for (int i = first; i < first + count; ++i) {
    const Face& f = faces[i];
    if (!Bit(visBits, f.v[0]) || !Bit(visBits, f.v[1]) || !Bit(visBits, f.v[2])) continue;
    const float* a = camSpace + 4 * static_cast<size_t>(f.v[0]);
    const float* b = camSpace + 4 * static_cast<size_t>(f.v[1]);
    const float* c = camSpace + 4 * static_cast<size_t>(f.v[2]);
    const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                  e1[0] * e2[1] - e1[1] * e2[0]};
    if (invert) n[0] = -n[0], n[1] = -n[1], n[2] = -n[2];
    float d = 0;
    // In camera space the eye is the origin, so the centroid is also the direction of sight to the
    // face; a product with the normal of zero or less means the face looks back at the eye or is
    // edge-on.
    for (int k = 0; k < 3; ++k) d += (a[k] + b[k] + c[k]) * 0.33333334f * n[k];
    // Written as d <= 0 so that a NaN compares false and leaves the bit unset.
    if (d <= 0) frontBits[i >> 3] |= static_cast<uint8_t>(1u << (i & 7));
  }
}

void ParallelCWFragl::Run(int first, int count, int thread) {
  for (int i = first; i < first + count; ++i) {
    const Face& f = faces[i];
    if (!FaceDrawn(f, i, frontBits, visBits)) continue;
    const FragFlatVertex p[3] = {ScreenAt(screen, f.v[0]), ScreenAt(screen, f.v[1]),
                                 ScreenAt(screen, f.v[2])};
    if (widest != 0) {
      // The subtraction is widened to 64 bits because two far-apart int32 positions can overflow
      // their difference. With a limit of 750, a face with corners at x 10 and 990 spans 980 and
      // is skipped.
      const int64_t limit = widest;
      if (std::llabs(static_cast<int64_t>(p[0].x) - p[1].x) > limit ||
          std::llabs(static_cast<int64_t>(p[1].x) - p[2].x) > limit ||
          std::llabs(static_cast<int64_t>(p[2].x) - p[0].x) > limit)
        continue;
    }
    // Flag bit e belongs to the edge from corner e to the next; for e = 2 the modulo leads back to
    // corner 0.
    for (int e = 0; e < 3; ++e)
      if (f.flags >> e & 1) renderer->EmitFlatLine(p[e], p[(e + 1) % 3], colour, FRAG_NO_DEPTH, thread);
  }
}

void ParallelCWVtxFragl::Run(int first, int count, int thread) {
  for (int i = first; i < first + count; ++i) {
    if (!Bit(visBits, i)) continue;
    const uint32_t c = vertexColours ? vertexColours[i] : colour;
    renderer->EmitFlatPoint(ScreenAt(screen, i), dotSize, c, FRAG_NO_DEPTH, thread);
  }
}

// The order matters: loading supplies the faces and vertices, vertexMode selects the format the
// projection writes, and the face check reads the visibility bits and camera-space positions the
// projection leaves.
bool ProjectCamMeshWire(QilI* s, int mesh, int frame, Map3D* map, int vertexMode,
                        MeshProjection* w) {
  if (!LoadSolidMesh(s, mesh, frame, &w->mesh)) return false;
  w->vertexMode = vertexMode;
  if (!ProjectSolidMeshVertices(s, frame, map, kSolidNoColour, false, w)) return false;
  if (w->frontBits) RunCamFaceCheck(w);
  return true;
}

void RunCamFaceCheck(MeshProjection* w) {
  ParallelCFaceCheck check;
  check.faces = w->mesh.faces;
  check.frontBits = w->frontBits;
  check.visBits = w->visBits;
  check.camSpace = w->camSpace;
  check.invert = w->mesh.invertNormal;
  RunMeshFaceTask(&check, w->mesh.faceCount, 8);
}

void DrawCamMeshWireFrags(QilI* s, const int* mesh, int frame, Map3D* map, FragRenderer* r,
                          uint32_t alpha) {
  MeshProjection w;
  if (!ProjectCamMeshWire(s, *mesh, frame, map, kMeshVtxInt, &w)) return;
  const SolidMeshSource& m = w.mesh;
  // Valid as int32 pairs because kMeshVtxInt was asked for above; the memory belongs to `w` and
  // lives as long as it does.
  const auto* screen = reinterpret_cast<const int32_t*>(w.projected);
  const uint32_t colour = w.baseColor | alpha;
  // Pool tasks emit into one list set per worker; a renderer made for fewer
  // workers than the pool has is filled on this thread alone.
  const bool pooled = r->ListSetCount() >= MeshWorkerCount();
  ParallelCWFragl lines;
  lines.renderer = r;
  lines.faces = m.faces;
  lines.frontBits = w.frontBits;
  lines.screen = screen;
  lines.visBits = w.visBits;
  lines.colour = colour;
  // For a 1000 pixel wide renderer the limit is 750; the 0 used for other shots turns the test
  // off.
  lines.widest = map->Is360VR() ? (r->Width() * 3) >> 2 : 0;
  if (pooled) RunMeshFaceTask(&lines, m.faceCount, 4);
  else lines.Run(0, m.faceCount, 0);
  // Rendered before the dots are emitted, because neither carries depth and the order of rendering
  // decides what ends on top.
  r->RenderAll();
  if (!m.showVertices) return;
  ParallelCWVtxFragl dots;
  dots.renderer = r;
  dots.vertexColours = CamVertexColours(m);
  dots.screen = screen;
  dots.visBits = w.visBits;
  dots.colour = colour;
  dots.dotSize = CamSmallDotSize(s);
  if (pooled) RunMeshVertexTask(&dots, m.vertexCount);
  else dots.Run(0, m.vertexCount, 0);
  r->RenderAll();
}

void DrawCamMeshWireDC(QilI* s, const int* mesh, int frame, HDC dc, Map3D* map) {
  MeshProjection w;
  if (!ProjectCamMeshWire(s, *mesh, frame, map, kMeshVtxInt, &w)) return;
  const SolidMeshSource& m = w.mesh;
  const auto* screen = reinterpret_cast<const int32_t*>(w.projected);
  const COLORREF colour = w.baseColor & 0xFFFFFF;
  // Width 0 gives a GDI pen one pixel wide whatever the context's transform.
  HPEN pen = CreatePen(PS_SOLID, 0, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  for (int i = 0; i < m.faceCount; ++i) {
    const Face& f = m.faces[i];
    if (!FaceDrawn(f, i, w.frontBits, w.visBits)) continue;
    for (int e = 0; e < 3; ++e) {
      if (!(f.flags >> e & 1)) continue;
      const int a = f.v[e], b = f.v[(e + 1) % 3];
      CamDCLine(dc, screen[2 * a], screen[2 * a + 1], screen[2 * b], screen[2 * b + 1]);
    }
  }
  SelectObject(dc, old);
  DeleteObject(pen);
  if (!m.showVertices) return;
  // The dots select pens of their own, so the line pen can already be gone here.
  CamDCVertexDots(dc, screen, m.vertexCount, [&](int i) { return Bit(w.visBits, i); }, CamVertexColours(m),
                  colour, CamSmallDotSize(s) + 1);
}

void ForEachWireBatch(const Face* faces, int faceCount, int vertexCount, const uint8_t* frontBits,
                      const uint8_t* visBits,
                      const std::function<void(const void*, int, bool)>& draw) {
  const bool wide = vertexCount > 65535;
  // A face adds at most six indices and the count stays even, so after the flush test at most 4088
  // are pending and the next face brings them to 4094, within 4096. Smaller meshes need no more
  // than six per face: 10 faces take 60.
  const size_t capacity = std::min<size_t>(6 * static_cast<size_t>(faceCount), 4096);
  std::vector<uint16_t> narrow(wide ? 0 : capacity);
  std::vector<uint32_t> broad(wide ? capacity : 0);
  int pending = 0;
  // The buffer is refilled from the start after each call, so `draw` must be done with the indices
  // when it returns. It is not called for an empty batch.
  auto flush = [&] {
    if (pending) draw(wide ? static_cast<const void*>(broad.data()) : narrow.data(), pending, wide);
    pending = 0;
  };
  for (int i = 0; i < faceCount; ++i) {
    const Face& f = faces[i];
    if (!FaceDrawn(f, i, frontBits, visBits)) continue;
    for (int e = 0; e < 3; ++e) {
      if (!(f.flags >> e & 1)) continue;
      for (int v : {f.v[e], f.v[(e + 1) % 3]}) {
        if (wide) broad[pending++] = static_cast<uint32_t>(v);
        else narrow[pending++] = static_cast<uint16_t>(v);
      }
    }
    if (pending >= 4090) flush();
  }
  flush();
}

void ForEachVisibleRun(const uint8_t* visBits, int count,
                       const std::function<void(int, int)>& run) {
  int start = -1;
  // Runs one step past the end, where `vis` is false without reading a bit, so a run reaching the
  // last vertex is closed too. Bits 0,1,1,0,1 give (1, 2) and (4, 1).
  for (int i = 0; i <= count; ++i) {
    const bool vis = i < count && Bit(visBits, i);
    if (vis && start < 0) start = i;
    if (!vis && start >= 0) {
      run(start, i - start);
      start = -1;
    }
  }
}

void DrawCamMeshWireGL(CamView* view, const int* mesh, int frame) {
  Map3DCamView map(view);
  MeshProjection w;
  if (!ProjectCamMeshWire(view->scene, *mesh, frame, &map, kMeshVtxFloat, &w)) return;
  const SolidMeshSource& m = w.mesh;
  const float base = view->gl ? view->gl->lineScale : 1.0f;
  // Red is the low byte of baseColor, so 0x0000FF becomes (1, 0, 0).
  const float rgb[3] = {static_cast<float>(w.baseColor & 255) / 255.0f,
                        static_cast<float>(w.baseColor >> 8 & 255) / 255.0f,
                        static_cast<float>(w.baseColor >> 16 & 255) / 255.0f};
  glColor3fv(rgb);
  // OpenGL gets a pointer, not a copy, and reads the positions at each draw call, so `w` must
  // outlive them all.
  glVertexPointer(2, GL_FLOAT, 0, w.projected);
  glEnableClientState(GL_VERTEX_ARRAY);
  ForEachWireBatch(m.faces, m.faceCount, m.vertexCount, w.frontBits, w.visBits,
                   [](const void* indices, int count, bool wide) {
                     glDrawElements(GL_LINES, count, wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                    indices);
                   });
  if (m.showVertices) {
    const uint32_t* colours = CamVertexColours(m);
    if (colours) {
      // Three components with a stride of 4 bytes: the fourth byte of each stored colour is
      // skipped.
      glColorPointer(3, GL_UNSIGNED_BYTE, 4, colours);
      glEnableClientState(GL_COLOR_ARRAY);
    }
    glPointSize(static_cast<float>(CamSmallDotSize(view->scene)) * base);
    ForEachVisibleRun(w.visBits, m.vertexCount,
                      [](int first, int length) { glDrawArrays(GL_POINTS, first, length); });
    glPointSize(base);
    if (colours) glDisableClientState(GL_COLOR_ARRAY);
  }
  glDisableClientState(GL_VERTEX_ARRAY);
}

// t0 and t1 bound the part of the segment inside the square. With limit 10, (0,0)-(20,0) gets t1 =
// 10/20 = 0.5 from the right side and ends at (10,0). The points are left unchanged when the
// result is false.
bool ClipSegmentToSquare(double limit, double* x0, double* y0, double* x1, double* y1) {
  // Liang-Barsky against -limit <= x, y <= limit.
  double t0 = 0, t1 = 1;
  const double dx = *x1 - *x0, dy = *y1 - *y0;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {*x0 + limit, limit - *x0, *y0 + limit, limit - *y0};
  for (int k = 0; k < 4; ++k) {
    // The segment runs parallel to this side, so it is either wholly beyond it or not limited by
    // it; this also avoids dividing by zero, and lets a zero-length segment inside the square
    // pass.
    if (p[k] == 0) {
      if (q[k] < 0) return false;
      continue;
    }
    const double t = q[k] / p[k];
    if (p[k] < 0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
    if (t0 > t1) return false;
  }
  // The start is saved because both new ends are computed from it and *x0 and *y0 are overwritten
  // first.
  const double ax = *x0, ay = *y0;
  *x0 = ax + t0 * dx;
  *y0 = ay + t0 * dy;
  *x1 = ax + t1 * dx;
  *y1 = ay + t1 * dy;
  return true;
}
