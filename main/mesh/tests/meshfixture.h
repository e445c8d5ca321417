// Test fixture of the mesh tests: a new scene (one camera with a shot of 100
// frames) with a hold open for the test's writes, the lock refusal's clock,
// sound and status post replaced, and small helpers that build meshes.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/parallel.h"
#include "mesh/data/meshrow.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/sceneaxs.h"

// A pool of four threads; its workers live as long as the process, so the
// pool does too.
inline ParallelPool* TestPool() {
  static ParallelPool* pool = [] {
    auto* p = new ParallelPool;
    ParallelPool::Init(p, 4);
    return p;
  }();
  return pool;
}

// A sphere of `rings` bands and `segments` slices round c, poles on z: a
// vertex at each pole, the caps as fans, two triangles a band quad (their
// shared diagonal hidden).
inline void SphereMesh(Vector c, double radius, int rings, int segments, std::vector<Vector>* v,
                       std::vector<Face>* f) {
  v->clear();
  f->clear();
  v->push_back({c.x, c.y, c.z + radius});
  for (int r = 1; r < rings; ++r) {
    const double th = M_PI * r / rings;
    for (int s = 0; s < segments; ++s) {
      const double ph = 2 * M_PI * s / segments;
      v->push_back({c.x + radius * std::sin(th) * std::cos(ph), c.y + radius * std::sin(th) * std::sin(ph),
                    c.z + radius * std::cos(th)});
    }
  }
  v->push_back({c.x, c.y, c.z - radius});
  const int south = static_cast<int>(v->size()) - 1;
  auto at = [&](int r, int s) { return 1 + (r - 1) * segments + s % segments; };
  for (int s = 0; s < segments; ++s) f->push_back({7, {0, at(1, s), at(1, s + 1)}});
  for (int r = 1; r + 1 < rings; ++r)
    for (int s = 0; s < segments; ++s) {
      f->push_back({5, {at(r, s), at(r + 1, s), at(r + 1, s + 1)}});
      f->push_back({3, {at(r, s), at(r + 1, s + 1), at(r, s + 1)}});
    }
  for (int s = 0; s < segments; ++s) f->push_back({7, {south, at(rings - 1, s + 1), at(rings - 1, s)}});
}

class MeshTest : public ::testing::Test {
protected:
  MeshTest() : scene(1) {}
  static void SetUpTestSuite() {
    if (!TheWFPrefs) WFPStore::Create();
  }
  void SetUp() override {
    cam = NewScene(&scene);
    scene.Begin(QM_BEGIN_TAG);
    scene.SetInt(100, A_SHOT, 0, ShotF::FrameCount);
    scene.SetInt(0, A_SHOT, 0, ShotF::Start);
    scene.SetInt(99, A_SHOT, 0, ShotF::Stop);
    clock = 10;
    sounds = 0;
    posted.clear();
    SetLockoutHooks(LockoutHooks{[] { return clock; }, [] { ++sounds; },
                                 [](QilI*, const char* text) { posted.emplace_back(text); }});
  }
  void TearDown() override {
    ResetLockoutHooks();
    if (scene.holding) scene.Cancel();
  }
  // Ends the test's hold as one step and opens a new one.
  void AcceptStep() {
    scene.Accept("step");
    scene.Begin(QM_BEGIN_TAG);
  }
  void UndoStep() {
    scene.Accept("step");
    scene.Undo(0);
    scene.Begin(QM_BEGIN_TAG);
  }
  void RedoStep() {
    scene.Cancel();
    scene.Redo();
    scene.Begin(QM_BEGIN_TAG);
  }

  int MeshWith(const std::vector<Vector>& vertices, const std::vector<Face>& faces = {}) {
    const int m = CreateMesh(&scene);
    for (size_t i = 0; i < vertices.size(); ++i)
      scene.Set(DT_VECTOR, &vertices[i], sizeof(Vector), A_MESH, m, MeshF::Vertices, static_cast<int>(i));
    for (size_t i = 0; i < faces.size(); ++i)
      scene.Set(DT_FACE, &faces[i], sizeof(Face), A_MESH, m, MeshF::Faces, static_cast<int>(i));
    return m;
  }
  void SetName(int m, const char* name) { scene.SetString(name, A_MESH, m, MeshF::Name); }
  std::string Name(int m) {
    Str s;
    scene.GetString(&s, A_MESH, m, MeshF::Name);
    return s.Text();
  }
  std::vector<int> Ints(int table, int row, int field) {
    std::vector<int> out;
    for (int i = 0, n = scene.GetSafeCount(table, row, field); i < n; ++i) out.push_back(scene.GetInt(table, row, field, i));
    return out;
  }
  std::vector<int> SelectedMeshes() {
    std::vector<int> out;
    for (int i = 0, n = scene.GetSafeCount(A_SCENE, ScnF::MultiSelection); i < n; ++i)
      out.push_back(scene.GetInt(A_SCENE, ScnF::MultiSelection, i));
    return out;
  }
  Vector VertexOf(int m, int i) {
    Vector v;
    scene.Get(DT_VECTOR, &v, sizeof v, A_MESH, m, MeshF::Vertices, i);
    return v;
  }
  // Poses the object by a rotation about z (radians) and a translation at
  // every frame of the seed path.
  void PoseObject(ObjRef o, double angle, Vector t) {
    OldTransformKey k{};
    const double c = std::cos(angle), s = std::sin(angle);
    k.xform = Transform{{c, s, 0, -s, c, 0, 0, 0, 1, t.x, t.y, t.z}};
    k.state = 2;
    for (int f = 0; f < 100; ++f) scene.SetObjPose(o, f, &k, kPathSeed);
  }

  static inline double clock = 0;
  static inline int sounds = 0;
  static inline std::vector<std::string> posted;
  QilI scene;
  ObjRef cam;
};
