// The anonymised crash copy: numbered names, redacted file names, no path
// of the user's anywhere in the file, and the live scene untouched.
#include "scene/redact.h"

#include "mesh/data/meshgeom.h"
#include "mesh/data/meshrow.h"
#include "scene/scenefile.h"
#include "scene/sceneopen.h"
#include "scene/tests/scenefilesfixture.h"

namespace {

// Fills a scene with recognisable private text, writes the anonymised copy and searches the
// unpacked file for any trace of it. The copy is then opened as an ordinary scene to see the
// replacement names, and the live scene is compared with a clone taken before the write. File name
// replacement is also tested by itself, without a scene.
class RedactTest : public scenefiles::SceneFilesTest {};

TEST(RedactedNames, FileNames) {
  // Only the extension of the last path part may survive, with both slash kinds as separators. A
  // numeric ending is dropped, a dot in a folder name doesn't count, and an empty name stays
  // empty.
  const std::pair<const char*, const char*> kCases[] = {
      {"/u/secret/clip.mov", "redacted.mov"}, {"/u/secret/plate.0001", "redacted"}, {"", ""},
      {"/a.b/c", "redacted"},                 {"C:\\x\\y.tif", "redacted.tif"},     {"noext", "redacted"},
  };
  for (const auto& [in, out] : kCases) {
    Str s;
    RedactedFileName(in, &s);
    EXPECT_STREQ(s.Text(), out) << in;
  }
}

TEST_F(RedactTest, NoUserTextReachesTheFileAndTheSceneStays) {
  const char kSecret[] = "/home/ann/PrivateProject";
  scene->mondoDepth++;
  ObjRef cam = scene->activeObject;
  // Rows 0 camera, 1 object, 2 camera.
  scene->CopyNodes(1, &*scene, A_OBJ, 1, -1, A_OBJ, 0, -1);
  scene->CopyNodes(1, &*scene, A_OBJ, 2, -1, A_OBJ, 0, -1);
  // Row 1 is hosted by row 0 and row 2 by itself, which is what makes them come out as "Object02"
  // and "Camera03". The number is the row plus one, counted across both kinds.
  scene->SetInt(0, A_OBJ, 1, ObjF::Host);
  scene->SetInt(2, A_OBJ, 2, ObjF::Host);
  scene->SetString("AnnsCamera", A_OBJ, cam.row, ObjF::Name);
  scene->SetString((std::string(kSecret) + "/weights.png").c_str(), A_OBJ, 1, ObjF::GeoVertexWeightFile);
  scene->SetString((std::string(kSecret) + "/shot.0001").c_str(), A_SHOT, 0, ShotF::Name);
  scene->SetString((std::string(kSecret) + "/render.mov").c_str(), A_SHOT, 0, ShotF::RenderFile);
  scene->SetString((std::string(kSecret) + "/lens.txt").c_str(), A_SHOT, 0, ShotF::LensPresetName);
  scene->SetString((std::string(kSecret) + "/x.qmf").c_str(), A_SCENE, ScnF::LastSavedFileName);
  scene->SetString((std::string(kSecret) + "/out.fbx").c_str(), A_SCENE, ScnF::ExportFile);
  scene->SetString("AnnsInfo", A_SCENE, ScnF::Info);
  const int m = CreateMesh(&*scene);
  scene->SetString("AnnsHouse", A_MESH, m, MeshF::Name);
  scene->SetString((std::string(kSecret) + "/house.obj").c_str(), A_MESH, m, MeshF::ImportFile);
  Vector v{1, 2, 3};
  // Gives the mesh geometry to lose; without it the count of zero at the end would prove nothing.
  scene->Set(DT_VECTOR, &v, sizeof v, A_MESH, m, MeshF::Vertices, 0);
  scene->mondoDepth--;
  // A deep copy owned by this test, compared with the live tree after the write and then deleted.
  NodeHdr* before = scene->root->Clone();
  const int changes = scene->unsavedChanges;

  const std::string p = Path("redacted_crash.qmf");
  EXPECT_EQ(WriteRedactedScene(&*scene, p.c_str()), 1);
  EXPECT_STREQ(IoErrorText(), "");
  std::string why;
  EXPECT_TRUE(scenefixture::SameTree(before, scene->root, &why)) << "the live scene changed: " << why;
  EXPECT_EQ(scene->unsavedChanges, changes);
  delete before;

  // The file is compressed, so searching its raw bytes would miss text that is really there.
  const auto raw = scenefixture::Gunzip(scenefixture::ReadRaw(p));
  const std::string text(raw.begin(), raw.end());
  // The search is case-sensitive, hence both spellings. The scratch folder is included because the
  // output path itself must not be recorded either.
  for (const char* s : {"PrivateProject", "ann", "Anns", dir.c_str()})
    EXPECT_EQ(text.find(s), std::string::npos) << s;

  QilI copy(1);
  copy.batchJob = 1;  // as read back, no file is to be relocated
  ASSERT_EQ(OpenSceneFile(&copy, p.c_str(), 1), 1);
  const std::pair<int, const char*> kNames[] = {{0, "Camera01"}, {1, "Object02"}, {2, "Camera03"}};
  for (const auto& [row, name] : kNames) {
    Str s;
    copy.GetString(&s, A_OBJ, row, ObjF::Name);
    EXPECT_STREQ(s.Text(), name);
  }
  Str s;
  copy.GetString(&s, A_SHOT, 0, ShotF::Name);
  EXPECT_STREQ(s.Text(), "redacted");
  copy.GetString(&s, A_SHOT, 0, ShotF::RenderFile);
  EXPECT_STREQ(s.Text(), "redacted.mov");
  copy.GetString(&s, A_MESH, m, MeshF::Name);
  EXPECT_STREQ(s.Text(), ("Mesh" + std::to_string(m + 1)).c_str());
  EXPECT_EQ(copy.GetSafeCount(A_MESH, m, MeshF::Vertices), 0);
}

TEST_F(RedactTest, UnwritableFolder) {
  const std::string p = Path("no/such/folder/redacted_crash.qmf");
  // Failure returns 0 and leaves a text with the path and the system's reason, where success
  // leaves the text empty.
  EXPECT_EQ(WriteRedactedScene(&*scene, p.c_str()), 0);
  EXPECT_EQ(std::string(IoErrorText()), "couldn't open " + p + " for writing: No such file or directory");
  EXPECT_FALSE(Exists(p));
}

}  // namespace
