/*
 * Checks the renderer at three depths: whole frames through Setup and RenderFrame, single pixels
 * through ShadePixel, and the bare samplers on a picture given to UseSource. Expected values come
 * from scenes simple enough to work out by hand, or from the point forms, which serve as the
 * reference for the tile and row forms. RenderTest keeps its pictures in gShotPictures, where the
 * installed image hooks find them by shot row. The order matters: filter tables first, then the
 * image source and a picture, then Setup, and Setup again after a change of settings or scene.
 */
#include "duzeruzur/vsrender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "duzeruzur/tests/testthreads.h"
#include "duzeruzur/vscache.h"
#include "duzeruzur/vssample_pvt.h"
#include "image/factory.h"
#include "image/imgbuffer.h"
#include "mesh/tests/meshfixture.h"
#include "prep/resampletab.h"
#include "prep/tests/vectorpaths.h"
#include "roto/access/rotoaccess.h"
#include "scene/lights.h"

namespace {

// The pictures the renderer reads, by shot row; the test owns one
// reference of each.
std::vector<ImgBuffer*> gShotPictures;

// Answers null for a row that is out of range or has no picture; the range is tested first, so the
// vector is not indexed with a bad row.
ImgBuffer* PictureOf(QilI*, int shot, int) {
  if (shot < 0 || shot >= static_cast<int>(gShotPictures.size()) || !gShotPictures[shot]) return nullptr;
  // This reference is for the caller. The one held by gShotPictures stays until TearDown releases
  // it.
  gShotPictures[shot]->AddRef();
  return gShotPictures[shot];
}
void SizeOf(QilI*, int shot, int* w, int* h) {
  *w = 1920, *h = 1080;
  // A shot without a picture keeps the 1920 x 1080 set above, so both sizes are written in either
  // case.
  if (shot >= 0 && shot < static_cast<int>(gShotPictures.size()) && gShotPictures[shot])
    *w = gShotPictures[shot]->Wid(), *h = gShotPictures[shot]->Hei();
}

// A picture of w x h pixels whose colours differ from pixel to pixel.
ImgBuffer* Noise(int w, int h, unsigned seed) {
  ImgBuffer* img = NewGeneric24(w, h, nullptr, 0);
  std::vector<uint8_t> row(3 * w);
  for (int y = 0; y < h; ++y) {
    // A linear congruential generator, so a seed gives the same picture in each run. The unsigned
    // product wraps by definition. Bits 16 to 23 are taken because the lowest bits of such a
    // generator repeat after very few steps.
    for (auto& b : row) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
    img->PutRow8(0, y, w, row.data());
  }
  // The caller gets this reference and passes it on, to UsePicture or UseSource.
  img->AddRef();
  return img;
}

ImgBuffer* Flat(int w, int h, uint8_t v) {
  ImgBuffer* img = NewGeneric24(w, h, nullptr, 0);
  std::vector<uint8_t> row(3 * w, v);
  for (int y = 0; y < h; ++y) img->PutRow8(0, y, w, row.data());
  img->AddRef();
  return img;
}

class RenderTest : public MeshTest {
protected:
  // The Lanczos and Mitchell samplers read prebuilt weight tables, so these are built once before
  // the first test of the suite renders anything.
  static void SetUpTestSuite() {
    MeshTest::SetUpTestSuite();
    BuildLanczos2Tables();
    BuildLanczos3Tables();
    BuildMitchellTables();
  }
  void SetUp() override {
    MeshTest::SetUp();
    SetDuzeRuzurImageSource(DuzeRuzurImageSource{PictureOf, SizeOf});
    // Half of 90 degrees has tangent 1, so at distance 1 the view reaches from -1 to 1. In an
    // image w pixels wide, pixel x then looks along (x + 0.5) / (w / 2) - 1; the tests place their
    // planes by this. Frames 0 to 99 are set because tests render at 0, 5 and 10.
    for (int f = 0; f < 100; ++f) scene.SetObjFOV(cam, f, 1, M_PI / 2);  // focal 1
    PoseObject(cam, 0, {0, 0, 0});
  }
  void TearDown() override {
    // Gives back the references that UsePicture took over, then clears the slots so that the next
    // test starts without pictures.
    for (ImgBuffer* p : gShotPictures)
      if (p) p->Release();
    gShotPictures.clear();
    // The hooks are taken out once the pictures are gone, so later tests do not render through
    // them.
    ResetDuzeRuzurImageSource();
    MeshTest::TearDown();
  }
  // Takes over the caller's reference. The slot is overwritten without a release, so a picture
  // already in it has to be released first, as BilinearTilesGiveTheShadedPixels does between image
  // kinds.
  void UsePicture(int shot, ImgBuffer* img) {
    if (static_cast<int>(gShotPictures.size()) <= shot) gShotPictures.resize(shot + 1, nullptr);
    gShotPictures[shot] = img;
    // The cast avoids integer division: 37 x 21 must give about 1.76 and not 1.
    scene.SetDouble(static_cast<double>(img->Wid()) / img->Hei(), A_SHOT, shot, ShotF::ImageAspect);
  }
  // The settings name cameras by unique id and not by row, so the id is read from the camera's row
  // here.
  int64_t CamId() {
    int64_t id = 0;
    scene.Get(DT_LONG, &id, sizeof id, A_OBJ, cam.row, ObjF::UniqueId);
    return id;
  }
  // A plane z = depth facing the camera, x in [x0, x1], y in [-h, h].
  int Plane(double depth, double x0, double x1, double h) {
    // Two triangles share the diagonal from corner 0 to corner 2. The camera at the origin looks
    // along -z, so the depth is negative, and the corners run counterclockwise as seen from it.
    return MeshWith({{x0, -h, depth}, {x1, -h, depth}, {x1, h, depth}, {x0, h, depth}},
                    {{7, {0, 1, 2}}, {7, {0, 2, 3}}});
  }
  // With one camera as both source and view, and equal frames, a surface point projects back to
  // the pixel it was seen through. Expected colours can then be read straight from the source
  // picture.
  DuzeRuzurSettings SameCamera(int interp, int edgeAA) {
    DuzeRuzurSettings st;
    st.viewId = st.sourceId = CamId();
    st.interp = interp;
    st.edgeAA = edgeAA;
    return st;
  }
};

uint8_t AlphaAt(ImgBuffer* img, int x, int y) {
  uint8_t a = 0;
  img->GetAlphaRow(x, y, 1, &a);
  return a;
}

TEST_F(RenderTest, TheSourceCameraAtItsOwnFrameReproducesTheSource) {
  const int w = 37, h = 21;  // tiles of 32 cut at both edges
  UsePicture(0, Noise(w, h, 7));
  // The plane is far larger than the view at distance 2, so no pixel misses it and no edge pixels
  // arise although anti-aliasing is on.
  Plane(-2, -50, 50, 50);
  for (int interp : {0, 1, 2}) {
    // The null pool and the pool of 15 must give the same frame, which shows that the tiles do not
    // depend on one another.
    for (ParallelPool* pool : {static_cast<ParallelPool*>(nullptr), Pool15()}) {
      WithPool(pool, [&] {
        DuzeRuzurer vs;
        DuzeRuzurer::Setup(&vs, &scene, SameCamera(interp, 1), 5, 5, nullptr, 0);
        EXPECT_STREQ(vs.message.Text(), "");
        ImgBuffer* out = DuzeRuzurer::RenderFrame(&vs);
        // A failing ASSERT returns from the lambda only, so the remaining filters and pools are
        // still tried.
        ASSERT_EQ(out->Wid(), w);
        std::vector<uint8_t> a(3 * w), b(3 * w);
        for (int y = 0; y < h; ++y) {
          out->GetRow8(0, y, w, a.data());
          gShotPictures[0]->GetRow8(0, y, w, b.data());
          // At pixel centres a filter should give back the source pixel; the tolerance of 1 covers
          // rounding to 8 bits.
          for (int i = 0; i < 3 * w; ++i) ASSERT_NEAR(a[i], b[i], 1) << "filter " << interp << " at " << i / 3 << "," << y;
          for (int x = 0; x < w; ++x) ASSERT_EQ(AlphaAt(out, x, y), 255);
        }
        out->Release();
      });
    }
  }
}

TEST_F(RenderTest, MissesAndPointsBehindTheSourceAreEmpty) {
  UsePicture(0, Flat(16, 16, 200));
  Plane(-2, -50, 0, 50);  // the left half of the view only
  DuzeRuzurer vs;
  DuzeRuzurer::Setup(&vs, &scene, SameCamera(0, 0), 5, 5, nullptr, 0);
  ImgBuffer* out = DuzeRuzurer::RenderFrame(&vs);
  // Of 16 pixels, number 3 looks along 3.5 / 8 - 1 = -0.5625 and number 12 along 0.5625, well to
  // either side of the plane's edge at x = 0.
  EXPECT_EQ(AlphaAt(out, 3, 8), 255);
  EXPECT_EQ(AlphaAt(out, 12, 8), 0);
  float c[3];
  out->GetRowFloat(12, 8, 1, c);
  // An empty pixel has its colour zeroed as well as its alpha.
  EXPECT_EQ(c[0], 0);
  out->Release();
}

TEST_F(RenderTest, UVMapModeWritesSourcePositionsReadingNoImage) {
  UsePicture(0, Flat(16, 16, 200));
  // A second camera of half the field of view: the first one's corners lie
  // outside its image.
  const ObjRef narrow = scene.NewCamera();
  const int narrowShot = scene.GetInt(A_OBJ, narrow.row, ObjF::Shot);
  UsePicture(narrowShot, Flat(16, 16, 200));
  // A half angle with tangent 0.5 gives focal length 2, so this camera sees the corner of the
  // first view at 2 x 1 = 2, twice as far out as its own border at 1.
  for (int f = 0; f < 100; ++f) scene.SetObjFOV(narrow, f, 1, 2 * std::atan(0.5));
  PoseObject(narrow, 0, {0, 0, 0});
  int64_t narrowId = 0;
  scene.Get(DT_LONG, &narrowId, sizeof narrowId, A_OBJ, narrow.row, ObjF::UniqueId);
  Plane(-2, -50, 50, 50);
  // Pixel centres lie at whole numbers, so the image runs from -0.5 to 15.5. The first value is (x
  // + 0.5) / 16 and the second 1 - (y + 0.5) / 16, growing upwards: (3.5, 11.5) gives 4 / 16 =
  // 0.25 and 1 - 12 / 16 = 0.25. For the narrow source the left border lands at -2, which is (-2 +
  // 1) / 2 = -0.5, and the top at (2 + 1) / 2 = 1.5.
  struct Case {
    bool narrowSource;
    double x, y;
    int clip;
    float want[4];
  } cases[] = {
      {false, -0.5, -0.5, 0, {0, 1, 0, 255}},    // the top-left corner of the image
      {false, 15.5, 15.5, 0, {1, 0, 0, 255}},    // the bottom-right corner
      {false, 3.5, 11.5, 0, {0.25f, 0.25f, 0, 255}},
      {true, -0.5, -0.5, 1, {0, 1, 0, 255}},     // outside, held to the border
      {true, -0.5, -0.5, 0, {-0.5f, 1.5f, 0, 255}},
  };
  for (const Case& c : cases) {
    DuzeRuzurSettings st = SameCamera(1, 0);
    st.outMode = 3;
    st.clipMap = c.clip;
    if (c.narrowSource) st.sourceId = narrowId;
    DuzeRuzurer vs;
    DuzeRuzurer::Setup(&vs, &scene, st, 5, 5, nullptr, 0);
    // This mode writes positions, so Setup must leave the source image unloaded even though the
    // shot has one.
    EXPECT_EQ(vs.sourceImage, nullptr);
    float got[4];
    DuzeRuzurer::ShadePixel(&vs, got, c.x, c.y);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], c.want[k], 1e-6) << c.x << " clip " << c.clip << " " << k;
  }
}

