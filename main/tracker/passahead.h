// Reading ahead of a run of tracking passes: once a pass has its frame of a
// shot in hand, the shot's fetcher reads the frames that come next in the
// run's direction while the pass matches, so a run from a shot's files
// waits on the reading only where it cannot keep up, not at every frame.
//
// Bounded: at most as many frames beyond the pass's as the shot's fetcher
// reads at once (Fetcher::ParallelReads, no more than kMaxPassAhead),
// inside the shot. Frames read and decoded one at a time take the reader
// in whatever order their workers reach it, so only the next one is queued
// then, and only after the pass's own is read: the reads stay in frame
// order (frames read one at a time but made images apart count as
// several: image files loaded one by one, a movie's decoded frames). The
// frames are only queued (nobody waits on them): dropping the shot's
// pending reads or closing the shot cancels what has not started, and what
// has goes to the shot's cache, whose own limit holds.
#pragma once

class QilI;
class ShotImages;

constexpr int kMaxPassAhead = 16;

// Queues the frames after `frame` in the run's direction (`step` +1 or -1);
// returns how many (those already cached or queued count too).
int ReadAheadOfShot(ShotImages* shot, int frame, int step);

// Before a pass of a run asks for anything: when the shot's fetcher reads
// several frames at once, queues the pass's own frame and those after it,
// so that a pass on frames not yet read (the first over a shot, or after
// its cache was emptied) has them decoded side by side, also beside any
// frame the pass's set-up fetches first, instead of one after another.
// Otherwise nothing (the reads keep frame order). Returns how many it queued.
int QueuePassFrames(ShotImages* shot, int frame, int step);

// The direction a pass of the tracking step runs in: 1 forwards (direction
// 0), -1 backwards (direction 1), else the play's.
int PassStep(QilI* scene, int direction);
