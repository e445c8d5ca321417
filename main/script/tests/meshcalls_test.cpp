// A mesh's member functions from scripts: element access and its bounds,
// faces naming missing vertices, numbering maps, edges and accumulators,
// rays, tracker links and the binary mesh files.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <tuple>

#include "geoh/geohrig.h"
#include "geoh/geohweights.h"
#include "mesh/data/gmcache.h"
#include "mesh/data/meshgeom.h"
#include "mesh/meshpins.h"
#include "mesh/data/meshrow.h"
#include "scene/lights.h"
#include "scene/meshimport.h"
#include "scene/nodetab.h"
#include "geoh/geohrig.h"
#include "geoh/geohweights.h"
#include "script/tests/meshscript.h"
#include "script/meshthing_pvt.h"
#include "script/meshthings.h"
#include "script/tests/scriptrun.h"

namespace {

using MeshCallsTest = MeshScriptTest;

// The 24 vertices of a unit cube stored four to a side, corners repeated.
std::vector<Vector> CubeCorners() {
  // Each of the six sides fixes one coordinate and lets the two bits of k run through the other
  // two. Axis 0, side 1, k = 2 gives (1, 0, 1). Each corner lies on three sides, so 24 vertices
  // share 8 positions.
  std::vector<Vector> v;
  for (int axis = 0; axis < 3; ++axis)
    for (int side = 0; side < 2; ++side)
      for (int k = 0; k < 4; ++k) {
        double p[3];
        p[axis] = side;
        p[(axis + 1) % 3] = k & 1;
        p[(axis + 2) % 3] = k >> 1;
        v.push_back({p[0], p[1], p[2]});
      }
  return v;
}

TEST_F(MeshCallsTest, ElementBoundsDependOnTheSetter) {
  // The triangle has three vertices and no faces, and script numbers count from 1, so vertex 4 is
  // the first one past the end.
  const int m = AddMesh(Triangle());
  Expect("r = 1 Mesh[1].SetVtxSelect(4, 1)", "1", "vertex index out of range\n");
  // The colour setter grows its list to reach vertex 4. The colours it skipped read -16777216,
  // which is 0xff000000 as a signed number.
  Expect("Mesh[1].SetVtxColor(4, 255) r = (#Mesh[1].vtxColor Mesh[1].GetVtxColor(1))", "4-16777216");
  EXPECT_EQ(Count(m, MeshF::VertexColors), 4);
  // Writing one past the last vertex appends it. The mesh then has four, so 6 would leave a gap
  // and is refused.
  Expect("Mesh[1].SetVtx(4, Vector(1, 2, 3)) r = Mesh[1].GetVtx(4)", "{1,2,3}");
  Expect("r = 1 Mesh[1].SetVtx(6, Vector(1, 2, 3))", "1", "vertex index out of range\n");
  Expect("r = 1 Mesh[1].SetVtxTexCo(1, 5)", "1", "trying to assign non-poitn to vertex\n");
  Expect("r = (Mesh[1].GetVtxNormal(2) Mesh[1].GetVtxSelect(2))", "{0,0,1}0");
  // In this axis mode the script's y is the scene's z, so the same normal reads differently.
  Expect("axisMode = 1 r = Mesh[1].GetVtxNormal(2)", "{0,1,0}");
  Expect("r = 1 Mesh[1].GetVtx()", "1", "Call, but not a function, or no member functions\n");
  // Writing face 1 of a mesh without faces appends it, with none of its edges shown.
  Expect("Mesh[1].SetFace(1, Vector(1, 2, 3)) r = (Mesh[1].GetFace(1) Mesh[1].GetFaceShow(1))", "{1,2,3}0");
  Expect("r = 1 Mesh[1].GetFace(2)", "1", "face index out of range\n");
  // Selected vertices are numbered by their place in the mesh, not by the order of selection:
  // after 3 and then 2 are selected, the first is 2.
  Expect("Mesh[1].SetVtxSelect(3, 1) Mesh[1].SetVtxSelect(2, 1) r = (Mesh[1].NSelectVtx() Mesh[1].SelectedVtx(1))",
         "22");
  Expect("r = 1 Mesh[1].SelectedVtx(3)", "1", "selected vtx index out of range\n");
}

// Element reads find their list whatever the row holds: a field that is no
// list, or a list shorter than the vertices, reads as missing or default.
TEST_F(MeshCallsTest, ElementReadsFollowWhatTheRowHolds) {
  const int m = AddMesh(Triangle(), {{{0, 1, 2, 7}}});
  const int32_t flag = 1;
  // Only vertex 1 gets a flag, so the list is shorter than the vertices and vertex 3 has to read
  // as 0.
  scene.Set(DT_INT, &flag, sizeof flag, A_MESH, m, MeshF::VertexFlags, 0);
  const struct {
    const char* script;
    const char* value;
    const char* report;
  } cases[] = {
      {"r = (Mesh[1].GetVtx(3) Mesh[1].GetVtx(1))", "{0,1,0}{0,0,0}", ""},
      {"r = (Mesh[1].GetVtxSelect(1) Mesh[1].GetVtxSelect(3))", "10", ""},
      {"r = (Mesh[1].GetVtxColor(3) Mesh[1].GetVtxTexCo(2))", "-16777216{0,0}", ""},
      {"r = (Mesh[1].GetFace(1) Mesh[1].GetFaceShow(1) Mesh[1].GetFaceSelect(1))", "{1,2,3}70", ""},
      {"r = Mesh[1].GetVtx(4)", "none", "vertex index out of range\n"},
      {"r = Mesh[1].GetFace(0)", "none", "face index out of range\n"},
  };
  for (const auto& c : cases) Expect(c.script, c.value, c.report);
  // Flags past the end of their list read 0, whatever the list's default.
  const int32_t set = 1;
  auto* flags = new ListHdr(DT_INT, &set, sizeof set);
  // The single element takes the list's default of 1, so vertex 1 reads 1 while 2 and 3 lie past
  // the end.
  flags->PadToCount(1);
  scene.PutNode(flags, A_MESH, m, MeshF::VertexFlags);
  Expect("r = (Mesh[1].GetVtxSelect(1) Mesh[1].GetVtxSelect(2) Mesh[1].GetVtxSelect(3))", "100");
  // A vertex field holding a number instead of a list counts no vertices.
  const int32_t five = 5;
  scene.PutNode(new Datum(DT_INT, &five, sizeof five), A_MESH, m, MeshF::Vertices);
  Expect("r = Mesh[1].GetVtx(1)", "none", "vertex index out of range\n");
  // Faces are bounded by their own list, so face 1 still reads although no vertices count.
  Expect("r = (Mesh[1].nVertex Mesh[1].GetFace(1))", "0{1,2,3}");
}

// Rows and list fields are found only inside the scene's tables: a row or
// field past their end, or a field holding no list, is missing.
TEST_F(MeshCallsTest, RowsAndListsOutsideTheTablesAreMissing) {
  const int m = AddMesh(Triangle());
  const int32_t five = 5;
  // The row stays valid with a number in place of the face list; only that field counts as empty.
  scene.PutNode(new Datum(DT_INT, &five, sizeof five), A_MESH, m, MeshF::Faces);
  const int rows = scene.GetSafeCount(A_MESH);
  const struct {
    int row, field;
    bool valid;
    int count;
  } cases[] = {
      {m, MeshF::Vertices, true, 3},
      {m, MeshF::Faces, true, 0},
      {rows - 1, MeshF::Vertices, true, 3},
      {rows, MeshF::Vertices, false, 0},
      {-1, MeshF::Vertices, false, 0},
      {m, -1, true, 0},
      {m, 100000, true, 0},
  };
  // A bad row makes the row invalid, while a bad field leaves it valid with a count of 0. The list
  // pointer is null exactly where the count is 0.
  for (const auto& c : cases) {
    EXPECT_EQ(MeshRowValid(&scene, c.row), c.valid) << c.row;
    EXPECT_EQ(MeshListCount(&scene, c.row, c.field), c.count) << c.row << " " << c.field;
    EXPECT_EQ(MeshList(&scene, c.row, c.field) != nullptr, c.count > 0) << c.row << " " << c.field;
  }
  EXPECT_FALSE(MeshRowValid(nullptr, 0));
}

TEST_F(MeshCallsTest, DeletingAFaceRenumbersTheSelection) {
  AddMesh(Triangle(), {{{0, 1, 2, 7}}, {{0, 1, 2, 7}}, {{0, 1, 2, 7}}, {{0, 1, 2, 7}}, {{0, 1, 2, 7}}});
  // Faces 2 and 5 are selected. Deleting 2 leaves four faces, and the old face 5, now number 4,
  // must still be the selected one: 4, 1, 4.
  Expect("Mesh[1].SetFaceSelect(2, 1) Mesh[1].SetFaceSelect(5, 1) Mesh[1].DeleteFace(2) "
         "r = (Mesh[1].nFace Mesh[1].NSelectFace() Mesh[1].SelectedFace(1))",
         "414");
  // The copy gets a numbered name and the four remaining faces, and the scene then has two meshes.
  Expect("c = Mesh[1].Clone() r = (c.nm c.nFace #Mesh)", "Unknown_142");
}

TEST_F(MeshCallsTest, FacesNamingMissingVerticesAreSkipped) {
  ScriptFolder folder;
  const int m = AddMesh(Triangle(), {{{0, 1, 2, 6}}, {{0, 2, 1, 5}}});
  // The setter accepts a vertex that does not exist, and the face keeps the number. What follows
  // checks that each reader passes over such a face.
  Expect("Mesh[1].face[2].vB = 99 r = Mesh[1].face[2].vB", "99");
  // Only face 1 counts: three edges, each recorded in both directions, give 6 over 3 vertices.
  Expect("e = Mesh[1].Edges() r = (e.EdgeCount() e.VertexCount())", "63");
  Expect("r = #Mesh[1].Quads()", "1");
  // The selected face is the broken one, so subdividing adds no vertex.
  Expect("Mesh[1].SetFaceSelect(2, 1) Mesh[1].SubdivideFacets() r = Mesh[1].nVertex", "3");
  const std::string path = folder.dir + "/t.qbm";
  Expect("r = Mesh[1].WriteQBM(\"" + path + "\")", "1");
  // The file holds the one face that reads back.
  const int copy = AddMesh({});
  // The importer takes the row through a pointer, so it works on a variable of its own and copy
  // stays fixed for the check below.
  int row = copy;
  ASSERT_EQ(ImportMeshFile(&scene, path.c_str(), &row, 0), 1);
  EXPECT_EQ(Count(copy, MeshF::Faces), 1);
  // The file has one face fewer than the mesh and still verifies, because the check passes over
  // the same face the writer did. Moving one vertex makes it fail.
  Expect("r = Mesh[1].VerifyQBM(\"" + path + "\")", "1");
  Expect("Mesh[1].SetVtx(1, Vector(0, 0, 0.5)) r = Mesh[1].VerifyQBM(\"" + path + "\")", "0");
  EXPECT_EQ(Count(m, MeshF::Faces), 2) << "the mesh keeps the face";
}

TEST_F(MeshCallsTest, AFailedReadLeavesTheMeshWhole) {
  ScriptFolder folder;
  const int m = AddMesh(Triangle(), {{{0, 1, 2, 7}}});
  const std::string good = folder.dir + "/whole.qbm";
  Expect("r = Mesh[1].WriteQBM(\"" + good + "\")", "1");
  const std::string bytes = ScriptFolder::Read(good);
  // The file loses its last 8 bytes, so the reader fails only after it has taken in most of the
  // data.
  const std::string cut = folder.Write("cut.qbm", bytes.substr(0, bytes.size() - 8));
  Expect("r = Mesh[1].ReadQBM(\"" + cut + "\")", "0");
  EXPECT_EQ(Count(m, MeshF::Vertices), 3);
  // A reader that clears its target and then fails.
  MeshImporters failing;
  // This reader removes all three vertices and the face before it gives up, so the counts below
  // hold only if the caller puts the mesh back.
  failing.obj = [](QilI* scene, const char*, int* mesh, int) {
    scene->Delete(3, A_MESH, *mesh, MeshF::Vertices, 0);
    scene->Delete(1, A_MESH, *mesh, MeshF::Faces, 0);
    return 0;
  };
  InstallMeshImporters(failing);
  Expect("r = (Mesh[1].ReadOBJ(\"x.obj\") Mesh[1].ReadMesh(\"y.OBJ\") Mesh[1].ReadMesh(\"z.abc\"))", "000");
  // The importers are not part of the scene, so they are cleared here to keep the failing one out
  // of later tests.
  InstallMeshImporters({});
  EXPECT_EQ(Count(m, MeshF::Vertices), 3);
  EXPECT_EQ(Count(m, MeshF::Faces), 1);
  // The positions have to come back as well, not only the number of vertices.
  EXPECT_EQ(Vtx(m, 1).x, 1);
  Expect("r = Mesh[1].ReadOBJ(5)", "none", "Call, but not a function, or no member functions\n");
}

TEST_F(MeshCallsTest, TheCubesCornersAreUniqueVerticesInLoopsOfThree) {
  AddMesh(CubeCorners());
  // The 24 vertices fall on 8 positions, and the map back from unique vertices has one entry for
  // each.
  Expect("r = (Mesh[1].nUniqueVertex #Mesh[1].FromUniqueVertexMap())", "88");
  Expect("r = Mesh[1].ToUniqueNormalMap()", "none");
  // Each vertex's loop returns to it after three steps through the corner's
  // other two members.
  Expect("l = Mesh[1].RepeatedVertexLoops() r = 0 for (v = 1; v <= 24; v++) "
         "a = l[v] b = l[a] if (a != v && b != v && a != b && l[b] == v) r = r + 1 end end",
         "24");
  Expect("r = Mesh[1].OriginalVertex(1)", "-1");
  Expect("r = Mesh[1].ToOriginalVertexMap()", "none");
  // Setting one number does not start a list on a mesh that has none, so the vertex still reads
  // -1.
  Expect("Mesh[1].SetOriginalVertex(1, 5) r = Mesh[1].OriginalVertex(1)", "-1");
}

TEST_F(MeshCallsTest, OriginalNumbersMapBothWays) {
  const int m = AddMesh(Triangle());
  // Each number goes in at the list's current count, which appends it. They are stored from 0, so
  // scripts see 1, 3 and 3.
  for (int i : {0, 2, 2}) scene.SetInt(i, A_MESH, m, MeshF::SourceVertices, scene.GetSafeCount(A_MESH, m, MeshF::SourceVertices));
  // The map is as long as the highest number, 3. Number 1 belongs to vertex 1, number 2 to no
  // vertex and so 0, and number 3, held by vertices 2 and 3, gives the later one.
  Expect("f = Mesh[1].FromOriginalVertexMap() r = (#f f[1] f[2] f[3])", "3103");
  Expect("Mesh[1].SetOriginalVertex(2, 7) r = (Mesh[1].OriginalVertex(2) Mesh[1].hasOriginalVertexNumbers)", "71");
  // Vertex 2 now carries number 7, so the rebuilt map has to reach 7.
  Expect("Mesh[1].UpdateOriginalMaps() r = #Mesh[1].FromOriginalVertexMap()", "7");
  Expect("Mesh[1].ClearOriginalNumbers() r = Mesh[1].ToOriginalVertexMap()", "none");
}

TEST_F(MeshCallsTest, TwoTrianglesOnAHiddenEdgeGiveTenRecords) {
  // In a face's fourth number, bit k shows the edge from corner k to the next. 3 shows 1-2 and 2-3
  // of the first face, 6 shows 3-4 and 4-1 of the second, and the diagonal 1-3 stays hidden in
  // both.
  AddMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{{0, 1, 2, 3}}, {{0, 2, 3, 6}}});
  // Five edges in two directions give 10 records; without the hidden diagonal there are 8.
  Expect("e = Mesh[1].Edges() r = (e.EdgeCount() e.VertexCount())", "104");
  Expect("e = Mesh[1].ShownEdges() r = e.EdgeCount()", "8");
  // The shared edge 1-3 is one record each way, with both faces.
  Expect("e = Mesh[1].Edges() k = e.VertexToFirstEdge(1) while (e.EdgeDstVertex(k) != 3) k = k + 1 end "
         "r = (e.EdgeSrcVertex(k) e.EdgeFace1(k) e.EdgeFace2(k))",
         "121");
  // Edge 1 lies on one face only, 11 is past the ten records and vertex 0 does not exist; all
  // three read 0 without a report.
  Expect("e = Mesh[1].Edges() r = (e.EdgeFace2(1) e.EdgeSrcVertex(11) e.VertexToFirstEdge(0))", "000");
  Expect("e = Mesh[1].Edges() r = 1 e.EdgeFace1()", "1", "Call, but not a function, or no member functions\n");
}

