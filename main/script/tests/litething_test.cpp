// Lights and helper points from a script: colour bytes, kind, illumination
// links and colour; helper positions in the script's axes, copies and
// refusals.
#include <gtest/gtest.h>

#include <string>

#include "scene/lights.h"
#include "scene/sceneaxs.h"
#include "script/tests/scenescript.h"

namespace {

class LiteThingTest : public SceneScriptTest {
 protected:
  void SetUp() override {
    SceneScriptTest::SetUp();
    scene.SetShotFrameCount(0, 20);
    light = CreateLight(&scene);
    scene.SetInt(0x0080FF, A_LIGHT, light, LightF::Color);
  }
  void Expect(const std::string& script, const std::string& value, const std::string& report = "") {
    auto run = Run(script);
    EXPECT_EQ(Reports(*run), report) << script;
    EXPECT_EQ(Text(*run, "r"), value) << script;
  }
  int light = -1;
};

TEST_F(LiteThingTest, ColourBytesKindAndIllumination) {
  const struct {
    const char* script;
    const char* value;
  } cases[] = {
      {"r = (Lite[1].red Lite[1].blue Lite[1].color)", "1033023"},
      {"r = (Lite[1].green * 255)", "128"},
      {"Lite[1].blue = 1 r = Lite[1].color", "16744703"},  // 0xFF80FF
      {"Lite[1].red = 2 r = Lite[1].red Lite[1].red = -1 r = (r Lite[1].red Lite[1].color)", "1032768"},
      {"Lite[1].green = 1e12 r = (Lite[1].green Lite[1].color)", "165535"},
      {"Lite[1].kind = \"dir\" r = Lite[1].kind Lite[1].kind = \"\" r = (r Lite[1].kind)", "directionalomni"},
      {"Lite[1].kind = \"Directional\" r = Lite[1].kind Lite[1].kind = \"spot\" r = (r Lite[1].kind)",
       "directionalomni"},
      // Without keys the colour is the light's own.
      {"r = (Lite[1].illumination Lite[1].isIlluminated)", "{1,0.501961,0}0"},
      {"frame = 10 Lite[1].illumination = Vector(1, 0.5, 0) r = (Lite[1].isIlluminated Lite[1].illumColor)", "133023"},  // 0x0080FF: 127.5 rounds to 128
      {"frame = 10 Lite[1].illumination = Vector(1, 0.5, 0.25) r = (Lite[1].illumR Lite[1].illumG Lite[1].illumB)",
       "10.50.25"},
      {"frame = 10 Lite[1].illumColor = 255 Lite[1].ClearIllumination(1, 2) r = Lite[1].isIlluminated", "0"},
      {"frame = -1 r = (Lite[1].x Lite[1].y Lite[1].z)", "000"},
      {"axisMode = 1 Lite[1].vec = Vector(1, 3, -2) axisMode = 0 frame = 2 r = (Lite[1].zupx Lite[1].zupy)", "12"},
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    Expect(c.script, c.value);
  }
}

TEST_F(LiteThingTest, IlluminationShotAndCamera) {
  Expect("r = Lite[1].illumShot", "none");
  Expect("Lite[1].illumShot = Shot[1] r = ((Lite[1].illumShot == Shot[1]) (Lite[1].illumCam == Obj[1]))", "11");
  scene.NewObject(1);
  Expect("Lite[1].illumShot = 3 r = Lite[1].illumShot", "none");
  Expect("Lite[1].illumCam = Obj[2] r = ((Lite[1].illumShot == Shot[1]) (Lite[1].illumCam == Obj[1]))", "11");
  Expect("r = 1 Lite[1].Other()", "1", "Call, but not a function, or no member functions\n");
}

TEST_F(LiteThingTest, HelperPointsInTheScriptsAxes) {
  scene.NewHelper();
  const int h = scene.NewHelper();
  scene.SetHelperPos(h, Vector{1, 2, 3});
  Expect("r = ((Extra[\"Helper02\"] == Extra[2]) #Extra)", "12");
  Expect("axisMode = 1 frame = 2 r = Extra[2].vec", "{1,3,-2}");
  Expect("frame = -1 r = (Extra[2].x Extra[2].y Extra[2].z)", "000");
  Run("axisMode = 1 Extra[1].vec = Vector(1, 3, -2)");
  Vector p{};
  scene.Get(DT_VECTOR, &p, sizeof p, A_HELPER, 0, HelpF::Pos);
  EXPECT_EQ(p.x, 1);
  EXPECT_EQ(p.y, 2);
  EXPECT_EQ(p.z, 3);
  Expect("c = Extra[2].Clone() n = #Extra r = ((c.nm == Extra[2].nm) c.vec n)", "0{1,2,3}3");
  Expect("r = 1 Extra[2].Clone(1)", "1", "Call, but not a function, or no member functions\n");
  Expect("r = 1 Extra[2].u(3)", "1", "Call, but not a function, or no member functions\n");
  Expect("Extra[2].isSelected = 1 Extra[1].isSelected = 0 r = (Extra[1].isSelected Extra[2].isSelected)", "01");
  Expect("Extra[2].isSelected = 0 r = Extra[2].isSelected", "0");
}

// The member "u" with a camera equals the attribute "u" when that camera
// is the active object, at any frame; a point behind the camera is not in
// front.
TEST_F(LiteThingTest, HelperProjectionIntoAView) {
  const int h = scene.NewHelper();
  scene.SetDouble(1.5, A_SHOT, 0, ShotF::ImageAspect);
  OldTransformKey pose{};
  pose.xform = Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  pose.state = 2;
  pose.keyTypes = 63;
  scene.SetObjPose(ObjRef{0}, 2, &pose, kPathSeed);
  scene.SetHelperPos(h, Vector{1, 2, -10});
  Expect("frame = 2 r = ((Extra[1].u == Extra[1].u(Obj[1])) (Extra[1].v == Extra[1].pv(Obj[1])) Extra[1].inFront)", "111");
  // Before the first frame the position reads as the origin, yet the
  // projections still place the stored point, seen from the first frame.
  Expect("frame = 0 a = Extra[1].u frame = -1 r = ((Extra[1].u == a) (a != 0) (Extra[1].u(Obj[1]) == a) Extra[1].x)",
         "1110");
  scene.SetHelperPos(h, Vector{1, 2, 10});
  Expect("frame = 2 r = Extra[1].inFront(Obj[1])", "0");
}

}  // namespace
