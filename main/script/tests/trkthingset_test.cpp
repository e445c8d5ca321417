// Writing a tracker's names and calling its member functions from a
// script: the 2-D record at the frame, flags, the lock of a done tracker,
// and the planar helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "scene/types/datatypes.h"
#include "scene/sceneaxs.h"
#include "script/tests/scenescript.h"

namespace {

// Tracker "t" (Trk[1]) of object row 1 on a 1920 x 1080, 20-frame shot,
// tracked at frame 0.
class TrkThingSetTest : public SceneScriptTest {
 protected:
  void SetUp() override {
    SceneScriptTest::SetUp();
    scene.NewObject(1);
    scene.SetShotFrameCount(0, 20);
    scene.SetInt(1920, A_SHOT, 0, ShotF::SavedWidth);
    scene.SetInt(1080, A_SHOT, 0, ShotF::SavedHeight);
    tracker = scene.CreateTracker(1);
    scene.SetString("t", A_TRACKER, tracker, TrkF::Name);
    scene.SetEnable(tracker, 0, true);
    scene.SetPos2D(tracker, 0, 4, 0.25, -0.5, true, 1);
  }
  void Expect(const std::string& script, const std::string& value, const std::string& report = "") {
    auto run = Run(script);
    EXPECT_EQ(Reports(*run), report) << script;
    EXPECT_EQ(Text(*run, "r"), value) << script;
  }
  void TearDown() override {
    ResetLockoutHooks();
    SceneScriptTest::TearDown();
  }
  int tracker = -1;
};

// A tracker a script makes is enabled at no frame: positions written to it
// count once the script enables it. A valid flag or a flag word written
// where it is not enabled is kept as written and reads 0 until the frame
// is enabled; the script runs on with no box, and the error log says it
// once a run, however many such writes the run makes. The same writes on
// the enabled tracker say nothing.
TEST_F(TrkThingSetTest, AScriptMadeTrackersPositions) {
  const char* const kWalk =
      " for (f = 0; f < 5; f++) frame = f t.u = 0.25 * f t.v = -0.5 t.valid = 1 end"
      " frame = 3 r = (t.valid t.u t.v) frame = 5 r = (r t.valid)";
  const struct {
    std::string script;
    const char* value;
    const char* said;  // the log's one line of a write where not enabled, from its start
  } cases[] = {
      {std::string("t = new Obj[2].trk frame = 0 t.isEnabled = 1") + kWalk, "10.75-0.50", ""},
      {std::string("t = Trk[1]") + kWalk, "10.75-0.50", ""},
      // Kept: enabling the frame afterwards shows the record written.
      {"t = new Obj[2].trk frame = 2 t.uv = Point(0.5, 0.25) t.valid = 1 r = t.valid"
       " t.isEnabled = 1 r = (r t.valid t.u t.v)",
       "010.50.25", "valid set at frame 2 of "},
      {"t = new Obj[2].trk frame = 4 t.outcome = 4 r = t.valid t.isEnabled = 1 r = (r t.valid)", "01",
       "outcome set at frame 4 of "},
      // A tracker's words copied over a range where the copy is not enabled:
      // every frame written, said once.
      {"s = Trk[1] t = new Obj[2].trk for (f = 0; f < 5; f++) frame = f t.uv = Point(f, 0) t.valid = 1"
       " t.outcome = 4 end frame = 0 t.isEnabled = 1 frame = 3 r = (f t.valid t.u)",
       "513", "valid set at frame 0 of "},
      // Clearing the flag, or a position without it, asks nothing.
      {"t = new Obj[2].trk frame = 2 t.valid = 0 t.u = 0.5 r = (t.valid t.u)", "00.5", ""},
  };
  for (const auto& c : cases) {
    ScriptFolder folder;
    const std::string path = folder.dir + "/errors.txt";
    ErrorLog log;
    ErrorLog::InitAt(&log, path.c_str(), false);
    ErrorLog* saved = TheErrorLog;
    TheErrorLog = &log;
    Expect(c.script, c.value, "");
    ErrorLog::Flush(&log);
    TheErrorLog = saved;
    const std::string logged = ScriptFolder::Read(path);
    int said = 0;
    for (size_t at = 0; (at = logged.find("where the tracker is not enabled", at)) != std::string::npos; ++at) ++said;
    EXPECT_EQ(said, *c.said ? 1 : 0) << c.script << "\n" << logged;
    if (*c.said) EXPECT_NE(logged.find(c.said), std::string::npos) << logged;
  }
}

std::vector<std::string> posted;

TEST_F(TrkThingSetTest, WritesReadBack) {
  const struct {
    const char* script;
    const char* value;
  } cases[] = {
      // Pixel coordinates are of pixel centres: (959.5, 539.5) is the middle.
      {"frame = 3 Trk[1].coordinates = Point(959.5, 539.5) r = (Trk[1].u Trk[1].v Trk[1].coordinates)",
       "00{959.5,539.5}"},
      {"frame = 3 Trk[1].coordinates = Point(-0.5, -0.5) r = Trk[1].uv", "{-1,-1}"},
      {"frame = 2 Trk[1].uv = Point(0.5, 0.25) Trk[1].valid = 1 r = (Trk[1].valid Trk[1].uv)", "1{0.5,0.25}"},
      {"frame = 0 Trk[1].valid = 0 r = (Trk[1].valid Trk[1].u)", "00.25"},
      {"frame = 0 Trk[1].fom = 0.5 r = (Trk[1].fom Trk[1].u)", "0.50.25"},
      // y and z change places in the Y-up modes; the stored word keeps the
      // other bits.
      {"Scene.axisMode = 1 Trk[1].pegged = 1 Trk[1].axisAdjLock = 4 r = (Trk[1].axisLock Trk[1].pegged Trk[1].axisAdjLock)",
       "214"},
      {"Trk[1].axisAdjLock = 4 r = Trk[1].axisLock", "4"},
      {"axisMode = 1 Trk[1].ovec = Vector(1, 3, -2) axisMode = 0 r = Trk[1].ovec", "{1,2,3}"},
      {"frame = 4 Trk[1].mvec = Vector(1, 2, 3) r = (Trk[1].mvalid Trk[1].mvec) Trk[1].mvalid = 0 r = (r Trk[1].mvalid)",
       "2{1,2,3}0"},
      {"frame = 4 Trk[1].mvec = Vector(1, 2, 3) Trk[1].MClear() r = Trk[1].mlength", "0"},
      {"frame = 5 Trk[1].illumColor = 255 r = Trk[1].illumination", "{1,0,0}"},
      {"Trk[1].isFar = 1 r = Trk[1].isFar", "1"},
      {"Trk[1].target = 5 r = Trk[1].target", "none"},
      {"frame = 6 Trk[1].key = Point(0.1, 0.2) r = Trk[1].isKeyed Trk[1].isKeyed = 0 r = (r Trk[1].isKeyed)", "10"},
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    Expect(c.script, c.value);
  }
}

// A done tracker refuses what goes through the accessor, with the lock
// text and no script error; the run goes on.
TEST_F(TrkThingSetTest, ADoneTrackerKeepsItsTrack) {
  scene.SetInt(1, A_TRACKER, tracker, TrkF::IsDone);
  posted.clear();
  SetLockoutHooks(LockoutHooks{[] { return 100.0; }, [] {}, [](QilI*, const char* text) { posted.emplace_back(text); }});
  auto run = Run("frame = 0 Trk[1].valid = 0 Trk[1].uv = Point(0, 0) r = (Trk[1].valid Trk[1].u)");
  EXPECT_EQ(Reports(*run), "");
  EXPECT_EQ(Text(*run, "r"), "10.25");
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0], "Trying to change something that is locked!");
  // A locked table row is dropped without the text; the direct writes are
  // not refused.
  posted.clear();
  Expect("Trk[1].kind = 2 Trk[1].isFar = 1 r = (Trk[1].kind Trk[1].isFar)", "01");
  EXPECT_TRUE(posted.empty());
}

