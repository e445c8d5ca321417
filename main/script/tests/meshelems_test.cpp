// A mesh's element lists from scripts: appends and bounds, axis
// conversion, normals made by a write, colour words, faces, the box update
// and quad snapshots.
#include <gtest/gtest.h>

#include <climits>

#include "script/tests/meshscript.h"

namespace {

using MeshElemsTest = MeshScriptTest;

// Scripts count from 1 and the stored lists from 0, so script index 4 lands in Vtx(m, 3).
TEST_F(MeshElemsTest, VerticesAppendAtTheEndOnlyAndConvertAxes) {
  const int m = AddMesh(Triangle());
  // Three vertices exist, so 4 is the one index that appends and 5 would leave a gap. The
  // untouched r = 1 shows that the refused write changed nothing else.
  Expect("r = 1 Mesh[1].vtx[5] = Vector(5, 6, 7)", "1", "object index out of range\nCan't assign to this object\n");
  Expect("Mesh[1].vtx[4] = Vector(5, 6, 7) r = #Mesh[1].vtx", "4");
  EXPECT_EQ(Vtx(m, 3).z, 7);
  // A refused element write also ends in the interpreter's own refusal.
  const std::string refused = "Can't assign to this object\n";
  Expect("r = 1 Mesh[1].vtx[6] = Vector(1, 1, 1)", "1", "object index out of range\n" + refused);
  EXPECT_EQ(Count(m, MeshF::Vertices), 4);
  Expect("r = Mesh[1].vtx[0]", "none", "object index out of range\n");
  Expect("r = 1 Mesh[1].vtx[2] = 3", "1", "trying to assign non-vector to vertex\n" + refused);
  // Y up: (1, 2, 3) is stored (1, -3, 2) and reads back as written.
  Expect("axisMode = 1 Mesh[1].vtx[1] = Vector(1, 2, 3) r = Mesh[1].vtx[1]", "{1,2,3}");
  EXPECT_EQ(Vtx(m, 0).x, 1);
  EXPECT_EQ(Vtx(m, 0).y, -3);
  EXPECT_EQ(Vtx(m, 0).z, 2);
  // Mode 2 swaps y and z without a sign change: stored (1, -3, 2) reads as (1, 2, -3).
  Expect("axisMode = 2 r = Mesh[1].vtx[1]", "{1,2,-3}");
  // "new" yields the index of the vertex it added, 5 after the four already there, and that vertex
  // starts at zero.
  Expect("axisMode = 1 r = (new Mesh[1].vtx) r = (r Mesh[1].vtx[5])", "5{0,0,0}");
}

TEST_F(MeshElemsTest, NormalsAppearWithTheirFirstWrite) {
  AddMesh(Triangle());
  Expect("r = #Mesh[1].norm", "0");
  Expect("r = Mesh[1].norm[1]", "none", "object index out of range\n");
  // One write fills the list to the vertex count, so the unwritten norm[3] already reads (0, 0,
  // 1).
  Expect("Mesh[1].norm[1] = Vector(1, 0, 0) r = (#Mesh[1].norm Mesh[1].norm[1] Mesh[1].norm[3])", "3{1,0,0}{0,0,1}");
  const std::string refused = "Can't assign to this object\n";
  // While the list is empty only index 1 can start it, even though the mesh has a second vertex.
  Expect("r = 0 Mesh[1].texco[2] = Point(0.5, 0.25)", "0", "object index out of range\n" + refused);
  Expect("Mesh[1].texco[1] = Point(0.5, 0.25) r = (#Mesh[1].texco Mesh[1].texco[1] Mesh[1].texco[3])",
         "3{0.5,0.25}{0,0}");
  Expect("r = 0 Mesh[1].texco[1] = Vector(1, 2, 3)", "0", "trying to assign non-point to point\n" + refused);
  Expect("r = new Mesh[1].norm", "none", "Operator new not supported for this object\n");
}

TEST_F(MeshElemsTest, ColourWordsWrapIntoThirtyTwoBits) {
  const int m = AddMesh(Triangle());
  // Fractions drop toward zero, then the value wraps modulo 2^32: -4294967297 is -2^32 - 1 and
  // stores -1.
  const struct {
    const char* value;
    int32_t stored;
  } cases[] = {
      {"4278190080", static_cast<int32_t>(0xff000000u)},  // black, written unsigned
      {"-16777216", static_cast<int32_t>(0xff000000u)},
      {"255.9", 255},
      {"-1.9", -1},
      {"4294967296", 0},
      {"-4294967297", -1},
  };
  for (const auto& c : cases) {
    Expect(std::string("Mesh[1].vtxColor[1] = ") + c.value + " r = #Mesh[1].vtxColor", "1");
    EXPECT_EQ(scene.GetInt(A_MESH, m, MeshF::VertexColors, 0), c.stored) << c.value;
  }
  // Three values run together here: -1 left by the last case, index 2 from "new", then -16777216,
  // the new entry's opaque black. "new" has to come before the read of entry 2.
  Expect("r = (Mesh[1].vtxColor[1] (new Mesh[1].vtxColor) Mesh[1].vtxColor[2])", "-12-16777216");
  Expect("Mesh[1].vtxColor.Clear() r = #Mesh[1].vtxColor", "0");
  Expect("r = 0 Mesh[1].vtxColor[1] = \"red\"", "0",
         "trying to assign non-number to vertex color\nCan't assign to this object\n");
}

TEST_F(MeshElemsTest, FacesStoreWhatTheyAreGiven) {
  const int m = AddMesh(Triangle(), {{{0, 1, 2, 7}}});
  // Vertex 0 in a script is stored as -1. Clearing showBC takes bit 2 out of 7 and leaves 5, and
  // showCB reads that same bit.
  Expect("f = Mesh[1].face[1] f.vA = 0 f.showBC = 0 r = (f.vA f.vB f.showCB f.showAB)", "0201");
  EXPECT_EQ(FaceAt(m, 0).v[0], -1);
  EXPECT_EQ(FaceAt(m, 0).flags, 5);
  Expect("f = Mesh[1].face[1] f.vC = 99 r = f.vC", "99");
  // A number past the 32-bit range names no vertex.
  Expect("f = Mesh[1].face[1] f.vB = 1e300 r = f.vB", "-2147483647");
  // Both overflows store INT32_MIN whatever their sign, and the 1-based read adds one, giving
  // -2147483647 twice before the final 2.
  Expect("Mesh[1].SetFace(1, Vector(1e300, -1e300, 2)) f = Mesh[1].face[1] r = (f.vA f.vB f.vC)", "-2147483647-21474836472");
  EXPECT_EQ(FaceAt(m, 0).v[0], INT32_MIN);
  Expect("r = Mesh[1].face[1].other", "none", "No such attribute\n");
  Expect("f = new Mesh[1].face r = (#Mesh[1].face f.vA f.showAB)", "210");
  Expect("Mesh[1].face.Select(2) r = (Mesh[1].face.isSelected(2) Mesh[1].face.isSelected(1))", "10");
  Expect("r = Mesh[1].face.isSelected(3)", "none", "object index out of range\n");
  Expect("r = 1 Mesh[1].face.Select(\"2\")", "1", "Call, but not a function, or no member functions\n");
}

TEST_F(MeshElemsTest, TheBoxUpdateLeavesAnEmptyMeshInverted) {
  AddMesh({});
  // Low starts at the largest float and high at its negative, so with no vertices to narrow them
  // they stay crossed.
  Expect("Mesh[1].vtx.Update() r = (Mesh[1].bboxLow Mesh[1].bboxHigh)",
         "{3.40282e+38,3.40282e+38,3.40282e+38}{-3.40282e+38,-3.40282e+38,-3.40282e+38}");
  AddMesh({{1, 2, 3}, {-1, 5, 0}});
  // Y up: the box's z runs from -5 to -2, kept in order.
  Expect("Mesh[2].vtx.Update() axisMode = 1 r = (Mesh[2].bboxLow Mesh[2].bboxHigh)", "{-1,0,-5}{1,3,-2}");
  Expect("r = 1 Mesh[2].bboxLow = Vector(0, 0, 0)", "1", "bboxLow/bboxHigh are read only, use Mesh.vtx.Update()\n");
}

TEST_F(MeshElemsTest, QuadsJoinTrianglesAcrossAHiddenEdgeAndStayAsMade) {
  // Two triangles of a square sharing the hidden diagonal 0-2, and a lone
  // triangle.
  AddMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {5, 5, 0}}, {{{0, 1, 2, 3}}, {{0, 2, 3, 6}}, {{1, 4, 2, 7}}});
  Expect("q = Mesh[1].Quads() r = #q", "2");
  // The shared diagonal's ends, vertices 3 and 1, become corners A and C.
  Expect("q = Mesh[1].Quads() r = (q[1].vA q[1].vB q[1].vC q[1].vD q[1].showAC)", "34121");
  Expect("q = Mesh[1].Quads() r = (q[2].vD q[2].showAC)", "01");
  // Showing the diagonal on face 1 alone is enough to stop the join, so a fresh call finds three
  // entries while the earlier q keeps two.
  Expect("q = Mesh[1].Quads() Mesh[1].SetFaceShow(1, 7) r = (#q #Mesh[1].Quads())", "23");
  // The faces no longer join after the step above, so this snapshot has three entries and 4 is the
  // first index past its end.
  Expect("q = Mesh[1].Quads() r = q[4]", "none", "object index out of range\n");
}

}  // namespace
