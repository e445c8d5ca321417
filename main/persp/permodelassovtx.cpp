/*
 * Selects vertices and faces of the edit mesh with a lasso, or a single vertex or face with a
 * click. The press computes visibility once and keeps it in vis and slack; each move goes back to
 * the press's mark, tests the vertices in parallel and derives the faces from them. The outline is
 * held twice, in the view's list on the camera plane and in pixelLasso in client pixels, which is
 * the one tested. The release either accepts the lasso or, if the outline stayed too short,
 * replaces it with a click selection.
 */
#include "persp/permodelassovtx.h"

#include <algorithm>
#include <map>
#include <memory>
#include <tuple>

#include "core/base/globals.h"
#include "core/base/str.h"
#include "persp/permodelasso.h"
#include "persp/perspect.h"
#include "persp/perspentry.h"
#include "persp/perspmeshops.h"
#include "core/winding.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/thing.h"
#include "ui/viewrefresh.h"

namespace {

constexpr int kShiftFlag = 4, kControlFlag = 8;

// Gives -1 for an edit mesh index outside the mesh list, so callers need only one test.
int EditMesh(QilI* s) {
  const int m = s->GetEditMesh();
  return m >= 0 && m < s->GetSafeCount(A_MESH) ? m : -1;
}

// Vertices sharing a position, as a cycle: next[i] is the next vertex at
// vertex i's position, -1 for a position of one vertex.
std::vector<int> RepeatCycles(QilI* s, int mesh, int n) {
  // Positions are matched exactly; vertices that differ in the last bit are not joined.
  std::map<std::tuple<double, double, double>, std::vector<int>> at;
  for (int i = 0; i < n; ++i) {
    Vector v;
    s->Get(DT_VECTOR, &v, sizeof v, A_MESH, mesh, MeshF::Vertices, i);
    at[{v.x, v.y, v.z}].push_back(i);
  }
  std::vector<int> next(n, -1);
  // Vertices 2, 5 and 9 at one position give next[2] = 5, next[5] = 9 and next[9] = 2.
  for (const auto& [key, group] : at)
    if (group.size() > 1)
      for (size_t k = 0; k < group.size(); ++k) next[group[k]] = group[(k + 1) % group.size()];
  return next;
}

}  // namespace

void ParallelLassoVtxTask::Run(int first, int count, int) {
  // The outline arrives closed, with its first point repeated: five points, or 10 doubles, make 4
  // edges.
  const int edges = static_cast<int>(lasso.size() / 2) - 1;
  // Each index writes only its own byte of result, so ranges can run on several threads without a
  // lock.
  for (int i = first; i < first + count; ++i)
    if (vis->VertexSeen(i, slack) &&
        PolygonWindingNumber(lasso.data(), edges, vis->screen[3 * size_t(i)], vis->screen[3 * size_t(i) + 1]) != 0)
      result[i] = 1;
}

void ParallelLassoVtxTask::RunAll(ParallelPool* pool, int n) {
  if (n <= 0) return;
  if (pool && pool->threads > 1) {
    // About four blocks a thread, but none planned below 1024 vertices: 100000 vertices on 8
    // threads give 3125, while 10000 would give 312 and use 1024.
    const int quantum = std::max(1024, n / (4 * pool->threads));
    ParallelPool::Run(pool, this, 0, n, quantum);
  } else {
    Run(0, n, 0);
  }
}

void LassoMshPMode::ClearSelections(QilI* s, int keyFlags) {
  // With Shift or Control the lasso changes the existing selection, so that must survive.
  if (keyFlags & (kShiftFlag | kControlFlag)) return;
  const PerspMeshOps& ops = ThePerspMeshOps();
  if (ops.clearVertexSelection) ops.clearVertexSelection(s, mesh);
  if (ops.clearFaceSelection) ops.clearFaceSelection(s, mesh);
}

int LassoMshPMode::ButtonDown(Perspect* view, int x, int y, int keyFlags) {
  QilI* s = view->scene;
  const int frame = view->ViewFrame();
  // Set before ClearSelections, which reads it; without an edit mesh the press is refused before
  // an undo step is opened.
  mesh = EditMesh(s);
  if (mesh < 0) return 0;
  pressX = x, pressY = y;
  // The occluders are rendered once per drag: shown plane primitives,
  // then the edit mesh itself.
  vis = std::make_unique<MeshVisibility>(view);
  BuildPlaneOccluders(s, vis.get(), mesh, frame);
  MeshVisibility::Build(vis.get(), mesh, frame, 0);
  OwnSurfaceSlack(*vis, &slack);
  view->lassoPoints.clear();
  pixelLasso.clear();
  s->Begin(QM_BEGIN_TAG);
  ClearSelections(s, keyFlags);
  selectFlag = keyFlags & kControlFlag ? 0 : 1;
  s->SetSubStart();
  UpdateAllViews(s, 0);
  return 1;
}

