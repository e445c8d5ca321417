// The tracker channel node and the tracker forks: which curves and rows a
// tracker has, its status letters and colours, the selection-wide setters,
// sampling (velocities, offsets, on/off tracks under both directions, world
// positions in the scene's axes), key rows, edits, spike repair and
// Exactify; the forks' lists and per-frame counts.
#include "graph/chantracker.h"

#include <functional>
#include <vector>

#include "graph/chantkfork.h"
#include "graph/tests/chanscene.h"
#include "platform/keys.h"
#include "scene/handed.h"
#include "tracker/predict.h"

namespace {

// Base of the other fixtures in this file. Its helpers turn a node's fetched list into something
// that can be looked up by value number, so a test can name a curve instead of relying on its
// place in the list.
class TrackerNodeTest : public ChanScene {
 protected:
  // The records of a Fetch, indexed by value (null: not produced).
  struct Curves {
    Tab<ChannelData*> list;
    // Borrowed pointers into list, valid only as long as this object lives.
    ChannelData* of[kTkChannels] = {};
    ~Curves() { FreeChannelData(&list); }
  };
  // Value numbers index the array directly. The fork tests use the helper as well, which works as
  // long as the forks' value numbers stay below kTkChannels.
  void FetchInto(ChannelNode* node, int first, int last, Curves* c) {
    node->Fetch(first, last, &c->list);
    for (ChannelData* d : c->list) c->of[d->value] = d;
  }
  std::vector<int> Present(ChannelTracker& n) {
    std::vector<int> v;
    for (int i = 0; i < kTkChannels; ++i)
      if (n.IsChannelPresent(i)) v.push_back(i);
    return v;
  }
};

TEST_F(TrackerNodeTest, CurvesAndRowsFollowWhatTheTrackerHas) {
  // The values a tracker shows with nothing but a 2-D track. The other cases add to this set: a
  // solve adds 10, and a moving object adds 15 to 17 on top.
  const std::vector<int> always = {0, 5, 6, 7, 8, 9, 21};
  ObjRef moving = scene.NewObject(1);
  struct Case {
    const char* what;
    // Deferred, so that each tracker is created in its own pass of the loop, right before the node
    // that looks at it.
    std::function<int()> make;
    int object;  // -1 the camera
    std::vector<int> present;
  } cases[] = {
      {"plain", [&] { return Tracked(0, 5); }, -1, always},
      {"solved on the camera", [&] { int t = Tracked(0, 5); Solve(t, 0, 0, -1); return t; }, -1, {0, 5, 6, 7, 8, 9, 10, 21}},
      {"solved on a moving object", [&] { int t = Tracked(0, 5, moving); Solve(t, 0, 0, -1); return t; }, moving.row,
       {0, 5, 6, 7, 8, 9, 10, 15, 16, 17, 21}},
      {"sized, weighted, offset", [&] {
         int t = Tracked(0, 5);
         scene.SetSizeWHKey(t, 3, 0.02, 0.02);
         scene.SetWeightKey(t, 0, 0.5);
         scene.SetOffsetActive(t, 2, true);
         return t;
       }, -1, {0, 1, 2, 5, 6, 7, 8, 9, 11, 12, 13, 14, 21}},
  };
  for (const Case& c : cases) {
    const int t = c.make();
    ChannelTracker node(&editor, t, c.object < 0 ? cam.row : c.object);
    EXPECT_EQ(Present(node), c.present) << c.what;
    Curves curves;
    FetchInto(&node, 0, 10, &curves);
    // One record comes back for each present value, in ascending order, although the span to frame
    // 10 runs past the tracked frames.
    ASSERT_EQ(curves.list.Count(), static_cast<int>(c.present.size())) << c.what;
    for (int i = 0; i < curves.list.Count(); ++i) EXPECT_EQ(curves.list[i]->value, c.present[i]) << c.what;
  }
}

TEST_F(TrackerNodeTest, DrawnAndIncludedDefaultsAndTheValueTable) {
  ChannelTracker node(&editor, Tracked(0, 5), cam.row);
  // Bits 5, 6, 7, 10, 12, 13 and 14 are set, and the loop below checks each value against its bit.
  EXPECT_EQ(node.DefaultChannelDrawn(), 0x74E0);
  // -2 has every bit set but bit 0, so the enable row is the one left out by default.
  EXPECT_EQ(node.DefaultTrackIncluded(), -2);
  for (int v = 0; v < kTkChannels; ++v)
    EXPECT_EQ(node.IsChannelDrawn(1, v), ((0x74E0 >> v) & 1) != 0) << v;
  EXPECT_FALSE(node.IsTrackIncluded(1, kTkEnable));
  EXPECT_TRUE(node.IsTrackIncluded(1, kTkUPos));
  Str s;
  node.ChannelName(kTkHandAnim, &s);
  EXPECT_STREQ(s.Text(), "Hand Animated");
  node.TrackName(kTkVPos, &s);
  EXPECT_STREQ(s.Text(), "Image Pos");
  // 22 lies past the last value; the name and colour lookups answer with a fallback instead of
  // reading beyond their tables.
  node.ChannelName(22, &s);
  EXPECT_STREQ(s.Text(), "???");
  EXPECT_EQ(node.GetChannelColorIndex(22), 0);
  EXPECT_EQ(node.GetChannelRangeIndex(kTkError), 4);
  EXPECT_EQ(node.GetChannelOffsetIndex(7), node.GetChannelOffsetIndex(0) + 7);
  ChannelNode* target;
  int value;
  // A velocity is derived, so a spike in it has to be repaired on the position curve of the same
  // node.
  node.GlitchMap(kTkVVel, &target, &value);
  EXPECT_EQ(value, kTkVPos);
  EXPECT_EQ(target, &node);
}

TEST_F(TrackerNodeTest, StatusLettersInTheirOrder) {
  struct Case {
    const char* what;
    // In locks, 1, 2 and 4 stand for the internal X, Y and Z axes. The expected letter is the axis
    // as the scene shows it, so a lock on internal Y reads "z" once Y is up.
    int locks, wantFar, gotFar, zwt, axisMode;
    const char* expect;
  } cases[] = {
      {"plain", 0, 0, 0, 0, 0, ""},
      {"zero-weighted, far-wanted, X locked", 1, 1, 0, 1, 0, "[xF0]"},
      {"found far, pegged", 0, 0, 1, 0, 0, "[fp]"},
      {"Y locked, Z up", 2, 0, 0, 0, 0, "[y]"},
      {"Y locked, Y up", 2, 0, 0, 0, 1, "[z]"},
      {"Z locked, Y up left-handed", 4, 0, 0, 0, 2, "[y]"},
  };
  for (const Case& c : cases) {
    const int t = Tracked(0, 5);
    // The found-far case also sets 0x10, which gives the "p" in "[fp]". A capital F is only a
    // request; the small f is the result.
    scene.SetInt(c.locks | (c.gotFar ? 0x10 : 0), A_TRACKER, t, TrkF::AxisLocks);
    scene.SetInt(c.wantFar, A_TRACKER, t, TrkF::FarRequest);
    scene.SetInt(c.gotFar, A_TRACKER, t, TrkF::IsFar);
    scene.SetInt(c.zwt, A_TRACKER, t, TrkF::ZeroWeighted);
    scene.SetInt(c.axisMode, A_SCENE, ScnF::AxisMode);
    ChannelTracker node(&editor, t, cam.row);
    Str prefix;
    node.Prefix(&prefix);
    EXPECT_STREQ(prefix.Text(), c.expect) << c.what;
  }
  // A stereo partner: on another object "i", else "l" without a distance.
  const int a = Tracked(0, 5), b = Tracked(0, 5), far = Tracked(0, 5, scene.NewObject(1));
  // The link is read from one side only: a points to b, but b points on to a tracker of another
  // object, so the two get different letters.
  scene.SetInt(b, A_TRACKER, a, TrkF::Opposite);
  scene.SetInt(far, A_TRACKER, b, TrkF::Opposite);
  Str prefix;
  ChannelTracker(&editor, a, cam.row).Prefix(&prefix);
  EXPECT_STREQ(prefix.Text(), "[l]");
  ChannelTracker(&editor, b, cam.row).Prefix(&prefix);
  EXPECT_STREQ(prefix.Text(), "[i]");
}

TEST_F(TrackerNodeTest, AnAutomaticColourComesFromTheColourList) {
  struct Case {
    int zwt, blip, entry;
  } cases[] = {{1, 3, 114}, {0, -1, 10}, {0, 3, 115}};
  for (const Case& c : cases) {
    const int t = Tracked(0, 5);
    scene.SetInt(kNoOwnColor, A_TRACKER, t, TrkF::Color);
    scene.SetInt(c.zwt, A_TRACKER, t, TrkF::ZeroWeighted);
    scene.SetInt(c.blip, A_TRACKER, t, TrkF::BlipSource);
    EXPECT_EQ(ChannelTracker(&editor, t, cam.row).GetColor(), PrefColor(c.entry)) << c.entry;
  }
  const int t = Tracked(0, 5);
  scene.SetInt(0x112233, A_TRACKER, t, TrkF::Color);
  scene.SetInt(0x445566, A_TRACKER, t, TrkF::AltColor);
  EXPECT_EQ(ChannelTracker(&editor, t, cam.row).GetColor(), 0x112233);
  // The switch belongs to the scene, so the same tracker changes from its own colour to its
  // alternate one without being edited.
  scene.useAlternateColors = 1;
  EXPECT_EQ(ChannelTracker(&editor, t, cam.row).GetColor(), 0x445566);
  scene.useAlternateColors = 0;
}

TEST_F(TrackerNodeTest, ChangesReachTheSelectionOrMakeTheTrackerTheOnlySelectedOne) {
  const int a = Tracked(0, 5), b = Tracked(0, 5), c = Tracked(0, 5);
  scene.SetSelected(a, 1);
  scene.SetSelected(b, 1);
  // The tracker is part of the selection, so the colour reaches b as well, while the unselected c
  // keeps its own.
  ChannelTracker(&editor, a, cam.row).SetColor(0x0000FF);
  EXPECT_EQ(Int(a, TrkF::Color), 0x0000FF);
  EXPECT_EQ(Int(b, TrkF::Color), 0x0000FF);
  EXPECT_NE(Int(c, TrkF::Color), 0x0000FF);
  // Because c is not selected, it first becomes the whole selection. The old selection is dropped
  // before the change, so a stays visible.
  ChannelTracker(&editor, c, cam.row).SetVisible(false);
  EXPECT_EQ(Int(c, TrkF::Show), 0);
  EXPECT_EQ(Int(a, TrkF::Show), 1);
  EXPECT_EQ(Int(a, TrkF::Selected), 0);
  EXPECT_EQ(Int(b, TrkF::Selected), 0);
  EXPECT_EQ(Int(c, TrkF::Selected), 1);
  // Another object's tracker is never selected through the tree.
  ObjRef other = scene.NewObject(1);
  const int d = Tracked(0, 5, other);
  ChannelTracker node(&editor, d, other.row);
  node.SetSelected(true, false);
  EXPECT_FALSE(node.IsSelected());
  EXPECT_EQ(Int(d, TrkF::Selected), 0);
  EXPECT_EQ(Int(c, TrkF::Selected), 1);
  // The two flag words differ only in the bit of value 2, which the selected tracker of the active
  // object has and this one lacks.
  EXPECT_EQ(node.Flags(), 0x1005D);
  EXPECT_EQ(ChannelTracker(&editor, c, cam.row).Flags(), 0x1005F);
}

TEST_F(TrackerNodeTest, KeyDirectionByOriginAndDirection) {
  struct Case {
    int blip, direction, expect;
  } cases[] = {{5, 1, 0}, {-1, 1, -1}, {-1, 0, 1}};
  for (const Case& c : cases) {
    const int t = Tracked(0, 5);
    scene.SetInt(c.blip, A_TRACKER, t, TrkF::BlipSource);
    scene.SetInt(c.direction, A_TRACKER, t, TrkF::Direction);
    EXPECT_EQ(ChannelTracker(&editor, t, cam.row).KeyDirection(), c.expect);
  }
}

TEST_F(TrackerNodeTest, VelocitiesLackTheFirstFrameAndFollowOffsetPositions) {
  const int t = Tracked(0, 20);
  scene.SetPos2D(t, 12, 0, 0, 0, true, 0);  // invalid at 12
  scene.SetOffset(t, 15, 0.5, 0.25);
  scene.SetOffsetActive(t, 15, true);
  ChannelTracker node(&editor, t, cam.row);
  Curves c;
  FetchInto(&node, 10, 16, &c);
  const ChannelData* u = c.of[kTkUPos];
  const ChannelData* du = c.of[kTkUVel];
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->firstFrame, 10);
  // A velocity needs its own frame and the one before it within the fetched span. Frame 10 has no
  // predecessor there, and the gap at 12 takes out both 12 and 13.
  const uint8_t velStatus[] = {0, 1, 0, 0, 1, 1, 1};  // frames 10 to 16
  for (int i = 0; i < 7; ++i) EXPECT_EQ(du->status[i], velStatus[i]) << 10 + i;
  EXPECT_FLOAT_EQ(u->values[5], 0.15f + 0.5f);  // the offset is on from 15
  EXPECT_FLOAT_EQ(c.of[kTkVPos]->values[5], 0.25f);
  // Switching the offset on counts as motion: u goes from 0.14 at frame 14 to 0.65 at 15, a
  // velocity of 0.51. At 16 both frames carry the offset and the velocity is 0.01 again.
  EXPECT_FLOAT_EQ(du->values[5], 0.15f + 0.5f - 0.14f);
  EXPECT_NEAR(du->values[6], 0.01, 1e-6);
  EXPECT_EQ(c.of[kTkIsOffset]->status[5], 2);
  EXPECT_EQ(c.of[kTkIsOffset]->values[4], 0);
  EXPECT_EQ(c.of[kTkUOffset]->status[5], 2);
  EXPECT_EQ(u->status[2], 0);

