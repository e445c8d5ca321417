// Moving-object glyphs: size from the preferences, bones toward GeoH
// children, the selection colour, drawing and picking.
#include "camview/camglyph.h"

#include <gtest/gtest.h>

#include <cmath>

#include "camview/camviewmeshes.h"
#include "camview/fragrender.h"
#include "camview/map3d.h"
#include "camview/tests/fragtarget.h"
#include "camview/tests/meshtest.h"
#include "platform/tests/canvas.h"
#include "prefs/wfpstore.h"
#include "scene/prefids.h"

namespace {

class CamGlyphTest : public MeshTest {
 protected:
  void SetUp() override {
    MeshTest::SetUp();
    SquareView(100);
    SetLineHitTolerance(4);
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetDouble(PrefId::RelObjsiz, 0.05);
    TheWFPStore->Accept("Relative object size");
    scene.SetDouble(100, A_OBJ, cam.row, ObjF::WorldSize);
    scene.SetDouble(0, A_SCENE, ScnF::PerspObjectSize);
  }
  // A moving object of the camera at `at` (world), pose axes the world's.
  int Object(Vector at, int colour = 0x00FF00) {
    const int row = scene.NewObject(1).row;
    SetObjectPose(row, at);
    scene.SetInt(colour, A_OBJ, row, ObjF::Color);
    scene.SetInt(1, A_OBJ, row, ObjF::Show);
    return row;
  }
  void SetObjectPose(int row, Vector at) {
    OldTransformKey key{};
    key.xform = Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, at.x, at.y, at.z}};
    key.state = 2;
    scene.SetObjPose(ObjRef{row}, 0, &key, kPathSolved);
  }
};

TEST_F(CamGlyphTest, TheOctahedronTakesTheRelativeObjectSize) {
  const int obj = Object({0, 0, -20});
  std::vector<GlyphPlacement> p;
  COLORREF colour = 0;
  ASSERT_TRUE(ObjectGlyphPlacements(view.get(), obj, 0, &p, &colour));
  ASSERT_EQ(p.size(), 1u);
  EXPECT_FALSE(p[0].bone);
  EXPECT_DOUBLE_EQ(0.5 * p[0].scale, 2.5);  // the tips reach 2.5 units out
  EXPECT_EQ(colour, 0x00FF00u);
  // A camera has no glyph.
  EXPECT_FALSE(ObjectGlyphPlacements(view.get(), cam.row, 0, &p, &colour));
}

TEST_F(CamGlyphTest, DrawnAndPickedOnItsEdges) {
  // At depth 20 the octahedron's x tips (±2.5) lie at view x 50 ± 6.25.
  const int obj = Object({0, 0, -20});
  FragTarget t(100, 100);
  DrawObjectGlyphFrags(view.get(), &obj, 0, &t.r);
  t.r.RenderAll();
  EXPECT_EQ(t.Pixel(50, 50), 0xFF00FF00u);  // the centre, where edges meet
  EXPECT_EQ(t.Pixel(56, 50), 0xFF00FF00u);
  EXPECT_FALSE(t.Lit(80, 50));
  const POINT on{55, 50}, off{80, 50};
  EXPECT_TRUE(HitTestObjectGlyph(view.get(), &obj, 0, &on));
  EXPECT_FALSE(HitTestObjectGlyph(view.get(), &obj, 0, &off));
  int camRow = cam.row;
  EXPECT_FALSE(HitTestObjectGlyph(view.get(), &camRow, 0, &on));
  // The view's pick answers the object before any mesh.
  EXPECT_EQ(PickCamViewObject(view.get(), 0, on), obj);
  EXPECT_EQ(PickCamViewObject(view.get(), 0, off), -1);
  scene.SetInt(0, A_OBJ, obj, ObjF::Show);
  EXPECT_EQ(PickCamViewObject(view.get(), 0, on), -1);
}

// The painter without OpenGL draws the glyphs over the meshes only through
// the software renderer, wireframe or solid, and it follows the scene's
// switch (what "Software mesh render" toggles), not the preference the
// switch started from.
TEST_F(CamGlyphTest, TheSoftwarePainterDrawsGlyphsByTheScenesSwitch) {
  Object({0, 0, -20});  // its glyph crosses view pixel (56, 50)
  const int keep = PrefInt(PrefId::SwRender);
  const struct {
    const char* what;
    int sceneSwitch, preference;
    unsigned flags;
    bool glyph;
  } cases[] = {
      {"wires through the renderer", 1, 0, 0x1, true},
      {"wires with pens", 0, 1, 0x1, false},
      {"solid through the renderer", 1, 0, 0x11, true},
      {"solid with pens", 0, 1, 0x11, false},
  };
  for (const auto& c : cases) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetInt(c.preference, PrefId::SwRender);
    TheWFPStore->Accept("Use software mesh render");
    scene.swRender = c.sceneSwitch;
    scene.viewFlags = c.flags;
    Canvas canvas(100, 100);
    DrawCamViewMeshes(&scene, 0, canvas.dc, view.get(), nullptr);
    EXPECT_EQ(canvas.ColourAt(56, 50) == 0x00FF00u, c.glyph) << c.what;
  }
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetInt(keep, PrefId::SwRender);
  TheWFPStore->Accept("Use software mesh render");
}

}  // namespace
