// Roto splines and their vertices through scripts.
#include <gtest/gtest.h>

#include "roto/access/rotoaccess.h"
#include "script/tests/shotscript.h"

namespace {

class SplineThingTest : public ShotScriptTest {
protected:
  // A box spline on the shot: centre, handle and four corners.
  int Box(double pu, double pv, double qu, double qv) {
    return scene.CreateSpline(0, SplineShape::Box(pu, pv, qu, qv));
  }
  int Splines() { return scene.GetCount(A_SPLINE); }
};

// The enable state is the last word at or before the frame; "isEnableKeyed"
// = 0 removes only the word at the frame, -1 every word.
TEST_F(SplineThingTest, EnableWords) {
  Box(-0.5, -0.5, 0.5, 0.5);
  const int row = Splines() - 1;
  scene.DeleteSplineEnableKeys(row, 0, 8);
  scene.SetSplineEnabled(row, 0, true);
  scene.SetSplineEnabled(row, 30, false);
  const std::string sp = "sp = Shot[1].spline[#Shot[1].spline] ";
  Expect(sp + "frame = 29 a = sp.isEnabled frame = 30 b = sp.isEnabled c = sp.isEnableKeyed frame = 31 "
              "d = sp.isEnableKeyed e = sp.isEnabled frame = -3 f = sp.isEnabled",
         {"1", "0", "1", "0", "0", "0"});
  Expect(sp + "frame = 30 sp.isEnableKeyed = 0 frame = 40 a = sp.isEnabled sp.isEnableKeyed = -1 b = sp.isEnabled",
         {"1", "0"});
}

// "vtx" counts the centre and handle too; past the count is an error;
// "new" appends; "delete" of an outline vertex removes it at once, while
// the centre and handle stay.
TEST_F(SplineThingTest, VertexListAndImmediateDelete) {
  Expect("sp = new Shot[1].spline p = new sp.vtx q = new sp.vtx a = #sp.vtx delete sp.vtx[2] b = #sp.vtx "
         "delete sp.vtx[3] c = #sp.vtx d = sp.vtx[5]",
         {"4", "4", "3", "none"}, "spline vertex index out of range\n");
}

// Positions round-trip through the shot's aspect; "uvRaw" of the centre is
// its "uv", of an outline vertex its stored relative form.
TEST_F(SplineThingTest, VertexPositionsAtTheFrame) {
  Box(-0.5, -0.25, 0.5, 0.25);
  Expect("sp = Shot[1].spline[#Shot[1].spline] v = sp.vtx[3] frame = 4 v.uv = Point(0.2, 0.3) a = v.uv "
         "b = v.isKeyed frame = 5 c = v.isKeyed d = (sp.vtx[1].uv == sp.vtx[1].uvRaw) e = (v.uvRaw == v.uv) "
         "frame = 50 v.isKeyed = 1 f = v.isKeyed g = v.uv frame = 50 v.isKeyed = 0 h = v.isKeyed",
         {"{0.2,0.3}", "1", "0", "1", "0", "1", "{0.2,0.3}", "0"});
}

// The perimeter point wraps around: 0 and 1 are the same point, 1.25 that
// of 0.25; a copy is a new spline with its own name.
TEST_F(SplineThingTest, PerimeterPointsAndClones) {
  Box(-0.5, -0.5, 0.5, 0.5);
  const int before = Splines();
  Expect("sp = Shot[1].spline[#Shot[1].spline] a = (sp.PerimeterUV(0) == sp.PerimeterUV(1)) "
         "b = (sp.PerimeterUV(1.25) == sp.PerimeterUV(0.25)) c = (sp.PerimeterUV(0.5) == sp.PerimeterUV(0)) "
         "k = sp.Clone() d = (k.nm == sp.nm) e = #k.vtx f = sp.Bogus()",
         {"1", "1", "0", "0", "6", "none"}, "Call, but not a function, or no member functions\n");
  EXPECT_EQ(Splines(), before + 1);
}

// The list follows the shot's own spline order; a shot without splines
// counts none.
TEST_F(SplineThingTest, TheShotsSplineList) {
  ASSERT_EQ(scene.NewShot(), 1);
  scene.ResyncShots();
  Expect("a = #Shot[2].spline p = new Shot[2].spline q = new Shot[2].spline b = #Shot[2].spline "
         "c = (p.nm == q.nm) d = (Shot[2].spline[2] == q) e = Shot[2].spline[3]",
         {"0", "2", "0", "1", "none"}, "spline index out of range\n");
}

// Moving a spline to another shot clears its object.
TEST_F(SplineThingTest, ShotAndObject) {
  ASSERT_EQ(scene.NewShot(), 1);
  scene.ResyncShots();
  Expect("sp = new Shot[1].spline sp.obj = Obj[1] a = sp.obj.nm sp.shot = Shot[2] b = sp.obj c = #Shot[2].spline "
         "d = sp.shot.length",
         {"Camera01", "none", "1", "10"});
}

// A locked spline refuses the roto changes without a script error.
TEST_F(SplineThingTest, LockedSplinesKeepTheirVertices) {
  Box(-0.5, -0.5, 0.5, 0.5);
  Expect("sp = Shot[1].spline[#Shot[1].spline] p = sp.vtx[3].uv sp.isDone = 1 sp.vtx[3].uv = Point(0.9, 0.9) "
         "a = (sp.vtx[3].uv == p) b = new sp.vtx c = #sp.vtx",
         {"1", "none", "6"});
}

}  // namespace