  // A span beyond the shot still yields the records, but without values, so callers must check the
  // count before indexing.
  Curves outside;
  FetchInto(&node, 200, 300, &outside);
  for (ChannelData* d : outside.list) EXPECT_EQ(d->values.Count(), 0);
}

TEST_F(TrackerNodeTest, AnEnableEntryGovernsLaterFramesForwardAndEarlierOnesBackward) {
  for (int direction : {0, 1}) {
    // Created bare rather than with Tracked, so that the entry at frame 10 is the only one
    // governing the curve.
    const int t = scene.CreateTracker(cam.row);
    scene.SyncCache();
    scene.SetInt(direction, A_TRACKER, t, TrkF::Direction);
    scene.SetEnable(t, 10, true);
    ChannelTracker node(&editor, t, cam.row);
    Curves c;
    FetchInto(&node, 5, 15, &c);
    const ChannelData* e = c.of[kTkEnable];
    for (int f = 5; f <= 15; ++f) {
      // The entry's own frame is on in both directions. Forward, 5 to 9 are off; backward, 11 to
      // 15 are off.
      const bool on = direction == 0 ? f >= 10 : f <= 10;
      EXPECT_EQ(e->values[f - 5], on ? 1.0f : 0.0f) << direction << " " << f;
      // Status 2 marks only the frame that holds the entry. The others have status 1 even where
      // the value is 0, since off is still a known state.
      EXPECT_EQ(e->status[f - 5], f == 10 ? 2 : 1) << direction << " " << f;
    }
  }
}

