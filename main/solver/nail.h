// Nail analysis: which of position, orientation and scale the coordinate
// constraints of one object leave free. Every constrained point is placed
// at random, the locks and links are applied, and the rank of the linear
// system an infinitesimal rigid motion must satisfy to keep every locked
// coordinate in place counts the free dimensions.
//
// Frame selection (a, b; b < 0 means b = a): a = -1 all frames and every
// tracker; a = -2 what the solve has active (active trackers, frames with
// camValid); a >= 0 active trackers or those weighted on solve frame a (and
// b), and the path locks of active frames and of a and b.
//
// The random positions continue one file-level generator seeded once at
// start (0xC01DDEA1), so successive analyses draw different positions; it
// is used from one thread at a time (the solve's, or the main thread).
#pragma once

#include <cstdint>

#include "core/base/tab.h"

struct Crank;
struct CrankTracker;

// Nail code bits.
enum : int { kNailScaleFree = 1, kNailOrientFree = 2, kNailPositionFree = 4 };
// Partial-axis warning bits.
enum : int { kNailPartialRot = 2, kNailPartialTrans = 4 };

struct NailPoint {
  double x = 0, y = 0, z = 0;
  CrankTracker* pt = nullptr;  // null for a camera-path lock
  int lock = 0;                // 1, 2, 4: x, y, z known
  int far = 0;                 // far points do not move with a translation
  int selfLock = 0;            // coordinates of a copy link leading back here
  int copyRel = -1;            // this point's copy-link relation
};

struct NailRelation {
  int kind = 0;  // lock-flag byte for locks and copy links; 7 other object; -2 distance
  int point = 0;
  double x = 0, y = 0, z = 0;  // absolute lock coordinates
  int target = -3;             // -3 absolute, -1 through another object, else a point
  double distance = 0;         // distance links
};

struct NailAnalysis {
  Tab<NailRelation> relations;
  Crank* crank = nullptr;
  int rotOnly = 0;
  double size = 1;  // half-width of the random positions (the world size)
  Tab<NailPoint> points;
  int panLocks = 0, tiltLocks = 0, rollLocks = 0;
  int stereoLocks = 0;
  int distLinks = 0;

  void Build(Crank* c, int objIndex, int a, int b);
  void Gather(int objIndex, int a, int b, int partner);
  // The nail code; `warn`, when given, receives the partial-axis bits.
  int Evaluate(uint8_t* warn);

 private:
  int AddPoint(CrankTracker* t);
};

// Restarts the file-level generator from its start-up state (tests).
void ResetNailRandom();