TEST_F(RenderTest, AnEdgePixelWithThreeOfNineSamplesOnTheSurfaceTakesItsColour) {
  const int w = 8, h = 8;
  UsePicture(0, Flat(w, h, 204));  // 0.8 in the float scale
  // Pixel 4's samples sit at x = 0.042, 0.125, 0.208 (focal 1): only the
  // left column of three meets the plane.
  Plane(-1, -50, 0.08, 50);
  DuzeRuzurer vs;
  // Pixel 4's own centre, at 0.125, misses the plane that ends at 0.08, while the centre of pixel
  // 3, at -0.125, hits it. That mix makes pixel 4 an edge pixel, so it gets the nine samples.
  DuzeRuzurer::Setup(&vs, &scene, SameCamera(0, 1), 5, 5, nullptr, 0);
  ImgBuffer* out = DuzeRuzurer::RenderFrame(&vs);
  for (int y = 0; y < h; ++y) {
    // Three hits of nine make 255 x 3 / 9 = 85.
    EXPECT_EQ(AlphaAt(out, 4, y), 85) << y;
    float c[3];
    out->GetRowFloat(4, y, 1, c);
    // The colour is the mean over the samples that hit. Averaged over all nine it would be 0.8 /
    // 3, about 0.27, and the edge would darken a second time when weighed with its alpha.
    EXPECT_NEAR(c[0], 0.8, 1e-3);
    EXPECT_EQ(AlphaAt(out, 2, y), 255);
    EXPECT_EQ(AlphaAt(out, 6, y), 0);
  }
  out->Release();
}

TEST_F(RenderTest, GarbageSplinesVetoPixelsInsideRegularOnes) {
  UsePicture(0, Flat(16, 16, 90));
  Plane(-2, -50, 50, 50);
  // A spline tied to the camera counts as regular and one without an object as garbage. The
  // regular one covers the whole frame, so it excludes neither test pixel and a difference comes
  // from the garbage box.
  const int regular = scene.CreateSpline(0, SplineShape::FullFrame());
  scene.SetSplineObject(regular, cam);
  scene.CreateSpline(0, SplineShape::Box(-0.25, -0.25, 0.25, 0.25));  // no object: garbage
  // Pixel 8 looks along 8.5 / 8 - 1 = 0.0625, inside the box of +-0.25, and pixel 1 along -0.8125,
  // outside it. Garbage removes its inside whether or not regular splines are in use.
  struct Case {
    const char* name;
    int source, view, garbage;
    bool centre, corner;  // pixels (8, 8) and (1, 1) generated
  } cases[] = {
      {"no masks", 0, 0, 0, true, true},
      {"regular splines only", 1, 1, 0, true, true},
      {"garbage inside regular", 1, 1, 1, false, true},
      {"garbage alone", 0, 0, 1, false, true},
  };
  for (const Case& c : cases) {
    DuzeRuzurSettings st = SameCamera(0, 0);
    st.useSourceSplines = c.source, st.useViewSplines = c.view, st.useGarbageSplines = c.garbage;
    DuzeRuzurer vs;
    DuzeRuzurer::Setup(&vs, &scene, st, 5, 5, nullptr, 0);
    float px[4];
    DuzeRuzurer::ShadePixel(&vs, px, 8, 8);
    EXPECT_EQ(px[3] == 255, c.centre) << c.name;
    DuzeRuzurer::ShadePixel(&vs, px, 1, 1);
    EXPECT_EQ(px[3] == 255, c.corner) << c.name;
  }
}