TEST_F(MeshCallsTest, TheAccumulatorKeepsPartnersInOrder) {
  AddMesh(Triangle(), {{{0, 1, 2, 7}}});
  // Vertex 1 gets partners 5, 3 and 4, and the second 3 adds nothing, so there are 3 edges.
  // Partners read in ascending order, 3 4 5, while their edge numbers 2 3 1 follow the order of
  // adding. Direction counts: 1 to 4 is edge 3, but 4 to 1 is not found. Reset's second number is
  // no limit, as three edges fit after a 2.
  Expect("a = Mesh[1].EdgeAccumulator() a.Reset(6, 2) a.AddEdge(1, 5) a.AddEdge(1, 3) a.AddEdge(1, 4) a.AddEdge(1, 3) "
         "r = (a.EdgeCount() a.SecondVertex(1, 1) a.SecondVertex(1, 2) a.SecondVertex(1, 3) "
         "a.EdgeIndex(1, 1) a.EdgeIndex(1, 2) a.EdgeIndex(1, 3) a.FindEdge(1, 4) a.FindEdge(4, 1)) g = a.GetEdge(2) r = (r g[1] g[2])",
         "33452313013");
  // A new accumulator starts with the mesh's three vertices and no edges.
  Expect("a = Mesh[1].EdgeAccumulator() r = (a.VertexCount() a.EdgeCount() a.NEdgesOnVertex(3))", "300");
  const struct {
    const char* call;
    const char* report;
  } errors[] = {
      {"a.AddEdge(0, 1)", "AddEdge vertex numbers out of range"},
      {"a.FindEdge(1, 4)", "FindEdge vertex numbers out of range"},
      {"a.GetEdge(1)", "GetEdge edge number out of range"},
      {"a.NEdgesOnVertex(4)", "NEdgesOnVertex vertex number out of range"},
      {"a.SecondVertex(1, 1)", "SecondVertex number out of range"},
      {"a.EdgeIndex(1, 1)", "EdgeIndex number out of range"},
      {"a.Reset(16777217, 1)", "Reset counts out of range"},
      {"a.Reset(1, 16777217)", "Reset counts out of range"},
      {"a.AddEdge(1)", "Call, but not a function, or no member functions"},
  };
  // Each call gets a new accumulator over three vertices, so no state carries over between the
  // cases.
  for (const auto& e : errors)
    Expect(std::string("a = Mesh[1].EdgeAccumulator() r = 1 ") + e.call, "1", std::string(e.report) + "\n");
  // A copy goes its own way.
  ScriptRun run(0, &scene);
  QilMEdAccumThing a(&run.interp, 0);
  ASSERT_TRUE(a.accum.Reset(3, 0));
  // The C++ side counts vertices from 0, where the script counts from 1.
  a.accum.AddEdge(0, 1);
  TmsHold b(a.Clone());
  // The reverse direction is an edge of its own, so the copy grows to 2 while its source stays at
  // 1.
  static_cast<QilMEdAccumThing*>(b.get())->accum.AddEdge(1, 0);
  EXPECT_EQ(a.accum.EdgeCount(), 1);
  EXPECT_EQ(static_cast<QilMEdAccumThing*>(b.get())->accum.EdgeCount(), 2);
}