TEST_F(TrackerNodeTest, KeyRowsListKeysOnlyInsideTheEnabledIntervals) {
  const int t = Tracked(10, 20);
  scene.SetKey(t, 12, 0.1, 0.1, true);
  scene.SetKey(t, 18, 0.1, 0.1, true);
  // Adds a second interval, 30 to 32: the entry at 33 is the first disabled frame, just as 21 ends
  // the interval of 10 to 20.
  scene.SetEnable(t, 30, true);
  scene.SetEnable(t, 33, false);
  // Keys outside every interval.
  scene.SetKey(t, 26, 0.1, 0.1, true);
  scene.SetKey(t, 40, 0.1, 0.1, true);
  scene.SetSizeWHKey(t, 14, 0.01, 0.01);
  ChannelTracker node(&editor, t, cam.row);
  Tab<ChannelKeyList*> keys;
  // The result has a slot for each value, left null where there is no row to list.
  EXPECT_EQ(node.FetchKeys(0, 35, &keys), kTkChannels);
  ASSERT_NE(keys[kTkUPos], nullptr);
  EXPECT_EQ(std::vector<int>(keys[kTkUPos]->frames.begin(), keys[kTkUPos]->frames.end()), (std::vector<int>{12, 18}));
  EXPECT_EQ(std::vector<int>(keys[kTkEnable]->frames.begin(), keys[kTkEnable]->frames.end()),
            (std::vector<int>{10, 21, 30, 33}));
  EXPECT_EQ(keys[kTkUSize]->frames.Count(), 1);
  // U and V share one key, so the position keys are listed in the U row alone.
  EXPECT_EQ(keys[kTkVPos], nullptr);
  EXPECT_EQ(keys[kTkWeight], nullptr);
  // The list must be empty on entry, and here it still holds the first result. The death test runs
  // in a child process, so the lists remain to be freed here.
  EXPECT_DEATH(node.FetchKeys(0, 35, &keys), "keyset.Count\\(\\) == 0");
  FreeKeyLists(&keys);
}

