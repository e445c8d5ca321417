#include "ui/panels/playback.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "core/base/threadstart.h"
#include "core/base/errorlog.h"
#include "panels/spinner.h"
#include "platform/kernel.h"
#include "platform/message.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "ui/panels/playstep.h"
#include "ui/panels/toolbar.h"

namespace {

constexpr UINT kPlayStep = 1160;  // WMU_PLAYSTEP
constexpr int kTrackerPanel = 0, kKeySmoothSpinner = 1061;
constexpr double kFrameByFrame = 0.001;
// More frames than any step can sensibly move; keeps a hostile rate from
// overflowing the step.
constexpr double kMaxStep = 1 << 24;

double MonotonicSeconds() { return static_cast<double>(MonotonicTicks()) * SecondsPerTick(); }

void NanoSleepMs(int ms) {
  timespec t{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

PlaybackTiming gTiming;

double Now() { return gTiming.nowSeconds ? gTiming.nowSeconds() : MonotonicSeconds(); }
void Sleep(int ms) {
  if (ms > 0) (gTiming.sleepMs ? gTiming.sleepMs : NanoSleepMs)(ms);
}

// A pacing sleep ends early once the play state leaves 1: at a slow speed a
// frame's time runs to minutes (an hour at most), and a stop waits for no
// part of it.
constexpr int kSleepSliceMs = 50;
void SleepWhilePlaying(QilI* scene, int ms) {
  for (; ms > 0 && scene->playState == 1; ms -= kSleepSliceMs) Sleep(std::min(ms, kSleepSliceMs));
}

// How soon a step a client's lock held is sent again.
constexpr int kHeldRetryMs = 20;

bool IsFrameByFrame(double speed) { return std::fabs(std::fabs(speed) - kFrameByFrame) < 1e-12; }

int NearestStep(double x) { return static_cast<int>(std::lround(std::clamp(x, -kMaxStep, kMaxStep))); }

// Key Smooth of the open tracker panel, to the nearest integer; 0 without.
int KeySmoothFrames(QilI* scene) {
  HWND panel = scene->panelWindows[kTrackerPanel];
  Spinner* spinner = panel ? SpinnerOf(GetDlgItem(panel, kKeySmoothSpinner)) : nullptr;
  return spinner ? static_cast<int>(std::lround(spinner->value)) : 0;
}

bool ActiveObjectKeyedAt(QilI* scene, int frame) {
  const int obj = scene->activeObject.row;
  const int n = scene->GetSafeCount(A_OBJ, obj, ObjF::Trackers);
  for (int i = 0; i < n; ++i)
    if (scene->HasKeyAt(scene->GetInt(A_OBJ, obj, ObjF::Trackers, i), frame)) return true;
  return false;
}

void Preroll(QilI* scene) {
  if (!scene->ui.preroll) return;
  const int n = KeySmoothFrames(scene);
  if (n == 0 || !ActiveObjectKeyedAt(scene, scene->currentFrame)) return;
  SetCurrentFrame(scene, scene->currentFrame + (scene->ui.pbRate > 0 ? -n : n));
}

}  // namespace

int PlayPacer::Next(double elapsed, double speed, double rate, bool tracking, int* sleepMs) {
  *sleepMs = 0;
  if (tracking) {
    carry = 0;
    const int step = speed < 0 ? -1 : 1;
    if (IsFrameByFrame(speed)) return step;
    // A shot without a sensible rate is not paced.
    const double frameTime = rate > 0 && speed != 0 ? 1.0 / (std::fabs(speed) * rate) : 0;
    const double over = std::max(elapsed - debt, 0.0);
    if (frameTime > over) {
      *sleepMs = static_cast<int>(std::lround(std::min(frameTime - over, 3600.0) * 1000));
      debt = frameTime - over;
    } else {
      debt = 0;
    }
    return step;
  }
  if (IsFrameByFrame(speed)) {
    carry = 0;
    return NearestStep(speed / kFrameByFrame);
  }
  const double x = speed * (std::isfinite(rate) ? rate : 0) * elapsed + carry;
  const int step = NearestStep(x);
  carry = std::isfinite(x) ? x - step : 0;
  return step;
}

void SetPlaybackTiming(const PlaybackTiming& timing) { gTiming = timing; }

void PlaybackThread(QilI* scene, int baseMs) {
  HWND main = scene->mainWindow;
  double t0 = Now();
  int step = 0;  // the first message only refreshes
  PlayPacer pacer;
  while (scene->playState == 1) {
    Sleep(baseMs);
    if (scene->playState != 1) break;
    const bool held = SendMessage(main, kPlayStep, 0, step) == kPlayStepHeld;
    WaitForSingleObject(scene->playbackEvent, INFINITE);
    if (held) {
      // The frame waits for a client's lock: the same step is asked again,
      // and none of the time the lock takes is played.
      SleepWhilePlaying(scene, kHeldRetryMs);
      t0 = Now();
      continue;
    }
    const double t1 = Now();
    int pause = 0;
    step = pacer.Next(t1 - t0, scene->playSpeed, scene->playFrameRate, scene->playTracking != 0, &pause);
    SleepWhilePlaying(scene, pause);
    if (scene->playState != 1) break;
    t0 = t1;
  }
  scene->playState = 0;
  SendMessage(main, kPlayStep, 1, 0);
}

void StartPlayback(QilI* scene) {
  if (!scene || !scene->mainWindow || !scene->playbackEvent || scene->playState != 0) return;
  Preroll(scene);
  PublishPlayRate(scene);
  scene->playState = 1;
  const int baseMs = PrefInt(kPrefTabletDelay) ? 12 : 2;
  if (!StartThread("playback", [scene, baseMs] { PlaybackThread(scene, baseMs); }))
    scene->playState = 0;  // no thread: playback did not start
  UpdatePlayButtons(scene);
}
