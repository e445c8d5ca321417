// The pins in the view: found by the pick (kind -3, mesh, pin) only on the
// pin frame and shot of a selected mesh while the pin mode is active; drawn
// as arrowheads (or ticks) at the point's image and at the mark, joined by
// the offset line; only the mark of a point behind the camera.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include "persp/tests/pinviewfixture.h"
#include "prefs/wfprefs.h"
#include "ui/tests/offscreengl.h"

namespace {

class PinPickTest : public PinViewTest {
 protected:
  static void SetUpTestSuite() {
    MeshTest::SetUpTestSuite();
    InitApplication(0);
  }
};

// Mesh 5's pin 3 ties the origin (pixel (99.5, 49.5)) to image point
// (0.5, 0) (pixel (149.5, 49.5)); pixel (125, 49) lies on its offset line,
// over face 0 of the mesh.
TEST_F(PinPickTest, ThePickFindsAPinOnItsFrameAndShot) {
  for (int m = 1; m < 5; ++m) MeshWith({{0, 0, 0}});
  const int mesh = Quad();
  ASSERT_EQ(mesh, 5);
  scene.SetInt(0, A_MESH, quad, MeshF::Show);  // the fixture's quad would cover it
  const struct {
    const char* what;
    int frame, selected, pinMode, lines, pin;
  } cases[] = {
      {"polygons", 0, 1, 1, 0, 3},
      {"lines", 0, 1, 1, 1, 3},
      {"another frame", 5, 1, 1, 0, -1},
      {"not selected", 0, 0, 1, 0, -1},
      {"another mode", 0, 1, 0, 0, -1},
  };
  for (const auto& c : cases) {
    Pins(mesh, c.frame, {{{-3, -1, 0}, {-0.6, 0.5}}, {{3, 1, 0}, {0.7, -0.5}}, {{1, -1, 0}, {0.2, 0.6}},
                         {{0, 0, 0}, {0.5, 0}}});
    if (!c.selected) SelectThing(&scene, nullptr);
    view->activeMode = c.pinMode ? mode : FindPerspectMode("Navigate", 0);
    view->showPinsAsLines = c.lines;
    std::unique_ptr<Thing> hit(view->PickThing(0, POINT{125, 49}, nullptr, 0));
    ASSERT_TRUE(hit) << c.what;
    EXPECT_EQ(hit->GetKind(), KIND_MESH) << c.what;
    EXPECT_EQ(hit->GetMesh(), mesh) << c.what;
    EXPECT_EQ(view->pickedPin, c.pin) << c.what;
    EXPECT_EQ(view->pickedFace, c.pin < 0 ? 0 : -1) << c.what;
  }
}

// The pinned point above the camera shows nowhere: its mark (pixel (149.5,
// 49.5)) is picked by its upper arrowhead, and there is no offset line.
TEST_F(PinPickTest, APinWhosePointIsBehindTheCameraIsPickedByItsMark) {
  Pins(quad, 0, {{{0, 0, 12}, {0.5, 0}}});
  const struct {
    POINT at;
    int pin;
  } cases[] = {{{149, 33}, 0}, {{125, 49}, -1}};
  for (const auto& c : cases) {
    std::unique_ptr<Thing> hit(view->PickThing(0, c.at, nullptr, 0));
    ASSERT_TRUE(hit) << c.at.x;
    EXPECT_EQ(view->pickedPin, c.pin) << c.at.x;
    EXPECT_EQ(view->pickedFace, c.pin < 0 ? 0 : -1) << c.at.x << ": the quad beneath";
  }
}

TEST_F(PinPickTest, ASlidingPinLetsThePickReachTheSurface) {
  Pins(quad, 0, {{{0, 0, 0}, {0.5, 0}}});
  scene.Accept("setup");
  ASSERT_EQ(mode->ButtonDown(view, 125, 49, 4), 2);
  std::unique_ptr<Thing> hit(view->PickThing(0, POINT{125, 49}, nullptr, 0));
  EXPECT_EQ(view->pickedPin, -1);
  EXPECT_EQ(view->pickedFace, 0);
  mode->Cancel(view);
}

// The same scene drawn into a 160 x 128 image through the locked camera:
// the point shows at pixel (80, 64), the mark (0.5, 0) at (120, 64); the
// arrowheads reach from 7.5 to 26 pixels off them.
class PinDrawTest : public PinViewTest {
 protected:
  struct GL : OffscreenGLTest {
    void TestBody() override {}
    using OffscreenGLTest::BeginFrame;
    using OffscreenGLTest::ReadBack;
    using OffscreenGLTest::Rgb;
    using OffscreenGLTest::SetUp;
    using OffscreenGLTest::SetUpTestSuite;
    using OffscreenGLTest::TearDown;
    using OffscreenGLTest::kViewH;
    using OffscreenGLTest::kViewW;
  };
  static void SetUpTestSuite() {
    MeshTest::SetUpTestSuite();
    GL::SetUpTestSuite();
  }
  void SetUp() override {
    PinViewTest::SetUp();
    gl.SetUp();
    view->clientWidth = GL::kViewW, view->clientHeight = GL::kViewH;
    scene.SetDouble(double(GL::kViewW) / GL::kViewH, A_SHOT, 0, ShotF::ImageAspect);
  }
  void TearDown() override {
    gl.TearDown();
    PinViewTest::TearDown();
  }
  std::vector<unsigned char> Draw() {
    gl.BeginFrame();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const double n = view->nearClip, k = double(GL::kViewH) / GL::kViewW;
    glFrustum(-n, n, -n * k, n * k, n, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslated(0, 0, -10);
    view->DrawMeshPins(0);
    return gl.ReadBack();
  }
  // Either of two pixels across a line that runs along a pixel edge.
  bool Lit(const std::vector<unsigned char>& px, int x, int y, int dx, int dy) {
    return gl.Rgb(px, x, y) != 0 || gl.Rgb(px, x + dx, y + dy) != 0;
  }
  GL gl;
};

TEST_F(PinDrawTest, PinsShowAsArrowheadsOrTicksJoinedByTheOffsetLine) {
  const struct {
    const char* what;
    int frame, lines;
    double height;  // of the pinned point; the camera is at 10
    bool offsetLine, arrowhead, tick;
  } cases[] = {
      {"polygons", 0, 0, 0, true, true, true},
      {"lines", 0, 1, 0, true, false, true},
      {"another frame", 3, 0, 0, false, false, false},
      {"the point behind the camera: only its mark", 0, 0, 12, false, false, true},
      {"the same as lines", 0, 1, 12, false, false, true},
  };
  for (const auto& c : cases) {
    Pins(quad, c.frame, {{{0, 0, c.height}, {0.5, 0}}});
    view->showPinsAsLines = c.lines;
    const std::vector<unsigned char> px = Draw();
    EXPECT_EQ(Lit(px, 100, 64, 0, -1), c.offsetLine) << c.what;
    EXPECT_EQ(gl.Rgb(px, 103, 61) != 0, c.arrowhead) << c.what << ": inside the point's right arrowhead";
    EXPECT_EQ(Lit(px, 120, 48, -1, 0), c.tick) << c.what << ": the mark's upper tick";
    EXPECT_EQ(gl.Rgb(px, 100, 30), 0u) << c.what;
  }
}

TEST_F(PinDrawTest, LineWidthIsRestored) {
  Pins(quad, 0, {{{0, 0, 0}, {0.5, 0}}});
  const struct {
    float aa;
    float after;
  } cases[] = {{0, 1}, {2, 2}};
  for (const auto& c : cases) {
    view->aaLineWidth = c.aa;
    view->showPinsAsLines = 1;
    Draw();
    float width = 0;
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_EQ(width, c.after) << c.aa;
  }
}

}  // namespace