// Random faces over few vertices share positions, edges and corners often.
TEST_F(MeshCallsTest, CountsOnARandomMeshAgreeWithSortedUniqueValues) {
  // The fixed seed gives the same mesh on each run with one standard library, so a failure can be
  // repeated.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> coord(0, 20), pick(0, 2999);
  std::vector<Vector> v(3000);
  // There are only 21 * 21 * 3 = 1,323 places for 3,000 vertices, so many are bound to share a
  // position.
  for (Vector& p : v) p = {double(coord(rng)), double(coord(rng)), double(coord(rng) % 3)};
  std::vector<std::array<int, 4>> f(10000);
  for (auto& x : f) {
    // Draws again until the three corners are different vertices, so no face has an edge from a
    // vertex to itself.
    do x = {pick(rng), pick(rng), pick(rng), 7};
    while (x[0] == x[1] || x[1] == x[2] || x[0] == x[2]);
  }
  AddMesh(v, f);
  // The reference: sort and unique, as numpy's unique does.
  std::set<std::tuple<double, double, double>> positions;
  for (const Vector& p : v) positions.insert({p.x, p.y, p.z});
  std::set<std::pair<int, int>> directed, unique;
  std::map<std::tuple<double, double, double>, int> number;
  // The size is read before the insertion, so positions are numbered 0, 1, 2 and on in sorted
  // order.
  for (const auto& p : positions) number.emplace(p, static_cast<int>(number.size()));
  for (const auto& x : f)
    for (int k = 0; k < 3; ++k) {
      const int a = x[k], b = x[(k + 1) % 3];
      directed.insert({a, b});
      directed.insert({b, a});
      const int ua = number[{v[a].x, v[a].y, v[a].z}], ub = number[{v[b].x, v[b].y, v[b].z}];
      unique.insert({ua, ub});
      unique.insert({ub, ua});
    }
  // Edges of three or more faces give one record per two faces.
  std::map<std::pair<int, int>, int> faces;
  for (const auto& x : f)
    for (int k = 0; k < 3; ++k) ++faces[{x[k], x[(k + 1) % 3]}], ++faces[{x[(k + 1) % 3], x[k]}];
  int records = 0;
  // Rounds up: one or two faces take one record, three or four take two.
  for (const auto& [e, n] : faces) records += (n + 1) / 2;
  auto run = Run("e = Mesh[1].Edges() u = Mesh[1].UniqueEdges() n = Mesh[1].nUniqueVertex d = e.EdgeCount() "
                 "c = u.VertexCount()");
  EXPECT_EQ(Text(*run, "n"), std::to_string(positions.size()));
  EXPECT_EQ(Text(*run, "c"), std::to_string(positions.size()));
  EXPECT_EQ(Text(*run, "d"), std::to_string(records));
  EXPECT_GT(records, static_cast<int>(directed.size()) - 1000) << "most edges lie on one or two faces";
  // Merging vertices by position can only join edges, so there are never more unique pairs than
  // records.
  EXPECT_LE(static_cast<int>(unique.size()), records);
}

