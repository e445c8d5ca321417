// The software painter's solid-mesh pass, read back from the painted
// picture: meshes lie over the background and under the trackers, only
// while meshes are shown and shown solid; translucent meshes blend at their opacity
// over what lies behind them and hide behind nearer opaque ones.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "camview/camlayers.h"
#include "camview/camviewmeshes.h"
#include "camview/solidmesh.h"
#include "camview/solidmeshview.h"
#include "camview/tests/canvastest.h"
#include "camview/tests/meshtest.h"
#include "platform/dc.h"
#include "tracker/access/trackeraxs.h"

namespace {

constexpr int kSize = 100;
constexpr unsigned kShowMeshes = 1u << 0, kSolid = kShowMeshes | 1u << 4, kShowTrackers = 1u << 5,
                   kCartoon = 1u << 21;

// 0x00BBGGRR as the canvas holds it, opaque.
uint32_t Argb(uint32_t c) { return 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF); }

// Channel by channel within one step of the expected value.
void ExpectNear(uint32_t got, uint32_t want) {
  for (int shift = 0; shift < 32; shift += 8)
    EXPECT_NEAR(static_cast<int>(got >> shift & 255), static_cast<int>(want >> shift & 255), 1)
        << std::hex << got << " vs " << want;
}

class SolidMeshViewTest : public MeshTest {
 protected:
  void SetUp() override {
    MeshTest::SetUp();
    SetAspect(1.0);
    MakeView(kSize, kSize, kSize, kSize);
    InstallCamMeshLayer(DrawCamViewMeshes);
    savedSoftware = PrefInt(PrefId::SwRender);
  }
  void TearDown() override {
    SetSoftware(savedSoftware);  // a shared preference: later tests expect their own
    InstallCamMeshLayer(nullptr);
    MeshTest::TearDown();
  }
  // "Use software mesh render", and the scene's switch it sets.
  void SetSoftware(int on) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetInt(on, PrefId::SwRender);
    TheWFPStore->Accept("Software mesh render");
    scene.swRender = on;
  }
  int savedSoftware = 1;
  // A head-on triangle about the view's centre, the same size in the view
  // at any depth; the mesh sits at that depth (the translucent order goes by
  // the meshes' positions). Colour 0x00BBGGRR.
  int Triangle(double depth, uint32_t colour, double opacity = 1) {
    const double s = depth / 5;
    int m = AddMesh({{-s, -s, 0}, {s, -s, 0}, {0, 2 * s, 0}}, {{7, {0, 1, 2}}}, colour);
    const Transform at{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, -depth}};
    scene.Set(DT_TRANSFORM, &at, sizeof at, A_MESH, m, MeshF::Xform);
    if (opacity != 1) scene.SetDouble(opacity, A_MESH, m, MeshF::Opacity);
    return m;
  }
  void Paint(Canvas* c) {
    scene.currentFrame = 0;
    view->BuildSelectionMap();
    view->PaintInto(c->dc());
  }
  // Blends `top` at `alpha` over `under`, both 0x00BBGGRR, as the canvas.
  static uint32_t Mix(uint32_t top, double alpha, uint32_t under) {
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8)
      out |= static_cast<uint32_t>(std::lround((top >> shift & 255) * alpha + (under >> shift & 255) * (1 - alpha)))
             << shift;
    return Argb(out);
  }
};

TEST_F(SolidMeshViewTest, MeshLiesOverTheBackgroundOnlyWhileMeshesAreShownSolid) {
  Triangle(5, 0x00FF00);
  const uint32_t background = Argb(static_cast<uint32_t>(PrefColor(81)));
  ASSERT_NE(background, Argb(0x00FF00));
  // Solid takes precedence over cartoon wireframes; these alone fill nothing.
  for (unsigned flags : {0u, kShowMeshes, kSolid & ~kShowMeshes, kSolid, kSolid | kCartoon, kShowMeshes | kCartoon}) {
    SCOPED_TRACE(flags);
    scene.viewFlags = flags;
    Canvas c;
    Paint(&c);
    EXPECT_EQ(c.At(50, 50), (flags & kSolid) == kSolid ? Argb(0x00FF00) : background);
    EXPECT_EQ(c.At(5, 5), background);
  }
}

