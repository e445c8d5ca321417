// The scene pass in an offscreen view: the GL state it leaves, the camera
// and object glyphs (colour, selection, the eye inside one, picking), the
// axes triad of each axis mode, paths broken by frames without a pose, and
// the seed keys' marks.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "persp/perspect.h"
#include "persp/tests/perspmeshgl.h"
#include "persp/tests/planartracker.h"
#include "planar/tests/synthetic.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/selection.h"
#include "scene/thing.h"
#include "tracker/access/trackeraxs.h"

namespace {

constexpr int kRed = 0x0000FF, kBackground = 0x000000;

// The view at the origin looking along -z, 90 degrees across: (x, y, -5)
// is at pixel ((x / 5 + 1) w / 2, (1 - y (w / h) / 5) h / 2) from the top left.
class PerspSceneTest : public PerspMeshGLTest {
 protected:
  void SetUp() override {
    PerspMeshGLTest::SetUp();
    LookAlongMinusZ();
    view->showGrid = 0, view->showWedge = 0;
    view->aaLineWidth = 0;
    scene.SetDouble(0.1, A_SCENE, ScnF::PerspNear);
    scene.SetDouble(1000, A_SCENE, ScnF::PerspFar);
    scene.SetInt(kRed, A_OBJ, cam.row, ObjF::Color);
    scene.SetInt(0, A_SHOT, 0, ShotF::Start);
    scene.SetInt(4, A_SHOT, 0, ShotF::Stop);
    scene.SetObjFOV(cam, 0, 1, 2 * std::atan(1.0));
  }
  void Pose(ObjRef o, int frame, double x, double y, double z, int state, int which) {
    OldTransformKey key{};
    key.xform = Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, x, y, z}};
    key.state = state;
    scene.SetObjPose(o, frame, &key, which);
  }
  // The 0x00BBGGRR word of the pixel nearest world (x, y, -5).
  int At(const std::vector<unsigned char>& px, double x, double y) {
    const int col = int(std::floor((x / 5 + 1) * w_ / 2));
    const int row = int(std::floor((1 - y * double(w_) / h_ / 5) * h_ / 2));
    const unsigned char* p = &px[(size_t(row) * w_ + col) * 4];
    return p[0] | p[1] << 8 | p[2] << 16;
  }
  // The first colour other than the background within a pixel of world
  // (x, y, -5), else the background: thin lines fall on either side.
  int Near(const std::vector<unsigned char>& px, double x, double y) {
    const double step = 10.0 / w_;
    for (int i = -1; i <= 1; i++)
      for (int j = -1; j <= 1; j++)
        if (const int c = At(px, x + i * step, y + j * step); c != kBackground) return c;
    return kBackground;
  }
  std::vector<unsigned char> Render() {
    BeginLit();
    view->DrawScene(0, 0);
    glFinish();
    return ReadBack();
  }
  void Select(int kind, int code) {
    std::unique_ptr<Thing> t(kind < 0 ? nullptr : MakeCheckedThing(&scene, kind, code));
    SelectThing(&scene, t.get());
  }
};

TEST_F(PerspSceneTest, ThePassEndsWithDepthOnBlendSmoothingLightingOffAndThePixelLineWidth) {
  view->showHorizon = 1, view->showWedge = 1, view->placeFlag = 1;
  view->placeDirection[2] = 1;
  view->placePoint[2] = -5;
  Pose(cam, 0, 0, 0, -5, 2, kPathSeed);
  const struct {
    float aa;
    int eye;
    double pixelScale;
  } cases[] = {{0, 0, 1}, {1.5f, 0, 2}, {0, 1, 2}, {1, 2, 1}};
  for (const auto& c : cases) {
    view->aaLineWidth = c.aa, view->stereoEye = c.eye, view->pixelScale = c.pixelScale;
    BeginLit();
    glEnable(GL_BLEND);
    glLineWidth(5);
    view->DrawScene(0, 0);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST)) << c.aa << " " << c.eye;
    EXPECT_FALSE(glIsEnabled(GL_BLEND)) << c.aa << " " << c.eye;
    EXPECT_FALSE(glIsEnabled(GL_LINE_SMOOTH)) << c.aa << " " << c.eye;
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING)) << c.aa << " " << c.eye;
    float width = 0;
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_FLOAT_EQ(width, float(c.pixelScale)) << c.aa << " " << c.eye;
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
}

