// Flat-shaded meshes on a device context: brightness from lights or the
// headlight, culling, far-to-near painting, outlines over every fill, and
// the camera view's solid pass choosing this form with the software
// renderer off.
#include "camview/meshflat.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "camview/camviewmeshes.h"
#include "camview/map3d.h"
#include "camview/tests/meshtest.h"
#include "platform/tests/canvas.h"

namespace {

// Seen from the camera A (40, 60), B (60, 60), C (50, 40): a front face.
const Vector kA{-1, -1, -5}, kB{1, -1, -5}, kC{0, 1, -5};

class MeshFlatTest : public MeshTest {
 protected:
  void SetUp() override {
    MeshTest::SetUp();
    SquareView(100);
  }
  void TearDown() override {
    scene.viewFlags = savedFlags;
    MeshTest::TearDown();
  }
  void ClearLights() {
    while (scene.GetSafeCount(A_LIGHT) > 0) scene.Delete(1, A_LIGHT, 0);
  }
  int Light(int kind, const Vector& v, int show = 1) {
    const int l = scene.GetSafeCount(A_LIGHT);
    scene.NewNodeTab(A_LIGHT, l);
    scene.SetInt(show, A_LIGHT, l, LightF::Show);
    scene.SetInt(kind, A_LIGHT, l, LightF::Kind);
    scene.SetInt(2, A_LIGHT, l, LightF::TimeMode);  // the stored vector
    scene.Set(DT_VECTOR, &v, sizeof v, A_LIGHT, l, LightF::FixedPos);
    return l;
  }
  std::unique_ptr<Canvas> Draw(int mesh) {
    auto c = std::make_unique<Canvas>(100, 100);
    Map3DCamView map(view.get());
    DrawMeshFlatDC(&scene, &mesh, 0, c->dc, &map);
    return c;
  }
  unsigned savedFlags = scene.viewFlags;
};

TEST(FlatFill, BytesScaleAndRoundToEven) {
  const struct {
    uint32_t colour;
    double b;
    uint32_t want;
  } cases[] = {{0x0000FF, 0.5, 0x000080}, {0x00FF00, 0.5, 0x008000}, {0xFFFFFF, 1, 0xFFFFFF},
               {0x030101, 0.5, 0x020000}, {0x0000FF, 0, 0}};
  for (const auto& c : cases) EXPECT_EQ(FlatFill(c.colour, c.b), c.want) << std::hex << c.colour << " " << c.b;
}

TEST_F(MeshFlatTest, LightsSetTheBrightnessAndHiddenOnesDoNotCount) {
  const struct {
    const char* what;
    bool directional, omniBehind, hiddenOmni;
    uint32_t want;
  } cases[] = {
      {"a directional light head-on and an omni light behind", true, true, false, 0x000080},
      {"head-on alone; a hidden light is not counted", true, false, true, 0x0000FF},
      {"no lights: the headlight, nearly head-on", false, false, false, 0x0000FE},
  };
  for (const auto& c : cases) {
    ClearLights();
    if (c.directional) Light(1, Vector{0, 0, 1});
    if (c.omniBehind) Light(0, Vector{0, 0, -10});
    if (c.hiddenOmni) Light(0, Vector{0, 0, -10}, 0);
    const int mesh = AddMesh({kA, kB, kC}, {{7, {0, 1, 2}}});
    EXPECT_EQ(Draw(mesh)->ColourAt(50, 55), c.want) << c.what;
  }
}

TEST_F(MeshFlatTest, FacesLookingAwayAreCulledOrTurnedAround) {
  const struct {
    bool lit;
    int backFace, invert;
    bool clockwise;
    bool drawn;
    uint32_t want;
  } cases[] = {
      {true, 0, 0, true, false, 0},        {true, 1, 0, true, true, 0x0000FF},
      {false, 0, 0, true, false, 0},       {false, 1, 0, true, true, 0x0000FE},
      {true, 0, 1, false, false, 0},       {true, 0, 1, true, true, 0x0000FF},
  };
  for (const auto& c : cases) {
    ClearLights();
    if (c.lit) Light(1, Vector{0, 0, 1});
    const int mesh = AddMesh({kA, kB, kC}, {{7, {0, c.clockwise ? 2 : 1, c.clockwise ? 1 : 2}}});
    SetMeshInt(mesh, MeshF::BackFace, c.backFace);
    SetMeshInt(mesh, MeshF::InvertNormals, c.invert);
    auto canvas = Draw(mesh);
    EXPECT_EQ(canvas->At(50, 55)[3] != 0, c.drawn) << c.lit << c.backFace << c.invert << c.clockwise;
    if (c.drawn) {
      EXPECT_EQ(canvas->ColourAt(50, 55), c.want) << c.lit << c.backFace << c.invert << c.clockwise;
    }
  }
}

// A near face listed first and a far one inside it on screen: the far one
// (brighter under the headlight) must not cover the near one, and with
// "Outline solid" its edges show through.
TEST_F(MeshFlatTest, FarFacesArePaintedFirstAndOutlinesComeAfterAllFills) {
  const int mesh = AddMesh({kA, kB, kC, {-1, -1, -10}, {1, -1, -10}, {0, 1, -10}},
                           {{7, {0, 1, 2}}, {7, {3, 4, 5}}});
  scene.viewFlags = savedFlags & ~0x100000u;
  auto plain = Draw(mesh);
  EXPECT_EQ(plain->ColourAt(50, 52), 0x0000FEu);  // the near fill on top
  EXPECT_EQ(plain->ColourAt(50, 55), 0x0000FEu);  // the far face's lower edge is hidden
  scene.viewFlags = savedFlags | 0x100000u;
  auto outlined = Draw(mesh);
  EXPECT_EQ(outlined->ColourAt(50, 52), 0x0000FEu);
  EXPECT_EQ(outlined->ColourAt(50, 55), 0x0000FFu);  // the far edge drawn over the near fill
}

TEST_F(MeshFlatTest, ASolidViewWithoutTheSoftwareRendererFillsOnTheDeviceContext) {
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  const int keep = PrefInt(PrefId::SwRender);
  TheWFPrefs->SetInt(0, PrefId::SwRender);
  TheWFPStore->Accept("Use software mesh render");
  scene.swRender = 0;
  AddMesh({kA, kB, kC}, {{7, {0, 1, 2}}});
  scene.viewFlags = savedFlags | 0x11u;
  Canvas canvas(100, 100);
  DrawCamViewMeshes(&scene, 0, canvas.dc, view.get(), nullptr);
  EXPECT_EQ(canvas.ColourAt(50, 52), 0x0000FEu);
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetInt(keep, PrefId::SwRender);
  TheWFPStore->Accept("Use software mesh render");
}

TEST_F(MeshFlatTest, ShownVerticesGetDotsEvenOnACulledFace) {
  const int mesh = AddMesh({kA, kB, kC}, {{7, {0, 2, 1}}});  // looking away, culled
  SetMeshInt(mesh, MeshF::ShowVertices, 1);
  auto canvas = Draw(mesh);
  EXPECT_EQ(canvas->At(50, 55)[3], 0);
  EXPECT_EQ(canvas->ColourAt(40, 60), 0x0000FFu);
  EXPECT_EQ(canvas->ColourAt(50, 40), 0x0000FFu);
  SetMeshInt(mesh, MeshF::ShowVertices, 0);
  EXPECT_EQ(Draw(mesh)->At(40, 60)[3], 0);
}

}  // namespace
