/*
 * Paints one mesh without a depth buffer: faces are sorted by the distance of their centres and
 * filled far to near, so nearer fills cover farther ones. DrawMeshFlatDC sets the mapping up
 * twice, first with the identity so that CameraLights can take the lights from scene to camera
 * coordinates, then with the mesh's world transform so that the vertices land in that same camera
 * space. Culling and shading work on camera coordinates, with the camera at the origin. The pixels
 * computed beside them feed ClipTriangle, the outlines and the vertex dots.
 */
#include "camview/meshflat.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "camview/map3d.h"
#include "camview/meshdc.h"
#include "camview/meshsource.h"
#include "camview/solidmesh.h"
#include "platform/draw.h"
#include "platform/dc.h"
#include "platform/gdi.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

constexpr unsigned kOutlineSolid = 0x100000;

struct FlatLight {
  double v[3];  // unit direction, or position, in camera coordinates
  // When set, v is taken as the direction towards the light; otherwise the face centre is
  // subtracted from v to get it.
  bool directional;
};

double Dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double Length(const double* a) { return std::sqrt(Dot(a, a)); }

// The map must already be set up with an identity object transform at this frame; with a mesh's
// transform in it the lights would move with the mesh.
std::vector<FlatLight> CameraLights(QilI* s, int frame, Map3DCamView* map) {
  std::vector<FlatLight> out;
  for (int l = 0, n = s->GetCount(A_LIGHT); l < n; ++l) {
    Vector v;
    int kind = 0;
    if (!ShownLightVector(s, l, frame, &v, &kind)) continue;
    const double w[3] = {v.x, v.y, v.z};
    FlatLight light{{0, 0, 0}, kind == 1};
    if (light.directional) map->ToCameraDirection(w, light.v);
    else map->ToCamera(w, light.v);
    out.push_back(light);
  }
  return out;
}

// The triangle clipped to the device-context square (Sutherland-Hodgman),
// so that Cairo's fixed point never overflows: up to seven corners.
int ClipTriangle(const int32_t in[3][2], POINT out[7]) {
  // Corners are held as doubles in a flat x, y list, so cut points are not rounded until the end.
  std::vector<double> poly = {double(in[0][0]), double(in[0][1]), double(in[1][0]),
                              double(in[1][1]), double(in[2][0]), double(in[2][1])};
  // Sides 0 and 1 keep x and y at or below the limit, sides 2 and 3 keep them at or above its
  // negative. Each side can add at most one corner to a convex polygon, hence 3 + 4 = 7.
  for (int side = 0; side < 4 && !poly.empty(); ++side) {
    const int axis = side & 1;
    const double sign = side < 2 ? 1 : -1;  // keep sign * p[axis] <= limit
    std::vector<double> next;
    const size_t n = poly.size() / 2;
    for (size_t i = 0; i < n; ++i) {
      const double* a = &poly[2 * i];
      const double* b = &poly[2 * ((i + 1) % n)];
      const bool ina = sign * a[axis] <= kCamDCLimit, inb = sign * b[axis] <= kCamDCLimit;
      if (ina) next.insert(next.end(), {a[0], a[1]});
      if (ina != inb) {
        // One end is inside and the other outside, so the two differ on this axis and the divisor
        // is not zero. From x = 0 to x = 2 * kCamDCLimit, t is 0.5.
        const double t = (sign * kCamDCLimit - a[axis]) / (b[axis] - a[axis]);
        next.insert(next.end(), {a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1])});
      }
    }
    poly.swap(next);
  }
  const int count = static_cast<int>(poly.size() / 2);
  for (int i = 0; i < count && i < 7; ++i)
    out[i] = POINT{static_cast<LONG>(std::lround(poly[2 * i])), static_cast<LONG>(std::lround(poly[2 * i + 1]))};
  // Fewer than three corners enclose no area; 0 tells the caller to skip the face.
  return count < 3 ? 0 : std::min(count, 7);
}

}  // namespace

// Faces at equal distance compare as 0, and qsort promises no particular order among those.
int CompareFaceDistance(const void* a, const void* b) {
  const double da = static_cast<const FlatFaceItem*>(a)->distance;
  const double db = static_cast<const FlatFaceItem*>(b)->distance;
  return da < db ? 1 : da > db ? -1 : 0;
}

// The top byte of the result is 0. For example 0x0A0503 at b = 0.5 gives 5, 2.5 and 1.5, which
// round to 5, 2 and 2: 0x050202.
uint32_t FlatFill(uint32_t colour, double b) {
  uint32_t out = 0;
  for (int k = 0; k < 3; ++k) {
    const double v = std::nearbyint(b * static_cast<double>(colour >> (8 * k) & 255));
    out |= (static_cast<uint32_t>(static_cast<int64_t>(v)) & 255u) << (8 * k);
  }
  return out;
}

