// The channel nodes of one camera or moving object (a row of the objects
// table): the object's own values (solved state, hold and zero-weight
// flags, path filter, GeoH steps, anamorphic distance, focus) and its parts:
// the seed path, solved path and velocity, the active locks and soft-lock
// weights, its trackers, a camera's lens parameters and a GeoH object's
// joint channels.
//
// Nothing is cached: every Fetch reads the scene through the object
// accessors and every edit writes through them, inside the editor's hold.
#pragma once

#include "graph/channel.h"

class ChannelObject : public ChannelNode {
 public:
  ChannelObject(GreditCore* context, int object, bool isCamera);

  void GetName(Str* out) override;
  int SetName(const char* name) override;
  int DeleteUnderlying() override;
  int Flags() override { return kChanSwatch | kChanSelectable | kChanVisible; }
  int GetColor() override;
  void SetColor(int colour) override;
  bool IsSelected() override;
  void SetSelected(bool on, bool keepOthers) override;
  bool IsVisible() override;
  void SetVisible(bool on) override;
  bool ScratchInfo(int* kind, int* a0, int* a1, int* a2) override;
  int NChild() override;
  ChannelNode* NewChild(int index) override;
  int NChannel() override { return 10; }
  void ChannelName(int value, Str* out) override;
  bool IsChannelPresent(int value) override;
  int Fetch(int firstFrame, int lastFrame, Tab<ChannelData*>* out) override;
  int DefaultChannelDrawn() override { return 0xE0; }
  int GetChannelRangeIndex(int value) override;
  int GetChannelOffsetIndex(int value) override;
  int GetChannelColorIndex(int value) override;
  int GetShot() override;
  void SetValue(int value, int frame, double v) override;
  int GetKeyType(int value, int frame) override;
  void SetKeyType(int value, int frame, bool linear) override;
  void DeleteKey(int value, int frame) override;

  int object;
  bool isCamera;
};

// "Lens Distortion": the animated parameters of a camera's advanced lens.
// A lens type outside the known ones shows no values.
class ChannelObjectLens : public ChannelNode {
 public:
  ChannelObjectLens(GreditCore* context, int camera);

  void GetName(Str* out) override { *out = "Lens Distortion"; }
  void GetFQName(Str* out) override { FQHelper(out); }
  int Flags() override { return kChanMasterDraw | kChanVisitClosed | kChanMasterInclude; }
  bool ScratchInfo(int* kind, int* a0, int* a1, int* a2) override;
  int NChannel() override;
  void ChannelName(int value, Str* out) override;
  int Fetch(int firstFrame, int lastFrame, Tab<ChannelData*>* out) override;
  int DefaultChannelDrawn() override { return 0; }
  int GetChannelRangeIndex(int value) override;
  int GetChannelOffsetIndex(int value) override;
  int GetChannelColorIndex(int value) override;
  int GetShot() override;
  void SetValue(int value, int frame, double v) override;
  void DeleteKey(int value, int frame) override;

  int object;

 private:
  int LensType();
  double Scale(int value);  // degrees per stored unit: 57.29... for the rotation
};

// Path kinds.
enum : int { kPathNodeSeed = 0, kPathNodeSolved = 1, kPathNodeVelocity = 2 };

// "Seed Path", "Solved Path", "Solved Velocity": X, Y, Z in the scene's
// axes, pan, tilt, roll, the camera's field of view and the distance.
class ChannelSubObject : public ChannelNode {
 public:
  ChannelSubObject(GreditCore* context, int object, int kind, bool axisFlag);
  ~ChannelSubObject() override;

  void GetName(Str* out) override;
  void GetFQName(Str* out) override { FQHelper(out); }
  int Flags() override;
  bool ScratchInfo(int* kind, int* a0, int* a1, int* a2) override;
  int NChannel() override { return 8; }
  void ChannelName(int value, Str* out) override;
  int GetChannelPrimary(int) override { return -1; }
  int Fetch(int firstFrame, int lastFrame, Tab<ChannelData*>* out) override;
  int DefaultChannelDrawn() override { return kind == kPathNodeVelocity ? -1 : 0; }
  bool GlitchMap(int value, ChannelNode** node, int* valueOut) override;
  int GetChannelRangeIndex(int value) override;
  int GetChannelOffsetIndex(int value) override;
  int GetChannelColorIndex(int value) override;
  int GetShot() override;
  void Precalculate() override;
  void SetValue(int value, int frame, double v) override;
  int GetKeyType(int value, int frame) override;
  void SetKeyType(int value, int frame, bool linear) override;
  void DeleteKey(int value, int frame) override;
  void Postcalculate() override;
  void TrackName(int value, Str* out) override { ChannelName(value, out); }
  bool IsTrackUsed(int value) override { return IsChannelPresent(value); }

  // What one batch of edits needs: whether the object is its own camera and
  // the scene's axis mode, between whose axes and the stored ones positions
  // are turned.
  struct EditContext {
    bool isCamera;
    int axisMode;
  };

