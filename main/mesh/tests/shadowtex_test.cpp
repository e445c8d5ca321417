// Shadow textures: a square casting onto the ground from a far light and
// from a point light straight above, read back through the ground's own
// texture coordinates; the map's size rule and the refusals.
#include "mesh/shadowtex.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "mesh/tests/meshfixture.h"
#include "scene/lights.h"
#include "testing/testutil.h"

namespace {

class ShadowTextureTest : public MeshTest {
protected:
  void SetUp() override {
    MeshTest::SetUp();
    // Ground -10..10 at z = 0 (corners 0..3); a caster at z = 5 over x -2..2
    // and y -1..3, off centre so that a mirrored map shows.
    ground = MeshWith({{-10, -10, 0}, {10, -10, 0}, {10, 10, 0}, {-10, 10, 0}}, {{7, {0, 1, 2}}, {7, {0, 2, 3}}});
    caster = MeshWith({{-2, -1, 5}, {2, -1, 5}, {2, 3, 5}, {-2, 3, 5}}, {{7, {0, 1, 2}}, {7, {0, 2, 3}}});
    scene.SetInt(1, A_MESH, ground, MeshF::Shadow);
    scene.SetInt(2, A_MESH, caster, MeshF::Shadow);
    light = CreateLight(&scene);
    scene.SetInt(2, A_LIGHT, light, LightF::TimeMode);
  }
  void Light(bool far, double height) {
    scene.SetInt(far ? 1 : 0, A_LIGHT, light, LightF::Kind);
    const Vector at{0, 0, height};
    scene.Set(DT_VECTOR, &at, sizeof at, A_LIGHT, light, LightF::FixedPos);
  }
  Point Uv(int vertex) {
    Point p{};
    scene.Get(DT_POINT, &p, sizeof p, A_MESH, ground, MeshF::TexCoords, vertex);
    return p;
  }
  std::vector<uint32_t> Map() {
    std::vector<uint32_t> m(scene.GetSafeCount(A_MESH, ground, MeshF::TexCompact) >= 0
                                ? scene.GetLen(A_MESH, ground, MeshF::TexCompact) / 4
                                : 0);
    if (!m.empty()) scene.Get(DT_TEXTURE, m.data(), int(m.size() * 4), A_MESH, ground, MeshF::TexCompact);
    return m;
  }
  // The texel the ground's texture coordinates put at world (x, y): the
  // corners' coordinates interpolated (the ground is flat and the map
  // affine on it for a light straight above).
  uint32_t TexelAt(double x, double y) {
    const double s = (x + 10) / 20, t = (y + 10) / 20;
    const Point a = Uv(0), b = Uv(1), d = Uv(3);
    const double u = a.x + s * (b.x - a.x) + t * (d.x - a.x), v = a.y + s * (b.y - a.y) + t * (d.y - a.y);
    const int w = scene.GetInt(A_MESH, ground, MeshF::TexXRes), h = scene.GetInt(A_MESH, ground, MeshF::TexYRes);
    const std::vector<uint32_t> m = Map();
    const int col = int(std::floor(u * w)), row = int(std::floor(v * h));
    EXPECT_TRUE(col >= 0 && col < w && row >= 0 && row < h) << x << "," << y;
    return m.at(size_t(row) * w + col);
  }
  int ground = -1, caster = -1, light = -1;
};

constexpr uint32_t kRed = 0xff0000ffu;  // 0x00BBGGRR red with alpha 255

TEST_F(ShadowTextureTest, TheCasterShadowsTheGroundWhereTheLightMakesItFall) {
  const struct {
    const char* what;
    bool far;
    int groundBits;  // 3: the ground casts too
    double x, y;
    uint32_t want;
  } cases[] = {
      {"far, under the caster", true, 1, 0, 0, kRed},
      {"far, inside its corner", true, 1, 1.8, 2.8, kRed},
      {"far, beside it", true, 1, 2.4, 0, 0},
      {"far, below it", true, 1, 0, -1.5, 0},
      {"far, far outside", true, 1, -6, 7, 0},
      // From 20 up the shadow grows by 20 / 15 about the origin: x -2.67..2.67,
      // y -1.33..4.
      {"point, under the caster", false, 1, 0, 0, kRed},
      {"point, in the wider shadow", false, 1, 2.4, 0, kRed},
      {"point, in the wider shadow, y", false, 1, 0, 3.8, kRed},
      {"point, beside it", false, 1, 3, 0, 0},
      {"point, below it", false, 1, 0, -1.6, 0},
      // Where the ground is its own nearest surface it keeps 0.
      {"self-casting ground, outside", true, 3, 6, 6, 0},
      {"self-casting ground, under", true, 3, 0, 0, kRed},
  };
  for (const auto& c : cases) {
    Light(c.far, c.far ? 100 : 20);
    scene.SetInt(c.groundBits, A_MESH, ground, MeshF::Shadow);
    // 256 across: a texel is 0.08 wide, well inside the margins above.
    ASSERT_EQ(CreateShadowTexture(&scene, light, ground, 0, 256, 0x0000ff), 1) << c.what;
    EXPECT_EQ(TexelAt(c.x, c.y), c.want) << c.what;
  }
}

TEST_F(ShadowTextureTest, EveryThreadCountDrawsTheSameMap) {
  Light(false, 20);
  ParallelPool* saved = ThePool;
  ThePool = nullptr;
  ASSERT_EQ(CreateShadowTexture(&scene, light, ground, 0, 96, 0x00ff00), 1);
  const std::vector<uint32_t> alone = Map();
  ThePool = TestPool();
  ASSERT_EQ(CreateShadowTexture(&scene, light, ground, 0, 96, 0x00ff00), 1);
  ThePool = saved;
  EXPECT_EQ(Map(), alone);
  int shaded = 0;
  for (uint32_t p : alone) shaded += p == 0xff00ff00u;
  EXPECT_GT(shaded, 0);
}

TEST_F(ShadowTextureTest, TheShorterSideIsTheSizeTheLongerAMultipleOfFour) {
  Light(true, 100);
  const struct {
    Vector corner;  // the ground's far corner (from -10, -10)
    int size, width, height;
  } cases[] = {
      {{10, 10, 0}, 1022, 1024, 1022},  // equal half-extents
      {{10, 10, 0}, 64, 64, 64},
      // Half-extents 20 and 10 with 5 % of their mean added: 64 x 20.75 /
      // 10.75 = 123.5, rounded to 124.
      {{30, 10, 0}, 64, 124, 64},
  };
  for (const auto& c : cases) {
    const Vector v1{c.corner.x, -10, 0}, v2 = c.corner, v3{-10, c.corner.y, 0};
    scene.Set(DT_VECTOR, &v1, sizeof v1, A_MESH, ground, MeshF::Vertices, 1);
    scene.Set(DT_VECTOR, &v2, sizeof v2, A_MESH, ground, MeshF::Vertices, 2);
    scene.Set(DT_VECTOR, &v3, sizeof v3, A_MESH, ground, MeshF::Vertices, 3);
    ASSERT_EQ(CreateShadowTexture(&scene, light, ground, 0, c.size, 0xff), 1) << c.size;
    const int w = scene.GetInt(A_MESH, ground, MeshF::TexXRes), h = scene.GetInt(A_MESH, ground, MeshF::TexYRes);
    EXPECT_EQ(std::min(w, h), c.size);
    EXPECT_EQ(std::max(w, h), std::max(c.width, c.height)) << c.size;
    EXPECT_EQ(scene.GetLen(A_MESH, ground, MeshF::TexCompact), w * h * 4);
  }
}

TEST_F(ShadowTextureTest, MapsThatCannotBeMadeLeaveTheReceiverAlone) {
  Light(true, 100);
  const int xres = scene.GetInt(A_MESH, ground, MeshF::TexXRes);
  for (int size : {0, -5, 40000}) {
    EXPECT_EQ(CreateShadowTexture(&scene, light, ground, 0, size, 0xff), 0) << size;
    EXPECT_EQ(scene.GetSafeCount(A_MESH, ground, MeshF::TexCoords), 0) << size;
    EXPECT_EQ(scene.GetInt(A_MESH, ground, MeshF::TexXRes), xres) << size;
    EXPECT_EQ(scene.GetLen(A_MESH, ground, MeshF::TexCompact), 0) << size;
  }
  // A receiver with no extent across the light, and one so thin that a
  // map 1000 across would be longer (41 000) than the rasteriser draws.
  const int point = MeshWith({{1, 1, 0}, {1, 1, 0}, {1, 1, 0}}, {{7, {0, 1, 2}}});
  EXPECT_EQ(CreateShadowTexture(&scene, light, point, 0, 64, 0xff), 0);
  const int thin = MeshWith({{-1000, 0, 0}, {1000, 0, 0}, {1000, 0.001, 0}}, {{7, {0, 1, 2}}});
  EXPECT_EQ(CreateShadowTexture(&scene, light, thin, 0, 1000, 0xff), 0);
  EXPECT_EQ(scene.GetSafeCount(A_MESH, thin, MeshF::TexCoords), 0);
  EXPECT_EQ(CreateShadowTexture(&scene, light, thin, 0, 64, 0xff), 1);
  EXPECT_EQ(scene.GetInt(A_MESH, thin, MeshF::TexYRes), 64);
}

// A receiver 2000 long and 1 wide: with the margins its map is about 40
// times longer than wide, so a shorter side of 400 still fits 16384 and
// one of 410 does not (beyond that a map and its depth pass 2 GiB).
TEST_F(ShadowTextureTest, NoMapSideBeyond16384) {
  Light(true, 100);
  const int strip = MeshWith({{-1000, 0, 0}, {1000, 0, 0}, {1000, 1, 0}, {-1000, 1, 0}}, {{7, {0, 1, 2}}, {7, {0, 2, 3}}});
  ASSERT_EQ(CreateShadowTexture(&scene, light, strip, 0, 400, 0xff), 1);
  const int w = scene.GetInt(A_MESH, strip, MeshF::TexXRes), h = scene.GetInt(A_MESH, strip, MeshF::TexYRes);
  EXPECT_EQ(std::min(w, h), 400);
  EXPECT_GT(std::max(w, h), 16000);
  EXPECT_LE(std::max(w, h), 16384);
  const int other = MeshWith({{-1000, 0, 0}, {1000, 0, 0}, {1000, 1, 0}, {-1000, 1, 0}}, {{7, {0, 1, 2}}, {7, {0, 2, 3}}});
  EXPECT_EQ(CreateShadowTexture(&scene, light, other, 0, 410, 0xff), 0);
  EXPECT_EQ(scene.GetSafeCount(A_MESH, other, MeshF::TexCoords), 0);
  EXPECT_EQ(scene.GetLen(A_MESH, other, MeshF::TexCompact), 0);
}

std::string gStatus;
void KeepStatus(const char* text) { gStatus = text; }

// In a process held to its address space now plus 64 MB, where an 8192 x
// 8192 map (256 MB) cannot be had: exits 7 when the refusal was shown with
// the map's size and the receiver kept no texture.
void ShadowMapUnderALimit(QilI* scene, int light, int ground) {
  ErrorLog log;
  ErrorLog::InitAt(&log, (testing::TempDir() + "/shadow_error_log.txt").c_str(), false);
  TheErrorLog = &log;
  ErrorLog::SetStatusLine({KeepStatus});
  HoldAddressSpace(64 << 20);
  const int made = CreateShadowTexture(scene, light, ground, 0, 8192, 0xff);
  const bool untouched = scene->GetSafeCount(A_MESH, ground, MeshF::TexCoords) <= 0 &&
                         scene->GetLen(A_MESH, ground, MeshF::TexCompact) == 0;
  std::fprintf(stderr, "status: %s\n", gStatus.c_str());
  _exit(made == 0 && untouched && gStatus == "CreateShadowTexture: could not create 8192 x 8192 shadowmap." ? 7 : 1);
}

TEST_F(ShadowTextureTest, AMapThatCannotBeAllocatedIsReportedWithItsSize) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer maps more than the limit";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Light(true, 100);
  EXPECT_EXIT(ShadowMapUnderALimit(&scene, light, ground), ::testing::ExitedWithCode(7), "");
}

}  // namespace
