// Where a tracker is expected at a frame, before it is matched there (the
// centre of its search), and the frames it is tracked from. "Behind" is the
// side the tracker comes from: earlier frames for a forward tracker, later
// ones for a backward tracker; "ahead" is the other side. Positions include
// the animated offset. Nothing here writes the scene.
#pragma once

class QilI;

// The prediction modes of a shot.
enum PredictionMode : int {
  kPredictSteady = 0,     // "Steady camera"
  kPredictSticky = 1,     // "Hand-held: Sticky"
  kPredictUseOthers = 2,  // "Hand-held: Use others"
  kPredictRetrack = 3,    // "Re-track at existing"
};

// Pattern Match and planar trackers: the key behind (or ahead) of the
// frame, -1 without one; other kinds: FindTrackedFrameNear.
int NearestKeyFrame(QilI* scene, int tracker, int frame, bool ahead);
// 1 with a usable prediction, 0 without; (u, v) is written in every case,
// (0, 0) when nothing at all was found. With "Search from solved" a solved
// tracker is projected through its solved camera; otherwise the shot's
// prediction mode decides, falling back to the nearest tracked frame within
// the allowed gap (one frame for a survey shot, the "Stay Alive"
// preference otherwise, 0 meaning any gap).
//
// `before` (may be null) answers the other trackers' positions for mode 2
// as they were before the tracking pass began, so that trackers tracked in
// parallel never read each other's fresh results.
struct OtherTrackers {
  virtual ~OtherTrackers() = default;
  virtual bool Pos(int tracker, int frame, double* u, double* v) = 0;
};
int PredictPos2D(QilI* scene, int tracker, int frame, double* u, double* v,
                 OtherTrackers* before = nullptr);
// The same answer for a search, which reads (u, v) only where it is 1:
// where it is 0 they are left (0, 0) or set as above, and the walk back
// for a tracked frame stops at the allowed gap.
int PredictSearchPos2D(QilI* scene, int tracker, int frame, double* u, double* v,
                       OtherTrackers* before = nullptr);
