/*
 * Carries out, on the main thread, one playback step sent by the playback thread: picks the next
 * frame, moves there, tracks if a tracking panel is open, samples the rate and redraws. The thread
 * then waits without a time limit on the playback event, so each way out of a step must arm that
 * event through ArmPlaybackEvent. Play state 1 means playing and 2 a requested stop; the thread
 * itself sets 0 and sends the closing message. The clock and the tracking call are replaceable
 * function pointers.
 */
#include "ui/panels/playstep.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/base/localefree.h"
#include "platform/geometry.h"
#include "platform/message.h"
#include "platform/window.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "script/listener.h"
#include "tracker/tracktrackers.h"
#include "ui/panels/tbar.h"
#include "ui/panels/toolbar.h"
#include "ui/viewrefresh.h"

namespace {

constexpr int kPanelTracker = 0, kPanelPlanar = 12, kPanelGeoH = 14;
constexpr double kWindowSeconds = 5.0, kPauseSeconds = 5.0, kFirstReportSeconds = 2.0, kReportEvery = 1.0;

double MonotonicSeconds() { return static_cast<double>(MonotonicTicks()) * SecondsPerTick(); }

// Frames stepped over the last five seconds, for the rate read-out. Process
// wide and main thread only. Newest samples first.
struct RateStats {
  bool started = false;
  double t0 = 0, t1 = 0;  // window start, last report
  // Seconds since t0, in parallel with totals: entry i of both belongs to the same step, so they
  // must grow, shrink and clear together.
  std::vector<double> times;
  std::vector<int> totals;
  int total = 0;

  // Enlarges both vectors by three eighths plus four before an insertion: a capacity of 0 becomes
  // at least 4, and 4 becomes at least 9.
  void Grow() {
    if (times.size() < times.capacity()) return;
    const size_t cap = times.capacity();
    times.reserve(cap + (3 * cap + 32) / 8);
    totals.reserve(cap + (3 * cap + 32) / 8);
  }
  void Sample(int frames) {
    const double now = ThePlaybackClock();
    if (!started) {
      started = true;
      t0 = t1 = now;
    }
    double s = now - t0;
    // After a gap of over five seconds the window starts afresh, as the idle time would otherwise
    // pull the average down.
    if (!times.empty() && s - times.front() > kPauseSeconds) {
      t0 = now;
      s = 0;
      times.clear();
      totals.clear();
      total = 0;
    }
    total += frames;
    Grow();
    times.insert(times.begin(), s);
    totals.insert(totals.begin(), total);
    // The newest sample is never dropped, so times[k] below always exists.
    while (times.size() > 1 && s - times.back() >= kWindowSeconds) {
      times.pop_back();
      totals.pop_back();
    }
    const size_t k = times.size() - 1;
    // The two-second minimum also keeps span above zero for the divisions. With 121 samples over 4
    // s at two frames a step, k is 120 and the totals differ by 240, giving 60.0 fps and 30.0 Hz.
    if (s - times[k] > kFirstReportSeconds && now - t1 >= kReportEvery) {
      const double span = times[0] - times[k];
      char text[128];
      CFormat(text, sizeof text, "Playback rate: %.1lf fps, Refresh rate: %.1lf Hz",
                    (totals[0] - totals[k]) / span, static_cast<double>(k) / span);
      ErrorLog::ShowStatus(TheErrorLog, text);
      t1 = now;
    }
  }
};
RateStats gRates;

// The playback thread goes on once the main thread has finished this step
// and everything it caused to be drawn, with the rate as the step left it
// (ping-pong turns it).
void ArmPlaybackEvent(QilI* scene) {
  // Published before the event is armed, because the thread reads these values as soon as its wait
  // ends.
  PublishPlayRate(scene);
  if (scene->playbackEvent) AddIdleObserver(scene->playbackEvent);
}

// A client holds the lock (the command listener's LOCK): the frame, and the
// tracking that follows it, are the client's until the lock ends, however
// it ends.
bool HeldByClientsLock() { return ListenerLockOwner() != nullptr; }

// The next frame at the ends of the range.
int NextFrame(QilI* scene, int cur, int step) {
  const int start = scene->playStart, end = scene->playStop;
  int next = cur + step;
  if (next <= end && next >= start) return next;
  // With a range of 1 to 100, frame 99 and step 3, 102 is past the end. A tracking panel stops
  // playback at 100, ping-pong turns round at 100, and plain looping goes to 1; the overshoot is
  // not carried over.
  const bool pastEnd = next > end;
  if (TrackingPanelOpen(scene)) {
    scene->playState = 2;
    return pastEnd ? end : start;
  }
  if (scene->ui.pingPong) {
    scene->ui.pbRate = -scene->ui.pbRate;
    UpdatePlayButtons(scene);
    return pastEnd ? end : start;
  }
  return pastEnd ? start : end;
}

}  // namespace

