// Scripts on the camera's shot (1920 x 1080, ten frames, no file) with the
// scene's machine-learning objects installed, the plug-in support folder of
// the test process (mlfixture.h) and a folder for the masks written.
#pragma once

#include <string>

#include "ml/mlscript.h"
#include "ml/tests/mlfixture.h"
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
  std::string dir;
};
