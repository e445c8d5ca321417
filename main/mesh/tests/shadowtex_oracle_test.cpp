// Shadow textures against Embree 3's rtcOccluded1: a ground grid under a
// sphere and a tilted triangle, lit by a far light and by a point light.
// At a lattice of points on the ground the texel the ground's texture
// coordinates put there must be the shadow colour exactly when a ray from
// the point towards the light is blocked; points near a shadow's edge (a
// ray a few texels away answers otherwise) are left out.
#include <embree3/rtcore.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "mesh/shadowtex.h"
#include "mesh/tests/embreemesh.h"
#include "mesh/tests/meshfixture.h"
#include "scene/lights.h"

namespace {

constexpr int kCells = 40;          // the ground: 40 x 40 quads over -10..10
constexpr double kCell = 20.0 / kCells;
constexpr uint32_t kShade = 0xff0000ffu;  // red with alpha 255

class ShadowOracle : public MeshTest {
protected:
  void SetUp() override {
    MeshTest::SetUp();
    std::vector<Vector> v;
    std::vector<Face> f;
    for (int j = 0; j <= kCells; ++j)
      for (int i = 0; i <= kCells; ++i) v.push_back({-10 + i * kCell, -10 + j * kCell, 0});
    for (int j = 0; j < kCells; ++j)
      for (int i = 0; i < kCells; ++i) {
        const int a = j * (kCells + 1) + i, b = a + 1, c = a + kCells + 2, d = a + kCells + 1;
        f.push_back({7, {a, b, c}});
        f.push_back({7, {a, c, d}});
      }
    ground = MeshWith(v, f);
    scene.SetInt(1, A_MESH, ground, MeshF::Shadow);

    std::vector<Vector> sv;
    std::vector<Face> sf;
    SphereMesh({1, 0.5, 4}, 1.5, 16, 24, &sv, &sf);
    casters.push_back(MeshWith(sv, sf));
    casters.push_back(MeshWith({{-6, -5, 2}, {-2, -6, 3}, {-4, -2, 5}}, {{7, {0, 1, 2}}}));
    // Embree sees the casters alone, in one list of triangles.
    std::vector<float> xyz;
    std::vector<Face> all;
    for (int m : casters) {
      const int base = static_cast<int>(xyz.size() / 3);
      for (int i = 0, n = scene.GetSafeCount(A_MESH, m, MeshF::Vertices); i < n; ++i) {
        const Vector p = VertexOf(m, i);
        xyz.insert(xyz.end(), {float(p.x), float(p.y), float(p.z)});
      }
      for (int i = 0, n = scene.GetSafeCount(A_MESH, m, MeshF::Faces); i < n; ++i) {
        Face face;
        scene.Get(DT_FACE, &face, sizeof face, A_MESH, m, MeshF::Faces, i);
        for (int& k : face.v) k += base;
        all.push_back(face);
      }
      scene.SetInt(2, A_MESH, m, MeshF::Shadow);
    }
    device = rtcNewDevice(nullptr);
    rtc = NewEmbreeScene(device, xyz.data(), static_cast<int>(xyz.size() / 3), all.data(), static_cast<int>(all.size()));
    light = CreateLight(&scene);
    scene.SetInt(2, A_LIGHT, light, LightF::TimeMode);
  }
  void TearDown() override {
    rtcReleaseScene(rtc);
    rtcReleaseDevice(device);
    MeshTest::TearDown();
  }
  Point Uv(int vertex) {
    Point p{};
    scene.Get(DT_POINT, &p, sizeof p, A_MESH, ground, MeshF::TexCoords, vertex);
    return p;
  }
  // The texel at ground point (x, y): the texture coordinates of the
  // ground triangle holding it, interpolated.
  uint32_t TexelAt(const std::vector<uint32_t>& map, int w, int h, double x, double y) {
    const double gx = (x + 10) / kCell, gy = (y + 10) / kCell;
    const int i = std::min(kCells - 1, int(gx)), j = std::min(kCells - 1, int(gy));
    const double fx = gx - i, fy = gy - j;
    const int a = j * (kCells + 1) + i, b = a + 1, c = a + kCells + 2, d = a + kCells + 1;
    const Point pa = Uv(a), pc = Uv(c), pb = Uv(fx >= fy ? b : d);
    const double wa = fx >= fy ? 1 - fx : 1 - fy, wb = fx >= fy ? fx - fy : fy - fx, wc = fx >= fy ? fy : fx;
    const double u = wa * pa.x + wb * pb.x + wc * pc.x, v = wa * pa.y + wb * pb.y + wc * pc.y;
    const int col = std::clamp(int(std::floor(u * w)), 0, w - 1), row = std::clamp(int(std::floor(v * h)), 0, h - 1);
    return map[size_t(row) * w + col];
  }
  // Whether the way from ground point (x, y) to the light is blocked.
  bool Occluded(bool far, const Vector& L, double x, double y) {
    const double o[3] = {x, y, 1e-3};
    double d[3] = {L.x - o[0], L.y - o[1], L.z - o[2]};
    float tfar = 1;
    if (far) d[0] = L.x, d[1] = L.y, d[2] = L.z, tfar = std::numeric_limits<float>::infinity();
    RTCIntersectContext ctx;
    rtcInitIntersectContext(&ctx);
    RTCRay ray{};
    ray.org_x = float(o[0]), ray.org_y = float(o[1]), ray.org_z = float(o[2]);
    ray.dir_x = float(d[0]), ray.dir_y = float(d[1]), ray.dir_z = float(d[2]);
    ray.tnear = 0;
    ray.tfar = tfar;
    ray.mask = 0xFFFFFFFFu;
    rtcOccluded1(rtc, &ctx, &ray);
    return ray.tfar == -std::numeric_limits<float>::infinity();
  }

