// Texture extraction: a textured plane seen by a known camera gives back its
// texture through every filter; facet weights, blocking, the texel records
// and their one-ring fill; the same bytes on any thread count.
#include "mesh/texgen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstring>
#include <functional>
#include <vector>

#include "core/parallel.h"
#include "mesh/texgenrow.h"
#include "prep/resampletab.h"
#include "scene/lens/lenseng.h"

namespace {

ParallelPool* Pool(int threads) {
  static ParallelPool* pools[64] = {};
  if (!pools[threads]) {
    pools[threads] = new ParallelPool;
    ParallelPool::Init(pools[threads], threads);
  }
  return pools[threads];
}

void BuildTables() {
  static bool built = false;
  if (built) return;
  BuildLanczos2Tables();
  BuildLanczos3Tables();
  BuildMitchellTables();
  built = true;
}

// The source texture: smooth, so every filter reproduces it closely.
float Source(double s, double t, int k) {
  return float(0.5 + 0.2 * std::sin(2 * M_PI * s + k) * std::cos(1.5 * M_PI * t) + 0.1 * s);
}

// A unit square (x, y in -1 .. 1) at z = zPlane facing +z, texture s along
// x, t down (against y), in two facets.
struct Plane {
  double verts[12];
  int faces[6] = {0, 1, 2, 0, 2, 3};
  float tex[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  explicit Plane(double z, double half = 1) {
    double v[12] = {-half, half, z, half, half, z, half, -half, z, -half, -half, z};
    std::memcpy(verts, v, sizeof v);
  }
  MTGMeshInput Input() const {
    MTGMeshInput in;
    in.verts = verts;
    in.nverts = 4;
    in.faces = faces;
    in.nfaces = 2;
    in.texCoords = tex;
    return in;
  }
};

// Renders the plane at z = -4 (half size 1) as an identity camera with a
// 60-degree FOV sees it: each pixel centre's ray meets the plane at (s, t);
// pixels whose ray meets `card` first are red.
std::vector<float> RenderPlane(int W, int H, const MTGCamera& cam, double z, const Plane* card = nullptr) {
  std::vector<float> rgb(size_t(W) * H * 3, 0.f);
  double focal = 1 / std::tan(cam.fovRad / 2);
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      double u = 2 * (x + 0.5) / W - 1, v = 2 * (y + 0.5) / H - 1;
      if (cam.lens) {
        double ideal[2];
        cam.lens->Undistort(nullptr, u, v, focal, ideal);
        u = ideal[0], v = ideal[1];
      }
      double qx = u / focal, qy = -v / (focal * cam.aspect);
      double px = qx * -z, py = qy * -z;  // the ray (qx, qy, -1) at depth -z
      double s = (px + 1) / 2, t = (1 - py) / 2;
      float* out = &rgb[(size_t(y) * W + x) * 3];
      for (int k = 0; k < 3; k++) out[k] = Source(s, t, k);
      if (card && std::fabs(qx * card->verts[2]) <= card->verts[3] && std::fabs(qy * card->verts[2]) <= card->verts[3])
        out[0] = 1, out[1] = out[2] = 0;
    }
  return rgb;
}

MTGCamera Camera(int W, int H) {
  MTGCamera cam;
  cam.fovRad = 60 * M_PI / 180;
  cam.aspect = double(W) / H;
  return cam;
}

struct Job {
  MTGTextureBuffer buf;
  MTGMesh mesh;
  MTGImageBuffer surfaces;
};

// One frame of the plane into a texW x texH texture; with a card in front
// when `card` (rendered red; the card is a blocking mesh only); with
// `selfBlocking` the plane blocks too.
void Extract(Job* r, int filter, int texSize, ParallelPool* pool, const Plane* card = nullptr, int mode = 0,
             const std::vector<std::vector<double>>* garbage = nullptr, bool selfBlocking = false) {
  const int W = 160, H = 120;
  static std::vector<float> rgb;
  MTGCamera cam = Camera(W, H);
  rgb = RenderPlane(W, H, cam, -4, card);
  MTGFrameImage im{W, H, rgb.data(), nullptr};
  Plane plane(-4);
  r->buf.Create(texSize, texSize, mode, 0);
  r->mesh.texWidth = r->mesh.texHeight = texSize;
  r->mesh.filter = filter;
  r->mesh.accum = &r->buf;
  r->mesh.garbage = garbage;
  r->mesh.ignoreGarbage = garbage != nullptr;
  ASSERT_EQ(1, r->mesh.Build(plane.Input(), cam, im));
  r->surfaces.Reset(W, H);
  if (selfBlocking) r->mesh.Accumulate(0, &r->surfaces, pool);
  MTGMesh cardJob;
  const MTGMesh* jobs[2] = {&r->mesh, &cardJob};
  if (card) {
    ASSERT_EQ(1, cardJob.Build(card->Input(), cam, im));
    cardJob.Accumulate(1, &r->surfaces, pool);
  }
  r->mesh.AccumulateTexture(0, r->surfaces, jobs, pool);
}

double MaxError(const MTGTextureBuffer& b, int* covered) {
  double worst = 0;
  *covered = 0;
  for (int y = 0; y < b.height; y++)
    for (int x = 0; x < b.width; x++) {
      float c[4];
      b.Net(x, y, c);
      if (c[3] == 0) continue;
      ++*covered;
      for (int k = 0; k < 3; k++)
        worst = std::max(worst, double(std::fabs(c[k] - Source(double(x) / b.width, double(y) / b.height, k))));
    }
  return worst;
}

TEST(TexGen, PlaneSeenByKnownCameraGivesItsTexture) {
  BuildTables();
  struct Case {
    int filter;
    double maxErr;
  } cases[] = {{kMTGBilinear, 4e-3}, {kMTGLanczos2, 4e-3}, {kMTGLanczos3, 4e-3}, {kMTGMitchell, 8e-3}};
  for (const Case& c : cases) {
    Job r;
    Extract(&r, c.filter, 32, nullptr);
    int covered;
    double err = MaxError(r.buf, &covered);
    EXPECT_LT(err, c.maxErr) << "filter " << c.filter;
    EXPECT_GE(covered, 32 * 32 - 2 * 32) << "filter " << c.filter;  // all but the far edges
  }
}

TEST(TexGen, DistortedFrameGivesItsTextureThroughTheCamerasLens) {
  // The frame is rendered through a barrel lens: the extraction projects
  // vertices and texels as the lens engine does and gives the texture back.
  BuildTables();
  const int W = 160, H = 120;
  MTGCamera cam = Camera(W, H);
  LensParams params;
  params.quadratic = -0.05;  // monotonic well past the corners
  params.cubic = 0.01;
  SolverLensEng lens;
  SolverLensEng::Init(&lens, params, cam.aspect);
  ASSERT_FALSE(lens.identity);
  cam.lens = &lens;
  std::vector<float> rgb = RenderPlane(W, H, cam, -4);
  MTGFrameImage im{W, H, rgb.data(), nullptr};
  Plane plane(-4);
  Job r;
  r.buf.Create(32, 32, 0, 0);
  r.mesh.texWidth = r.mesh.texHeight = 32;
  r.mesh.accum = &r.buf;
  ASSERT_EQ(1, r.mesh.Build(plane.Input(), cam, im));
  const double focal = 1 / std::tan(cam.fovRad / 2);
  for (int i = 0; i < 4; i++) {
    const double* p = plane.verts + 3 * i;
    double seen[2];
    lens.Distort(nullptr, focal * p[0] / -p[2], -focal * cam.aspect * p[1] / -p[2], focal, seen);
    EXPECT_NEAR(r.mesh.verts[i].imageX, (seen[0] + 1) / 2 * W - 0.5, 0.01) << i;
    EXPECT_NEAR(r.mesh.verts[i].imageY, (seen[1] + 1) / 2 * H - 0.5, 0.01) << i;
  }
  // A pixel's ray projects back onto the pixel.
  double d[3], u, v;
  r.mesh.PixelRay(10, 7, d);
  ASSERT_TRUE(r.mesh.Project(d, &u, &v));
  EXPECT_NEAR((u + 1) / 2 * W - 0.5, 10, 0.01);
  EXPECT_NEAR((v + 1) / 2 * H - 0.5, 7, 0.01);
  r.surfaces.Reset(W, H);
  const MTGMesh* jobs[1] = {&r.mesh};
  r.mesh.AccumulateTexture(0, r.surfaces, jobs, nullptr);
  int covered;
  EXPECT_LT(MaxError(r.buf, &covered), 4e-3);
  EXPECT_GE(covered, 32 * 32 - 2 * 32);
}

TEST(TexGen, TexelsSeenInsideAGarbageOutlineTakeNothing) {
  BuildTables();
  // The left half of the frame in (u x aspect, v), closed; and an outline
  // wholly outside the frame.
  const std::vector<std::vector<double>> left = {{-3, -3, 0, -3, 0, 3, -3, 3, -3, -3}};
  const std::vector<std::vector<double>> away = {{5, 5, 6, 5, 6, 6, 5, 5}};
  struct Case {
    const std::vector<std::vector<double>>* garbage;
    bool leftEmpty;
  } cases[] = {{nullptr, false}, {&left, true}, {&away, false}};
  for (const Case& c : cases) {
    Job r;
    Extract(&r, kMTGBilinear, 32, nullptr, nullptr, 0, c.garbage);
    float a[4], b[4];
    r.buf.Net(8, 16, a);   // the plane's centre column is the image's
    r.buf.Net(24, 16, b);
    EXPECT_EQ(c.leftEmpty ? 0.0f : 1.0f, a[3]);
    EXPECT_EQ(1.0f, b[3]);
  }
}

TEST(TexGen, SameBytesOnOneAndFifteenThreads) {
  BuildTables();
  Plane card(-2, 0.3);
  for (int filter : {kMTGBilinear, kMTGLanczos3}) {
    Job one, many;
    Extract(&one, filter, 64, Pool(1), &card);
    Extract(&many, filter, 64, Pool(15), &card);
    ASSERT_EQ(one.buf.rec.size(), many.buf.rec.size());
    EXPECT_EQ(0, std::memcmp(one.buf.rec.data(), many.buf.rec.data(), one.buf.rec.size() * sizeof(double)))
        << "filter " << filter;
  }
}

TEST(TexGen, CardInFrontHidesTheTexelsBehindIt) {
  Plane card(-2, 0.25);  // covers about the middle quarter of the plane
  Job open, blocked;
  Extract(&open, kMTGBilinear, 32, nullptr);
  Extract(&blocked, kMTGBilinear, 32, nullptr, &card);
  EXPECT_EQ(1, blocked.surfaces.blocking);
  float c[4];
  blocked.buf.Net(16, 16, c);  // behind the card's centre
  EXPECT_EQ(0.f, c[3]);
  blocked.buf.Net(3, 3, c);  // well clear of it: as without the card
  float o[4];
  open.buf.Net(3, 3, o);
  EXPECT_EQ(1.f, c[3]);
  EXPECT_FLOAT_EQ(o[0], c[0]);
  int coveredOpen, coveredBlocked;
  MaxError(open.buf, &coveredOpen);
  MaxError(blocked.buf, &coveredBlocked);
  EXPECT_LT(coveredBlocked, coveredOpen - 100);
}

// Texels next to the card's outline, whose own point the card leaves
// clear but whose filter reads a pixel the card covers, take nothing from
// the frame: every texel taken is the plane's colour alone.
TEST(TexGen, TexelsWhoseFilterReadsTheCardTakeNothing) {
  BuildTables();
  const Plane card(-2, 0.25);
  struct Case {
    int filter;
    double maxErr;
  } cases[] = {{kMTGBilinear, 4e-3}, {kMTGLanczos2, 4e-3}, {kMTGLanczos3, 4e-3}, {kMTGMitchell, 8e-3}};
  for (const Case& c : cases) {
    Job open, blocked;
    Extract(&open, c.filter, 64, nullptr);
    Extract(&blocked, c.filter, 64, nullptr, &card);
    int coveredOpen, coveredBlocked;
    EXPECT_LT(MaxError(blocked.buf, &coveredBlocked), c.maxErr) << "filter " << c.filter;
    MaxError(open.buf, &coveredOpen);
    // The card's shadow is 32 x 32 texels (a texel is about a pixel); the
    // filter's reach and the outline's half pixel add a ring of a few.
    EXPECT_LT(coveredBlocked, coveredOpen - 32 * 32) << "filter " << c.filter;
    EXPECT_GT(coveredBlocked, coveredOpen - 40 * 40) << "filter " << c.filter;
  }
}

// A mesh that blocks as well hides none of its own texels from itself:
// along the diagonal each facet's filter reads pixels of the other, which
// lies in the same plane; texels on the outline are kept too.
TEST(TexGen, PlaneThatBlocksItselfKeepsEveryTexel) {
  BuildTables();
  for (int filter : {kMTGBilinear, kMTGLanczos3}) {
    Job open, self;
    Extract(&open, filter, 64, nullptr);
    Extract(&self, filter, 64, nullptr, nullptr, 0, nullptr, true);
    EXPECT_EQ(1, self.surfaces.blocking);
    int differ = 0;
    for (int y = 0; y < 64; y++)
      for (int x = 0; x < 64; x++) {
        float a[4], b[4];
        open.buf.Net(x, y, a);
        self.buf.Net(x, y, b);
        differ += std::memcmp(a, b, sizeof a) != 0;
      }
    EXPECT_EQ(0, differ) << "filter " << filter;
  }
}

// Every texel of a square island takes exactly one sample from a frame
// that sees it whole, however its facets meet: on the edge two facets
// share (through texel centres along either diagonal), at a vertex four
// facets share, and on the outline, where the facets' margins overlap at
// the corners; whether or not the mesh blocks. No texel beside the island
// takes more than one.
TEST(TexGen, TexelOnAnEdgeFacetsShareCountsOnce) {
  const int W = 160, H = 120, N = 16;
  MTGCamera cam = Camera(W, H);
  std::vector<float> rgb = RenderPlane(W, H, cam, -4);
  MTGFrameImage im{W, H, rgb.data(), nullptr};
  const double verts[] = {-1, 1, -4, 1, 1, -4, 1, -1, -4, -1, -1, -4, 0, 0, -4};
  const float lo = 2.f / N, hi = 14.f / N;  // texels 2 .. 14
  const float tex[] = {lo, lo, hi, lo, hi, hi, lo, hi, 0.5f, 0.5f};
  struct Case {
    const char* name;
    std::vector<int> faces;
  } cases[] = {{"diagonal 0-2", {0, 1, 2, 0, 2, 3}},
               {"diagonal 1-3", {0, 1, 3, 1, 2, 3}},
               {"fan about the centre", {4, 0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0}}};
  for (const Case& c : cases)
    for (bool blocking : {false, true}) {
      MTGMeshInput in;
      in.verts = verts;
      in.nverts = 5;
      in.faces = c.faces.data();
      in.nfaces = int(c.faces.size() / 3);
      in.texCoords = tex;
      Job r;
      r.buf.Create(N, N, 0, 0);
      r.mesh.texWidth = r.mesh.texHeight = N;
      r.mesh.accum = &r.buf;
      ASSERT_EQ(1, r.mesh.Build(in, cam, im));
      r.surfaces.Reset(W, H);
      if (blocking) r.mesh.Accumulate(0, &r.surfaces, nullptr);
      const MTGMesh* jobs[1] = {&r.mesh};
      r.mesh.AccumulateTexture(0, r.surfaces, jobs, nullptr);
      int wrong = 0;
      for (int y = 0; y < N; y++)
        for (int x = 0; x < N; x++) {
          const double samples = r.buf.rec[(size_t(y) * N + x) * 8 + 7];  // weights are 1
          const bool island = x >= 2 && x <= 14 && y >= 2 && y <= 14;
          if ((island ? samples != 1 : samples > 1) && ++wrong <= 4)
            ADD_FAILURE() << c.name << (blocking ? ", blocking" : "") << ": texel (" << x << ", " << y
                          << ") took " << samples;
        }
      EXPECT_EQ(0, wrong) << c.name << (blocking ? ", blocking" : "");
    }
}

TEST(TexGen, FacetWeightFallsOffWithTheViewingAngle) {
  // A facet through the camera's line of sight edge-on, and one head-on.
  double verts[] = {0, -1, -3, 0, 1, -3, 0, 0, -5, -1, -1, -4, 1, -1, -4, 0, 2, -4};
  int faces[] = {0, 1, 2, 3, 4, 5};
  float falloffs[] = {0.f, 0.5f, 2.f};
  for (float falloff : falloffs) {
    MTGMesh m;
    m.texWidth = m.texHeight = 8;
    m.falloff = falloff;
    MTGMeshInput in;
    in.verts = verts;
    in.nverts = 6;
    in.faces = faces;
    in.nfaces = 2;
    std::vector<float> rgb(16 * 16 * 3);
    MTGFrameImage im{16, 16, rgb.data(), nullptr};
    MTGCamera cam;
    ASSERT_EQ(1, m.Build(in, cam, im));
    ASSERT_EQ(2u, m.facets.size());
    EXPECT_NEAR(0.f, m.facets[0].tilt, 1e-6);
    EXPECT_FLOAT_EQ(std::exp(-falloff), m.facets[0].weight) << falloff;
    EXPECT_FLOAT_EQ(1.f, m.facets[1].tilt);
    EXPECT_FLOAT_EQ(1.f, m.facets[1].weight);
  }
}

TEST(TexGen, NotSeenWithoutPoseOrBehindTheCamera) {
  Plane front(-4), behind(4);
  std::vector<float> rgb(16 * 16 * 3);
  MTGFrameImage im{16, 16, rgb.data(), nullptr}, wide{70000, 1, rgb.data(), nullptr};
  MTGCamera cam, noPose;
  noPose.valid = 0;
  MTGMesh m;
  m.texWidth = m.texHeight = 4;
  EXPECT_EQ(0, m.Build(front.Input(), noPose, im));
  EXPECT_EQ(0, m.Build(front.Input(), cam, wide));
  EXPECT_EQ(1, m.Build(behind.Input(), cam, im));
  EXPECT_TRUE(m.facets.empty());
  EXPECT_EQ(1, m.Build(front.Input(), cam, im));
  EXPECT_EQ(2u, m.facets.size());
}

TEST(TexGenBuffer, ExpandFillsExactlyOneRing) {
  for (int mode : {0, 2}) {
    MTGTextureBuffer b;
    b.Create(7, 7, mode, 0);
    float red[3] = {1, 0, 0}, blue[3] = {0, 0, 1};
    b.AddRGB(3, 3, red, 255, 1.f);
    b.AddRGB(4, 3, blue, 255, 2.f);
    b.Expand();
    float c[4];
    for (int y = 0; y < 7; y++)
      for (int x = 0; x < 7; x++) {
        bool ring = x >= 2 && x <= 5 && y >= 2 && y <= 4;
        b.Net(x, y, c);
        EXPECT_EQ(ring ? 1.f : 0.f, c[3]) << "mode " << mode << " at " << x << "," << y;
      }
    b.Net(5, 3, c);  // next to blue only
    EXPECT_FLOAT_EQ(1.f, c[2]);
    b.Net(3, 2, c);  // next to both
    if (mode == 2) {
      EXPECT_FLOAT_EQ(0.f, c[0]);  // the best-scoring neighbour, not a sum
      EXPECT_FLOAT_EQ(1.f, c[2]);
    } else {
      EXPECT_NEAR(1.f / 3, c[0], 1e-6);
      EXPECT_NEAR(2.f / 3, c[2], 1e-6);
    }
  }
}

TEST(TexGenBuffer, RecordsPerMode) {
  float a[3] = {0.2f, 0.4f, 0.6f}, b[3] = {0.4f, 0.4f, 0.2f};
  struct Case {
    int mode, useAlpha;
    float expect[4];
  } cases[] = {
      {0, 0, {0.3f, 0.4f, 0.4f, 1}},
      {0, 1, {0.2f + 0.2f * 0.5f / 1.5f * 1.f, 0.4f, 0.6f - 0.4f / 3, 1}},
      {1, 0, {0.3f, 0.4f, 0.4f, std::sqrt(0.01f + 0 + 0.04f)}},
      {2, 0, {0.2f, 0.4f, 0.6f, 1}},  // equal weights: the first sample stays
      {2, 1, {0.2f, 0.4f, 0.6f, 1}},
  };
  for (const Case& c : cases) {
    MTGTextureBuffer t;
    t.Create(1, 1, c.mode, c.useAlpha);
    t.AddRGB(0, 0, a, 255, 1.f);
    t.AddRGB(0, 0, b, c.useAlpha ? 127 : 255, 1.f);
    float out[4];
    t.Net(0, 0, out);
    for (int k = 0; k < 4; k++) EXPECT_NEAR(c.expect[k], out[k], 2e-3) << "mode " << c.mode << " alpha " << c.useAlpha << " k " << k;
  }
}

// Equal samples can leave W a4 - a0^2 a rounding step below 0.
TEST(TexGenBuffer, SpreadOfEqualSamplesIsZeroNotNaN) {
  float values[] = {0.1f, 0.3f, 0.7f, 1.1f, 0.123f, 3.3f};
  float weights[] = {0.1f, 0.3f, 0.7f};
  for (float v : values)
    for (float w : weights) {
      MTGTextureBuffer t;
      t.Create(1, 1, 1, 0);
      float c[3] = {v, v, v};
      for (int i = 0; i < 3; i++) t.AddRGB(0, 0, c, 255, w);
      float out[4];
      t.Net(0, 0, out);
      EXPECT_TRUE(std::isfinite(out[3])) << v << " " << w;
      EXPECT_LT(out[3], 1e-3) << v << " " << w;
    }
}

TEST(TexGenBuffer, SizesOutsideTheLimitsOrBudgetAreRefused) {
  struct Case {
    int w, h;
    int64_t budget;
    bool ok;
  } cases[] = {{1, 1, 64, true},        {0, 4, 1 << 20, false},     {4, -1, 1 << 20, false},
               {32768, 1, 1 << 22, true}, {32769, 1, 1ll << 40, false}, {1024, 1024, (1 << 26) - 1, false}};
  for (const Case& c : cases) {
    std::string err;
    EXPECT_EQ(c.ok, MTGTextureBuffer::SizeOk(c.w, c.h, c.budget, &err)) << c.w << "x" << c.h;
    EXPECT_EQ(c.ok, err.empty());
  }
}

TEST(TexGenSample, BilinearMatchesScipyMapCoordinatesNearest) {
  // Expected values from scipy.ndimage.map_coordinates(order=1,
  // mode='nearest') on the same 5 x 4 image, one channel at a time.
  const int W = 5, H = 4;
  std::vector<float> rgb(W * H * 3);
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++)
      for (int k = 0; k < 3; k++) rgb[(y * W + x) * 3 + k] = float(((x * 7 + y * 13 + k * 5) % 17) / 17.0);
  MTGFrameImage im{W, H, rgb.data(), nullptr};
  struct Case {
    double px, py;
    double want[3];
  } cases[] = {
      {0, 0, {0.000000000, 0.294117647, 0.588235294}},
      {1.25, 0.5, {0.397058824, 0.566176471, 0.360294118}},
      {3.9, 2.1, {0.301764706, 0.415882353, 0.700000000}},
      {-0.75, 1.5, {0.647058824, 0.441176471, 0.235294118}},
      {2.5, -0.4, {0.529411765, 0.323529412, 0.617647059}},
      {4.0, 3.0, {0.941176471, 0.235294118, 0.529411765}},
      {4.6, 3.7, {0.941176471, 0.235294118, 0.529411765}},
      {-0.99, -0.99, {0.000000000, 0.294117647, 0.588235294}},
      {0.5, 2.999, {0.500235294, 0.294352941, 0.587970588}},
      {3.3333, 1.6667, {0.424859478, 0.274488235, 0.457516992}},
      {4.999, 0.25, {0.588235294, 0.882352941, 0.176470588}},
      {2.0, 3.5, {0.117647059, 0.411764706, 0.705882353}},
  };
  for (const Case& c : cases) {
    float colour[3];
    int alpha;
    ASSERT_TRUE(MTGSample(im, kMTGBilinear, 0, c.px, c.py, colour, &alpha)) << c.px << "," << c.py;
    for (int k = 0; k < 3; k++) EXPECT_NEAR(c.want[k], colour[k], 1e-6) << c.px << "," << c.py << " channel " << k;
    EXPECT_EQ(255, alpha);
  }
}

