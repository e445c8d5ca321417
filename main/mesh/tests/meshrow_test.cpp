// Mesh rows: the new row, copies and their names, deletion and what it
// renumbers, parenting with its lock refusal, transforms through a parent,
// the import stamp and the display colour.
#include "mesh/data/meshrow.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "mesh/data/meshsel.h"
#include "mesh/tests/meshfixture.h"
#include "scene/nodetab.h"

namespace {

using ::testing::ElementsAre;

// Rows are renumbered when a mesh is deleted, but unique ids are not. The tests therefore compare
// a parent's children by id, while reading and writing fields by row number.
class MeshRowTest : public MeshTest {
protected:
  // The object's list stores 8-byte ids, not rows, and is returned in stored order, so an
  // ElementsAre check also fixes the order in which children were attached.
  std::vector<int64_t> ChildIds(ObjRef o) {
    std::vector<int64_t> ids;
    for (int i = 0, n = scene.GetSafeCount(A_OBJ, o.row, ObjF::GeoHMeshes); i < n; ++i) {
      int64_t v;
      scene.Get(DT_LONG, &v, 8, A_OBJ, o.row, ObjF::GeoHMeshes, i);
      ids.push_back(v);
    }
    return ids;
  }
  int64_t Uid(int m) {
    int64_t v;
    scene.Get(DT_LONG, &v, 8, A_MESH, m, MeshF::UniqueId);
    return v;
  }
  // Reads the mesh's own stored matrix, before any parent applies. The first nine values are the
  // images of the x, y and z axes, and m[9] to m[11] are the translation.
  Transform Local(int m) {
    Transform t;
    scene.Get(DT_TRANSFORM, &t, sizeof t, A_MESH, m, MeshF::Xform);
    return t;
  }
};

TEST_F(MeshRowTest, NewRowHoldsEveryFieldAtItsDefault) {
  // An earlier row exists only so that its id can be compared at the end: a later mesh must get a
  // larger one.
  const int before = CreateMesh(&scene);
  const int m = CreateMesh(&scene);
  auto* row = static_cast<NodeTab*>(scene.GetNode(A_MESH, m));
  ASSERT_EQ(row->Count(), MeshF::FieldCount);
  EXPECT_EQ(row->Slot(MeshF::TexBackground), nullptr);
  for (int f = 0; f < MeshF::FieldCount; ++f) {
    // The background texture is the one slot a new row leaves empty. A field added without a
    // default fails here with its number.
    if (f != MeshF::TexBackground) {
      EXPECT_NE(row->Slot(f), nullptr) << "field " << f;
    }
  }
  EXPECT_EQ(Name(m), "Unknown");
  Str kind;
  scene.GetString(&kind, A_MESH, m, MeshF::Kind);
  EXPECT_STREQ(kind.Text(), "Custom");
  EXPECT_EQ(scene.GetInt(A_MESH, m, MeshF::Color), 0xFF00FF);
  Vector seg, scale;
  scene.Get(DT_VECTOR, &seg, sizeof seg, A_MESH, m, MeshF::Divisions);
  scene.Get(DT_VECTOR, &scale, sizeof scale, A_MESH, m, MeshF::Scale);
  EXPECT_THAT(std::vector<double>({seg.x, seg.y, seg.z, scale.x, scale.y, scale.z}), ElementsAre(5, 5, 5, 1, 1, 1));
  EXPECT_EQ(scene.GetInt(A_MESH, m, MeshF::PinFlags), 3);
  EXPECT_EQ(scene.GetInt(A_MESH, m, MeshF::IsExported), 1);
  EXPECT_EQ(scene.GetInt(A_MESH, m, MeshF::TexXRes), 1024);
  EXPECT_EQ(scene.GetInt(A_MESH, m, MeshF::TexYRes), 1024);
  // Row 0 is a valid object, so having no parent has to be -1 rather than 0.
  EXPECT_EQ(scene.GetInt(A_MESH, m, MeshF::Parent), -1);
  ASSERT_EQ(scene.GetSafeCount(A_MESH, m, MeshF::TexEnable), 1);
  uint32_t word = 0;
  scene.Get(DT_ENABLE, &word, 4, A_MESH, m, MeshF::TexEnable, 0);
  EXPECT_EQ(word, kEnableOn);
  const Transform t = Local(m);
  EXPECT_THAT(std::vector<double>(t.m, t.m + 12), ElementsAre(1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0));
  EXPECT_GT(Uid(m), Uid(before));
  EXPECT_FALSE(IsMeshSelected(&scene, m));
}

TEST_F(MeshRowTest, CloneTakesTheFirstFreeNameAfterTheBase) {
  // The base is the name without a trailing underscore and its digits, and numbering starts at 1.
  // "Box_3" gives "Box", "Box_1" is taken, so the copy is "Box_2". Digits without an underscore
  // belong to the base, so "Box12" gives "Box12_1".
  const struct {
    std::vector<const char*> existing;  // the first is cloned
    const char* want;
  } cases[] = {
      {{"Box_3", "Box_1"}, "Box_2"}, {{"Box"}, "Box_1"},     {{"Box12"}, "Box12_1"},
      {{"Box_"}, "Box_1"},           {{"123"}, "123_1"},     {{"Box_1", "Box_2"}, "Box_3"},
  };
  for (const auto& c : cases) {
    while (scene.GetSafeCount(A_MESH) > 0) DeleteMesh(&scene, 0);
    for (const char* n : c.existing) SetName(CreateMesh(&scene), n);
    const int copy = CloneMesh(&scene, 0);
    EXPECT_EQ(Name(copy), c.want) << c.existing[0];
    EXPECT_EQ(Name(0), c.existing[0]);
  }
}

TEST_F(MeshRowTest, CloneOfALockedParentedMeshIsLockedAndListedWithItsParent) {
  const ObjRef obj = scene.NewObject(1);
  const int m = MeshWith({{1, 2, 3}});
  SetMeshParent(&scene, m, obj.row);
  // The lock has to come after the parenting, because a locked mesh refuses a new parent.
  scene.SetInt(1, A_MESH, m, MeshF::Lock);
  const int copy = CloneMesh(&scene, m);
  EXPECT_NE(Uid(copy), Uid(m));
  EXPECT_EQ(scene.GetInt(A_MESH, copy, MeshF::Lock), 1);
  EXPECT_EQ(scene.GetInt(A_MESH, copy, MeshF::Parent), obj.row);
  // The copy is appended to the parent's list under its own id. Copying the parent field alone
  // would leave the object unaware of its new child.
  EXPECT_THAT(ChildIds(obj), ElementsAre(Uid(m), Uid(copy)));
  EXPECT_EQ(VertexOf(copy, 0).z, 3);
  // Attaching the locked copy must not run into the refusal that SetMeshParent gives for a locked
  // mesh.
  EXPECT_TRUE(posted.empty());
}

TEST_F(MeshRowTest, LockedMeshRefusesParentAndTransformsAndBeepsOncePerInterval) {
  const ObjRef a = scene.NewObject(1), b = scene.NewObject(1);
  const int m = CreateMesh(&scene);
  SetMeshParent(&scene, m, a.row);
  scene.SetInt(1, A_MESH, m, MeshF::Lock);
  const Transform before = Local(m);
  SetMeshParent(&scene, m, b.row);
  clock += 1.0;  // within 1.25 s of the first
  const Transform moved{{1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 5, 5}};
  SetMeshLocalTransform(&scene, m, moved);
  EXPECT_EQ(sounds, 1);
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0], "Trying to change something that is locked!");
  // Now 1.3 s after the beep but only 0.3 s after the last refusal. The next one sounds again, so
  // the interval runs from the last beep, not from the last refusal.
  clock += 0.3;
  const double half[3] = {0.5, 0.5, 0.5};
  SetMeshScale(&scene, m, half);
  SetMeshWorldTransform(&scene, m, 0, moved);
  SetMeshPositionOnlyParenting(&scene, m, 1);
  // Of the three refusals at this instant only the first beeps, yet each posts its message: 2 + 3
  // = 5.
  EXPECT_EQ(sounds, 2);
  EXPECT_EQ(posted.size(), 5u);
  EXPECT_EQ(scene.GetInt(A_MESH, m, MeshF::Parent), a.row);
  // A refused move must leave both lists alone, the old parent's as well as the new one's.
  EXPECT_THAT(ChildIds(a), ElementsAre(Uid(m)));
  EXPECT_TRUE(ChildIds(b).empty());
  EXPECT_EQ(Local(m).m[9], before.m[9]);
  EXPECT_EQ(scene.GetInt(A_MESH, m, MeshF::IsFar), 0);
  Vector s;
  scene.Get(DT_VECTOR, &s, sizeof s, A_MESH, m, MeshF::Scale);
  EXPECT_EQ(s.x, 1);
}