TEST_F(TrkThingSetTest, PerFrameWritesStayInTheShot) {
  const int before = scene.GetSafeCount(A_TRACKER, tracker, TrkF::Track);
  Expect("r = 1 frame = 100000 Trk[1].uv = Point(0, 0)", "1", "frame outside the shot\n");
  Expect("r = 1 frame = 100000 Trk[1].mvec = Vector(0, 0, 0)", "1", "frame outside the shot\n");
  EXPECT_EQ(scene.GetSafeCount(A_TRACKER, tracker, TrkF::Track), before);
  EXPECT_LE(scene.GetSafeCount(A_TRACKER, tracker, TrkF::PerFramePos), 20);
}

TEST_F(TrkThingSetTest, MemberCallsAndTheirRefusals) {
  scene.CreateTracker(1);
  const struct {
    const char* script;
    const char* value;
    const char* report;
  } cases[] = {
      {"r = 1 Trk[1].Run(1)", "1", "Call, but not a function, or no member functions\n"},
      {"r = 1 Trk[1].CombineFrom(Trk[1])", "1", "a tracker cannot be combined with itself\n"},
      {"r = 1 Trk[1].CombineFrom(3)", "1", "Call, but not a function, or no member functions\n"},
      {"r = 1 Trk[1].SetPlanarKey(3)", "1", "Call, but not a function, or no member functions\n"},
      {"r = 1 Trk[1].ConstrainCorners([Point(0, 0), Point(1, 0), Point(0, 1)], 40, 1, 1)", "1",
       "First arg must have 4 corners\n"},
      {"r = 1 Trk[1].ConstrainCorners([Point(0, 0), Point(1, 0), 3, Point(1, 1)], 40, 1, 1)", "1",
       "Corner(1st) arg must contain 4 Points\n"},
      {"r = 1 Trk[1].ConstrainCorners(5, 40, 1, 1)", "1", "Call, but not a function, or no member functions\n"},
      {"r = 1 Trk[1].ClearIllumination(1, 2)", "1", ""},
      {"Trk[1].isZWTrun = 0 Trk[1].RunZWT() r = Trk[1].mlength", "0", ""},
      {"n = #Trk c = Trk[1].Clone() r = ((#Trk - n) (c.obj == Obj[2]) (c.nm == \"tClone\") (#Obj[2].trk))", "1113", ""},
  };
  for (const auto& c : cases) Expect(c.script, c.value, c.report);
}

