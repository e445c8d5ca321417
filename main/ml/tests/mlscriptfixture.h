// Scripts on the camera's shot (1920 x 1080, ten frames, no file) with the
// scene's machine-learning objects installed, the plug-in support folder of
// the test process (mlfixture.h) and a folder for the masks written.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "image/factory.h"
#include "image/imgbuffer.h"
#include "ml/mlscript.h"
#include "ml/tests/mlfixture.h"
#include "script/imagething.h"
#include "script/tests/shotscript.h"

class MlScriptFixture : public ShotScriptTest {
protected:
  void SetUp() override {
    PluginSupport();
    ShotScriptTest::SetUp();
    InstallSceneMLCalls();
    dir = MakeTempDir("masks");
  }
  static std::string Q(const std::string& s) { return "\"" + s + "\""; }
  // Runs the script with `k`, a keyframe mask of frame 2, defined.
  std::unique_ptr<ScriptRun> RunWithKey(const std::string& script) {
    auto run = std::make_unique<ScriptRun>(0, &scene);
    ImgBuffer* mask = NewMono24(1920, 1080, nullptr, 1);
    mask->frame = 2;
    run->interp.GetGlobal("k")->Assign(new QilImageThing(&run->interp, 0, mask));
    run->Output(script);
    return run;
  }
  void ExpectWithKey(const std::string& script, const std::vector<std::string>& values) {
    auto run = RunWithKey(script);
    EXPECT_EQ(Reports(*run), "") << script;
    for (size_t i = 0; i < values.size(); ++i) {
      const char name[2] = {static_cast<char>('a' + i), 0};
      EXPECT_EQ(Text(*run, name), values[i]) << script << " global " << name;
    }
  }
  std::string dir;
};
