// Fixture of the main window's bar, time bar, playback and auto-save tests:
// a private user folder, the preset store, a new scene with its shot images,
// and the status line captured on request.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "platform/tests/wintest.h"
#include "prefs/wfpstore.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "scene/types/fields.h"
#include "testing/testutil.h"

// The status lines shown while it lives, oldest first.
class StatusCapture {
public:
  StatusCapture() {
    ErrorLog::InitAt(&log_, (TestFolder() + "/log.txt").c_str(), false);
    old_ = TheErrorLog;
    TheErrorLog = &log_;
    Lines().clear();
    ErrorLog::SetStatusLine(StatusLineHook{[](const char* text) { Lines().push_back(text ? text : ""); }});
  }
  ~StatusCapture() {
    ErrorLog::SetStatusLine(StatusLineHook{});
    TheErrorLog = old_;
  }
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }

private:
  ErrorLog log_;
  ErrorLog* old_ = nullptr;
};

// The active shot made `frames` long from frame 0, and at `rate` frames a
// second when it is given; one undo step.
inline void MakeActiveShot(QilI* scene, int frames, double rate = 0) {
  scene->Begin(QM_BEGIN_TAG);
  scene->SetInt(frames, A_SHOT, scene->activeShot, ShotF::FrameCount);
  scene->SetInt(0, A_SHOT, scene->activeShot, ShotF::Start);
  scene->SetInt(frames - 1, A_SHOT, scene->activeShot, ShotF::Stop);
  if (rate > 0) scene->SetDouble(rate, A_SHOT, scene->activeShot, ShotF::Rate);
  scene->Accept("shot");
}

class SceneWindowTest : public WindowTest {
protected:
  void SetUp() override {
    WindowTest::SetUp();
    folder = UsePrivateUserFolder();
    if (!TheWFPStore) WFPStore::Create();
    InstallShotImages(kShotImagesOfShots);
    scene = std::make_unique<QilI>(0);
    NewScene(scene.get());
  }
  void TearDown() override {
    WindowTest::TearDown();
    scene.reset();
  }

  std::unique_ptr<QilI> scene;
  std::string folder;
};
