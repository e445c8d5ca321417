// Binary mesh files: the layout, round trips, hostile files refused before
// anything is touched, de-duplication names and the reload after opening,
// where a mesh that cannot be restored is reported and its record kept.
#include "prefs/prefids.h"
#include "scene/qbmfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "mesh/data/meshgeom.h"
#include "mesh/data/meshrow.h"
#include "scene/meshimport.h"
#include "scene/sceneopen.h"
#include "scene/scenesave.h"
#include "scene/tests/scenefilesfixture.h"

namespace {

using scenefiles::gBoxes;

// Writes small meshes to binary files, reads them back and compares the raw list contents, then
// follows the same files through saving, de-duplication and opening a scene. The helpers build a
// mesh with known corners and wrap the file calls, and the tests damage, delete or rename what was
// written to see how the readers respond. Message boxes raised on the way are collected in gBoxes,
// so a test can demand one or treat it as a failure. The last tests replace the cache hook and the
// importers, which are global and must be reset afterwards.
class QbmTest : public scenefiles::SceneFilesTest {
protected:
  void SetUp() override {
    SceneFilesTest::SetUp();
    SetPref(kPrefMeshDeDupeMin, 0);  // every mesh counts as large
  }
  // A mesh of 8 vertices and 12 faces; optionally normals and texture
  // coordinates, one per vertex.
  int MakeMesh(const char* name, bool normals, bool tex) {
    // A raised depth lets these writes go in without an open change; it must be lowered again by
    // the same amount.
    scene->mondoDepth++;
    const int m = CreateMesh(&*scene);
    scene->SetString(name, A_MESH, m, MeshF::Name);
    // Bits 0, 1 and 2 of i pick x, y and z, so the vertices are the corners of a box: i = 5 gives
    // (1, 0.5, 2).
    for (int i = 0; i < 8; i++) {
      Vector v{double(i & 1), double((i >> 1) & 1) + 0.5, double(i >> 2) * 2};
      scene->Set(DT_VECTOR, &v, sizeof v, A_MESH, m, MeshF::Vertices, i);
      if (normals) scene->Set(DT_VECTOR, &v, sizeof v, A_MESH, m, MeshF::Normals, i);
      Point p{i * 0.125, 1 - i * 0.125};
      if (tex) scene->Set(DT_POINT, &p, sizeof p, A_MESH, m, MeshF::TexCoords, i);
    }
    for (int i = 0; i < 12; i++) {
      // The remainders keep every index within 0 to 7, which matters because the reader refuses
      // faces that name other vertices.
      Face f{i, {i % 8, (i + 1) % 8, (i + 3) % 8}};
      scene->Set(DT_FACE, &f, sizeof f, A_MESH, m, MeshF::Faces, i);
    }
    UpdateMeshBoundingBox(&*scene, m);
    scene->mondoDepth--;
    return m;
  }
  bool Write(int m, const std::string& p) {
    scene->mondoDepth++;
    const bool ok = WriteQbmFile(&*scene, &m, p.c_str());
    scene->mondoDepth--;
    return ok;
  }
  // m goes both ways: -1 asks for a new row, which is returned in it, and an existing row is read
  // into.
  bool Read(const std::string& p, int* m) {
    scene->mondoDepth++;
    const bool ok = ReadQbmFile(&*scene, p.c_str(), m);
    scene->mondoDepth--;
    return ok;
  }
  // Flattens the four geometry lists for comparison. The count before each list keeps an empty
  // list visible and stops elements of one list from passing for those of the next.
  std::string MeshBytes(int m) {
    std::string s, why;
    for (int f : {MeshF::Vertices, MeshF::Faces, MeshF::Normals, MeshF::TexCoords}) {
      const int n = scene->GetSafeCount(A_MESH, m, f);
      s += std::to_string(n) + ":";
      if (n > 0) {
        auto* l = static_cast<ListHdr*>(scene->GetNode(A_MESH, m, f));
        s.append(reinterpret_cast<const char*>(l->Elem(0)), size_t(n) * l->Elem_Len());
      }
    }
    return s;
  }
};

TEST_F(QbmTest, LayoutAndSizes) {
  const int plain = MakeMesh("plain", false, false);
  const int full = MakeMesh("full", true, true);
  ASSERT_TRUE(Write(plain, Path("plain.qbm")));
  ASSERT_TRUE(Write(full, Path("full.qbm")));
  const std::string a = Bytes(Path("plain.qbm")), b = Bytes(Path("full.qbm"));
  // A 64-byte header, 8 vertices of 24 bytes and 12 faces of 16 make 448. Normals add 8 × 24 and
  // texture coordinates 8 × 16, which gives 768.
  EXPECT_EQ(a.size(), 448u);
  EXPECT_EQ(b.size(), 768u);
  const unsigned char kStart[] = {0x4D, 0x42, 0x6D, 0x51, 1, 0, 0, 0, 8, 0, 0, 0, 12, 0, 0, 0};
  EXPECT_EQ(std::memcmp(a.data(), kStart, sizeof kStart), 0);
  // In the user folder a mesh file is the user's alone; elsewhere it gets
  // the usual mode.
  struct stat st;
  ASSERT_EQ(stat(Path("plain.qbm").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string elsewhere = MakeScratchDir("qbm") + "/plain.qbm";
  // The expected 0644 must not depend on the umask the tests were started with, so it is fixed for
  // the write and then put back.
  const mode_t mask = umask(022);
  ASSERT_TRUE(Write(plain, elsewhere));
  umask(mask);
  ASSERT_EQ(stat(elsewhere.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_FALSE(Write(full, Path("plain.qbm"))) << "never over an existing file";
  EXPECT_EQ(Bytes(Path("plain.qbm")), a);
}

// A FUSE mount that refuses chmod or ignores it takes a mesh file too,
// made with what the writer asks at its creation.
TEST_F(QbmTest, AMeshFileIsWrittenWhereChmodIsRefusedOrIgnored) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount through FUSE";
  const int plain = MakeMesh("plain", false, false);
  // Outside the user folder, where a new mesh file asks for 0644.
  const std::string outside = MakeScratchDir("qbmfuse");
  for (const char* option : {"--chmod-deny", "--chmod-ignore"}) {
    // Each option gets its own source and mount folder, as the writer refuses a path where a file
    // already exists.
    const std::string at = outside + "/at" + option;
    const std::string said = OnBindfs(outside + "/source" + option, at, {option}, [&]() -> std::string {
      const std::string path = at + "/plain.qbm";
      if (!Write(plain, path)) return std::string("not written: ") + std::strerror(errno);
      struct stat st {};
      if (stat(path.c_str(), &st) != 0 || (st.st_mode & 0777) != 0644 || st.st_size != 448)
        return "not the file asked";
      return "";
    });
    // A text starting with "no " means the mount can't be had here. The callback's own failures
    // start with "not", so they don't match and still fail the test below.
    if (said.rfind("no ", 0) == 0) GTEST_SKIP() << said;
    EXPECT_EQ(said, "saved") << option;
  }
}

TEST_F(QbmTest, RoundTripAndCompare) {
  const int m = MakeMesh("m", true, true);
  ASSERT_TRUE(Write(m, Path("m.qbm")));
  EXPECT_TRUE(VerifyQbmFile(&*scene, &m, Path("m.qbm").c_str()));
  int row = -1;
  ASSERT_TRUE(Read(Path("m.qbm"), &row));
  EXPECT_NE(row, m);
  EXPECT_EQ(MeshBytes(row), MeshBytes(m));
  Str name;
  scene->GetString(&name, A_MESH, row, MeshF::Name);
  EXPECT_STREQ(name.Text(), "m");
  scene->mondoDepth++;
  // One changed vertex leaves all counts and sizes equal, so only a comparison of contents can
  // notice it.
  Vector v{9, 9, 9};
  scene->Set(DT_VECTOR, &v, sizeof v, A_MESH, m, MeshF::Vertices, 3);
  scene->mondoDepth--;
  EXPECT_FALSE(VerifyQbmFile(&*scene, &m, Path("m.qbm").c_str()));
}

TEST_F(QbmTest, HostileFilesAreRefusedBeforeTheMeshIsTouched) {
  const int m = MakeMesh("m", true, false);
  ASSERT_TRUE(Write(m, Path("good.qbm")));
  const std::string good = Bytes(Path("good.qbm"));
  // Patches one header or face field in a copy of the good file. The header fields used are the
  // magic at 0, the version at 4, the vertex count at 8, the face count at 12 and the normal count
  // at 16.
  auto withInt = [&](int offset, int32_t v) {
    std::string s = good;
    std::memcpy(&s[offset], &v, 4);
    return s;
  };
  // Each case breaks one thing. The huge vertex count would need about 51 GB at 24 bytes each, so
  // the sizes must be checked against the file's length before memory is set aside. In the face
  // cases the length is right and only the indices are wrong: 8 is the first past the last vertex,
  // 7.
  const struct {
    const char* what;
    std::string bytes;
  } kCases[] = {
      {"one byte too long", good + '\0'},
      {"one byte short", good.substr(0, good.size() - 1)},
      {"shorter than a header", good.substr(0, 63)},
      {"bad magic", withInt(0, 0x12345678)},
      {"bad version", withInt(4, 2)},
      {"normals neither 0 nor nv", withInt(16, 7)},
      {"negative face count", withInt(12, -1)},
      {"huge counts in a small file", withInt(8, 0x7FFFFFFF)},
      // Well formed, but face 0 (after the header and 8 vertices of 24
      // bytes) names vertices the file does not hold.
      {"a face past the vertices", withInt(64 + 8 * 24 + 8, 8)},
      {"a negative face vertex", withInt(64 + 8 * 24 + 12, -1)},
  };
  // The target has texture coordinates and no normals, the reverse of the file, so even a partly
  // loaded file would show in its bytes.
  const int target = MakeMesh("target", false, true);
  const std::string before = MeshBytes(target);
  const int rows = scene->GetCount(A_MESH);
  for (const auto& c : kCases) {
    const std::string p = Path("bad.qbm");
    WriteTextFile(p, c.bytes);
    int row = target;
    EXPECT_FALSE(Read(p, &row)) << c.what;
    EXPECT_EQ(MeshBytes(target), before) << c.what;
    // The same bytes are read once over an existing mesh and once into a new row, since a failure
    // must leave no trace in either.
    int fresh = -1;
    EXPECT_FALSE(Read(p, &fresh)) << c.what;
    EXPECT_EQ(scene->GetCount(A_MESH), rows) << c.what << ": no row is made for a bad file";
  }
}

TEST_F(QbmTest, DeDupeNames) {
  const std::string sub = Path("F");
  MakeDirs(sub.c_str());
  scene->fileName = (sub + "/shot.0012.qmf").c_str();
  // The space and the dot become underscores in the file name, and the final "!" leaves nothing
  // behind.
  const int m = MakeMesh("My Mesh.rev2!", false, false);
  scene->mondoDepth++;
  // The id ends up in the file name as hex without a prefix, 1f3.
  const int64_t uid = 0x1f3;
  scene->Set(DT_LONG, &uid, 8, A_MESH, m, MeshF::UniqueId);
  scene->mondoDepth--;
  const std::string mesh = MeshBytes(m);
  // Mode 4 names the file by mesh and id; mode 5 puts the scene's name in front, without its last
  // extension, so "shot.0012.qmf" gives "shot.0012".
  for (const auto& [mode, name] : {std::pair{4, "/My_Mesh_rev2_1f3.qbm"}, std::pair{5, "/shot.0012_My_Mesh_rev2_1f3.qbm"}}) {
    scene->Begin(QM_BEGIN_TAG);
    scene->SetInt(mode, A_SCENE, ScnF::MeshDeDupeMode);
    EXPECT_EQ(DeDupeMeshes(&*scene), 1) << mode;
    Str file;
    EXPECT_EQ(GetMeshDeDupe(&*scene, &m, &file), 1);
    EXPECT_EQ(std::string(file.Text()), sub + name);
    // Once the file is written, the geometry is taken out of the scene until the change is
    // cancelled.
    EXPECT_EQ(scene->GetSafeCount(A_MESH, m, MeshF::Vertices), 0);
    scene->Cancel();
    EXPECT_EQ(MeshBytes(m), mesh) << "the save's change gives the geometry back";
    EXPECT_TRUE(Exists(sub + name));
    // The attached record outlives the cancel: the next save would reuse
    // the file while it still holds the mesh.
    EXPECT_EQ(GetMeshDeDupe(&*scene, &m, &file), 1);
    scene->mondoDepth++;
    // Clears the record so that the next mode writes a file under its own name rather than reusing
    // this one.
    SetMeshDeDupe(&*scene, &m, "", 0);
    scene->mondoDepth--;
  }
}

TEST_F(QbmTest, SavedMeshComesBackFromItsFile) {
  scene->fileName = Path("scene.qmf").c_str();
  const int m = MakeMesh("big", true, true);
  scene->mondoDepth++;
  scene->SetInt(4, A_SCENE, ScnF::MeshDeDupeMode);
  scene->mondoDepth--;
  ASSERT_EQ(SaveSceneFile(&*scene, kSaveNormal), 1);
  QilI other(1);
  ASSERT_EQ(OpenSceneFile(&other, Path("scene.qmf").c_str(), 1), 1);
  EXPECT_EQ(other.GetInt(A_MESH, m, MeshF::DedupeState), 1);
  // MeshBytes reads from the fixture's scene, so the trees trade places for one call. They must be
  // swapped back, or the comparison below would read the reopened mesh twice.
  std::swap(scene->root, other.root);
  const std::string reopened = MeshBytes(m);
  std::swap(scene->root, other.root);
  EXPECT_EQ(reopened, MeshBytes(m));
  for (const auto& b : gBoxes) ADD_FAILURE() << b;
}

TEST_F(QbmTest, UnrestorableMeshIsReportedAndItsRecordKept) {
  scene->fileName = Path("lost.qmf").c_str();
  const int m = MakeMesh("lost", false, false);
  scene->mondoDepth++;
  scene->SetInt(4, A_SCENE, ScnF::MeshDeDupeMode);
  scene->mondoDepth--;
  ASSERT_EQ(SaveSceneFile(&*scene, kSaveNormal), 1);
  Str file;
  GetMeshDeDupe(&*scene, &m, &file);
  ASSERT_FALSE(file.IsEmpty());
  // With the file gone, the saved scene holds only the record of where the geometry was.
  std::remove(file.Text());

  QilI other(1);
  // A lost mesh doesn't fail the open; it is reported in one box that names the mesh.
  ASSERT_EQ(OpenSceneFile(&other, Path("lost.qmf").c_str(), 1), 1);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_NE(gBoxes[0].find("lost\r"), std::string::npos) << gBoxes[0];
  EXPECT_EQ(other.GetSafeCount(A_MESH, m, MeshF::Vertices), 8) << "a box stands in";
  EXPECT_EQ(other.GetSafeCount(A_MESH, m, MeshF::Faces), 12);
  Vector hi;
  other.Get(DT_VECTOR, &hi, sizeof hi, A_MESH, m, MeshF::Vertices, 7);
  EXPECT_EQ(hi.x, 1);
  EXPECT_EQ(hi.z, 2);

  // Saving again keeps the record and never the box.
  other.mondoDepth++;
  other.SetInt(0, A_SCENE, ScnF::MeshDeDupeMode);  // even with "Never"
  other.mondoDepth--;
  other.fileName = Path("again.qmf").c_str();
  ASSERT_EQ(SaveSceneFile(&other, kSaveBatchQueued), 1);
  QilI third(1);
  // The first open left its box here, which would spoil the count of one below.
  gBoxes.clear();
  ASSERT_EQ(OpenSceneFile(&third, Path("again.qmf").c_str(), 1), 1);
  Str kept;
  third.GetString(&kept, A_MESH, m, MeshF::DedupeFile);
  EXPECT_STREQ(kept.Text(), file.Text());
  EXPECT_EQ(third.GetInt(A_MESH, m, MeshF::DedupeState), 1);
  EXPECT_EQ(gBoxes.size(), 1u) << "still reported";
}

TEST_F(QbmTest, ImportByExtension) {
  const int m = MakeMesh("m", false, false);
  // The name is in capitals to show that the extension is matched without regard to case.
  ASSERT_TRUE(Write(m, Path("MESH.QBM")));
  const std::pair<const char*, int> kCases[] = {
      {"MESH.QBM", 1}, {"MESH.OBJ", 0}, {"points.PTS", 0}, {"frame.0001", 0}, {"x.fbx", 0}, {"y.txt", 0}};
  for (const auto& [name, result] : kCases) {
    int row = -1;
    scene->mondoDepth++;
    EXPECT_EQ(ImportMeshFile(&*scene, Path(name).c_str(), &row, 0), result) << name;
    scene->mondoDepth--;
  }
}

// Lives outside the test because the hook's lambda captures nothing.
std::vector<int> gDiscarded;

TEST_F(QbmTest, VertexCacheChangesDropTheLoadedCache) {
  InstallVertexCacheHook({[](QilI*, int mesh) { gDiscarded.push_back(mesh); }});
  gDiscarded.clear();
  const int m = MakeMesh("m", false, false);
  scene->mondoDepth++;
  // Written without an open change, so the later undo goes back to these values and no further.
  scene->SetString("old.mcx", A_MESH, m, MeshF::VertexCache);
  scene->SetInt(1, A_MESH, m, MeshF::VertexCacheAxis);
  scene->SetInt(5, A_MESH, m, MeshF::VertexCacheOffset);
  scene->mondoDepth--;
  auto fields = [&] {
    Str f;
    scene->GetString(&f, A_MESH, m, MeshF::VertexCache);
    return std::string(f.Text()) + "," + std::to_string(scene->GetInt(A_MESH, m, MeshF::VertexCacheAxis)) + "," +
           std::to_string(scene->GetInt(A_MESH, m, MeshF::VertexCacheOffset));
  };

  // Nothing to change: no field moves, the loaded cache still goes.
  scene->Begin(QM_BEGIN_TAG);
  // Null, -1 and INT32_MIN each mean "leave as it is". The offset needs so extreme a marker
  // because negative offsets such as the -3 below are real values.
  SetMeshVertexCache(&*scene, m, nullptr, -1, INT32_MIN);
  scene->Accept("Change vertex cache");
  EXPECT_EQ(fields(), "old.mcx,1,5");
  EXPECT_EQ(gDiscarded, std::vector<int>{m});

  scene->Begin(QM_BEGIN_TAG);
  SetMeshVertexCache(&*scene, m, "new.mcx", 2, -3);
  scene->Accept("Change vertex cache");
  EXPECT_EQ(fields(), "new.mcx,2,-3");
  gDiscarded.clear();
  scene->Undo(1);
  EXPECT_EQ(fields(), "old.mcx,1,5");
  EXPECT_EQ(gDiscarded, std::vector<int>{m}) << "undo makes the next use reload the old file";
  gDiscarded.clear();
  scene->Redo();
  EXPECT_EQ(fields(), "new.mcx,2,-3");
  EXPECT_EQ(gDiscarded, std::vector<int>{m});
  // The hook is global, so a later test would otherwise still add to this list.
  InstallVertexCacheHook({});
}

std::string gImported;

TEST_F(QbmTest, EachExtensionGoesToItsImporter) {
  MeshImporters fake;
  fake.dxf = [](QilI*, const char*, int*) { gImported = "dxf"; return 11; };
  fake.obj = [](QilI*, const char*, int*, int option) { gImported = "obj" + std::to_string(option); return 12; };
  fake.fbx = [](QilI*, const char*, int*) { gImported = "fbx"; return 13; };
  fake.lidar = [](QilI*, const char*, int*) { gImported = "lidar"; return 14; };
  InstallMeshImporters(fake);
  // The empty importers cover a numeric extension, a dot that belongs to a folder, a name with no
  // dot at all and an extension nobody handles. All of these return 0 without calling an importer.
  const struct {
    const char* path;
    int option;
    const char* importer;
    int result;
  } kCases[] = {
      {"/m/MESH.OBJ", 1, "obj1", 12}, {"/m/a.obj", 0, "obj0", 12},  {"/m/points.PTS", 0, "lidar", 14},
      {"/m/scan.xyz", 0, "lidar", 14}, {"/m/Plan.Dxf", 0, "dxf", 11}, {"/m/rig.fbx", 0, "fbx", 13},
      {"/m/frame.0001", 0, "", 0},     {"/m.obj/readme", 0, "", 0},   {"C:plain", 0, "", 0},
      {"/m/notes.txt", 0, "", 0},
  };
  for (const auto& c : kCases) {
    gImported.clear();
    int row = -1;
    EXPECT_EQ(ImportMeshFile(&*scene, c.path, &row, c.option), c.result) << c.path;
    EXPECT_EQ(gImported, c.importer) << c.path;
  }
  InstallMeshImporters({});
}

}  // namespace
