// The zoom squash's vertical scale at a frame, from the object's reference
// field of view, its slope and the frame's field of view.
#include "scene/vertscale.h"

#include <gtest/gtest.h>

#include <cmath>

#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"

namespace {

constexpr double kPi = 3.141592653589793;

TEST(VertScale, FollowsTheFieldOfViewAndGivesOneWithoutAFiniteScale) {
  QilI scene(1);
  NewScene(&scene);
  scene.mondoDepth++;  // written outside a hold
  struct Case {
    double reference, slope, fov, scale;
  };
  const Case cases[] = {
      {kPi / 3, 0.5, kPi / 3, 1},                                   // at the reference
      {kPi / 3, 0.5, kPi / 2, 0.5 + 0.5 * std::tan(kPi / 6)},       // 0.788675...
      {kPi / 3, 0.5, kPi - 1e-9, 0.5},                              // wide: the slope
      {kPi / 3, 0.5, kPi / 6, 0.5 + 0.5 * std::tan(kPi / 6) / std::tan(kPi / 12)},
      {kPi / 3, 1, 0.2, 1},                                         // slope 1: no squash
      {0, 0.5, kPi / 2, 1},                                         // no reference
      {kPi / 3, 0.5, 0, 1},                                         // no field of view
  };
  for (const Case& c : cases) {
    ObjRef o = scene.NewObject(1);
    scene.SetDouble(c.reference, A_OBJ, o.row, ObjF::ZoomSquashFov);
    scene.SetDouble(c.slope, A_OBJ, o.row, ObjF::ZoomSquashSlope);
    scene.SetObjFOV(o, 0, 1, c.fov);
    EXPECT_NEAR(GetObjectVertScale(&scene, o, 0), c.scale, 1e-9) << c.reference << " " << c.slope << " " << c.fov;
  }
  scene.mondoDepth--;
}

}  // namespace
