// A mesh's attributes from scripts: the list, parents and transforms,
// scale, colour bytes, counts, related shots and the vertex cache with its
// undo.
#include <gtest/gtest.h>

#include <vector>

#include "scene/meshimport.h"
#include "script/tests/meshscript.h"

namespace {

using MeshThingTest = MeshScriptTest;

// Both rows carry the same name, so the name lookup has to choose, and it gives row 0, which
// scripts call Mesh[1]. The expected text runs three results together: 1 for the equality, 2 for
// the count, then the type name. An unknown name gives none silently, while an index past the end
// also reports.
TEST_F(MeshThingTest, TheListCountsIndexesAndFindsTheLowerRowFirst) {
  AddMesh(Triangle());
  AddMesh(Triangle());
  scene.SetString("Rock", A_MESH, 0, MeshF::Name);
  scene.SetString("Rock", A_MESH, 1, MeshF::Name);
  Expect("r = ((Mesh[\"Rock\"] == Mesh[1]) #Mesh typeof(Mesh[2]))", "12QilMesh");
  Expect("r = Mesh[\"Stone\"]", "none");
  Expect("r = Mesh[3]", "none", "object index out of range\n");
}

// Red is the lowest byte, then green, then blue. The cases share one mesh and build on each other,
// so their order matters: the green case still expects the blue 80 of the start value and the red
// 00 left by the case before.
TEST_F(MeshThingTest, ColourBytesAreLimitedAndClearTheTopByte) {
  const int m = AddMesh(Triangle());
  const struct {
    const char* script;
    int color;
  } cases[] = {
      {"Mesh[1].red = 1.5", 0x008000FF},
      {"Mesh[1].red = -0.2", 0x00800000},
      {"Mesh[1].green = 0.5", 0x00808000},  // 127.5 rounds to the even 128
      {"Mesh[1].blue = 1e300", 0x00FF8000},
  };
  // The start value has a nonzero top byte, so the check after the first write shows that the
  // write cleared it.
  scene.SetInt(static_cast<int>(0xAA80007Fu), A_MESH, m, MeshF::Color);
  for (const auto& c : cases) {
    Run(c.script);
    EXPECT_EQ(scene.GetInt(A_MESH, m, MeshF::Color) & 0x00FFFFFF, c.color & 0x00FFFFFF) << c.script;
    EXPECT_EQ(scene.GetInt(A_MESH, m, MeshF::Color) >> 24, 0) << c.script;
  }
  Expect("r = (Mesh[1].blue * 255)", "255");
}

TEST_F(MeshThingTest, TransformsParentsAndScale) {
  const int m = AddMesh(Triangle());
  const Transform moved{{1, 0, 0, 0, 1, 0, 0, 0, 1, 4, 5, 6}};
  scene.Set(DT_TRANSFORM, &moved, sizeof moved, A_MESH, m, MeshF::Xform);
  const Vector scale{-2, 1, 3};
  scene.Set(DT_VECTOR, &scale, sizeof scale, A_MESH, m, MeshF::Scale);
  Expect("r = (Mesh[1].obj Mesh[1].x Mesh[1].wx Mesh[1].zupz Mesh[1].zupwy)", "04465");
  // With axisMode 1 the same stored 4, 5, 6 reads as y = 6 and z = -5, while the zup members keep
  // the stored axes. The stored scale -2, 1, 3 gives sz = 1, from the stored y, and sx = 2,
  // without its sign.
  Expect("axisMode = 1 r = (Mesh[1].y Mesh[1].z Mesh[1].zupy Mesh[1].sz Mesh[1].sx)", "6-5512");
  Expect("frame = -1 r = (Mesh[1].wx Mesh[1].zupwz Mesh[1].x)", "004");
  Expect("Mesh[1].obj = 7 r = Mesh[1].obj", "0");
  Expect("Mesh[1].obj = Obj[1] r = (Mesh[1].obj == Obj[1])", "1");
  // Row 0 is a real parent here, the object that scripts call Obj[1].
  EXPECT_EQ(scene.GetInt(A_MESH, m, MeshF::Parent), 0);
  Expect("axisMode = 1 Mesh[1].svec = Vector(1, -2, 3) axisMode = 0 r = Mesh[1].svec", "{1,3,2}");
  Expect("axisMode = 1 Mesh[1].trans = Mesh[1].trans r = Mesh[1].zuptrans.rowP", "{4,5,6}");
}

TEST_F(MeshThingTest, CountsAndRelatedShots) {
  AddMesh({{0, 0, 0}, {0, 0, 0}, {1, 0, 0}}, {{{0, 1, 2, 7}}});
  // Two of the three vertices share a position, so the unique count is 2: 3 vertices, 1 face, 2
  // unique, no normals.
  Expect("r = (Mesh[1].nVertex Mesh[1].nFace Mesh[1].nUniqueVertex Mesh[1].hasNormals)", "3120");
  for (const char* name : {"txShot", "pinShot", "illumCam", "texCam"}) Expect(std::string("r = Mesh[1].") + name, "none");
  Expect("Mesh[1].pinCam = Obj[1] Mesh[1].txShot = Shot[1] r = ((Mesh[1].pinShot == Shot[1]) (Mesh[1].txCam == Obj[1]))",
         "11");
  Expect("Mesh[1].pinShot = 3 r = Mesh[1].pinShot", "none");
  Expect("delete Mesh[1] r = Mesh[1].willDelete Mesh[1].willDelete = 0 r = (r Mesh[1].willDelete)", "10");
}

// The vertex-cache hook sees each drop of a mesh's loaded cache.
std::vector<int> gDropped;

TEST_F(MeshThingTest, VertexCacheWritesUndoAsOneStep) {
  const int m = AddMesh(Triangle());
  InstallVertexCacheHook({[](QilI*, int mesh) { gDropped.push_back(mesh); }});
  scene.mondoDepth--;  // record this run's undo
  scene.Begin(QM_BEGIN_TAG);
  Run("Mesh[1].vtxCacheAxisMode = 2");
  scene.Accept("first");
  scene.Begin(QM_BEGIN_TAG);
  Run("Mesh[1].vtxCacheAxisMode = 0 Mesh[1].vtxCacheAxisMode = -1 Mesh[1].vtxCacheFrameOffset = -2147483648");
  scene.Accept("second");
  EXPECT_EQ(scene.GetInt(A_MESH, m, MeshF::VertexCacheAxis), 0);
  // Only the drops made by the undo are to be counted. The second step holds three writes, so
  // undoing it gives three drops, although the write of -1 left the axis at 0.
  gDropped.clear();
  scene.Undo(0);
  EXPECT_EQ(scene.GetInt(A_MESH, m, MeshF::VertexCacheAxis), 2);
  EXPECT_EQ(scene.GetInt(A_MESH, m, MeshF::VertexCacheOffset), 0);
  EXPECT_EQ(gDropped, std::vector<int>(3, m)) << "each write's record drops the cache once when undone";
  // Balances the decrement above before the last script runs, and the empty hook stops further
  // drops from being recorded.
  scene.mondoDepth++;
  InstallVertexCacheHook({});
  Expect("Mesh[1].vtxCacheFile = \"a.pc2\" r = Mesh[1].vtxCacheFile", "a.pc2");
}

}  // namespace