// A camera 5 units ahead shows its body's back in its own colour, in the
// selection colour only while the camera itself is selected.
TEST_F(PerspSceneTest, CameraGlyphTakesTheSelectionColourOnlyForTheCamera) {
  Pose(cam, 0, 0, 0, -5, 2, kPathSeed);
  scene.SetDouble(10, A_OBJ, cam.row, ObjF::WorldSize);
  view->worldSize = 10;
  view->showHandles = 0;  // the selected camera's move handles would cover its body
  const int tracker = scene.CreateTracker(cam.row);
  const ObjRef moving = scene.NewObject(1);
  scene.SetInt(0, A_OBJ, moving.row, ObjF::Show);
  const struct {
    const char* name;
    int kind, code, colour;
  } cases[] = {
      {"nothing selected", -1, 0, kRed},
      {"the camera", KIND_CAMERA, cam.row, PrefColor(17) & 0xFFFFFF},
      {"another object", KIND_OBJECT, moving.row, kRed},
      {"a tracker of the camera", KIND_TRACKER, tracker, kRed},
  };
  for (const auto& c : cases) {
    Select(c.kind, c.code);
    const std::vector<unsigned char> px = Render();
    EXPECT_EQ(At(px, 0, 0), c.colour) << c.name;
    // The body is 0.35 units wide at world size 10: 0.5 units off is background.
    EXPECT_EQ(At(px, 0.5, 0), kBackground) << c.name;
  }
}

// Glyph size 0.7 (world size 10): the eye 0.05 from the camera is inside it,
// which then neither draws nor picks; 5 units away it does both.
TEST_F(PerspSceneTest, AnEyeInsideAGlyphNeitherDrawsNorPicks) {
  scene.SetDouble(10, A_OBJ, cam.row, ObjF::WorldSize);
  view->worldSize = 10;
  EXPECT_NEAR(PerspGlyphSize(view.get(), true), 0.7, 1e-6);
  const struct {
    double z;
    bool shown;
  } cases[] = {{-5, true}, {-0.05, false}};
  for (const auto& c : cases) {
    Pose(cam, 0, 0, 0, c.z, 2, kPathSeed);
    const std::vector<unsigned char> px = Render();
    EXPECT_EQ(At(px, 0, 0) == kRed, c.shown) << c.z;
    std::unique_ptr<Thing> hit(view->PickThing(0, POINT{w_ / 2, h_ / 2}, nullptr, 0));
    EXPECT_EQ(hit != nullptr, c.shown) << c.z;
    if (hit) {
      EXPECT_EQ(hit->GetKind(), KIND_CAMERA);
      EXPECT_EQ(hit->GetObject().row, cam.row);
    }
  }
}

// A view locked to a camera is never offered that camera's glyph. Here the
// lock keeps only the camera's position and the view looks back into the
// glyph's body, the near plane close, and the window-less view's own camera
// stays at the origin so the eye-inside rule does not drop the glyph: only
// the lock keeps it out. Locked to another camera, it is picked as usual.
TEST_F(PerspSceneTest, TheLockedCameraIsNeverPicked) {
  scene.SetDouble(10, A_OBJ, cam.row, ObjF::WorldSize);
  view->worldSize = 10;
  view->nearClip = 0.01;
  view->showHandles = 0;
  Pose(cam, 0, 0, 0, -5, 2, kPathSeed);
  const ObjRef other = scene.NewCamera();
  Pose(other, 0, 0, 0, 0, 2, kPathSeed);
  scene.SetObjFOV(other, 0, 1, 2 * std::atan(1.0));

  view->lockObject = other.row;
  std::unique_ptr<Thing> hit(view->PickThing(0, POINT{w_ / 2, h_ / 2}, nullptr, 0));
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->GetObject().row, cam.row);

  view->lockObject = cam.row, view->lockPosOnly = 1;
  const double lookingBack[12] = {-1, 0, 0, 0, 1, 0, 0, 0, -1, 0, 0, 0};
  std::copy(lookingBack, lookingBack + 12, view->viewLocation);
  int hits = 0;
  for (int y = 0; y < h_; y += 8)
    for (int x = 0; x < w_; x += 8) hits += std::unique_ptr<Thing>(view->PickThing(0, POINT{x, y}, nullptr, 0)) != nullptr;
  EXPECT_EQ(hits, 0);
}

