// GeoH lasso selection and the two lasso modes: see the header.
#include "geoh/jeolasso.h"

#include <algorithm>
#include <cmath>

#include "core/base/globals.h"
#include "geoh/geohrig.h"
#include "geoh/jeopivot.h"
#include "geoh/meshmaps.h"
#include "mesh/data/gmcache.h"
#include "persp/meshvis.h"
#include "persp/perbrush.h"
#include "persp/permodelasso.h"
#include "persp/perspentry.h"
#include "persp/perspect.h"
#include "core/winding.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/thing.h"
#include "scene/viewstate.h"
#include "ui/viewrefresh.h"


void ParallelJeoLassoVtxTask::Run(int first, int count, int) {
  // The polygon arrives closed, so there is one edge fewer than points: a triangle is 4 pairs, 8
  // doubles and 3 edges.
  const int edges = static_cast<int>(polygon.size() / 2) - 1;
  for (int i = first; i < first + count; ++i) {
    // A vertex behind the eye projects mirrored into the view: the bit
    // keeps it out whether or not the depth is tested.
    const bool seen = !depthTest ? vis->VertexVisible(i) : slack ? vis->VertexSeen(i, slack) : vis->VertexUnoccluded(i);
    if (!seen) continue;
    // The screen array has three floats per vertex; the index is widened before the multiplication
    // so that it cannot overflow an int. Writing mask[i] only inside this call's own range is what
    // lets ranges run in parallel without a lock.
    const float* p = vis->screen + 3 * static_cast<size_t>(i);
    if (PolygonWindingNumber(polygon.data(), edges, p[0], p[1]) != 0) mask[i] = kLassoInside;
  }
}

void ParallelJeoLassoVtxTask::RunAll() {
  const int n = vis->vertexCount;
  if (n <= 0) return;
  // With 8 threads, 100000 vertices go out 3125 at a time, while 10000 would give 312 and are
  // raised to 1024.
  ParallelPool* pool = ThePool;
  if (pool && pool->threads > 0) ParallelPool::Run(pool, this, 0, n, std::max(n / (pool->threads * 4), 1024));
  else Run(0, n, 0);
}

void SpreadLassoRepeats(QilI* s, int mesh, std::vector<uint8_t>* mask) {
  const int32_t* ring = nullptr;
  if (GetMeshRepeatMap(s, mesh, 0, &ring, nullptr, nullptr) <= 0 || !ring) return;
  std::vector<uint8_t>& m = *mask;
  // The mask and the scene's vertex list may differ in length; the shorter one limits both the
  // seeds and the ring walk.
  const int n = std::min<int>(static_cast<int>(m.size()), s->GetSafeCount(A_MESH, mesh, MeshF::Vertices));
  for (int i = 0; i < n; ++i) {
    // A vertex already at kLassoRepeat had its ring walked from another copy. kLassoRejected
    // starts no walk, since 255 reads as -1, but a selected copy still overwrites it with 99.
    if (!LassoSelected(m[i]) || m[i] == kLassoRepeat) continue;
    // The ring is a closed cycle; the bound only guards a damaged one.
    for (int k = ring[i], steps = 0; k >= 0 && k < n && k != i && steps < n; k = ring[k], ++steps) m[k] = kLassoRepeat;
  }
}

std::vector<uint8_t> JeoLassoSelect(const MeshVisibility& vis, const std::vector<double>& polygon, int depthTest,
                                    int faceRule, int repeats) {
  std::vector<uint8_t> mask(vis.vertexCount, 0);
  if (polygon.size() / 2 >= 3) {
    std::vector<double> closed = polygon;
    closed.push_back(polygon[0]);
    closed.push_back(polygon[1]);
    std::vector<float> slack;
    // The slack is worked out only for the depth test; without it the task gets null and looks at
    // the visibility bit alone.
    if (depthTest) OwnSurfaceSlack(vis, &slack);
    ParallelJeoLassoVtxTask task(&vis, std::move(closed), depthTest, mask.data(), depthTest ? slack.data() : nullptr);
    task.RunAll();
  }
  // The order of faces does not matter. A front face raises a marked vertex to 3 even from 255,
  // and a back face lowers only a plain 1: back then front gives 1, 255, 3, and front then back
  // gives 1, 3, 3. A vertex on no face keeps its 1.
  if (faceRule && !TheToolSettings.airbrushThru && vis.culls) {
    for (int f = 0; f < vis.faceCount; ++f) {
      const Face& face = vis.faces[f];
      if (face.v[0] < 0) continue;  // a bad face was dropped at the press
      const bool front = vis.FaceFront(f);
      for (int k : face.v) {
        uint8_t& v = mask[k];
        if (front && v) v = kLassoFront;
        else if (!front && v == kLassoInside) v = kLassoRejected;
      }
    }
  }
  // Repeats come after the face rule, so a seam copy rejected there is won back when its twin
  // stayed selected.
  if (repeats) SpreadLassoRepeats(vis.view->scene, vis.mesh, &mask);
  return mask;
}

