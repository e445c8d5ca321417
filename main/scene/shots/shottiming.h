// Lining up the old and the new images of a shot whose images change: by
// the frame numbers of the two file sequences or by their timecodes, the
// animation is time-shifted and the frame range adjusted so that tracking
// keeps matching the images.
#pragma once

#include "core/base/str.h"
#include "core/base/win32.h"

class QilI;

struct ShotTiming {
  int hasFrameFiles = 0;  // the reader names a file for frame 0
  int firstNumber = 0;    // the number shown for the first frame
  int start = 0, stop = 0;
  int frames = 10;        // reader frames x field factor; 10 without a reader
  double rate = 0;
  Str timecode;           // of frame 0; empty when absent or unusable
  int timecodeFrame = 0;
};

// The frame number of a timecode "hh?mm?ss?ff" (any single-character
// separators) at the rate taken to the nearest integer; unlike separators
// mark a drop-frame timecode. False, with 0, for anything else or a
// negative result. Numbers saturate instead of overflowing.
bool TimecodeToFrame(const char* text, double rate, int* frame);

void GetShotTiming(ShotTiming* out, QilI* scene, int shot);

// The time bar refitted to the active shot's range and every view redrawn,
// so a question about a changed range is asked over views that show it.
// Installed at start-up; RefitShotViews does nothing without it.
extern void (*RefitShotViewsHook)(QilI* scene);
void RefitShotViews(QilI* scene);

// What a reconciliation would do, without doing it.
struct TimingPlan {
  int result = 0;  // 0 not applicable, -1 no overlap, 1 settings still to show, 2 settled
  int shift = 0;   // frames to time-shift the animation
  int start = 0, stop = 0;
  Str message;     // the question (or, for -1, the warning)
};
// mode 0 compares frame numbers (needs matchFrameNumbers and frame files
// on both sides), 1 timecodes.
void PlanShotTiming(const ShotTiming& o, const ShotTiming& n, int matchFrameNumbers, int mode, TimingPlan* plan);

// Applies the plan as one change "Timing adjustments" when the user says
// OK; on Cancel stores the proposed shift in *timeShift and changes
// nothing. Returns 0, 1 or 2 as PlanShotTiming's result (0 for -1 and for
// Cancel).
int ReconcileShotTiming(QilI* scene, int shot, HWND owner, const ShotTiming& o, const ShotTiming& n,
                        int* timeShift, int mode);
