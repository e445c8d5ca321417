// What start-up gives the object transforms: a moving object scaled by a
// coordinate tool or a script takes the hierarchy rig attached to it along.
#include <gtest/gtest.h>

#include "app/appentry.h"
#include "app/tests/apptest.h"
#include "geoh/geohrig.h"
#include "phase/interface/applytransform.h"
#include "scene/types/fields.h"

namespace {

class TransformStartupHooks : public AppSceneTest {
 protected:
  void SetUp() override {
    AppSceneTest::SetUp();
    RegisterWindowClasses();
    InstallAppHooks();
  }
};

TEST_F(TransformStartupHooks, AScaledMovingObjectScalesItsRigsJoints) {
  scene->Begin(QM_BEGIN_TAG);
  const ObjRef moving = scene->NewObject(1);
  const int shot = scene->GetInt(A_OBJ, moving.row, ObjF::Shot);
  const ObjRef joint = CreateGeoHObject(scene.get(), shot, 0, moving, -1, 0);
  Transform pivot{{1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 3}};
  scene->SetGeoHPivot(joint, pivot);
  const Transform identity{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  ApplyTransform(scene.get(), &moving, -1, &identity, kXfWorld, 0, 2.0);
  scene->GetGeoHPivot(joint, &pivot);
  EXPECT_DOUBLE_EQ(pivot.m[9], 2);
  EXPECT_DOUBLE_EQ(pivot.m[10], 4);
  EXPECT_DOUBLE_EQ(pivot.m[11], 6);
  scene->Cancel();
}

}  // namespace
