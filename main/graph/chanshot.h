// The channel nodes of one shot (a row of the shots table): its skipped
// frames, and below it the animated settings of its image preprocessor:
// filtering, lens, colour and levels, region of interest, the stabiliser's
// adjustments and what the stabiliser makes of each frame.
//
// Values the preprocessor keeps per frame are addressed at frame >> 1 on an
// interlaced shot (both fields of a frame share them), and their keys show
// on the even editor frame of each pair only; the skip flags, the
// stabiliser and the field of view use the editor's frame itself. Nothing is
// cached: every Fetch reads the shot row anew, every edit keys it through
// the shot accessors inside the editor's hold.
#pragma once

#include "graph/channel.h"

// The children of a shot node, in order; also the scratch kinds that keep
// the editor state of the six preprocessor nodes apart on the one row.
enum : int {
  kShotNodeFilter = 0,
  kShotNodeLens = 1,
  kShotNodeColor = 2,
  kShotNodeROI = 3,
  kShotNodeStab = 4,
  kShotNodeRes = 5,
  kShotNodeRoto = 6,
};

class ChannelShot : public ChannelNode {
 public:
  ChannelShot(GreditCore* context, int shot, int camera);
  // The camera's name and " Shot"; " Shot" alone without a camera.
  void GetName(Str* out) override;
  int Flags() override { return 0; }
  int GetShot() override { return shot; }
  bool ScratchInfo(int* kind, int* a0, int* a1, int* a2) override;
  int NChild() override { return 7; }
  ChannelNode* NewChild(int index) override;
  int NChannel() override { return 1; }
  void ChannelName(int value, Str* out) override;
  int GetChannelColorIndex(int value) override;
  int GetChannelRangeIndex(int) override { return 0; }
  int GetChannelOffsetIndex(int value) override;
  // "Skip Frame": any value skips the frame; deleting the key unskips it.
  void SetValue(int value, int frame, double v) override;
  void DeleteKey(int value, int frame) override;
  int Fetch(int firstFrame, int lastFrame, Tab<ChannelData*>* out) override;

  int shot;
  int camera;  // the camera that films the shot, -1 none
};

// 1 when the shot's interlace setting is 1 or 2 (two fields per frame).
int ShotInterlaceShift(QilI* scene, int shot);

// One value of a preprocessor node: its name, curve id, key list (-1 when
// derived), colour-list entry and range index.
struct ShotValueRow {
  const char* name;
  const char* id;
  int field;
  int colour;
  int range;
};

// What the six preprocessor nodes share: the qualified name, the shot's
// frame range, the binding by child index, the edit guards and the key-type
// search. Subclasses say where a value's keys lie (KeyField) and how a value
// is keyed and unkeyed (Key, Unkey).
class ChannelShotSub : public ChannelNode {
 public:
  // rows: the class's value table (rowCount values), null for a class that
  // names its values itself.
  ChannelShotSub(GreditCore* context, int shot, int kind, int interlaceShift, const ShotValueRow* rows = nullptr,
                 int rowCount = 0);
  void GetFQName(Str* out) override { FQHelper(out); }
  // From the value table: "???", entry 0 and range 0 outside it.
  void ChannelName(int value, Str* out) override;
  int GetChannelColorIndex(int value) override;
  int GetChannelRangeIndex(int value) override;
  int Flags() override { return kChanMasterDraw | kChanVisitClosed | kChanMasterInclude; }
  int GetShot() override { return shot; }
  bool ScratchInfo(int* kind, int* a0, int* a1, int* a2) override;
  // Out of range: nothing, no changeMask bit. Otherwise the value's bit
  // (value mod 32) is set whatever the value; a value that is not finite
  // keys nothing.
  void SetValue(int value, int frame, double v) override;
  void DeleteKey(int value, int frame) override;
  int GetKeyType(int value, int frame) override;
  void SetKeyType(int value, int frame, bool linear) override;

  int shot;
  int kind;
  int interlaceShift;

 protected:
  // The value's row, null outside the table.
  const ShotValueRow* Row(int value) const { return value >= 0 && value < rowCount ? &rows[value] : nullptr; }
  const ShotValueRow* rows;
  int rowCount;
  // The frame the preprocessor keeps a per-frame value at.
  int Addressed(int frame) const { return frame >> interlaceShift; }
  // Status of a key at editor frame f: interlaced, only the even frame of
  // a pair shows it, so each key shows once.
  int KeyStatus(int f, bool key) const { return key && (f & interlaceShift) == 0 ? 2 : 1; }
  // The key list holding the value's keys and the frame they lie on for
  // editor frame `frame`; false when the value has no list of its own. By
  // default the table's list at the addressed frame.
  virtual bool KeyField(int value, int frame, int* field, int* at);
  virtual void Key(int value, int frame, double v) = 0;
  virtual void Unkey(int value, int frame) = 0;
};

// "Filtering": blur, high-pass, denoise, luma and chroma blur.
class ChannelShotFilter : public ChannelShotSub {
 public:
  ChannelShotFilter(GreditCore* context, int shot, int interlaceShift);
  void GetName(Str* out) override { *out = "Filtering"; }
  int NChannel() override { return 5; }
  int GetChannelOffsetIndex(int value) override;
  int Fetch(int firstFrame, int lastFrame, Tab<ChannelData*>* out) override;