// The bilinear map of the four corner records (TL, TR, BL, BR).
TEST_F(TrkThingSetTest, PlanarInterpolateBlendsTheCorners) {
  const Vector corners[4] = {{-0.5, -0.4, 1}, {0.5, -0.5, 1}, {-0.6, 0.5, 1}, {0.4, 0.7, 1}};
  for (int c = 0; c < 4; ++c)
    scene.Set(DT_VECTOR, &corners[c], sizeof corners[c], A_TRACKER, tracker, TrkF::PlanarCorners + c, 3);
  const struct {
    const char* st;
    double u, v;
  } cases[] = {{"0, 0", -0.5, -0.4}, {"1, 0", 0.5, -0.5}, {"1, 1", 0.4, 0.7}, {"0.5, 0.5", -0.05, 0.075}};
  for (const auto& c : cases) {
    auto run = Run(std::string("frame = 3 r = Trk[1].PlanarInterpolate(Point(") + c.st + "))");
    EXPECT_EQ(Reports(*run), "");
    double p[2] = {NAN, NAN};
    run->interp.GetGlobal("r")->Evaluate()->GetComponents(p);
    EXPECT_NEAR(p[0], c.u, 1e-12) << c.st;
    EXPECT_NEAR(p[1], c.v, 1e-12) << c.st;
  }
}

std::string searched;

