// The weight-blur brush: see the header.
#include "geoh/jeowblurpmode.h"

#include <cmath>
#include <memory>
#include <vector>

#include "geoh/jeolasso.h"
#include "geoh/jeomodes.h"
#include "geoh/jeowblur.h"
#include "mesh/data/gmcache.h"
#include "persp/perbrush.h"
#include "persp/perspentry.h"
#include "persp/perspect.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/thing.h"
#include "scene/viewstate.h"
#include "ui/viewrefresh.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

}  // namespace

// Returns 1 when a stroke has begun and 0 when the press is finished with. Pressing on an object
// or camera selects it as a change of its own and blurs nothing.
int JeoWeiBlurPMode::ButtonDown(Perspect* view, int x, int y, int) {
  QilI* s = view->scene;
  geoh = SelectedGeoHObject(s);
  std::unique_ptr<Thing> hit(PickPerspectThing(view, x, y, 0));
  if (hit && (hit->GetKind() == KIND_OBJECT || hit->GetKind() == KIND_CAMERA)) {
    s->Begin(QM_BEGIN_TAG);
    SelectThing(s, hit.get());
    s->Accept("Select different object");
    UpdateAllViews(s, 0);
    return 0;
  }
  if (geoh < 0) return 0;
  int holder = -1;
  const int mesh = s->FindGeoHMesh(ObjRef{geoh}, &holder);
  if (mesh < 0) return 0;
  // Built once per press and reused by every Drag of the stroke.
  BuildNodeAdjacency(s, mesh, &adjacency);
  if (adjacency.nodeCount <= 0) return 0;
  OpenStroke(view, mesh, x, y, true);
  // The press itself counts as the first step, so the blur does not wait for the mouse to move.
  Drag(view, x, y, 0);
  UpdateAllViews(s, 0);
  return 1;
}

int JeoWeiBlurPMode::Drag(Perspect* view, int x, int y, int) {
  if (!stroke.vis) return 2;
  const ToolSettings& t = TheToolSettings;
  stroke.MaybeRefresh(view);
  // The elapsed time sets the strength of the step, so the blur follows how long the brush is held
  // and not how many events arrive.
  const double dt = stroke.Tick();
  const std::vector<uint8_t> touched = BrushFootprint(view, *stroke.vis, x, y, &stroke.polygon);
  const int n = static_cast<int>(adjacency.vertexNode.size());
  // The adjacency arrays were sized at the press; a footprint of another length could not be
  // indexed along with them.
  if (static_cast<int>(touched.size()) != n) return 2;  // the mesh changed under the stroke
  std::vector<uint8_t> mask(n, 0);
  std::vector<float> weight(n, 0.0f);
  for (int v = 0; v < n; ++v) {
    if (!LassoSelected(touched[v])) continue;
    // The footprint reaches a little past the rim with the face rule and
    // repeats; those vertices get no blur.
    const double r = t.fuzRad > 0 ? BrushDistance(*stroke.vis, v, x, y) / t.fuzRad : 1;
    // A radius of 0 or less gives r = 1 above, so no vertex is brushed.
    if (r >= 1) continue;
    mask[v] = 1;
    // The falloff is 1 at the centre, about 0.71 at half the radius, and nears 0 at the rim.
    weight[v] = static_cast<float>(std::cos(r * kPi / 2));
  }
  // The job points into mask, weight and adjacency, which all outlive it here. A new job per step
  // reads the current weights from the scene.
  JeoWBlur job(view->scene, stroke.mesh, mask.data(), weight.data(), static_cast<float>(WeightBlurBlend(dt, t.fuzFlow)),
               adjacency.nodeCount, adjacency.vertexNode.data(), adjacency.nodeVertex.data(), t.relaxKernel,
               adjacency.firstEdge.data(), adjacency.edges.data(), static_cast<int>(adjacency.edges.size()));
  job.Run();
  return 2;
}

// Drops the mesh cache along with the stroke and its adjacency; a mesh of -1 has no cache to drop.
void JeoWeiBlurPMode::Free(Perspect* view) {
  if (stroke.mesh >= 0) DiscardMeshCache(view->scene, stroke.mesh);
  stroke.End(view);
  adjacency = NodeAdjacency();
}

int JeoWeiBlurPMode::ButtonUp(Perspect* view, int, int, int) {
  QilI* s = view->scene;
  StopBrushTimer(view, kBrushPreviewTimer, &stroke.previewFlag);
  StopBrushTimer(view, kBrushStrokeTimer, &stroke.strokeTimer);
  // The retracking runs before Accept, so it falls into the same undo step as the painted weights.
  if (s->holding) {
    RetrackGeoH(s, geoh, stroke.frame);
    s->Accept("Airbrush to GeoHTrack object");
  }
  Free(view);
  UpdateAllViews(s, 0);
  return 1;
}

// Free ends the stroke again after the change is cancelled, so stroke.End has to tolerate a second
// call.
void JeoWeiBlurPMode::Cancel(Perspect* view) {
  QilI* s = view->scene;
  stroke.End(view);
  if (s->holding) s->Cancel();
  Free(view);
}
