// Playback: a detached thread that decides when to step and by how many
// frames, at the shot's frame rate times the speed. Each step is sent to
// the main window (WMU_PLAYSTEP, ui/panels/playstep.h), which moves the frame,
// tracks while a tracking panel is open and redraws; the thread then waits
// on the playback event until the main thread has drawn and gone idle. The
// thread reads only the play state and what the main thread published
// (QilI::playSpeed, playFrameRate, playTracking), and writes the play state
// only when it ends.
#pragma once

class QilI;

// Starts playing when stopped and the scene interface has a main window:
// the pre-roll ("Preroll by Key Smooth" on, the tracker panel open, its Key
// Smooth N != 0 and a tracker of the active object keyed at the current
// frame: back N frames against the direction), play state 1, the thread,
// and the play buttons.
void StartPlayback(QilI* scene);

// The pacing of one step from the time since the last step's end. Tracking:
// one frame in the playing direction, and a sleep that makes each frame
// take 1 / (|speed| x rate) in all, the sleep before being paid back.
// Otherwise frame by frame (|speed| 0.001) one frame, else as many frames as
// real time asks, the fractions carried on.
struct PlayPacer {
  double carry = 0;  // frames owed to the next step
  double debt = 0;   // seconds of the last pacing sleep, counted in `elapsed`
  // The signed frames of the next step; *sleepMs the pacing sleep first.
  int Next(double elapsedSeconds, double speed, double frameRate, bool tracking, int* sleepMs);
};

// The thread's clock (seconds) and sleep (milliseconds); tests put their
// own here. Null members restore the monotonic clock and nanosleep.
struct PlaybackTiming {
  double (*nowSeconds)() = nullptr;
  void (*sleepMs)(int milliseconds) = nullptr;
};
void SetPlaybackTiming(const PlaybackTiming& timing);

// The thread's body: until the play state leaves 1, sleep the base pause
// (baseMs: 2, or 12 with "Enhanced tablet response"), send the step, wait for
// the idle event and pace the next; then play state 0 and the end message.
void PlaybackThread(QilI* scene, int baseMs);