TEST_F(RenderTest, ViewSplinesWithoutSplinesOrRemovalMeshesGenerateNothing) {
  UsePicture(0, Flat(16, 16, 90));
  Plane(-2, -50, 50, 50);
  DuzeRuzurSettings st = SameCamera(0, 0);
  st.useViewSplines = 1;
  DuzeRuzurer vs;
  DuzeRuzurer::Setup(&vs, &scene, st, 5, 5, nullptr, 0);
  float px[4];
  DuzeRuzurer::ShadePixel(&vs, px, 8, 8);
  // The plane is hit, yet with view splines asked for and none drawn no area is selected, so the
  // pixel stays empty.
  EXPECT_EQ(px[3], 0);
  // A removal mesh in front widens the generated area to its outline.
  const int wall = Plane(-1, -0.1, 0.1, 0.1);
  // Removal meshes are listed by name in the settings, so the wall needs one that matches.
  SetName(wall, "Wall");
  st.removalMeshes.Set("Wall");
  DuzeRuzurer::Setup(&vs, &scene, st, 5, 5, nullptr, 0);
  // Position 7.5 is the centre of the view, where the wall of +-0.1 at distance 1 lies. Pixel 1
  // looks along -0.8125 and passes it.
  DuzeRuzurer::ShadePixel(&vs, px, 7.5, 7.5);
  EXPECT_EQ(px[3], 255);
  DuzeRuzurer::ShadePixel(&vs, px, 1, 1);
  EXPECT_EQ(px[3], 0);
}

TEST_F(RenderTest, IlluminationScalesByTheLightsLuminance) {
  UsePicture(0, Flat(8, 8, 90));
  const ObjRef other = scene.NewCamera();
  const int otherShot = scene.GetInt(A_OBJ, other.row, ObjF::Shot);
  UsePicture(otherShot, Flat(8, 8, 90));
  // Lights refer to the shot they illuminate by unique id, so the row is translated first.
  auto shotId = [&](int shot) {
    int64_t id = 0;
    scene.Get(DT_LONG, &id, sizeof id, A_SHOT, shot, ShotF::UniqueId);
    return id;
  };
  // Makes a shown light tied to a shot, with colour keys at frames 0 and 10. The three channels
  // are equal, so the luminance is simply the value given, whatever the weights of the channels,
  // provided they add up to 1.
  auto light = [&](int shot, double at0, double at10) {
    const int l = CreateLight(&scene);
    scene.SetInt(1, A_LIGHT, l, LightF::Show);
    const int64_t id = shotId(shot);
    scene.Set(DT_LONG, &id, sizeof id, A_LIGHT, l, LightRowF::IllumShot);
    const double a[3] = {at0, at0, at0}, b[3] = {at10, at10, at10};
    SetLightColor(&scene, l, 0, a);
    SetLightColor(&scene, l, 10, b);
    return l;
  };
  int64_t otherId = 0;
  scene.Get(DT_LONG, &otherId, sizeof otherId, A_OBJ, other.row, ObjF::UniqueId);
  DuzeRuzurSettings st = SameCamera(0, 0);
  st.sourceId = otherId;  // the source in the other shot
  st.compensateIllum = 1;
  DuzeRuzurer vs;
  DuzeRuzurer::Setup(&vs, &scene, st, 10, 10, nullptr, 0);
  EXPECT_EQ(vs.illumFactor, 1);  // no lights
  light(otherShot, 0.5, 1.0);
  DuzeRuzurer::Setup(&vs, &scene, st, 10, 10, nullptr, 0);
  // The light is 0.5 at the reference frame 0 and 1.0 at the rendered frame 10, so the factor is
  // 0.5 / 1.0.
  EXPECT_FLOAT_EQ(vs.illumFactor, 0.5);  // only the source's: its frame 0 is the reference
  light(0, 0.2, 0.8);
  // The first frame number is the source's and the second the destination's: 0.2 at frame 0 over
  // 1.0 at frame 10.
  DuzeRuzurer::Setup(&vs, &scene, st, 10, 0, nullptr, 0);
  EXPECT_FLOAT_EQ(vs.illumFactor, 0.2);  // destination at 0 over source at 10
  EXPECT_STREQ(vs.message.Text(), "");
  // A second light on the destination shot. Had it been used the factor would be 1 / 1 = 1, so the
  // 0.2 below shows that the first one is kept.
  light(0, 1, 1);
  DuzeRuzurer::Setup(&vs, &scene, st, 10, 0, nullptr, 0);
  EXPECT_FLOAT_EQ(vs.illumFactor, 0.2);
  EXPECT_STREQ(vs.message.Text(), "Duplicate illuminated lights on destination. First used.\n");
  // With compensation off the lights no longer count, and the factor returns to the neutral 1.
  st.compensateIllum = 0;
  DuzeRuzurer::Setup(&vs, &scene, st, 10, 0, nullptr, 0);
  EXPECT_EQ(vs.illumFactor, 1);
}

TEST_F(RenderTest, AMissingObjectFallsBackToTheActiveOneWithAMessage) {
  UsePicture(0, Flat(8, 8, 10));
  DuzeRuzurSettings st = SameCamera(0, 0);
  st.sourceId = 987654321;
  DuzeRuzurer vs;
  DuzeRuzurer::Setup(&vs, &scene, st, 0, 0, nullptr, 0);
  EXPECT_STREQ(vs.message.Text(), "Source shot/camera doesn't exist, using current.\n");
  // The active object stands in for the missing source, and the message tells the user so; the run
  // is not refused.
  EXPECT_EQ(vs.sourceObjRow, scene.activeObject.row);
}

TEST(RenderSceneTest, WithoutAnyObjectFramesAreEmptyWithBothMessages) {
  // This test runs without the mesh fixture, so it makes the preferences itself if no earlier test
  // has.
  if (!TheWFPrefs) WFPStore::Create();
  QilI empty(1);
  NewScene(&empty);
  empty.activeObject = ObjRef{-1};
  DuzeRuzurSettings st;
  st.edgeAA = 0;
  DuzeRuzurer vs;
  DuzeRuzurer::Setup(&vs, &empty, st, 0, 0, nullptr, 0);
  // Both lookups fall back on their own, the source before the view, and the second message is
  // appended to the first.
  EXPECT_STREQ(vs.message.Text(),
               "Source shot/camera doesn't exist, using current.\nViewing shot/camera doesn't exist, using current.\n");
  ImgBuffer* out = DuzeRuzurer::RenderFrame(&vs);
  // Without a camera to render from, the frame still exists and is transparent, so a caller always
  // has an image to release here.
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(AlphaAt(out, 5, 5), 0);
  out->Release();
}