int LassoMshPMode::Drag(Perspect* view, int x, int y, int) {
  QilI* s = view->scene;
  const bool rect = s->ui.rectangularLasso != 0;
  double p[2];
  LassoPlanePoint(view, x, y, p);
  AddLassoPoint(&view->lassoPoints, p[0], p[1], rect);
  // Both lists get the same points under the same rule and so keep equal lengths; the size test on
  // the view's list therefore covers pixelLasso too.
  AddLassoPoint(&pixelLasso, x, y, rect);
  if (view->lassoPoints.size() <= 4 || !vis) return 2;
  s->RevertToSubStart();
  const int n = vis->vertexCount;
  // One mark per vertex: 0 is outside or hidden, 1 is inside and seen. The passes below add 3, 255
  // and 99; in the end 1, 3 and 99 are selected.
  std::vector<uint8_t> result(n, 0);
  std::vector<double> closed = pixelLasso;
  closed.push_back(pixelLasso[0]);
  closed.push_back(pixelLasso[1]);
  ParallelLassoVtxTask task(vis.get(), slack.data(), closed, result.data());
  task.RunAll(ThePool, n);

  const bool hidesBack = s->GetInt(A_MESH, mesh, MeshF::BackFace) == 0;
  // The faces as read at the press; one with a bad index is a hole.
  const std::vector<Face>& faces = vis->faces;
  const int nf = vis->faceCount;
  const PerspMeshOps& ops = ThePerspMeshOps();
  auto valid = [](const Face& f) { return f.v[0] >= 0; };
  // A face needs all three corners marked, so one that merely crosses the outline is not taken.
  for (int f = 0; f < nf; ++f) {
    const Face& face = faces[f];
    if (!valid(face) || (hidesBack && !vis->FaceFront(f))) continue;
    if (result[face.v[0]] && result[face.v[1]] && result[face.v[2]] && ops.setFaceSelected)
      ops.setFaceSelected(s, mesh, f, selectFlag != 0);
  }
  if (hidesBack) {
    // A vertex only on faces turned away is hidden: 3 marks one on a
    // facing face, 255 one left on hidden faces only.
    for (int f = 0; f < nf; ++f)
      if (valid(faces[f]) && vis->FaceFront(f))
        for (int k : faces[f].v)
          if (result[k]) result[k] = 3;
    // Must follow the pass above: a vertex shared by a facing and a hidden face is already 3 and
    // is kept, and only those still at 1 turn to 255. A vertex on no face stays 1.
    for (int f = 0; f < nf; ++f)
      if (valid(faces[f]) && !vis->FaceFront(f))
        for (int k : faces[f].v)
          if (result[k] == 1) result[k] = 255;
  }
  const std::vector<int> next = RepeatCycles(s, mesh, n);
  // Spreads the selection to vertices at the same position, even hidden ones: if 4 is marked 1 and
  // shares its place with 7 at 255, 7 becomes 99. The walk ends when the cycle is back at i.
  for (int i = 0; i < n; ++i)
    if (result[i] == 1 || result[i] == 3)
      for (int k = next[i]; k >= 0 && k != i; k = next[k])
        if (result[k] != 1 && result[k] != 3) result[k] = 99;
  // Control passes false here, so coincident vertices are also deselected together.
  for (int i = 0; i < n && ops.setVertexSelected; ++i)
    if (result[i] == 1 || result[i] == 3 || result[i] == 99) ops.setVertexSelected(s, mesh, i, selectFlag != 0);
  return 2;
}

int LassoMshPMode::ButtonUp(Perspect* view, int x, int y, int keyFlags) {
  QilI* s = view->scene;
  const int frame = view->ViewFrame();
  const PerspMeshOps& ops = ThePerspMeshOps();
  // At most two points, or four doubles, count as a click. With rectangular lassos the second
  // point already makes eight, so only one point does.
  if (view->lassoPoints.size() <= 4) {
    const int mouse[2] = {x, y};
    const int vertex = view->PickEditMeshVertex(frame, mouse);
    if (vertex >= 0 && vis && vis->VertexSeen(vertex, slack.data())) {
      // The press's step is dropped and a new one begun, so the modifiers held at the release
      // decide what is cleared and whether the click selects or deselects.
      s->Cancel();
      s->Begin(QM_BEGIN_TAG);
      ClearSelections(s, keyFlags);
      selectFlag = keyFlags & kControlFlag ? 0 : 1;
      if (ops.setVertexSelected) ops.setVertexSelected(s, mesh, vertex, selectFlag != 0);
      s->SetSubStart();
      s->Accept(selectFlag ? "Mesh vertex select" : "Mesh vertex deselect");
    } else {
      std::unique_ptr<Thing> hit(PickPerspectThing(view, x, y, 0));
      // Only a face of the edit mesh counts; a hit on another mesh or thing is treated like a
      // click on nothing.
      if (hit && hit->GetKind() == KIND_MESH && hit->GetCode() == mesh && view->pickedFace >= 0) {
        const int face = view->pickedFace;
        s->Cancel();
        s->Begin(QM_BEGIN_TAG);
        ClearSelections(s, keyFlags);
        selectFlag = keyFlags & kControlFlag ? 0 : 1;
        if (ops.setFaceSelected) ops.setFaceSelected(s, mesh, face, selectFlag != 0);
        // Selecting a face also selects its three corners; deselecting it leaves their state as it
        // is.
        if (selectFlag && ops.setVertexSelected) {
          Face f;
          s->Get(DT_FACE, &f, sizeof f, A_MESH, mesh, MeshF::Faces, face);
          for (int k : f.v) ops.setVertexSelected(s, mesh, k, true);
        }
        s->Accept(selectFlag ? "Mesh face select" : "Mesh face deselect");
      } else {
        // Keeps what the press did: a plain click on nothing clears the selection, and with Shift
        // or Control nothing was cleared.
        s->Accept("Clear Mesh Selection");
      }
    }
  } else {
    s->Accept("Lasso Mesh Selection");
  }
  view->lassoPoints.clear();
  pixelLasso.clear();
  UpdateAllViews(s, 0);
  // The visibility holds for this drag only. Drag tests vis, so a late move selects nothing.
  vis.reset();
  return 1;
}

void LassoMshPMode::Cancel(Perspect* view) {
  vis.reset();
  view->lassoPoints.clear();
  pixelLasso.clear();
  view->scene->Cancel();
}
