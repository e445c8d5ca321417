// Mesh rows for the solid-mesh tests, on the camera view test scene: one
// camera at the origin looking along -Z with a 90-degree field of view.
#pragma once

#include <vector>

#include "camview/tests/camtest.h"
#include "prefs/wfpstore.h"
#include "scene/types/datatypes.h"
#include "scene/prefids.h"

class MeshTest : public CamTest {
 protected:
  // A mesh of no object with these vertices and faces (flags 7 unless given).
  int AddMesh(const std::vector<Vector>& verts, const std::vector<Face>& faces,
              uint32_t colour = 0x0000FF) {
    int row = scene.GetCount(A_MESH);
    scene.NewNodeTab(A_MESH, row);
    scene.SetString("mesh", A_MESH, row, MeshF::Name);
    scene.SetInt(-1, A_MESH, row, MeshF::Parent);
    scene.SetInt(1, A_MESH, row, MeshF::Show);
    const Vector one{1, 1, 1};
    scene.Set(DT_VECTOR, &one, sizeof one, A_MESH, row, MeshF::Scale);
    scene.SetInt(0, A_MESH, row, MeshF::BackFace);
    scene.SetInt(0, A_MESH, row, MeshF::InvertNormals);
    scene.SetInt(static_cast<int>(colour), A_MESH, row, MeshF::Color);
    const Transform identity{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
    scene.Set(DT_TRANSFORM, &identity, sizeof identity, A_MESH, row, MeshF::Xform);
    const Vector zero{0, 0, 0};
    scene.NewList(DT_VECTOR, &zero, sizeof zero, A_MESH, row, MeshF::Vertices);
    for (size_t i = 0; i < verts.size(); ++i)
      scene.Set(DT_VECTOR, &verts[i], sizeof verts[i], A_MESH, row, MeshF::Vertices, static_cast<int>(i));
    const Face none{0, {0, 0, 0}};
    scene.NewList(DT_FACE, &none, sizeof none, A_MESH, row, MeshF::Faces);
    for (size_t i = 0; i < faces.size(); ++i)
      scene.Set(DT_FACE, &faces[i], sizeof faces[i], A_MESH, row, MeshF::Faces, static_cast<int>(i));
    Vector lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
    for (const Vector& v : verts) {
      lo = Vector{std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
      hi = Vector{std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    }
    if (verts.empty()) lo = hi = zero;
    scene.Set(DT_VECTOR, &lo, sizeof lo, A_MESH, row, MeshF::BoxLow);
    scene.Set(DT_VECTOR, &hi, sizeof hi, A_MESH, row, MeshF::BoxHigh);
    return row;
  }
  void SetMeshInt(int row, int field, int v) { scene.SetInt(v, A_MESH, row, field); }
  // A 2 x 2 grid of quads at z = -5 from (-1, -1) to (1, 1), facing the
  // camera; each quad two triangles with their diagonal hidden; with a
  // normals list (the unique-position numbering reads it).
  int FacingGrid(uint32_t colour = 0x0000FF) {
    std::vector<Vector> v;
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) v.push_back(Vector{i - 1.0, j - 1.0, -5});
    std::vector<Face> f;
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 2; ++i) {
        const int a = 3 * j + i, b = a + 1, c = a + 4, d = a + 3;
        f.push_back(Face{3, {a, b, c}});
        f.push_back(Face{6, {a, c, d}});
      }
    return WithNormals(AddMesh(v, f, colour));
  }
  int WithNormals(int mesh) {
    const Vector z{0, 0, 1};
    scene.NewList(DT_VECTOR, &z, sizeof z, A_MESH, mesh, MeshF::Normals);
    for (int i = 0, n = scene.GetSafeCount(A_MESH, mesh, MeshF::Vertices); i < n; ++i)
      scene.Set(DT_VECTOR, &z, sizeof z, A_MESH, mesh, MeshF::Normals, i);
    return mesh;
  }
  // The preference "Line hit tolerance", pixels.
  void SetLineHitTolerance(int px) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetInt(px, PrefId::HitLineTol);
    TheWFPStore->Accept("Line hit tolerance");
  }
  void Select(int row) {
    if (scene.GetSafeType(A_SCENE, ScnF::MultiSelection) != DT_LIS) {
      int zero = 0;
      scene.NewList(DT_INT, &zero, sizeof zero, A_SCENE, ScnF::MultiSelection);
    }
    scene.SetInt(row, A_SCENE, ScnF::MultiSelection, scene.GetSafeCount(A_SCENE, ScnF::MultiSelection));
  }
};