TEST_F(TrackerNodeTest, WorldPositionsShowAndEditInTheScenesAxes) {
  const int t = Tracked(0, 10);
  scene.SetInt(2, A_TRACKER, t, TrkF::SolveState);
  // The leading 2 marks the position as a key; the rest is x, y, z in internal axes.
  const IndividKey rec{2, 1, 2, 3};
  scene.Set(DT_INDIVIDKEY, &rec, sizeof rec, A_TRACKER, t, TrkF::PerFramePos, 4);
  struct Case {
    int mode;
    int value;
    Vector shown;     // frame 4 as shown in the mode
    Vector afterSet;  // internal, after setting the value to 9
  } cases[] = {
      {0, kTkY, {1, 2, 3}, {1, 9, 3}},
      {1, kTkY, {1, 3, -2}, {1, 2, 9}},
      {1, kTkX, {1, 3, -2}, {9, 2, 3}},
      {2, kTkZ, {1, 3, 2}, {1, 9, 3}},
  };
  for (const Case& c : cases) {
    // Written again on each pass, because the pass before left a 9 in one of the components.
    scene.Set(DT_INDIVIDKEY, &rec, sizeof rec, A_TRACKER, t, TrkF::PerFramePos, 4);
    scene.SetInt(c.mode, A_SCENE, ScnF::AxisMode);
    ChannelTracker node(&editor, t, cam.row);
    Curves curves;
    FetchInto(&node, 0, 10, &curves);
    EXPECT_FLOAT_EQ(curves.of[kTkX]->values[4], c.shown.x) << c.mode;
    EXPECT_FLOAT_EQ(curves.of[kTkY]->values[4], c.shown.y) << c.mode;
    EXPECT_FLOAT_EQ(curves.of[kTkZ]->values[4], c.shown.z) << c.mode;
    EXPECT_EQ(curves.of[kTkX]->status[4], 2);
    EXPECT_STREQ(curves.of[kTkZ]->id, "trkzpos");
    node.Precalculate();
    node.SetValue(c.value, 4, 9);
    node.Postcalculate();
    double p[3];
    EXPECT_EQ(scene.GetFramePos3D(t, 4, p), 2);
    EXPECT_DOUBLE_EQ(p[0], c.afterSet.x) << c.mode << " " << c.value;
    EXPECT_DOUBLE_EQ(p[1], c.afterSet.y) << c.mode << " " << c.value;
    EXPECT_DOUBLE_EQ(p[2], c.afterSet.z) << c.mode << " " << c.value;
  }
  // Deleting the key keeps the position and clears the flag; the frames
  // between keys are re-derived after the batch.
  ChannelTracker node(&editor, t, cam.row);
  node.Precalculate();
  node.DeleteKey(kTkX, 4);
  // An edit marks its value in changeMask, and Postcalculate uses up the marks when it closes the
  // batch.
  EXPECT_NE(node.changeMask & (1 << kTkX), 0);
  node.Postcalculate();
  EXPECT_EQ(node.changeMask, 0);
  EXPECT_NE(scene.GetFramePos3D(t, 4, nullptr), 2);
}