TEST_F(MeshRowTest, DeletingAMeshRenumbersTheEditedMeshAndTheSelection) {
  // Deleting the edited mesh ends the editing (-1), a lower row moves the number down by one, and
  // a higher row leaves it. With nothing edited, -1 must not be shifted either.
  const struct {
    int edit, deleted, wantEdit;
  } cases[] = {{2, 2, -1}, {3, 1, 2}, {1, 3, 1}, {-1, 0, -1}};
  for (const auto& c : cases) {
    while (scene.GetSafeCount(A_MESH) > 0) DeleteMesh(&scene, 0);
    for (int i = 0; i < 5; ++i) CreateMesh(&scene);
    for (int m : {0, 2, 4}) SetMeshSelectedState(&scene, m, true);
    scene.SetInt(c.edit, A_SCENE, ScnF::EditMesh);
    DeleteMesh(&scene, c.deleted);
    EXPECT_EQ(scene.GetInt(A_SCENE, ScnF::EditMesh), c.wantEdit) << c.deleted;
    // Selected rows follow the same rule: deleting row 1 turns {0, 2, 4} into {0, 1, 3}, and
    // deleting row 2 drops it and gives {0, 3}.
    std::vector<int> want;
    for (int m : {0, 2, 4})
      if (m != c.deleted) want.push_back(m > c.deleted ? m - 1 : m);
    EXPECT_EQ(SelectedMeshes(), want) << c.deleted;
  }
}

