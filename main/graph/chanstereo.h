// The stereo pairs of shots in the channel tree: the group that lists them,
// one node per pair, and under each pair five aspects of its relationship
// over the frames: the per-frame locks, the solver weights and the keyed
// values of the six stereo channels, the geometry the solved cameras
// actually have, and the differences between the two. The channels live on
// the left shot's row; angles are shown in degrees.
#pragma once

#include "graph/channel.h"

// The rows of one pair: its shots and their cameras (-1 when none).
struct StereoPairRows {
  int leftShot = -1, rightShot = -1, leftCamera = -1, rightCamera = -1;
};
// The pair the left shot names.
StereoPairRows StereoPairOfShot(QilI* scene, int leftShot);
// The left shot of every pair, ascending.
void ListStereoPairs(QilI* scene, Tab<int>* out);
// The cameras' names, "/" between them, and " Pair"; a missing camera
// reads "?".
void StereoPairName(QilI* scene, const StereoPairRows& rows, Str* out);

// The aspects of a pair, in child order.
enum : int {
  kStereoLocks = 0,
  kStereoWeights = 1,
  kStereoValues = 2,
  kStereoActuals = 3,
  kStereoDiffs = 4,
};

// What an aspect node shows wherever it stands (here and under a phase):
// names, flags, binding, colours, ranges and the curve records.
class StereoAspectNode : public ChannelNode {
 public:
  StereoAspectNode(GreditCore* context, const StereoPairRows& rows, int type);
  void GetName(Str* out) override;
  void GetFQName(Str* out) override { FQHelper(out); }
  // The measured aspects carry no keys of their own.
  int Flags() override;
  bool ScratchInfo(int* kind, int* a0, int* a1, int* a2) override;
  int GetShot() override { return rows.leftShot; }
  int NChannel() override { return type == kStereoLocks ? 8 : 6; }
  void ChannelName(int value, Str* out) override;
  int GetChannelColorIndex(int value) override;
  int GetChannelRangeIndex(int value) override;
  int GetChannelOffsetIndex(int value) override;
  // Distance and Vergence of the actual geometry are drawn at first.
  int DefaultChannelDrawn() override { return type == kStereoActuals ? 9 : 0; }

  StereoPairRows rows;
  int type;

 protected:
  // Sizes out to NChannel() records over the clipped span; false (out
  // sized, all null) for a type outside 0 to 4.
  bool NewCurves(int a, int b, Tab<ChannelData*>* out, int* start, int* count);
};

// "Stereo Pairs".
class StereoFork : public ChannelNode {
 public:
  explicit StereoFork(GreditCore* context);
  void GetName(Str* out) override { *out = "Stereo Pairs"; }
  int Flags() override { return kChanGroup; }
  bool ScratchInfo(int* kind, int* a0, int* a1, int* a2) override;
  int NChild() override { return leftShots.Count(); }
  ChannelNode* NewChild(int index) override;
  // The pair the left shot names, -1 none.
  int Locate(int shot);
  // The pair whose left shot the camera films; -1 for a moving object or
  // the camera of a right shot. which is always 0.
  int Locate(int object, int* which);

  Tab<int> leftShots;
};

// One pair, named by its cameras.
class ChannelStereo : public ChannelNode {
 public:
  ChannelStereo(GreditCore* context, const StereoPairRows& rows);
  void GetName(Str* out) override { StereoPairName(scene, rows, out); }
  int Flags() override { return 0; }
  bool ScratchInfo(int* kind, int* a0, int* a1, int* a2) override;
  int NChild() override { return 5; }
  ChannelNode* NewChild(int index) override;
  int GetShot() override { return rows.leftShot; }

  StereoPairRows rows;
};

// One aspect of a pair. Locks, weights and values are edited key by key;
// the actual geometry and the differences are measured and read-only.
class ChannelSubStereo : public StereoAspectNode {
 public:
  ChannelSubStereo(GreditCore* context, const StereoPairRows& rows, int type);
  int Fetch(int firstFrame, int lastFrame, Tab<ChannelData*>* out) override;
  void SetValue(int value, int frame, double v) override;
  int GetKeyType(int value, int frame) override;
  void SetKeyType(int value, int frame, bool linear) override;
  void DeleteKey(int value, int frame) override;

 private:
  // The key list of a weight or value channel, -1 for the other aspects.
  int KeyField(int value);
  // In range and of an edited aspect: the changeMask bit is set; true when
  // the value exists.
  bool Editable(int value, int frame);
};
