// The phase nodes of the channel tree: one ChannelPhase per solver phase,
// showing its animated parameters, with a subtree that shows what the phase
// holds for the scene (stereo pairs, cameras and objects with their paths,
// locks and trackers). Every value of the subtree is read through a phase
// object made for the one operation; the subtree's channels are read only.
//
// The subtree's nodes bind to the same scene nodes as their counterparts in
// the regular tree, so their expanded state is kept per phase in
// PhaseScratch records; until a node is toggled it shows the regular
// tree's state. A phase of a kind the program cannot make shows no values.
#pragma once

#include <cstdint>

#include "graph/channel.h"
#include "graph/chanstereo.h"
#include "scene/nodetab.h"

class Phase;

// A phase object of the row's kind for the life of one operation; null
// when the row's kind cannot be made.
class PhaseOfRow {
 public:
  PhaseOfRow(QilI* scene, int phaseRow);
  ~PhaseOfRow();
  PhaseOfRow(const PhaseOfRow&) = delete;
  PhaseOfRow& operator=(const PhaseOfRow&) = delete;
  Phase* operator->() { return phase; }
  explicit operator bool() const { return phase != nullptr; }
  Phase* phase;
};

// The expanded state of one node of one phase's subtree.
class PhaseScratch : public NodeScratch {
 public:
  PhaseScratch(int32_t value, int32_t subId, int64_t phaseId);
  NodeScratch* Clone() const override;
  int64_t MemSize() const override { return sizeof(PhaseScratch); }

  int32_t subId;    // the exposed-state id it stands for
  int64_t phaseId;  // the phase's unique id, 0 without a phase row
};
int32_t PhaseScratchId();  // "G", "p", 0, 0

bool PhaseExposed(ChannelNode* node, int phaseRow, int view);
void SetPhaseExposed(ChannelNode* node, int phaseRow, int view, bool on);

class ChannelPhase : public ChannelNode {
 public:
  ChannelPhase(GreditCore* context, int phaseRow);

  void GetName(Str* out) override;
  int SetName(const char* name) override;
  int DeleteUnderlying() override;
  int Flags() override { return kChanSwatch | kChanSelectable; }
  int GetColor() override;
  void SetColor(int colour) override;
  bool IsSelected() override;
  void SetSelected(bool on, bool keepOthers) override;
  bool ScratchInfo(int* kind, int* a0, int* a1, int* a2) override;
  int NChild() override { return 2; }
  ChannelNode* NewChild(int index) override;
  int NChannel() override { return animatedParams.Count(); }
  void ChannelName(int value, Str* out) override;
  int Fetch(int firstFrame, int lastFrame, Tab<ChannelData*>* out) override;
  bool IsChannelDrawn(int view, int value) override;
  void SetChannelDrawn(int view, int value, bool on) override;
  bool IsTrackIncluded(int view, int value) override;
  void SetTrackIncluded(int view, int value, bool on) override;
  int GetChannelRangeIndex(int value) override;
  int GetChannelOffsetIndex(int value) override;
  int GetChannelColorIndex(int value) override;
  void SetValue(int value, int frame, double v) override;
  int GetKeyType(int value, int frame) override;
  void SetKeyType(int value, int frame, bool linear) override;
  void DeleteKey(int value, int frame) override;

  int phaseRow;
  Tab<int> animatedParams;  // ascending parameter numbers

 private:
  int Param(int value) { return value >= 0 && value < animatedParams.Count() ? animatedParams[value] : -1; }
  int Kind();
  // The mask word of the letter on the phase's own row, else `fallback`.
  int RowMask(int letter, int view, int fallback);
  void SetRowMaskBit(int letter, int view, int value, bool on, int fallback);
};

// ------------------------------------------------------------ stereo pairs

class PhStereoFork : public ChannelNode {
 public:
  PhStereoFork(GreditCore* context, int phaseRow);
  void GetName(Str* out) override { *out = "Stereo Pairs"; }
  int Flags() override { return kChanGroup; }
  bool ScratchInfo(int* kind, int* a0, int* a1, int* a2) override;
  int NChild() override { return leftShots.Count(); }
  ChannelNode* NewChild(int index) override;

  int phaseRow;
  Tab<int> leftShots;
};