TEST_F(MeshRowTest, DeletingTheSelectedMeshesLeavesTheOthersAndAnEmptySelection) {
  const ObjRef obj = scene.NewObject(1);
  for (const char* n : {"m0", "m1", "m2", "m3", "m4"}) SetName(CreateMesh(&scene), n);
  SetMeshParent(&scene, 3, obj.row);
  scene.SetInt(1, A_MESH, 4, MeshF::Lock);  // deletion lifts the lock
  // The rows are neither adjacent nor selected in order. Once row 1 is gone, m3 sits at row 2, so
  // deleting by stale numbers would remove the wrong meshes; the names checked below show which
  // ones survived.
  for (int m : {4, 1, 3}) SetMeshSelectedState(&scene, m, true);
  DeleteSelectedMeshes(&scene);
  ASSERT_EQ(scene.GetSafeCount(A_MESH), 2);
  EXPECT_EQ(Name(0), "m0");
  EXPECT_EQ(Name(1), "m2");
  EXPECT_TRUE(SelectedMeshes().empty());
  EXPECT_TRUE(ChildIds(obj).empty());
  EXPECT_TRUE(posted.empty());
}

TEST_F(MeshRowTest, WorldTransformThroughAParentRoundTrips) {
  const ObjRef obj = scene.NewObject(1);
  PoseObject(obj, M_PI / 2, Vector{10, 0, 0});
  const int m = CreateMesh(&scene);
  SetMeshParent(&scene, m, obj.row);
  for (int far : {0, 1}) {
    // Set again on each pass, because the world transform written at the end of the previous pass
    // replaced it.
    SetMeshLocalTransform(&scene, m, Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 3}});
    // Switching the mode keeps the local matrix as it is, so the world placement changes: x is 8
    // with the full parent and 11 with its translation only.
    SetMeshPositionOnlyParenting(&scene, m, far);
    Transform w;
    GetMeshWorldTransform(&scene, m, 5, &w);
    if (far) {
      // Only the parent's translation: the parent's turn does not turn the mesh.
      EXPECT_THAT(std::vector<double>(w.m, w.m + 12), ElementsAre(1, 0, 0, 0, 1, 0, 0, 0, 1, 11, 2, 3));
    } else {
      EXPECT_NEAR(w.m[0], 0, 1e-12);
      EXPECT_NEAR(w.m[1], 1, 1e-12);
      EXPECT_NEAR(w.m[9], 8, 1e-12);  // (1, 2) turned a quarter: (-2, 1), plus 10
      EXPECT_NEAR(w.m[10], 1, 1e-12);
    }
    // Setting a world transform has to undo the parent first. With the full parent, (4, 5, 6) less
    // 10 in x is (-6, 5, 6), turned back a quarter to a local (5, 6, 6); with position only it
    // stays (-6, 5, 6).
    const Transform want{{0, 0, 1, 0, 1, 0, -1, 0, 0, 4, 5, 6}};
    SetMeshWorldTransform(&scene, m, 5, want);
    GetMeshWorldTransform(&scene, m, 5, &w);
    for (int k = 0; k < 12; ++k) EXPECT_NEAR(w.m[k], want.m[k], 1e-12) << far << " " << k;
  }
}