TEST_F(TrackerNodeTest, EditsKeyTheTrackerAndRetrackTheFrame) {
  const int t = Tracked(0, 10);
  ChannelTracker node(&editor, t, cam.row);
  node.Precalculate();
  // No key and no valid track at 20: "U. Pos" keeps the predicted V.
  double pu, pv;
  // Taken before the edit, since the new key would itself become part of what the prediction works
  // from.
  PredictPos2D(&scene, t, 20, &pu, &pv);
  tracked().clear();
  node.SetValue(kTkUPos, 20, 0.7);
  const int k = scene.FindKey(t, 20);
  ASSERT_GE(k, 0);
  double u, v;
  scene.GetKey(t, k, &u, &v, true);
  EXPECT_FLOAT_EQ(u, 0.7f);
  EXPECT_FLOAT_EQ(v, static_cast<float>(pv));
  EXPECT_EQ(tracked(), (std::vector<std::pair<int, int>>{{t, 20}}));
  // Derived values change nothing; a velocity without a key only marks it.
  node.changeMask = 0;
  for (int value : {kTkUVel, kTkVVel, kTkFom, kTkError}) node.SetValue(value, 5, 3);
  EXPECT_EQ(node.changeMask, 0);
  tracked().clear();
  // Frame 5 has no key, so the deletion only sets the mark and nothing is retracked. At frame 20
  // the same call removes the position key made above.
  node.DeleteKey(kTkUVel, 5);
  EXPECT_EQ(node.changeMask, 1 << kTkUVel);
  EXPECT_TRUE(tracked().empty());
  node.DeleteKey(kTkUVel, 20);
  EXPECT_LT(scene.FindKey(t, 20), 0);
  // Frames outside the shot are left alone.
  const int weights = scene.GetSafeCount(A_TRACKER, t, TrkF::Weight);
  node.SetValue(kTkWeight, 500, 0.5);
  EXPECT_EQ(scene.GetSafeCount(A_TRACKER, t, TrkF::Weight), weights);
  // Key types of the two-component channels: one key for both.
  node.SetValue(kTkUSize, 3, 0.02);
  // The type is set through V and read through U, then the other way round, to show that both act
  // on the same key.
  node.SetKeyType(kTkVSize, 3, false);
  EXPECT_EQ(node.GetKeyType(kTkUSize, 3), 0);
  node.SetKeyType(kTkUSize, 3, true);
  EXPECT_EQ(node.GetKeyType(kTkVSize, 3), 1);
  EXPECT_EQ(node.GetKeyType(kTkUPos, 3), -1);
  node.Postcalculate();
}

TEST_F(TrackerNodeTest, ALockedTrackerTakesNoEditAtAll) {
  const int t = Tracked(0, 10);
  scene.SetInt(1, A_TRACKER, t, TrkF::IsDone);
  ChannelTracker node(&editor, t, cam.row);
  // Counts are compared instead of values: deleting an entry or adding a colour key would change
  // the length of its array.
  const int words = scene.GetCount(A_TRACKER, t, TrkF::Enable);
  const int reds = scene.GetSafeCount(A_TRACKER, t, TrkF::IllumR);
  node.Precalculate();
  node.DeleteKey(kTkEnable, 0);
  node.DeleteKey(kTkHandAnim, 0);
  node.SetValue(kTkRed, 3, 0.5);
  node.Postcalculate();
  EXPECT_EQ(scene.GetCount(A_TRACKER, t, TrkF::Enable), words);
  EXPECT_EQ(scene.GetSafeCount(A_TRACKER, t, TrkF::IllumR), reds);
  EXPECT_TRUE(scene.IsEnabled(t, 5));
}