TEST_F(MeshCallsTest, RayDistancesAreRayParameters) {
  // A square at z = 1 over the origin.
  AddMesh({{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}}, {{{0, 1, 2, 7}}, {{0, 2, 3, 7}}});
  // The result is in multiples of the direction: the square one unit away is at 1 for (0, 0, 1)
  // and at 0.5 for (0, 0, 2). A ray pointing away gives -1. The hit at (0.2, 0.1) lies below the
  // diagonal, so in face 1.
  Expect("r = (Mesh[1].IntersectDistance(Vector(0.2, 0.1, 0), Vector(0, 0, 1)) "
         "Mesh[1].IntersectDistance(Vector(0.2, 0.1, 0), Vector(0, 0, 2)) "
         "Mesh[1].IntersectDistance(Vector(0.2, 0.1, 0), Vector(0, 0, -1)) "
         "Mesh[1].IntersectFacet(Vector(0.2, 0.1, 0), Vector(0, 0, 1)))",
         "10.5-11");
  // From z = 3 down to z = 1 is distance 2, and (-0.5, 0.2) lies above the diagonal, in face 2.
  // The coefficients weigh that face's corners: 0.4 * (-1, -1) + 0.25 * (1, 1) + 0.35 * (-1, 1) =
  // (-0.5, 0.2). A miss gives an empty list.
  Expect("d = Mesh[1].IntersectDetails(Vector(-0.5, 0.2, 3), Vector(0, 0, -1)) "
         "r = (d[\"distance\"] d[\"facetNumber\"] d[\"position\"] d[\"mixingCoefficients\"]) "
         "m = Mesh[1].IntersectDetails(Vector(5, 5, 0), Vector(0, 0, 1)) r = (r #m)",
         "22{-0.5,0.2,1}{0.4,0.25,0.35}0");
  Expect("r = 1 Mesh[1].IntersectDistance(1, 2)", "1", "Call, but not a function, or no member functions\n");
}

TEST_F(MeshCallsTest, OneLinkPerVertexAndShot) {
  AddMesh(Triangle());
  scene.CreateTracker(0);
  scene.CreateTracker(0);
  // Both trackers belong to the same camera, so the second link on vertex 2 replaces the first:
  // one link, on vertex 2, to tracker 2. The last call finds nothing and adds no text, which
  // leaves four characters.
  Expect("Mesh[1].AddVLink(2, Trk[1]) Mesh[1].AddVLink(2, Trk[2]) "
         "r = (Mesh[1].NVLinks() Mesh[1].VLinkVtx(1) (Mesh[1].VLinkTrk(1) == Trk[2]) (Mesh[1].TrkVLink(2, Shot[1]) == Trk[2]) "
         "Mesh[1].TrkVLink(1, Shot[1]))",
         "1211");
  Expect("r = Mesh[1].TrkVLink(1, Shot[1])", "none");
  Expect("r = 1 Mesh[1].VLinkVtx(0)", "1", "link index out of range\n");
  Expect("r = 1 Mesh[1].AddVLink(4, Trk[1])", "1", "vertex index out of range\n");
  Expect("Mesh[1].DeleteVLinks() r = Mesh[1].NVLinks()", "0");
}

}  // namespace