void AddJeoLassoPoint(Perspect* view, std::vector<double>* polygon, int x, int y) {
  const bool rect = view->scene->ui.rectangularLasso != 0;
  double uv[2];
  // The outline is kept in the view's plane coordinates and the polygon in pixels. Both get the
  // same rectangle flag, because the callers judge the stroke's length by the outline but select
  // with the polygon.
  LassoPlanePoint(view, x, y, uv);
  AddLassoPoint(&view->lassoPoints, uv[0], uv[1], rect);
  AddLassoPoint(polygon, x, y, rect);
}

void BuildBrushCircle(Perspect* view, double cx, double cy, std::vector<double>* polygon, double r) {
  SetBrushOutline(view, cx, cy, r, polygon);
}

int JeoLassoPMode::ButtonDown(Perspect* view, int x, int y, int keyFlags) {
  std::unique_ptr<Thing> picked;
  if (!PressPrologue(view, x, y, keyFlags, &picked)) return 0;
  QilI* s = view->scene;
  // Built once at the press and reused by every Drag of the stroke, so the moves test against the
  // picture as it was then.
  vis = std::make_unique<MeshVisibility>(view);
  if (!through) BuildPlaneOccluders(s, vis.get(), geohMesh, frame);
  MeshVisibility::Build(vis.get(), geohMesh, frame, 0);
  view->lassoPoints.clear();
  polygon.clear();
  OpenDragHold(view, keyFlags);
  // Shift outranks Control: Control alone writes 0 and takes vertices away, while Shift, both keys
  // or neither write 1.
  writeValue = (keyFlags & kJeoShiftKey) || !(keyFlags & kJeoControlKey) ? 1 : 0;
  // A new object gets its pivot and a stored vertex set at once, before the pointer has moved.
  if (newObject) Drag(view, x, y, keyFlags);
  UpdateAllViews(s, 0);
  return 1;
}

int JeoLassoPMode::Drag(Perspect* view, int x, int y, int) {
  QilI* s = view->scene;
  AddJeoLassoPoint(view, &polygon, x, y);
  // Each move undoes the previous move's write and selects again with the whole polygon, so a
  // vertex the lasso no longer encloses gets its old state back. The sub-start lies after the
  // creation of Shift's new object, which therefore survives.
  s->RevertToSubStart();
  DiscardMeshCache(s, geohMesh);
  if (!vis) return 2;
  const std::vector<uint8_t> selected =
      view->lassoPoints.size() / 2 > 2 ? JeoLassoSelect(*vis, polygon, !through, !through, !through)
                                       : std::vector<uint8_t>(vis->vertexCount, 0);
  const int n = vis->vertexCount;
  std::vector<uint8_t> member(n, 0);
  std::vector<float> weights;
  const ObjRef o{geoh};
  const int listed = s->GetSafeCount(A_OBJ, geoh, ObjF::GeoHVertices);
  // A new object, or one bound to a different mesh, starts from an empty set, as old indices would
  // name the wrong vertices. Weights count only when their list is as long as the vertex list;
  // otherwise null is stored, meaning 1 each.
  if (!newObject && listed > 0 && s->GeoHMeshMatches(o, geohMesh)) {
    const bool weighted = s->GetSafeCount(A_OBJ, geoh, ObjF::GeoHWeights) == listed;
    if (weighted) weights.assign(n, 0.0f);
    for (int i = 0; i < listed; ++i) {
      const int v = s->GetInt(A_OBJ, geoh, ObjF::GeoHVertices, i);
      if (v < 0 || v >= n) continue;
      member[v] = 1;
      if (weighted) s->Get(DT_FLOAT, &weights[v], sizeof(float), A_OBJ, geoh, ObjF::GeoHWeights, i);
    }
  }
  for (int i = 0; i < n; ++i)
    if (LassoSelected(selected[i])) {
      // Vertices outside the lasso keep their membership and weight. With 2 at 0.5 and 5 at 1
      // listed, a Control lasso around 5 and 7 leaves just 2 at 0.5.
      member[i] = static_cast<uint8_t>(writeValue);
      if (!weights.empty()) weights[i] = static_cast<float>(writeValue);
    }
  // The pivot must be in place before the vertex set is stored, because storing re-tracks a new
  // object.
  if (newObject) {
    const Transform pivot =
        NewObjectPivot(view, frame, geoh, geohMesh, *vis, selected.data(), nullptr, through, x, y);
    SetGeoHPivotWorld(s, o, frame, pivot, 0);
  }
  StoreGeoHVertexSet(s, geoh, geohMesh, member.data(), weights.empty() ? nullptr : weights.data(), frame, newObject);
  return 2;
}