TEST_F(TrackerNodeTest, ShiftSplitsOnTheDerivedCurvesAndWeightIsLeftToTheEditor) {
  const int t = Tracked(0, 20);
  ChannelTracker node(&editor, t, cam.row);
  const int before = scene.TrackerCount();
  // False hands the repair back to the caller; true means that the node has dealt with it itself.
  EXPECT_FALSE(node.RepairGlitch(kTkWeight, 10));
  SetHardwareModifierFlags(kModShift);
  EXPECT_TRUE(node.RepairGlitch(kTkFom, 10));
  // The modifier state is global, so it is released at once, or the calls that follow would also
  // run as if Shift were held.
  SetHardwareModifierFlags(0);
  EXPECT_EQ(scene.TrackerCount(), before + 1);
  // A locked tracker splits too, and both halves stay locked.
  scene.SetInt(1, A_TRACKER, t, TrkF::IsDone);
  SetHardwareModifierFlags(kModShift);
  EXPECT_TRUE(node.RepairGlitch(kTkUVel, 5));
  SetHardwareModifierFlags(0);
  ASSERT_EQ(scene.TrackerCount(), before + 2);
  EXPECT_EQ(Int(t, TrkF::IsDone), 1);
  // New trackers are appended: the first split took row before, so the second one is at before +
  // 1.
  EXPECT_EQ(Int(before + 1, TrkF::IsDone), 1);
}

// Each key moves the zero-weighted tracker's solved position here, so the
// projection never settles and Exactify stops after its last pass.
int MovingTrack(QilI* q, int t, int f, int*, TrackFrameInfo*, int) {
  Vector p;
  q->Get(DT_VECTOR, &p, sizeof p, A_TRACKER, t, TrkF::SolvedPos);
  p.x += 0.01;
  q->Set(DT_VECTOR, &p, sizeof p, A_TRACKER, t, TrkF::SolvedPos);
  ChanScene::tracked().push_back({t, f});
  return q->GetKeyFlags(t, f);
}

TEST_F(TrackerNodeTest, ExactifyOfAZeroWeightedTrackerSetsAtMost51Keys) {
  // The callback stays in place for the plain tracker below too, so its single call comes from how
  // Exactify treats it and not from a position that has settled.
  TheTrackerSearch.trackFrame = MovingTrack;
  const int t = Tracked(0, 20);
  Solve(t, 0, 0, -5);
  scene.SetInt(1, A_TRACKER, t, TrkF::ZeroWeighted);
  ChannelTracker node(&editor, t, cam.row);
  tracked().clear();
  node.Exactify(10);
  // One call for each key that was set, because the position moves by 0.01 each time and the loop
  // runs to its limit.
  EXPECT_EQ(tracked().size(), 51u);
  // A tracker that is not zero-weighted is keyed once.
  const int plain = Tracked(0, 20);
  Solve(plain, 0.5, 0, -5);
  tracked().clear();
  ChannelTracker(&editor, plain, cam.row).Exactify(10);
  ASSERT_EQ(tracked().size(), 1u);
  double u, v;
  ASSERT_GE(scene.FindKey(plain, 10), 0);
  scene.GetKey(plain, scene.FindKey(plain, 10), &u, &v, true);
  // The key comes from the position before the callback shifts it: 0.51 / 5 would give 0.102.
  EXPECT_NEAR(u, 0.1, 1e-6);  // 0.5 / 5 at a focal factor of 1
}

// ------------------------------------------------------------ the forks

class TrackerForkTest : public TrackerNodeTest {};

TEST_F(TrackerForkTest, SelectedTrackersWithNoneSelectedHaveNoChildrenOrCounts) {
  Tracked(0, 10);
  // The last argument limits the fork to selected trackers; with 0, as further down, the same
  // scene gives one child.
  ActTrackerFork fork(&editor, 0, 1);
  Str name;
  fork.GetName(&name);
  EXPECT_STREQ(name.Text(), "Selected Trackers");
  EXPECT_EQ(fork.NChild(), 0);
  EXPECT_FALSE(fork.IsChannelPresent(kTfNormal));
  EXPECT_FALSE(fork.IsChannelPresent(kTfFar));
  ActTrackerFork all(&editor, 0, 0);
  all.GetName(&name);
  EXPECT_STREQ(name.Text(), "Active Trackers");
  EXPECT_EQ(all.NChild(), 1);
}

TEST_F(TrackerForkTest, CountsPerFrame) {
  // The camera has no solved path until SetPose below.
  scene.Delete(scene.GetSafeCount(A_OBJ, cam.row, ObjF::SolvedPath), A_OBJ, cam.row, ObjF::SolvedPath, 0);
  const int a = Tracked(0, 10);  // near, valid 0..10
  const int b = Tracked(5, 99);  // far, valid 5..99
  scene.SetInt(1, A_TRACKER, b, TrkF::FarRequest);
  const int z = Tracked(0, 99);  // zero-weighted: never counts
  scene.SetInt(1, A_TRACKER, z, TrkF::ZeroWeighted);
  ActTrackerFork fork(&editor, 0, 0);
  ASSERT_FALSE(fork.hasSolvedPath);
  Curves c;
  FetchInto(&fork, 0, 99, &c);
  ASSERT_EQ(c.list.Count(), 2);
  const ChannelData* nearCurve = c.of[kTfNormal];
  const ChannelData* farCurve = c.of[kTfFar];
  EXPECT_EQ(nearCurve->values[9], 1);
  // A near tracker counts at a frame only if the next one is valid too, so a, valid up to 10,
  // counts up to 9.
  EXPECT_EQ(nearCurve->values[10], 0);  // valid at 10, not at 11
  EXPECT_EQ(farCurve->values[4], 0);
  EXPECT_EQ(farCurve->values[5], 1);
  EXPECT_EQ(farCurve->values[99], farCurve->values[98]);  // the last frame repeats
  EXPECT_EQ(nearCurve->status[50], 1);

  // Solved: "#Solved" counts valid frames, even without the next one.
  Solve(a, 0, 0, -5);
  SetPose(cam, 0, Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}});
  // Built anew after the pose is set, as the earlier fork was made while the camera had no solved
  // path.
  ActTrackerFork solved(&editor, 0, 0);
  ASSERT_TRUE(solved.hasSolvedPath);
  Curves s;
  FetchInto(&solved, 0, 20, &s);
  // Without an error cache the error curves stay without samples.
  ASSERT_EQ(s.list.Count(), 5);
  for (int v : {kTfRmsError, kTfMaxError})
    for (uint8_t st : s.of[v]->status) EXPECT_EQ(st, 0);
  // b is valid at frame 10 as well but has no solve, and z has no weight, so a is the only one
  // counted.
  EXPECT_EQ(s.of[kTfSolved]->values[10], 1);
  EXPECT_EQ(s.of[kTfSolved]->values[11], 0);
  EXPECT_EQ(s.of[kTfNormal]->values[10], 0);
}

