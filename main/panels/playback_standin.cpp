/*
 * Plays by handing steps from a detached worker thread to the main window; each SendMessage blocks
 * until the window has handled the step, and the event wait then paces the next one.
 */
#include "panels/playback_standin.h"

#include <thread>

#include "platform/kernel.h"
#include "platform/message.h"
#include "platform/window.h"
#include "scene/qili.h"

namespace {
constexpr unsigned kPlayStep = 1160;
constexpr unsigned kStepWaitMs = 5000;
}  // namespace

void StartPlayback(QilI* scene) {
  if (!scene || !scene->mainWindow || scene->playState != 0) return;
  scene->playState = 1;
  HWND main = scene->mainWindow;
  std::thread([scene, main] {
    int step = 0;
    while (scene->playState == 1) {
      SendMessage(main, kPlayStep, 0, step);
      if (WaitForSingleObject(scene->playbackEvent, kStepWaitMs) != WAIT_OBJECT_0) break;
      // Just the sign of the rate counts: -2.5 steps -1, and 0 steps 1.
      step = scene->ui.pbRate < 0 ? -1 : 1;
    }
    scene->playState = 0;
    SendMessage(main, kPlayStep, 1, 0);
  }).detach();
}
