// Selection items: names (light rays, check lines with their flags in each
// axis mode), capabilities, colours, values and the shared world moves.
#include "scene/things.h"

#include <memory>

#include "roto/access/rotoaccess.h"
#include "scene/tests/thingfixture.h"

namespace {

using Things = ThingFixture;

// Copies the text into a std::string, so the result outlives the local Str and EXPECT_EQ compares
// characters rather than pointers.
std::string NameOf(Thing* t) {
  Str s;
  t->GetName(s);
  return s.Text();
}

// A ray item's id holds the light's row above the low 16 bits and the ray number from 0 in them.
// With 0xFFFF there, the item is the whole light and its part is -1; with 2, the name ends in
// Ray3.
TEST_F(Things, LightNamesTheRayNumberPlusOne) {
  int light = NewRow(A_LIGHT, "Sun");
  LightThing whole(&scene, light * 65536 + 0xFFFF);
  LightThing ray(&scene, light * 65536 + 2);
  EXPECT_EQ(NameOf(&whole), "Sun");
  EXPECT_EQ(whole.GetPart(), -1);
  EXPECT_EQ(NameOf(&ray), "Sun.Ray3");
  EXPECT_EQ(ray.GetIndex(), light);
}

TEST_F(Things, CheckLineNameCarriesItsConstraint) {
  scene.SetObjName(cam, "Cam");
  int line = scene.AddCheckLine(cam);
  // In axis mode 0 the low flag values 1, 2 and 3 name X, Y and Z; mode 1 turns 2 into Z, and mode
  // 2 turns 3 into Y. Low bits of 0 give the bare name, even with 0x200 set, as the 0x300 case
  // shows.
  struct Case {
    int flags, axisMode, end;
    const char* name;
  } cases[] = {
      {0x302, 0, 1, "Cam.Chk1.start on Y w/length"}, {0x302, 1, 1, "Cam.Chk1.start on Z w/length"},
      {0x303, 2, 2, "Cam.Chk1.end on Y w/length"},   {0x001, 0, 0, "Cam.Chk1 ||X"},
      {0x203, 0, 0, "Cam.Chk1 ||Z w/length"},        {0x300, 0, 0, "Cam.Chk1"},
  };
  for (const Case& c : cases) {
    scene.SetInt(c.flags, A_OBJ, cam.row, ObjF::CheckWords, line);
    SetAxisMode(c.axisMode);
    // The id packs three numbers: the end in the lowest two bits, the line in the 16 bits above,
    // and the object's row from bit 18 up. End 0 is the whole line, 1 its start and 2 its end, so
    // GetPart answers -1, 0 or 1.
    ChecklineThing item(&scene, cam.row * 262144 + line * 4 + c.end);
    EXPECT_EQ(NameOf(&item), c.name);
    EXPECT_EQ(item.GetPart(), c.end - 1);
  }
}

TEST_F(Things, TrackerMovesOnlyWhenSeedOrFullyLocked) {
  int t = NewTracker("T1", cam.row);
  TrackerThing item(&scene, t);
  EXPECT_FALSE(item.Can(CAN_MOVE));
  EXPECT_EQ(item.GetCapabilities(), 912);
  Transform to = TranslationTransform(1, 2, 3);
  item.SetLocalTransform(0, to);
  // NewTracker leaves LockPos unset, so a type of DT_NUL proves that the refused move stored no
  // position at all, not even zeros.
  EXPECT_EQ(scene.GetSafeType(A_TRACKER, t, TrkF::LockPos), DT_NUL);  // nothing written

  // 7 sets all three low lock bits. The capabilities then gain just the value 2, from 912 to 914,
  // and the same move that was ignored above now takes effect.
  scene.SetInt(7, A_TRACKER, t, TrkF::AxisLocks);
  EXPECT_EQ(item.GetCapabilities(), 914);
  item.SetLocalTransform(0, to);
  Transform back;
  item.GetLocalTransform(0, back);
  // A transform keeps its translation in m[9] to m[11], so m[10] is the Y of (1, 2, 3).
  EXPECT_EQ(back.m[10], 2);

  SeedThing seed(&scene, t);
  EXPECT_EQ(NameOf(&seed), "T1 Seed");
  EXPECT_EQ(seed.GetKind(), KIND_LOCK);
}

TEST_F(Things, AlternateColoursReadAndWriteTheirOwnField) {
  int t = NewTracker("T1", cam.row);
  scene.SetInt(0x112233, A_TRACKER, t, TrkF::Color);
  scene.SetInt(0x445566, A_TRACKER, t, TrkF::AltColor);
  TrackerThing item(&scene, t);
  EXPECT_EQ(item.GetColor(), 0x112233);
  // The switch belongs to the scene, not the item: the item built before the change follows it at
  // its next call, for reading and for writing.
  scene.useAlternateColors = 1;
  EXPECT_EQ(item.GetColor(), 0x445566);
  item.SetColor(0x0000FF);
  EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::AltColor), 0x0000FF);
  EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::Color), 0x112233);
}

