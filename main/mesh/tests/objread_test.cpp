/*
 * Feeds short OBJ texts through ReadOBJ and checks the mesh, the message boxes and the texture
 * that result. Read writes the text to part.obj, runs the import and hands back the mesh row,
 * which Faces, Count and the inherited accessors then look into. The files fixture records the
 * boxes shown and supplies the answer to a question, so looping tests clear it before each read.
 * The ensure-normals preference outlives a test, so it is set to 0 before each one and back to 1
 * afterwards. The corner test skips the file and calls ResolveFaceCorner on an import state built
 * by hand.
 */
#include "mesh/objread.h"

#include <unistd.h>

#include <string>
#include <vector>

#include "image/factory.h"
#include "image/imgbuffer.h"
#include "image/writerchoice.h"
#include "mesh/meshnormals.h"
#include "mesh/tests/filefixture.h"
#include "mesh/tests/meshfixture.h"
#include "mesh/data/meshgeom.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"

namespace {

void SetEnsureNormals(int on) {
  TheWFPrefs->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetInt(on, kPrefEnsureNormals);
  TheWFPStore->Accept("test");
}

class ObjReadTest : public MeshTest {
protected:
  void SetUp() override {
    MeshTest::SetUp();
    // With the preference at 0 the reader makes no normals of its own, so a normal count of 0
    // shows that the file gave none.
    SetEnsureNormals(0);
  }
  void TearDown() override {
    SetEnsureNormals(1);
    MeshTest::TearDown();
  }
  // The row goes in and out: -1 asks for a new mesh, while an existing row is read into again and
  // should come back unchanged.
  int Read(const std::string& text, int quiet = 1, int row = -1) {
    const std::string path = files.Write("part.obj", text);
    EXPECT_TRUE(ReadOBJ(&scene, path.c_str(), &row, quiet));
    return row;
  }
  std::vector<Face> Faces(int m) {
    std::vector<Face> out(scene.GetSafeCount(A_MESH, m, MeshF::Faces));
    for (size_t i = 0; i < out.size(); ++i) scene.Get(DT_FACE, &out[i], sizeof out[i], A_MESH, m, MeshF::Faces, static_cast<int>(i));
    return out;
  }
  int Count(int m, int field) { return scene.GetSafeCount(A_MESH, m, field); }
  FileAndBoxes files;
};

std::string FaceText(const Face& f) {
  return "{" + std::to_string(f.flags) + "," + std::to_string(f.v[0]) + "," + std::to_string(f.v[1]) + "," +
         std::to_string(f.v[2]) + "}";
}
std::string FacesText(const std::vector<Face>& faces) {
  std::string s;
  for (const Face& f : faces) s += FaceText(f);
  return s;
}

// Five positions, so a relative corner has something to count back from: -1 is position 4 and -3
// is position 2.
const char kFourVertices[] = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\n";

TEST_F(ObjReadTest, FaceLinesSplitQuadsAndResolveRelativeCorners) {
  // Expected text is the flags, then three 0-based vertices. A lone triangle has flags 7; the
  // halves of a quad have 3 and 6, each lacking the bit of the shared diagonal 0-2: bit 4 (last
  // corner to first) in {3,0,1,2}, bit 1 (first to second) in {6,0,2,3}.
  struct Case {
    const char* faces;
    const char* expected;
  } cases[] = {
      {"f 1 2 3 4\n", "{3,0,1,2}{6,0,2,3}"},
      {"f 1 2 3 4 5\n", "{3,0,1,2}{6,0,2,3}"},  // corners past the fourth dropped
      {"f 1 2\n", ""},                          // too few corners: nothing, not counted
      {"f -3 -2 -1\n", "{7,2,3,4}"},             // relative to the five read
      {"f 9 1 2\n", "{7,0,0,1}"},                // no such position: position 0
      {"f -2147483648 2147483647 1\n", "{7,0,0,0}"},
  };
  for (const Case& c : cases) {
    files.boxes().clear();
    const int m = Read(std::string(kFourVertices) + c.faces);
    EXPECT_EQ(FacesText(Faces(m)), c.expected) << c.faces;
    EXPECT_TRUE(files.boxes().empty()) << c.faces;
    // Without normals or texture coordinates no position is split, so each mesh vertex comes from
    // the file position of the same number.
    EXPECT_EQ(Ints(A_MESH, m, MeshF::SourceVertices), (std::vector<int>{0, 1, 2, 3, 4})) << c.faces;
    EXPECT_EQ(Count(m, MeshF::Normals), 0);
    EXPECT_EQ(Count(m, MeshF::TexCoords), 0);
    EXPECT_EQ(Count(m, MeshF::SourceNormals), 0);
  }
}

TEST_F(ObjReadTest, FileYUpIsStoredZUp) {
  // File (x, y, z) is stored as (x, -z, y): 1 2 3 becomes 1 -3 2, and the normal 0 0 1 becomes 0
  // -1 0. Texture coordinates stay as they are.
  const int m = Read("v 1 2 3\nvn 0 0 1\nvt 0.25 0.75\nf 1/1/1 1/1/1 1/1/1\n");
  EXPECT_EQ(VertexOf(m, 0).x, 1);
  EXPECT_EQ(VertexOf(m, 0).y, -3);
  EXPECT_EQ(VertexOf(m, 0).z, 2);
  Vector n;
  scene.Get(DT_VECTOR, &n, sizeof n, A_MESH, m, MeshF::Normals, 0);
  EXPECT_EQ(n.y, -1);
  Point uv;
  scene.Get(DT_POINT, &uv, sizeof uv, A_MESH, m, MeshF::TexCoords, 0);
  EXPECT_EQ(uv.x, 0.25);
  EXPECT_EQ(uv.y, 0.75);
  Vector low, high;
  GetMeshBoundingBox(&scene, m, &low, &high);
  EXPECT_EQ(low.y, -3);
  EXPECT_EQ(high.z, 2);
}

TEST_F(ObjReadTest, CornerFormsPickTextureAndNormal) {
  ObjImportState s;
  for (int i = 0; i < 5; ++i) {
    const int p = s.positions.Append(Vector{double(i), 0, 0});
    s.records.Append(ObjVertexRecord{p, -1, -1, -1});
  }
  for (int i = 0; i < 3; ++i) s.normals.Append(Vector{0, 0, 1}), s.texCoords.Append(Point{0, 0});
  // The rows share one import state, so their order matters. A corner's first combination is
  // written into its position's own record; a different one for the same position goes to an
  // alias, returned as the complement of its index. Position 4 is claimed by 5//2, so 5/2 gives
  // ~0, which is -1.
  struct Case {
    const char* text;
    int32_t corner, normal, texture;
  } cases[] = {
      {"5//2", 4, 1, -1},     // claims position 4's record
      {"5/2", ~0, -1, 1},     // another combination: alias 0
      {"5//2", 4, 1, -1},     // shared again
      {"5/2", ~0, -1, 1},
      {"4/9/-1", 3, 2, -1},   // texture out of range dropped, normal relative
      {"3/0/0", 2, -1, -1},
  };
  for (const Case& c : cases) {
    const int32_t v = ResolveFaceCorner(&s, c.text);
    EXPECT_EQ(v, c.corner) << c.text;
    const ObjVertexRecord& r = v >= 0 ? s.records[v] : s.aliases[~v];
    EXPECT_EQ(r.normal, c.normal) << c.text;
    EXPECT_EQ(r.texture, c.texture) << c.text;
  }
  // Repeating a combination finds its earlier record or alias, so six corners leave a single
  // alias.
  EXPECT_EQ(s.aliases.Count(), 1);
}

TEST_F(ObjReadTest, UnusedLinesAreCountedOnce) {
  const int m = Read("# comment\ns 1\ng part\nusemtl red\nmtllib a.mtl\nvp 1 2\nl 1 2\nv 0 0 0\n");
  // The default quiet read holds back questions, but this count is still shown, in one box for the
  // whole file.
  ASSERT_EQ(files.boxes().size(), 1u);
  EXPECT_EQ(files.boxes()[0].text, "2 unrecognized elements");
  EXPECT_EQ(files.boxes()[0].caption, "Quillmere");
  EXPECT_EQ(Count(m, MeshF::Vertices), 1);
}

// A face before any position would name a vertex that does not exist.
TEST_F(ObjReadTest, FacesBeforeAnyPositionAreDroppedAndCounted) {
  // The same face line appears twice: the first finds no positions and is counted, the second
  // resolves. Once a position exists, a bad corner falls back to position 0 instead.
  const int m = Read("f 1 2 3\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  EXPECT_EQ(FacesText(Faces(m)), "{7,0,1,2}");
  ASSERT_EQ(files.boxes().size(), 1u);
  EXPECT_EQ(files.boxes()[0].text, "1 unrecognized elements");
}

TEST_F(ObjReadTest, WindowsLineEndsAreNotPartOfNames) {
  files.Write("skin.png", "not read here");
  // A carriage return left on the line would end up in the mesh name and in the texture path. The
  // bare picture name is stored with the OBJ file's folder in front.
  const int m = Read("o Head\r\nusemap skin.png\r\nv 0 0 0\r\n");
  EXPECT_EQ(Name(m), "Head");
  Str texture;
  scene.GetString(&texture, A_MESH, m, MeshF::TextureFile);
  EXPECT_EQ(std::string(texture.Text()), files.folder + "/skin.png");
}

TEST_F(ObjReadTest, OnlyTheFirstPieceOfALongLineIsRead) {
  // The comment sign and 1022 letters fill 1023 characters, so v 7 8 9 opens the second piece.
  // Taken as a line of its own, it would add a third vertex.
  const std::string longComment = "#" + std::string(1022, 'c') + "v 7 8 9\n";
  const int m = Read("v 0 0 0\n" + longComment + "v 1 1 1\n");
  EXPECT_EQ(Count(m, MeshF::Vertices), 2);
  EXPECT_TRUE(files.boxes().empty());
}

// A cube with one normal per face corner: 8 positions, 6 normals, 24
// position/normal pairs.
std::string NormalCube(bool withTextures) {
  std::string s;
  // The bits of i are the coordinates: i = 5 gives 1 0 1, which is corner 6 in the file's 1-based
  // numbering.
  for (int i = 0; i < 8; ++i) s += "v " + std::to_string(i & 1) + " " + std::to_string(i >> 1 & 1) + " " + std::to_string(i >> 2) + "\n";
  s += "vn -1 0 0\nvn 1 0 0\nvn 0 -1 0\nvn 0 1 0\nvn 0 0 -1\nvn 0 0 1\n";
  if (withTextures) s += "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n";
  const int quads[6][4] = {{1, 3, 7, 5}, {2, 6, 8, 4}, {1, 5, 6, 2}, {3, 4, 8, 7}, {1, 2, 4, 3}, {5, 7, 8, 6}};
  for (int q = 0; q < 6; ++q) {
    s += "f";
    // Corners read 1/1/1 with textures and 1//1 without; the quad's own number picks its normal.
    for (int c = 0; c < 4; ++c)
      s += " " + std::to_string(quads[q][c]) + (withTextures ? "/" + std::to_string(c + 1) : std::string("/")) + "/" +
           std::to_string(q + 1);
    s += "\n";
  }
  return s;
}

TEST_F(ObjReadTest, StripNormalsQuestionAndAnswers) {
  SetEnsureNormals(1);
  // Six quads of four corners make 24 position/normal pairs. Without normals the plain cube falls
  // back to its 8 positions, but the textured one keeps 20 position/texture pairs: corners 1 and 8
  // have one texture coordinate each, the other six have three.
  struct Case {
    bool textures;
    int answer;
    const char* question;
    int vertices, normals;
  } cases[] = {
      {false, IDYES, "from 24 to 8.", 8, 0},
      {false, IDNO, "from 24 to 8.", 24, 24},
      {true, IDYES, "from 24 to 20 (8 in input).", 20, 0},
  };
  for (const Case& c : cases) {
    files.boxes().clear();
    files.answer() = c.answer;
    const int m = Read(NormalCube(c.textures), 0);
    ASSERT_EQ(files.boxes().size(), 1u);
    const std::string& q = files.boxes()[0].text;
    EXPECT_EQ(q.rfind("Do you want to strip the normals from this object?", 0), 0u) << q;
    EXPECT_NE(q.find(c.question), std::string::npos) << q;
    EXPECT_EQ(Count(m, MeshF::Vertices), c.vertices);
    // Stripped normals are made again from the faces, one per vertex.
    EXPECT_EQ(Count(m, MeshF::Normals), c.normals ? c.normals : c.vertices);
    // Source normals count those taken from the file, so they stay at 0 even when normals were
    // made again.
    EXPECT_EQ(Count(m, MeshF::SourceNormals), c.normals);
    // Every face still names vertices of the mesh.
    for (const Face& f : Faces(m))
      for (int v : f.v) EXPECT_TRUE(v >= 0 && v < c.vertices);
  }
}

TEST_F(ObjReadTest, QuietKeepsTheNormalsWithoutAsking) {
  const int m = Read(NormalCube(false), 1);
  EXPECT_TRUE(files.boxes().empty());
  EXPECT_EQ(Count(m, MeshF::Vertices), 24);
  EXPECT_EQ(Ints(A_MESH, m, MeshF::SourceVertices).size(), 24u);
}

TEST_F(ObjReadTest, RereadKeepsTheRowAndReloadsItsTexture) {
  const int m = Read("v 0 0 0\n");
  SetName(m, "Kept");
  const std::string texture = files.folder + "/tex.png";
  ImgBuffer* image = NewImgBuffer(3, 2, kDepth8, kDepth8);
  const uint8_t bgr[9] = {10, 20, 30, 40, 50, 60, 70, 80, 90};
  for (int y = 0; y < 2; y++) image->PutRow8(0, y, 3, bgr);
  ASSERT_EQ(1, WriteImageFile(texture.c_str(), image, nullptr, 1));
  delete image;
  scene.SetString(texture.c_str(), A_MESH, m, MeshF::TextureFile);
  const int rows = scene.GetCount(A_MESH);
  // The new text names neither mesh nor texture, so the name and texture path already on the row
  // must survive the read.
  EXPECT_EQ(Read("v 1 1 1\nv 2 2 2\n", 1, m), m);
  EXPECT_EQ(scene.GetCount(A_MESH), rows);
  EXPECT_EQ(Name(m), "Kept");
  EXPECT_EQ(Count(m, MeshF::Vertices), 2);
  // The texture file was read into the mesh: 3 x 2 texels of 3 bytes,
  // rows padded to 12 bytes.
  EXPECT_EQ(scene.GetInt(A_MESH, m, MeshF::TexXRes), 3);
  EXPECT_EQ(scene.GetInt(A_MESH, m, MeshF::TexYRes), 2);
  EXPECT_EQ(scene.GetLen(A_MESH, m, MeshF::TexCompact), 24);
  unlink(texture.c_str());
  EXPECT_EQ(SelectedMeshes(), std::vector<int>{m});
}

TEST_F(ObjReadTest, NewMeshIsNamedForTheFileAndUnreadableFilesChangeNothing) {
  const int rows = scene.GetSafeCount(A_MESH);
  int row = -1;
  // A file that cannot be opened must fail before a row is added.
  EXPECT_FALSE(ReadOBJ(&scene, (files.folder + "/missing.obj").c_str(), &row, 1));
  EXPECT_EQ(scene.GetSafeCount(A_MESH), rows);
  const int m = Read("v 0 0 0\n");
  // With no o line the name comes from part.obj, less its extension.
  EXPECT_EQ(Name(m), "part");
  Str kind;
  scene.GetString(&kind, A_MESH, m, MeshF::Kind);
  EXPECT_STREQ(kind.Text(), "Custom");
  EXPECT_EQ(scene.GetInt(A_MESH, m, MeshF::Parent), -1);  // the active object is the camera
}

}  // namespace