namespace {

class MeshPlacingTest : public MeshScriptTest {
protected:
  // A solved tracker of the camera at p, linked to vertex v.
  void LinkSolved(int mesh, int v, const Vector& p) {
    const int t = scene.CreateTracker(0);
    scene.Set(DT_VECTOR, &p, sizeof p, A_TRACKER, t, TrkF::SolvedPos);
    // A position alone is not enough for these tests: the tracker is also marked as solved.
    scene.SetInt(1, A_TRACKER, t, TrkF::SolveState);
    // Rows count from 0 here and from 1 in the script, hence the three additions.
    Run("Mesh[" + std::to_string(mesh + 1) + "].AddVLink(" + std::to_string(v + 1) + ", Trk[" + std::to_string(t + 1) +
        "])");
  }
  Transform Local(int mesh) {
    Transform t{};
    // Elements 0 to 8 of the transform are the rotation, row by row, and 9 to 11 the position.
    scene.Get(DT_TRANSFORM, &t, sizeof t, A_MESH, mesh, MeshF::Xform);
    return t;
  }
};

// The three legs have different lengths, so no turn maps the shape onto itself and the pose to
// recover is unique.
const std::vector<Vector> kTetra = {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {0, 0, 3}};

// q·R + t with R a quarter turn about z (x goes to y), t = (5, -1, 2), and a
// factor.
Vector Placed(const Vector& q, double f) { return {-q.y * f + 5, q.x * f - 1, q.z * f + 2}; }

TEST_F(MeshPlacingTest, TwoSolvedTrackersAreTooFew) {
  const int m = AddMesh(kTetra);
  LinkSolved(m, 0, {0, 0, 0});
  LinkSolved(m, 1, {1, 0, 0});
  // The refusal comes back as the call's result, a text, and not as a run-time error.
  Expect("r = Mesh[1].AlignViaLinks()", "Need at least 3 solved and linked trackers for this operation");
  EXPECT_EQ(Local(m).m[9], 0) << "the mesh stays";
}

TEST_F(MeshPlacingTest, AlignmentRecoversAPoseAndAScale) {
  const struct {
    const char* call;
    double factor;
  } cases[] = {{"AlignViaLinks", 1}, {"AlignViaLinksUniform", 2}, {"AlignViaLinksScaled", 0.5}};
  for (const auto& c : cases) {
    // A new scene for each call, so one alignment cannot start from the pose of the one before.
    TearDown();
    SetUp();
    const int m = AddMesh(kTetra);
    for (int v = 0; v < 4; ++v) LinkSolved(m, v, Placed(kTetra[v], c.factor));
    Expect(std::string("r = Mesh[1].") + c.call + "()", "");
    const Transform t = Local(m);
    // Points multiply from the left, so the first row is where x goes: (1, 0, 0) becomes (0, 1,
    // 0), plus (5, -1, 2). The factor must not appear here; it belongs in the scale field read
    // below.
    const double want[12] = {0, 1, 0, -1, 0, 0, 0, 0, 1, 5, -1, 2};
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(t.m[i], want[i], 1e-9) << c.call << " element " << i;
    Vector sc{};
    scene.Get(DT_VECTOR, &sc, sizeof sc, A_MESH, m, MeshF::Scale);
    EXPECT_NEAR(sc.x, c.factor, 1e-9) << c.call;
    EXPECT_NEAR(sc.z, c.factor, 1e-9) << c.call;
  }
}

TEST_F(MeshPlacingTest, LinkedVerticesMoveOntoTheirTrackers) {
  const int m = AddMesh(kTetra);
  const Transform moved{{1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 0, 0}};
  scene.Set(DT_TRANSFORM, &moved, sizeof moved, A_MESH, m, MeshF::Xform);
  const Vector scale{2, 2, 2};
  scene.Set(DT_VECTOR, &scale, sizeof scale, A_MESH, m, MeshF::Scale);
  // The tracker's place has to be taken back through the pose and the scale: ((14 - 10) / 2, 6 /
  // 2, 8 / 2) = (2, 3, 4).
  LinkSolved(m, 3, {14, 6, 8});
  Expect("Mesh[1].UpdateVerticesFromLinks() r = Mesh[1].GetVtx(4)", "{2,3,4}");
  // The call also brings the bounding box up to date with the moved vertex.
  Expect("r = Mesh[1].bboxHigh", "{2,3,4}");
  Expect("r = 1 Mesh[1].UpdateVerticesFromLinks(3)", "1", "Bad UpdateVerticesFromLinks arguments\n");
  // Deformed applies the scale of 2 but not the shift by 10, so (1, 0, 0) reads (2, 0, 0);
  // DeformedUS leaves the scale out too.
  Expect("d = Mesh[1].Deformed() u = Mesh[1].DeformedUS() r = (#d d[2] u[2])",
         "4{2,0,0}{1,0,0}");
  Expect("n = Mesh[1].DeformedNormals() r = n[2]", "{0,0,1}");
}

TEST_F(MeshPlacingTest, FacesNamingMissingVerticesAreDrawnEmpty) {
  AddMesh(kTetra, {{{0, 1, 2, 7}}, {{0, 1, 3, 7}}});
  // With face 2 broken, vertex 4 is on no usable face and gets the default normal.
  Expect("Mesh[1].SetFace(2, Vector(1, 2, 100000000)) n = Mesh[1].DeformedNormals() r = (#n n[4])", "4{0,0,1}");
  // Vertices 1, 2 and 4 are selected, but only face 1 is usable, and 1-2 is its only edge with
  // both ends selected. One vertex is added to the four.
  Expect("Mesh[1].SetVtxSelect(1, 1) Mesh[1].SetVtxSelect(2, 1) Mesh[1].SetVtxSelect(4, 1) Mesh[1].SubdivideEdges() "
         "r = Mesh[1].nVertex",
         "5");
}

// Marks taken where the mesh was, the mesh moved: RunPin puts it back.
TEST_F(MeshPlacingTest, RunPinFitsTheMeshToItsPins) {
  OldTransformKey at{{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}}, 2, 0};
  // The camera stands still at the origin in each of the ten frames, so only the mesh's pose can
  // change what the pins see.
  for (int f = 0; f < 10; ++f) scene.SetObjPose(ObjRef{0}, f, &at, kPathSeed);
  const int m = AddMesh(kTetra);
  SetMeshLocalTransform(&scene, m, Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0.3, 0.2, -8}});
  // Pins go on all four corners; their image points are only placeholders until the errors are
  // nulled below.
  for (int i = 0; i < 4; ++i) {
    scene.Set(DT_VECTOR, &kTetra[i], sizeof(Vector), A_MESH, m, MeshF::PinVertices, i);
    const Point none{0, 0};
    scene.Set(DT_POINT, &none, sizeof none, A_MESH, m, MeshF::PinImage, i);
  }
  Run("Mesh[1].pinShot = Shot[1] Mesh[1].pinFrame = 4 Mesh[1].pinFlags = 3");
  // Moves the marks to where the pins appear now. It has to come before the mesh is moved, or
  // there would be nothing for RunPin to correct.
  NullMeshPinErrors(&scene, m);
  SetMeshLocalTransform(&scene, m, Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0.6, 0.1, -9}});
  Run("Mesh[1].RunPin()");
  const Transform t = Local(m);
  EXPECT_NEAR(t.m[9], 0.3, 1e-6);
  EXPECT_NEAR(t.m[10], 0.2, 1e-6);
  // The depth gets a wider tolerance than the two sideways directions.
  EXPECT_NEAR(t.m[11], -8, 1e-5);
}

