// The scene object's FBX and Alembic members: which arguments reach the
// exchange, real exports through a script read back, and a failed export
// that keeps the earlier file.
#include "script/sceneinterchange.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interchange/abcwriter.h"
#include "interchange/filmbox.h"
#include "interchange/tests/abcfixture.h"
#include "interchange/tests/fbxread.h"
#include "interchange/tests/filmboxfixture.h"
#include "script/tests/scriptrun.h"

namespace {

struct Call {
  std::string member, file, options;  // options "(none)" when the script gave none
  bool operator==(const Call&) const = default;
};
std::vector<Call> gCalls;
double gAnswer = 1;

template <int kWhich>
double Record(QilI*, const char* file, const char* options) {
  static const char* const kNames[] = {"ExportFBX", "ExportABC", "ImportFBX"};
  gCalls.push_back({kNames[kWhich], file, options ? options : "(none)"});
  return gAnswer;
}

class SceneInterchangeTest : public FilmboxTest {
 protected:
  void TearDown() override {
    InstallSceneInterchange({});
    FilmboxTest::TearDown();
  }
  // Runs the script on the scene; the text of its global "r" and the run's
  // reports.
  std::string RunScript(const std::string& script, std::string* reports = nullptr) {
    ScriptRun run(0, &scene);
    run.Output(script);
    TmsRef* r = run.interp.GetGlobal("r") ? run.interp.GetGlobal("r")->Evaluate() : nullptr;
    Str t;
    if (r) r->ToStr(t);
    if (reports)
      for (const std::string& b : run.reports.boxes) *reports += b + "\n";
    return r ? t.Text() : "none";
  }
};

TEST_F(SceneInterchangeTest, ArgumentsReachTheExchangeAsTheRulesSay) {
  InstallSceneInterchange({Record<0>, Record<1>, Record<2>});
  struct Case {
    const char* script;
    const char* result;
    std::vector<Call> calls;
  } cases[] = {
      {"r = Scene.ExportFBX()", "0", {}},
      {"r = Scene.ExportFBX(\"a.fbx\")", "1", {{"ExportFBX", "a.fbx", "(none)"}}},
      {"r = Scene.ExportFBX(\"a.fbx\", \"$2;w\")", "1", {{"ExportFBX", "a.fbx", "$2;w"}}},
      {"r = Scene.ExportFBX(\"a.fbx\", \"x\", 3, Scene)", "1", {{"ExportFBX", "a.fbx", "x"}}},
      {"r = Scene.ExportABC(12, 5)", "1", {{"ExportABC", "12", "5"}}},
      {"r = Scene.ExportABC(\"\")", "1", {{"ExportABC", "", "(none)"}}},
      {"r = Scene.ImportFBX(\"in.fbx\", \"\")", "1", {{"ImportFBX", "in.fbx", ""}}},
      // A first or second argument that gives no text runs nothing.
      {"r = Scene.ExportABC(Scene)", "0", {}},
      {"r = Scene.ExportABC(Scene.SetFrame(0))", "0", {}},
      {"r = Scene.ExportFBX(\"a.fbx\", Scene)", "0", {}},
      {"r = Scene.ImportFBX(\"in.fbx\", Scene.SetFrame(0))", "0", {}},
  };
  for (const Case& c : cases) {
    gCalls.clear();
    std::string reports;
    EXPECT_EQ(RunScript(c.script, &reports), c.result) << c.script;
    EXPECT_EQ(gCalls, c.calls) << c.script;
    EXPECT_EQ(reports, "") << c.script;
  }
  gAnswer = 0;
  EXPECT_EQ(RunScript("r = Scene.ExportFBX(\"a.fbx\")"), "0") << "the exchange's answer is the member's";
  gAnswer = 1;
}

TEST_F(SceneInterchangeTest, AMissingEntryAnswersAsAFailedRun) {
  InstallSceneInterchange({Record<0>, Record<1>, nullptr});
  gCalls.clear();
  std::string reports;
  EXPECT_EQ(RunScript("r = Scene.ImportFBX(\"in.fbx\")", &reports), "0");
  EXPECT_TRUE(gCalls.empty());
  EXPECT_EQ(reports, "");
}

TEST_F(SceneInterchangeTest, ScriptsExportTheSceneAndFailuresKeepTheEarlierFile) {
  InstallSceneInterchange({ExportFbxMethod, ExportAlembicMethod, nullptr});
  const std::string fbx = dir + "/scene.fbx", abc = dir + "/scene.abc";
  ASSERT_EQ(RunScript("r = Scene.ExportFBX(\"" + fbx + "\") + Scene.ExportABC(\"" + abc + "\", \"\")"), "2");

  std::vector<FbxRecord> tree;
  int version = 0;
  std::string error;
  const std::string fbxBytes = ReadFile(fbx);
  ASSERT_TRUE(ReadFbxBinary(fbxBytes, &tree, &version, &error)) << error;
  EXPECT_EQ(version, 7700);
  EXPECT_NE(FindObject(tree, "Model", "Cam"), nullptr);

  AbcIArchive archive;
  ASSERT_TRUE(archive.Open(abc.c_str()));
  EXPECT_NE(AbcObjectAt(archive, "/Cam"), 0u);
  int status = -1;
  const std::string walk = AbcWalk(abc, &status);
  EXPECT_EQ(status, 0) << walk;
  EXPECT_NE(walk.find("object\t/Cam\t"), std::string::npos) << walk;
  const std::string abcBytes = ReadFile(abc);

  // A password, and an option letter the Alembic export does not know, make
  // the runs fail; the files written before stay as they were.
  EXPECT_EQ(RunScript("r = Scene.ExportFBX(\"" + fbx + "\", \"$secret;P\")"), "0");
  EXPECT_EQ(RunScript("r = Scene.ExportABC(\"" + abc + "\", \"!\")"), "0");
  EXPECT_EQ(ReadFile(fbx), fbxBytes);
  EXPECT_EQ(ReadFile(abc), abcBytes);
}

}  // namespace