TEST(TexGenSample, BilinearAtTheEdgesClampsOneStepOut) {
  // 3 x 2 image, value = 10 y + x in every channel.
  float rgb[18];
  for (int i = 0; i < 6; i++) rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = float(10 * (i / 3) + i % 3);
  MTGFrameImage im{3, 2, rgb, nullptr};
  struct Case {
    double px, py;
    bool ok;
    float v;
  } cases[] = {{0.5, 0.5, true, 5.5f},  {-0.5, 0, true, 0},  {2.5, 1.5, true, 12},
               {-1.01, 0, false, 0},    {3.0, 0, false, 0},  {1, -0.99, true, 1},
               {-1, 0, true, 0},        {1, -1, true, 1}};  // exactly one step out still clamps
  for (const Case& c : cases) {
    float col[3];
    int alpha = 0;
    EXPECT_EQ(c.ok, MTGSample(im, kMTGBilinear, 0, c.px, c.py, col, &alpha)) << c.px << "," << c.py;
    if (c.ok) {
      EXPECT_NEAR(c.v, col[0], 1e-5) << c.px << "," << c.py;
      EXPECT_EQ(255, alpha);
    }
  }
}

TEST(TexGenSample, KernelsNearTheEdgesSeeTheEdgePixelsRepeated) {
  // The 7 x 5 image sampled near its edges equals the same image with a
  // four-pixel ring of its edge pixels repeated, sampled four pixels on,
  // where every tap lies inside (positions exact in binary, so both give
  // the same phases).
  BuildTables();
  const int W = 7, H = 5, pad = 4, PW = W + 2 * pad, PH = H + 2 * pad;
  std::vector<float> rgb(W * H * 3), prgb(PW * PH * 3);
  std::vector<uint8_t> alpha(W * H), palpha(PW * PH);
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      alpha[y * W + x] = uint8_t(40 * x + 17 * y);
      for (int k = 0; k < 3; k++) rgb[(y * W + x) * 3 + k] = float(((x * 7 + y * 13 + k * 5) % 17) / 17.0);
    }
  for (int y = 0; y < PH; y++)
    for (int x = 0; x < PW; x++) {
      const int sx = std::clamp(x - pad, 0, W - 1), sy = std::clamp(y - pad, 0, H - 1);
      palpha[y * PW + x] = alpha[sy * W + sx];
      for (int k = 0; k < 3; k++) prgb[(y * PW + x) * 3 + k] = rgb[(sy * W + sx) * 3 + k];
    }
  const MTGFrameImage im{W, H, rgb.data(), alpha.data()}, padded{PW, PH, prgb.data(), palpha.data()};
  const double at[] = {-1.25, -0.375, 0.4375, 2.5, 3.625, 4.75, 5.5, 6.25, 6.875, 7.5};
  for (int filter : {kMTGLanczos2, kMTGLanczos3, kMTGMitchell})
    for (double px : at)
      for (double py : at) {
        if (py > H + 0.5) continue;
        float want[3], got[3];
        int wantAlpha = -1, gotAlpha = -1;
        ASSERT_TRUE(MTGSample(padded, filter, 1, px + pad, py + pad, want, &wantAlpha));
        ASSERT_TRUE(MTGSample(im, filter, 1, px, py, got, &gotAlpha)) << filter << " " << px << "," << py;
        for (int k = 0; k < 3; k++) EXPECT_EQ(want[k], got[k]) << filter << " " << px << "," << py << " channel " << k;
        EXPECT_EQ(wantAlpha, gotAlpha) << filter << " " << px << "," << py;
      }
}

