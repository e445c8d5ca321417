// The command listener over loopback beside the real player: a 200-frame
// shot at 24 frames a second played whole at normal speed, the main window
// running the listener's words and lock and the player's steps, tracking
// while playing counted, the status line captured. For tests of what a
// client does to the playback the user started.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "prefs/wfpstore.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "script/listener.h"
#include "script/tests/listeneronloop.h"
#include "testing/testutil.h"
#include "tracker/tracktrackers.h"
#include "ui/panels/playback.h"
#include "ui/panels/playstep.h"
#include "ui/tests/scenetest.h"

inline constexpr UINT kPlayStepMessage = 1160;  // WMU_PLAYSTEP

// Tracking while playing, counted: a frame tracked a call.
inline std::atomic<int> gTracked{0};
inline int CountTracking(QilI*, int, int, const Tab<int>*) {
  ++gTracked;
  return 0;
}

class PlayingListenerTest : public ListenerOnLoopTest {
 protected:
  void SetUp() override {
    ListenerOnLoopTest::SetUp();
    UsePrivateUserFolder();
    if (!TheWFPStore) WFPStore::Create();
    InstallShotImages(kShotImagesOfShots);
    NewScene(scene.get());
    scene->mainWindow = main;
    MakeActiveShot(scene.get(), 200, 24.0);
    scene->playStart = 0;
    scene->playStop = 199;
    scene->ui.pbRate = 1;
    scene->currentPanel = -1;
    gTracked = 0;
    ThePlayTracking = CountTracking;
    status = std::make_unique<StatusCapture>();
    auto listener = Override();
    Override() = [this, listener](HWND w, UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
      if (w == main && msg == kPlayStepMessage) {
        *result = PlaybackStep(scene.get(), wp, lp);
        return true;
      }
      return listener(w, msg, wp, lp, result);
    };
  }
  void TearDown() override {
    StopPlaying();
    ThePlayTracking = TrackTrackers;
    status.reset();
    ListenerOnLoopTest::TearDown();
  }
  // Plays from frame 0 until the frame has moved.
  bool Play() {
    scene->currentFrame = 0;
    StartPlayback(scene.get());
    return scene->playState == 1 && RunUntil([&] { return scene->currentFrame >= 2; }, 10000);
  }
  void StopPlaying() {
    if (scene->playState != 0) scene->playState = 2;
    EXPECT_TRUE(RunUntil([&] { return scene->playState == 0; }, 10000)) << "the playback thread did not end";
  }

  std::unique_ptr<StatusCapture> status;
};
