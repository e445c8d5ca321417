// The trackers' symbols in a perspective view, read back from an offscreen
// context: which trackers show under the view's flags and in what colour.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "persp/tests/perspmeshgl.h"
#include "prefs/prefids.h"
#include "scene/types/fields.h"

namespace {

constexpr unsigned kPoints = 1u << 2, kSeeds = 1u << 3, kAsDots = 1u << 7, kAltColours = 1u << 8;
constexpr unsigned kOnlyThisObject = 1u << 10, kOnlySelected = 1u << 11;
constexpr int kRed = 0x0000FF, kGreen = 0x00FF00, kOwn = 0x563412, kAlt = 0x214365;

// Five trackers of the camera in a row at depth 5 before a view at the
// origin looking along -z: plain, selected, with its own (and alternative)
// colour, a seed of red and a solved one that is also a red seed.
class PerspTrackerDrawTest : public PerspMeshGLTest {
 protected:
  void SetUp() override {
    PerspMeshGLTest::SetUp();
    LookAlongMinusZ();
    view->nearClip = 0.1;
    scene.SetDouble(0.8, A_SCENE, ScnF::PerspTrackerSize);
    plain = Solved(-4), selected = Solved(-2), own = Solved(0);
    scene.SetSelected(selected, 1);
    scene.SetInt(kOwn, A_TRACKER, own, TrkF::Color);
    scene.SetInt(kAlt, A_TRACKER, own, TrkF::AltColor);
    seed = Seed(2, kRed);
    both = Seed(4, kGreen);
    scene.SetSolvedPos3D(both, Vector{4, 0.5, -5}, 1);
  }
  int Solved(double x) {
    const int t = scene.CreateTracker(cam.row);
    scene.SetSolvedPos3D(t, Vector{x, 0, -5}, 1);
    return t;
  }
  int Seed(double x, int colour) {
    const int t = scene.CreateTracker(cam.row);
    const Vector at{x, 0, -5};
    scene.Set(DT_VECTOR, &at, sizeof at, A_TRACKER, t, TrkF::LockPos);
    scene.SetInt(1, A_TRACKER, t, TrkF::IsSeed);
    scene.SetInt(colour, A_TRACKER, t, TrkF::Color);
    return t;
  }
  // The colours on screen after the trackers are drawn on black.
  std::set<int> Colours() {
    BeginLit();
    glDisable(GL_LIGHTING);
    view->DrawTrackers(0);
    glFinish();
    const std::vector<unsigned char> px = ReadBack();
    std::set<int> seen;
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x)
        if (const int c = int(Rgb(px, x, y)); c != 0) seen.insert(c);
    return seen;
  }
  int plain = -1, selected = -1, own = -1, seed = -1, both = -1;
};

// Colours are 0xRRGGBB as read back; the scene's words are 0xBBGGRR.
int ReadColour(int word) { return ((word & 0xFF) << 16) | (word & 0xFF00) | ((word >> 16) & 0xFF); }

TEST_F(PerspTrackerDrawTest, TheViewsFlagsChooseTheTrackersAndTheirColours) {
  const int plainColour = ReadColour(PrefColor(13)), selectedColour = ReadColour(PrefColor(12));
  const int red = ReadColour(kRed), green = ReadColour(kGreen), ownColour = ReadColour(kOwn), alt = ReadColour(kAlt);
  struct Case {
    const char* what;
    unsigned viewFlags, trackerFlags;
    int active;  // -1: another object than the trackers' camera
    std::set<int> want;
  } cases[] = {
      {"solved points", kPoints, 0, 0, {plainColour, selectedColour, ownColour, green}},
      {"points and seeds", kPoints | kSeeds, 0, 0, {plainColour, selectedColour, ownColour, red, green}},
      {"seeds alone", kSeeds, 0, 0, {red, green}},
      {"seeds of another object hide", kPoints | kSeeds, 0, -1, {plainColour, selectedColour, ownColour, green}},
      {"only the selection", kPoints | kSeeds, kOnlySelected, 0, {selectedColour}},
      {"alternative colours (the seed has none)", kPoints, kAltColours, 0, {plainColour, selectedColour, alt}},
      {"only this object, another active", kPoints | kSeeds | kOnlyThisObject, 0, -1, {}},
      {"only this object, it active", kPoints | kSeeds | kOnlyThisObject, 0, 0,
       {plainColour, selectedColour, ownColour, red, green}},
  };
  for (const Case& c : cases) {
    scene.viewFlags = c.viewFlags;
    scene.trackerViewFlags = c.trackerFlags;
    scene.activeObject.row = c.active < 0 ? cam.row + 1 : cam.row;
    EXPECT_EQ(Colours(), c.want) << c.what;
  }
}

