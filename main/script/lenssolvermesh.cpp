/*
 * Spreads a grid over the shot image, turns each grid point into a ray with the solver's
 * ImageToRay and stores the ray as a mesh vertex. The first call creates the mesh and keeps its
 * number in the solver; later calls refill that mesh while the number is valid. Vertices, normals,
 * texture coordinates and the bounding box are laid afresh on each call that passes the checks.
 */
#include "script/lenssolvermesh.h"

#include <algorithm>

#include "lens/lenssolver.h"
#include "mesh/data/meshrow.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

constexpr double kFloatMax = 3.4028234663852886e38;

// Empties a list field, so that a smaller grid leaves nothing behind.
void Clear(QilI* q, int mesh, int field) {
  const int n = q->GetSafeCount(A_MESH, mesh, field);
  if (n > 0) q->Delete(n, A_MESH, mesh, field, 0);
}

void WriteFaces(QilI* q, int mesh, int nu, int nv) {
  Clear(q, mesh, MeshF::Faces);
  if (nu < 2 || nv < 2) return;
  int at = 0;
  for (int r = 0; r + 1 < nv; ++r)
    for (int c = 0; c + 1 < nu; ++c) {
      // Vertices are numbered row by row, as in MakeLensGridMesh. With 3 columns, row 1 and column
      // 0 give k = 3 and the triangles 4, 3, 6 and 6, 7, 4, which share an edge and wind the same
      // way.
      const int k = r * nu + c;
      const Face a{3, {k + 1, k, k + nu}}, b{3, {k + nu, k + nu + 1, k + 1}};
      q->Set(DT_FACE, &a, sizeof a, A_MESH, mesh, MeshF::Faces, at++);
      q->Set(DT_FACE, &b, sizeof b, A_MESH, mesh, MeshF::Faces, at++);
    }
}

int NewGridMesh(QmLensSolver& s) {
  QilI* q = s.scene;
  const int mesh = CreateMesh(q);
  q->SetString("Grid", A_MESH, mesh, MeshF::Name);
  double size = 1.0;
  // Without a stored double the size stays 1, giving a scale of 0.2.
  if (q->GetSafeType(A_OBJ, s.object, ObjF::WorldSize) == DT_DBL) size = q->GetDouble(A_OBJ, s.object, ObjF::WorldSize);
  const double scale[3] = {0.2 * size, 0.2 * size, 0.2 * size};
  SetMeshScale(q, mesh, scale);
  SetMeshParent(q, mesh, s.object);
  return mesh;
}

}  // namespace

bool MakeLensGridMesh(QmLensSolver& s, int nu, int nv) {
  QilI* q = s.scene;
  // Checked before anything is created or cleared; the limit also keeps nu * nv within int.
  if (!q || !s.lensModel || s.object < 0 || nu > kLensGridMeshMax || nv > kLensGridMeshMax) return false;
  const bool fresh = s.mesh < 0 || s.mesh >= q->GetSafeCount(A_MESH);
  if (fresh) s.mesh = NewGridMesh(s);
  const int mesh = s.mesh;
  const int wanted = nu >= 2 && nv >= 2 ? nu * nv : 0;
  // Faces follow the grid's size: the old ones would point past the
  // vertices of a smaller grid.
  if (fresh || q->GetSafeCount(A_MESH, mesh, MeshF::Vertices) != wanted) WriteFaces(q, mesh, nu, nv);
  // The old vertex count is compared above, so the vertices may be cleared only after that test.
  Clear(q, mesh, MeshF::Vertices);
  Clear(q, mesh, MeshF::Normals);
  Clear(q, mesh, MeshF::TexCoords);
  // The bounds start inverted, so the first vertex replaces both.
  Vector lo{kFloatMax, kFloatMax, kFloatMax}, hi{-kFloatMax, -kFloatMax, -kFloatMax};
  for (int r = 0; wanted && r < nv; ++r)
    for (int c = 0; c < nu; ++c) {
      const int i = r * nu + c;
      // Maps columns and rows to -1 through 1; with 5 columns, column 1 gives -0.5. The loop runs
      // only for 2 or more of each, so neither divisor is zero.
      const double p[2] = {2.0 * c / (nu - 1) - 1.0, 2.0 * r / (nv - 1) - 1.0};
      double v[3];
      s.ImageToRay(p, v);
      const Vector at{v[0], v[1], v[2]}, normal{-v[0], -v[1], -v[2]};
      // The second coordinate runs against the rows: row 0 gets 1 and the last row 0.
      const Point uv{static_cast<double>(c) / (nu - 1), 1.0 - static_cast<double>(r) / (nv - 1)};
      q->Set(DT_VECTOR, &at, sizeof at, A_MESH, mesh, MeshF::Vertices, i);
      q->Set(DT_VECTOR, &normal, sizeof normal, A_MESH, mesh, MeshF::Normals, i);
      q->Set(DT_POINT, &uv, sizeof uv, A_MESH, mesh, MeshF::TexCoords, i);
      lo = {std::min(lo.x, at.x), std::min(lo.y, at.y), std::min(lo.z, at.z)};
      hi = {std::max(hi.x, at.x), std::max(hi.y, at.y), std::max(hi.z, at.z)};
    }
  q->Set(DT_VECTOR, &lo, sizeof lo, A_MESH, mesh, MeshF::BoxLow);
  q->Set(DT_VECTOR, &hi, sizeof hi, A_MESH, mesh, MeshF::BoxHigh);
  return true;
}