TEST_F(SolidMeshViewTest, PlainWireframesAreDrawnThroughTheRendererOrOnTheContext) {
  // Edge A-B runs along view row 60 from x 40 to 60.
  Triangle(5, 0x00FF00);
  const uint32_t background = Argb(static_cast<uint32_t>(PrefColor(81)));
  scene.viewFlags = kShowMeshes;
  for (int software : {1, 0}) {
    SCOPED_TRACE(software);
    SetSoftware(software);
    Canvas c;
    Paint(&c);
    EXPECT_EQ(c.At(50, 60), Argb(0x00FF00));
    EXPECT_EQ(c.At(50, 50), background);
  }
}

TEST_F(SolidMeshViewTest, TrackersAreDrawnOverTheMeshes) {
  Triangle(5, 0x00FF00);
  int t = scene.CreateTracker(cam.row);
  scene.SetEnable(t, 0, true);
  scene.SetKey(t, 0, 0, 0, false);
  scene.SetPos2D(t, 0, kTrkEnabled | kTrkValid | kTrkKey, 0, 0, false, 1.0);
  scene.SetSizeWHKey(t, 0, 0.1, 0.1);
  scene.SetSearchSize(t, 0, 0, 0);
  scene.SetInt(1, A_TRACKER, t, TrkF::Show);
  scene.viewFlags = kSolid | kShowTrackers;
  Canvas c;
  Paint(&c);
  EXPECT_EQ(c.At(45, 50), Argb(static_cast<uint32_t>(PrefColor(10))));  // the pattern box's left side
  EXPECT_EQ(c.At(47, 53), Argb(0x00FF00));                              // inside the box
}

TEST_F(SolidMeshViewTest, HalfOpacityBlendsOverTheBackground) {
  Triangle(5, 0x00FF00, 0.5);
  scene.viewFlags = kSolid;
  Canvas c;
  Paint(&c);
  ExpectNear(c.At(50, 50), Mix(0x00FF00, 0.5, static_cast<uint32_t>(PrefColor(81))));
}

// The meshes' picture alone: which colour and alpha lands at the centre.
TEST_F(SolidMeshViewTest, TranslucentMeshesBlendOverWhatLiesBehindThem) {
  struct Case {
    const char* name;
    double redDepth, redOpacity, blueDepth, blueOpacity;
    uint32_t want;  // 0xAABBGGRR
  } cases[] = {
      {"translucent red before opaque blue", 5, 0.5, 8, 1, 0xFF800080u},
      {"opaque red before translucent blue", 5, 1, 8, 0.5, 0xFF0000FFu},
      {"both translucent, red nearer", 5, 0.5, 8, 0.5, 0xBF5500AAu},
      {"translucent red alone", 5, 0.25, 0, 1, 0x400000FFu},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    for (int m = 0, n = scene.GetCount(A_MESH); m < n; ++m) SetMeshInt(m, MeshF::Show, 0);
    Triangle(k.redDepth, 0x0000FF, k.redOpacity);
    if (k.blueDepth > 0) Triangle(k.blueDepth, 0xFF0000, k.blueOpacity);
    std::vector<uint32_t> picture;
    ASSERT_TRUE(RenderSolidMeshesSoft(view.get(), 0, &picture));
    ASSERT_EQ(picture.size(), static_cast<size_t>(kSize * kSize));
    ExpectNear(picture[50 * kSize + 50], k.want);
    EXPECT_EQ(picture[5 * kSize + 5], 0u);
  }
}

TEST_F(SolidMeshViewTest, NoPictureWithoutShownMeshes) {
  int m = Triangle(5, 0x00FF00);
  std::vector<uint32_t> picture{1, 2, 3};
  SetMeshInt(m, MeshF::Show, 0);
  EXPECT_FALSE(RenderSolidMeshesSoft(view.get(), 0, &picture));
  EXPECT_TRUE(picture.empty());
  SetMeshInt(m, MeshF::Show, 1);
  view->clientW = 0;
  EXPECT_FALSE(RenderSolidMeshesSoft(view.get(), 0, &picture));
}

}  // namespace
