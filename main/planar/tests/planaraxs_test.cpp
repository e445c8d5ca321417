// The planar tracker's record: key frames, key deletion, the grid, corner
// relabelling, layers, the mask selection, the lock rule and the clamped
// automatic-mask values.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "planar/tests/planarscene.h"
#include "tracker/access/trackeraxs.h"

namespace {

const double kQuad[8] = {-0.2, -0.1, 0.2, -0.1, -0.2, 0.1, 0.2, 0.1};

class PlanarRecord : public PlanarScene {};

TEST_F(PlanarRecord, KeyFrameFollowsTheTrackingDirection) {
  const int t = Planar(0);
  EXPECT_EQ(scene.FindPlanarKeyFrame(t, 5), -1);
  KeyQuad(t, 10, kQuad);
  KeyQuad(t, 20, kQuad);
  struct Case {
    int direction, frame, want;
  };
  // Direction 1 takes the first key at or after the frame, direction 0 the last at or before it,
  // so frame 15 between keys 10 and 20 gives 20 or 10. Where that side has none, as for 25 in
  // direction 1 or 5 in direction 0, the nearest key on the other side is used.
  for (Case c : {Case{1, 15, 20}, Case{1, 25, 20}, Case{1, 5, 10}, Case{1, 20, 20}, Case{0, 15, 10},
                 Case{0, 25, 20}, Case{0, 5, 10}, Case{0, 10, 10}}) {
    scene.SetInt(c.direction, A_TRACKER, t, TrkF::Direction);
    EXPECT_EQ(scene.FindPlanarKeyFrame(t, c.frame), c.want) << c.direction << " " << c.frame;
  }
}

TEST_F(PlanarRecord, DeletingKeys) {
  struct Case {
    const char* what;
    std::vector<int> keys;
    int mainFrame, frame, mode, direction;
    int want;
    std::vector<int> keysAfter;
    int mainAfter;
  };
  // Mode 0 deletes at the given frame, mode 8 everything but the main frame. The result is 0 for a
  // single key, which stays, 1 when the main frame keeps its key, and 2 when the main frame's key
  // went and another took its place: 20 becomes 10 when tracking forward and 30 when tracking
  // backward.
  const Case cases[] = {
      {"the only key, at the main frame", {10}, 10, 10, 0, 0, 0, {10}, 10},
      {"the only key, all", {10}, 10, 10, 8, 0, 0, {10}, 10},
      {"all but the main frame's", {10, 20, 30}, 20, 0, 8, 0, 1, {20}, 20},
      {"an unkeyed frame", {10, 20}, 10, 15, 0, 0, 1, {10, 20}, 10},
      {"another key", {10, 20}, 10, 20, 0, 0, 1, {10}, 10},
      {"the main frame's, forward", {10, 20, 30}, 20, 20, 0, 0, 2, {10, 30}, 10},
      {"the main frame's, backward", {10, 20, 30}, 20, 20, 0, 1, 2, {10, 30}, 30},
  };
  for (const Case& c : cases) {
    const int t = Planar(1);
    scene.SetInt(c.direction, A_TRACKER, t, TrkF::Direction);
    if (c.direction) scene.SetEnable(t, 99, true);  // backward: enabled from the end back
    for (int f : c.keys) KeyQuad(t, f, kQuad);
    // Frame 15 is keyed in none of the cases yet has a 2-D record, which shows that deleting at an
    // unkeyed frame still clears the record there.
    scene.SetPos2D(t, 15, kTrkValid, 0.1, 0.2, true, 0.5);
    scene.SetInt(c.mainFrame, A_TRACKER, t, TrkF::PlanarMainFrame);
    EXPECT_EQ(scene.DeletePlanarKeys(t, c.frame, c.mode), c.want) << c.what;
    for (int corner = 0; corner < 4; ++corner)
      EXPECT_EQ(KeyFrames(t, corner), c.keysAfter) << c.what << corner;
    EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::PlanarMainFrame), c.mainAfter) << c.what;
    // Each deleted frame's 2-D record is cleared, the others kept.
    for (int f : {10, 15, 20, 30}) {
      // The record at 15 goes when 15 is the frame deleted; those at key frames share the fate of
      // their key.
      const bool kept = (f == 15 && !(c.frame == 15 && c.want > 0)) ||
                        std::find(c.keysAfter.begin(), c.keysAfter.end(), f) != c.keysAfter.end();
      const bool had = f == 15 || std::find(c.keys.begin(), c.keys.end(), f) != c.keys.end();
      if (!had) continue;
      EXPECT_EQ((scene.GetKeyFlags(t, f) & kTrkValid) != 0, kept) << c.what << " frame " << f;
    }
  }
}