TEST_F(Things, VisibilityFieldsHoldOneForShown) {
  int h = NewRow(A_HELPER, "H");
  scene.SetInt(1, A_HELPER, h, HelpF::Show);
  ExtraThing item(&scene, h);
  EXPECT_FALSE(item.IsHidden());
  // The field has the opposite sense to the method, so hiding must store 0, not 1.
  item.SetHidden(true);
  EXPECT_EQ(scene.GetInt(A_HELPER, h, HelpF::Show), 0);
  EXPECT_TRUE(item.IsHidden());
}

TEST_F(Things, ValuesWithoutMeaningAnswerDefaults) {
  ObjThing camera(&scene, cam.row);
  // Starting from 9 makes a GetValue that leaves the array untouched fail the check.
  double v[3] = {9, 9, 9};
  for (int mode : {0, 1, 2}) {
    SetAxisMode(mode);
    camera.GetValue(VAL_SCALE, 0, v);
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(v[1], 1);
    EXPECT_EQ(v[2], 1);
  }
  // The array still holds the ones from the scale query, so the zeros must come from this call.
  camera.GetValue(VAL_DIVS, 0, v);
  EXPECT_EQ(v[0], 0);
  EXPECT_EQ(v[1], 0);
  EXPECT_EQ(v[2], 0);
  const double divs[3] = {4, 4, 4};
  camera.SetValue(VAL_DIVS, 0, divs);  // changes nothing, fails nothing
  EXPECT_EQ(camera.GetKind(), KIND_CAMERA);
  EXPECT_EQ(camera.GetCapabilities(), 935);
}

TEST_F(Things, AMeshsSegmentCountsAreItsDivisionsVector) {
  int m = NewRow(A_MESH, "Box");
  const Vector five{5, 5, 5};
  // The vector is stored whole, by type and byte size; the item then hands it out as three
  // doubles.
  scene.Set(DT_VECTOR, &five, sizeof five, A_MESH, m, MeshF::Divisions);
  MeshThing mesh(&scene, m);
  double v[3] = {0, 0, 0};
  mesh.GetValue(VAL_DIVS, 0, v);
  EXPECT_EQ(v[0], 5);
  EXPECT_EQ(v[2], 5);
  const double divs[3] = {2, 3, 4};
  mesh.SetValue(VAL_DIVS, 0, divs);
  Vector back{};
  scene.Get(DT_VECTOR, &back, sizeof back, A_MESH, m, MeshF::Divisions);
  EXPECT_EQ(back.x, 2);
  EXPECT_EQ(back.y, 3);
  EXPECT_EQ(back.z, 4);
}

TEST_F(Things, ScaledWorldMoveOfAMeshScalesPositionAndSize) {
  int m = NewRow(A_MESH, "Box");
  // A parent of -1 is no row, so the mesh's world and local transforms agree and the numbers below
  // can be read directly.
  scene.SetInt(-1, A_MESH, m, MeshF::Parent);
  MeshThing mesh(&scene, m);
  mesh.SetLocalTransform(0, TranslationTransform(1, 0, 0));
  const double one[3] = {1, 1, 1};
  mesh.SetScale(one);

  // A scale of 1 with the identity must change nothing, as the next move builds on this state.
  mesh.MoveWorld(0, IdentityTransform(), 1);
  double s[3];
  mesh.GetScale(s);
  EXPECT_EQ(s[0], 1);

  // Scaling is about the world origin: the position goes from x = 1 to x = 2, and the size from 1
  // to 2 on each axis.
  mesh.MoveWorld(0, IdentityTransform(), 2);
  Transform world;
  mesh.GetWorldTransform(0, world);
  EXPECT_EQ(world.m[9], 2);
  mesh.GetScale(s);
  EXPECT_EQ(s[0], 2);
  EXPECT_EQ(s[1], 2);
  EXPECT_EQ(s[2], 2);
}

