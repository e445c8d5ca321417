// The window tests of script dialogs share a fresh store in private folders,
// the dialog controls and a new scene whose source holds its category
// presets.
#pragma once

#include <memory>

#include "platform/controls.h"
#include "platform/tests/wintest.h"
#include "prefs/tests/storetest.h"
#include "prefs/wfpreset.h"
#include "prefs/wfpstore.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "ui/panels/boxer.h"
#include "ui/panels/butt.h"
#include "ui/panels/chekr.h"

class ScriptDialogSceneTest : public WindowTest, public PrivateStoreFolders {
protected:
  void SetUp() override {
    WindowTest::SetUp();
    Enter();
    WFPStore::Create();
    RegisterStandardControls();
    RegisterButt();
    RegisterChekr();
    RegisterBoxer();
    scene = std::make_unique<QilI>(1);
    NewScene(scene.get());
    WFPStore* store = TheWFPStore;
    store->Begin(WFP_BEGIN_TAG);
    WFPreset* current = store->FindChild(store->Source(WFSRC_SCENE), "Current", "CompletePreset");
    for (const char* category : {"Exporters", "Tools"}) store->FindChildOfType(current, category, category);
    store->Accept("categories");
    scene->FlushUndo();
  }
  void TearDown() override {
    scene.reset();
    Leave();
    WindowTest::TearDown();
  }
  std::unique_ptr<QilI> scene;
};
