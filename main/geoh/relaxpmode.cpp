// The relax brush: see the header.
#include "geoh/relaxpmode.h"

#include <cmath>
#include <vector>

#include "core/base/globals.h"
#include "geoh/jeolasso.h"
#include "geoh/jeomodes.h"
#include "mesh/data/gmcache.h"
#include "mesh/meshfalloff.h"
#include "persp/perbrush.h"
#include "persp/perspect.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/viewstate.h"
#include "ui/viewrefresh.h"

namespace {

// The per-vertex weights of a brush step (softly on: spread over the
// surface within the range) scaled by `scale`, into one slot per class;
// several vertices of a class write the same slot, the last one staying.
void ClassWeights(Perspect* view, const MeshVisibility& vis, const std::vector<uint8_t>& touched, int mesh,
                  const int32_t* vertexNode, double x, double y, double scale, std::vector<float>* out) {
  // The tool's strength and flow are not read here: both falloffs run at 100, and the caller's
  // `scale` carries them.
  const ToolSettings& t = TheToolSettings;
  // The array is reused from step to step and must already hold one slot per class; without the
  // clearing, classes the brush has left would keep their old weight.
  std::fill(out->begin(), out->end(), 0.0f);
  const int n = static_cast<int>(touched.size());
  if (t.smudgeSoftly) {
    std::vector<uint8_t> sources(n);
    for (int v = 0; v < n; ++v) sources[v] = LassoSelected(touched[v]);
    std::vector<float> m;
    SmoothVertexValues(view->scene, mesh, sources, &m, t.softenRange);
    if (static_cast<int>(m.size()) < n) m.resize(n, 0.0f);
    for (int v = 0; v < n; ++v) (*out)[vertexNode[v]] = static_cast<float>(BrushFalloffSoftly(m[v], 100) * scale);
    return;
  }
  // Vertices outside the footprint write nothing here, so they cannot erase the weight a touched
  // vertex of the same class has stored.
  for (int v = 0; v < n; ++v)
    if (LassoSelected(touched[v]))
      (*out)[vertexNode[v]] = static_cast<float>(BrushFalloff(BrushDistance(vis, v, x, y), t.fuzRad, 100) * scale);
}

}  // namespace

// Both refusals return before OpenStroke, so a press that finds no mesh, or a mesh without nodes,
// leaves no stroke to close.
int RelaxPMode::ButtonDown(Perspect* view, int x, int y, int) {
  QilI* s = view->scene;
  const int mesh = BrushTargetMesh(view, x, y);
  if (mesh < 0) return 0;
  BuildNodeAdjacency(s, mesh, &adjacency);
  if (adjacency.nodeCount <= 0) return 0;
  const std::vector<double> positions = MeshPositions(s, mesh);
  const int n = static_cast<int>(positions.size() / 3);
  std::vector<int32_t> faces;
  for (int f = 0, nf = s->GetSafeCount(A_MESH, mesh, MeshF::Faces); f < nf; ++f) {
    Face face{};
    s->Get(DT_FACE, &face, sizeof face, A_MESH, mesh, MeshF::Faces, f);
    faces.insert(faces.end(), face.v, face.v + 3);
  }
  std::vector<double> normals;
  // Normals take part only when there is one per vertex; the flag is kept for the stroke because
  // Drag writes them back under the same condition.
  hasNormals = s->GetSafeCount(A_MESH, mesh, MeshF::Normals) == n && n > 0;
  if (hasNormals) {
    normals.resize(3 * size_t(n));
    for (int v = 0; v < n; ++v) {
      Vector nv{0, 0, 0};
      s->Get(DT_VECTOR, &nv, sizeof nv, A_MESH, mesh, MeshF::Normals, v);
      normals[3 * size_t(v)] = nv.x, normals[3 * size_t(v) + 1] = nv.y, normals[3 * size_t(v) + 2] = nv.z;
    }
  }
  step.Init(adjacency, positions.data(), hasNormals ? normals.data() : nullptr, faces.data(),
            static_cast<int>(faces.size() / 3), ThePool ? ThePool->threads : 1);
  OpenStroke(view, mesh, x, y, true);
  Drag(view, x, y, 0);
  UpdateAllViews(s, 0);
  return 1;
}

int RelaxPMode::Drag(Perspect* view, int x, int y, int) {
  if (!stroke.vis) return 2;
  QilI* s = view->scene;
  const ToolSettings& t = TheToolSettings;
  stroke.MaybeRefresh(view);
  const double dt = stroke.Tick();
  const std::vector<uint8_t> touched = BrushFootprint(view, *stroke.vis, x, y, &stroke.polygon);
  const int n = step.vertexCount;
  // ClassWeights uses the footprint's vertex numbers to index vertexNode, which was built at the
  // press, so differing counts must stop here.
  if (static_cast<int>(touched.size()) != n) return 2;  // the mesh changed under the stroke
  ClassWeights(view, *stroke.vis, touched, stroke.mesh, adjacency.vertexNode.data(), x, y,
               RelaxRate(t.fuzStr, t.fuzFlow, dt), &step.weight);
  // The step object carries the positions from one drag to the next, and the scene is not read
  // back. That is why the revert below loses no progress: it undoes the previous drag's write, and
  // the full accumulated result is then written in its place.
  step.Step(ThePool, t.relaxKernel, t.lockRelaxBoundary);
  s->RevertToSubStart();
  DiscardMeshCache(s, stroke.mesh);
  std::vector<Vector> out(n);
  for (int v = 0; v < n; ++v) {
    const double* p = step.VertexPosition(v);
    out[v] = {p[0], p[1], p[2]};
  }
  const Vector zero{0, 0, 0};
  PutWholeList(s, DT_VECTOR, &zero, sizeof(Vector), out.data(), n, A_MESH, stroke.mesh, MeshF::Vertices);
  if (hasNormals) {
    // The position buffer is reused, which works only because the vertices have been written
    // already.
    for (int v = 0; v < n; ++v) out[v] = {step.normals[3 * size_t(v)], step.normals[3 * size_t(v) + 1], step.normals[3 * size_t(v) + 2]};
    PutWholeList(s, DT_VECTOR, &zero, sizeof(Vector), out.data(), n, A_MESH, stroke.mesh, MeshF::Normals);
  }
  return 2;
}

void RelaxPMode::Free(Perspect* view) {
  stroke.End(view);
  step = RelaxStep();
  adjacency = NodeAdjacency();
}

int RelaxPMode::ButtonUp(Perspect* view, int, int, int) {
  QilI* s = view->scene;
  if (s->holding) s->Accept("Relax Mesh");
  Free(view);
  UpdateAllViews(s, 0);
  return 1;
}

// The stroke and its working data go first; then the hold, if one is open, is cancelled, which
// takes back what the drags wrote.
void RelaxPMode::Cancel(Perspect* view) {
  Free(view);
  if (view->scene->holding) view->scene->Cancel();
}