// A mesh whose parent transform does not invert.
struct OrphanMesh : MeshThing {
  using MeshThing::MeshThing;
  void GetParentTransform(int, Transform& out) override { out = Transform{}; }
};

TEST_F(Things, SingularParentGivesZeroRotationRatherThanFailing) {
  int m = NewRow(A_MESH, "Box");
  OrphanMesh item(&scene, m);
  // Storing a world transform means taking the parent out of it, which needs the parent's inverse.
  // Without one the local result is twelve zeros, so the translation (1, 2, 3) is dropped too.
  item.SetWorldTransform(0, TranslationTransform(1, 2, 3));
  Transform local;
  item.GetLocalTransform(0, local);
  for (int i = 0; i < 12; i++) EXPECT_EQ(local.m[i], 0) << i;
}

TEST_F(Things, CameraKeyWritesTheSolvedPathWithExistingKeyTypes) {
  // A solved path of three valid entries, a key with types 0x05 at frame 1.
  for (int f = 0; f < 3; f++) {
    HexKey k{};
    // State 2 marks a key and 1 a solved frame without one, so only frame 1 starts as a key.
    k.state = f == 1 ? 2 : 1;
    k.keyTypes = f == 1 ? 0x05 : 0;
    scene.Set(DT_HEXKEY, &k, sizeof(k), A_OBJ, cam.row, ObjF::SolvedPath, f);
  }
  ObjThing camera(&scene, cam.row);
  camera.SetLocalTransform(1, TranslationTransform(4, 5, 6));
  camera.SetLocalTransform(2, TranslationTransform(7, 8, 9));
  HexKey k1, k2;
  scene.Get(DT_HEXKEY, &k1, sizeof(k1), A_OBJ, cam.row, ObjF::SolvedPath, 1);
  scene.Get(DT_HEXKEY, &k2, sizeof(k2), A_OBJ, cam.row, ObjF::SolvedPath, 2);
  EXPECT_EQ(k1.state, 2);
  // Only the low six bits are compared. Frame 1 was a key and keeps its types 0x05, while frame 2
  // becomes a new key and gets all six, 0x3F.
  EXPECT_EQ(k1.keyTypes & 0x3F, 0x05);
  EXPECT_EQ(k1.x, 4);
  EXPECT_EQ(k2.keyTypes & 0x3F, 0x3F);
  EXPECT_TRUE(camera.IsKeyAt(2));
}

TEST_F(Things, DeletingASplineTakesItOffItsShotsList) {
  const int shot = scene.GetInt(A_OBJ, cam.row, ObjF::Shot);
  const int first = scene.CreateSpline(shot, SplineShape::Plain());
  const int second = scene.CreateSpline(shot, SplineShape::Plain());
  // Removing the first row moves the second down by one. With rows 0 and 1, one row is left, and
  // the shot's entry for the second must change from 1 to 0.
  SplineThing(&scene, first).Delete();
  ASSERT_EQ(scene.GetSafeCount(A_SPLINE), second);
  // An entry at or past the row count would be a stale number that was not shifted with the rows.
  for (int k = 0; k < scene.GetSafeCount(A_SHOT, shot, ShotF::Splines); ++k)
    EXPECT_LT(scene.GetInt(A_SHOT, shot, ShotF::Splines, k), scene.GetSafeCount(A_SPLINE)) << k;
  EXPECT_EQ(scene.GetInt(A_SHOT, shot, ShotF::Splines, scene.GetCount(A_SHOT, shot, ShotF::Splines) - 1), second - 1);
}

}  // namespace
