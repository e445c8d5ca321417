// Spline names: new splines take the smallest free number, and an alpha
// file's name gives its layer's.
#include "roto/access/splinename.h"
#include "roto/access/rotoaccess.h"

#include <gtest/gtest.h>

#include <string>

#include "camview/tests/camtest.h"

namespace {

class SplineNameTest : public CamTest {
 protected:
  std::string NameOf(int sp) {
    Str s;
    scene.GetString(&s, A_SPLINE, sp, SplF::Name);
    return s.Text();
  }
};

TEST_F(SplineNameTest, NewSplinesTakeTheSmallestFreeNumber) {
  const int first = scene.GetSafeCount(A_SPLINE);  // the camera's own spline may be there
  const int a = scene.CreateSpline(0, SplineShape::Plain()), b = scene.CreateSpline(0, SplineShape::Plain());
  const std::string na = NameOf(a), nb = NameOf(b);
  EXPECT_EQ(na, "Spline" + std::to_string(first + 1));
  EXPECT_EQ(nb, "Spline" + std::to_string(first + 2));
  scene.DeleteSpline(a);
  EXPECT_EQ(NameOf(scene.CreateSpline(0, SplineShape::Plain())), na);
  // Unforced, a free base is itself; a taken one gets a number.
  EXPECT_EQ(std::string(MakeUniqueSplineName(&scene, "Garbage", false).Text()), "Garbage");
  EXPECT_EQ(std::string(MakeUniqueSplineName(&scene, nb.c_str(), false).Text()), nb + "1");
}

TEST(AlphaLayerName, FromTheFileName) {
  const struct {
    const char* path;
    const char* name;
  } cases[] = {
      {"/shots/a/matte_0001.png", "matte_"},
      {"C:\\shots\\matte_0001.png", "matte_"},
      {"C:matte_0001.png", "matte_"},
      {"plate.0001", "plate."},
      {"0042.png", "Alpha"},
      {"", "Alpha"},
      {"a_very_long_layer_name_here.tif", "a_very_long_lay"},
      {"shot.v2.exr", "shot.v"},
      {"noext", "noext"},
  };
  for (const auto& c : cases) EXPECT_EQ(std::string(AlphaLayerName(c.path).Text()), c.name) << c.path;
}

}  // namespace