TEST_F(RenderTest, TextureModeNeedsOneMeshWithTextureCoordinates) {
  UsePicture(0, Flat(8, 8, 10));
  DuzeRuzurSettings st = SameCamera(0, 0);
  st.outMode = 2;
  st.texWidth = st.texHeight = 64;
  {
    DuzeRuzurer vs;
    DuzeRuzurer::Setup(&vs, &scene, st, 0, 0, nullptr, 0);
    // No mesh at all fails the same test as several would. The output size is taken from the
    // texture settings even so, not from the shot.
    EXPECT_STREQ(vs.message.Text(), "Must be exactly one mesh for texture map output.");
    EXPECT_EQ(vs.outputSize[0], 64);
  }
  // With exactly one mesh the count is accepted, and the check for texture coordinates is the next
  // to fail.
  Plane(-1, -1, 1, 1);
  DuzeRuzurer vs;
  DuzeRuzurer::Setup(&vs, &scene, st, 0, 0, nullptr, 0);
  EXPECT_STREQ(vs.message.Text(), "Mesh does not have required texture coordinates.");
}

// The renderer's sampler on a picture alone.
struct SamplerTest : public ::testing::Test {
  static void SetUpTestSuite() {
    BuildLanczos2Tables();
    BuildLanczos3Tables();
    BuildMitchellTables();
  }
  // The renderer takes over the reference held by the test, which is why no sampler test releases
  // its picture.
  void Use(ImgBuffer* img) { DuzeRuzurer::UseSource(&vs, img); }
  DuzeRuzurer vs;
};

using Sampler = void (*)(const DuzeRuzurer*, float*, double, double);

TEST_F(SamplerTest, FiltersAtPixelCentresBordersAndOutside) {
  // Columns of grey 0, 40, 80, ... so a border column can be told.
  const int w = 8, h = 6;
  ImgBuffer* img = NewGenericFloat(w, h, nullptr, 0, 1.0f);
  img->AddRef();
  for (int y = 0; y < h; ++y) {
    float row[3 * w];
    // The first decimal tells the column and the second the row: 0.32 is column 3, row 2. Between
    // pixels, (2.25, 1.5) gives 0.225 + 0.015 = 0.24.
    for (int x = 0; x < w; ++x) row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = 0.1f * x + 0.01f * y;
    img->PutRowFloat(0, y, w, row);
  }
  Use(img);
  const Sampler lanczos2 = DuzeRuzurer::SampleLanczos2, lanczos3 = DuzeRuzurer::SampleLanczos3,
                bilinear = DuzeRuzurer::SampleBilinear, mitchell = DuzeRuzurer::SampleMitchell2;
  // The wider tolerance of 0.01 is for the half pixel outside the border, where Lanczos still
  // gives the next column a small weight.
  struct Case {
    const char* name;
    Sampler f;
    double px, py;
    float grey, alpha;  // grey < 0: only alpha is checked
    double tol = 2e-5;
  } cases[] = {
      {"L2 centre", lanczos2, 3, 2, 0.32f, 255},
      {"L3 centre", lanczos3, 5, 4, 0.54f, 255},
      // The border column repeats; column 1 still rings in a little.
      {"L2 half outside left", lanczos2, -0.5, 2, 0.02f, 255, 0.01},
      {"L3 half outside left", lanczos3, -0.5, 2, 0.02f, 255, 0.01},
      {"L2 2.5 outside left", lanczos2, -2.5, 2, 0, 0},
      {"M2 2.5 outside left", mitchell, -2.5, 2, 0, 0},
      {"M2 half outside left", mitchell, -0.5, 2, -1, 255},
      {"bilinear at the last column", bilinear, w - 1, 2, 0.72f, 255},
      {"bilinear between", bilinear, 2.25, 1.5, 0.24f, 255},
      {"bilinear at the width", bilinear, w, 2, 0, 0},
      {"bilinear above", bilinear, 2, -1.5, 0, 0},
  };
  for (const Case& c : cases) {
    float got[4];
    c.f(&vs, got, c.px, c.py);
    EXPECT_FLOAT_EQ(got[3], c.alpha) << c.name;
    // Mitchell outside the border has no simple expected colour, so that case carries a negative
    // grey and is judged by its alpha.
    if (c.grey >= 0) {
      EXPECT_NEAR(got[0], c.grey, c.tol) << c.name;
    }
  }
  // Mitchell blurs at a centre: a pixel between neighbours of 0.22 and
  // 0.42 comes out near, but not at, 0.32.
  float m[4];
  mitchell(&vs, m, 3, 2);
  EXPECT_NEAR(m[0], 0.32f, 0.01);
}

TEST_F(SamplerTest, SourcesUnderTwoByTwoSampleTransparent) {
  // Each size has one dimension of 1, which leaves no second pixel to blend with in that
  // direction.
  for (auto size : {std::pair{1, 1}, std::pair{1, 5}, std::pair{5, 1}}) {
    DuzeRuzurer one;
    ImgBuffer* img = Flat(size.first, size.second, 99);
    DuzeRuzurer::UseSource(&one, img);
    for (Sampler f : {DuzeRuzurer::SampleBilinear, DuzeRuzurer::SampleLanczos2, DuzeRuzurer::SampleLanczos3,
                      DuzeRuzurer::SampleMitchell2}) {
      // Starting from ones shows that the sampler writes the zero itself and does not return early
      // with the output untouched.
      float got[4] = {1, 1, 1, 1};
      f(&one, got, 0, 0);
      EXPECT_EQ(got[3], 0) << size.first << "x" << size.second;
    }
  }
}

TEST_F(SamplerTest, SourceAlphaIsBlended) {
  ImgBuffer* img = Flat(4, 4, 50);
  img->AllocAlpha(1);
  for (int y = 0; y < 4; ++y) {
    const uint8_t a[4] = {0, 100, 200, 255};
    img->PutAlphaRow(0, y, 4, a);
  }
  Use(img);
  ASSERT_EQ(vs.sourceHasAlpha, 1);
  float got[4];
  // Halfway between columns 1 and 2 the alpha is (100 + 200) / 2 = 150.
  DuzeRuzurer::SampleBilinear(&vs, got, 1.5, 1);
  EXPECT_EQ(got[3], 150);
  DuzeRuzurer::SampleLanczos2(&vs, got, 2, 1);
  EXPECT_NEAR(got[3], 200, 1e-3);
}

// A float source whose channels are planes in x and y (and alpha one too),
// so a bilinear sample must give the plane at the position clamped to the
// pixel centres; `wobble` adds a term no plane has, for the bitwise check.
ImgBuffer* Ramp(int w, int h, bool withAlpha, bool wobble) {
  ImgBuffer* img = NewGenericFloat(w, h, nullptr, 0, 1.0f);
  std::vector<float> row(3 * w);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // The sine breaks the plane, so a sample taken from the wrong pixels cannot agree by chance
      // with the reference.
      const float extra = wobble ? 0.3f * static_cast<float>(std::sin(7.0 * x + 3.0 * y)) : 0.0f;
      row[3 * x] = 0.5f * x + 0.25f * y + extra;
      row[3 * x + 1] = 0.125f * x + 1.0f * y;
      row[3 * x + 2] = 2.0f - 0.0625f * x - 0.5f * y;
    }
    img->PutRowFloat(0, y, w, row.data());
  }
  if (withAlpha) {
    img->AllocAlpha(1);
    std::vector<uint8_t> a(w);
    for (int y = 0; y < h; ++y) {
      // The plain alpha is a plane too and must stay within 255: on 5 x 4 pixels its largest value
      // is 20 x 4 + 30 x 3 = 170. The other pattern may wrap, since it is compared with the point
      // form only.
      for (int x = 0; x < w; ++x) a[x] = static_cast<uint8_t>(wobble ? (37 * x + 91 * y) % 256 : 20 * x + 30 * y);
      img->PutAlphaRow(0, y, w, a.data());
    }
  }
  img->AddRef();
  return img;
}

