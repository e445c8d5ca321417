// The scene object's "AprilTagDetector": families numbered from 1, any
// other number the Standard41h12 family.
#include <gtest/gtest.h>

#include <string>

#include "script/aprilthing.h"
#include "script/tests/scenescript.h"
#include "script/trainingdata.h"

namespace {

class AprilMakerTest : public SceneScriptTest {};

TEST_F(AprilMakerTest, FamiliesAreNumberedFromOne) {
  InstallAprilDetectorMaker(NewAprilDetectorThing);
  // -2e10 lies outside the range of int, so the choice of family has to cope with numbers a plain
  // conversion could not hold.
  const struct {
    const char* number;
    const char* family;
  } cases[] = {{"1", "tag16h5"},          {"3", "tag36h11"}, {"7", "tagStandard41h12"}, {"8", "tagStandard52h13"},
               {"0", "tagStandard41h12"}, {"9", "tagStandard41h12"}, {"-2e10", "tagStandard41h12"}};
  for (const auto& c : cases) {
    auto run = Run(std::string("d = Scene.AprilTagDetector(") + c.number + ") r = (typeof(d) \" \" d.familyName)");
    EXPECT_EQ(Reports(*run), "") << c.number;
    EXPECT_EQ(Text(*run, "r"), std::string("QilAprilTagDetector ") + c.family) << c.number;
  }
  // With no maker installed the call yields none; r starts as 1 to show that the assignment still
  // ran. This also leaves no maker behind for later tests.
  InstallAprilDetectorMaker(nullptr);
  EXPECT_EQ(Text(*Run("r = 1 r = Scene.AprilTagDetector(1)"), "r"), "none");
}

}  // namespace
