// Weight pictures: the Unwrap BMP written and read back, its lines, the
// size limits, and weights read from a picture by channel.
#include "geoh/geohweightmap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "geoh/geohweights.h"
#include "geoh/tests/geohfixture.h"
#include "image/imgbuffer.h"
#include "image/readimage.h"
#include "mesh/data/gmcache.h"
#include "mesh/data/meshrow.h"

namespace {

class WeightMapTest : public GeoHTest {
 protected:
  void SetUp() override {
    GeoHTest::SetUp();
    dir = std::filesystem::temp_directory_path() / ("geohweightmap_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    std::filesystem::remove_all(dir);
    GeoHTest::TearDown();
  }
  // A triangle with texture coordinates (0, 1), (1, 1), (0, 0): on an
  // 8 x 4 picture its corners are pixels (0, 0), (8 -> 7 clipped), (0, 4).
  int Triangle(bool uvs) {
    const int m = MeshWith({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{7, {0, 1, 2}}});
    if (uvs) {
      const Point p[3] = {{0, 1}, {0.99, 1}, {0, 0.01}};
      for (int i = 0; i < 3; ++i) scene.Set(DT_POINT, &p[i], sizeof p[i], A_MESH, m, MeshF::TexCoords, i);
    }
    return m;
  }
  // Two vertices, (0, 0, 0) and (1, 0, 0), the second held fully by the
  // child of the mesh's rig; the child rises 0.5 in y from frame 3 to 4.
  int LiftRig() {
    ObjRef root = NewGeoH(), child = NewGeoH(root);
    const int mesh = MeshWith({{0, 0, 0}, {1, 0, 0}});
    SetMeshParent(&scene, mesh, root.row);
    const uint8_t mask[2] = {0, 1};
    SetGeoHVertexWeights(&scene, child, mesh, mask, nullptr);
    SetPose(root, 3, Xf(0, 0, 0, 0, 0, 0));
    SetPose(child, 3, Xf(0, 0, 0, 0, 0, 0));
    SetPose(child, 4, Xf(0, 0, 0, 0, 0.5, 0));
    return mesh;
  }
  std::string Path(const char* name) { return (dir / name).string(); }
  std::filesystem::path dir;
};

TEST_F(WeightMapTest, UnwrapSizesAndMeshesWithoutCoordinates) {
  const int mesh = Triangle(true), bare = Triangle(false);
  const struct {
    int mesh, width, height, result;
  } cases[] = {{mesh, 8, 4, 1},  {mesh, 0, 4, 0},      {mesh, 8, -1, 0},     {mesh, 16385, 1, 0},
               {mesh, 1, 16385, 0}, {bare, 8, 4, 0}, {-1, 8, 4, 0}};
  for (const auto& c : cases) {
    const std::string path = Path("map.bmp");
    std::filesystem::remove(path);
    EXPECT_EQ(WriteWeightMap(&scene, c.mesh, path.c_str(), c.width, c.height), c.result)
        << c.width << " x " << c.height;
    EXPECT_EQ(std::filesystem::exists(path), c.result == 1);
    if (c.result) {
      EXPECT_EQ(std::filesystem::file_size(path), 54u + 24u * 4u) << "rows padded to 4 bytes";
    }
  }
}

// The picture reads back through the program's own BMP reader: the rig
// root's colour, darkened on its own vertices, along the drawn edges.
TEST_F(WeightMapTest, UnwrapReadsBackWithTheRigColours) {
  ObjRef root = NewGeoH();
  scene.SetInt(0x0000FF, A_OBJ, root.row, ObjF::Color);
  const int mesh = Triangle(true);
  SetMeshParent(&scene, mesh, root.row);
  const uint8_t mask[3] = {1, 1, 1};
  SetGeoHVertexWeights(&scene, root, mesh, mask, nullptr);
  const std::string path = Path("rig.bmp");
  ASSERT_EQ(WriteWeightMap(&scene, mesh, path.c_str(), 8, 4), 1);
  ImgBuffer* image = ReadImageFile(path.c_str(), nullptr, nullptr);
  ASSERT_NE(image, nullptr);
  image->AddRef();
  EXPECT_EQ(image->Wid(), 8);
  EXPECT_EQ(image->Hei(), 4);
  const int red = 89;  // 255 x 0.35, rounded
  const struct {
    int x, y, r;
  } pixels[] = {{0, 0, red}, {7, 0, red}, {0, 3, red}, {3, 0, red}, {1, 1, 0}, {7, 3, 0}};
  for (const auto& p : pixels) {
    uint8_t px[3] = {};
    image->GetRow8(p.x, p.y, 1, px);
    EXPECT_EQ(px[2], p.r) << p.x << ", " << p.y;
    EXPECT_EQ(px[1], 0);
    EXPECT_EQ(px[0], 0);
  }
  image->Release();
}

// ImageMagick reads the Unwrap picture pixel for pixel as our reader does,
// rows padded (37 pixels: 111 bytes padded to 112) and stored bottom up.
TEST_F(WeightMapTest, ImageMagickReadsTheUnwrapIdentically) {
  if (std::system("convert -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no ImageMagick convert";
  ObjRef root = NewGeoH(), child = NewGeoH(root);
  scene.SetInt(0x3080FF, A_OBJ, root.row, ObjF::Color);
  scene.SetInt(0xFF2010, A_OBJ, child.row, ObjF::Color);
  const int mesh = Triangle(true);
  SetMeshParent(&scene, mesh, root.row);
  const uint8_t all[3] = {1, 1, 1}, one[3] = {0, 1, 0};
  const float half[3] = {0.5f, 0.5f, 0.5f};
  SetGeoHVertexWeights(&scene, root, mesh, all, nullptr);
  SetGeoHVertexWeights(&scene, child, mesh, one, half);
  const int w = 37, h = 21;
  const std::string bmp = Path("unwrap.bmp"), raw = Path("unwrap.rgb");
  ASSERT_EQ(WriteWeightMap(&scene, mesh, bmp.c_str(), w, h), 1);
  ASSERT_EQ(std::system(("convert '" + bmp + "' -depth 8 'rgb:" + raw + "'").c_str()), 0);
  std::FILE* f = std::fopen(raw.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::vector<uint8_t> theirs(3 * w * h + 1);
  const size_t got = std::fread(theirs.data(), 1, theirs.size(), f);
  std::fclose(f);
  ASSERT_EQ(got, size_t(3 * w * h));
  ImgBuffer* image = ReadImageFile(bmp.c_str(), nullptr, nullptr);
  ASSERT_NE(image, nullptr);
  image->AddRef();
  ASSERT_EQ(image->Wid(), w);
  ASSERT_EQ(image->Hei(), h);
  int lit = 0;
  std::vector<uint8_t> row(3 * w);
  for (int y = 0; y < h; ++y) {
    image->GetRow8(0, y, w, row.data());
    for (int x = 0; x < w; ++x) {
      const uint8_t* t = &theirs[3 * (y * w + x)];
      const uint8_t* o = &row[3 * x];  // blue, green, red
      ASSERT_EQ(t[0], o[2]) << x << ", " << y;
      ASSERT_EQ(t[1], o[1]) << x << ", " << y;
      ASSERT_EQ(t[2], o[0]) << x << ", " << y;
      lit += (t[0] | t[1] | t[2]) != 0;
    }
  }
  EXPECT_GT(lit, w) << "the drawn edges";
  image->Release();
}

TEST_F(WeightMapTest, LinesAreTheSameInBothDirections) {
  const int w = 9, h = 7;
  const int64_t rowBytes = 28;
  const struct {
    double x0, y0, x1, y1;
  } lines[] = {{0, 0, 8, 3}, {1, 6, 4, 0}, {-3, 2, 12, 5}, {0.4, 1.6, 7.5, 1.4}, {5, 0, 5, 6}};
  const float c0[3] = {0, 0.5f, 1}, c1[3] = {1, 0.25f, 1.5f};
  for (const auto& l : lines) {
    std::vector<uint8_t> a(rowBytes * h), b(rowBytes * h);
    const double p0[2] = {l.x0, l.y0}, p1[2] = {l.x1, l.y1};
    DrawWeightMapLine(a.data(), w, h, rowBytes, p0, c0, p1, c1);
    DrawWeightMapLine(b.data(), w, h, rowBytes, p1, c1, p0, c0);
    EXPECT_EQ(a, b) << l.x0 << "," << l.y0 << " to " << l.x1 << "," << l.y1;
    for (uint8_t byte : a) EXPECT_LE(byte, 255);
  }
  std::vector<uint8_t> one(rowBytes * h);
  const double p[2] = {4, 3};
  DrawWeightMapLine(one.data(), w, h, rowBytes, p, c1, p, c1);
  const uint8_t* px = one.data() + (h - 1 - 3) * rowBytes + 3 * 4;
  EXPECT_EQ(px[0], 255) << "blue 1.5 is stored as 255";
  EXPECT_EQ(px[1], 64);
  EXPECT_EQ(px[2], 255);
}

// A 2 x 2 BMP whose pixels hold distinct bytes: (B, G, R) = (10 + k, 20 + k,
// 30 + k) for pixel k = x + 2 y (top-down).
void WriteTestBmp(const std::string& path) {
  uint8_t file[54 + 16] = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) {
      uint8_t* p = file + 54 + (1 - y) * 8 + 3 * x;
      const int k = x + 2 * y;
      p[0] = 10 + k, p[1] = 20 + k, p[2] = 30 + k;
    }
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(file, 1, sizeof file, f), sizeof file);
  std::fclose(f);
}

TEST_F(WeightMapTest, WeightsReadFromAPictureByChannel) {
  const std::string bmp = Path("weights.bmp");
  WriteTestBmp(bmp);
  ObjRef o = NewGeoH();
  const int mesh = MeshWith({{0, 0, 0}, {1, 0, 0}});
  const Point uv[2] = {{1.0, 0.0}, {0.0, 1.0}};  // bottom right, top left
  for (int i = 0; i < 2; ++i) scene.Set(DT_POINT, &uv[i], sizeof uv[i], A_MESH, mesh, MeshF::TexCoords, i);
  SetMeshParent(&scene, mesh, o.row);
  scene.SetString(bmp.c_str(), A_OBJ, o.row, ObjF::GeoVertexWeightFile);
  const struct {
    int channel;
    const char* error;
    int first, second;  // bytes read at the two vertices
  } cases[] = {{0, nullptr, 33, 30}, {1, nullptr, 23, 20}, {2, nullptr, 13, 10},
               {3, "no alpha data", 0, 0}, {4, "no such channel", 0, 0}, {-1, "no such channel", 0, 0}};
  for (const auto& c : cases) {
    scene.SetInt(c.channel, A_OBJ, o.row, ObjF::GeoVertexWeightChannel);
    const char* error = ReadGeoHVertexWeights(&scene, o.row);
    EXPECT_STREQ(error ? error : "", c.error ? c.error : "") << "channel " << c.channel;
    if (c.error) continue;
    float w[2] = {};
    for (int i = 0; i < 2; ++i) scene.Get(DT_FLOAT, &w[i], 4, A_OBJ, o.row, ObjF::GeoHWeights, i);
    EXPECT_FLOAT_EQ(w[0], c.first / 255.0f) << "channel " << c.channel;
    EXPECT_FLOAT_EQ(w[1], c.second / 255.0f) << "channel " << c.channel;
  }
  scene.SetInt(1, A_OBJ, o.row, ObjF::GeoVertexWeightChannel);
  scene.SetString(Path("missing.bmp").c_str(), A_OBJ, o.row, ObjF::GeoVertexWeightFile);
  EXPECT_STREQ(ReadGeoHVertexWeights(&scene, o.row), "couldn't read image");
  scene.SetString("", A_OBJ, o.row, ObjF::GeoVertexWeightFile);
  EXPECT_STREQ(ReadGeoHVertexWeights(&scene, o.row), "no file name");
  ObjRef bare = NewGeoH();
  EXPECT_STREQ(ReadGeoHVertexWeights(&scene, bare.row), "no attached mesh");
  scene.SetInt(0, A_OBJ, bare.row, ObjF::SolverMode);
  EXPECT_STREQ(ReadGeoHVertexWeights(&scene, bare.row), "not a GeoHTrack object");
}

}  // namespace

namespace {

// A rig whose child holds vertex 1 fully: moving the child's pose moves
// that vertex with it and leaves vertex 0, in both precisions.
TEST_F(WeightMapTest, DeformedVerticesFollowTheRig) {
  const int mesh = LiftRig();
  for (int frame : {3, 4}) {
    double xyz[6] = {0, 0, 0, 1, 0, 0};
    float fxyz[6] = {0, 0, 0, 1, 0, 0};
    ASSERT_EQ(DeformGeoHVertices(&scene, 0, mesh, frame, xyz, 2), 1);
    ASSERT_EQ(DeformGeoHVerticesF(&scene, 0, mesh, frame, fxyz, 2), 1);
    const double want[6] = {0, 0, 0, 1, frame == 4 ? 0.5 : 0, 0};
    for (int i = 0; i < 6; ++i) {
      EXPECT_NEAR(xyz[i], want[i], 1e-12) << "frame " << frame << " coordinate " << i;
      EXPECT_NEAR(fxyz[i], want[i], 1e-6) << "frame " << frame << " coordinate " << i;
    }
  }
  const int loose = MeshWith({{0, 0, 0}});
  double xyz[3] = {0, 0, 0};
  EXPECT_EQ(DeformGeoHVertices(&scene, 0, loose, 3, xyz, 1), 0);
}

// The drawing cache of a rigged mesh: its entry is animated, and its
// vertices and box at each frame are the scaled vertices moved by the
// child's bone, in both precisions, once the deformation is installed.
TEST_F(WeightMapTest, CachedVerticesOfARiggedMeshFollowItsBones) {
  InstallGeoHMeshDeformation();
  const int mesh = LiftRig();
  const double scale[3] = {2, 2, 2};
  SetMeshScale(&scene, mesh, scale);
  for (int doubles : {0, 1}) {
    for (int frame : {3, 4}) {
      GMCache c(&scene, mesh, frame);
      ASSERT_TRUE(c.flags & kGMDeformed);
      ASSERT_EQ(c.frame, frame);
      if (doubles) c.flags |= kGMDoublePrecision;
      c.UpdateVertices(0);
      const double lift = frame == 4 ? 0.5 : 0;
      double p[3], box[6];
      c.GetVertex(1, p);
      EXPECT_NEAR(p[0], 2, 1e-6) << doubles << " " << frame;
      EXPECT_NEAR(p[1], lift, 1e-6) << doubles << " " << frame;
      c.GetVertex(0, p);
      EXPECT_NEAR(p[1], 0, 1e-6) << doubles << " " << frame;
      c.GetBoundingBox(box);
      EXPECT_NEAR(box[4], lift, 1e-6) << doubles << " " << frame;
    }
  }
  InstallMeshDeformHook(MeshDeformHook{});
  const int loose = MeshWith({{0, 0, 0}});
  EXPECT_FALSE(GMCache(&scene, loose, 3).flags & kGMDeformed);
}

}  // namespace

namespace {

// A strip of triangles along x, vertex 2k at (k, 0) and 2k + 1 at (k, 1),
// k = 0 .. 5, under a root; the child holds vertex 0 fully and vertex 11
// at 0.5.
class ExpandWeightsTest : public GeoHTest {
 protected:
  void SetUp() override {
    GeoHTest::SetUp();
    std::vector<Vector> v;
    std::vector<Face> f;
    for (int k = 0; k <= 5; ++k) v.push_back({double(k), 0, 0}), v.push_back({double(k), 1, 0});
    for (int k = 0; k < 5; ++k) {
      f.push_back({7, {2 * k, 2 * k + 2, 2 * k + 3}});
      f.push_back({7, {2 * k, 2 * k + 3, 2 * k + 1}});
    }
    mesh = MeshWith(v, f);
    root = NewGeoH();
    SetMeshParent(&scene, mesh, root.row);
    child = NewGeoH(root);
    std::vector<uint8_t> mask(12, 0);
    std::vector<float> w(12, 0.0f);
    mask[0] = 1, w[0] = 1;
    mask[11] = 1, w[11] = 0.5f;
    SetGeoHVertexWeights(&scene, child, mesh, mask.data(), w.data());
  }
  int mesh = -1;
  ObjRef root, child;
};

TEST_F(ExpandWeightsTest, FullWeightsGrowOverTheSurfaceByDistance) {
  EXPECT_EQ(ExpandGeoHWeights(&scene, child.row, 2.5), 1);
  const std::vector<float> w = WeightsOf(child, 12);
  EXPECT_FLOAT_EQ(w[0], 1);
  EXPECT_NEAR(w[2], 1 - 1 / 2.5, 1e-6);   // one unit along the edge
  EXPECT_NEAR(w[1], 1 - 1 / 2.5, 1e-6);
  EXPECT_NEAR(w[4], 1 - 2 / 2.5, 1e-6);
  EXPECT_EQ(w[6], 0.0f);                  // three units: past the radius
  // A partial weight is no seed, and the new set is the expansion alone.
  EXPECT_EQ(w[10], 0.0f);
  EXPECT_EQ(w[11], 0.0f);
  // The root takes the rest.
  const std::vector<float> rest = WeightsOf(root, 12);
  EXPECT_NEAR(rest[2], 1 / 2.5, 1e-6);
}

TEST_F(ExpandWeightsTest, OtherObjectsAndBadRadiiChangeNothing) {
  const std::vector<float> before = WeightsOf(child, 12);
  const struct {
    int row;
    double radius;
  } kCases[] = {{child.row, 0}, {child.row, -1}, {child.row, std::nan("")}, {cam.row, 2}};
  for (const auto& c : kCases) {
    EXPECT_EQ(ExpandGeoHWeights(&scene, c.row, c.radius), 0) << c.row << " " << c.radius;
    EXPECT_EQ(WeightsOf(child, 12), before);
  }
}

}  // namespace
