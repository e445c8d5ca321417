// The mesh and light nodes: the texture enable track, illumination keys,
// colour edits over the mesh selection, the frames a mesh follows, a
// light's solved or stored position and the selection kept valid when a
// light is deleted.
#include <gtest/gtest.h>

#include "graph/chanlight.h"
#include "graph/chanmesh.h"
#include "graph/tests/chanscene.h"
#include "mesh/data/meshrow.h"
#include "mesh/data/meshsel.h"
#include "scene/binkey.h"
#include "scene/lights.h"
#include "scene/selection.h"
#include "scene/thing.h"
#include "scene/things.h"

namespace {

// These tests put mesh and light rows into the fixture's scene, wrap a row in a node, edit through
// the node, and check the result twice: in the table's fields and in the curves Fetch returns. In
// those curves status 2 marks a frame that holds a key and status 1 a frame that only carries a
// value. Nodes are often temporaries made for one call, because the edited state is in the scene
// and a second node on the same row sees it.
class ChanMeshLightTest : public ChanScene {
 protected:
  // A failed ASSERT returns from the test at once, so the fetched records are freed by a
  // destructor and not by a call at the end of the test.
  struct Curves {
    Tab<ChannelData*> list;
    ~Curves() { FreeChannelData(&list); }
  };
  // The type is checked before counting, so -1 means the field holds no list at all, while 0 means
  // a list that has lost its last key.
  int KeyCount(int table, int row, int field) {
    return scene.GetSafeType(table, row, field) == DT_LIS ? scene.GetCount(table, row, field) : -1;
  }
  // The kind is tested first because the row field tells of a light only while the selection's
  // kind is light. The -1 matches the "none" in the deletion cases.
  int SelectedLight() {
    if (scene.GetInt(A_SCENE, ScnF::SelectionKind) != KIND_LIGHT) return -1;
    return CodeRow(scene.GetInt(A_SCENE, ScnF::SelectionRow));
  }
};

TEST_F(ChanMeshLightTest, AnEnableTrackOfOneWordAtZeroHidesTheValueButKeepsItsCurve) {
  const int m = CreateMesh(&scene);
  ChannelMesh mesh(&editor, m);
  ASSERT_EQ(scene.GetCount(A_MESH, m, MeshF::TexEnable), 1);
  EXPECT_FALSE(mesh.IsChannelPresent(0));
  EXPECT_FALSE(mesh.IsChannelPresent(1)) << "no illumination keys";
  Curves c;
  // Fetch hands out the enable curve although IsChannelPresent(0) has just been false, so presence
  // and the number of curves are separate answers.
  ASSERT_EQ(mesh.Fetch(0, 99, &c.list), 1);
  EXPECT_STREQ(c.list[0]->id, "mshtexena");
  for (float v : c.list[0]->values) ASSERT_EQ(v, 1.0f);

  // Below 0.5 turns the texture off from the frame, 0.5 on again.
  mesh.SetValue(0, 30, 0.4);
  mesh.SetValue(0, 60, 0.5);
  EXPECT_TRUE(mesh.IsChannelPresent(0));
  Curves after;
  mesh.Fetch(0, 99, &after.list);
  // The fetch starts at 0, so an index is a frame. Frame 29 precedes both edits and stays 1; at 30
  // the 0.4 is stored as 0 with a key; 59 carries that 0; at 60 exactly 0.5 already counts as on;
  // 99 carries the 1.
  struct Case {
    int frame;
    float value;
    int status;
  } cases[] = {{29, 1, 1}, {30, 0, 2}, {59, 0, 1}, {60, 1, 2}, {99, 1, 1}};
  for (const Case& k : cases) {
    EXPECT_EQ(after.list[0]->values[k.frame], k.value) << k.frame;
    EXPECT_EQ(after.list[0]->status[k.frame], k.status) << k.frame;
  }
  // With the off key gone, frame 40 takes its state from the frames before 30, which are enabled.
  // The key at 60 lies later and has no say.
  mesh.DeleteKey(0, 30);
  EXPECT_TRUE(mesh.GetTrackEnable(0, 40));
}

TEST_F(ChanMeshLightTest, IlluminationKeysAreEditedAndDeletingTheLastLeavesNone) {
  const int m = CreateMesh(&scene);
  ChannelMesh mesh(&editor, m);
  // Value 0 is the texture enable, so the colours start at 1 and value 2 is green, which is why
  // the key count is read from IllumGreen below.
  mesh.SetValue(2, 10, 0.25);
  EXPECT_TRUE(mesh.IsChannelPresent(1)) << "any colour's key shows all three";
  Curves c;
  // One illumination key raises the number of curves from one to four: the enable and three
  // colours. Only frame 10 is asked for, so index 0 is frame 10.
  ASSERT_EQ(mesh.Fetch(10, 10, &c.list), 4);
  EXPECT_FLOAT_EQ(c.list[2]->values[0], 0.25f);
  EXPECT_EQ(c.list[2]->status[0], 2);
  EXPECT_EQ(c.list[1]->status[0], 1);
  mesh.SetKeyType(2, 10, true);
  EXPECT_EQ(mesh.GetKeyType(2, 10), 1);
  EXPECT_EQ(mesh.GetKeyType(0, 10), -1);
  mesh.DeleteKey(2, 10);
  // The count is 0 and not -1: the list outlives its last key, and presence has to follow the keys
  // and not the list.
  EXPECT_EQ(KeyCount(A_MESH, m, MeshF::IllumGreen), 0);
  EXPECT_FALSE(mesh.IsChannelPresent(1));
}

TEST_F(ChanMeshLightTest, RecolouringASelectedMeshRecoloursEverySelectedOne) {
  const int a = CreateMesh(&scene), b = CreateMesh(&scene), c = CreateMesh(&scene);
  for (int m : {a, b, c}) scene.SetInt(0x111111, A_MESH, m, MeshF::Color);
  SetMeshSelectedState(&scene, a, true);
  SetMeshSelectedState(&scene, b, true);
  ChannelMesh(&editor, a).SetColor(0x00FF00);
  EXPECT_EQ(scene.GetInt(A_MESH, a, MeshF::Color), 0x00FF00);
  EXPECT_EQ(scene.GetInt(A_MESH, b, MeshF::Color), 0x00FF00);
  EXPECT_EQ(scene.GetInt(A_MESH, c, MeshF::Color), 0x111111);

  // An unselected mesh becomes the selection and is coloured alone.
  ChannelMesh(&editor, c).SetColor(0x0000FF);
  EXPECT_EQ(scene.GetInt(A_MESH, c, MeshF::Color), 0x0000FF);
  EXPECT_EQ(scene.GetInt(A_MESH, a, MeshF::Color), 0x00FF00);
  EXPECT_TRUE(IsMeshSelected(&scene, c));
  EXPECT_FALSE(IsMeshSelected(&scene, a));

  // Hiding goes the same way.
  SetMeshSelectedState(&scene, a, true);
  // The selection is now c, left by the recolouring, plus a. Hiding a therefore hides c as well,
  // while b, which dropped out of the selection, stays visible.
  ChannelMesh(&editor, a).SetVisible(false);
  EXPECT_EQ(scene.GetInt(A_MESH, a, MeshF::Show), 0);
  EXPECT_EQ(scene.GetInt(A_MESH, c, MeshF::Show), 0);
  EXPECT_NE(scene.GetInt(A_MESH, b, MeshF::Show), 0);
}

TEST_F(ChanMeshLightTest, AMeshNamingNoShotSpansEveryShotAndSamplesTheActiveOne) {
  const int other = scene.NewShot();
  SetShotRange(other, 0, 149);
  const int m = CreateMesh(&scene);
  ChannelMesh mesh(&editor, m);
  int first, last;
  mesh.FrameRange(&first, &last);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 149);
  EXPECT_EQ(mesh.GetShot(), scene.activeShot);
  Curves c;
  // The request covers 201 frames but is cut down to the shot that GetShot names, not to the wider
  // FrameRange.
  mesh.Fetch(0, 200, &c.list);
  ASSERT_EQ(c.list.Count(), 1);
  EXPECT_EQ(c.list[0]->values.Count(), 100) << "the active shot's frames";

