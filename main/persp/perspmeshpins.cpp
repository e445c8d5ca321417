// The selected meshes' pins while the pin mode is active in a locked view:
// horizontal arrowheads at where each pin's point now shows through the
// locked camera, vertical ones at its mark, joined by the offset line; all
// on a plane just in front of the view. Drawn, or hit-tested while `picking`.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "persp/permodepins.h"
#include "persp/permoderuveve.h"
#include "persp/perspect.h"
#include "persp/perspsample.h"
#include "prefs/wfprefs.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/objaxs.h"
#include "scene/qili.h"

namespace {

constexpr int kColourMeshPins = 319;

struct V3 {
  double x, y, z;
  V3 operator+(const V3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  V3 operator-(const V3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  V3 operator*(double k) const { return {x * k, y * k, z * k}; }
  double Dot(const V3& o) const { return x * o.x + y * o.y + z * o.z; }
};

// A Transform holds its three axes at 0, 3 and 6 and its position at 9, so Row(m, 9) is the
// position.
V3 Row(const double* m, int at) { return {m[at], m[at + 1], m[at + 2]}; }

// The point where the ray from `from` through q meets depth `depth` along -z.
bool AtDepth(const V3& from, const V3& z, const V3& q, double depth, V3* out) {
  // The z axis points backwards, so distance ahead is minus the dot product. With `from` at the
  // origin, z = (0, 0, 1), q = (2, 0, -4) and depth 1, d is 4 and the result (0.5, 0, -1).
  const double d = -(q - from).Dot(z);
  // Written as a negated test so that a NaN distance is refused along with zero and negative ones.
  if (!(d > 0)) return false;
  *out = from + (q - from) * (depth / d);
  return true;
}

void ColorFromWord(int word) {
  // Red is in the lowest byte: the word 0x0000FF gives (1, 0, 0).
  glColor3f((word & 0xFF) / 255.f, ((word >> 8) & 0xFF) / 255.f, ((word >> 16) & 0xFF) / 255.f);
}

}  // namespace

void Perspect::DrawMeshPins(int frame) {
  // The dynamic_cast also rejects a null mode, which makes the static_cast on the next line valid.
  if (!dynamic_cast<RuvevePMode*>(activeMode) || lockObject < 0 || lockObject >= scene->GetSafeCount(A_OBJ)) return;
  const RuvevePMode* mode = static_cast<RuvevePMode*>(activeMode);
  // A sliding pin looks through the pins to the surface beneath.
  if (picking && mode->Sliding()) return;
  QilI* s = scene;
  const int camera = LockedCamera();
  const int shot = s->GetSafeType(A_OBJ, camera, ObjF::Shot) == DT_INT ? s->GetInt(A_OBJ, camera, ObjF::Shot) : -1;
  OldTransformKey key{};
  s->GetObjPose(ObjRef{camera}, frame, &key, kPathSolvedElseSeed);
  const double* c = key.xform.m;
  const V3 Xc = Row(c, 0), Yc = Row(c, 3), Zc = Row(c, 6), Pc = Row(c, 9);
  const double r = shot >= 0 && s->GetSafeType(A_SHOT, shot, ShotF::ImageAspect) == DT_DBL
                       ? s->GetDouble(A_SHOT, shot, ShotF::ImageAspect)
                       : 1;
  Transform view;
  ViewCamera(frame, &view);
  const V3 E = Row(view.m, 9), Z = Row(view.m, 6);
  // A little beyond the near plane, so that the marks are not clipped and lie in front of nearly
  // everything else.
  const double t = std::tan(ViewFov(frame) / 2), depth = 1.1 * nearClip;
  // Half the window's width spans depth * t at this depth, so h is 7.5 pixels: 15 * depth * t /
  // 1000 in a window 1000 wide. Dividing by the 2-D zoom keeps that size on screen when zoomed.
  const double h = 15 * depth * t / (std::max(1, clientWidth) * (zoom2D != 0 ? zoom2D : 1));
  const bool lines = showPinsAsLines != 0;
  ClearScratch();
  std::vector<double> offsets;
  auto add = [&](const V3& p) {
    const double q[3] = {p.x, p.y, p.z};
    AddTaggedVertex(q, 0);
  };
  for (int m = 0, count = s->GetSafeCount(A_MESH); m < count; ++m) {
    // The shorter list sets the count, so that k is a valid index in both.
    const int pins = std::min(s->GetSafeCount(A_MESH, m, MeshF::PinVertices), s->GetSafeCount(A_MESH, m, MeshF::PinImage));
    if (pins == 0 || !ThePerspMeshSelection.isSelected || !ThePerspMeshSelection.isSelected(s, m)) continue;
    // Pins belong to one frame and one shot; at another frame, or through another shot's camera,
    // the mesh's pins are passed over.
    if (s->GetSafeType(A_MESH, m, MeshF::PinFrame) != DT_INT || s->GetInt(A_MESH, m, MeshF::PinFrame) != frame) continue;
    if (MeshPinShotRow(s, m) != shot) continue;
    Transform w{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
    if (ThePerspMeshWorldTransform) ThePerspMeshWorldTransform(s, m, frame, &w);
    for (int k = 0; k < pins; ++k) {
      Vector pv{0, 0, 0};
      Point target{0, 0};
      s->Get(DT_VECTOR, &pv, sizeof pv, A_MESH, m, MeshF::PinVertices, k);
      s->Get(DT_POINT, &target, sizeof target, A_MESH, m, MeshF::PinImage, k);
      const double p[3] = {pv.x, pv.y, pv.z};
      double q[3];
      XformApplyRot(q, p, &w);
      // XformApplyRot leaves out the translation, which is added here.
      const V3 Pw{q[0] + w.m[9], q[1] + w.m[10], q[2] + w.m[11]};
      V3 onCamera, V, T;
      // Image y grows downwards, hence the minus, and the aspect ratio scales it. With t = 0.5 and
      // r = 2, the target (1, 1) gives 0.5 right, 0.25 down and 1 ahead; (0, 0) is straight ahead.
      const V3 dRaw = Xc * (target.x * t) - Yc * (target.y * t / r) - Zc;
      const V3 dC = dRaw * (1 / std::sqrt(dRaw.Dot(dRaw)));
      const V3 toPin = Pw - E;
      if (!AtDepth(E, Z, E + dC * std::sqrt(toPin.Dot(toPin)), depth, &T)) continue;
      // A point behind the locked camera shows nowhere in its image; its
      // mark is still drawn and picked, so that the pin can be found.
      const bool shows = AtDepth(Pc, Zc, Pw, depth, &onCamera) && AtDepth(E, Z, onCamera, depth, &V);
      // When drawing, the pins of all meshes gather in one batch; when picking, the scratch is
      // cleared after each pin, so this is 0.
      const int first = int(pickTags.size());
      if (lines) {
        // Each arrow becomes a segment from 7.5 to 26.25 pixels off the point, leaving a gap
        // around it.
        if (shows)
          for (const V3& a : {V + Xc * h, V + Xc * (3.5 * h), V - Xc * h, V - Xc * (3.5 * h)}) add(a);
        for (const V3& a : {T - Yc * h, T - Yc * (3.5 * h), T + Yc * h, T + Yc * (3.5 * h)}) add(a);
      } else {
        // The triangle's tip is at h and its base at 3.5 h, with a half width of 0.75 h.
        const V3 bx = Xc * (3.5 * h), by = Yc * (3.5 * h), wx = Xc * (0.75 * h), wy = Yc * (0.75 * h);
        if (shows)
          for (const V3& a : {V + Xc * h, V + wy + bx, V - wy + bx, V - Xc * h, V + wy - bx, V - wy - bx}) add(a);
        for (const V3& a : {T - Yc * h, T + wx - by, T - wx - by, T + Yc * h, T + wx + by, T - wx + by}) add(a);
      }
      // V is set only when the point shows, so a pin without it gets no offset line.
      if (shows) offsets.insert(offsets.end(), {T.x, T.y, T.z, V.x, V.y, V.z});
      if (picking) {
        HitTestScratch(lines ? kBatchSegments : kBatchTriangles, first, int(pickTags.size()) - first, kPickHitPin, m,
                       1, k);
        ClearScratch();
        // The offset line is tested on its own because it is a segment even when the arrows are
        // triangles. It carries the same mesh and pin index, so a hit on either part picks the
        // same pin.
        if (shows) {
          for (int i = 0; i < 2; ++i) add(Row(offsets.data(), 3 * i));
          HitTestScratch(kBatchSegments, 0, 2, kPickHitPin, m, 1, k);
          ClearScratch();
        }
        offsets.clear();
      }
    }
  }
  if (picking || scratchVertices.empty()) return;
  ColorFromWord(PrefColor(kColourMeshPins));
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, scratchVertices.data());
  const int n = int(pickTags.size());
  if (!lines) {
    if (aaLineWidth != 0) glEnable(GL_POLYGON_SMOOTH);
    glDrawArrays(GL_TRIANGLES, 0, n);
    if (aaLineWidth != 0) glDisable(GL_POLYGON_SMOOTH);
  }
  if (aaLineWidth != 0) glLineWidth(float(1.25 * pixelScale));
  if (lines) glDrawArrays(GL_LINES, 0, n);
  // The offsets are kept as doubles but GL_FLOAT is promised below. The vector must live until
  // glDrawArrays has read it, as glVertexPointer stores just the address.
  std::vector<float> offsetLine(offsets.begin(), offsets.end());
  glVertexPointer(3, GL_FLOAT, 0, offsetLine.data());
  glDrawArrays(GL_LINES, 0, int(offsetLine.size() / 3));
  glDisableClientState(GL_VERTEX_ARRAY);
  glLineWidth(float((aaLineWidth != 0 ? aaLineWidth : 1) * pixelScale));
}