 protected:
  void Key(int value, int frame, double v) override;
  void Unkey(int value, int frame) override;
};

// "Color": colour, hue, the levels (low, mid, high and the gamma they make)
// and exposure.
class ChannelShotColor : public ChannelShotSub {
 public:
  ChannelShotColor(GreditCore* context, int shot, int interlaceShift);
  void GetName(Str* out) override { *out = "Color"; }
  int NChannel() override { return 7; }
  int GetChannelOffsetIndex(int value) override;
  int GetChannelPrimary(int value) override;
  bool IsTrackUsed(int value) override;
  void TrackName(int value, Str* out) override;
  int Fetch(int firstFrame, int lastFrame, Tab<ChannelData*>* out) override;

 protected:
  void Key(int value, int frame, double v) override;
  void Unkey(int value, int frame) override;
};

// "Rgn. Of Interest": centre and size, and the margin they leave.
class ChannelShotROI : public ChannelShotSub {
 public:
  ChannelShotROI(GreditCore* context, int shot, int interlaceShift);
  void GetName(Str* out) override { *out = "Rgn. Of Interest"; }
  int NChannel() override { return 5; }
  int GetChannelOffsetIndex(int value) override;
  int GetChannelPrimary(int value) override { return value >= 0 && value <= 3 ? 0 : -1; }
  bool IsTrackUsed(int value) override { return value == 0; }
  void TrackName(int value, Str* out) override;
  int GetKeyType(int value, int frame) override;
  void SetKeyType(int value, int frame, bool linear) override;
  int Fetch(int firstFrame, int lastFrame, Tab<ChannelData*>* out) override;

 protected:
  void Key(int value, int frame, double v) override;
  void Unkey(int value, int frame) override;
};

// "Stabilizer In": the hand adjustments of the stabiliser (motion and
// rotation shown in degrees), its zoom and cut-off frequency.
class ChannelShotStab : public ChannelShotSub {
 public:
  ChannelShotStab(GreditCore* context, int shot);
  void GetName(Str* out) override { *out = "Stabilizer In"; }
  int NChannel() override { return 5; }
  int GetChannelOffsetIndex(int value) override;
  int GetChannelPrimary(int value) override { return value == 0 || value == 1 ? 0 : -1; }
  bool IsTrackUsed(int value) override { return value != 1; }
  void TrackName(int value, Str* out) override;
  int Fetch(int firstFrame, int lastFrame, Tab<ChannelData*>* out) override;

 protected:
  void Key(int value, int frame, double v) override;
  void Unkey(int value, int frame) override;
};

// "Stabilizer Out": the rotation the stabiliser applies and the border it
// leaves on each side, per frame. Read-only: no keys, no key rows.
class ChannelShotRes : public ChannelNode {
 public:
  ChannelShotRes(GreditCore* context, int shot);
  void GetName(Str* out) override { *out = "Stabilizer Out"; }
  void GetFQName(Str* out) override { FQHelper(out); }
  int Flags() override { return kChanMasterDraw | kChanVisitClosed; }
  int GetShot() override { return shot; }
  bool ScratchInfo(int* kind, int* a0, int* a1, int* a2) override;
  int NChannel() override { return 7; }
  void ChannelName(int value, Str* out) override;
  int GetChannelColorIndex(int value) override;
  int GetChannelRangeIndex(int value) override;
  int GetChannelOffsetIndex(int value) override;
  bool IsTrackUsed(int) override { return false; }
  int Fetch(int firstFrame, int lastFrame, Tab<ChannelData*>* out) override;

  int shot;
};

// "Lens": the field of view, also as a focal length, and the distortion
// terms of the classic pre-lens (type 1) or the parameters of an advanced
// pre-lens type (2 to 12). Which values exist follows the shot's type at
// each call. A type outside 1 to 12 has the field of view and focal length
// alone.
class ChannelShotLens : public ChannelShotSub {
 public:
  ChannelShotLens(GreditCore* context, int shot, int interlaceShift);
  void GetName(Str* out) override { *out = "Lens"; }
  int NChannel() override { return 136; }
  bool IsChannelPresent(int value) override;
  bool IsTrackUsed(int value) override;
  void ChannelName(int value, Str* out) override;
  int GetChannelColorIndex(int value) override;
  int GetChannelRangeIndex(int value) override;
  int GetChannelOffsetIndex(int value) override;
  int Fetch(int firstFrame, int lastFrame, Tab<ChannelData*>* out) override;

 protected:
  bool KeyField(int value, int frame, int* field, int* at) override;
  void Key(int value, int frame, double v) override;
  void Unkey(int value, int frame) override;

 private:
  int Type();
  // The parameter count of the shot's type; 0 for the classic type and
  // types outside 1 to 12.
  int ParamCount(int type);
  // Degrees per stored unit of parameter k: only the "ROT" of types 3 and
  // 5 is shown in degrees.
  static double ParamScale(int type, int k);
};