TEST(TexGenSpans, CutAtBlocksAndIndexedInOrder) {
  MTGRowSpans row;
  AddRowSpan(&row, 60, 200, 7);
  ASSERT_EQ(4u, row.spans.size());
  const int starts[] = {60, 64, 128, 192}, ends[] = {64, 128, 192, 200};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(starts[i], int(row.spans[i] & 0xffff));
    EXPECT_EQ(ends[i], int((row.spans[i] >> 16) & 0xffff));
    EXPECT_EQ(7, int(row.spans[i] >> 32));
  }
  AddRowSpan(&row, 10, 20, 9);
  AddRowSpan(&row, 10, 20, 3);
  MTGMesh m;
  m.IndexRow(&row);
  EXPECT_EQ(3, int(row.spans[0] >> 32));  // equal spans by facet
  EXPECT_EQ(9, int(row.spans[1] >> 32));
  EXPECT_EQ((std::vector<int32_t>{0, 3, 4, 5}), row.blocks);
}

}  // namespace

namespace {

// Two frames of the plane: frame 0 from a camera turned about y (the plane
// seen obliquely) with the source darkened, frame 1 head-on at full level.
struct TwoFrames {
  Plane plane{-4};
  std::vector<float> rgb[2];
  int calls = 0;
  std::atomic<int>* stopAfterFirst = nullptr;
  bool operator()(int f, std::vector<MTGJobSpec>* specs, MTGCamera* cam, MTGFrameImage* im) {
    calls++;
    const int W = 160, H = 120;
    *cam = Camera(W, H);
    rgb[f] = RenderPlane(W, H, *cam, -4);
    if (f == 0) {
      for (float& v : rgb[f]) v *= 0.5f;
      // Tilt the plane rather than the camera: 30 degrees about its own
      // vertical axis.
      double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
      double m[12] = {c, 0, s, 4 * s, 0, 1, 0, 0, -s, 0, c, -4 + 4 * c};
      (*specs)[0].mesh = plane.Input();
      std::memcpy((*specs)[0].mesh.meshToWorld, m, sizeof m);
    } else {
      (*specs)[0].mesh = plane.Input();
    }
    (*specs)[0].participate = 1;
    *im = MTGFrameImage{W, H, rgb[f].data(), nullptr};
    if (stopAfterFirst) stopAfterFirst->store(1);
    return true;
  }
};

TEST(TexGenRun, BestPixelTakesTheHeadOnFrame) {
  MulTexGen run;
  run.jobs.resize(1);
  run.jobs[0].texWidth = run.jobs[0].texHeight = 16;
  run.jobs[0].falloff = 4;
  int participate = 1;
  std::string err;
  ASSERT_TRUE(run.Begin(1, &participate, 2, 0, 1 << 20, &err)) << err;
  TwoFrames frames;
  std::vector<std::vector<float>> outs;
  ASSERT_EQ(1, MTGExtract(&run, 2, std::ref(frames), nullptr, nullptr, &outs));
  ASSERT_EQ(16u * 16 * 4, outs[0].size());
  const float* t = &outs[0][(8 * 16 + 8) * 4];
  EXPECT_NEAR(Source(0.5, 0.5, 0), t[0], 5e-3);  // full level: frame 1's sample
  EXPECT_EQ(1.f, t[3]);
}

TEST(TexGenRun, StoppedRunGivesZeroAndChangesNothing) {
  MulTexGen run;
  run.jobs.resize(1);
  run.jobs[0].texWidth = run.jobs[0].texHeight = 8;
  int participate = 1;
  std::string err;
  ASSERT_TRUE(run.Begin(1, &participate, 0, 0, 1 << 20, &err));
  std::atomic<int> stop{0};
  TwoFrames frames;
  frames.stopAfterFirst = &stop;
  std::vector<std::vector<float>> outs{{42.f}};
  EXPECT_EQ(0, MTGExtract(&run, 2, std::ref(frames), &stop, nullptr, &outs));
  EXPECT_EQ(1, frames.calls);
  EXPECT_EQ((std::vector<std::vector<float>>{{42.f}}), outs);
}

TEST(TexGenRun, TexturesPastTheBudgetAreRefused) {
  MulTexGen run;
  run.jobs.resize(2);
  for (auto& j : run.jobs) j.texWidth = j.texHeight = 64;
  int participate[2] = {1, 1};
  std::string err;
  EXPECT_FALSE(run.Begin(2, participate, 0, 0, 64 * 64 * 64 * 2 - 1, &err));
  EXPECT_FALSE(err.empty());
  EXPECT_TRUE(run.Begin(2, participate, 0, 0, 64 * 64 * 64 * 2, &err));
}

}  // namespace