TEST_F(MeshPlacingTest, ClearPinsForgetsTheShot) {
  AddMesh(kTetra);
  Expect("Mesh[1].pinShot = Shot[1] Mesh[1].pinFrame = 4 Mesh[1].ClearPins() r = Mesh[1].pinFrame", "-1");
  Expect("r = Mesh[1].pinShot", "none");
}

}  // namespace

namespace {

using MeshUnwrapTest = MeshScriptTest;

TEST_F(MeshUnwrapTest, TheLayoutIsDrawnAndHugeSidesOrCoordinatesAreRefused) {
  ScriptFolder folder;
  // The flag 1 shows only the first face's edge a-b, and the second face names a vertex that does
  // not exist, so at most one line can be drawn.
  const int m = AddMesh(Triangle(), {{{0, 1, 2, 1}}, {{0, 2, 9, 7}}});
  const std::string path = folder.dir + "/u.bmp";
  Expect("r = Mesh[1].Unwrap(\"" + path + "\", 8, 4)", "0");
  EXPECT_TRUE(ScriptFolder::Read(path).empty()) << "no texture coordinates, no file";
  // Edge a-b comes from a point far off to the left: drawn only where it
  // crosses the picture, not walked from there.
  const Point uv[3] = {{-1e300, 0.9}, {0.99, 0.9}, {0, 0.5}};
  for (int i = 0; i < 3; ++i) scene.Set(DT_POINT, &uv[i], sizeof uv[i], A_MESH, m, MeshF::TexCoords, i);
  Expect("r = Mesh[1].Unwrap(\"" + path + "\", 8, 4)", "1");
  const std::string bmp = ScriptFolder::Read(path);
  // Eight pixels of three bytes make 24, already a multiple of four, so the rows need no padding:
  // 54 + 4 * 24 = 150 bytes with the headers.
  ASSERT_EQ(bmp.size(), 54u + 4 * 24);  // rows of 24 bytes
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  // Each has a side outside 1 to 32768. Multiplying the third pair as ints would overflow, so the
  // sides must be checked before any size is worked out.
  const char* refused[] = {"0, 4", "8, 32769", "2147483647, 2147483647", "-5, 4"};
  for (const char* sides : refused)
    Expect(std::string("r = Mesh[1].Unwrap(\"") + path + "x\", " + sides + ")", "0", "Unwrap sizes must be 1 to 32768\n");
}

}  // namespace

namespace {

using MeshCameraMapTest = MeshScriptTest;

TEST_F(MeshCameraMapTest, VerticesTakeTheirProjectionsAsTextureCoordinates) {
  scene.SetShotFrameCount(0, 10);
  // The new camera stands at (0, -100, 10) looking along +y, level.
  AddMesh({{0, 0, 10}, {5, 0, 10}, {0, 0, 15}});
  // The first vertex is straight ahead of the camera, so it lands in the middle of the picture.
  Expect("Mesh[1].ApplyCameraMap(Obj[1]) r = (Mesh[1].GetVtxTexCo(1) Mesh[1].hasTexCos)", "{0.5,0.5}1");
  Expect("t = Mesh[1].GetVtxTexCo(2) r = ((t.u > 0.5) (t.v == 0.5))", "11");
  // The third vertex is 5 higher than the first and gets a larger v, so v grows upwards; the
  // second is off to the side and changes only u.
  Expect("t = Mesh[1].GetVtxTexCo(3) r = ((t.u == 0.5) (t.v > 0.5))", "11");
  // The stored texture bounds follow the new coordinates without a further call.
  Expect("r = (Mesh[1].txHigh.u > 0.5)", "1");
  Expect("r = 1 Mesh[1].ApplyCameraMap(1)", "1", "Call, but not a function, or no member functions\n");
}

}  // namespace

namespace {

using MeshTrackerRayTest = MeshScriptTest;

TEST_F(MeshTrackerRayTest, TheTrackersRayMeetsTheMeshOnlyWhereTracked) {
  scene.SetShotFrameCount(0, 10);
  // A wall across the new camera's view (it stands at (0, -100, 10) looking
  // along +y).
  AddMesh({{-50, 0, -30}, {50, 0, -30}, {50, 0, 60}, {-50, 0, 60}}, {{{0, 1, 2, 7}}, {{0, 2, 3, 7}}});
  const int t = scene.CreateTracker(0);
  scene.SetEnable(t, 0, true);
  // The tracker is placed on frames 2 and 4 only, so frame 3 has no ray. The centre of the picture
  // looks straight along +y from height 10 and meets the wall at (0, 0, 10).
  scene.SetPos2D(t, 2, kTrkValid | 3, 0, 0, true, 1);
  scene.SetPos2D(t, 4, kTrkValid | 3, 0.5, 0, true, 1);
  Expect("frame = 2 r = Mesh[1].IntersectTracker(Trk[1])", "{0,0,10}");
  Expect("frame = 3 r = Mesh[1].IntersectTracker(Trk[1])", "none");
  // The comparisons are on squares, so 1e-18 allows an error of 1e-9.
  Expect("frame = 4 p = Mesh[1].IntersectTracker(Trk[1], Obj[1]) r = ((p.x > 1) (p.y * p.y < 1e-18) ((p.z - 10) * (p.z - 10) < 1e-18))",
         "111");
  Expect("r = 1 Mesh[1].IntersectTracker(3)", "1", "Call, but not a function, or no member functions\n");
}

}  // namespace

