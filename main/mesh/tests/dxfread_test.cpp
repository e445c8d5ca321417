/*
 * Builds small DXF texts in memory, has ReadDXF load them into a scene and compares the resulting
 * mesh rows with expected vertex counts, face strings, boxes and messages. The text helpers nest:
 * Groups writes code and value lines, the entity helpers are made from it, and the tests join
 * their results into whole files. Read puts such a text on disk and returns the row that was
 * filled, which FacesText turns into one comparable string. Recorded message boxes sit in a list
 * shared by the whole process, so the tests that loop over files clear it before reading.
 */
#include "mesh/dxfread.h"

#include <cfloat>
#include <set>
#include <string>
#include <vector>

#include "mesh/data/meshgeom.h"
#include "mesh/tests/filefixture.h"
#include "mesh/tests/meshfixture.h"

namespace {

class DxfReadTest : public MeshTest {
protected:
  // With row -1 ReadDXF picks the row and hands its number back through the pointer; with an
  // existing row it reads into that one. The same plan.dxf is overwritten on a second call in one
  // test.
  int Read(const std::string& text, int row = -1) {
    const std::string path = files.Write("plan.dxf", text);
    EXPECT_EQ(ReadDXF(&scene, path.c_str(), &row), 1);
    return row;
  }
  std::vector<Face> Faces(int m) {
    std::vector<Face> out(scene.GetSafeCount(A_MESH, m, MeshF::Faces));
    for (size_t i = 0; i < out.size(); ++i) scene.Get(DT_FACE, &out[i], sizeof out[i], A_MESH, m, MeshF::Faces, static_cast<int>(i));
    return out;
  }
  // Faces are joined with nothing between them, so one string compare checks flags, corner order
  // and face order, and a mesh without faces gives "".
  std::string FacesText(int m) {
    std::string s;
    for (const Face& f : Faces(m))
      s += "{" + std::to_string(f.flags) + "," + std::to_string(f.v[0]) + "," + std::to_string(f.v[1]) + "," +
           std::to_string(f.v[2]) + "}";
    return s;
  }
  FileAndBoxes files;
};

// Groups as a DXF file holds them: code line, value line.
std::string Groups(std::initializer_list<std::pair<int, std::string>> groups, const char* end = "\n") {
  std::string s;
  for (const auto& g : groups) s += std::to_string(g.first) + end + g.second + end;
  return s;
}

// A 3DFACE has four corners, so a triangle repeats its third as the fourth (codes 13, 23, 33).
std::string Face3(double a[3], double b[3], double c[3], const char* end = "\n") {
  auto n = [](double v) { return std::to_string(v); };
  return Groups({{0, "3DFACE"}, {8, "0"}, {10, n(a[0])}, {20, n(a[1])}, {30, n(a[2])}, {11, n(b[0])}, {21, n(b[1])},
                 {31, n(b[2])}, {12, n(c[0])}, {22, n(c[1])}, {32, n(c[2])}, {13, n(c[0])}, {23, n(c[1])}, {33, n(c[2])}},
                end);
}

std::string TwoTriangles(const char* end) {
  double p[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  return Groups({{0, "SECTION"}, {2, "ENTITIES"}}, end) + Face3(p[0], p[1], p[2], end) + Face3(p[0], p[2], p[3], end) +
         Groups({{0, "ENDSEC"}, {0, "EOF"}}, end);
}

TEST_F(DxfReadTest, TrianglesOnAnEdgeShareTheirCornersWhateverTheLineEnds) {
  for (const char* end : {"\n", "\r\n"}) {
    files.boxes().clear();
    const int m = Read(TwoTriangles(end));
    EXPECT_EQ(scene.GetSafeCount(A_MESH, m, MeshF::Vertices), 4) << (end[0] == '\r' ? "CRLF" : "LF");
    // Vertices are numbered as they first appear: the first triangle makes 0, 1 and 2, the second
    // finds 0 and 2 again and adds only 3.
    EXPECT_EQ(FacesText(m), "{7,0,1,2}{7,0,2,3}");
    EXPECT_TRUE(files.boxes().empty());
    Vector low, high;
    GetMeshBoundingBox(&scene, m, &low, &high);
    EXPECT_EQ(high.x, 1);
    EXPECT_EQ(low.z, 0);
  }
}

TEST_F(DxfReadTest, FileWithoutEntitiesGivesAnEmptyMeshWithTheInvertedBox) {
  const int m = Read(Groups({{0, "SECTION"}, {2, "HEADER"}, {0, "ENDSEC"}, {0, "EOF"}}));
  EXPECT_EQ(scene.GetSafeCount(A_MESH, m, MeshF::Vertices), 0);
  Vector low, high;
  GetMeshBoundingBox(&scene, m, &low, &high);
  // The largest float, as a double. Low above high marks a box no point has widened yet.
  EXPECT_EQ(low.x, 3.4028234663852886e38);
  EXPECT_EQ(high.z, -3.4028234663852886e38);
  EXPECT_EQ(scene.GetInt(A_MESH, m, MeshF::BackFace), 1);
}

// Flags 192 are 128 + 64, a polyface vertex with a position; a face record has 128 alone, and its
// 0, 0, 0 must not become a vertex.
std::string PolyVertex(double x, double y, double z) {
  return Groups({{0, "VERTEX"}, {8, "0"}, {10, std::to_string(x)}, {20, std::to_string(y)}, {30, std::to_string(z)}, {70, "192"}});
}
std::string PolyFace(const char* a, const char* b, const char* c, bool with74 = false) {
  std::string s = Groups({{0, "VERTEX"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {70, "128"}, {71, a}, {72, b}, {73, c}});
  // Code 74 names a fourth corner. The first case expects the triangle to be kept and the extra
  // corner to be counted, so two such records report 2 elements.
  if (with74) s += Groups({{74, "4"}});
  return s;
}
std::string Polyface(int vertices, const std::string& faces) {
  std::string s = Groups({{0, "POLYLINE"}, {66, "1"}, {70, "64"}});
  for (int i = 0; i < vertices; ++i) s += PolyVertex(i, i * i, 0);
  return s + faces + Groups({{0, "SEQEND"}});
}

TEST_F(DxfReadTest, PolyfaceFaceRecords) {
  struct Case {
    std::string file;
    const char* faces;
    const char* box;  // empty: no message
    // The third case repeats the same three positions and still expects 6, so polyface vertices
    // are not merged as 3DFACE corners are. Its second face 3, 2, 1 becomes 5, 4, 3: number - 1 +
    // 3.
    int vertices;
  } cases[] = {
      {Polyface(4, PolyFace("1", "-2", "3", true) + PolyFace("1", "3", "4", true)), "{7,0,1,2}{7,0,2,3}",
       "2 unrecognized elements", 4},
      // Numbers 0 and past the vertices name nothing: dropped and counted.
      {Polyface(3, PolyFace("0", "1", "2") + PolyFace("1", "2", "4") + PolyFace("1", "2", "3")), "{7,0,1,2}",
       "2 unrecognized elements", 3},
      // A second polyface counts from its own first vertex.
      {Polyface(3, PolyFace("1", "2", "3")) + Polyface(3, PolyFace("3", "2", "1")), "{7,0,1,2}{7,5,4,3}", "", 6},
      // A face record before any vertex names nothing.
      {PolyFace("1", "2", "3") + Polyface(3, ""), "", "1 unrecognized elements", 3},
  };
  for (const Case& c : cases) {
    files.boxes().clear();
    const int m = Read(c.file);
    EXPECT_EQ(FacesText(m), c.faces);
    EXPECT_EQ(scene.GetSafeCount(A_MESH, m, MeshF::Vertices), c.vertices);
    if (*c.box) {
      ASSERT_EQ(files.boxes().size(), 1u) << c.faces;
      EXPECT_EQ(files.boxes()[0].text, c.box);
      EXPECT_EQ(files.boxes()[0].caption, "Quillmere");
    } else {
      // The message is evaluated only when the check fails, and then the list has an element 0.
      EXPECT_TRUE(files.boxes().empty()) << files.boxes()[0].text;
    }
  }
}

TEST_F(DxfReadTest, ExistingRowKeepsItsNameAndLosesItsGeometry) {
  const int m = MeshWith({{5, 5, 5}, {6, 6, 6}, {7, 7, 7}}, {Face{7, {0, 1, 2}}});
  SetName(m, "Floor");
  EXPECT_EQ(Read(TwoTriangles("\n"), m), m);
  EXPECT_EQ(Name(m), "Floor");
  EXPECT_EQ(VertexOf(m, 0).x, 0);
  EXPECT_EQ(scene.GetSafeCount(A_MESH, m, MeshF::Faces), 2);
  int row = -1;
  const int rows = scene.GetCount(A_MESH);
  EXPECT_EQ(ReadDXF(&scene, (files.folder + "/none.dxf").c_str(), &row), 0);
  EXPECT_EQ(scene.GetCount(A_MESH), rows);
  EXPECT_EQ(row, -1);
}

// Whole numbers and halves differ only in the high bits of their doubles:
// a flat grid of them must still spread over the buckets, and -0.0 must find
// the vertex of 0.0.
TEST_F(DxfReadTest, VertexTableSpreadsFlatGridsAndEquatesSignedZeros) {
  std::vector<Vector> vertices;
  DxfVertexTable table;
  std::set<uint32_t> buckets;
  for (int i = 0; i < 100; ++i)
    for (int j = 0; j < 100; ++j) {
      const Vector p{i * 0.5, double(j), 0};
      buckets.insert(DxfVertexTable::Hash(p) % 1229);
      ASSERT_EQ(table.Find(p, vertices), -1);
      vertices.push_back(p);
      table.Add(p, static_cast<int>(vertices.size()) - 1, vertices);
    }
  // 10,000 points over 1229 buckets are about 8 each, so an even hash leaves almost none empty.
  EXPECT_GT(buckets.size(), 1100u);
  EXPECT_EQ(table.Find(Vector{0.0, -0.0, -0.0}, vertices), 0);
  EXPECT_EQ(table.Find(Vector{49.5, 99, 0}, vertices), 9999);
  EXPECT_EQ(DxfVertexTable::Hash(Vector{-0.0, 0, 0}), DxfVertexTable::Hash(Vector{0, 0, 0}));
}

}  // namespace
