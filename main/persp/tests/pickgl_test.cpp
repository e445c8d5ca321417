// Drawing and picking agree: meshes drawn in their faces' ID colours through
// the view's own OpenGL projection, and every pixel well inside a colour
// region picks that face; background picks nothing.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "mesh/data/meshrow.h"
#include "persp/perspect.h"
#include "persp/pickhit.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "ui/tests/offscreengl.h"

namespace {

class PerspPickGLTest : public OffscreenGLTest {
 protected:
  PerspPickGLTest() : scene(1) {}
  void SetUp() override {
    OffscreenGLTest::SetUp();
    if (!TheWFPrefs) WFPStore::Create();
    NewScene(&scene);
    scene.mondoDepth++;
  }
  void TearDown() override {
    scene.mondoDepth--;
    OffscreenGLTest::TearDown();
  }
  QilI scene;
};

TEST_F(PerspPickGLTest, EachFaceColourRegionPicksThatFace) {
  // Three overlapping triangles at three depths, seen from a camera at the
  // origin looking along -z with a 70-degree field of view.
  const std::vector<Vector> verts = {{-3, -2, -7}, {3, -2, -7},  {0, 3, -7},   {-2.5, -1, -6}, {1, -2.5, -6},
                                     {0.5, 2, -6}, {-1, 0, -5.5}, {2.5, -0.5, -5.5}, {0, 1.8, -5.5}};
  const std::vector<Face> faces = {{7, {0, 1, 2}}, {7, {3, 4, 5}}, {7, {6, 7, 8}}};
  const int mesh = CreateMesh(&scene);
  for (size_t i = 0; i < verts.size(); i++) scene.Set(DT_VECTOR, &verts[i], sizeof(Vector), A_MESH, mesh, MeshF::Vertices, int(i));
  for (size_t i = 0; i < faces.size(); i++) scene.Set(DT_FACE, &faces[i], sizeof(Face), A_MESH, mesh, MeshF::Faces, int(i));
  const Vector lo{-3, -2.5, -7}, hi{3, 3, -5.5};
  scene.Set(DT_VECTOR, &lo, sizeof lo, A_MESH, mesh, MeshF::BoxLow);
  scene.Set(DT_VECTOR, &hi, sizeof hi, A_MESH, mesh, MeshF::BoxHigh);

  Perspect view(nullptr, &scene, 13, nullptr);
  const double camera[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  std::copy(camera, camera + 12, view.viewLocation);
  view.fov = 70 * 3.14159265358979323846 / 180;
  view.lockObject = -1;
  view.clientWidth = w_, view.clientHeight = h_;
  view.SetupView(0, nullptr, nullptr);
  glDisable(GL_LIGHTING), glDisable(GL_DITHER), glDisable(GL_DEPTH_TEST), glDisable(GL_CULL_FACE);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glBegin(GL_TRIANGLES);
  for (size_t f = 0; f < faces.size(); f++) {  // far to near: the nearest face shows
    glColor3ub(GLubyte(80 * (f + 1)), 0, 0);
    for (int k = 0; k < 3; k++) {
      const Vector& v = verts[size_t(faces[f].v[k])];
      glVertex3d(v.x, v.y, v.z);
    }
  }
  glEnd();
  const std::vector<unsigned char> px = ReadBack();
  auto faceAt = [&](int x, int y) { return int(Rgb(px, x, y) >> 16) / 80 - 1; };  // -1 background

  int checked = 0, hits = 0;
  for (int y = 2; y < h_ - 2; y += 3)
    for (int x = 2; x < w_ - 2; x += 3) {
      const int want = faceAt(x, y);
      bool uniform = true;  // away from region borders, where a pixel is a matter of rounding
      for (int dy = -2; dy <= 2; dy++)
        for (int dx = -2; dx <= 2; dx++) uniform &= faceAt(x + dx, y + dy) == want;
      if (!uniform) continue;
      PickScratch s;
      s.view = &view;
      PickRecord r;
      HitTestMesh(&s, mesh, 0, 0, 0, x, y, &r);
      PickScratch::Release(&s);
      checked++;
      hits += want >= 0;
      ASSERT_EQ(r.kind, want >= 0 ? kPickHitMesh : 0) << x << "," << y;
      if (want >= 0) {
        ASSERT_EQ(r.subItem, want) << x << "," << y;
      }
    }
  EXPECT_GT(hits, 100);
  EXPECT_GT(checked, hits + 100);
}

}  // namespace
