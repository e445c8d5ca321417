// Blip linkage: for each blip, the blip of the neighbouring non-skip frame
// that is the same image feature (mutual nearest neighbours with an
// ambiguity margin, after a prediction of the motion), written into the
// `previous` and `following` fields of both; chains of links are trails.
// Linking also stores each frame's robust mean blip motion (shot field
// 37) and, for a stereo pair, the pairing of the two eyes' blips at each
// frame (shot field 74).
#pragma once

#include <vector>

#include "scene/types/datatypes.h"
#include "tracker/blipgrid.h"

class QilI;

// The links found between a frame and its previous non-skip frame (or the
// other eye's frame): per source blip its target, -1 none, and per target
// blip its source; and the robust mean motion.
struct PairLinks {
  std::vector<int> next, prev;
  int previousFrame = -1;
  Point motion{};
};

// What one pool thread reuses from frame to frame.
struct LinkScratch {
  PairLinks links;
  std::vector<float> pos;  // the source blips' own positions, u v interleaved
  BlipGridStorage source, target;
};
void FreeLinkScratch(LinkScratch* scratch);

// The prediction mode of the shot's camera's motion configuration ('mest',
// rounded; 0 without a camera or value): 1 coarse models, 2 and 3 areal
// maps, other values none.
int LinkPredictionMode(QilI* scene, int shot);

// Links frame f of shot A to its previous non-skip frame (A = B), or to
// frame f of the other eye B (A != B: the stereo tables only). Without a
// scratch it allocates its own buffers.
void LinkFramePair(QilI* scene, int shotA, int frame, int shotB, LinkScratch* scratch);
// LinkFramePair in two halves: the matching, which only reads the scene
// (and stores the coarse models it predicts with), false when the frame has
// nothing to link; and the storing of what it found.
bool MatchFramePair(QilI* scene, int shotA, int frame, int shotB, LinkScratch* scratch, PairLinks* out);
void StorePairLinks(QilI* scene, int shotA, int frame, int shotB, const PairLinks& links);
// Every frame of [first, last] that is not a skip frame: on the pool, every
// pair matched at once and then stored, when first < last and the pool has
// threads, else serially. 1 when the range was completed; 0
// when the serial path stopped on the stop flag, or when first > last
// (one log line).
int LinkFrameRange(QilI* scene, int shotA, int shotB, int first, int last);
// One frame's blip search, for FindAndLinkFrames.
class FrameBlipFinder {
public:
  virtual ~FrameBlipFinder() = default;
  // Replaces the frame's blips (skip frames are offered too) on pool
  // thread threadIndex; frames may come in any order and at once.
  virtual void FindFrame(int frame, int threadIndex) = 0;
  // Called once for every pool thread slot after the run (also when a
  // search threw), on that thread where it can be: frees what FindFrame
  // kept for the slot.
  virtual void FreeThread(int threadIndex) { (void)threadIndex; }
  // A frame in parts that several threads do at once (0: FindFrame alone
  // does a frame). On a pool of more than one thread, for a range of up to
  // 32 frames a thread, each frame then gets
  // BeginFrame on one thread, FindPart for each part on any thread once it
  // has begun, and EndFrame on the thread that ended its last part. A stop
  // keeps frames from beginning, not begun ones from ending whole. A frame
  // not begun (stopped) or whose beginning or a part threw still ends, with
  // complete false, once its parts handed out are done; after a throw the
  // frames whose parts were not all handed out get no EndFrame.
  virtual int Parts() const { return 0; }
  virtual void BeginFrame(int frame, int threadIndex) { (void)frame, (void)threadIndex; }
  virtual void FindPart(int frame, int part, int threadIndex) { (void)frame, (void)part, (void)threadIndex; }
  virtual void EndFrame(int frame, int threadIndex, bool complete) { (void)frame, (void)threadIndex, (void)complete; }
};
// The blip search of every frame of [first, last] of one shot by `finder`,
// then the time links of the range, the same as LinkFrameRange(shot,
// shot) after the search gives them. On a pool of more than one thread
// both share one round: a pair is matched as soon as its two frames have
// their blips, so threads whose frames are done link instead of waiting
// for the slowest frame.
// Returns as LinkFrameRange (nothing is searched when first > last).
int FindAndLinkFrames(QilI* scene, int shot, int first, int last, FrameBlipFinder* finder);
// The shot's range, or for a stereo pair each eye and then left to right.
int LinkBlipsForShot(QilI* scene, int shot, int first, int last);
// Both links of every blip of the frame become -1 (undoable).
void ClearFrameLinks(QilI* scene, int shot, int frame);

// The trimmed mean motion of displacements (du, dv): with n >= 8 the n / 4
// smallest and largest of each axis are left out; (0, 0) for none.
void TrimmedMotion(std::vector<float> du, std::vector<float> dv, double* mu, double* mv);