namespace {

using MeshGeoWeightsTest = MeshScriptTest;

TEST_F(MeshGeoWeightsTest, TheBoundObjectsWeighAVertexByName) {
  const int m = AddMesh(Triangle());
  // A mesh that no object is bound to gives an empty list, not an error.
  Expect("l = Mesh[1].GeoVertexWeights(2) r = #l", "0");
  scene.SetInt(0, A_MESH, m, MeshF::Parent);
  int64_t id = 0;
  scene.Get(DT_LONG, &id, sizeof id, A_MESH, m, MeshF::UniqueId);
  // The link is needed from both ends: the mesh names its parent row, and the object names the
  // mesh by its unique id.
  scene.Set(DT_LONG, &id, sizeof id, A_OBJ, 0, ObjF::GeoHMeshId);
  // The object's vertices and weights are parallel lists. Stored vertices 1 and 2 are the script's
  // 2 and 3 and get 0.25 and 0.75; vertex 1 is in neither list and so has no weights.
  for (int v : {1, 2}) scene.SetInt(v, A_OBJ, 0, ObjF::GeoHVertices, scene.GetSafeCount(A_OBJ, 0, ObjF::GeoHVertices));
  for (float w : {0.25f, 0.75f}) scene.Set(DT_FLOAT, &w, sizeof w, A_OBJ, 0, ObjF::GeoHWeights, scene.GetSafeCount(A_OBJ, 0, ObjF::GeoHWeights));
  Expect("l = Mesh[1].GeoVertexWeights(2) r = (#l l[Obj[1].nm])", "10.25");
  Expect("l = Mesh[1].GeoVertexWeights(3) r = l[1]", "0.75");
  Expect("r = #Mesh[1].GeoVertexWeights(1)", "0");
}

// A root and one joint over a triangle: each vertex's weights come to sum
// to 1, the root taking up what is missing or giving up what is over.
TEST_F(MeshGeoWeightsTest, CheckGeoHWeightsMakesEachVertexSumToOne) {
  const int m = AddMesh(Triangle());
  Expect("r = Mesh[1].CheckGeoHWeights()", "-1");  // no rig holds it
  const ObjRef root = CreateGeoHObject(&scene, 0, 0, ObjRef{-1}, -1, 0);
  SetMeshParent(&scene, m, root.row);
  const ObjRef joint = CreateGeoHObject(&scene, 0, 0, root, -1, 0);
  const auto weigh = [&](ObjRef o, std::vector<float> w) {
    // The mask marks the vertices an object holds, here those with a weight above 0, so the root
    // starts without vertex 3.
    const uint8_t mask[3] = {w[0] > 0, w[1] > 0, w[2] > 0};
    SetGeoHVertexWeights(&scene, o, m, mask, w.data());
  };
  weigh(root, {0.5f, 1, 0});
  weigh(joint, {0.75f, 0, 0.25f});
  // Vertex 1 sums to 1.25, so the root drops from 0.5 to 0.25. Vertex 2 is already 1. Vertex 3 has
  // only the joint's 0.25, so the root takes it on with 0.75. Two vertices changed, and that is
  // the result.
  Expect("r = Mesh[1].CheckGeoHWeights()", "2");
  Expect("w = Mesh[1].GeoVertexWeights(1) r = (w[Obj[" + std::to_string(root.row + 1) + "].nm] \" \" w[Obj[" +
             std::to_string(joint.row + 1) + "].nm])",
         "0.25 0.75");
  Expect("w = Mesh[1].GeoVertexWeights(3) r = w[Obj[" + std::to_string(root.row + 1) + "].nm]", "0.75");
  Expect("r = Mesh[1].CheckGeoHWeights()", "0");  // already whole
}

using MeshShadowMapTest = MeshScriptTest;

// A square above the ground under a far light straight above: the ground's
// texture becomes the map, its middle shadowed in the colour given.
TEST_F(MeshShadowMapTest, ShadowMapFromTexturesTheGroundWithTheShadow) {
  const int ground = AddMesh({{-10, -10, 0}, {10, -10, 0}, {10, 10, 0}, {-10, 10, 0}}, {{{0, 1, 2, 7}}, {{0, 2, 3, 7}}});
  const int caster = AddMesh({{-2, -2, 5}, {2, -2, 5}, {2, 2, 5}, {-2, 2, 5}}, {{{0, 1, 2, 7}}, {{0, 2, 3, 7}}});
  // Only the square above is set to cast; the ground keeps its default.
  scene.SetInt(2, A_MESH, caster, MeshF::Shadow);
  const int light = CreateLight(&scene);
  scene.SetInt(1, A_LIGHT, light, LightF::Kind);
  scene.SetInt(2, A_LIGHT, light, LightF::TimeMode);
  const Vector above{0, 0, 100};
  scene.Set(DT_VECTOR, &above, sizeof above, A_LIGHT, light, LightF::FixedPos);
  // Both numbers are rounded to the nearest: the side becomes 64, and the colour 65280, which is
  // 0x00ff00.
  Expect("r = 1 Mesh[1].ShadowMapFrom(Lite[1], 63.6, 65280.4)", "1");
  ASSERT_EQ(scene.GetInt(A_MESH, ground, MeshF::TexXRes), 64);
  ASSERT_EQ(scene.GetInt(A_MESH, ground, MeshF::TexYRes), 64);
  std::vector<uint32_t> map(64 * 64);
  ASSERT_EQ(scene.GetLen(A_MESH, ground, MeshF::TexCompact), int(map.size() * 4));
  scene.Get(DT_TEXTURE, map.data(), int(map.size() * 4), A_MESH, ground, MeshF::TexCompact);
  // The light at height 100 spreads the 2-unit half width of the square at height 5 to about 2 *
  // 100 / 95 = 2.1 on the ground, so the middle is in shadow and the corner pixel checked next
  // stays clear.
  EXPECT_EQ(map[32 * 64 + 32], 0xff00ff00u);  // green, as asked
  EXPECT_EQ(map[2 * 64 + 2], 0u);
  // The ground had no texture coordinates; each of its four vertices now has one.
  EXPECT_EQ(Count(ground, MeshF::TexCoords), 4);

  Expect("r = 1 Mesh[1].ShadowMapFrom(Lite[1], 0, 255)", "1", "Couldn't create the shadow map\n");
  Expect("r = 1 Mesh[1].ShadowMapFrom(Mesh[2], 64, 255)", "1", "Call, but not a function, or no member functions\n");
}

}  // namespace

namespace {

using MeshEditingTest = MeshScriptTest;

// Each editing member on a square of two triangles with vertex colours and
// normals, vertices 1, 2 and 3 selected.
TEST_F(MeshEditingTest, EditingMembersChangeTheGeometry) {
  // Each digit is one count. Subdividing the selected face 1 adds one vertex with its colour and
  // normal and turns the face into three, all selected: 5 4 5 5 4 3. Deleting the three selected
  // vertices takes both faces with them: 1 0 1 1 0 0. DeleteUnusedVertices clears the vertex
  // selection even when it finds nothing to delete.
  const struct {
    const char* calls;
    const char* counts;  // vertices, faces, colours, normals, selected vertices, selected faces
  } cases[] = {
      {"", "424430"},
      {"m.SelectFacesFromVertices()", "424431"},
      {"m.DeleteSelectedVertices()", "101100"},
      {"m.DeleteUnusedVertices()", "424400"},
      {"m.SetFace(2, Vector(1, 2, 3)) m.DeleteUnusedVertices()", "323300"},
      {"m.ClearMeshGeometry()", "000000"},
      {"m.ClearVtxColor() m.ClearVtxNormals()", "420030"},
      {"m.SelectFacesFromVertices() m.SubdivideFacets()", "545543"},
      {"m.SelectFacesFromVertices() m.DeleteSelectedFaces()", "414430"},
      {"m.ClearVtxSelect() m.ClearFaceSelect()", "424400"},
      {"m.Regenerate()", "424430"}  // not a primitive,
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    const int mesh = AddMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{{0, 1, 2, 7}}, {{0, 2, 3, 7}}});
    // Every vertex gets a colour and a normal, so an edit that forgets one of these lists shows up
    // as a count that differs from the vertices.
    for (int v = 0; v < 4; ++v) {
      scene.SetInt(v, A_MESH, mesh, MeshF::VertexColors, v);
      const Vector up{0, 0, 1};
      scene.Set(DT_VECTOR, &up, sizeof up, A_MESH, mesh, MeshF::Normals, v);
    }
    Expect(std::string("m = Mesh[1] m.SetVtxSelect(1, 1) m.SetVtxSelect(2, 1) m.SetVtxSelect(3, 1) ") + c.calls +
               " r = (m.nVertex m.nFace #m.vtxColor #m.norm m.NSelectVtx() m.NSelectFace())",
           c.counts);
  }
}