TEST_F(PlanarRecord, GridFollowsTheQuadsPixelSize) {
  // 1920 x 1080 without images; spacing 30 px and at most 12 lines by default.
  struct Case {
    double widthPx, heightPx;
    int gridX, gridY;
  };
  // The side divided by 30, less 1, gives the count of lines: 90 pixels give 2, 60 give 1 and 300
  // give 9. 24 pixels end at 0, not below, and 1900 pixels, like the 1e15 that would not fit an
  // int, stop at 12.
  for (Case c :
       {Case{24, 24, 0, 0}, Case{90, 60, 2, 1}, Case{1900, 1070, 12, 12}, Case{1e15, 300, 12, 9}}) {
    // The frame spans 2 units, so pixels over the full width is already half the quad's width in
    // units.
    const double hw = c.widthPx / 1920, hh = c.heightPx / 1080;
    const int t = Planar(0);
    const double q[8] = {-hw, -hh, hw, -hh, -hw, hh, hw, hh};
    KeyQuad(t, 3, q);
    scene.UpdatePlanarGrid(t, 3);
    EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::PlanarGridX), c.gridX) << c.widthPx;
    EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::PlanarGridY), c.gridY) << c.heightPx;
  }
  const int plain = scene.CreateTracker(cam.row);
  scene.UpdatePlanarGrid(plain, 0);
  EXPECT_EQ(scene.GetInt(A_TRACKER, plain, TrkF::PlanarGridX), 4);
}

TEST_F(PlanarRecord, RotationsRelabelEveryCornerList) {
  const int t = Planar(0);
  KeyQuad(t, 4, kQuad);
  // The search corners carry their own label, 10 for TL to 13 for BR, so each check below shows
  // directly where a corner came from.
  for (int c = 0; c < 4; ++c) scene.SetPlanarSearchKey(c, t, 4, Point{10.0 + c, 0});
  auto corners = [&] {
    std::vector<double> out;
    Vector rec[4];
    scene.GetPlanarCorners(t, 4, rec, nullptr, nullptr);
    for (int c = 0; c < 4; ++c) {
      // x * 100 + y packs a corner into one number; the four of kQuad become -20.1, 19.9, -19.9
      // and 20.1, so a swap of any two shows.
      out.push_back(scene.GetPlanarCornerKey(c, t, 4).x * 100 +
                    scene.GetPlanarCornerKey(c, t, 4).y);
      out.push_back(scene.GetPlanarSearchKey(c, t, 4).x);
      out.push_back(rec[c].x * 100 + rec[c].y);
    }
    return out;
  };
  const std::vector<double> start = corners();
  scene.RotatePlanarCorners(t, 0);
  // TL takes the old BL, TR the old TL.
  EXPECT_EQ(scene.GetPlanarSearchKey(0, t, 4).x, 12);
  EXPECT_EQ(scene.GetPlanarSearchKey(1, t, 4).x, 10);
  EXPECT_EQ(scene.GetPlanarSearchKey(2, t, 4).x, 13);
  EXPECT_EQ(scene.GetPlanarSearchKey(3, t, 4).x, 11);
  EXPECT_NE(corners(), start);
  // Turn 1 undoes turn 0, and the comparison can be exact because relabelling moves values without
  // arithmetic.
  scene.RotatePlanarCorners(t, 1);
  EXPECT_EQ(corners(), start);
  // Kind 2 is a left-right mirror: TL takes the old TR and BL the old BR, so doing it twice
  // restores the start.
  scene.RotatePlanarCorners(t, 2);
  EXPECT_EQ(scene.GetPlanarSearchKey(0, t, 4).x, 11);
  EXPECT_EQ(scene.GetPlanarSearchKey(2, t, 4).x, 13);
  scene.RotatePlanarCorners(t, 2);
  EXPECT_EQ(corners(), start);
}

