// A new scene with its camera's shot opened on no file (1920 x 1080, ten
// frames), for scripts that reach the shot's members.
#pragma once

#include <string>
#include <vector>

#include "image/readerpool.h"
#include "scene/shots/shotimages.h"
#include "script/tests/scenescript.h"

class ShotScriptTest : public SceneScriptTest {
protected:
  void SetUp() override {
    SceneScriptTest::SetUp();
    InstallShotImages(kShotImagesOfShots);
    scene.ResyncShots();
  }
  void TearDown() override {
    scene.CloseAllShots();
    ReaderPool::Flush();
    SceneScriptTest::TearDown();
  }
  // Runs the script; expects its reports and the globals a, b, c ... in
  // order (each global's text, "none" for nothing).
  void Expect(const std::string& script, const std::vector<std::string>& values, const char* report = "") {
    auto run = Run(script);
    EXPECT_EQ(Reports(*run), report) << script;
    for (size_t i = 0; i < values.size(); ++i) {
      const char name[2] = {static_cast<char>('a' + i), 0};
      EXPECT_EQ(Text(*run, name), values[i]) << script << " global " << name;
    }
  }
};