// The element setters leave the bounding box, the texture bounds and the
// drawing cache as they were; UpdateVtxs and UpdateTexCos bring them up to
// the stored data.
TEST_F(MeshEditingTest, UpdatesBringTheBoundsAndTheDrawingCacheUpToTheData) {
  const struct {
    const char* calls;
    bool box, texBounds;  // brought up to date
  } cases[] = {
      {"m.SetVtx(2, Vector(5, -2, 7)) m.SetVtxTexCo(3, Point(0.5, 2))", false, false},
      {"m.SetVtx(2, Vector(5, -2, 7)) m.SetVtxTexCo(3, Point(0.5, 2)) m.UpdateVtxs()", true, false},
      {"m.SetVtx(2, Vector(5, -2, 7)) m.SetVtxTexCo(3, Point(0.5, 2)) m.UpdateTexCos()", false,
       true},
  };
  // The stored bounding box and texture bounds of `mesh`.
  struct Bounds {
    Vector low, high;
    Point texLow, texHigh;
  };
  const auto bounds = [this](int mesh) {
    Bounds b;
    scene.Get(DT_VECTOR, &b.low, sizeof b.low, A_MESH, mesh, MeshF::BoxLow);
    scene.Get(DT_VECTOR, &b.high, sizeof b.high, A_MESH, mesh, MeshF::BoxHigh);
    scene.Get(DT_POINT, &b.texLow, sizeof b.texLow, A_MESH, mesh, MeshF::TexLow);
    scene.Get(DT_POINT, &b.texHigh, sizeof b.texHigh, A_MESH, mesh, MeshF::TexHigh);
    return b;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.calls);
    TearDown();
    SetUp();
    const int mesh = AddMesh(Triangle(), {{{0, 1, 2, 7}}});
    for (int v = 0; v < 3; ++v) {
      const Point t{0.25 * v, 0.25 * v};
      scene.Set(DT_POINT, &t, sizeof t, A_MESH, mesh, MeshF::TexCoords, v);
    }
    // Both bounds have to match the data before the edit, so that a value left stale afterwards
    // can be told from one brought up to date.
    UpdateMeshBoundingBox(&scene, mesh);
    UpdateMeshTexCoordBounds(&scene, mesh);
    // The stamp identifies this build of the drawing cache, and a different one later means it was
    // built again.
    const int64_t stamp = GetGMCache(&scene, mesh, 0)->stamp;
    const Bounds before = bounds(mesh);
    Expect(std::string("m = Mesh[1] ") + c.calls + " r = 1", "1");

    // What the box and the texture bounds are over the stored data.
    Vector low{1e300, 1e300, 1e300}, high{-1e300, -1e300, -1e300};
    for (int v = 0; v < 3; ++v) {
      const Vector p = Vtx(mesh, v);
      low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
      high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
    // Where no update was called, the old values are expected although the data has moved on.
    const Vector wantLow = c.box ? low : before.low, wantHigh = c.box ? high : before.high;
    const Point wantTexLow = c.texBounds ? Point{0, 0} : before.texLow;
    // The coordinates start as (0, 0), (0.25, 0.25) and (0.5, 0.5). Moving the third to (0.5, 2)
    // raises only the upper v.
    const Point wantTexHigh = c.texBounds ? Point{0.5, 2} : before.texHigh;
    const Bounds after = bounds(mesh);
    EXPECT_EQ(std::make_tuple(after.low.x, after.low.y, after.low.z),
              std::make_tuple(wantLow.x, wantLow.y, wantLow.z));
    EXPECT_EQ(std::make_tuple(after.high.x, after.high.y, after.high.z),
              std::make_tuple(wantHigh.x, wantHigh.y, wantHigh.z));
    EXPECT_EQ(std::make_pair(after.texLow.x, after.texLow.y),
              std::make_pair(wantTexLow.x, wantTexLow.y));
    EXPECT_EQ(std::make_pair(after.texHigh.x, after.texHigh.y),
              std::make_pair(wantTexHigh.x, wantTexHigh.y));
    // The drawing cache is rebuilt from the data only after UpdateVtxs.
    EXPECT_EQ(GetGMCache(&scene, mesh, 0)->stamp != stamp, c.box);
  }
}

}  // namespace

namespace {

using MeshGeoReplaceTest = MeshScriptTest;

// GeoHReplace hands this mesh's place in its rig to the other mesh.
TEST_F(MeshGeoReplaceTest, TheOtherMeshTakesThePlaceAndTheWeights) {
  const ObjRef root = CreateGeoHObject(&scene, 0, 0, ObjRef{-1}, -1, 0);
  const int old = AddMesh(Triangle(), {{{0, 1, 2, 7}}});
  // The new mesh has two vertices, at the positions of the old one's third and first.
  const int fresh = AddMesh({{0, 1, 0}, {0, 0, 0}}, {});
  SetMeshParent(&scene, old, root.row);
  const uint8_t mask[3] = {1, 1, 1};
  SetGeoHVertexWeights(&scene, root, old, mask, nullptr);
  // The number 3 is no mesh object, so the call is refused and, as the next line checks, the old
  // mesh keeps its parent.
  Expect("r = 1 Mesh[1].GeoHReplace(3, 0)", "1", "GeoHReplace needs a mesh\n");
  EXPECT_EQ(scene.GetInt(A_MESH, old, MeshF::Parent), root.row);
  Expect("r = 1 Mesh[1].GeoHReplace(Mesh[2], 0)", "1");
  EXPECT_EQ(scene.GetInt(A_MESH, fresh, MeshF::Parent), root.row);
  EXPECT_EQ(scene.GetInt(A_MESH, old, MeshF::Parent), -1);
  EXPECT_EQ(scene.GetGeoHMesh(root), fresh);
  // The root held three vertices of the old mesh and now holds two, one for each vertex of the new
  // one.
  EXPECT_EQ(scene.GetSafeCount(A_OBJ, root.row, ObjF::GeoHVertices), 2);
}

}  // namespace