TEST_F(PlanarRecord, LayersListFrontMostFirst) {
  const int a = Planar(0), b = Planar(0), c = Planar(0);
  scene.CreateTracker(cam.row);  // not planar
  // The layer numbers are not in creation order and include a negative one, which must sort as
  // signed: 9, 5, -3.
  const int64_t layers[] = {5, 9, -3};
  const int rows[] = {a, b, c};
  for (int i = 0; i < 3; ++i)
    scene.Set(DT_LONG, &layers[i], 8, A_TRACKER, rows[i], TrkF::PlanarLayer);
  Tab<TrackerAccess::PlanarLayerEntry> list;
  scene.ListPlanarLayers(cam.row, &list);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list[0].tracker, b);
  EXPECT_EQ(list[1].tracker, a);
  EXPECT_EQ(list[2].tracker, c);
  EXPECT_EQ(list[2].layer, -3);
}

TEST_F(PlanarRecord, MaskSelectionNeedsItsTrackerAloneSelected) {
  const int a = Planar(0), b = Planar(0);
  scene.SelectMask(a, 6);
  // Preset so that the -1 below proves it is written even when there is no selection.
  int who = 7;
  EXPECT_EQ(scene.GetSelectedMask(&who), -1);  // nothing selected
  EXPECT_EQ(who, -1);
  scene.SetSelected(a, 1);
  EXPECT_EQ(scene.GetSelectedMask(&who), 6);
  EXPECT_EQ(who, a);
  scene.SetSelected(b, 1);
  EXPECT_EQ(scene.GetSelectedMask(nullptr), -1);  // two selected
  scene.SetSelected(a, 0);
  // Now b alone is selected while the remembered mask belongs to a, so a lone selection is not
  // enough.
  EXPECT_EQ(scene.GetSelectedMask(nullptr), -1);  // the other one
  scene.SelectMask(-1, 0);
  int64_t id = 1;
  scene.Get(DT_LONG, &id, 8, A_SCENE, ScnF::PlanarTracker);
  EXPECT_EQ(id, 0);
}

TEST_F(PlanarRecord, AutomaticMaskValuesAreFractions) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Setter {
    int field;
    void (TrackerAccess::*set)(int, double);
  };
  const Setter setters[] = {{TrkF::PlanarAutoThreshold, &TrackerAccess::SetPlanarAutoThreshold},
                            {TrkF::PlanarAutoCoverage, &TrackerAccess::SetPlanarAutoCoverage},
                            {TrkF::PlanarAutoSpread, &TrackerAccess::SetPlanarAutoSpread}};
  struct Case {
    double in, want;
  };
  for (const Setter& s : setters) {
    const int t = Planar(0);
    // The order counts, as the cases write to the same tracker one after another: minus infinity
    // expects the 0.25 left by the case before it, so it is refused and not clamped to 0 as -2 is.
    for (Case c : {Case{0.3, 0.3}, Case{5, 1}, Case{-2, 0}, Case{nan, 0}, Case{1e300, 1},
                   Case{0.25, 0.25}, Case{-std::numeric_limits<double>::infinity(), 0.25}}) {
      (scene.*s.set)(t, c.in);
      EXPECT_EQ(scene.GetDouble(A_TRACKER, t, s.field), c.want) << s.field << " " << c.in;
    }
  }
}

