// The scene object's "DuzeRuzur": a re-projection run from a settings
// text, an output name and a compression text, answering the run's result.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "duzeruzur/vsdriver.h"
#include "duzeruzur/tests/wallscene.h"
#include "script/builtins_pvt.h"
#include "script/tests/scriptrun.h"
#include "testing/testutil.h"

namespace {

ImgBuffer* gPicture = nullptr;
ImgBuffer* PictureOf(QilI*, int, int) {
  gPicture->AddRef();
  return gPicture;
}
void SizeOf(QilI*, int, int* w, int* h) { *w = gPicture->Wid(), *h = gPicture->Hei(); }
std::vector<std::string> gMessages;

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

class SceneDuzeRuzurTest : public WallSceneTest {
protected:
  void SetUp() override {
    WallSceneTest::SetUp();
    gPicture = picture;
    SetDuzeRuzurImageSource(DuzeRuzurImageSource{PictureOf, SizeOf});
    gMessages.clear();
    InstallDuzeRuzurReport(
        DuzeRuzurReportHook{[](const char* t) { gMessages.emplace_back(t); }, [](const char*) { return 1; }});
    camText = std::to_string(camId);
    dir = MakeTempDir("scriptduzeruzur");
  }
  void TearDown() override {
    InstallDuzeRuzurReport(DuzeRuzurReportHook{});
    WallSceneTest::TearDown();
  }
  // Runs the call's script and answers r (or "none") and the reports.
  std::string Result(const std::string& script, std::string* reports = nullptr) {
    ScriptRun run(0, &scene);
    run.Output(script);
    if (reports) {
      reports->clear();
      for (const std::string& b : run.reports.boxes) *reports += b;
    }
    TmsRef* v = run.interp.GetGlobal("r")->Evaluate();
    return v ? TmsArgText(v) : "none";
  }
  std::string camText, dir;  // the camera's id as a script writes it
};

TEST_F(SceneDuzeRuzurTest, TheSettingsTextPicksTheCamerasAndTheRange) {
  const struct {
    std::string settings, output;
    const char* result;
    int files;  // out.png, out1.png, ... written
    const char* message;
  } cases[] = {
      {"$" + camText + ";cC$0;a$4,6;f", "/out.png", "1", 3, ""},
      {"$" + camText + ";cC$0;a$10,10;f", "/out.png", "1", 1, ""},
      // Without the cameras there is nothing to render from.
      {"$4,6;f", "/out.png", "0", 0, "DuzeRuzur needs its source and viewing cameras; nothing was rendered.\n"},
      {"$" + camText + ";cC$4,6;f$9;t", "/out.png", "0", 0, "DuzeRuzur time mode 9 is unknown; nothing was rendered.\n"},
      {"$" + camText + ";cC$4,6;f", "/out.xyz", "0", 0, nullptr},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string folder = dir + "/" + std::to_string(++n);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    gMessages.clear();
    std::string reports;
    EXPECT_EQ(Result("r = Scene.DuzeRuzur(\"" + c.settings + "\", \"" + folder + c.output + "\", \"\")", &reports),
              c.result)
        << c.settings;
    EXPECT_EQ(reports, "") << c.settings;
    for (int i = 0; i < 4; ++i) {
      const std::string name = folder + (i ? "/out" + std::to_string(i) + ".png" : "/out.png");
      EXPECT_EQ(Exists(name), i < c.files) << c.settings << " " << name;
    }
    if (c.message) {
      const std::string all = gMessages.empty() ? "" : gMessages[0];
      EXPECT_EQ(all, c.message) << c.settings;
    }
  }
}

// A script names the cameras by the unique ids their objects carry.
TEST_F(SceneDuzeRuzurTest, ScriptsNameTheCamerasByTheirObjectsIds) {
  std::string reports;
  EXPECT_EQ(Result("r = Scene.DuzeRuzur(\"$\" Obj[1].uniqueID \";cC$0;a$4,5;f\", \"" + dir + "/id.png\", \"\")", &reports), "1");
  EXPECT_EQ(reports, "");
  EXPECT_TRUE(Exists(dir + "/id.png") && Exists(dir + "/id1.png") && !Exists(dir + "/id2.png"));
}

// Only three strings start a run; anything else is no member call.
TEST_F(SceneDuzeRuzurTest, OnlyThreeStringsStartARun) {
  for (const std::string& args : {"1, \"" + dir + "/a.png\", \"\"", "\"$" + camText + ";cC\", \"" + dir + "/a.png\"",
                                 "\"$" + camText + ";cC\", \"" + dir + "/a.png\", 0"}) {
    std::string reports;
    EXPECT_EQ(Result("r = 7 r = Scene.DuzeRuzur(" + args + ")", &reports), "none") << args;
    EXPECT_NE(reports, "") << args;
  }
  EXPECT_FALSE(Exists(dir + "/a.png"));
}

}  // namespace