// Run tracks the one frame the script is at, through the tracker's search,
// and answers that frame's flags; the track then reads valid there.
TEST_F(TrkThingSetTest, RunTracksTheScriptsFrame) {
  const TrackerSearchHooks saved = TheTrackerSearch;
  searched.clear();
  TheTrackerSearch.trackFrame = [](QilI* s, int t, int f, int*, TrackFrameInfo*, int) {
    searched += std::to_string(t) + "@" + std::to_string(f) + ";";
    s->SetPos2D(t, f, kTrkValid | 1, 0.1, 0.2, false, 0.9);
    return s->GetKeyFlags(t, f);
  };
  for (int f = 1; f <= 9; ++f) scene.SetPos2D(tracker, f, kTrkValid | 1, 0.25, -0.5, true, 1);
  auto run = Run("frame = 10 r = Trk[1].Run() r = (r Trk[1].valid Trk[1].uv)");
  TheTrackerSearch = saved;
  EXPECT_EQ(Reports(*run), "");
  EXPECT_EQ(searched, "0@10;");
  // The flags as the track reads them: valid, tracked and enabled.
  EXPECT_EQ(Text(*run, "r"), std::to_string(scene.GetKeyFlags(tracker, 10)) + "1{0.1,0.2}");
  EXPECT_EQ(scene.GetKeyFlags(tracker, 10) & kTrkValid, kTrkValid);
  // Outside the shot nothing is searched.
  searched.clear();
  TheTrackerSearch.trackFrame = [](QilI*, int, int, int*, TrackFrameInfo*, int) {
    searched += "called";
    return 0;
  };
  Expect("r = 1 frame = 500 Trk[1].Run()", "1", "frame outside the shot\n");
  TheTrackerSearch = saved;
  EXPECT_EQ(searched, "");
}

// "isSel" leaves the tracker the only selected one of the current object;
// "isSelected" adds it.
TEST_F(TrkThingSetTest, SelectionAloneOrAdded) {
  scene.CreateTracker(1);
  scene.activeObject = ObjRef{1};
  Expect("Trk[2].isSelected = 1 Trk[1].isSelected = 1 r = (Trk[1].isSel Trk[2].isSel)", "11");
  Expect("Trk[1].isSel = 1 r = (Trk[1].isSel Trk[2].isSel)", "10");
  Expect("Trk[1].isSel = 0 r = (Trk[1].isSel Trk[2].isSel)", "00");
}

// The corner turns: a half turn puts the bottom-right corner top-left, a
// quarter turn each way cancels, and a done tracker keeps its corners.
TEST_F(TrkThingSetTest, PlanarCornersTurn) {
  const Vector corners[4] = {{-0.5, -0.4, 1}, {0.5, -0.5, 1}, {-0.6, 0.5, 1}, {0.4, 0.7, 1}};
  for (int c = 0; c < 4; ++c)
    scene.Set(DT_VECTOR, &corners[c], sizeof corners[c], A_TRACKER, tracker, TrkF::PlanarCorners + c, 3);
  const char* tl = "frame = 3 r = Trk[1].PlanarInterpolate(Point(0, 0))";
  Expect("Trk[1].SpinPlanarCCW() Trk[1].SpinPlanarCW()", "none");
  Expect(tl, "{-0.5,-0.4}");
  Expect("Trk[1].SpinPlanarRev()", "none");
  Expect(tl, "{0.4,0.7}");
  Expect("Trk[1].SpinPlanarCW() Trk[1].SpinPlanarCW()", "none");
  Expect(tl, "{-0.5,-0.4}");
  scene.SetInt(1, A_TRACKER, tracker, TrkF::IsDone);
  Expect("Trk[1].SpinPlanarRev()", "none");
  Expect(tl, "{-0.5,-0.4}");
}

// A hand-animated span is derived from its keys (a spline joined to the
// track outside it): after "HandInterpolate" the frame between two keys
// holds a position.
TEST_F(TrkThingSetTest, HandInterpolateDerivesTheSpan) {
  Run("frame = 2 Trk[1].key = Point(0, 0) frame = 6 Trk[1].key = Point(0.4, 0.2) frame = 2 Trk[1].handAnimated = 1 "
      "frame = 7 Trk[1].handAnimated = 0");
  Expect("frame = 4 r = Trk[1].valid", "0");
  Expect("frame = 4 r = 1 Trk[1].HandInterpolate(-1) r = ((Trk[1].u > 0) (Trk[1].u < 0.4) Trk[1].valid)", "111");
  Expect("r = 1 Trk[1].HandInterpolate(Point(0, 0))", "1", "Call, but not a function, or no member functions\n");
}

}  // namespace