  SetShotRange(other, 120, 149);
  scene.SetInt(other, A_MESH, m, MeshF::TexShot);
  ChannelMesh textured(&editor, m);
  textured.FrameRange(&first, &last);
  EXPECT_EQ(first, 120);
  EXPECT_EQ(last, 149);
  EXPECT_EQ(textured.GetShot(), other);
}

TEST_F(ChanMeshLightTest, ALightWithoutKeysOrPlacementHasNoCurves) {
  const int l = CreateLight(&scene);
  scene.SetInt(1, A_LIGHT, l, LightF::TimeMode);
  ChannelLight light(&editor, l);
  Curves c;
  EXPECT_EQ(light.Fetch(0, 99, &c.list), 0);
  for (int v = 0; v < 6; ++v) EXPECT_FALSE(light.IsChannelPresent(v)) << v;
  EXPECT_EQ(light.SetName(nullptr), 1);

  light.SetValue(0, 5, 0.5);
  light.SetValue(3, 5, 9);  // the position is not edited
  Curves lit;
  // Exactly three curves are the illumination ones. Had the edit of value 3 stored a position, its
  // curves would add to the count.
  ASSERT_EQ(light.Fetch(5, 5, &lit.list), 3);
  EXPECT_FLOAT_EQ(lit.list[0]->values[0], 0.5f);
  EXPECT_EQ(lit.list[0]->status[0], 2);
  light.DeleteKey(0, 5);
  EXPECT_EQ(KeyCount(A_LIGHT, l, LightRowF::IllumR), 0);
}

