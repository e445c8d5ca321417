// Our FBX exports read back by our FBX import: cameras, their fields of
// view and GeoH pairs of moving objects land where the scene had them, in
// every rotation order and file version.
#include <gtest/gtest.h>

#include <cmath>

#include "core/folders.h"
#include "interchange/filmimp.h"
#include "interchange/tests/filmboxfixture.h"
#include "scene/master.h"

namespace {

Transform Turn(int axis, double deg) {
  const double a = deg * kPi / 180, c = std::cos(a), s = std::sin(a);
  Transform t{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  const int i = (axis + 1) % 3, j = (axis + 2) % 3;
  t.m[3 * i + i] = c;
  t.m[3 * i + j] = s;
  t.m[3 * j + i] = -s;
  t.m[3 * j + j] = c;
  return t;
}
Transform Mul(const Transform& a, const Transform& b) {
  Transform out;
  XformMul(&out, &a, &b);
  return out;
}
Transform Posed(const Transform& r, double x, double y, double z) {
  Transform t = r;
  t.m[9] = x;
  t.m[10] = y;
  t.m[11] = z;
  return t;
}

using FbxRoundTrip = FilmboxTest;

TEST_F(FbxRoundTrip, ExportsReadBackWithTheirPoses) {
  SetShot(0, 0, 9, 24.0);
  auto camPose = [](int f) {
    return Posed(Mul(Mul(Turn(0, 80 + 2.0 * f), Turn(1, 5.0 * f - 20)), Turn(2, 30 + 17.0 * f)), f, -2,
                 1.5 + 0.1 * f);
  };
  auto parentPose = [](int f) { return Posed(Turn(2, 7.0 * f), 3, f, 0); };
  auto childPose = [](int f) { return Posed(Mul(Turn(0, 4.0 * f), Turn(1, 20)), -f, 0, 2); };
  ObjRef parent = scene.NewObject(1), child = scene.NewObject(1);
  scene.SetString("Parent", A_OBJ, parent.row, ObjF::Name);
  scene.SetString("Child", A_OBJ, child.row, ObjF::Name);
  int64_t id = 0;
  scene.Get(DT_LONG, &id, sizeof id, A_OBJ, parent.row, ObjF::UniqueId);
  scene.Set(DT_LONG, &id, sizeof id, A_OBJ, child.row, ObjF::GeoHParent);
  for (int f = 0; f <= 9; ++f) {
    SetPose(cam, f, camPose(f));
    SetPose(parent, f, parentPose(f));
    SetPose(child, f, childPose(f));
    scene.SetObjFOV(cam, f, 1, kPi / 3 + 0.01 * f);
  }
  char* savedLogs = LogsFolder;
  LogsFolder = strdup(dir.c_str());
  for (const char* options : {"$0;R", "$1;R", "$2;R", "$3;R", "$FBX201400;V", "$FBX201800;V"}) {
    SCOPED_TRACE(options);
    const std::string path = Export(options);
    QilI other(1);
    NewScene(&other);
    other.mondoDepth++;
    ASSERT_EQ(ImportFbx(&other, path.c_str(), "$35;w"), 1);
    ASSERT_EQ(other.GetSafeCount(A_OBJ), 4);  // the new scene's camera and the three read
    auto Seed = [&](int row, int f) {
      OldTransformKey k{};
      other.GetObjPose(ObjRef{row}, f, &k, kPathSeed);
      return k.xform;
    };
    const int shot = other.GetInt(A_OBJ, 1, ObjF::Shot);
    EXPECT_EQ(other.GetInt(A_SHOT, shot, ShotF::Start), 0);
    EXPECT_EQ(other.GetInt(A_SHOT, shot, ShotF::Stop), 9);
    for (int f = 0; f <= 9; ++f) {
      const Transform want[3] = {camPose(f), parentPose(f), childPose(f)};
      for (int o = 0; o < 3; ++o) {
        const Transform got = Seed(1 + o, f);
        for (int k = 0; k < 12; ++k) ASSERT_NEAR(got.m[k], want[o].m[k], 1e-6) << "object " << o << " frame " << f;
      }
      double fov = 0;
      other.GetObjSeedFOV(ObjRef{1}, f, &fov);
      EXPECT_NEAR(fov, kPi / 3 + 0.01 * f, 1e-6) << f;
    }
    EXPECT_EQ(other.GetGeoHParentRow(ObjRef{3}), 2);
    other.mondoDepth--;
  }
  std::free(LogsFolder);
  LogsFolder = savedLogs;
}

}  // namespace