void DrawMeshFlatDC(QilI* s, const int* mesh, int frame, HDC dc, Map3DCamView* map) {
  const Transform identity{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  ObjRef camera{-1};
  map->Setup(&identity, frame, &camera);
  const std::vector<FlatLight> lights = CameraLights(s, frame, map);

  SolidMeshSource m;
  // Leaving here is harmless to the device context, as no pen or brush has been selected yet.
  if (!LoadSolidMesh(s, *mesh, frame, &m)) return;
  // Setup wrote the row it used into camera, so the request for the default is restored before the
  // second call.
  camera = ObjRef{-1};
  map->Setup(&m.world, frame, &camera);
  const int nv = m.vertexCount;
  std::vector<double> cam(3 * static_cast<size_t>(nv));
  std::vector<int32_t> px(2 * static_cast<size_t>(nv));
  std::vector<uint8_t> visible(static_cast<size_t>(nv));
  for (int i = 0; i < nv; ++i) {
    map->ToCamera(&m.vertices[3 * static_cast<size_t>(i)], &cam[3 * static_cast<size_t>(i)]);
    Map3DPixel p;
    // Projects the camera coordinates just computed, so the object transform is applied once per
    // vertex.
    visible[i] = map->ProjectCameraPoint(&cam[3 * static_cast<size_t>(i)], &p) != 0;
    px[2 * i] = p.x, px[2 * i + 1] = p.y;
  }

  const uint32_t line = SolidMeshLineColour(m);
  const double sign = m.invertNormal ? -1 : 1;
  std::vector<FlatFaceItem> items;
  items.reserve(static_cast<size_t>(m.faceCount));
  for (int i = 0; i < m.faceCount; ++i) {
    const Face& f = m.faces[i];
    // A face is not cut at the edge of the visible range: one rejected corner drops it whole.
    if (!visible[f.v[0]] || !visible[f.v[1]] || !visible[f.v[2]]) continue;
    const double* a = &cam[3 * static_cast<size_t>(f.v[0])];
    const double* b = &cam[3 * static_cast<size_t>(f.v[1])];
    const double* c = &cam[3 * static_cast<size_t>(f.v[2])];
    const double e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const double len = Length(n);
    // A face without area keeps a zero normal instead of dividing by 0; its brightness then comes
    // out as 0.
    for (double& k : n) k = (len != 0 ? k / len : k) * sign;
    double mid[3];
    for (int k = 0; k < 3; ++k) mid[k] = (a[k] + b[k] + c[k]) * 0.3333333333333333;
    const double distance = Length(mid);
    double bright = 0;
    if (!lights.empty()) {
      // The camera is the origin, so mid is also the viewing direction. A back face that is shown
      // gets its normal turned towards the viewer, so that it is lit from the side being seen.
      if (Dot(mid, n) > 0) {  // looks away from the camera
        if (!m.backFace) continue;
        for (double& k : n) k = -k;
      }
      for (const FlatLight& l : lights) {
        double d[3];
        for (int k = 0; k < 3; ++k) d[k] = l.directional ? l.v[k] : l.v[k] - mid[k];
        const double dl = Length(d);
        if (dl != 0)
          for (double& k : d) k /= dl;
        // A light behind the face adds 0 rather than darkening what the others give. The mean
        // below keeps the sum within 0 to 1: one light head-on and one behind give (1 + 0) / 2 =
        // 0.5.
        bright += std::max(0.0, Dot(d, n));
      }
      bright /= static_cast<double>(lights.size());
    } else {
      double u[3] = {mid[0], mid[1], mid[2]};
      if (distance != 0)
        for (double& k : u) k /= distance;
      // Negative for a face towards the camera, so -0.8 becomes 0.8 below; a back face that is
      // shown keeps its positive value.
      bright = Dot(u, n);
      if (bright > 0 && !m.backFace) continue;
      if (bright <= 0) bright = -bright;
    }
    FlatFaceItem item{distance, {}, FlatFill(m.displayColor, bright), line, f.flags};
    for (int k = 0; k < 3; ++k) item.px[k][0] = px[2 * f.v[k]], item.px[k][1] = px[2 * f.v[k] + 1];
    items.push_back(item);
  }
  // qsort moves items as raw bytes, so FlatFaceItem must stay trivially copyable.
  if (!items.empty()) std::qsort(items.data(), items.size(), sizeof(FlatFaceItem), CompareFaceDistance);

  // Polygon also strokes its border with the current pen; the null pen leaves just the fill.
  HPEN nullPen = CreatePen(PS_NULL, 0, 0);
  HGDIOBJ oldPen = SelectObject(dc, nullPen);
  for (const FlatFaceItem& item : items) {
    POINT corners[7];
    const int count = ClipTriangle(item.px, corners);
    if (!count) continue;
    HBRUSH brush = CreateSolidBrush(item.fill);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    Polygon(dc, corners, count);
    // GDI objects have to be out of the device context before they are deleted, so the old brush
    // goes back first. The pens below follow the same order.
    SelectObject(dc, oldBrush);
    DeleteObject(brush);
  }
  // A separate pass after the last fill, so no fill covers an edge; edges of faces hidden behind
  // others show too. Bit e of flags stands for the edge from corner e to corner (e + 1) % 3.
  if (s->viewFlags & kOutlineSolid) {
    for (const FlatFaceItem& item : items) {
      HPEN pen = CreatePen(PS_SOLID, 0, item.line & 0xFFFFFF);
      SelectObject(dc, pen);
      for (int e = 0; e < 3; ++e)
        if (item.flags >> e & 1)
          CamDCLine(dc, item.px[e][0], item.px[e][1], item.px[(e + 1) % 3][0], item.px[(e + 1) % 3][1]);
      SelectObject(dc, nullPen);
      DeleteObject(pen);
    }
  }
  SelectObject(dc, oldPen);
  DeleteObject(nullPen);

  if (m.showVertices)
    CamDCVertexDots(dc, px.data(), nv, [&](int i) { return visible[i] != 0; }, CamVertexColours(m),
                    line & 0xFFFFFF, CamSmallDotSize(s) + 1);
}
