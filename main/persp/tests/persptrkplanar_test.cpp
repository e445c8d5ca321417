// The perspective view's outline of a 3-D planar tracker: seen from the
// tracker's own camera it lies on the tracked corners and picks the tracker
// along its edges only; the other trackers' colours beside it.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "persp/perspect.h"
#include "persp/tests/planartracker.h"
#include "planar/pose/planarpose.h"
#include "planar/tests/planarscene.h"
#include "planar/tests/synthetic.h"
#include "platform/message.h"
#include "scene/thing.h"
#include "tracker/access/trackeraxs.h"

namespace {

constexpr double kA = 16.0 / 9;
constexpr int kW = 320, kH = 180;

class PerspPlanarOutlineTest : public PlanarScene {
 protected:
  static void SetUpTestSuite() {
    InitApplication(0);
    PlanarScene::SetUpTestSuite();
  }
  void SetUp() override {
    PlanarScene::SetUp();
    OldTransformKey key{};
    key.xform = Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
    key.state = 2;
    scene.SetObjPose(cam, 0, &key, kPathSeed);
    view = std::make_unique<Perspect>(nullptr, &scene, 13, nullptr);
    const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    std::copy(identity, identity + 12, view->viewLocation);
    view->lockObject = -1;
    view->clientWidth = kW, view->clientHeight = kH;
    view->nearClip = 0.01;
    scene.viewFlags = 1u << 5;  // "Show Trackers" only
  }
  // A 3-D planar tracker whose corners at frame 0 are those of the pose.
  int PlanarAt(const PlanarPose& p, double uv[8]) { return MakePlanarTrackerAt(scene, cam, 0, p, kA, uv); }
  // The client point of image coordinates (-1 .. 1 across, y down).
  POINT Pixel(double u, double v) {
    return POINT{int(std::lround((u + 1) / 2 * kW - 0.5)), int(std::lround((v + 1) / 2 * kH - 0.5))};
  }
  int PickedTracker(POINT at) {
    std::unique_ptr<Thing> hit(view->PickThing(0, at, nullptr, 0));
    return hit && hit->GetKind() == KIND_TRACKER ? hit->GetTracker() : -1;
  }
  std::unique_ptr<Perspect> view;
};

TEST_F(PerspPlanarOutlineTest, TheOutlineLiesOnTheTrackedCornersAndPicksAlongItsEdges) {
  double uv[8];
  const int t = PlanarAt(TiltedPose(2), uv);
  double fov = 0;
  ASSERT_EQ(scene.GetPlanar3DPose(t, 0, 0, nullptr, &fov, nullptr, nullptr), 1);
  view->fov = fov;  // the view sees what the tracker's camera saw
  double cu = 0, cv = 0;
  for (int c = 0; c < 4; c++) {
    EXPECT_EQ(PickedTracker(Pixel(uv[2 * c], uv[2 * c + 1])), t) << "corner " << c;
    cu += uv[2 * c] / 4, cv += uv[2 * c + 1] / 4;
  }
  EXPECT_EQ(PickedTracker(Pixel(cu, cv)), -1) << "an outline, not a filled rectangle";

  // No outline without "Show Trackers", nor for a 2-D planar tracker.
  scene.viewFlags = 0;
  EXPECT_EQ(PickedTracker(Pixel(uv[0], uv[1])), -1);
  scene.viewFlags = 1u << 5;
  scene.SetInt(0, A_TRACKER, t, TrkF::PlanarMotion);
  EXPECT_EQ(PickedTracker(Pixel(uv[0], uv[1])), -1);
}

// Looking through the locked camera, a planar tracker of its shot shows its
// tracked quadrilateral on the image, solved or not, its sides around the
// corners (never across); unlocked it goes (a 2-D tracker has no outline in
// space).
TEST_F(PerspPlanarOutlineTest, ALockedViewShowsAPlanarTrackersQuadrilateral) {
  // A 2-D tracker's corners, top left, top right, bottom left, bottom right.
  const double uv[8] = {-0.5, -0.4, 0.3, -0.5, -0.4, 0.5, 0.4, 0.3};
  const int t = Planar(0);
  KeyQuad(t, 0, uv);
  view->fov = 2 * std::atan(1.0);
  scene.SetObjFOV(cam, 0, 1, view->fov);
  const POINT mid = Pixel((uv[2] + uv[6]) / 2, (uv[3] + uv[7]) / 2);  // the middle of the right side
  double cu = 0, cv = 0;
  for (int c = 0; c < 4; c++) cu += uv[2 * c] / 4, cv += uv[2 * c + 1] / 4;
  const struct {
    int lock, solved;
    bool hit;
  } cases[] = {{cam.row, 0, true}, {cam.row, 1, true}, {-1, 0, false}};
  for (const auto& c : cases) {
    view->lockObject = c.lock;
    scene.SetInt(c.solved, A_TRACKER, t, TrkF::SolveState);
    for (int k = 0; k < 4; k++)
      EXPECT_EQ(PickedTracker(Pixel(uv[2 * k], uv[2 * k + 1])), c.hit ? t : -1) << "corner " << k << " lock " << c.lock;
    EXPECT_EQ(PickedTracker(mid), c.hit ? t : -1) << "lock " << c.lock;
    EXPECT_EQ(PickedTracker(Pixel(cu, cv)), -1) << "no boxed cross inside, lock " << c.lock;
  }
}

// A selected 3-D planar tracker that is not solved is orbited about at the
// centre of its rectangle in space; a 2-D one gives no point.
TEST_F(PerspPlanarOutlineTest, TheNavigationPivotIsAPlanarTrackersCentre) {
  double uv[8];
  const int t = PlanarAt(TiltedPose(2), uv);
  scene.SetInt(1, A_TRACKER, t, TrkF::Selected);
  Transform pose;
  ASSERT_EQ(scene.GetPlanar3DPose(t, 0, 0, &pose, &view->fov, nullptr, nullptr), 1);
  double p[3];
  NavigationPivot(view.get(), p);
  for (int j = 0; j < 3; j++) EXPECT_NEAR(p[j], pose.m[9 + j], 1e-9) << j;
  scene.SetInt(0, A_TRACKER, t, TrkF::PlanarMotion);
  NavigationPivot(view.get(), p);
  EXPECT_GT(std::fabs(p[2] - pose.m[11]) + std::fabs(p[0] - pose.m[9]), 1e-3) << "the point ahead instead";
}

// A tracker of another object linked to a selected one (or the target of a
// selected one's link) takes the opposite-selection colour; planar outlines
// never do.
TEST_F(PerspPlanarOutlineTest, TrackersLinkedAcrossObjectsToTheSelectionTakeTheOppositeColour) {
  const ObjRef other = scene.NewObject(1);
  const int selected = scene.CreateTracker(cam.row);
  const int linked = scene.CreateTracker(other.row);
  const int unrelated = scene.CreateTracker(other.row);
  scene.SetInt(0x123456, A_TRACKER, linked, TrkF::Color);
  scene.SetInt(0x123456, A_TRACKER, unrelated, TrkF::Color);
  scene.SetInt(selected, A_TRACKER, linked, TrkF::Opposite);
  scene.SetInt(7, A_TRACKER, linked, TrkF::AxisLocks);
  scene.SetSelected(selected, 1);
  Tab<uint8_t> flags;
  scene.FlagLinkedToSelection(&flags);
  const int opposite = PrefColor(212);
  EXPECT_EQ(PerspTrackerColour(&scene, linked, false, &flags), opposite);
  EXPECT_EQ(PerspTrackerColour(&scene, linked, true, &flags), 0x123456);
  EXPECT_EQ(PerspTrackerColour(&scene, unrelated, false, &flags), 0x123456);
  EXPECT_EQ(PerspTrackerColour(&scene, selected, false, &flags), PrefColor(12)) << "selected comes first";
  scene.SetSelected(selected, 0);
  scene.FlagLinkedToSelection(&flags);
  EXPECT_EQ(PerspTrackerColour(&scene, linked, false, &flags), 0x123456);
}

}  // namespace