namespace {

// One texel, (4, 4), on the axis of a 90-degree camera: its point is
// (0, 0, -10) on job 0's facet, its image position (3.5, 3.5). Job 1 has two
// facets covering the view at z = -5; the test sets their surface lists.
struct OneTexel {
  double backV[9] = {-20, -20, -10, 20, -20, -10, 0, 20, -10};
  double cardV[9] = {-20, -20, -5, 20, -20, -5, 0, 20, -5};
  int backF[3] = {0, 1, 2};
  int cardF[6] = {0, 1, 2, 0, 1, 2};
  std::vector<float> rgb = std::vector<float>(8 * 8 * 3, 0.5f);
  MTGMesh back, card;
  MTGTextureBuffer buf;
  MTGImageBuffer surfaces;
  OneTexel() {
    MTGCamera cam;
    cam.fovRad = M_PI / 2;
    MTGFrameImage im{8, 8, rgb.data(), nullptr};
    MTGMeshInput in;
    in.verts = backV;
    in.nverts = 3;
    in.faces = backF;
    in.nfaces = 1;
    back.texWidth = back.texHeight = 8;
    buf.Create(8, 8, 0, 0);
    back.accum = &buf;
    EXPECT_EQ(1, back.Build(in, cam, im));
    in.verts = cardV;
    in.faces = cardF;
    in.nfaces = 2;
    EXPECT_EQ(1, card.Build(in, cam, im));
    surfaces.Reset(8, 8);
    surfaces.blocking = 1;
    back.rowSpans.resize(8);
    AddRowSpan(&back.rowSpans[4], 4, 5, 0);
    back.rowSpans[4].blocks = {0};
  }
  void Put(int x, int y, int facet, float distance) { surfaces.lists[y * 8 + x].push_back({1, facet, distance}); }
  bool Sampled(std::vector<MTGOccluder>* candidates) {
    const MTGMesh* jobs[2] = {&back, &card};
    back.RunTextureBlock(4, 0, 0, surfaces, jobs, candidates);
    return buf.rec[(4 * 8 + 4) * 8 + 7] != 0;
  }
};

TEST(TexGenOcclusion, ParallelCandidatePassesToTheNext) {
  OneTexel t;
  t.card.facets[0].nx = 1;  // facet 0's plane holds the texel's ray
  t.card.facets[0].nz = 0;
  t.Put(3, 3, 0, 4.f);
  for (int y = 3; y <= 4; y++)
    for (int x = 3; x <= 4; x++) t.Put(x, y, 1, 5.f);
  std::vector<MTGOccluder> candidates;
  EXPECT_FALSE(t.Sampled(&candidates));
}

TEST(TexGenOcclusion, CornersFromAnEarlierTexelDoNotCount) {
  OneTexel t;
  // This texel's pixels list facet 1 once, farther than the texel's point;
  // its plane still lies in front of the point.
  t.Put(3, 3, 1, 10.5f);
  std::vector<MTGOccluder> candidates{{1, 1, {100, 100, 100, 100}}};
  EXPECT_FALSE(t.Sampled(&candidates));
  OneTexel clear;  // no blocking surface listed: sampled
  std::vector<MTGOccluder> none;
  EXPECT_TRUE(clear.Sampled(&none));
}

}  // namespace

