// The part nodes below a tracker's node: "Crosshairs" (the two animated
// cross-hair lines), "Corners" (a planar tracker's four image corners,
// keyed together) and "3D Pose" (a 3-D planar tracker's plane pose, read
// only). Locked trackers are refused by the tracker accessors.
#pragma once

#include "graph/channel.h"

class ChannelTrackerPart : public ChannelNode {
 public:
  ChannelTrackerPart(GreditCore* context, int tracker, int shot) : ChannelNode(context), tracker(tracker), shot(shot) {}

  void GetFQName(Str* out) override { FQHelper(out); }
  int Flags() override { return kChanMasterDraw | kChanMasterInclude; }
  int TrackerID() override { return tracker; }
  int GetShot() override { return shot; }

  int tracker;
  int shot;

 protected:
  // Binds the node to (trackers, tracker, field) under the kind byte.
  bool Bind(int kindByte, int field, int* kind, int* a0, int* a1, int* a2);
};

class ChannelCorner : public ChannelTrackerPart {
 public:
  using ChannelTrackerPart::ChannelTrackerPart;
  void GetName(Str* out) override { *out = "Corners"; }
  bool ScratchInfo(int* kind, int* a0, int* a1, int* a2) override;
  int NChannel() override { return 8; }
  void ChannelName(int value, Str* out) override;
  bool IsTrackUsed(int value) override { return value == 0; }
  void TrackName(int value, Str* out) override;
  int GetChannelRangeIndex(int) override { return 1; }
  int GetChannelOffsetIndex(int value) override;
  int GetChannelColorIndex(int value) override;
  int Fetch(int firstFrame, int lastFrame, Tab<ChannelData*>* out) override;
  void SetValue(int value, int frame, double v) override;
  void DeleteKey(int value, int frame) override;
};

class ChannelPose : public ChannelTrackerPart {
 public:
  using ChannelTrackerPart::ChannelTrackerPart;
  void GetName(Str* out) override { *out = "3D Pose"; }
  bool ScratchInfo(int* kind, int* a0, int* a1, int* a2) override;
  int NChannel() override { return 7; }
  void ChannelName(int value, Str* out) override;
  bool IsTrackUsed(int value) override { return value == 0; }
  void TrackName(int value, Str* out) override;
  int GetChannelRangeIndex(int value) override;
  int GetChannelOffsetIndex(int value) override;
  int GetChannelColorIndex(int value) override;
  int Fetch(int firstFrame, int lastFrame, Tab<ChannelData*>* out) override;
  void DeleteKey(int value, int frame) override;
};

class ChannelCrosshair : public ChannelTrackerPart {
 public:
  using ChannelTrackerPart::ChannelTrackerPart;
  void GetName(Str* out) override { *out = "Crosshairs"; }
  bool ScratchInfo(int* kind, int* a0, int* a1, int* a2) override;
  int NChannel() override { return 4; }
  void ChannelName(int value, Str* out) override;
  bool IsChannelPresent(int value) override;
  int GetChannelPrimary(int value) override;
  bool IsTrackUsed(int value) override;
  void TrackName(int value, Str* out) override;
  int GetChannelRangeIndex(int) override { return 1; }
  int GetChannelOffsetIndex(int value) override;
  int GetChannelColorIndex(int value) override;
  int Fetch(int firstFrame, int lastFrame, Tab<ChannelData*>* out) override;
  void SetValue(int value, int frame, double v) override;
  void DeleteKey(int value, int frame) override;
  int GetKeyType(int value, int frame) override;
  void SetKeyType(int value, int frame, bool linear) override;

 private:
  bool HasKeys(int hair);
};

// Pitch, yaw and roll (radians) of a plane's rotation (rows R0..R2 in m[0..8]);
// near the pole (|(R00, R01)| < 1e-8) the pitch is 0 and roll takes the rest.
struct Transform;
void PlanePoseAngles(const Transform& pose, double angles[3]);

// Whether the tracker shows a "Crosshairs" node, and the tracker's part
// nodes in order: crosshairs, corners, pose.
bool TrackerHasCrosshairs(QilI* scene, int tracker);
int TrackerPartCount(QilI* scene, int tracker);
ChannelNode* NewTrackerPart(GreditCore* context, QilI* scene, int tracker, int shot, int index);