TEST_F(PerspSceneTest, AMovingObjectIsAnOctahedronPickedAsAnObject) {
  Pose(cam, 0, 0, 0, 50, 2, kPathSeed);  // behind the view
  const ObjRef moving = scene.NewObject(1);
  scene.SetInt(0x00FF00, A_OBJ, moving.row, ObjF::Color);
  scene.SetDouble(1, A_SCENE, ScnF::PerspObjectSize);
  Pose(moving, 0, 0, 0, -5, 2, kPathSeed);
  const std::vector<unsigned char> px = Render();
  EXPECT_EQ(At(px, 0, 0), 0x00FF00);
  EXPECT_EQ(At(px, 0.4, 0.4), kBackground);  // outside the diamond
  std::unique_ptr<Thing> hit(view->PickThing(0, POINT{w_ / 2, h_ / 2}, nullptr, 0));
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->GetKind(), KIND_OBJECT);
  EXPECT_EQ(hit->GetObject().row, moving.row);
}

// Looking along +y with z up: the triad's origin at pixel (32.5, 31.5) from
// the lower left; a vertical axis shows above it. An unknown mode reads as 0.
TEST_F(PerspSceneTest, AxesTriadFollowsTheAxisModeAndAnUnknownOneIsZUp) {
  Pose(cam, 0, 0, 0, 50, 2, kPathSeed);
  const double alongY[12] = {1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 0, 0};
  std::copy(alongY, alongY + 12, view->viewLocation);
  const struct {
    int mode;
    int up;  // the colour of the axis pointing up the screen
  } cases[] = {{0, 0xFF0000}, {1, 0x00FF00}, {2, 0x00FF00}, {7, 0xFF0000}, {-1, 0xFF0000}};
  for (const auto& c : cases) {
    scene.SetInt(c.mode, A_SCENE, ScnF::AxisMode);
    const std::vector<unsigned char> px = Render();
    int found = -1;
    for (int col = 31; col <= 34 && found < 0; col++) {
      const unsigned char* p = &px[(size_t(h_ - 32 - 10) * w_ + col) * 4];
      const int rgb = p[0] | p[1] << 8 | p[2] << 16;
      if (rgb != kBackground) found = rgb;
    }
    EXPECT_EQ(found, c.up) << "mode " << c.mode;
  }
}

// A 3-D planar tracker's rectangle is drawn in the tracker's own colour
// along its edges, its inside left clear.
TEST_F(PerspSceneTest, PlanarOutlinesDrawInTheirTrackersColours) {
  constexpr double kA = 16.0 / 9;
  Pose(cam, 0, 0, 0, 0, 2, kPathSeed);
  scene.SetDouble(kA, A_SHOT, 0, ShotF::ImageAspect);
  scene.viewFlags |= 1u << 5;  // "Show Trackers"
  double uv[8];
  const int t = MakePlanarTrackerAt(scene, cam, 0, TiltedPose(2), kA, uv);
  scene.SetInt(0x00FF00, A_TRACKER, t, TrkF::Color);
  Transform pose;
  double width = 0, height = 0;
  ASSERT_EQ(scene.GetPlanar3DPose(t, 0, 0, &pose, nullptr, &width, &height), 1);
  const std::vector<unsigned char> px = Render();
  // The colour within a pixel of where the rectangle's point (a, b) shows.
  auto near = [&](double a, double b) {
    double q[3];
    for (int j = 0; j < 3; j++) q[j] = pose.m[9 + j] + a * width * pose.m[j] + b * height * pose.m[3 + j];
    const int col = int(std::floor((q[0] / -q[2] + 1) * w_ / 2));
    const int row = int(std::floor((1 - q[1] / -q[2] * w_ / h_) * h_ / 2));
    for (int i = -1; i <= 1; i++)
      for (int j = -1; j <= 1; j++) {
        const unsigned char* p = &px[(size_t(std::clamp(row + j, 0, h_ - 1)) * w_ + std::clamp(col + i, 0, w_ - 1)) * 4];
        if (const int c = p[0] | p[1] << 8 | p[2] << 16; c != kBackground) return c;
      }
    return kBackground;
  };
  const struct {
    double a, b;
    int colour;
  } cases[] = {{-0.5, -0.5, 0x00FF00}, {0.5, 0.5, 0x00FF00}, {0, 0.5, 0x00FF00}, {-0.5, 0, 0x00FF00}, {0, 0, kBackground}};
  for (const auto& c : cases) EXPECT_EQ(near(c.a, c.b), c.colour) << c.a << ", " << c.b;
}