void SelectOrClearAt(Perspect* view, int x, int y, int meshIsNothing) {
  QilI* s = view->scene;
  std::unique_ptr<Thing> hit(PickPerspectThing(view, x, y, 0));
  const int kind = hit ? hit->GetKind() : 0;
  if (kind == KIND_OBJECT || kind == KIND_CAMERA) {
    // The hold is opened inside each branch, so a click that changes nothing leaves no hold
    // behind.
    s->Begin(QM_BEGIN_TAG);
    SelectThing(s, hit.get());
    s->Accept("Select different GeoH object");
  } else if (!hit || (meshIsNothing && kind == KIND_MESH)) {
    s->Begin(QM_BEGIN_TAG);
    s->DeselectAll();
    s->Accept("Clear selection");
  }
}

int JeoLassoPMode::ButtonUp(Perspect* view, int x, int y, int) {
  QilI* s = view->scene;
  // Fewer than 3 outline points make the stroke a click, and what the drag wrote is undone first.
  if (view->lassoPoints.size() / 2 < 3) {
    s->RevertToSubStart();
    DiscardMeshCache(s, geohMesh);
    if (newObject) {
      std::unique_ptr<Thing> hit(PickPerspectThing(view, x, y, 0));
      const int face = view->pickedFace;
      Transform pivot;
      // The face index is checked against the mesh before FacetPivot uses it. If one test fails,
      // the hold is cancelled and the new object goes with it.
      if (hit && hit->GetKind() == KIND_MESH && hit->GetMesh() == geohMesh && face >= 0 &&
          face < s->GetSafeCount(A_MESH, geohMesh, MeshF::Faces) &&
          FacetPivot(s, geohMesh, face, frame, ViewPixelRay(view, frame, x, y), &pivot)) {
        SetGeoHPivotWorld(s, ObjRef{geoh}, frame, pivot, 0);
        ComplementParentWeights(s, geoh);
        RetrackGeoH(s, geoh, frame);
        s->Accept("Create new empty GeoHTrack object");
      } else {
        s->Cancel();
      }
    } else {
      // The drag's hold has to be closed first, since SelectOrClearAt opens its own.
      s->Cancel();
      SelectOrClearAt(view, x, y, 1);
    }
  } else {
    // The parent's weights are settled before tracking, so that the tracker works with the final
    // ones; the drag itself leaves them alone.
    ComplementParentWeights(s, geoh);
    RetrackGeoH(s, geoh, frame);
    static const char* const kNames[2][2] = {
        {"Lasso Surface verts to GeoHTrack object", "Lasso Surface to NEW GeoHTrack object"},
        {"Lasso Thru verts to GeoHTrack object", "Lasso Thru to NEW GeoHTrack object"}};
    s->Accept(kNames[through][newObject ? 1 : 0]);
  }
  EndStroke(view);
  UpdateAllViews(s, 0);
  return 1;
}

void JeoLassoStroke::EndStroke(Perspect* view) {
  view->lassoPoints.clear();
  polygon.clear();
  vis.reset();
}

void JeoLassoStroke::CancelStroke(Perspect* view) {
  EndStroke(view);
  // A cancel may arrive with no hold open, and then only the stroke's data is dropped.
  if (view->scene->holding) view->scene->Cancel();
}

void JeoLassoPMode::Cancel(Perspect* view) { CancelStroke(view); }