// The float picture in another kind of image (kind 0 8-bit, 1 16-bit, 2
// float as it is), Ramp's values -10..25 brought into 0..1, alpha copied.
ImgBuffer* Converted(ImgBuffer* img, int kind) {
  // Takes over the reference it is given and returns one: the same picture for kind 2, otherwise a
  // new picture after the old one is released at the end.
  if (kind == 2) return img;
  const int w = img->Wid(), h = img->Hei();
  ImgBuffer* to = kind == 0 ? NewGeneric24(w, h, nullptr, 0) : NewGeneric48(w, h, nullptr, 0);
  to->AddRef();
  std::vector<float> row(3 * w);
  std::vector<uint8_t> a(w);
  if (img->GetAlphaFormat() == 1) to->AllocAlpha(1);
  for (int y = 0; y < h; ++y) {
    img->GetRowFloat(0, y, w, row.data());
    for (float& v : row) v = (v + 10) / 35;
    to->PutRowFloat(0, y, w, row.data());
    if (img->GetAlphaFormat() == 1) img->GetAlphaRow(0, y, w, a.data()), to->PutAlphaRow(0, y, w, a.data());
  }
  img->Release();
  return to;
}

TEST_F(RenderTest, BilinearTilesGiveTheShadedPixels) {
  // A source of twice the focal length, so positions fall between pixels,
  // over a plane that leaves the right of the view empty; 37 x 21 cuts
  // tiles at both edges. Bilinear samples rows of a tile; Lanczos-2 pixel
  // by pixel; both write a tile row at once, into 8-bit, 16-bit and float
  // images.
  const int w = 37, h = 21;
  const ObjRef narrow = scene.NewCamera();
  const int narrowShot = scene.GetInt(A_OBJ, narrow.row, ObjF::Shot);
  for (int f = 0; f < 100; ++f) scene.SetObjFOV(narrow, f, 1, 2 * std::atan(0.5));
  // Moving the source camera off the origin makes the mapping depend on the depth of the plane,
  // not on the angles alone.
  PoseObject(narrow, 0, {0.1, -0.05, 0});
  int64_t narrowId = 0;
  scene.Get(DT_LONG, &narrowId, sizeof narrowId, A_OBJ, narrow.row, ObjF::UniqueId);
  Plane(-2, -50, 0.5, 50);
  for (const int kind : {0, 1, 2}) {
    // Releases the pictures of the previous kind and empties the slots, because UsePicture
    // overwrites without releasing. On the first pass there is nothing to release.
    for (ImgBuffer*& p : gShotPictures)
      if (p) p->Release(), p = nullptr;
    UsePicture(0, Converted(Ramp(w, h, false, true), kind));
    UsePicture(narrowShot, Converted(Ramp(w, h, true, true), kind));
    for (const int interp : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "image kind " << kind << " filter " << interp);
      // Anti-aliasing has to be off: a supersampled edge pixel would differ from the single sample
      // that ShadePixel takes at its centre.
      DuzeRuzurSettings st = SameCamera(interp, 0);
      st.sourceId = narrowId;
      DuzeRuzurer vs;
      DuzeRuzurer::Setup(&vs, &scene, st, 5, 5, nullptr, 0);
      ASSERT_STREQ(vs.message.Text(), "");
      ImgBuffer* out = DuzeRuzurer::RenderFrame(&vs);
      ASSERT_EQ(out->Wid(), w);
      // The point form's pixels put one by one into the same kind of image.
      ImgBuffer* want = out->Clone();
      want->AddRef();
      int empty = 0, partial = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          float c[4];
          DuzeRuzurer::ShadePixel(&vs, c, x, y);
          // Lanczos can overshoot, so the alpha is rounded first and then held to 0..255; 255.6
          // becomes 256 and then 255.
          const uint8_t a = static_cast<uint8_t>(std::clamp(std::lround(c[3]), 0L, 255L));
          empty += a == 0, partial += a != 0 && a != 255;
          want->PutRowFloat(x, y, 1, c);
          want->PutAlphaRow(x, y, 1, &a);
        }
      // Guards the comparison itself: the scene must really contain empty pixels and partly
      // transparent ones, or the equalities below would prove little.
      EXPECT_GT(empty, 0);
      EXPECT_GT(partial, 0);
      std::vector<float> got(3 * w), ref(3 * w);
      for (int y = 0; y < h; ++y) {
        out->GetRowFloat(0, y, w, got.data());
        want->GetRowFloat(0, y, w, ref.data());
        for (int i = 0; i < 3 * w; ++i) ASSERT_EQ(got[i], ref[i]) << i / 3 << "," << y;
        for (int x = 0; x < w; ++x) ASSERT_EQ(AlphaAt(out, x, y), AlphaAt(want, x, y)) << x << "," << y;
      }
      want->Release();
      out->Release();
    }
  }
}

TEST_F(SamplerTest, BilinearRowsGiveThePointSamplesBitForBit) {
  const int w = 5, h = 4;
  const double nan = std::nan(""), inf = HUGE_VAL;
  // Inside, on centres, at and past each border, the half pixel outside
  // that still clamps, NaN and infinities.
  const std::vector<std::pair<double, double>> at = {
      {0, 0},        {2.25, 1.5},  {1.75, 2.125}, {3.999, 2.999}, {w - 1, h - 1}, {w - 1.0 + 0.5, 1},
      {w - 1e-9, 2}, {w, 2},       {2, h},        {-0.5, 1.5},    {-1, 1},        {-1 - 1e-9, 1},
      {2, -0.75},    {2, -1.0001}, {-0.3, -0.6},  {4.5, 3.5},     {nan, 1},       {1, nan},
      {inf, 1},      {1, -inf},    {1e300, 1},    {0.5, 0.5},     {3.25, 0.0625}, {1e-300, 2.5},
      // Runs inside and outside.
      {0.5, 1.5},    {1.5, 1.5},   {2.5, 1.5},    {3.5, 1.5},     {9, 1},         {1, 9},
      {-2, -2},      {nan, nan},   {w - 1.5, 0.75}, {-0.75, h - 1.25}};
  std::vector<double> px, py;
  for (const auto& p : at) px.push_back(p.first), py.push_back(p.second);
  const int n = static_cast<int>(at.size());
  for (const bool withAlpha : {false, true}) {
    for (const bool wobble : {false, true}) {
      SCOPED_TRACE(testing::Message() << "alpha " << withAlpha << " wobble " << wobble);
      DuzeRuzurer src;
      DuzeRuzurer::UseSource(&src, Ramp(w, h, withAlpha, wobble));
      // The filler value is not one a sample gives here, so an output that was left unwritten
      // shows up in the comparison.
      std::vector<float> row(4 * n, -7.0f), rowF(4 * n, -7.0f);
      DuzeRuzurer::SampleBilinearRow(&src, row.data(), px.data(), py.data(), n);
      for (int i = 0; i < n; ++i) {
        float one[4];
        DuzeRuzurer::SampleBilinear(&src, one, px[i], py[i]);
        // Comparing bytes is stricter than ==, which would accept -0 for 0 and reject equal NaNs.
        EXPECT_EQ(std::memcmp(one, &row[4 * i], sizeof one), 0) << "at " << px[i] << ", " << py[i];
        // A position counts from -1 inclusive up to the size exclusive. NaN fails each comparison
        // and so falls outside without a test of its own.
        const bool inside = px[i] >= -1 && px[i] < w && py[i] >= -1 && py[i] < h;
        if (!inside) {
          EXPECT_EQ(one[3], 0) << "outside " << px[i] << ", " << py[i];
        } else if (!wobble) {
          // The planes at the clamped position: every tap weighs in.
          const double x = std::clamp(px[i], 0.0, w - 1.0), y = std::clamp(py[i], 0.0, h - 1.0);
          EXPECT_NEAR(one[0], 0.5 * x + 0.25 * y, 1e-5) << px[i] << ", " << py[i];
          EXPECT_NEAR(one[1], 0.125 * x + 1.0 * y, 1e-5) << px[i] << ", " << py[i];
          EXPECT_NEAR(one[2], 2.0 - 0.0625 * x - 0.5 * y, 1e-5) << px[i] << ", " << py[i];
          // A blended alpha is rounded to a whole level: at (2.25, 1.5) it is 45 + 45 = 90. A
          // source without alpha counts as opaque.
          EXPECT_EQ(one[3], withAlpha ? std::lround(20 * x + 30 * y) : 255) << px[i] << ", " << py[i];
        }
      }
      // The float positions of a mapped row are the same samples.
      std::vector<float> fx, fy;
      // Narrowing can move a position across an edge: 5 - 1e-9 becomes 5 as a float and lies
      // outside a width of 5. The point form below is therefore given the float values and not the
      // doubles.
      for (int i = 0; i < n; ++i) fx.push_back(static_cast<float>(px[i])), fy.push_back(static_cast<float>(py[i]));
      DuzeRuzurer::SampleBilinearRow(&src, rowF.data(), fx.data(), fy.data(), n);
      for (int i = 0; i < n; ++i) {
        float one[4];
        DuzeRuzurer::SampleBilinear(&src, one, fx[i], fy[i]);
        EXPECT_EQ(std::memcmp(one, &rowF[4 * i], sizeof one), 0) << "at " << fx[i] << ", " << fy[i];
      }
    }
  }
}

