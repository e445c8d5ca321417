// Re-rooting a GeoH tree keeps every joint and the mesh where they were.
#include "geoh/jeoreroot.h"

#include <gtest/gtest.h>

#include "geoh/tests/geohfixture.h"
#include "mesh/data/meshrow.h"

namespace {

class RerootTest : public GeoHTest {
 protected:
  // R → A → B with C a second child of A and a mesh on R.
  void SetUp() override {
    GeoHTest::SetUp();
    r = NewGeoH();
    a = NewGeoH(r);
    b = NewGeoH(a);
    c = NewGeoH(a);
    // Pivots are relative to the parent. Each differs from the others, so a pivot given to the
    // wrong joint shows up in the world transforms.
    scene.SetGeoHPivot(r, Xf(0.1, 0.2, 0, 5, 0, 0));
    scene.SetGeoHPivot(a, Xf(0, 0.5, 0, 1, 2, 0));
    scene.SetGeoHPivot(b, Xf(0.3, 0, 0.2, 0, 3, 1));
    scene.SetGeoHPivot(c, Xf(0, 0, 0.4, 2, 0, 0));
    mesh = MeshWith({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    SetMeshLocalTransform(&scene, mesh, Xf(0, 0, 0.3, 1, 1, 1));
    SetMeshParent(&scene, mesh, r.row);
  }
  // Multiplies the object's own pivot by each ancestor's in turn, so World(b) is B * A * R. The
  // limit of 10 steps ends the walk even if the parent links form a loop; a deeper chain would be
  // cut short.
  Transform World(ObjRef o) {
    Transform w = Identity();
    for (int x = o.row, steps = 0; x >= 0 && steps < 10; x = scene.GetGeoHParentRow(ObjRef{x}), ++steps) {
      Transform p;
      scene.GetGeoHPivot(ObjRef{x}, &p);
      w = Mul(w, p);
    }
    return w;
  }
  Transform Local() {
    Transform local{};
    scene.Get(DT_TRANSFORM, &local, sizeof local, A_MESH, mesh, MeshF::Xform);
    return local;
  }
  // The holder is passed in because re-rooting changes which object carries the mesh.
  Transform MeshWorld(ObjRef holder) { return Mul(Local(), World(holder)); }
  static Transform Identity() { return Xf(0, 0, 0, 0, 0, 0); }
  ObjRef r, a, b, c;
  int mesh = -1;
};

TEST_F(RerootTest, ChainReversesAndNothingMovesInTheWorld) {
  // These have to be taken before the call, which rewrites both the links and the pivots they are
  // computed from.
  const Transform wr = World(r), wa = World(a), wb = World(b), wc = World(c), wm = MeshWorld(r);
  ASSERT_EQ(MakeGeoHRoot(&scene, b), 1);
  EXPECT_EQ(scene.GetGeoHParentRow(b), -1);
  EXPECT_EQ(scene.GetGeoHParentRow(a), b.row);
  EXPECT_EQ(scene.GetGeoHParentRow(r), a.row);
  EXPECT_EQ(scene.GetGeoHParentRow(c), a.row) << "off the chain: keeps its parent";
  ExpectNear(World(b), wb, 1e-9, "B");
  // Along the reversed chain each joint takes the old world pivot of its former child: A gets B's
  // and R gets A's. R's own old pivot passes to nobody, so wr is not compared.
  ExpectNear(World(a), wb, 1e-9, "A takes B's old world pivot");
  ExpectNear(World(r), wa, 1e-9, "R takes A's old world pivot");
  // C stays under A, whose world pivot has changed, so C's own pivot must be recomputed to hold it
  // still. The mesh's transform likewise changes with its new holder.
  ExpectNear(World(c), wc, 1e-9, "C");
  EXPECT_EQ(Longs(b, ObjF::GeoHMeshes).size(), 1u);
  EXPECT_TRUE(Longs(r, ObjF::GeoHMeshes).empty());
  EXPECT_EQ(scene.GetInt(A_MESH, mesh, MeshF::Parent), b.row);
  ExpectNear(MeshWorld(b), wm, 1e-9, "mesh");
  (void)wr;
}

TEST_F(RerootTest, ExcludedVerticesMoveInOrder) {
  SetInts(r, ObjF::GeoHDontTrack, {2, 0, 1});
  SetInts(b, ObjF::GeoHDontTrack, {7});
  ASSERT_EQ(MakeGeoHRoot(&scene, b), 1);
  // The old root's list replaces the {7} that B held, without merging or sorting.
  EXPECT_EQ(Ints(b, ObjF::GeoHDontTrack), (std::vector<int>{2, 0, 1}));
  EXPECT_TRUE(Ints(r, ObjF::GeoHDontTrack).empty());
}

TEST_F(RerootTest, CurrentRootIsANoOp) {
  const Transform wr = World(r);
  EXPECT_EQ(MakeGeoHRoot(&scene, r), 1);
  EXPECT_EQ(scene.GetGeoHParentRow(a), r.row);
  // Zero tolerance: the pivot must come through untouched, not merely close after a recalculation.
  ExpectNear(World(r), wr, 0, "R");
  EXPECT_EQ(scene.GetInt(A_MESH, mesh, MeshF::Parent), r.row);
}

TEST_F(RerootTest, TwoMeshesOnTheOldRootStay) {
  const int second = MeshWith({{0, 0, 0}});
  SetMeshParent(&scene, second, r.row);
  const Transform local = Local();
  ASSERT_EQ(MakeGeoHRoot(&scene, b), 1);
  // Only a single mesh is handed to the new root; with two, both keep their parent.
  EXPECT_EQ(scene.GetInt(A_MESH, mesh, MeshF::Parent), r.row);
  EXPECT_EQ(scene.GetInt(A_MESH, second, MeshF::Parent), r.row);
  ExpectNear(Local(), local, 0, "the mesh keeps its transform");
  EXPECT_EQ(scene.GetGeoHParentRow(r), a.row) << "the links still reverse";
}

// A lock anywhere the run would write refuses the whole run: a partial one
// reverses links around unmoved pivots and the rig jumps.
TEST_F(RerootTest, LockedObjectOrMeshRefusesEverything) {
  // The child case matters because C, though off the chain, would have its pivot rewritten when
  // A's changes.
  struct Case {
    const char* what;
    int lockObject;  // 0 r, 1 a, 2 c, -1 none
    bool lockMesh;
  } cases[] = {{"root", 0, false}, {"chain", 1, false}, {"child of the chain", 2, false}, {"mesh", -1, true}};
  for (const Case& k : cases) {
    const ObjRef objects[] = {r, a, c};
    const Transform wa = World(a), wc = World(c);
    if (k.lockObject >= 0) scene.SetInt(1, A_OBJ, objects[k.lockObject].row, ObjF::GeoHLock);
    if (k.lockMesh) scene.SetInt(1, A_MESH, mesh, MeshF::Lock);
    // A refusal may be reported by a sound or a posted message, so the two counts are added and
    // either one satisfies the check.
    const int before = sounds + static_cast<int>(posted.size());
    EXPECT_EQ(MakeGeoHRoot(&scene, b), 0) << k.what;
    EXPECT_GT(sounds + static_cast<int>(posted.size()), before) << k.what << ": the lock is reported";
    EXPECT_EQ(scene.GetGeoHParentRow(b), a.row) << k.what;
    EXPECT_EQ(scene.GetGeoHParentRow(r), -1) << k.what;
    ExpectNear(World(a), wa, 0, k.what);
    ExpectNear(World(c), wc, 0, k.what);
    EXPECT_EQ(scene.GetInt(A_MESH, mesh, MeshF::Parent), r.row) << k.what;
    // The cases share one rig, so each lock is lifted before the next. They also depend on a
    // refused run having left the links as they were.
    if (k.lockObject >= 0) scene.SetInt(0, A_OBJ, objects[k.lockObject].row, ObjF::GeoHLock);
    if (k.lockMesh) scene.SetInt(0, A_MESH, mesh, MeshF::Lock);
  }
}

}  // namespace