  int ground = -1, light = -1;
  std::vector<int> casters;
  RTCDevice device = nullptr;
  RTCScene rtc = nullptr;
};

TEST_F(ShadowOracle, ShadowedTexelsAreWhereRaysToTheLightAreBlocked) {
  const struct {
    const char* what;
    bool far;
    Vector at;  // a far light's direction towards it, a point light's position
  } cases[] = {
      {"far light, oblique", true, {0.3, 0.2, 1}},
      {"far light, overhead", true, {0, 0, 1}},
      {"point light", false, {2, -1, 15}},
  };
  for (const auto& c : cases) {
    scene.SetInt(c.far ? 1 : 0, A_LIGHT, light, LightF::Kind);
    scene.Set(DT_VECTOR, &c.at, sizeof c.at, A_LIGHT, light, LightF::FixedPos);
    ASSERT_EQ(CreateShadowTexture(&scene, light, ground, 0, 512, 0x0000ff), 1) << c.what;
    const int w = scene.GetInt(A_MESH, ground, MeshF::TexXRes), h = scene.GetInt(A_MESH, ground, MeshF::TexYRes);
    std::vector<uint32_t> map(size_t(w) * h);
    ASSERT_EQ(scene.GetLen(A_MESH, ground, MeshF::TexCompact), int(map.size() * 4)) << c.what;
    scene.Get(DT_TEXTURE, map.data(), int(map.size() * 4), A_MESH, ground, MeshF::TexCompact);
    int compared = 0, agreed = 0, shadowed = 0, shadowAgreed = 0;
    constexpr double kEdge = 0.15;  // some four texels
    for (double y = -9.8; y <= 9.8; y += 0.1)
      for (double x = -9.8; x <= 9.8; x += 0.1) {
        const bool blocked = Occluded(c.far, c.at, x, y);
        if (Occluded(c.far, c.at, x - kEdge, y) != blocked || Occluded(c.far, c.at, x + kEdge, y) != blocked ||
            Occluded(c.far, c.at, x, y - kEdge) != blocked || Occluded(c.far, c.at, x, y + kEdge) != blocked)
          continue;
        ++compared;
        shadowed += blocked;
        const bool shade = TexelAt(map, w, h, x, y) == kShade;
        agreed += shade == blocked;
        shadowAgreed += blocked && shade;
      }
    EXPECT_GT(shadowed, 500) << c.what;
    EXPECT_GT(compared - shadowed, 10000) << c.what;
    EXPECT_GE(agreed, 0.99 * compared) << c.what << ": " << agreed << " of " << compared;
    // Shadows are a small part of the ground: they must agree on their own.
    EXPECT_GE(shadowAgreed, 0.97 * shadowed) << c.what << ": " << shadowAgreed << " of " << shadowed;
  }
}

}  // namespace