namespace {

// A vertex just in front of the camera plane projects some 1e30 pixels off
// the image; scanning visits only the image's and the texture's rows.
TEST(TexGenSpans, VertexNearTheCameraPlaneScansOnlyTheImageRows) {
  double verts[] = {0, 1, -1e-30, 1, -1, -4, -1, -1, -4};
  int faces[] = {0, 1, 2};
  float tex[] = {0, -1e30f, 1, 1, 0, 1};
  MTGMeshInput in;
  in.verts = verts;
  in.nverts = 3;
  in.faces = faces;
  in.nfaces = 1;
  in.texCoords = tex;
  std::vector<float> rgb(16 * 16 * 3, 1.f);
  MTGFrameImage im{16, 16, rgb.data(), nullptr};
  MTGCamera cam;
  MTGMesh m;
  m.texWidth = m.texHeight = 16;
  MTGTextureBuffer buf;
  buf.Create(16, 16, 0, 0);
  m.accum = &buf;
  ASSERT_EQ(1, m.Build(in, cam, im));
  ASSERT_EQ(1u, m.facets.size());
  MTGImageBuffer surfaces;
  surfaces.Reset(16, 16);
  m.Accumulate(0, &surfaces, nullptr);
  const MTGMesh* jobs[1] = {&m};
  m.AccumulateTexture(0, surfaces, jobs, nullptr);
  EXPECT_EQ(1, surfaces.blocking);
}

}  // namespace

