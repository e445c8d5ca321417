// Curves from scripts: the on/off track at the frame, control points keyed
// at the frame, the spline, copies and the refusals.
#include <gtest/gtest.h>

#include <string>

#include "curves/access/flexaxs.h"
#include "script/tests/scenescript.h"

namespace {

// Drives curves through short scripts and checks them from both sides: the script's global r and
// error reports, and the keys read straight from the scene. Scripts count curves and points from 1
// while the scene's calls count from 0, so Curve[1] is curve 0. A script picks its frame by
// setting the global frame. Every Expect in a test works on the same scene, so later scripts see
// what earlier ones changed.
class CurveThingTest : public SceneScriptTest {
protected:
  // A curve with its points keyed at `frame`.
  int KeyedCurve(const std::vector<Point>& points, int frame) {
    const int c = scene.NewCurve(-1);
    const RotoKey none{0, 0, 0};
    for (size_t i = 0; i < points.size(); ++i) {
      // Each point gets its own key list, begun with one zero key, before the position is set at
      // the wanted frame.
      scene.NewList(DT_ROTOKEY, &none, sizeof none, A_CURVEVTX, c, static_cast<int>(i));
      scene.SetCurvePoint(c, static_cast<int>(i), frame, points[i].x, points[i].y, true);
    }
    return c;
  }
  RotoKey Key(int curve, int cp, int frame) {
    RotoKey k{};
    scene.Get(DT_ROTOKEY, &k, sizeof k, A_CURVEVTX, curve, cp, frame);
    return k;
  }
  // Without a report argument the script must run without errors. Scripts that should be refused
  // often set r = 1 first, so an unchanged r shows that the statement did nothing.
  void Expect(const std::string& script, const std::string& value, const std::string& report = "") {
    auto run = Run(script);
    EXPECT_EQ(Reports(*run), report) << script;
    EXPECT_EQ(Text(*run, "r"), value) << script;
  }
};

TEST_F(CurveThingTest, TheEnableTrackAtTheFrame) {
  const int c = scene.NewCurve(-1);
  scene.SetCurveEnabled(c, 10, false);
  // The 13 digits are frames -1 to 11: 0 before the shot, 1 for frames 0 to 9, and 0 from the key
  // at 10 on.
  Expect("r = \"\" for (frame = -1; frame <= 11; frame++) r = (r Curve[1].isEnabled) end", "0111111111100");
  // Frames 3 to 10 read 1 1, then 0 0 0 for 5 to 7, then 1 1 for 8 and 9. Frame 10 is still 0, as
  // the earlier key there is kept.
  Expect("frame = 5 Curve[1].isEnabled = 0 frame = 8 Curve[1].isEnabled = 1 "
         "r = \"\" for (frame = 3; frame <= 10; frame++) r = (r Curve[1].isEnabled) end",
         "11000110");
  Expect("r = 1 frame = -2 Curve[1].isEnabled = 0", "1", "frame outside the shot\nCan't assign to this object\n");
}

TEST_F(CurveThingTest, ControlPointsAtTheFrame) {
  const int c = KeyedCurve({{0.5f, -0.25f}}, 3);
  // A key at frame 3 needs entries for frames 0 to 3, hence four.
  ASSERT_EQ(scene.GetSafeCount(A_CURVEVTX, c, 0), 4);
  const struct {
    const char* script;
    const char* value;
  } cases[] = {
      {"frame = 50 r = (Curve[1].cp[1].pt Curve[1].cp[1].isKeyed)", "{0.5,-0.25}0"},
      {"frame = 3 r = ((Curve[1].cp[1].curve == Curve[1]) #Curve[1].cp Curve[1].cp[1].isKeyed)", "111"},
      {"frame = -1 r = (Curve[1].cp[1].pt Curve[1].cp[1].isKeyed)", "0"},
  };
  // Past the last key the point holds its position but isn't keyed. Before frame 0 it has no
  // position at all, so only the 0 of isKeyed is left.
  for (const auto& c : cases) Expect(c.script, c.value);
  Expect("r = 1 Curve[1].cp[1].pt = 5", "1", "trying to assign non-point to CP\nCan't assign to this object\n");
  Expect("r = 1 r = Curve[1].cp[2]", "none", "object index out of range\n");
}

TEST_F(CurveThingTest, KeyingPastTheListPadsItThenRederives) {
  const int c = KeyedCurve({{0, 0}}, 3);
  Expect("frame = 7 Curve[1].cp[1].pt = Point(0.4, 0.8) r = Curve[1].cp[1].isKeyed", "1");
  ASSERT_EQ(scene.GetSafeCount(A_CURVEVTX, c, 0), 8);
  EXPECT_EQ(Key(c, 0, 5).isKey, 0);
  // Frame 5 is halfway from frame 3 to frame 7, so x is half of 0.4.
  EXPECT_NEAR(Key(c, 0, 5).x, 0.2, 1e-6);  // between the keys of frames 3 and 7
  EXPECT_FLOAT_EQ(Key(c, 0, 7).y, 0.8f);
  // Clearing a key past the end changes nothing; inside it re-derives.
  Expect("frame = 20 Curve[1].cp[1].isKeyed = 0 r = #Curve[1].cp", "1");
  EXPECT_EQ(scene.GetSafeCount(A_CURVEVTX, c, 0), 8);
  // With the key at 7 cleared only the one at frame 3 is left, and its {0,0} holds at frame 7.
  Expect("frame = 7 Curve[1].cp[1].isKeyed = 0 r = Curve[1].cp[1].pt", "{0,0}");
}

TEST_F(CurveThingTest, NewCurvesAndPoints) {
  Expect("c = new Curve r = (c.flex \" \" c.nm \" \" #c.cp)", " Curve1 0");
  // Making a new object from a curve's cp list adds a point to that curve, here the one the script
  // before created.
  Expect("l = Curve[1].cp p = new l frame = 2 p.pt = Point(1, 2) r = (#Curve[1].cp Curve[1].cp[1].pt)", "1{1,2}");
  const int f = scene.NewFlex();
  Expect("Curve[1].flex = Flex[1] r = ((Curve[1].flex == Flex[1]) #Flex[1].curve)", "11");
  EXPECT_EQ(scene.GetInt(A_CURVE, 0, CurveF::Flex), f);
  Expect("r = 1 Curve[1].obj = Obj[1]", "1", "No such attribute\nCan't assign to this object\n");
  Expect("r = 1 Curve[1].flex = Obj[1]", "1", "No such attribute\nCan't assign to this object\n");
}

TEST_F(CurveThingTest, ACloneCopiesPointsAndKeys) {
  // An empty curve goes first so that the cloned one isn't at index 0, where mixed-up indices
  // would go unseen.
  scene.NewCurve(-1);
  const int c = KeyedCurve({{0, 0}, {0.5, 0.5}, {1, 0}}, 2);
  ASSERT_EQ(c, 1);
  // The text reads as 1 for differing IDs, the name Curve2_1, 3 points, the second point, and 1
  // for the third point's key at frame 2.
  Expect("k = Curve[\"Curve2\"].Clone() frame = 2 r = ((k.uniqueID != Curve[2].uniqueID) k.nm #k.cp k.cp[2].pt k.cp[3].isKeyed)",
         "1Curve2_13{0.5,0.5}1");
  // The point table must have grown by an entry for the clone too.
  EXPECT_EQ(scene.GetSafeCount(A_CURVE), scene.GetSafeCount(A_CURVEVTX));
}

TEST_F(CurveThingTest, TheSplineAtTheFrame) {
  KeyedCurve({{0, 0}, {1, 0.5}}, 0);
  // Halfway gives the middle of the two points, and parameters beyond either end stop at the end
  // points.
  Expect("frame = 4 r = (Curve[1].Pt(0.5) Curve[1].Pt(-3) Curve[1].Pt(9))", "{0.5,0.25}{0,0}{1,0.5}");
  Expect("r = 1 Curve[1].Pt(1, 2)", "1", "Call, but not a function, or no member functions\n");
}

}  // namespace
