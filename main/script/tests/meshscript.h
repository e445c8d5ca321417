// Scripts against meshes: the scene of SceneScriptTest with helpers that
// build mesh rows and read their lists back.
#pragma once

#include <array>
#include <vector>

#include "mesh/data/meshrow.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "script/tests/scenescript.h"

class MeshScriptTest : public SceneScriptTest {
protected:
  // A new mesh row with the vertices and faces (all edges shown unless a
  // face's flags say otherwise); its row.
  int AddMesh(const std::vector<Vector>& vertices, const std::vector<std::array<int, 4>>& faces = {}) {
    const int m = CreateMesh(&scene);
    for (size_t i = 0; i < vertices.size(); ++i)
      scene.Set(DT_VECTOR, &vertices[i], sizeof(Vector), A_MESH, m, MeshF::Vertices, static_cast<int>(i));
    for (size_t i = 0; i < faces.size(); ++i) {
      const Face f{faces[i][3], {faces[i][0], faces[i][1], faces[i][2]}};
      scene.Set(DT_FACE, &f, sizeof f, A_MESH, m, MeshF::Faces, static_cast<int>(i));
    }
    return m;
  }
  static std::vector<Vector> Triangle() { return {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}; }
  Vector Vtx(int mesh, int i) {
    Vector v{};
    scene.Get(DT_VECTOR, &v, sizeof v, A_MESH, mesh, MeshF::Vertices, i);
    return v;
  }
  Face FaceAt(int mesh, int i) {
    Face f{};
    scene.Get(DT_FACE, &f, sizeof f, A_MESH, mesh, MeshF::Faces, i);
    return f;
  }
  int Count(int mesh, int field) { return scene.GetSafeCount(A_MESH, mesh, field); }
  // Runs the script and checks its reports and the value of r.
  void Expect(const std::string& script, const std::string& value, const std::string& report = "") {
    auto run = Run(script);
    EXPECT_EQ(Reports(*run), report) << script;
    EXPECT_EQ(Text(*run, "r"), value) << script;
  }
};