// The vector form of the texel runs must give the plain form's bits, seen
// or not, on ordinary facets and on those through or behind the camera.
TEST(TexGenRuns, VectorFormGivesThePlainFormBitForBit) {
  struct Case {
    const char* what;
    float z0, z1, z2;  // corner depths (camera looks along -z)
    double anamorphic;
  } cases[] = {
      {"in front", -4, -5, -3.5f, 0},
      {"crossing the camera plane", -2, 1.5f, -0.5f, 0},
      {"behind", 2, 3, 4, 0},
      {"through the camera centre", 0, -1, -2, 0},
      {"anamorphic, near corner cut", -0.5f, -4, -2, -1.0},
      {"anamorphic", -3, -4, -5, 0.8},
      {"far away", -3e30f, -1, -2, 0},
  };
  for (const Case& c : cases) {
    MTGVertex v0{-1, 1, c.z0, 0, 0, 3.25f, 0.5f, 1};
    MTGVertex v1{1.5f, 0.8f, c.z1, 0, 0, 97.5f, 4.75f, 1};
    MTGVertex v2{0.2f, -1.3f, c.z2, 0, 0, 40.125f, 70.5f, 1};
    if (c.z0 == 0) v0.x = v0.y = 0;  // corner 0 at the camera centre
    for (int row : {0, 3, 41}) {
      MTGSpanSetup s;
      s.Set(v0, v1, v2, row, 1.7320508, 16.0 / 9, c.anamorphic, 1920, 1080);
      for (int n : {kMTGRun, 7, 1}) {
        MTGTexelRun a, b;
        ProjectTexelRun(s, 2, n, &a);
        plain::ProjectTexelRun(s, 2, n, &b);
        int seen = 0;
        for (int i = 0; i < n; i++) {
          ASSERT_EQ(b.seen[i], a.seen[i]) << c.what << " row " << row << " texel " << i;
          seen += b.seen[i];
          const double* qa[] = {a.x, a.y, a.z, a.u, a.v, a.px, a.py};
          const double* qb[] = {b.x, b.y, b.z, b.u, b.v, b.px, b.py};
          for (int k = 0; k < 3 + 4 * b.seen[i]; k++)
            ASSERT_EQ(0, std::memcmp(&qa[k][i], &qb[k][i], sizeof(double))) << c.what << " texel " << i << " k " << k;
        }
        if (n == kMTGRun && row == 3) {
          if (c.z0 > 0) {
            EXPECT_EQ(0, seen) << c.what;
          }
          if (c.z0 < -2 && c.z0 > -1e3) {
            EXPECT_EQ(n, seen) << c.what;
          }
        }
      }
    }
  }
}