// The row form's vector paths against the point form on positions at and
// around every edge rule, mixed in and outside in blocks and rows of every
// length: the results bit for bit, nothing written past a row. Pixel 0
// (what outside samples may read) is NaN and zeros sit beside ones, so a
// stray weight or a missed mask shows; alphas at half phases tell the
// rounding of halves.
TEST_F(SamplerTest, BilinearRowPathsGiveThePointSamplesBitForBit) {
  const double nan = std::nan(""), inf = HUGE_VAL;
  const auto around = [&](int size) {
    // The values crowd both ends of the range. 1 - 0x1p-53 is the largest double below 1 and turns
    // into 1 as a float; the last ones lie outside what a 32-bit integer can hold.
    return std::vector<double>{-1 - 1e-12, -1, -0.75, -1e-30, -0.0, 0, 1e-30, 0.5, 1 - 0x1p-53, 1 - 0x1p-30, 1, 2,
                               size - 2 + 0.5, size - 1 - 1e-12, size - 1.0, size - 0.5, size - 1e-9, double(size),
                               nan, inf, -inf, 1e300, 0x1p31, -0x1p31 - 2};
  };
  // 2 x 2 is the smallest source that samples at all: it has one cell in each direction, so the
  // rules for the first and the last pixel meet in it.
  for (const auto& [w, h] : {std::pair{2, 2}, std::pair{3, 7}, std::pair{37, 11}}) {
    for (const bool withAlpha : {false, true}) {
      SCOPED_TRACE(testing::Message() << w << "x" << h << (withAlpha ? " alpha" : ""));
      ImgBuffer* img = NewGenericFloat(w, h, nullptr, 0, 1.0f);
      img->AddRef();
      std::vector<float> row(3 * w);
      for (int y = 0; y < h; ++y) {
        for (int i = 0; i < 3 * w; ++i) {
          static const float levels[] = {0.0f, 1.0f, -0.0f, -1.0f, 0.5f};
          row[i] = levels[(i / 3 + 2 * (i % 3) + 3 * y) % 5];  // neighbours differ in every channel
        }
        // An outside sample must come out as zero. If a path read pixel 0 and merely multiplied by
        // zero, the NaN would survive, as 0 x NaN is NaN.
        if (y == 0) row[0] = row[1] = row[2] = std::nanf("");
        img->PutRowFloat(0, y, w, row.data());
      }
      if (withAlpha) {
        img->AllocAlpha(1);
        std::vector<uint8_t> a(w);
        for (int y = 0; y < h; ++y) {
          for (int x = 0; x < w; ++x) a[x] = static_cast<uint8_t>((x + 2 * y) % 3 == 0 ? 0 : 37 * x + 11 * y + 1);
          img->PutAlphaRow(0, y, w, a.data());
        }
      }
      DuzeRuzurer src;
      DuzeRuzurer::UseSource(&src, img);
      std::vector<double> px, py;
      for (double x : around(w))
        for (double y : around(h)) px.push_back(x), py.push_back(y);
      // The fixed seed repeats the same positions and order, so a failure can be reproduced.
      std::mt19937 rng(7);
      std::uniform_real_distribution<double> ux(-1.5, w + 0.5), uy(-1.5, h + 0.5);
      std::uniform_int_distribution<int> cell(0, 3);
      for (int i = 0; i < 3000; ++i) {
        // Half on quarter phases, where alphas meet halves exactly.
        const bool grid = i % 2;
        px.push_back(grid ? std::floor(ux(rng)) + 0.25 * cell(rng) : ux(rng));
        py.push_back(grid ? std::floor(uy(rng)) + 0.25 * cell(rng) : uy(rng));
      }
      // Indices are shuffled instead of the coordinates, so each x keeps its y.
      std::vector<size_t> order(px.size());
      for (size_t i = 0; i < order.size(); ++i) order[i] = i;
      std::shuffle(order.begin(), order.end(), rng);
      std::vector<double> sx, sy;
      for (size_t i : order) sx.push_back(px[i]), sy.push_back(py[i]);
      std::vector<float> fx(sx.begin(), sx.end()), fy(sy.begin(), sy.end());
      BothPaths([&] {
        for (const bool floats : {false, true}) {
          int bad = 0;
          // Rows of 0 to 18 samples and of 45.
          for (size_t at = 0, c = 0, len = 0; at < sx.size(); at += len, ++c) {
            // Row number c has c % 20 samples, except that 19 becomes 45. A row of length 0 does
            // not advance the position, but c still grows, so the loop goes on. The minimum cuts
            // the last row to what is left.
            len = std::min(sx.size() - at, c % 20 == 19 ? size_t{45} : c % 20);
            const int n = static_cast<int>(len);
            // Four more floats than the row needs: they catch a write past the end and keep the
            // buffer non-empty for a row of length 0.
            std::vector<float> got(4 * n + 4, -7.0f);
            if (floats)
              DuzeRuzurer::SampleBilinearRow(&src, got.data(), &fx[at], &fy[at], n);
            else
              DuzeRuzurer::SampleBilinearRow(&src, got.data(), &sx[at], &sy[at], n);
            for (int i = 0; i < n; ++i) {
              float one[4];
              // Widening a float to double is exact, so the point form sees the very position that
              // the row form was given.
              const double x = floats ? fx[at + i] : sx[at + i], y = floats ? fy[at + i] : sy[at + i];
              DuzeRuzurer::SampleBilinear(&src, one, x, y);
              // Prints the first five differences of a pass and counts the rest, so a broken path
              // does not flood the log.
              if (std::memcmp(one, &got[4 * i], sizeof one) != 0 && ++bad <= 5)
                ADD_FAILURE() << (floats ? "float " : "double ") << x << ", " << y << ": " << got[4 * i] << " "
                              << got[4 * i + 1] << " " << got[4 * i + 2] << " " << got[4 * i + 3] << " against "
                              << one[0] << " " << one[1] << " " << one[2] << " " << one[3];
            }
            for (int k = 0; k < 4; ++k) ASSERT_EQ(got[4 * n + k], -7.0f) << "past a row of " << n;
          }
          EXPECT_EQ(bad, 0) << (floats ? "float" : "double") << " positions";
        }
      });
    }
  }
}