// A solved path along x at depth 5 whose middle frame has no pose draws two
// pieces with a gap, never a line through the world origin.
TEST_F(PerspSceneTest, APathBreaksAtAFrameWithoutAPose) {
  scene.showPathsFor = 1;
  scene.SetDouble(0.001, A_SCENE, ScnF::PerspCameraSize);
  const double xs[5] = {-2, -1, 0, 1, 2};
  for (int f = 0; f < 5; f++) Pose(cam, f, xs[f], 0, -5, f == 2 ? 0 : 1, kPathSolved);
  const std::vector<unsigned char> px = Render();
  const int path = PrefColor(7) & 0xFFFFFF;
  const struct {
    double x;
    int colour;
  } cases[] = {{-1.5, path}, {1.5, path}, {-0.5, kBackground}, {0.5, kBackground}};
  for (const auto& c : cases) EXPECT_EQ(Near(px, c.x, 0), c.colour) << c.x;
  scene.showPathsFor = 0;
  EXPECT_EQ(Near(Render(), -1.5, 0), kBackground);
}

// Seed keys show as X marks facing the view until the object has a solved
// path; the mark's half-diagonal is the key mark size along right and up.
TEST_F(PerspSceneTest, SeedKeysShowAsMarksUntilThePathIsSolved) {
  scene.showPathsFor = 1, scene.showSeedKeys = 1;
  scene.SetDouble(0.001, A_SCENE, ScnF::PerspCameraSize);
  scene.SetDouble(1, A_SCENE, ScnF::PerspKeyMarkSize);
  Pose(cam, 0, 0, 0, -5, 2, kPathSeed);
  const int key = PrefColor(8) & 0xFFFFFF;
  const std::vector<unsigned char> marked = Render();
  EXPECT_EQ(Near(marked, 0.5, 0.5), key);
  EXPECT_EQ(Near(marked, -0.5, 0.5), key);
  EXPECT_EQ(Near(marked, 0.5, 0), kBackground);
  EXPECT_EQ(Near(marked, 1.3, 1.3), kBackground);
  scene.showSeedKeys = 0;
  EXPECT_EQ(Near(Render(), 0.5, 0.5), kBackground);
  scene.showSeedKeys = 1;
  Pose(cam, 0, 3, 3, -5, 1, kPathSolved);
  EXPECT_EQ(Near(Render(), 0.5, 0.5), kBackground);
}

TEST(PerspItemTransform, APickPushAndPopLeaveThePickTransformAsItWas) {
  QilI scene(1);
  Perspect view(nullptr, &scene, 13, nullptr);
  view.picking = 1;
  view.pickXform = Transform{{0.6, 0.8, 0, -0.8, 0.6, 0, 0, 0, 1, 1.1, -2.3, 0.7}};
  const Transform before = view.pickXform;
  const Transform item{{0, 1, 0, -1, 0, 0, 0, 0, 1, 5, 6, 7}};
  view.PushItemTransform(item);
  Transform want;
  XformMul(&want, &item, &before);
  for (int i = 0; i < 12; i++) EXPECT_DOUBLE_EQ(view.pickXform.m[i], want.m[i]) << i;
  view.PopItemTransform();
  for (int i = 0; i < 12; i++) EXPECT_EQ(view.pickXform.m[i], before.m[i]) << i;
}

}  // namespace
