// What the perspective view draws of a GeoH rig: vertex colours by weight
// and by object, which faces and vertices show, bones, diamonds and the
// axis handle.
#include "geoh/geohdraw.h"

#include <gtest/gtest.h>

#include "geoh/geohweights.h"
#include "geoh/tests/geohfixture.h"
#include "mesh/data/meshrow.h"

namespace {

// Checks what is computed for drawing a GeoH rig without opening a window: vertex colours, the
// visibility of faces and vertices, packed bytes and line segments for bones and handles. The mesh
// tests share a two-triangle mesh under a parent and child object and pass the facing of the faces
// in by hand. GeoHMeshStates turns lists, look and facing into a state, which PackGeoHColors then
// turns into bytes. The bone and handle tests need no scene and read the coordinates straight from
// the segment array.
TEST(GeoHWeightColorTest, IsolateRampAndGrey) {
  // Green holds 0.7 between 0.25 and 0.75 and fades to 0 over the outer quarters: 0.9 lies 0.15
  // past 0.75, giving 0.7 × (1 - 0.6) = 0.28, the same as 0.1 on the blue side. Weight 1 is full
  // red, not the 0.8 of the ramp. An unweighted vertex ignores its number and colours as weight 1,
  // red or, in grey, white.
  struct Case {
    float w;
    bool weighted, rgb;
    float r, g, b;
  } cases[] = {
      {0.5f, true, true, 0, 0.7f, 0},    {0.75f, true, true, 0.8f, 0.7f, 0}, {1, true, true, 1, 0, 0},
      {0.9f, true, true, 0.8f, 0.7f * (1 - 4 * 0.15f), 0},                   {0, true, true, 0, 0, 0.8f},
      {0.25f, true, true, 0, 0.7f, 0.8f}, {0.1f, true, true, 0, 0.28f, 0.8f}, {0.3f, false, true, 1, 0, 0},
      {0.3f, true, false, 0.3f, 0.3f, 0.3f}, {0.3f, false, false, 1, 1, 1},
  };
  for (const Case& c : cases) {
    float rgb[3];
    GeoHWeightColor(c.w, c.weighted, c.rgb, rgb);
    EXPECT_NEAR(rgb[0], c.r, 1e-6) << c.w;
    EXPECT_NEAR(rgb[1], c.g, 1e-6) << c.w;
    EXPECT_NEAR(rgb[2], c.b, 1e-6) << c.w;
  }
}

class GeoHDrawTest : public GeoHTest {
 protected:
  // Two triangles: face 0 (0, 1, 2) toward the eye, face 1 (1, 3, 2) away;
  // vertex 4 on no face. Root r (red) with a child a (green).
  void SetUp() override {
    GeoHTest::SetUp();
    // Both triangles wind the same way in the z = 0 plane. Which of them faces the eye is decided
    // by the facing list a test passes, such as {1, 0}, not by these points.
    mesh = MeshWith({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {5, 5, 5}}, {{7, {0, 1, 2}}, {7, {1, 3, 2}}});
    r = NewGeoH();
    a = NewGeoH(r);
    SetMeshParent(&scene, mesh, r.row);
    // Red sits in the low byte, so 0x0000ff is red and the selection colour 0xff0000 used below is
    // blue.
    scene.SetInt(0x0000ff, A_OBJ, r.row, ObjF::Color);
    scene.SetInt(0x00ff00, A_OBJ, a.row, ObjF::Color);
  }
  // A weight of 0 leaves the vertex out of the object's list altogether; it is not stored as a
  // listed vertex with weight 0.
  void Weigh(ObjRef o, std::vector<float> w) {
    std::vector<uint8_t> mask(w.size());
    for (size_t v = 0; v < w.size(); ++v) mask[v] = w[v] > 0;
    SetGeoHVertexWeights(&scene, o, mesh, mask.data(), w.data());
  }
  int mesh = -1;
  ObjRef r, a;
};

TEST_F(GeoHDrawTest, ObjectColoursBlendByWeight) {
  // Vertex 0 is shared, so 0.3 of red and 0.7 of green add up to (0.3, 0.7, 0).
  Weigh(r, {0.3f, 1, 0, 0, 0});
  Weigh(a, {0.7f, 0, 0, 0, 0});
  std::vector<float> rgb(15, 0.0f);
  ColorGeoHVertices(&scene, mesh, r.row, rgb.data(), -1, 0);
  EXPECT_FLOAT_EQ(rgb[0], 0.3f);
  EXPECT_FLOAT_EQ(rgb[1], 0.7f);
  EXPECT_EQ(rgb[3], 1.0f) << "weight 1 takes the colour exactly";
  EXPECT_EQ(rgb[4], 0.0f);
  // The selected object draws in the selection colour.
  std::fill(rgb.begin(), rgb.end(), 0.0f);
  // The buffer was zeroed again, so the blue at index 5 and the absent red at index 3 both come
  // from this call.
  ColorGeoHVertices(&scene, mesh, r.row, rgb.data(), r.row, 0xff0000);
  EXPECT_EQ(rgb[5], 1.0f);
  EXPECT_EQ(rgb[3], 0.0f);
}

// Hostile lists draw as far as they make sense instead of asserting.
TEST_F(GeoHDrawTest, DamagedListsDrawWithoutFault) {
  SetInts(r, ObjF::GeoHVertices, {1, 99, -4});
  SetFloats(r, ObjF::GeoHWeights, {0.5f});  // another length: counts as absent
  SetInts(r, ObjF::GeoHFaces, {1, 7});
  scene.SetGeoHMesh(r, mesh);
  std::vector<float> rgb(15, 0.0f);
  ColorGeoHVertices(&scene, mesh, r.row, rgb.data(), -1, 0);
  EXPECT_EQ(rgb[3], 1.0f);
  GeoHMeshLook look;
  look.selected = r.row;
  look.isolateLayer = look.isolateRgb = true;
  GeoHMeshState st;
  GeoHMeshStates(&scene, mesh, r.row, look, {1, 0}, &st);
  // Face 1 is turned away but shows because the selected object lists it; entry 7 names no face
  // and has no effect.
  EXPECT_EQ(st.faceDrawn, (std::vector<uint8_t>{1, 1}));
  EXPECT_EQ(st.rgb[3], 1.0f) << "listed vertex at weight 1";
  EXPECT_EQ(st.rgb[2], 0.5f) << "unlisted vertices start dark blue";
}

TEST_F(GeoHDrawTest, FacingDecidesWhatShows) {
  GeoHMeshLook look;
  GeoHMeshState st;
  GeoHMeshStates(&scene, mesh, r.row, look, {1, 0}, &st);
  EXPECT_EQ(st.faceDrawn, (std::vector<uint8_t>{1, 0}));
  EXPECT_EQ(st.vertexVisible, (std::vector<uint8_t>{1, 1, 1, 0, 1})) << "3 only on the far face; 4 on none";
  look.showVertices = true;
  GeoHMeshStates(&scene, mesh, r.row, look, {1, 0}, &st);
  EXPECT_EQ(st.vertexVisible[3], 1);
  look = GeoHMeshLook{};
  look.backFace = true;
  GeoHMeshStates(&scene, mesh, r.row, look, {0, 0}, &st);
  EXPECT_EQ(st.faceDrawn, (std::vector<uint8_t>{1, 1}));
  // The selected object's faces show whatever their facing.
  Weigh(a, {0, 1, 1, 1, 0});
  // Object a holds vertices 1, 2 and 3, which are the corners of face 1, so that face counts as
  // selected. Face 0 shows by its facing alone.
  look = GeoHMeshLook{};
  look.selected = a.row;
  GeoHMeshStates(&scene, mesh, r.row, look, {1, 0}, &st);
  EXPECT_EQ(st.faceDrawn, (std::vector<uint8_t>{1, 1}));
  EXPECT_EQ(st.vertexSelected, (std::vector<uint8_t>{0, 1, 1, 1, 0}));
}

TEST_F(GeoHDrawTest, ExcludedVerticesDarkenAndPackingHidesTheHidden) {
  Weigh(r, {1, 1, 1, 1, 1});
  SetInts(r, ObjF::GeoHDontTrack, {1});
  GeoHMeshState st;
  GeoHMeshStates(&scene, mesh, r.row, GeoHMeshLook{}, {1, 0}, &st);
  EXPECT_FLOAT_EQ(st.rgb[3], 0.35f);
  std::vector<uint8_t> rgba;
  // Alpha 0.5 gives 127.5, which rounds to 128. Vertex 3 lies only on the far face, so its bytes
  // starting at index 12 are cleared.
  PackGeoHColors(st, 0.5, &rgba);
  EXPECT_EQ(rgba[0], 255);
  EXPECT_EQ(rgba[3], 128);
  EXPECT_EQ(rgba[4], 89) << "rint(0.35 × 255)";
  EXPECT_EQ(rgba[12], 0) << "hidden vertex";
  PackGeoHColors(st, 1, &rgba);
  EXPECT_EQ(rgba[3], 0) << "opaque meshes carry no alpha";
}

// The first nine elements are the rotation, here the identity, and the last three the translation.
Transform At(double x, double y, double z) { return Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, x, y, z}}; }