// Bilinear blends in single precision: every colour within 1/65535 (a
// 16-bit level) of the exact blend in double, the alpha the exact blend's
// nearest level, on a source of steep steps, at and past every border and
// at phases from 0 to just under 1. A coarser weight (remap's 1/32, or
// 1/256) is off by far more.
TEST_F(SamplerTest, BilinearIsWithinAFloatRoundingOfTheExactBlend) {
  const int w = 7, h = 5;
  ImgBuffer* img = NewGenericFloat(w, h, nullptr, 0, 1.0f);
  img->AddRef();
  // Neighbouring pixels mostly jump between distant levels, so a small error in a weight becomes a
  // large error in the colour.
  const auto value = [](int x, int y, int c) {
    static const float levels[] = {0, 1, 0.01f, 0.99f, 0.5f, 0, 1, 0.003f, 0.75f, 1, 0, 0.3f, 0.97f};
    return levels[(5 * x + 3 * y + 7 * c) % 13];
  };
  std::vector<float> row(3 * w);
  std::vector<uint8_t> alphas(w * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) row[3 * x + c] = value(x, y, c);
    img->PutRowFloat(0, y, w, row.data());
  }
  img->AllocAlpha(1);
  for (int i = 0; i < w * h; ++i) alphas[i] = static_cast<uint8_t>((i * 97) % 256);
  for (int y = 0; y < h; ++y) img->PutAlphaRow(0, y, w, &alphas[w * y]);
  Use(img);
  std::vector<double> px, py;
  // 1 / 512 lies midway between two steps of 1 / 256. A weight rounded to such steps would be off
  // by about 0.002 there, while the tolerance below is about 0.000015.
  const double phases[] = {0, 1.0 / 512, 1.0 / 256 - 1e-7, 0.25, 0.5, 127.0 / 256, 255.0 / 256, 1 - 1e-9};
  for (int i = 0; i < w - 1; ++i)
    for (double fx : phases)
      for (double fy : phases) px.push_back(i + fx), py.push_back(i % (h - 1) + fy);
  const double nan = std::nan("");
  for (double x : {-1.0, -0.5, w - 1.0, w - 0.5, w - 1e-9, double(w), nan})
    for (double y : {-1.0, -0.25, h - 1.0, h - 0.5, double(h), 2.5}) px.push_back(x), py.push_back(y);
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> ux(-1.3, w + 0.3), uy(-1.3, h + 0.3);
  for (int i = 0; i < 2000; ++i) px.push_back(ux(rng)), py.push_back(uy(rng));
  const int n = static_cast<int>(px.size());
  std::vector<float> got(4 * n);
  DuzeRuzurer::SampleBilinearRow(&vs, got.data(), px.data(), py.data(), n);
  int inside = 0;
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(testing::Message() << px[i] << ", " << py[i]);
    const float* c = &got[4 * i];
    // The edge rule: -1 reads the first pixel, the last one the last two
    // with all the weight on the last.
    int at[2];
    double t[2];
    const double p[2] = {px[i], py[i]};
    const int size[2] = {w, h};
    bool in = true;
    for (int k = 0; k < 2; ++k) {
      in = in && p[k] >= -1 && p[k] < size[k];
      // Leaves the remaining at and t unset, which is harmless because an outside position skips
      // the blend.
      if (!in) break;
      // floor and not a plain cast, which would turn -0.5 into 0 instead of -1 and miss the border
      // case below.
      at[k] = static_cast<int>(std::floor(p[k]));
      t[k] = p[k] - at[k];
      if (at[k] == -1) at[k] = 0, t[k] = 0;
      // At a width of 7, a position from 6 up to just under 7 uses pixels 5 and 6 with weight 1 on
      // pixel 6, so the pair stays inside the image.
      if (at[k] == size[k] - 1) at[k] = size[k] - 2, t[k] = 1;
    }
    if (!in) {
      for (int k = 0; k < 4; ++k) ASSERT_EQ(c[k], 0);
      continue;
    }
    ++inside;
    // Blends along x in two rows and then along y, in double. The tap is a parameter so that
    // colours and alphas go through the same reference formula.
    const auto blend = [&](auto tap) {
      return ((1 - t[0]) * tap(at[0], at[1]) + t[0] * tap(at[0] + 1, at[1])) * (1 - t[1]) +
             t[1] * ((1 - t[0]) * tap(at[0], at[1] + 1) + t[0] * tap(at[0] + 1, at[1] + 1));
    };
    for (int k = 0; k < 3; ++k)
      ASSERT_NEAR(c[k], blend([&](int x, int y) { return double(value(x, y, k)); }), 1.0 / 65535) << k;
    // Rounding to the nearest level moves the alpha by up to 0.5; the extra 0.001 allows for
    // single precision before the rounding.
    ASSERT_NEAR(c[3], blend([&](int x, int y) { return double(alphas[w * y + x]); }), 0.5 + 1e-3);
  }
  // Ensures that most positions reached the blend and did not stop at the outside test.
  EXPECT_GT(inside, n / 2);
}

TEST_F(SamplerTest, BilinearRowsOfSourcesUnderTwoByTwoAreTransparent) {
  for (auto size : {std::pair{1, 1}, std::pair{1, 5}, std::pair{5, 1}}) {
    DuzeRuzurer one;
    DuzeRuzurer::UseSource(&one, Ramp(size.first, size.second, true, false));
    const double px[3] = {0, 0.5, -0.5}, py[3] = {0, 0, 0.5};
    std::vector<float> got(12, 1.0f);
    DuzeRuzurer::SampleBilinearRow(&one, got.data(), px, py, 3);
    for (float v : got) EXPECT_EQ(v, 0) << size.first << "x" << size.second;
  }
  // A renderer that was given no source must also write a transparent sample.
  DuzeRuzurer none;  // no source at all
  float got[4] = {1, 1, 1, 1};
  const double p = 0;
  DuzeRuzurer::SampleBilinearRow(&none, got, &p, &p, 1);
  EXPECT_EQ(got[3], 0);
}

// The AVX2 rows only for sources whose sizes are exact floats and whose
// float offsets fit 32-bit lanes; the sizes alone decide, no pixels needed.
TEST(BilinearRowsFitTest, SizesAndOffsetsBoundTheEightWideRows) {
  struct Case {
    int w, h;
    bool fits;
  };
  // The byte-free limits in numbers: 3 x 20000 x 35791 = 2,147,460,000 is below 2^31 =
  // 2,147,483,648, and one more row makes 2,147,520,000. 46341 x 46341 = 2,147,488,281 exceeds it
  // before the factor 3, so the product needs more than 32 bits.
  const Case cases[] = {
      {2, 2, true},
      {(1 << 24) - 1, 2, true},  // the widest exact float width
      {1 << 24, 2, false},
      {2, (1 << 24) - 1, true},
      {2, 1 << 24, false},
      {20000, 35791, true},  // 3 * w * h just under 2^31
      {20000, 35792, false},
      {46341, 46341, false},  // w * h alone past 2^31
  };
  for (const Case& c : cases) {
    DuzeRuzurer vs;
    vs.sourceSize[0] = c.w, vs.sourceSize[1] = c.h;
    EXPECT_EQ(BilinearRowsFitAVX2(BilinearSource(&vs)), c.fits) << c.w << "x" << c.h;
  }
}