TEST_F(MeshRowTest, DisplayColourIsTheMeshColourUntilLit) {
  const int m = CreateMesh(&scene);
  scene.SetInt(0x123456, A_MESH, m, MeshF::Color);
  EXPECT_EQ(GetMeshDisplayColor(&scene, m, 0), 0x123456);
  EXPECT_FALSE(IsMeshIlluminated(&scene, m));
  // Red is the low byte and blue the high one, so (0.5, 0, 1) packs to 0xFF0080. Negative values
  // clamp to 0, and 0.1 gives 25.5, which rounds to 26, or 0x1A.
  const struct {
    double rgb[3];
    int want;
  } cases[] = {
      {{0.5, 0, 1}, 0xFF0080},  // 127.5 rounds to the even 128
      {{-0.2, 0.1, 0}, 0x001A00},
      {{1.5, 2, 0.001}, 0x00FFFF},  // above 1 clamps instead of wrapping
  };
  for (const auto& c : cases) {
    SetMeshIllumination(&scene, m, 4, c.rgb);
    EXPECT_EQ(GetMeshDisplayColor(&scene, m, 4), c.want) << c.rgb[0];
  }
  EXPECT_TRUE(IsMeshIlluminated(&scene, m));
  // Lighting never overwrote the mesh's own colour, so clearing it brings 0x123456 back, even at
  // the frame that was lit.
  ClearMeshIllumination(&scene, m);
  EXPECT_FALSE(IsMeshIlluminated(&scene, m));
  EXPECT_EQ(GetMeshDisplayColor(&scene, m, 4), 0x123456);
}

TEST_F(MeshRowTest, ImportStampIsLocalTimeThenUtcUnlessGiven) {
  const int m = CreateMesh(&scene);
  SetMeshImportFile(&scene, m, "/a/b.obj", nullptr);
  Str file, stamp;
  GetMeshImportFile(&scene, m, &file, &stamp);
  EXPECT_STREQ(file.Text(), "/a/b.obj");
  // Only the shape can be checked, since the time is that of the run: local time, then the same
  // form in brackets ending in GMT.
  EXPECT_THAT(stamp.Text(), ::testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2} "
                                                    "\\([0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}GMT\\)"));
  SetMeshImportFile(&scene, m, "/c.obj", "kept as given");
  GetMeshImportFile(&scene, m, &file, &stamp);
  EXPECT_STREQ(stamp.Text(), "kept as given");
}

TEST_F(MeshRowTest, IlluminationShotIsFoundByItsUniqueId) {
  const int m = CreateMesh(&scene);
  // Shots go in and come out as row numbers, with -1 for none. A new mesh must not read as row 0,
  // which is a real shot, and setting -1 clears the link.
  EXPECT_EQ(GetMeshIlluminationShot(&scene, m), -1);
  SetMeshIlluminationShot(&scene, m, 0);
  EXPECT_EQ(GetMeshIlluminationShot(&scene, m), 0);
  SetMeshIlluminationShot(&scene, m, -1);
  EXPECT_EQ(GetMeshIlluminationShot(&scene, m), -1);
}

}  // namespace