TEST_F(ChanMeshLightTest, AnUnsolvableFrameShowsTheStoredPosition) {
  const int l = CreateLight(&scene);
  const int t = Tracked(0, 0);  // tracked, never solved: no ray can be used
  scene.SetInt(t, A_LIGHT, l, LightF::Trackers, 0);
  scene.SetInt(0, A_LIGHT, l, LightF::TimeMode);
  const Vector stored{1, 2, 3};
  scene.Set(DT_VECTOR, &stored, sizeof stored, A_LIGHT, l, LightF::FixedPos);
  ChannelLight light(&editor, l);
  EXPECT_TRUE(light.IsChannelPresent(3));
  Curves c;
  // Curves are packed, so without illumination keys list[0] is the first position value, number 3,
  // and an index into the list is not a value number.
  ASSERT_EQ(light.Fetch(20, 20, &c.list), 3);
  EXPECT_STREQ(c.list[0]->id, "litepx");
  EXPECT_FLOAT_EQ(c.list[0]->values[0], 1);
  EXPECT_FLOAT_EQ(c.list[1]->values[0], 2);
  EXPECT_FLOAT_EQ(c.list[2]->values[0], 3);
  EXPECT_EQ(c.list[2]->status[0], 1);
}

TEST_F(ChanMeshLightTest, DeletingALightKeepsTheSelectionOnTheSameLight) {
  // Deleting a row moves the later ones down by one. With 2 selected, deleting 1 or 0 leaves the
  // same light on row 1; with 0 selected, deleting 1 changes nothing; deleting the selected row
  // itself leaves no selection.
  struct Case {
    int selected, deleted;
    int after;  // the selected light's row afterwards, -1 none
  } cases[] = {{1, 1, -1}, {2, 1, 1}, {0, 1, 0}, {2, 0, 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.selected << " " << k.deleted);
    while (scene.GetSafeCount(A_LIGHT) > 0) scene.Delete(1, A_LIGHT, 0);
    for (int i = 0; i < 3; ++i) CreateLight(&scene);
    ChannelLight(&editor, k.selected).SetSelected(true, false);
    ASSERT_TRUE(ChannelLight(&editor, k.selected).IsSelected());
    Str name;
    // The name is taken before the deletion, so the later comparison shows that the row number
    // still leads to the same light.
    if (k.after >= 0) GetLightName(&scene, k.selected, &name);
    EXPECT_EQ(ChannelLight(&editor, k.deleted).DeleteUnderlying(), 1);
    EXPECT_EQ(scene.GetSafeCount(A_LIGHT), 2);
    EXPECT_EQ(SelectedLight(), k.after);
    if (k.after >= 0) {
      Str now;
      GetLightName(&scene, k.after, &now);
      EXPECT_STREQ(now, name);
    }
  }
}

}  // namespace
