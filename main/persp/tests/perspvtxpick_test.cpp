// The edit mesh's vertex under a pixel: the pick radius (3.5 px, or 0.7
// times the vertex size), the nearer of two, vertices behind the eye, and
// the back-face rule of meshes that hide back faces.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "mesh/data/meshrow.h"
#include "persp/tests/viewfixture.h"
#include "persp/perspect.h"
#include "persp/perspsample.h"
#include "platform/message.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"

namespace {

// A window-less 101 x 101 view at the origin looking along -z, 90 degrees
// wide: the camera-space point (x, y, -d) lands on pixel
// (50 + 50.5 x / d, 50 - 50.5 y / d).
class PerspVtxPickTest : public PerspViewTest {
 protected:
  void SetUp() override {
    const double loc[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    MakeView(loc, 3.14159265358979323846 / 2, 101, 101);
    scene.Begin(QM_BEGIN_TAG);
  }
  // A vertex at depth d seen dx pixels right of and dy pixels below the
  // centre pixel (50, 50).
  static Vector At(double dx, double dy, double d) { return Vector{dx * d / 50.5, -dy * d / 50.5, -d}; }
  int EditMesh(const std::vector<Vector>& vertices, const std::vector<Face>& faces, int backFace) {
    const int m = CreateMesh(&scene);
    for (size_t i = 0; i < vertices.size(); ++i)
      scene.Set(DT_VECTOR, &vertices[i], sizeof(Vector), A_MESH, m, MeshF::Vertices, static_cast<int>(i));
    for (size_t i = 0; i < faces.size(); ++i)
      scene.Set(DT_FACE, &faces[i], sizeof(Face), A_MESH, m, MeshF::Faces, static_cast<int>(i));
    scene.SetInt(backFace, A_MESH, m, MeshF::BackFace);
    scene.SetInt(m, A_SCENE, ScnF::EditMesh);
    return m;
  }
  int Pick(int x = 50, int y = 50) {
    const int mouse[2] = {x, y};
    return view->PickEditMeshVertex(0, mouse);
  }
};

TEST_F(PerspVtxPickTest, RadiusIsSevenTenthsOfTheVertexSizeElseThreeAndAHalf) {
  struct Case {
    double size, offset;
    bool picked;
  };
  const Case cases[] = {{0, 3.0, true}, {0, 3.49, true}, {0, 3.5, false}, {0, 4, false},
                        {10, 6.9, true}, {10, 7.0, false}, {5, 3.4, true}, {5, 3.6, false}};
  for (const Case& c : cases) {
    scene.SetDouble(c.size, A_SCENE, ScnF::PerspMeshVertexSize);
    EditMesh({At(c.offset, 0, 5)}, {}, 1);
    EXPECT_EQ(Pick(), c.picked ? 0 : -1) << "size " << c.size << " at " << c.offset << " px";
    EditMesh({At(0, c.offset, 5)}, {}, 1);
    EXPECT_EQ(Pick(), c.picked ? 0 : -1) << "size " << c.size << " at " << c.offset << " px below";
  }
}

TEST_F(PerspVtxPickTest, TheNearerOfTwoWinsAndNothingBehindTheEye) {
  EditMesh({At(1, 0, 4.0), At(-1, 1, 2.5), At(0, 0, 1.0)}, {}, 1);
  // The third lies at 1.0 in front, nearest: it wins.
  EXPECT_EQ(Pick(), 2);
  // Behind the eye (depth -1) a vertex never counts.
  EditMesh({At(1, 0, 4.0), At(-1, 1, 2.5), Vector{0, 0, 1}}, {}, 1);
  EXPECT_EQ(Pick(), 1);
  EditMesh({}, {}, 1);
  EXPECT_EQ(Pick(), -1);
  scene.SetInt(-1, A_SCENE, ScnF::EditMesh);
  EXPECT_EQ(Pick(), -1);
}

TEST_F(PerspVtxPickTest, AVertexOfOnlyAwayFacesIsHiddenWhenBackFacesAre) {
  // Vertex 0 under the mouse; its triangle wound towards the eye, or away.
  const std::vector<Vector> v = {At(0, 0, 5), At(30, 0, 5), At(0, -30, 5)};
  const Face towards{7, {0, 1, 2}}, away{7, {0, 2, 1}};
  EditMesh(v, {towards}, 0);
  EXPECT_EQ(Pick(), 0);
  EditMesh(v, {away}, 0);
  EXPECT_EQ(Pick(), -1) << "culled mesh: only away-facing faces";
  EditMesh(v, {away}, 1);
  EXPECT_EQ(Pick(), 0) << "two-sided mesh";
  EditMesh(v, {away, towards}, 0);
  EXPECT_EQ(Pick(), 0) << "one face towards the eye is enough";
  // A nearer hidden back vertex does not hide the front one behind it.
  const std::vector<Vector> two = {At(0, 0, 5), At(30, 0, 5), At(0, -30, 5), At(0.5, 0, 8), At(30, 0, 8), At(0, -30, 8)};
  EditMesh(two, {away, Face{7, {3, 4, 5}}}, 0);
  EXPECT_EQ(Pick(), 3);
}

}  // namespace
