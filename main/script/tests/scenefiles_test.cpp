// The scene object's file members: the environment, folders, listings,
// whole files, JSON and YAML checked by outside parsers, images and sizes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "mesh/data/meshrow.h"
#include "scene/meshimport.h"
#include "script/sceneservices.h"
#include "script/tests/scenescript.h"

namespace {

// Runs short scripts against the scene's file members and compares the text left in the global r
// and the run's report lines. Expect carries nearly all checks: it starts a new interpreter for
// its script, so script globals do not pass from one call to the next, while the scene and the
// files in the test's folder do. Many scripts set r = 1 first, so a leftover 1 shows that r was
// not assigned again, while "none" shows that a call ran and gave nothing. Importers and services
// are swapped through install functions, whose settings live outside the fixture.
class SceneFilesTest : public SceneScriptTest {
protected:
  void Expect(const std::string& script, const std::string& value, const std::string& report = "") {
    auto run = Run(script);
    EXPECT_EQ(Reports(*run), report) << script;
    EXPECT_EQ(Text(*run, "r"), value) << script;
  }
  static std::string Quoted(const std::string& path) { return "\"" + path + "\""; }
  ScriptFolder folder;
};

TEST_F(SceneFilesTest, TheEnvironment) {
  unsetenv("QM_TEST_UNSET");
  setenv("QM_TEST_SET", "a b", 1);
  // An unset variable still gives a value of type String, not null. The parts of r are joined
  // without separators: 1 from the comparison, String, a space, then a b.
  Expect("v = Scene.Env(\"QM_TEST_UNSET\") r = ((v == \"\") typeof(v) \" \" Scene.Env(\"QM_TEST_SET\"))", "1String a b");
  // A number matches no form of the member, so the call is reported and r keeps its 1.
  Expect("r = 1 Scene.Env(3)", "1", "Call, but not a function, or no member functions\n");
}

TEST_F(SceneFilesTest, FoldersAndListings) {
  const std::string deep = folder.dir + "/a/b/c/";
  // The digits follow the four calls: making a/b/c gives 1, making it again still gives 1, a plain
  // create of the existing a gives 0, and the new d gives 1. Only the recursive form counts an
  // existing folder as success.
  Expect("r = (Scene.RecursiveCreateDirectory(" + Quoted(deep) + ") Scene.RecursiveCreateDirectory(" +
             Quoted(deep) + ") Scene.CreateDirectory(" + Quoted(folder.dir + "/a") + ") Scene.CreateDirectory(" +
             Quoted(folder.dir + "/d") + "))",
         "1101");
  struct stat st;
  EXPECT_EQ(stat((folder.dir + "/a/b/c").c_str(), &st), 0);
  // These writes rely on folder d, which the script above created.
  folder.Write("d/one.txt", "1");
  folder.Write("d/two.obj", "2");
  // The pieces of r are the entry count and names, then after a bar the count and first name for
  // *.obj, then the count for a folder that does not exist. The last two give |1two.obj|0: names
  // come without their folder, lists start at 1, and a missing folder gives an empty list, not an
  // error.
  auto run = Run("l = Scene.ReadDirectory(" + Quoted(folder.dir + "/d/*") + ") r = #l for (n in l) r = (r \" \" n) end "
                 "m = Scene.ReadDirectory(" + Quoted(folder.dir + "/d/*.obj") + ") r = (r \"|\" #m m[1]) "
                 "e = Scene.ReadDirectory(" + Quoted(folder.dir + "/none/*") + ") r = (r \"|\" #e)");
  EXPECT_EQ(Reports(*run), "");
  const std::string listed = Text(*run, "r");
  EXPECT_EQ(listed.substr(0, 1), "2") << listed;  // never "." or ".."
  // Searched for instead of compared whole, because the order of the names is not fixed here.
  EXPECT_NE(listed.find("one.txt"), std::string::npos) << listed;
  EXPECT_NE(listed.find("|1two.obj|0"), std::string::npos) << listed;
}

TEST_F(SceneFilesTest, WholeFiles) {
  // The length 16 must be given: 9 characters, the zero byte and 6 more. Built from the bare
  // literal, the string would stop at the zero byte and the file would never hold the hidden part.
  const std::string text = folder.Write("t.txt", std::string("line\nnext\0hidden", 16));
  const std::string empty = folder.Write("e.txt", "");
  Expect("r = Scene.ReadFile(" + Quoted(text) + ")", "line\nnext");
  // A failed read replaces the 1 with nothing and reports nothing. A folder's path behaves the
  // same way, while an empty file gives a real string.
  Expect("r = 1 r = Scene.ReadFile(" + Quoted(folder.dir + "/missing") + ")", "none");
  Expect("r = 1 r = Scene.ReadFile(" + Quoted(folder.dir) + ")", "none");
  Expect("r = (Scene.ReadFile(" + Quoted(empty) + ") == \"\")", "1");
}

// What the writers produce must parse in tools that are not ours.
TEST_F(SceneFilesTest, JsonAndYamlFilesParseOutside) {
  const std::string in = folder.Write("in.json", "{\"name\": \"a \\\"q\\\" b\", \"list\": [1, 2.5, {\"k\": \"v\"}], \"none\": null}");
  const std::string json = folder.dir + "/v.json", yaml = folder.dir + "/v.yaml";
  // 11 is the two writers' answers side by side, 1 each.
  Expect("v = Scene.ReadJSON(" + Quoted(in) + ") r = (Scene.WriteJSON(" + Quoted(json) + ", v) Scene.YAMLwrite(" +
             Quoted(yaml) + ", v))",
         "11");
  // With -e, jq exits with 0 only when its last result is neither false nor null, so the whole
  // condition rides on the exit status. The tool must be installed where the tests run.
  EXPECT_EQ(std::system(("jq -e '.name == \"a \\\"q\\\" b\" and .list[1] == 2.5 and .list[2].k == \"v\"' '" + json +
                         "' > /dev/null")
                            .c_str()),
            0)
      << ScriptFolder::Read(json);
  // Needs python3 with its yaml module; a missing module also ends in a non-zero status and fails
  // the check.
  EXPECT_EQ(std::system(("/usr/bin/python3 -c 'import sys, yaml; d = yaml.safe_load(open(sys.argv[1])); "
                         "sys.exit(0 if d[\"name\"] == \"a \\\"q\\\" b\" and d[\"list\"][2][\"k\"] == \"v\" else 1)' '" +
                         yaml + "'")
                            .c_str()),
            0)
      << ScriptFolder::Read(yaml);
  // Script lists count from 1, so list[2] is the 2.5 that jq reached as .list[1].
  Expect("v = Scene.JSONread(" + Quoted(json) + ") r = (v[\"name\"] v[\"list\"][2])", "a \"q\" b2.5");
  // What the writer wrote reads back, its last line included.
  Expect("d = Scene.ReadYAML(" + Quoted(yaml) + ") r = (d[1][\"none\"] d[1][\"list\"][3][\"k\"] d[1][\"name\"])", "va \"q\" b");
  // The writer does not create missing parent folders. It answers 0, whereas a reader with no file
  // gives nothing at all.
  Expect("r = Scene.WriteJSON(" + Quoted(folder.dir + "/no/such/v.json") + ", 1)", "0");
  Expect("r = 1 r = Scene.ReadJSON(" + Quoted(folder.dir + "/missing.json") + ")", "none");
  Expect("v = Scene.ReadJSON(" + Quoted(in) + ") t = Scene.JSONencode(v) w = Scene.JSONdecode(t) r = w[\"list\"][3][\"k\"]",
         "v");
}

TEST_F(SceneFilesTest, ImageSizesAreBounded) {
  // r reads as 64, 48, 2 and 0: isFloat is 2 for the image made with 3, and 0 for the one made
  // with 7.
  Expect("i = Scene.NewImage(3, 64, 48) j = Scene.NewImage(7, 2, 2) r = (i.width i.height i.isFloat j.isFloat)", "644820");
  // Zero, a negative, a size just past the limit, and 1e12, which no 32-bit integer can hold, so
  // the range has to be tested before any narrowing.
  const char* sizes[] = {"0, 10", "10, -1", "40000, 2", "2, 1e12"};
  for (const char* s : sizes) {
    Expect(std::string("r = 1 i = Scene.NewImage(3, ") + s + ")", "1", "NewImage sizes must be 1 to 32768\n");
    Expect(std::string("r = 1 i = Scene.InvertUVMap(\"in.exr\", ") + s + ", 1, \"out.exr\")", "1",
           "InvertUVMap sizes must be 1 to 32768\n");
  }
  // The output name is missing here, so no form of the member matches and the size check is not
  // what reports.
  Expect("r = 1 Scene.InvertUVMap(\"in.exr\", 8, 8, 1)", "1", "Call, but not a function, or no member functions\n");
  // With valid sizes, an input that cannot be read is an answer of 0 and not a report.
  Expect("r = Scene.InvertUVMap(" + Quoted(folder.dir + "/missing.exr") + ", 8, 8, 1, " + Quoted(folder.dir + "/o.exr") +
             ")",
         "0");
}

// The readers a mesh member picks by its extension; what the new row holds
// is the importer's business.
TEST_F(SceneFilesTest, MeshReadersGiveTheNewMesh) {
  // Static, because the fakes are plain functions without captures and can reach only variables of
  // static duration. The count is set apart from the declaration so that a repeated run of the
  // test starts from 0.
  static int calls;
  calls = 0;
  MeshImporters fake;
  // The comma chain counts the call, stores the new mesh's row for the caller and returns 1 for
  // success. The dxf fake returns 0 and leaves the row alone.
  fake.obj = [](QilI* s, const char*, int* mesh, int) { return ++calls, *mesh = CreateMesh(s), 1; };
  fake.lidar = [](QilI* s, const char*, int* mesh) { return ++calls, *mesh = CreateMesh(s), 1; };
  fake.dxf = [](QilI*, const char*, int*) { return ++calls, 0; };
  InstallMeshImporters(fake);
  const int before = scene.GetSafeCount(A_MESH);
  // The upper-case extension still finds a reader, and the mesh returned is the last one in the
  // list, which has grown by exactly one.
  Expect("m = Scene.ReadMesh(\"a.OBJ\") r = ((m == Mesh[#Mesh]) #Mesh)", "1" + std::to_string(before + 1));
  // The member names the reader, whatever the file is called.
  static int objCalls, lidarCalls;
  objCalls = lidarCalls = 0;
  fake.obj = [](QilI* s, const char*, int* mesh, int) { return ++calls, ++objCalls, *mesh = CreateMesh(s), 1; };
  fake.lidar = [](QilI* s, const char*, int* mesh) { return ++calls, ++lidarCalls, *mesh = CreateMesh(s), 1; };
  InstallMeshImporters(fake);
  Expect("r = (typeof(Scene.ReadOBJ(\"scan.xyz\")) typeof(Scene.ReadOBJ(\"model.obj.1\")))", "QilMeshQilMesh");
  Expect("r = (typeof(Scene.ReadLidar(\"a.obj\")) typeof(Scene.ReadLidar(\"a.pts\")))", "QilMeshQilMesh");
  EXPECT_EQ(objCalls, 2);
  EXPECT_EQ(lidarCalls, 2);
  Expect("r = 1 r = Scene.ReadMesh(\"a.dxf\")", "none");  // the importer failed
  // One call from ReadMesh on a.OBJ, four from the named readers and one from the failing dxf.
  EXPECT_EQ(calls, 6);
  // The importers are shared by the whole process; left in place, the fakes would answer later
  // tests.
  InstallMeshImporters({});
}

// Without a dialog owner the writer only reads its settings back; an
// extension no writer takes leaves the text alone.
TEST_F(SceneFilesTest, WriterSettingsPassThroughTheWriter) {
  Expect("r = Scene.SetCompression(\"weird\", \"keep me\")", "keep me");
  Expect("r = typeof(Scene.SetCompression(\".exr\", \"\"))", "String");
  Expect("r = 1 Scene.SetCompression(\"exr\")", "1", "Call, but not a function, or no member functions\n");
}

TEST_F(SceneFilesTest, TheTranslationTemplateGoesThroughStartUpsEntry) {
  static std::string written;
  // Starts from the installed services so that replacing one entry keeps the others.
  SceneScriptServices services = TheSceneScriptServices();
  services.writeTranslationTemplate = [](const char* path) { return written = path, 1; };
  InstallSceneScriptServices(services);
  Expect("r = Scene.WriteTranslationTemplate(\"t.txt\")", "1");
  EXPECT_EQ(written, "t.txt");
  // With the entry null, the member answers 0 instead of calling it.
  services.writeTranslationTemplate = nullptr;
  InstallSceneScriptServices(services);
  Expect("r = Scene.WriteTranslationTemplate(\"t.txt\")", "0");
}

TEST_F(SceneFilesTest, AColourThroughNoMapOnlyLosesPrecision) {
  // The vector stores single precision: 0.1 comes back slightly different, so equality gives 0 and
  // the tolerance test gives 1. 0.5 and 2 are exact in binary and print unchanged, and 2 is not
  // clamped to 1. Joined, that is 010.52.
  Expect("v = Scene.mapColor(Vector(0.1, 0.5, 2), \"no such map\") r = ((v.x == 0.1) (v.x - 0.1 < 1e-7) v.y v.z)",
         "010.52");
  Expect("r = 1 Scene.mapColor(3, \"m\")", "1", "Call, but not a function, or no member functions\n");
}

}  // namespace
