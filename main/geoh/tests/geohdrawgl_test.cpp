// The GeoH mesh and bones drawn offscreen: weight colours reach the pixels
// and bones are drawn or, while picking, hit.
#include "geoh/geohdrawgl.h"

#include <GL/gl.h>

#include <memory>

#include "geoh/geohrig.h"
#include "geoh/geohweights.h"
#include "mesh/data/meshrow.h"
#include "persp/perdraw.h"
#include "persp/tests/perspmeshgl.h"
#include "scene/types/fields.h"
#include "scene/selection.h"
#include "scene/things.h"

namespace {

class GeoHDrawGLTest : public PerspMeshGLTest {
 protected:
  // A big triangle facing the view's camera (at -100 on y looking +y),
  // under a GeoH root.
  void SetUp() override {
    PerspMeshGLTest::SetUp();
    mesh = CreateMesh(&scene);
    const Vector v[3] = {{-40, 0, -40}, {40, 0, -40}, {0, 0, 40}};
    for (int i = 0; i < 3; ++i) scene.Set(DT_VECTOR, &v[i], sizeof v[i], A_MESH, mesh, MeshF::Vertices, i);
    const Face f{7, {0, 2, 1}};
    scene.Set(DT_FACE, &f, sizeof f, A_MESH, mesh, MeshF::Faces, 0);
    scene.SetInt(1, A_MESH, mesh, MeshF::BackFace);
    root = CreateGeoHObject(&scene, 0, 0, ObjRef{-1}, -1, 0);
    SetMeshParent(&scene, mesh, root.row);
    view->showSolid = 1;
  }
  void Centre(uint8_t rgb[3]) {
    uint8_t px[4];
    glReadPixels(w_ / 2, h_ / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    for (int k = 0; k < 3; ++k) rgb[k] = px[k];
  }
  int mesh = -1;
  ObjRef root;
};

TEST_F(GeoHDrawGLTest, IsolatedWeightsColourTheMesh) {
  const uint8_t mask[3] = {1, 1, 1};
  const float half[3] = {0.5f, 0.5f, 0.5f};
  SetGeoHVertexWeights(&scene, root, mesh, mask, half);
  ObjThing item(&scene, root.row);
  SelectThing(&scene, &item);
  view->isolateLayer = view->isolateRGB = 1;
  BeginLit();
  DrawGeoHMesh(view.get(), 0, mesh, root.row);
  uint8_t rgb[3];
  Centre(rgb);
  EXPECT_EQ(rgb[0], 0);
  EXPECT_NEAR(rgb[1], 178, 2) << "weight 0.5 is (0, 0.7, 0)";
  EXPECT_EQ(rgb[2], 0);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A bone from the root up to a child 20 above it crosses the view's centre.
TEST_F(GeoHDrawGLTest, BonesAreDrawnAndPicked) {
  const ObjRef child = CreateGeoHObject(&scene, 0, 0, root, -1, 0);
  const Transform up{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 20}};
  scene.SetGeoHPivot(child, up);
  scene.SetInt(0x00ff00, A_OBJ, root.row, ObjF::Color);
  scene.ui.editPivots = 1;
  BeginLit();
  glDisable(GL_LIGHTING);
  glLineWidth(3);
  DrawGeoHBones(view.get(), 0, root.row);
  uint8_t rgb[3];
  Centre(rgb);
  EXPECT_EQ(rgb[1], 255) << "the root's colour";
  InstallGeoHDrawing();
  std::unique_ptr<Thing> hit(view->PickThing(0, POINT{w_ / 2, h_ / 2}, nullptr, 1));
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->GetKind(), KIND_OBJECT);
  EXPECT_EQ(hit->GetObject().row, root.row);
  ThePerspMeshServices = PerspMeshServices{};
}

}  // namespace
