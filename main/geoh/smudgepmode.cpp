// The smudge brush: see the header.
#include "geoh/smudgepmode.h"

#include <algorithm>
#include <cmath>

#include "core/transform.h"
#include "geoh/jeolasso.h"
#include "geoh/jeopivot.h"
#include "mesh/data/gmcache.h"
#include "mesh/meshfalloff.h"
#include "mesh/data/meshrow.h"
#include "persp/perbrush.h"
#include "persp/permodelasso.h"
#include "persp/perspect.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/viewstate.h"
#include "ui/viewrefresh.h"

namespace {

constexpr double kFloatMax = 3.4028234663852886e38;

}  // namespace

// Measures from the press point, not the current pointer, so the grabbed vertices stay the same
// while the pointer moves; only a new press or a wheel turn weighs again. Needs an open stroke,
// since stroke.vis is dereferenced.
void SmudgePMode::Weigh(Perspect* view) {
  const MeshVisibility& vis = *stroke.vis;
  const ToolSettings& t = TheToolSettings;
  const std::vector<uint8_t> touched = BrushFootprint(view, vis, pressX, pressY, &stroke.polygon);
  const int n = vis.vertexCount;
  weights.assign(n, 0.0f);
  std::vector<float> m;
  if (t.smudgeSoftly) {
    std::vector<uint8_t> sources(n);
    for (int v = 0; v < n; ++v) sources[v] = LassoSelected(touched[v]);
    SmoothVertexValues(view->scene, stroke.mesh, sources, &m, t.softenRange);
    m.resize(n, 0.0f);
  }
  for (int v = 0; v < n; ++v) {
    double w = 0;
    if (t.smudgeSoftly)
      w = BrushFalloffSoftly(m[v], t.fuzStr);
    else if (LassoSelected(touched[v]))
      w = BrushFalloff(BrushDistance(vis, v, pressX, pressY), t.fuzRad, t.fuzStr);
    // Times the depth, so that a weight of 1 moves with the cursor.
    weights[v] = static_cast<float>(w * std::fabs(vis.camera[4 * static_cast<size_t>(v) + 2]));
  }
}

int SmudgePMode::ButtonDown(Perspect* view, int x, int y, int) {
  QilI* s = view->scene;
  const int mesh = BrushTargetMesh(view, x, y);
  if (mesh < 0) return 0;
  pressed = MeshPositions(s, mesh);
  OpenStroke(view, mesh, x, y, false);
  // The weights are sized by the visibility's vertex count but applied to the pressed positions,
  // so a mismatch closes the stroke again before anything is weighed.
  if (stroke.vis->vertexCount != static_cast<int>(pressed.size() / 3)) {
    Cancel(view);
    return 0;
  }
  Weigh(view);
  UpdateAllViews(s, 0);
  return 1;
}