TEST_F(TrackerForkTest, TrackerIndexesAndTheObjectFork) {
  std::vector<int> rows;
  for (int i = 0; i < 3; ++i) rows.push_back(Tracked(0, 5));
  scene.SetString("Cam01", A_OBJ, cam.row, ObjF::Name);
  TrackerFork fork(&editor, cam.row);
  Str name;
  fork.GetName(&name);
  EXPECT_STREQ(name.Text(), "Cam01 Trackers");
  EXPECT_EQ(fork.Flags(), 0xA000);
  EXPECT_EQ(fork.TkIdx(rows[2]), 2);
  EXPECT_EQ(fork.TkIdx(77), -1);
  EXPECT_EQ(fork.Child(1)->TrackerID(), rows[1]);
  Tab<int> shuffled;
  for (int r : {2, 0, 1}) shuffled.Add(r);
  // The result is the position in the list and not the row, and the list need not be sorted: in 2,
  // 0, 1 the row 1 is at position 2.
  EXPECT_EQ(TrackerListIndex(shuffled, 1), 2);
  EXPECT_EQ(TrackerListIndex(shuffled, 2), 0);
}

}  // namespace

namespace {

class CachedErrorTest : public TrackerNodeTest {};

// The active object's trackers and group read their errors from the
// editor's caches, over short spans or while the curve is drawn.
TEST_F(CachedErrorTest, TheActiveObjectsErrorsComeFromTheEditorsCaches) {
  const int t = Tracked(0, 40);
  Solve(t, 0.2, 0.1, -5);
  ChannelTracker plain(&editor, t, cam.row);
  Curves direct;
  FetchInto(&plain, 0, 40, &direct);  // drawn by default: computed here

  TkErrorCache rows(&scene);
  ErrorCurve stats(&scene);
  editor.trackerErrors = &rows;
  editor.errorCurve = &stats;
  ChannelTracker node(&editor, t, cam.row);
  Curves cached;
  FetchInto(&node, 0, 40, &cached);
  // One computation of the tracker's errors serves all 41 frames of the fetch.
  EXPECT_EQ(rows.computed, 1);
  for (int i = 0; i <= 40; ++i) {
    EXPECT_EQ(cached.of[kTkError]->status[i], direct.of[kTkError]->status[i]) << i;
    EXPECT_NEAR(cached.of[kTkError]->values[i], direct.of[kTkError]->values[i], 1e-4) << i;
  }

  ActTrackerFork fork(&editor, 0, 0);
  Curves shortSpan, longSpan;
  // Eight frames are short enough to get errors although the curve is not drawn. The 41 frames
  // fetched below get none until it is.
  FetchInto(&fork, 10, 17, &shortSpan);
  EXPECT_EQ(shortSpan.of[kTfRmsError]->status[0], 1);
  // With a single tracker the root mean square and the maximum are the same number.
  EXPECT_NEAR(shortSpan.of[kTfMaxError]->values[0], shortSpan.of[kTfRmsError]->values[0], 1e-6);
  FetchInto(&fork, 0, 40, &longSpan);  // not drawn until the user asks
  EXPECT_EQ(longSpan.of[kTfRmsError]->status[5], 0);
  fork.SetChannelDrawn(editor.index, kTfRmsError, true);
  Curves drawn;
  FetchInto(&fork, 0, 40, &drawn);
  EXPECT_EQ(drawn.of[kTfRmsError]->status[5], 1);
  // Drawing is decided per curve, so asking for one error curve leaves the other without samples.
  EXPECT_EQ(drawn.of[kTfMaxError]->status[5], 0);
  // The caches are locals of this test while the editor belongs to the fixture, so the pointers
  // must go before the caches do.
  editor.trackerErrors = nullptr;
  editor.errorCurve = nullptr;
}

}  // namespace

