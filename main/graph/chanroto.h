// The roto masks of one shot in the channel tree: the shot's splines, each
// with its enable track, and each spline's control points with their image
// positions over the frames.
//
// The nodes keep row numbers only; every read goes to the scene and every
// change through the roto accessors, which refuse a locked spline. U is
// shown divided by the shot's image aspect, so that U and V share one scale
// on screen.
#pragma once

#include "graph/channel.h"

// "Roto Masks": the splines whose shot is this one, in row order, as they
// were when the fork was made.
class RotoFork : public ChannelNode {
 public:
  RotoFork(GreditCore* context, int shot);
  void GetName(Str* out) override { *out = "Roto Masks"; }
  int Flags() override { return kChanMasterInclude; }
  void GetFQName(Str* out) override { FQHelper(out); }
  int GetShot() override { return shot; }
  bool ScratchInfo(int* kind, int* a0, int* a1, int* a2) override;
  int NChild() override { return splines.Count(); }
  ChannelNode* NewChild(int index) override;

  int shot;
  Tab<int> splines;
};

// One spline: "Enable", its on/off track; renamed and deleted from the tree.
class ChannelRoto : public ChannelNode {
 public:
  ChannelRoto(GreditCore* context, int spline);
  void GetName(Str* out) override;
  // A null name only asks; renaming is always offered.
  int SetName(const char* name) override;
  void GetFQName(Str* out) override { FQHelper(out); }
  int DeleteUnderlying() override;
  int Flags() override { return kChanEnable | kChanMasterInclude; }
  bool IsEnabled(int frame) override;
  void SetEnable(int frame, bool on) override;
  bool ScratchInfo(int* kind, int* a0, int* a1, int* a2) override;
  int NChild() override;
  ChannelNode* NewChild(int index) override;
  int GetShot() override;
  int NChannel() override { return 1; }
  void ChannelName(int value, Str* out) override;
  int GetChannelColorIndex(int value) override { return value == 0 ? 176 : 0; }
  int GetChannelRangeIndex(int) override { return 0; }
  int GetChannelOffsetIndex(int value) override;
  // At or above 0.5 enables the spline from the frame on, below disables it.
  void SetValue(int value, int frame, double v) override;
  // Removes the transition exactly on the frame.
  void DeleteKey(int value, int frame) override;
  // The transitions are the keys of the spline's own row.
  int HasEnableChannel() override { return 0; }
  bool HasTrackEnable(int value) override { return value == 0; }
  bool GetTrackEnable(int value, int frame) override;
  int Fetch(int firstFrame, int lastFrame, Tab<ChannelData*>* out) override;

  int spline;
};

// One control point: "Origin" (the centre), "Scale/Rotate" (the handle),
// then "Point1" and on; "U" and "V" as stored in the point's track.
class ChannelRotoPoint : public ChannelNode {
 public:
  ChannelRotoPoint(GreditCore* context, int spline, int point);
  void GetName(Str* out) override;
  int Flags() override { return kChanMasterInclude; }
  void GetFQName(Str* out) override { FQHelper(out); }
  bool ScratchInfo(int* kind, int* a0, int* a1, int* a2) override;
  int GetShot() override;
  int NChannel() override { return 2; }
  void ChannelName(int value, Str* out) override;
  int GetChannelColorIndex(int value) override;
  int GetChannelRangeIndex(int value) override { return value == 0 || value == 1 ? 26 : 0; }
  int GetChannelOffsetIndex(int value) override;
  int GetChannelPrimary(int value) override { return value == 0 || value == 1 ? 0 : -1; }
  void TrackName(int value, Str* out) override;
  // U and V share one key row, U's.
  bool IsTrackUsed(int value) override;
  void Precalculate() override;
  // Keys the point at the frame with the other coordinate as it is there;
  // the unkeyed frames follow once the batch ends (Postcalculate).
  void SetValue(int value, int frame, double v) override;
  void DeleteKey(int value, int frame) override;
  void Postcalculate() override;
  int Fetch(int firstFrame, int lastFrame, Tab<ChannelData*>* out) override;

  int spline;
  int point;
  double aspect = 1;  // the shot's image aspect, taken by Precalculate
};