int SmudgePMode::Drag(Perspect* view, int x, int y, int keyFlags) {
  if (!stroke.vis) return 2;
  QilI* s = view->scene;
  BuildBrushCircle(view, x, y, &stroke.polygon, TheToolSettings.fuzRad);
  // Slopes of the image rays: the camera-space points (X, Y, -1).
  double p0[2], p[2];
  LassoPlanePoint(view, pressX, pressY, p0);
  double d[3];
  if (keyFlags & kJeoControlKey) {
    // Right and up count as positive, since y grows downward: 10 right and 5 up give g = 15. The
    // offset is a multiple of the press ray (X, Y, -1), so a positive g pushes away from the
    // camera and a negative one pulls closer.
    const int g = (x - pressX) - (y - pressY);
    LassoPlanePoint(view, pressX + g, pressY - g, p);
    const double len = std::hypot(p[0] - p0[0], p[1] - p0[1]);
    const double sign = g >= 0 ? 1 : -1;
    d[0] = sign * len * p0[0], d[1] = sign * len * p0[1], d[2] = -sign * len;
  } else {
    LassoPlanePoint(view, x, y, p);
    d[0] = p[0] - p0[0], d[1] = p[1] - p0[1], d[2] = 0;
  }
  // Camera space to the mesh's own axes, then per-axis scale.
  const Transform toWorld = ViewCameraToWorld(view, stroke.frame);
  Transform meshWorld, worldToMesh;
  GetMeshWorldTransform(s, stroke.mesh, stroke.frame, &meshWorld);
  XformInvert(&worldToMesh, &meshWorld);
  double world[3], local[3];
  // Only the rotations are applied, because d is an offset and not a point.
  XformApplyRot(world, d, &toWorld);
  XformApplyRot(local, world, &worldToMesh);
  Vector scale{1, 1, 1};
  s->Get(DT_VECTOR, &scale, sizeof scale, A_MESH, stroke.mesh, MeshF::Scale);
  const double sc[3] = {scale.x, scale.y, scale.z};
  // Vertices are stored before scaling, so a scale of 2 turns an offset of 1 into 0.5; an axis of
  // zero scale gets no movement instead of a division by zero.
  for (int k = 0; k < 3; ++k) local[k] = sc[k] != 0 ? local[k] / sc[k] : 0;

  // Going back first means that a vertex of weight 0 needs no write: one that a smaller radius has
  // just dropped returns to its press position by itself.
  s->RevertToSubStart();
  DiscardMeshCache(s, stroke.mesh);
  const int n = static_cast<int>(pressed.size() / 3);
  double lo[3] = {kFloatMax, kFloatMax, kFloatMax}, hi[3] = {-kFloatMax, -kFloatMax, -kFloatMax};
  for (int v = 0; v < n; ++v) {
    double q[3] = {pressed[3 * size_t(v)], pressed[3 * size_t(v) + 1], pressed[3 * size_t(v) + 2]};
    const float w = v < static_cast<int>(weights.size()) ? weights[v] : 0.0f;
    if (w != 0) {
      for (int k = 0; k < 3; ++k) q[k] += w * local[k];
      const Vector moved{q[0], q[1], q[2]};
      s->Set(DT_VECTOR, &moved, sizeof moved, A_MESH, stroke.mesh, MeshF::Vertices, v);
    }
    // Unmoved vertices count too, as the box must enclose the whole mesh.
    for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], q[k]), hi[k] = std::max(hi[k], q[k]);
  }
  const Vector low{lo[0], lo[1], lo[2]}, high{hi[0], hi[1], hi[2]};
  s->Set(DT_VECTOR, &low, sizeof low, A_MESH, stroke.mesh, MeshF::BoxLow);
  s->Set(DT_VECTOR, &high, sizeof high, A_MESH, stroke.mesh, MeshF::BoxHigh);
  return 2;
}

int SmudgePMode::ButtonUp(Perspect* view, int, int, int) {
  QilI* s = view->scene;
  StopBrushTimer(view, kBrushPreviewTimer, &stroke.previewFlag);
  if (s->holding) s->Accept("Smudge mesh");
  stroke.End(view);
  UpdateAllViews(s, 0);
  return 1;
}

void SmudgePMode::Cancel(Perspect* view) {
  stroke.End(view);
  if (view->scene->holding) view->scene->Cancel();
}

int SmudgePMode::Wheel(Perspect* view, int notches, int x, int y) {
  ToolSettings& t = TheToolSettings;
  // Notches multiply the size, so one up and one down cancel out unless a limit was hit.
  const double f = std::exp(notches * kBrushNotchLog);
  if (t.smudgeSoftly)
    t.softenRange = std::clamp(t.softenRange * f, kBrushRangeMin, kBrushRangeMax);
  else
    t.fuzRad = std::clamp(t.fuzRad * f, kBrushRadiusMin, kBrushRadiusMax);
  // During a stroke the new size regrabs around the press point and the drag is redone with the
  // keys held now, so Control keeps its effect; otherwise only the preview needs to follow.
  if (stroke.vis) {
    Weigh(view);
    Drag(view, x, y, BrushHeldKeys());
  } else {
    stroke.Preview(view, x, y);
  }
  UpdateAllViews(view->scene, 0);
  return 1;
}
