// Scripts run against a fresh preset store of their own, with or without the
// store hold a runner keeps open around a run.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "prefs/tests/storetest.h"
#include "prefs/wfpreset.h"
#include "prefs/wfpstore.h"
#include "script/tests/scriptrun.h"

class PresetScriptTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    WFPStore::Create();
  }
  // Runs the script in a full interpreter, inside a store hold unless
  // `hold` is false; the run stays for its globals and reports.
  std::unique_ptr<ScriptRun> Run(const std::string& script, bool hold = true) {
    auto run = std::make_unique<ScriptRun>(0, nullptr);
    if (hold) TheWFPStore->Begin(WFP_BEGIN_TAG);
    run->Output(script);
    if (hold) TheWFPStore->Accept("Script preset changes");
    return run;
  }
  static std::string Text(ScriptRun& run, const char* name) { return GlobalText(run, name); }
  static std::string Reports(ScriptRun& run) { return ReportLines(run); }
  // A user-source preset path made in a transaction: Current / name.
  WFPreset* MakeUser(const char* name, const char* type = "Thing") {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    WFPreset* p = TheWFPStore->FindChild(TheWFPStore->GetCurrent(WFSRC_USER), name, type);
    TheWFPStore->Accept("Make preset");
    return p;
  }
};