  int object;
  int kind;
  int camera = -1;
  bool axisFlag;
  EditContext* edit = nullptr;

 private:
  EditContext* Context();
  int Component(int value);  // the record's component (x y z tilt pan roll)
  int PathWhich();
};

// Lock kinds.
enum : int { kLockNodeActive = 3, kLockNodeWeights = 4 };

// "Active Locks" (the soft-lock bits per frame) and "Soft Lock Weights".
class ChannelLockObject : public ChannelNode {
 public:
  ChannelLockObject(GreditCore* context, int object, int kind);

  void GetName(Str* out) override;
  void GetFQName(Str* out) override { FQHelper(out); }
  int Flags() override { return kChanMasterDraw | kChanVisitClosed | kChanMasterInclude; }
  bool ScratchInfo(int* kind, int* a0, int* a1, int* a2) override;
  int NChannel() override { return 8; }
  void ChannelName(int value, Str* out) override;
  int Fetch(int firstFrame, int lastFrame, Tab<ChannelData*>* out) override;
  int DefaultChannelDrawn() override { return 0; }
  int GetChannelRangeIndex(int) override { return kind == kLockNodeWeights ? 11 : 0; }
  int GetChannelOffsetIndex(int value) override;
  int GetChannelColorIndex(int value) override;
  int GetShot() override;
  void Precalculate() override;
  void SetValue(int value, int frame, double v) override;
  void DeleteKey(int value, int frame) override;

  int object;
  int kind;
  int camera = -1;
  bool axisFlag = false;

 private:
  void Refresh();  // camera and axis flag
  int RowOf(int value) { return value == 6 ? camera : object; }
};

// GeoH joint kinds.
enum : int { kJeoNodeJoints = 6, kJeoNodeVelocities = 7, kJeoNodeLockValues = 8 };

// "Joint Variables", "Joint Velocities", "Lock Values" of a GeoH object.
class ChannelJeoObject : public ChannelNode {
 public:
  ChannelJeoObject(GreditCore* context, int object, int kind, bool axisFlag);

  void GetName(Str* out) override;
  void GetFQName(Str* out) override { FQHelper(out); }
  int Flags() override;
  bool ScratchInfo(int* kind, int* a0, int* a1, int* a2) override;
  int NChannel() override { return 7; }
  void ChannelName(int value, Str* out) override;
  int Fetch(int firstFrame, int lastFrame, Tab<ChannelData*>* out) override;
  int DefaultChannelDrawn() override { return 0; }
  bool GlitchMap(int value, ChannelNode** node, int* valueOut) override;
  int GetChannelRangeIndex(int value) override;
  int GetChannelOffsetIndex(int value) override;
  int GetChannelColorIndex(int value) override;
  int GetShot() override;
  void Precalculate() override { editedFrames.Clear(); }
  void SetValue(int value, int frame, double v) override;
  int GetKeyType(int value, int frame) override;
  void SetKeyType(int value, int frame, bool linear) override;
  void DeleteKey(int value, int frame) override;

  int object;
  int kind;
  bool axisFlag;
  Tab<int> editedFrames;  // ascending, each once
};

// "Lock Enables": whether each joint channel is locked, per frame.
class ChannelJeoLockObject : public ChannelNode {
 public:
  ChannelJeoLockObject(GreditCore* context, int object, bool axisFlag);

  void GetName(Str* out) override { *out = "Lock Enables"; }
  void GetFQName(Str* out) override { FQHelper(out); }
  int Flags() override { return kChanMasterDraw | kChanVisitClosed | kChanMasterInclude; }
  bool ScratchInfo(int* kind, int* a0, int* a1, int* a2) override;
  int NChannel() override { return 7; }
  void ChannelName(int value, Str* out) override;
  int Fetch(int firstFrame, int lastFrame, Tab<ChannelData*>* out) override;
  int DefaultChannelDrawn() override { return 0; }
  int GetChannelOffsetIndex(int value) override;
  int GetChannelColorIndex(int value) override;
  int GetShot() override;
  void Precalculate() override { editedFrames.Clear(); }
  void SetValue(int value, int frame, double v) override;
  void DeleteKey(int value, int frame) override;

  int object;
  bool axisFlag;
  Tab<int> editedFrames;
};

// The joint channels of a GeoH object at a frame as the tracker of the
// hierarchy works them out (0-2 translation, 3-5 rotation in radians, 6
// distance), and the edit of one of them. The GeoH code sits above the
// channel tree, so the program installs these at start-up; without them an
// object has no joint values and edits are dropped.
struct JointChannelHooks {
  int (*get)(QilI* scene, int object, int frame, double values[7]) = nullptr;
  void (*set)(QilI* scene, int channel, int object, int frame, double value) = nullptr;
};
extern JointChannelHooks TheJointChannelHooks;