PlayTrackingFn ThePlayTracking = TrackTrackers;

namespace {

void TrackWhilePlaying(QilI* scene, int cur, int next) {
  // NextFrame may just have set state 2 at the end of the range, in which case that last move is
  // not tracked.
  if (!TrackingPanelOpen(scene) || scene->playState != 1) return;
  scene->Continue("Run Trackers");
  // When the frame did not move, as with the thread's first step of 0, the direction comes from
  // the playback rate.
  const int backwards = next == cur ? scene->ui.pbRate < 0 : next < cur;
  const int n = ThePlayTracking(scene, backwards, -1, nullptr);
  scene->Accept("Run Trackers");
  if (n != 0 && scene->ui.stopOnAutokey) scene->playState = 2;
}

void RedrawStrip(QilI* scene, int cur, int next) {
  HWND bar = scene->timeBar;
  if (!bar || !IsWindow(bar)) return;
  RECT strip{};
  GetClientRect(bar, &strip);
  int x0 = 0, x1 = 0;
  PlaybackStrip(scene, cur, next, &x0, &x1);
  strip.left = x0;
  strip.right = x1;
  RedrawWindow(bar, &strip, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

}  // namespace

PlaybackClockFn ThePlaybackClock = MonotonicSeconds;

void ResetPlaybackRates() { gRates = RateStats{}; }

// The strip covers both the old and the new frame, with one frame and 8 pixels to spare on each
// side. At 10 pixels per frame and offset 50, going from 5 to 6 gives 82 to 128.
void PlaybackStrip(const QilI* scene, int cur, int next, int* x0, int* x1) {
  const double ppf = scene->tbarPixelsPerFrame;
  const int lo = std::min(cur, next), hi = std::max(cur, next);
  *x0 = static_cast<int>(std::lround((lo - 1) * ppf + scene->tbarOffset)) - 8;
  *x1 = static_cast<int>(std::lround((hi + 1) * ppf + scene->tbarOffset)) + 8;
}

bool TrackingPanelOpen(const QilI* scene) {
  const int p = scene->currentPanel;
  return p == kPanelTracker || p == kPanelPlanar || p == kPanelGeoH;
}

void PublishPlayRate(QilI* scene) {
  scene->playSpeed = scene->ui.pbRate;
  const int shot = scene->activeShot;
  // Without a rate of type double the previously published frame rate stays in force.
  if (scene->GetSafeType(A_SHOT, shot, ShotF::Rate) == DT_DBL)
    scene->playFrameRate = scene->GetDouble(A_SHOT, shot, ShotF::Rate);
  scene->playTracking = TrackingPanelOpen(scene) ? 1 : 0;
}

LRESULT PlaybackStep(QilI* scene, WPARAM wParam, LPARAM lParam) {
  if (!scene) return 0;
  if (wParam == 1) {
    UpdatePlayButtons(scene);
    UpdateAllViews(scene, 0);
    return 0;
  }
  if (wParam != 0) return 0;
  // A stop request is let through even under a lock, so playback can end while a client holds it.
  if (scene->playState != 2 && HeldByClientsLock()) {
    ArmPlaybackEvent(scene);
    return kPlayStepHeld;
  }
  if (scene->playState == 2 || scene->holding) {
    scene->playState = 2;  // a change is open: playback stops instead
    ArmPlaybackEvent(scene);
    return 0;
  }
  const int step = static_cast<int>(lParam);
  const int cur = scene->currentFrame;
  const int next = NextFrame(scene, cur, step);
  SetCurrentFrame(scene, next);
  TrackWhilePlaying(scene, cur, next);
  // Counts the step asked for, not next - cur, since looping from 100 to 1 would otherwise count
  // as -99 frames.
  gRates.Sample(step);
  RedrawStrip(scene, cur, next);
  UpdateAllViews(scene, kRefreshKeepTimeBar);
  ArmPlaybackEvent(scene);
  return 0;
}
