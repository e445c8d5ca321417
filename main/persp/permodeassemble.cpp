/*
 * Turns a single click into a whole mesh edit: it finds or makes a vertex, joins it to two earlier
 * selected vertices with a face, and selects it for the next click. The mesh's own vertex
 * selection is the only memory between clicks, so its order and size decide which face comes next.
 * Everything happens inside one undo hold, which each path out of ButtonDown must either accept or
 * cancel. Mesh changes go through optional hooks that are tested before each call.
 */
#include "persp/permodeassemble.h"

#include <cmath>
#include <memory>
#include <vector>

#include "core/transform.h"
#include "mesh/data/meshgeom.h"
#include "persp/perspect.h"
#include "persp/perspentry.h"
#include "persp/perspmeshops.h"
#include "persp/perspsample.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/thing.h"
#include "ui/viewrefresh.h"

namespace {

constexpr int kControlFlag = 8;

struct V2 {
  double x, y;
};

// Scales the stored vertex first, then rotates it, then adds the translation in m[9] to m[11]. A
// mesh without a Scale vector uses 1, 1, 1, and without the transform hook the mesh counts as
// placed at the world origin.
Vector WorldOf(QilI* s, int mesh, int frame, int v) {
  Transform w{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  if (ThePerspMeshWorldTransform) ThePerspMeshWorldTransform(s, mesh, frame, &w);
  Vector p{0, 0, 0}, k{1, 1, 1};
  s->Get(DT_VECTOR, &p, sizeof p, A_MESH, mesh, MeshF::Vertices, v);
  if (s->GetSafeType(A_MESH, mesh, MeshF::Scale) == DT_VECTOR) s->Get(DT_VECTOR, &k, sizeof k, A_MESH, mesh, MeshF::Scale);
  const double q[3] = {p.x * k.x, p.y * k.y, p.z * k.z};
  double o[3];
  XformApplyRot(o, q, &w);
  return {o[0] + w.m[9], o[1] + w.m[10], o[2] + w.m[11]};
}

void ClearSelections(QilI* s, int mesh) {
  const PerspMeshOps& ops = ThePerspMeshOps();
  if (ops.clearVertexSelection) ops.clearVertexSelection(s, mesh);
  if (ops.clearFaceSelection) ops.clearFaceSelection(s, mesh);
}

void FlushMesh(QilI* s, int mesh) {
  if (ThePerspMeshCacheDrop) ThePerspMeshCacheDrop(s, mesh);
}

bool VertexSelected(QilI* s, int mesh, int v) {
  // The flag list may be shorter than the vertex list; a vertex past its end counts as not
  // selected.
  return v < s->GetSafeCount(A_MESH, mesh, MeshF::VertexFlags) && s->GetInt(A_MESH, mesh, MeshF::VertexFlags, v) != 0;
}

V2 Unit(V2 v) {
  const double len = std::sqrt(v.x * v.x + v.y * v.y);
  return len > 0 ? V2{v.x / len, v.y / len} : V2{0, 0};
}

// Of the edges of a, b, c (in that order) that the click q does not lie
// inside of, the one seen from q under the widest angle: 0 (a, b), 1
// (b, c), 2 (c, a), or -1 when q lies inside all three.
int EdgeBeyond(const V2 p[3], V2 q) {
  // Starts above any possible cosine, so the first edge that qualifies is taken.
  double best = 1.1;
  int choice = -1;
  for (int e = 0; e < 3; ++e) {
    const V2 p1 = p[e], p2 = p[(e + 1) % 3], opp = p[(e + 2) % 3];
    const V2 n = Unit({-(p2.y - p1.y), p2.x - p1.x});
    const double sq = n.x * (q.x - p1.x) + n.y * (q.y - p1.y), so = n.x * (opp.x - p1.x) + n.y * (opp.y - p1.y);
    // An edge is skipped when q is strictly on the same side as the opposite corner; a click
    // exactly on the line still qualifies. With a (0,0), b (4,0), c (0,3) and q (2,-1), only edge
    // (a, b) has q beyond it, with cosine -0.6, so the result is 0.
    if ((sq < 0 && so < 0) || (sq > 0 && so > 0)) continue;
    const V2 u1 = Unit({p1.x - q.x, p1.y - q.y}), u2 = Unit({p2.x - q.x, p2.y - q.y});
    const double cosine = u1.x * u2.x + u1.y * u2.y;
    // The smaller cosine is the wider angle, which settles the choice when q lies beyond two
    // edges.
    if (cosine < best) best = cosine, choice = e;
  }
  return choice;
}

}  // namespace

int AssemblePMode::ButtonDown(Perspect* view, int x, int y, int keyFlags) {
  QilI* s = view->scene;
  const PerspMeshOps& ops = ThePerspMeshOps();
  const int frame = view->ViewFrame();
  // The hold opens before the scene selection is cleared, so a click that finds nothing usable
  // puts that selection back through Cancel.
  s->Begin(QM_BEGIN_TAG);
  s->RefreshSelection();
  if (s->SelectedCount() > 0) s->DeselectAll();
  if (s->GetSafeCount(A_SCENE, ScnF::MultiSelection) > 0) {
    ++SelectionSerial;
    s->Delete(s->GetCount(A_SCENE, ScnF::MultiSelection), A_SCENE, 0, ScnF::MultiSelection, 0);
  }
  int edit = s->GetEditMesh();
  // An edit mesh number past the end of the mesh table is treated as no edit mesh, so a tracker
  // click makes a new one.
  if (edit >= s->GetSafeCount(A_MESH)) edit = -1;
  const bool control = keyFlags & kControlFlag;
  int c = -1;
  bool isNew = false;
  if (edit >= 0) {
    const int mouse[2] = {x, y};
    c = view->PickEditMeshVertex(frame, mouse);
    // Control starts a new strip. Clearing comes before the selected test below, so a Control
    // click on a selected vertex selects it afresh instead of switching it off.
    if (c >= 0 && control) ClearSelections(s, edit);
  }
  if (c < 0) {
    std::unique_ptr<Thing> hit(PickPerspectThing ? PickPerspectThing(view, x, y, 1) : nullptr);
    const int tracker = hit && hit->GetKind() == KIND_TRACKER ? hit->GetTracker() : -1;
    Vector at{};
    // An unsolved tracker has no place to put a vertex.
    if (tracker < 0 || tracker >= s->GetSafeCount(A_TRACKER) || !s->GetWorldPos3D(tracker, frame, &at)) {
      s->Cancel();
      return 0;
    }
    const int owner = s->GetInt(A_TRACKER, tracker, TrkF::Owner);
    const int shot = owner >= 0 && owner < s->GetSafeCount(A_OBJ) ? s->GetInt(A_OBJ, owner, ObjF::Shot) : -1;
    if (edit < 0) {
      edit = PerspNewTrackerMesh(s);
      if (edit < 0) {
        s->Cancel();
        return 0;
      }
      s->SetEditMesh(edit);
    } else if (control) {
      ClearSelections(s, edit);
    }
    // A vertex already linked to this tracker in the same shot is reused, so neighbouring
    // triangles share it instead of getting a second vertex at the same place.
    for (int i = 0, n = s->GetSafeCount(A_MESH, edit, MeshF::TrackerLinks); i < n && c < 0; ++i) {
      VertexTrackerLink l{};
      s->Get(DT_VTXTRKLINK, &l, sizeof l, A_MESH, edit, MeshF::TrackerLinks, i);
      if (l.shot == shot && l.tracker == tracker && l.vertex >= 0) c = l.vertex;
    }
    if (c < 0) {
      // The old vertex count is the new vertex's index, so the writes below append.
      c = s->GetSafeCount(A_MESH, edit, MeshF::Vertices);
      if (ops.setVertexWorldPos) ops.setVertexWorldPos(s, edit, c, at, frame);
      UpdateMeshBoundingBox(s, edit);
      if (ops.linkVertexToTracker) ops.linkVertexToTracker(s, edit, c, tracker);
      // Normals, texture coordinates and colours are extended only where the mesh already has
      // them, which keeps those lists in step with the vertices.
      if (s->GetSafeCount(A_MESH, edit, MeshF::Normals) > 0) {
        const Vector n{1, 0, 0};
        s->Set(DT_VECTOR, &n, sizeof n, A_MESH, edit, MeshF::Normals, c);
      }
      if (s->GetSafeCount(A_MESH, edit, MeshF::TexCoords) > 0) {
        const Point uv{0, 0};
        s->Set(DT_POINT, &uv, sizeof uv, A_MESH, edit, MeshF::TexCoords, c);
      }
      if (s->GetSafeCount(A_MESH, edit, MeshF::VertexColors) > 0)
        s->SetInt(s->GetNetColor(tracker), A_MESH, edit, MeshF::VertexColors, c);
      FlushMesh(s, edit);
      isNew = true;
    }
  }
  if (VertexSelected(s, edit, c)) {
    if (ops.setVertexSelected) ops.setVertexSelected(s, edit, c, false);
    s->Accept("Deselect vertex");
    UpdateAllViews(s, 0);
    return 0;
  }
  // The selection is copied before anything is deselected, since the steps below change the list
  // they would be reading.
  std::vector<int> sel;
  for (int i = 0, n = s->GetSafeCount(A_MESH, edit, MeshF::SelVertices); i < n; ++i)
    sel.push_back(s->GetInt(A_MESH, edit, MeshF::SelVertices, i));
  Transform toCamera, proj;
  view->ViewProjection(frame, &toCamera, &proj);
  Transform camera;
  XformInvert(&camera, &toCamera);
  const Vector eye{camera.m[9], camera.m[10], camera.m[11]};
  int pair[2] = {-1, -1};
  // With two vertices selected the choice is forced; with fewer there is no face yet and the click
  // only selects its vertex.
  if (sel.size() == 2) {
    pair[0] = sel[0], pair[1] = sel[1];
  } else if (sel.size() >= 3) {
    const size_t k = sel.size();
    // Only the last three selected vertices matter: with five selected, the first two are dropped.
    for (size_t i = 0; i + 3 < k; ++i)
      if (ops.setVertexSelected) ops.setVertexSelected(s, edit, sel[i], false);
    const int abc[3] = {sel[k - 3], sel[k - 2], sel[k - 1]};
    auto project = [&](int v) {
      const Vector p = WorldOf(s, edit, frame, v);
      double q[3];
      XformApplyRot(q, &p.x, &toCamera);
      const double z = std::fabs(q[2] + toCamera.m[11]);
      return V2{(q[0] + toCamera.m[9]) / z, (q[1] + toCamera.m[10]) / z};
    };
    const V2 p[3] = {project(abc[0]), project(abc[1]), project(abc[2])};
    // The test is made as seen from the camera. The new face goes on the edge facing the click,
    // and the corner opposite that edge is deselected, so three vertices are selected again
    // afterwards and the strip can go on.
    const int e = EdgeBeyond(p, project(c));
    if (e >= 0) {
      if (ops.setVertexSelected) ops.setVertexSelected(s, edit, abc[(e + 2) % 3], false);
      pair[0] = std::min(abc[e], abc[(e + 1) % 3]), pair[1] = std::max(abc[e], abc[(e + 1) % 3]);
    } else {
      pair[0] = abc[0], pair[1] = abc[1];
    }
  }
  if (pair[0] >= 0) {
    int u = pair[0], w = pair[1];
    const Vector pu = WorldOf(s, edit, frame, u), pw = WorldOf(s, edit, frame, w), pc = WorldOf(s, edit, frame, c);
    const double e1[3] = {pw.x - pu.x, pw.y - pu.y, pw.z - pu.z}, e2[3] = {pc.x - pu.x, pc.y - pu.y, pc.z - pu.z};
    Vector n{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (len > 0) n = {n.x / len, n.y / len, n.z / len};
    // A face shows its front when its normal points towards the eye, so a negative product means
    // the winding must be reversed by swapping the two old vertices.
    if (n.x * (eye.x - pu.x) + n.y * (eye.y - pu.y) + n.z * (eye.z - pu.z) < 0) std::swap(u, w);
    const int nf = s->GetSafeCount(A_MESH, edit, MeshF::Faces);
    // The flag value 7 sets bits 0, 1 and 2, which makes all three edges visible.
    const Face f{7, {u, w, c}};
    s->Set(DT_FACE, &f, sizeof f, A_MESH, edit, MeshF::Faces, nf);
    if (ops.clearFaceSelection) ops.clearFaceSelection(s, edit);
    if (ops.setFaceSelected) ops.setFaceSelected(s, edit, nf, true);
    FlushMesh(s, edit);
    if (isNew && s->GetSafeCount(A_MESH, edit, MeshF::Normals) > 0)
      s->Set(DT_VECTOR, &n, sizeof n, A_MESH, edit, MeshF::Normals, c);
  }
  if (ops.setVertexSelected) ops.setVertexSelected(s, edit, c, true);
  s->Accept("Assemble mesh");
  UpdateAllViews(s, 0);
  return 0;
}
