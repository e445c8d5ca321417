// A shot's live preprocessor settings and its saved prep sets through
// scripts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/prepsets.h"
#include "script/sceneservices.h"
#include "script/tests/shotscript.h"

namespace {

using PrepSetThingTest = ShotScriptTest;

// "new" saves the live settings as the only active set; the list finds a
// name in the lower row first; the unique id reads as decimal text.
TEST_F(PrepSetThingTest, NewSetsAndTheirNames) {
  Expect("s = Shot[1].preset a = #s p = new s b = p.nm c = p.active d = p.affects e = #s "
         "q = new s q.nm = \"ChangeMyName!\" q.kind = 4 f = p.active g = q.active h = s[\"ChangeMyName!\"].kind "
         "i = typeof(p.uniqueID) j = s[\"missing\"]",
         {"0", "ChangeMyName!", "1", "-1", "1", "0", "1", "0", "String", "none"});
  Expect("a = Shot[1].preset[3]", {"none"}, "object index out of range\n");
}

// Activating a set that carries only the colour group copies its colour
// and leaves the lens settings as they were.
TEST_F(PrepSetThingTest, ActivateCopiesOnlyTheSetsGroups) {
  Expect("l = Shot[1].live l.color = 2 l.distort = 0.1 p = new Shot[1].preset p.affects = 2 p.Deactivate() "
         "l.color = 0.5 l.distort = 0.3 p.Activate() a = l.color b = l.distort c = p.active",
         {"2", "0.3", "1"});
}

// Deactivate leaves the set as it was; Disconnect first stores the live
// settings into it.
TEST_F(PrepSetThingTest, DeactivateAndDisconnect) {
  Expect("l = Shot[1].live l.color = 2 p = new Shot[1].preset l.color = 3 p.Deactivate() a = p.color "
         "b = p.active p.Activate() l.color = 4 l.Disconnect() c = p.color d = p.active",
         {"2", "0", "4", "0"});
}

// The live set's shot cannot change; "delete" of the live settings is
// refused; a saved set waits in the pending deletes.
TEST_F(PrepSetThingTest, TheLiveSettingsStayWithTheirShot) {
  ASSERT_EQ(scene.NewShot(), 1);
  scene.ResyncShots();
  Expect("l = Shot[1].live l.shot = Shot[1] a = l.shot.nm l.shot = Shot[2]", {""},
         "can't change the live preset's shot\nCan't assign to this object\n");
  Expect("p = new Shot[1].preset p.willDelete = 1 a = p.willDelete", {"1"});
}

std::vector<int> gLensTypeRecords;

// A change of the pre-lens type is bracketed for the preprocessor window's
// undo records; writing the same type records nothing.
TEST_F(PrepSetThingTest, LensTypeChangesAreBracketed) {
  const SceneScriptServices saved = TheSceneScriptServices();
  SceneScriptServices services = saved;
  services.prepLensTypeChange = [](QilI*, int after) { gLensTypeRecords.push_back(after); };
  InstallSceneScriptServices(services);
  gLensTypeRecords.clear();
  Expect("l = Shot[1].live l.lenstype = 3 a = l.lensType l.lensType = 3", {"3"});
  InstallSceneScriptServices(saved);
  EXPECT_EQ(gLensTypeRecords, (std::vector<int>{0, 1}));
}

// The fisheye types always count as distorting, even at their neutral values.
TEST_F(PrepSetThingTest, LensDistortionFollowsTheType) {
  Expect("l = Shot[1].live a = l.lensHasDistortion l.lenstype = 9 b = l.lensHasDistortion c = l.lensAtDefaults",
         {"0", "1", "1"});
}

// Pre-lens parameter numbers are bounded by the type's parameter count: a
// larger number would read the channel of another setting (the 129th is
// the original preset id) and the name and default tables past their ends.
TEST_F(PrepSetThingTest, LensParameterNumbersAreBounded) {
  struct Case {
    const char* call;
    const char* report;
  } cases[] = {
      {"a = l.LensParam(129)", "Bad parameter number\n"},
      {"a = l.LensParam(24)", "Bad parameter number\n"},
      {"a = l.LensParam(0)", "Bad parameter number\n"},
      {"a = l.LensParamDefault(129)", "Bad parameter number\n"},
      {"a = l.LensParamName(24)", "Bad parameter number\n"},
      {"a = l.LensSetParam(129, 5)", "Bad parameter number\n"},
      {"a = l.LensParamNumKeys(23)", ""},
  };
  for (const Case& c : cases) {
    auto run = Run(std::string("l = Shot[1].live l.lenstype = 3 ") + c.call);
    EXPECT_EQ(Reports(*run), c.report) << c.call;
  }
  Expect("l = Shot[1].live l.lenstype = 3 a = l.LensNParam() b = l.lensparam129 l.lensparam129 = 7 "
         "c = l.originalPresetID l.LensSetParam(2, 0.25) d = l.lensparam2 e = l.LensParamIsKeyed(2) "
         "f = l.lenstypeName",
         {"23", "none", "none", "0.25", "1", "Anamorphic 6th-order"});
  Expect("a = Shot[1].originalPresetID", {"0"});
  Expect("l = Shot[1].live l.lensPresetName = \"no such lens\" a = l.lensNomFOV b = l.lensNomBPW c = l.isImageMap "
         "d = l.inMillimeters",
         {"0", "0", "0", "0"});
}

// A rescale multiplies every key of every scaled parameter: a factor that
// is not a positive number would leave them NaN, infinite or zero for good.
TEST_F(PrepSetThingTest, LensRescaleRefusesFactorsThatWouldLoseTheParameters) {
  Expect("l = Shot[1].live l.lenstype = 3 l.LensSetParam(2, 0.25) l.LensRescale(2) a = l.lensparam2",
         {"1"});
  for (const char* factor : {"5 % 0", "1 / 0", "0", "-2"}) {
    Expect(std::string("l = Shot[1].live l.lenstype = 3 l.LensSetParam(2, 0.25) a = 1 l.LensRescale(") + factor + ")",
           {"1"}, "LensRescale needs a positive factor\n");
    Expect("a = Shot[1].live.lensparam2", {"0.25"});
  }
}

}  // namespace

namespace {

// Without any correction the warp leaves points where they are, and the
// source fills the whole output.
TEST_F(PrepSetThingTest, TheWarpOfNeutralSettings) {
  Expect("l = Shot[1].live a = l.WarpPt(7, Point(0.25, -0.5)) b = l.FilledScale() i = l.FilledInner() "
         "c = i[\"min\"] d = i[\"max\"] o = l.FilledOuter() e = o[\"max\"] f = l.WarpPt(\"7\", Point(0, 0))",
         {"{0.25,-0.5}", "1", "{-1,-1}", "{1,1}", "{1,1}", "none"},
         "Call, but not a function, or no member functions\n");
}

// The stabiliser's final rotation in degrees: each hand adjustment is
// undone by a turn about its own axis.
TEST_F(PrepSetThingTest, StabilizeFinalIsTheAppliedRotation) {
  Expect("l = Shot[1].live a = l.stabilizeFinal l.adjustRotation = 10 b = l.stabilizeFinal l.adjustRotation = 0 "
         "l.adjustMotion = Point(5, 0) c = l.stabilizeFinal l.adjustMotion = Point(0, 3) d = l.stabilizeFinal",
         {"{0,0,0}", "{0,0,-10}", "{-5,0,0}", "{0,-3,0}"});
}

}  // namespace