class PhChannelStereo : public ChannelNode {
 public:
  PhChannelStereo(GreditCore* context, int phaseRow, const StereoPairRows& rows);
  void GetName(Str* out) override { StereoPairName(scene, rows, out); }
  void GetFQName(Str* out) override { FQHelper(out); }
  int Flags() override { return 0; }
  bool ScratchInfo(int* kind, int* a0, int* a1, int* a2) override;
  int NChild() override { return 5; }
  ChannelNode* NewChild(int index) override;
  bool IsExposed(int view) override { return PhaseExposed(this, phaseRow, view); }
  void SetExposed(int view, bool on) override { SetPhaseExposed(this, phaseRow, view, on); }
  int GetShot() override { return rows.leftShot; }
  int FetchKeys(int firstFrame, int lastFrame, Tab<ChannelKeyList*>* out) override;

  int phaseRow;
  StereoPairRows rows;
};

// One aspect of a pair as the phase sees it (type as in chanstereo.h).
class PhChannelSubStereo : public StereoAspectNode {
 public:
  PhChannelSubStereo(GreditCore* context, const PhChannelStereo& pair, int type);
  bool IsExposed(int view) override { return PhaseExposed(this, phaseRow, view); }
  void SetExposed(int view, bool on) override { SetPhaseExposed(this, phaseRow, view, on); }
  int Fetch(int firstFrame, int lastFrame, Tab<ChannelData*>* out) override;
  int FetchKeys(int firstFrame, int lastFrame, Tab<ChannelKeyList*>* out) override;

  int phaseRow;
};

// ------------------------------------------------------------ cameras and objects

class PhChannelFork : public ChannelNode {
 public:
  PhChannelFork(GreditCore* context, int phaseRow, int kind);
  void GetName(Str* out) override;
  void GetFQName(Str* out) override;
  int Flags() override { return kChanGroup; }
  bool ScratchInfo(int* kind, int* a0, int* a1, int* a2) override;
  int NChild() override;
  ChannelNode* NewChild(int index) override;

  int phaseRow;
  int kind;  // 1 cameras and objects
};

class PhChannelObject : public ChannelNode {
 public:
  PhChannelObject(GreditCore* context, int phaseRow, int objectRow);
  void GetName(Str* out) override;
  void GetFQName(Str* out) override { FQHelper(out); }
  int SetName(const char* name) override;
  int DeleteUnderlying() override;
  int Flags() override { return kChanSwatch | kChanSelectable; }
  int GetColor() override;
  void SetColor(int colour) override;
  bool IsSelected() override;
  void SetSelected(bool on, bool keepOthers) override;
  bool ScratchInfo(int* kind, int* a0, int* a1, int* a2) override;
  int NChild() override { return 6; }
  ChannelNode* NewChild(int index) override;
  bool IsExposed(int view) override { return PhaseExposed(this, phaseRow, view); }
  void SetExposed(int view, bool on) override { SetPhaseExposed(this, phaseRow, view, on); }
  int GetShot() override;
  int NChannel() override { return 10; }
  void ChannelName(int value, Str* out) override;
  bool IsChannelPresent(int value) override;
  int GetChannelRangeIndex(int value) override;
  int GetChannelOffsetIndex(int value) override;
  int GetChannelColorIndex(int value) override;
  int Fetch(int firstFrame, int lastFrame, Tab<ChannelData*>* out) override;
  int FetchKeys(int firstFrame, int lastFrame, Tab<ChannelKeyList*>* out) override;

  int phaseRow, objectRow;
  bool isCamera;
};

// Path kinds 0-2 and lock kinds 3-4, as in the regular tree.
class PhChannelSubObject : public ChannelNode {
 public:
  PhChannelSubObject(GreditCore* context, int phaseRow, int objectRow, int kind);
  void GetName(Str* out) override;
  void GetFQName(Str* out) override { FQHelper(out); }
  int Flags() override;
  bool ScratchInfo(int* kind, int* a0, int* a1, int* a2) override;
  int GetShot() override;
  int NChannel() override { return 8; }
  void ChannelName(int value, Str* out) override;
  int GetChannelPrimary(int) override { return -1; }
  void TrackName(int value, Str* out) override { ChannelName(value, out); }
  bool GlitchMap(int value, ChannelNode** node, int* valueOut) override;
  int DefaultChannelDrawn() override { return kind == 2 ? -1 : 0; }
  int GetChannelRangeIndex(int value) override;
  int GetChannelOffsetIndex(int value) override;
  int GetChannelColorIndex(int value) override;
  int Fetch(int firstFrame, int lastFrame, Tab<ChannelData*>* out) override;
  int FetchKeys(int firstFrame, int lastFrame, Tab<ChannelKeyList*>* out) override;

