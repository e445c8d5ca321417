// A scene for scripts to read: a new scene (one camera on its shot), writes
// allowed outside a hold, and runs of whole scripts against it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "script/builtins_pvt.h"
#include "script/tests/scriptrun.h"

class SceneScriptTest : public testing::Test {
protected:
  SceneScriptTest() : scene(1) {}
  void SetUp() override {
    NewScene(&scene);
    scene.mondoDepth++;  // the tests write outside a hold
  }
  void TearDown() override { scene.mondoDepth--; }

  // Runs the script in a full interpreter on the scene; the run stays for
  // its globals and reports.
  std::unique_ptr<ScriptRun> Run(const std::string& script, int lightweight = 0) {
    auto run = std::make_unique<ScriptRun>(lightweight, &scene);
    run->Output(script);
    return run;
  }
  static std::string Text(ScriptRun& run, const char* name) { return GlobalText(run, name); }
  // "Run-time error, file::line, message": the message.
  static std::string Reports(ScriptRun& run) { return ReportLines(run); }
  std::string Name(int table, int row, int field, int element = -1) {
    Str s;
    scene.GetString(&s, table, row, field, element);
    return s.Text();
  }
  QilI scene;
};