TEST(GeoHBonesTest, BoneAlongTheChildAndDiamondAtTheOrigin) {
  std::vector<double> seg;
  GeoHBoneSegments(At(0, 0, 0), nullptr, {At(0, 0, 2)}, 1, &seg);
  // A bone is 8 triangles, drawn as 3 edges each, with 6 numbers for the two end points of an
  // edge.
  ASSERT_EQ(seg.size(), 8u * 3 * 6);
  double maxZ = 0;
  for (size_t i = 2; i < seg.size(); i += 3) maxZ = std::max(maxZ, seg[i]);
  EXPECT_DOUBLE_EQ(maxZ, 2) << "the bone reaches the child";
  // A child at the parent's origin gets the 16-triangle diamond instead.
  seg.clear();
  GeoHBoneSegments(At(1, 1, 1), nullptr, {At(1, 1, 1)}, 2, &seg);
  ASSERT_EQ(seg.size(), 16u * 3 * 6);
  // The end size is 2, so the diamond reaches 1 out from its centre at x = 1.
  double maxX = 0;
  for (size_t i = 0; i < seg.size(); i += 3) maxX = std::max(maxX, seg[i]);
  EXPECT_DOUBLE_EQ(maxX, 2) << "half the end size from the origin";
  // A bone along the object's x axis builds its sides from y.
  seg.clear();
  GeoHBoneSegments(At(0, 0, 0), nullptr, {At(3, 0, 0)}, 1, &seg);
  // A side built by crossing the bone with a parallel axis would have no length, and normalising
  // it would give NaN.
  for (double v : seg) EXPECT_TRUE(std::isfinite(v));
  EXPECT_DOUBLE_EQ(GeoHEndSize(At(0, 0, 0), nullptr, {At(3, 0, 0), At(0, 1, 0)}, 9), 2);
  const Transform parent = At(0, 0, 5);
  EXPECT_DOUBLE_EQ(GeoHEndSize(At(0, 0, 0), &parent, {At(3, 0, 0)}, 9), 1);
  // Without children the fallback 9 comes back, even though there is a parent.
  EXPECT_DOUBLE_EQ(GeoHEndSize(At(0, 0, 0), &parent, {}, 9), 9);
}

TEST(GeoHBonesTest, HandleAxesFollowTheAxisMode) {
  struct Case {
    int mode;
    double z[3];
  } cases[] = {{0, {0, 0, 1}}, {1, {0, -1, 0}}, {2, {0, 1, 0}}};
  for (const Case& c : cases) {
    std::vector<double> seg;
    GeoHHandleSegments(c.mode, 2, &seg);
    // Three axis lines come before 12 more segments. Index 2 × 6 + 3 below is the second end point
    // of the third line.
    ASSERT_EQ(seg.size(), (3u + 12u) * 6);
    // The third line is the blue axis, from -s to +s.
    for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(seg[2 * 6 + 3 + i], 2 * c.z[i]) << c.mode;
  }
  std::vector<double> seg;
  // Mode 3 has no handle and must leave the list empty.
  GeoHHandleSegments(3, 2, &seg);
  EXPECT_TRUE(seg.empty());
}

}  // namespace
