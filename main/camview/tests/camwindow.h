// A scene with camera views in real windows (under the tests' private
// display): the views opened are closed at the end, and every floating
// instance must be free again.
#pragma once

#include <vector>

#include "camview/camview.h"
#include "platform/tests/wintest.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"

class CamWindowTest : public WindowTest {
 protected:
  CamWindowTest() : scene(1) {}
  void SetUp() override {
    WindowTest::SetUp();
    if (!TheWFPrefs) WFPStore::Create();
    InstallShotImages(kShotImagesOfShots);
    NewScene(&scene);
    RegisterCamView();
    SetOnlyOne(0);
  }
  void TearDown() override {
    for (HWND w : opened) {
      if (IsWindow(w)) DestroyWindow(w);
    }
    WindowTest::TearDown();
    EXPECT_EQ(FloatingCamViewInstances, 0u);
  }
  void SetOnlyOne(int on) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetInt(on, 312);
    TheWFPStore->Accept("Test setting");
  }
  HWND Open() {
    HWND w = OpenCameraView(&scene);
    if (w) opened.push_back(w);
    return w;
  }
  // A floating view, opened and settled; null when none opened.
  CamView* OpenView(HWND* window) {
    *window = Open();
    if (!*window) return nullptr;
    Pump(20);
    CamView* view = nullptr;
    IsCamViewWindow(*window, &view);
    return view;
  }
  QilI scene;
  std::vector<HWND> opened;
};