// Frames and indexes from scripts could pad a list to any length.
TEST_F(PlanarRecord, WritesOutsideTheirListsChangeNothing) {
  const int t = Planar(0);
  const Vector rec[4] = {};
  // The shot has frames 0 to 99: -1 and 100 are just outside, and 99 below is the last that may be
  // written, filling the list to 100.
  for (int f : {-1, 100, 2000000000}) scene.PutPlanarCorners(t, f, rec);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(scene.ListCount(t, TrkF::PlanarCorners + c), 0);
  scene.PutPlanarCorners(t, 99, rec);
  EXPECT_EQ(scene.ListCount(t, TrkF::PlanarCorners), 100);
  // Index 3 on an empty list would leave a gap and is refused; index 0, the next free place, is
  // accepted further down.
  scene.SetMaskVertex(t, 3, Point{0.5, 0.5});
  scene.SetMaskVertexFlags(t, 3, 2);
  scene.SetMaskVertex(t, -1, Point{0.5, 0.5});
  EXPECT_EQ(scene.ListCount(t, TrkF::PlanarMaskVerts), 0);
  EXPECT_EQ(scene.ListCount(t, TrkF::PlanarMaskFlags), 0);
  scene.SetMaskVertex(t, 0, Point{0.5, 0.25});
  scene.SetMaskVertexFlags(t, 0, 2);
  EXPECT_EQ(scene.ListCount(t, TrkF::PlanarMaskVerts), 1);
  EXPECT_EQ(scene.ListCount(t, TrkF::PlanarMaskFlags), 1);
}

TEST_F(PlanarRecord, ADoneTrackerRefusesEverySetter) {
  const int t = Planar(1);
  KeyQuad(t, 10, kQuad);
  KeyQuad(t, 20, kQuad);
  // The lock goes on after the keys are placed, because from here on the setters refuse.
  scene.SetInt(1, A_TRACKER, t, TrkF::IsDone);
  const Point p{0.4, 0.4};
  const std::vector<std::function<void()>> setters = {
      [&] { scene.SetPlanarMotionType(t, 0); },
      [&] { scene.SetTrackChannel(t, 3); },
      [&] { scene.SetPlanarDetail(t, 2); },
      [&] { scene.SetPlanarLighting(t, 1); },
      [&] { scene.SetPlanarCenter(t, p); },
      [&] { scene.SetPlanarRotationTolerance(t, 0.3); },
      [&] { scene.SetPlanarScaleTolerance(t, 0.3); },
      [&] { scene.SetPlanarAspectTolerance(t, 0.3); },
      [&] { scene.SetPlanarMainFrame(t, 20); },
      [&] { scene.SetPlanarAlphaPolarity(t, 2); },
      [&] { scene.SetPlanarAutoMask(t, 1); },
      [&] { scene.SetPlanarAutoThreshold(t, 0.5); },
      [&] { scene.SetPlanarAutoCoverage(t, 0.1); },
      [&] { scene.SetPlanarAutoSpread(t, 0.5); },
      [&] { scene.SetPlanarCornerKey(2, t, 30, p); },
      [&] { scene.SetPlanarSearchKey(2, t, 10, p); },
      [&] { scene.DeletePlanarSearchKeys(t, 10, 8); },
      [&] { scene.ClearPlanarCorners(t); },
      [&] { scene.SetMaskVertex(t, 0, p); },
      [&] { scene.SetMaskVertexFlags(t, 0, 3); },
      [&] { scene.RebuildPlanarTrack(t); },
      [&] { EXPECT_EQ(scene.DeletePlanarKeys(t, 20, 0), 0); },
      [&] { EXPECT_EQ(scene.MovePlanarTo(t, 10, 0.5, 0.5, false), 0); },
      [&] { EXPECT_EQ(scene.MovePlanarTo(t, 10, 0.5, 0.5, true), 0); },
  };
  // Every write in a hold records its undo step: a refusal records none.
  scene.mondoDepth--;
  scene.Begin("locked planar tracker");
  const int records = scene.pending.Count();
  for (size_t i = 0; i < setters.size(); ++i) {
    posted.clear();
    setters[i]();
    EXPECT_EQ(scene.pending.Count(), records) << i;
    ASSERT_EQ(posted.size(), 1u) << i;
    EXPECT_EQ(posted[0], "Trying to change something that is locked!");
  }
  scene.SetInt(0, A_TRACKER, t, TrkF::IsDone);
  // The counterpart: once unlocked, a setter from the list does add undo records, so the unchanged
  // count above is a real sign of refusal.
  const int unlocked = scene.pending.Count();
  scene.SetPlanarDetail(t, 2);
  EXPECT_GT(scene.pending.Count(), unlocked);
  // The depth lowered before Begin is raised again after Cancel, which leaves the count as the
  // fixture set it.
  scene.Cancel();
  scene.mondoDepth++;
}

}  // namespace