namespace {

class TrackerEntityTest : public TrackerNodeTest {};

TEST_F(TrackerEntityTest, RenameLockEnableAndDeleteGoThroughTheTracker) {
  const int a = Tracked(0, 10), b = Tracked(0, 10), c = Tracked(0, 10);
  ChannelTracker node(&editor, a, cam.row);
  EXPECT_EQ(node.SetName(nullptr), 1);
  EXPECT_EQ(node.SetName("Corner"), 1);
  Str name;
  node.GetName(&name);
  EXPECT_STREQ(name.Text(), "Corner");
  // Unselected: the change makes it the only selected tracker first.
  scene.SetSelected(b, 1);
  node.SetEnable(5, false);
  EXPECT_FALSE(scene.IsEnabled(a, 5));
  EXPECT_TRUE(scene.IsEnabled(b, 5));
  EXPECT_FALSE(node.IsEnabled(500));
  node.SetLocked(true);
  EXPECT_TRUE(node.IsLocked());
  // The edit above left a as the only selected tracker, so the lock does not reach b.
  EXPECT_FALSE(ChannelTracker(&editor, b, cam.row).IsLocked());
  node.SetLocked(false);
  // Deleting an unselected tracker takes it alone; a selected one takes the
  // whole selection.
  scene.SetSelected(a, 0);
  EXPECT_EQ(ChannelTracker(&editor, c, cam.row).DeleteUnderlying(), 1);
  ASSERT_EQ(scene.TrackerCount(), 2);
  // With c gone the two remaining trackers are rows 0 and 1.
  scene.SetSelected(0, 1);
  scene.SetSelected(1, 1);
  // The result reports success and not a count: it is 1 here too, although two trackers go.
  EXPECT_EQ(ChannelTracker(&editor, 0, cam.row).DeleteUnderlying(), 1);
  EXPECT_EQ(scene.TrackerCount(), 0);
}

}  // namespace

namespace {

class TrackerRowsTest : public TrackerNodeTest {};

TEST_F(TrackerRowsTest, TheOwnRowShowsEachFramesStatusColour) {
  const int t = Tracked(0, 10);
  struct Case {
    int frame, flags, expect;
  } cases[] = {
      {1, 7 | kTrkJumped | kTrkAtEdge, 31}, {2, 7 | kTrkAtEdge, 32}, {3, 7, 29}, {4, 3, 30}, {5, 2, 33}, {20, 1, -1}, {21, 0, -1},
  };
  for (const Case& c : cases) scene.SetPos2D(t, c.frame, c.flags, 0, 0, true, 0);
  ChannelTracker node(&editor, t, cam.row);
  for (const Case& c : cases) EXPECT_EQ(node.GetCompositeColor(c.frame), c.expect) << c.frame;
  // Enabled there (the enable track adds bit 2): visited reads as 30.
  scene.SetEnable(t, 20, true);
  EXPECT_EQ(node.GetCompositeColor(20), 30);
}

TEST_F(TrackerRowsTest, PerFrameSolvedKeysHaveTheirRowAndHeldFramesCountNoNormalTrackers) {
  const int t = Tracked(0, 99);
  scene.SetInt(2, A_TRACKER, t, TrkF::SolveState);
  for (int f : {3, 8}) {
    const IndividKey rec{2, 1, 1, 1};
    scene.Set(DT_INDIVIDKEY, &rec, sizeof rec, A_TRACKER, t, TrkF::PerFramePos, f);
  }
  // A leading 1 marks a position that is not a key, so frame 5 gets no entry in the row. The key
  // at 8 is missing there only because the fetch ends at 6.
  const IndividKey interpolated{1, 1, 1, 1};
  scene.Set(DT_INDIVIDKEY, &interpolated, sizeof interpolated, A_TRACKER, t, TrkF::PerFramePos, 5);
  ChannelTracker node(&editor, t, cam.row);
  Tab<ChannelKeyList*> keys;
  node.FetchKeys(0, 6, &keys);
  ASSERT_NE(keys[kTkX], nullptr);
  EXPECT_EQ(std::vector<int>(keys[kTkX]->frames.begin(), keys[kTkX]->frames.end()), std::vector<int>{3});
  FreeKeyLists(&keys);

  // Frames 30 to 60 held: no normal trackers counted there.
  for (int f = 0; f <= 99; ++f) scene.SetInt(f >= 30 && f <= 60 ? 0x100 : 0, A_OBJ, cam.row, ObjF::SoftLocks, f);
  // Without transition frames the hold ends sharply, so frames 29 and 61 count the tracker in
  // full.
  scene.SetInt(0, A_OBJ, cam.row, ObjF::TransitionFrames);
  ActTrackerFork fork(&editor, 0, 0);
  Curves c;
  FetchInto(&fork, 0, 99, &c);
  EXPECT_EQ(c.of[kTfNormal]->values[29], 1);
  EXPECT_EQ(c.of[kTfNormal]->values[40], 0);
  EXPECT_EQ(c.of[kTfNormal]->values[61], 1);
}

}  // namespace
