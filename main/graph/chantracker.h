// The channel node of one 2-D tracker: 22 value channels (enable, pattern
// and search sizes, image position and velocity, figure of merit, solve
// error, weight, offset, world position, illumination, hand animation), the
// tracker's colour, selection, enable, visibility and lock, and its edits
// key by key.
//
// The presence flags are a snapshot of the scene when the node is made;
// values are read anew by every Fetch. Changes to one selected tracker of
// the active object apply to the whole selection; on any other tracker they
// make it the only selected one first. Locked trackers are refused by the
// tracker accessors.
#pragma once

#include "core/transform.h"
#include "graph/channel.h"

// Value channels.
enum : int {
  kTkEnable = 0,
  kTkUSize = 1,
  kTkVSize = 2,
  kTkUSearch = 3,
  kTkVSearch = 4,
  kTkUVel = 5,
  kTkVVel = 6,
  kTkFom = 7,
  kTkUPos = 8,
  kTkVPos = 9,
  kTkError = 10,
  kTkWeight = 11,
  kTkIsOffset = 12,
  kTkUOffset = 13,
  kTkVOffset = 14,
  kTkX = 15,
  kTkY = 16,
  kTkZ = 17,
  kTkRed = 18,
  kTkGreen = 19,
  kTkBlue = 20,
  kTkHandAnim = 21,
  kTkChannels = 22,
};

class ChannelTracker : public ChannelNode {
 public:
  // objectRow: the object whose fork lists the tracker.
  ChannelTracker(GreditCore* context, int trackerRow, int objectRow);

  void GetName(Str* out) override;
  int SetName(const char* name) override;
  void Prefix(Str* out) override;
  int DeleteUnderlying() override;
  int Flags() override;
  int GetColor() override;
  void SetColor(int colour) override;
  bool IsSelected() override;
  void SetSelected(bool on, bool keepOthers) override;
  bool IsEnabled(int frame) override;
  void SetEnable(int frame, bool on) override;
  bool IsVisible() override;
  void SetVisible(bool on) override;
  bool IsLocked() override;
  void SetLocked(bool on) override;
  void Exactify(int frame) override;
  bool ScratchInfo(int* kind, int* a0, int* a1, int* a2) override;
  int NChild() override;
  ChannelNode* NewChild(int index) override;
  int TrackerID() override { return trackerRow; }
  int NChannel() override { return kTkChannels; }
  void ChannelName(int value, Str* out) override;
  bool IsChannelPresent(int value) override;
  int GetChannelPrimary(int value) override;
  int Fetch(int firstFrame, int lastFrame, Tab<ChannelData*>* out) override;
  int DefaultChannelDrawn() override;
  bool GlitchMap(int value, ChannelNode** node, int* valueOut) override;
  bool RepairGlitch(int value, int frame) override;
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
  int HasEnableChannel() override { return kTkEnable; }
  int GetCompositeColor(int frame) override;
  int KeyDirection() override;
  int DefaultTrackIncluded() override { return -2; }
  void TrackName(int value, Str* out) override;
  bool IsTrackUsed(int value) override;
  bool HasTrackEnable(int value) override { return value == kTkEnable; }
  bool GetTrackEnable(int value, int frame) override;
  // Walks the key lists directly instead of sampling every frame.
  int FetchKeys(int firstFrame, int lastFrame, Tab<ChannelKeyList*>* out) override;

  // The first part node whose binding kind is `kind`, null none.
  ChannelNode* ChildFromSubChan(int kind);

  int trackerRow;
  int objectRow;
  int shotRow = -1;
  bool hasWorldPath = false;
  int solveState = 0;
  bool hasOffset = false;
  bool hasWeight = false;
  bool hasSize = false;
  bool hasSearch = false;
  bool hasIllum = false;
  Transform toDisplay{};
  Transform fromDisplay{};

 private:
  bool OfActiveObject();
  // Applies `change` to the selection or to this tracker alone (see the
  // header comment).
  template <typename Change>
  void ForSelection(Change change);
  void Retrack(int frame);
  void FetchErrors(int start, int end, ChannelData* rec);
};