// Hidden trackers leave nothing behind, dots included: a tracker shown off
// draws nothing in any style.
TEST_F(PerspTrackerDrawTest, AHiddenTrackerDrawsNothing) {
  for (const int t : {plain, selected, own, seed, both}) scene.SetInt(0, A_TRACKER, t, TrkF::Show);
  for (const unsigned style : {0u, kAsDots}) {
    scene.viewFlags = kPoints | kSeeds;
    scene.trackerViewFlags = style;
    EXPECT_TRUE(Colours().empty()) << "style " << style;
  }
}

// Locked to the camera, its shot's unsolved trackers show as boxed crosses at
// their image positions: the selected one in the selection's colour, and it
// alone under "only the selection".
TEST_F(PerspTrackerDrawTest, ALockedViewColoursAndFiltersTheShotsTrackersBySelection) {
  constexpr unsigned kShowTrackers = 1u << 5;
  const int plainColour = ReadColour(PrefColor(13)), selectedColour = ReadColour(PrefColor(12));
  scene.SetDouble(1, A_SHOT, 0, ShotF::ImageAspect);
  scene.SetInt(10, A_SHOT, 0, ShotF::FrameCount);
  scene.SetInt(0, A_SHOT, 0, ShotF::Start);
  scene.SetInt(9, A_SHOT, 0, ShotF::Stop);
  scene.SetObjFOV(cam, 0, 1, view->fov);
  OldTransformKey key{};
  key.xform = Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  key.state = 2;
  scene.SetObjPose(cam, 0, &key, kPathSeed);
  const int loose = scene.CreateTracker(cam.row), chosen = scene.CreateTracker(cam.row);
  for (const int t : {loose, chosen}) scene.SetEnable(t, 0, true);
  scene.SetPos2D(loose, 0, 7, -0.5, 0, false, 1);
  scene.SetPos2D(chosen, 0, 7, 0.5, 0, false, 1);
  for (const int t : {plain, selected, own, seed, both}) scene.SetInt(0, A_TRACKER, t, TrkF::Show);
  scene.SetSelected(chosen, 1);
  view->lockObject = cam.row;
  scene.viewFlags = kShowTrackers;
  const struct {
    unsigned trackerFlags;
    std::set<int> want;
  } cases[] = {{0, {plainColour, selectedColour}}, {kOnlySelected, {selectedColour}}};
  for (const auto& c : cases) {
    scene.trackerViewFlags = c.trackerFlags;
    EXPECT_EQ(Colours(), c.want) << "tracker flags " << c.trackerFlags;
  }
  // A change of selection between paints shows at the next one.
  scene.SetSelected(chosen, 0);
  scene.SetSelected(loose, 1);
  EXPECT_EQ(Colours(), std::set<int>{selectedColour});

  // Showing only the locked object's trackers drops another object's solved point.
  const int foreign = scene.CreateTracker(scene.NewObject(1).row);
  scene.SetSolvedPos3D(foreign, Vector{0, 0, -5}, 1);
  scene.SetInt(kOwn, A_TRACKER, foreign, TrkF::Color);
  scene.viewFlags = kShowTrackers | kPoints;
  scene.trackerViewFlags = 0;
  for (const int only : {0, 1}) {
    view->showOnlyLocked = only;
    std::set<int> want{plainColour, selectedColour};
    if (!only) want.insert(ReadColour(kOwn));
    EXPECT_EQ(Colours(), want) << "only locked " << only;
  }
}

}  // namespace
