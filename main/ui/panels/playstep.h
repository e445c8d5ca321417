// One step of playback, run by the main window for WMU_PLAYSTEP: the next
// frame at the ends of the play range (wrap, ping-pong, stop), tracking the
// selected trackers while a tracking panel is open, the redraw of the time
// bar's strip and the playback and refresh rates in the status line. The
// playback thread sends each step and then waits on the scene interface's
// playback event, which is signalled once the main thread has drawn the
// step and gone idle, so at most one step is in flight. Main thread only.
#pragma once

#include "core/base/win32.h"

template <typename T>
class Tab;

class QilI;

// wParam 0: step by lParam frames (signed); 1: playback ended. Other values
// do nothing. Answers kPlayStepHeld for a step a client's lock held: the
// frame stays, and the thread sends the step again a moment later (while a
// client holds the lock the scene changes only by its words), else 0.
constexpr LRESULT kPlayStepHeld = 1;
LRESULT PlaybackStep(QilI* scene, WPARAM wParam, LPARAM lParam);

// Publishes the speed, the active shot's frame rate and the tracking mode
// for the playback thread (QilI::playSpeed and its neighbours). PlaybackStep
// does it at every step.
void PublishPlayRate(QilI* scene);

// The part of the time bar a step from frame `cur` to `next` redraws: x0 to
// x1, a frame and 8 pixels beyond both.
void PlaybackStrip(const QilI* scene, int cur, int next, int* x0, int* x1);

// Whether a tracking panel (tracker, planar or geometric-hierarchy) is open:
// playback then tracks and stops at the ends of the range.
bool TrackingPanelOpen(const QilI* scene);

// The clock of the rate statistics in seconds; tests put their own here.
using PlaybackClockFn = double (*)();
extern PlaybackClockFn ThePlaybackClock;
// Forgets the rate statistics (a new measuring window at the next step).
void ResetPlaybackRates();

// Tracking while playing: the supervised tracking run (direction 0
// forwards, 1 backwards; frame -1 the current one; the trackers the run
// picks itself). Tests put a recorder in its place.
using PlayTrackingFn = int (*)(QilI* scene, int direction, int frame, const Tab<int>* trackers);
extern PlayTrackingFn ThePlayTracking;