TEST(EdgePixelTest, EdgesAreThePixelsWithSomeButNotAllNeighboursLit) {
  // A lit pixel makes edges of itself and its neighbours: 3 x 3 = 9 in the middle, but 2 x 2 = 4
  // in the corner, as positions outside the image are left out. They do not count as transparent
  // either, or the fully opaque image would have edges along its border.
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> lit;  // the rest 0; empty + `all` for all lit
    bool all;
    int edges;
  } cases[] = {
      {"all transparent", {}, false, 0},
      {"all opaque", {}, true, 0},
      {"a lone pixel", {{3, 3}}, false, 9},
      {"a corner pixel", {{0, 0}}, false, 4},
  };
  for (const Case& c : cases) {
    DuzeRuzurer vs;
    // FindEdgePixels is called without Setup, so the size and the output image with its alpha are
    // put in place by hand.
    vs.outputSize[0] = vs.outputSize[1] = 7;
    vs.outputImage = NewGeneric24(7, 7, nullptr, 0);
    vs.outputImage->AddRef();
    vs.outputImage->AllocAlpha(1);
    for (int y = 0; y < 7; ++y) {
      std::vector<uint8_t> a(7, c.all ? 255 : 0);
      for (auto [x, yy] : c.lit)
        if (yy == y) a[x] = 255;
      vs.outputImage->PutAlphaRow(0, y, 7, a.data());
    }
    DuzeRuzurer::FindEdgePixels(&vs);
    EXPECT_EQ(vs.edgePixels.Count(), c.edges) << c.name;
    if (c.edges == 9) {
      // An entry holds y in the upper 32 bits and x in the lower. The list runs row by row, from
      // (2, 2) to (4, 4) around the lit pixel at (3, 3).
      EXPECT_EQ(vs.edgePixels[0], (int64_t{2} << 32) | 2);
      EXPECT_EQ(vs.edgePixels[8], (int64_t{4} << 32) | 4);
    }
  }
}

TEST_F(RenderTest, EightBitCompositingWeighsAlphaWithTheRoundedUpScale) {
  const int w = 3, h = 1;
  UsePicture(0, Flat(w, h, 0));  // the viewing frame's own image: black
  for (ParallelPool* pool : {static_cast<ParallelPool*>(nullptr), Pool15()}) {
    WithPool(pool, [&] {
      DuzeRuzurer vs;
      // Setup is left out, so the test fills in the scene and shot row for finding the background,
      // and the output to be composited.
      vs.scene = &scene;
      vs.viewShotRow = 0;
      vs.outputSize[0] = w, vs.outputSize[1] = h;
      vs.outputImage = NewGeneric24(w, h, nullptr, 0);
      vs.outputImage->AddRef();
      vs.outputImage->AllocAlpha(1);
      const uint8_t white[9] = {255, 255, 255, 255, 255, 255, 255, 255, 255}, a[3] = {255, 128, 0};
      vs.outputImage->PutRow8(0, 0, w, white);
      vs.outputImage->PutAlphaRow(0, 0, w, a);
      DuzeRuzurer::CompositeBackground(&vs);
      uint8_t got[9], ga[3];
      vs.outputImage->GetRow8(0, 0, w, got);
      vs.outputImage->GetAlphaRow(0, 0, w, ga);
      // The raised weight matters at the top: 256 x 255 >> 8 is 255, where 255 x 255 >> 8 would be
      // 254. Likewise 128 x 255 >> 8 would give 127 for the middle pixel.
      EXPECT_EQ(got[0], 255);  // a = 255: the rendered colour
      EXPECT_EQ(got[3], 128);  // e = 129: 129 x 255 >> 8
      EXPECT_EQ(got[6], 0);    // a = 0: the background
      // The background fills what was transparent, so the finished frame is opaque throughout.
      for (uint8_t v : ga) EXPECT_EQ(v, 255);
    });
  }
}

TEST_F(RenderTest, ABackgroundOfAnotherSizeLeavesTheOutputAsRendered) {
  UsePicture(0, Flat(4, 4, 0));
  DuzeRuzurer vs;
  vs.scene = &scene;
  vs.viewShotRow = 0;
  vs.outputImage = NewGeneric24(3, 1, nullptr, 0);
  vs.outputImage->AddRef();
  vs.outputImage->AllocAlpha(1);
  const uint8_t a[3] = {0, 10, 20};
  vs.outputImage->PutAlphaRow(0, 0, 3, a);
  DuzeRuzurer::CompositeBackground(&vs);
  // Compositing would have set this alpha to 255; the 10 shows that the mismatched 4 x 4
  // background was skipped.
  EXPECT_EQ(AlphaAt(vs.outputImage, 1, 0), 10);
}

TEST(MeshNameInListTest, NamesMatchWholeAndExactly) {
  // Entries are split at commas, compared with case and not trimmed, so " Cube" matches the second
  // entry of "Floor, Cube" and "Cube" does not. An empty name matches an empty entry, and a name
  // that itself contains a comma is still found.
  struct Case {
    const char* name;
    const char* list;
    bool in;
  } cases[] = {
      {"Cube", "Cube", true},        {"Cube", "Floor,Cube", true}, {"Cube", "Cubes", false},
      {"Cube", "cube", false},       {"Cube", "", false},          {"Cube", "Floor, Cube", false},
      {" Cube", "Floor, Cube", true}, {"", "a,,b", true},          {"Floor,Cube", "Floor,Cube", true},
  };
  for (const Case& c : cases) EXPECT_EQ(MeshNameInList(c.name, c.list), c.in) << c.name << " in " << c.list;
}

TEST(EnableTrackTest, TheLastKeyAtOrBeforeTheFrameDecides) {
  // The top bit of a key says on and the rest is the frame. The constant does not fit a signed
  // 32-bit integer, hence the cast from unsigned.
  const int32_t on = static_cast<int32_t>(0x80000000u);
  // On from frame 5, off from 10 and on again from 20, in rising order of frames. Before the first
  // key the answer is off.
  const int32_t keys[] = {5 | on, 10, 20 | on};
  struct Case {
    int frame;
    bool on;
  } cases[] = {{4, false}, {5, true}, {9, true}, {10, false}, {19, false}, {20, true}, {1000, true}};
  for (const Case& c : cases) EXPECT_EQ(EnabledAt(keys, 3, c.frame), c.on) << c.frame;
  // Without keys there is none at or before the frame, so the answer is off as well.
  EXPECT_FALSE(EnabledAt(keys, 0, 7));
}

TEST_F(RenderTest, ACyclicHostChainEndsAtTheObjectItself) {
  const ObjRef a = scene.NewObject(1), b = scene.NewObject(1);
  // The two objects host each other, so following hosts until there is none would not end.
  scene.SetInt(b.row, A_OBJ, a.row, ObjF::Host);
  scene.SetInt(a.row, A_OBJ, b.row, ObjF::Host);
  // The walk gives up on the loop and answers the row it started from; a camera without a host
  // gives its own row too.
  EXPECT_EQ(DuzeRuzurHostCamera(&scene, a.row), a.row);
  EXPECT_EQ(DuzeRuzurHostCamera(&scene, cam.row), cam.row);
}

}  // namespace