  int phaseRow, objectRow, kind;
};

class PhChannelLockObject : public ChannelNode {
 public:
  PhChannelLockObject(GreditCore* context, int phaseRow, int objectRow, int kind);
  void GetName(Str* out) override;
  void GetFQName(Str* out) override { FQHelper(out); }
  int Flags() override { return kChanMasterDraw | kChanVisitClosed | kChanMasterInclude; }
  bool ScratchInfo(int* kind, int* a0, int* a1, int* a2) override;
  int GetShot() override;
  int NChannel() override { return 8; }
  void ChannelName(int value, Str* out) override;
  int DefaultChannelDrawn() override { return 0; }
  int GetChannelRangeIndex(int) override { return kind == 4 ? 11 : 0; }
  int GetChannelOffsetIndex(int value) override;
  int GetChannelColorIndex(int value) override;
  int Fetch(int firstFrame, int lastFrame, Tab<ChannelData*>* out) override;
  int FetchKeys(int firstFrame, int lastFrame, Tab<ChannelKeyList*>* out) override;

  int phaseRow, objectRow, kind;
};

// ------------------------------------------------------------ trackers

class PhTrackerFork : public ChannelNode {
 public:
  PhTrackerFork(GreditCore* context, int phaseRow, int objectRow);
  void GetName(Str* out) override;
  void GetFQName(Str* out) override { FQHelper(out); }
  int Flags() override { return kChanGroup | kChanNoExposeSel; }
  bool ScratchInfo(int* kind, int* a0, int* a1, int* a2) override;
  int NChild() override { return trackers.Count(); }
  ChannelNode* NewChild(int index) override;
  int TkIdx(int tracker) override;
  bool IsExposed(int view) override { return PhaseExposed(this, phaseRow, view); }
  void SetExposed(int view, bool on) override { SetPhaseExposed(this, phaseRow, view, on); }
  int FetchKeys(int firstFrame, int lastFrame, Tab<ChannelKeyList*>* out) override;

  int phaseRow, objectRow;
  Tab<int> trackers;  // stored order
};

class PhChannelTracker : public ChannelNode {
 public:
  PhChannelTracker(GreditCore* context, int phaseRow, int trackerRow, int objectRow, int solveState);
  void GetName(Str* out) override;
  int SetName(const char* name) override;
  void GetFQName(Str* out) override { FQHelper(out); }
  void Prefix(Str* out) override;
  int DeleteUnderlying() override;
  int Flags() override;
  int GetColor() override;
  void SetColor(int colour) override;
  bool IsSelected() override;
  bool IsVisible() override;
  void SetVisible(bool on) override;
  bool ScratchInfo(int* kind, int* a0, int* a1, int* a2) override;
  int TrackerID() override { return trackerRow; }
  int NChannel() override { return 22; }
  void ChannelName(int value, Str* out) override;
  bool IsChannelPresent(int value) override;
  int GetChannelPrimary(int value) override;
  void TrackName(int value, Str* out) override;
  int GetChannelRangeIndex(int value) override;
  int GetChannelOffsetIndex(int value) override;
  int GetChannelColorIndex(int value) override;
  int DefaultChannelDrawn() override { return 0x38000; }
  int Fetch(int firstFrame, int lastFrame, Tab<ChannelData*>* out) override;
  int GetShot() override;
  int HasEnableChannel() override { return 0; }
  int GetCompositeColor(int frame) override;
  int DefaultTrackIncluded() override { return -2; }
  bool IsTrackUsed(int value) override;
  bool HasTrackEnable(int value) override { return value == 0; }
  bool GetTrackEnable(int value, int frame) override;
  int FetchKeys(int firstFrame, int lastFrame, Tab<ChannelKeyList*>* out) override;

  int phaseRow, trackerRow, objectRow;
  int shotRow = -1;
  int solveState;

 private:
  bool SelectedInActive();
};

// out sized to the node's channels, every entry null; 0 lists.
int NoKeyLists(ChannelNode* node, Tab<ChannelKeyList*>* out);
