// The channel tree of the graph editors: ChannelNode, the base of every node
// class, and the records its operations fill.
//
// A tree is built for one editor operation from a new root, walked and
// deleted again; children are made on demand by Child. What must outlive a
// tree (expanded, drawn and included state, curve colours) lives as scratch
// integers on the scene-database node a tree node is bound to (ScratchInfo),
// keyed by an id "G" + letter + kind byte + low byte. An unbound node keeps
// nothing: it reads as not exposed, every curve drawn, every row included.
//
// Main thread only. Every operation that changes the scene runs inside the
// editor's open hold; the scratch setters need none.
#pragma once

#include <cstdint>

#include "core/base/str.h"
#include "core/base/tab.h"

class QilI;
struct GreditCore;

// The frames of one value channel: selected keys, or the keys FetchKeys
// lists. Frames ascending.
struct ChannelKeyList {
  Tab<int> frames;
  int value = 0;
  // The ascending union with `other` (ascending too); a frame in both is
  // taken once, duplicates within one list stay.
  void MergeList(const Tab<int>& other);
};

// One value channel, independent of any particular tree.
struct KeyAddr {
  int a0, a1, a2;  // the scene path of the node's binding
  int kind;        // the binding's kind byte
  int value;
};

// One sampled value channel, made by Fetch and owned by its caller.
// status per frame: 0 no value, 1 a value, 2 a value with a key there.
struct ChannelData {
  ChannelData() = default;
  ChannelData(const ChannelData&) = delete;
  ChannelData& operator=(const ChannelData&) = delete;
  ~ChannelData();  // frees id and extra

  int node = -1;
  int value = 0;
  int firstFrame = 0;  // the frame of element 0
  char* id = nullptr;  // malloc'd short internal name ("trkupos")
  void* extra = nullptr;  // left null by every producer; malloc'd when set
  int colour = 0;  // 0x00BBGGRR
  Tab<float> values;
  Tab<uint8_t> status;

  // firstFrame = first and `count` zeroed values and status bytes (none
  // when count <= 0).
  void Size(int first, int count);
};

// A new record for the node's value with its id and ChannelColor.
class ChannelNode;
ChannelData* NewChannelData(ChannelNode* node, int value, const char* id);
// Deletes every record and empties the table.
void FreeChannelData(Tab<ChannelData*>* curves);
// Removes the null entries, keeping order; returns the count left.
int CompactChannelData(Tab<ChannelData*>* curves);
void FreeKeyLists(Tab<ChannelKeyList*>* lists);

// Node flags (Flags).
enum : int {
  kChanSwatch = 0x1,
  kChanSelectable = 0x2,
  kChanEnable = 0x4,
  kChanVisible = 0x8,
  kChanLock = 0x10,
  kChanMasterDraw = 0x20,
  kChanExactify = 0x40,
  kChanVisitClosed = 0x1000,
  kChanNoExposeSel = 0x2000,
  kChanMasterInclude = 0x4000,
  kChanGroup = 0x8000,
  kChanComposite = 0x10000,
};

// The scratch letters of the per-view state.
enum : int {
  kScratchExposed = 'x',
  kScratchDrawn = 'd',
  kScratchIncluded = 'i',
  kScratchColour = 'c',
};
// "G", the letter, the kind byte, the low byte (a view or a value channel).
int32_t ChannelScratchId(int letter, int kind, int low);

class ChannelNode {
 public:
  explicit ChannelNode(GreditCore* context);
  virtual ~ChannelNode();
  ChannelNode(const ChannelNode&) = delete;
  ChannelNode& operator=(const ChannelNode&) = delete;

  // Virtual operations, in slot order.
  virtual void GetName(Str* out) = 0;
  // Null only asks: 1 renaming is possible, -1 not.
  virtual int SetName(const char* name);
  virtual void GetFQName(Str* out);
  virtual void Prefix(Str* out);
  virtual int DeleteUnderlying();
  bool TestF(int mask) { return (Flags() & mask) != 0; }
  virtual int Flags();
  virtual int GetColor();
  virtual void SetColor(int colour);
  virtual bool IsSelected();
  virtual void SetSelected(bool on, bool keepOthers);
  virtual bool IsEnabled(int frame);
  virtual void SetEnable(int frame, bool on);
  virtual bool IsVisible();
  virtual void SetVisible(bool on);
  virtual bool IsLocked();
  virtual void SetLocked(bool on);
  // 1 every curve of the subtree drawn, 0 none, -1 mixed.
  virtual int IsDrawn(int view);
  virtual void SetDrawn(int view, bool on);
  virtual void Exactify(int frame);
  virtual void ClearSelection();
  // The caller presets kind 255 and the path -1s; true when bound.
  virtual bool ScratchInfo(int* kind, int* a0, int* a1, int* a2);
  virtual void StoreAddr(int value, KeyAddr* out);
  bool IsLeaf() { return NChild() == 0; }
  virtual int NChild();
  // Made on first use by NewChild, then kept until the node is deleted;
  // null when NewChild gives none.
  ChannelNode* Child(int index);
  virtual ChannelNode* NewChild(int index);
  virtual bool IsExposed(int view);
  virtual void SetExposed(int view, bool on);
  virtual void ExposeAll(int view, bool on);
  virtual void ExposeSel(int view, bool on);
  virtual int TrackerID();
  virtual int TkIdx(int tracker);
  virtual int MeshID();
  virtual int NChannel();
  virtual void ChannelName(int value, Str* out);
  virtual bool IsChannelPresent(int value);
  virtual int GetChannelPrimary(int value);
  virtual int ChannelColor(int value);
  virtual void SetChannelColor(int value, int colour);
  // Sizes out to NChannel() entries, fills the curves present, drops the
  // empty entries and returns the count; the caller frees the records.
  virtual int Fetch(int firstFrame, int lastFrame, Tab<ChannelData*>* out);
  virtual bool IsChannelDrawn(int view, int value);
  virtual void SetChannelDrawn(int view, int value, bool on);
  virtual int DefaultChannelDrawn();
  bool CanChannelZoom(int value) { return true; }
  virtual bool GlitchMap(int value, ChannelNode** node, int* valueOut);
  virtual bool RepairGlitch(int value, int frame);
  virtual int GetChannelRangeIndex(int value);
  virtual int GetChannelOffsetIndex(int value);
  virtual int GetChannelColorIndex(int value);
  virtual void GetSelKeyFrames(int value, Tab<int>* out);
  virtual void SetSelKeyFrames(int value, const int* frames, int count);
  virtual int GetShot();
  // Computed once per node: the shot's start and stop, or 0 to the last
  // stop of all shots when the node has no shot.
  virtual void FrameRange(int* first, int* last);
  virtual bool InRange(int frame);
  virtual void Precalculate();
  virtual void SetValue(int value, int frame, double v);
  // 1 linear, 0 smooth, -1 the channel has no key types.
  virtual int GetKeyType(int value, int frame);
  virtual void SetKeyType(int value, int frame, bool linear);
  virtual void DeleteKey(int value, int frame);
  virtual void Postcalculate();
  virtual int HasEnableChannel();
  virtual int GetCompositeColor(int frame);
  virtual int KeyDirection();
  virtual int AnyIncluded(int view);
  virtual void SetAllIncluded(int view, bool on);
  virtual bool IsTrackIncluded(int view, int value);
  virtual void SetTrackIncluded(int view, int value, bool on);
  virtual int DefaultTrackIncluded();
  virtual void TrackName(int value, Str* out);
  virtual bool IsTrackUsed(int value);
  virtual bool HasTrackEnable(int value);
  virtual bool GetTrackEnable(int value, int frame);
  // out gets NChannel() entries, a list or null each; returns the lists.
  virtual int FetchKeys(int firstFrame, int lastFrame, Tab<ChannelKeyList*>* out);

  // The parent's qualified name, "/" and this node's name ("/" and the name
  // at a root).
  void FQHelper(Str* out);
  // The first present value named exactly `name`, -1 none.
  int FindChannel(const Str* name);
  // The nominal display range of a range index; nominalFraction is where
  // the nominal value lies between min and max.
  void GetChannelNomRange(int rangeIndex, double* min, double* nominal, double* max,
                          double* nominalFraction);

  GreditCore* context;
  QilI* scene;
  ChannelNode* parent = nullptr;
  int indexInParent = 0;
  int number = -1;
  int firstRow = 0, endRow = 0;
  int changeMask = 0;
  int firstFrame = -1, lastFrame = -1;
  Tab<ChannelNode*> children;
  Tab<ChannelKeyList*> keySelections;

 protected:
  // The binding with the caller's presets; false when unbound.
  bool Binding(int* kind, int* a0, int* a1, int* a2);
  // The word of a draw or include mask: its scratch, else `fallback`.
  int MaskWord(int letter, int view, int fallback, bool* bound, int* kind, int* a0);
  void SetMaskBit(int letter, int view, int value, bool on, int fallback);
};

// Range indexes: unit classes (kUnitAny: pastes anywhere).
constexpr int kUnitAny = -1;
int RangeIndexUnitClass(int rangeIndex);
// True when a key of range rangeA may go onto a channel of range rangeB.
bool RangeIndexCompatible(int rangeA, int rangeB);

// The process-wide numbers of (node class, value channel) that the editor
// keeps one vertical pan offset for.
class ChannelOffsetAllocator {
 public:
  ChannelOffsetAllocator();
  // The class's first number (allocated with `count` numbers on its first
  // call) plus value.
  static int Assign(int classNumber, int count, int value);

  int next = 0;
  Tab<int> first;  // -1: not allocated yet
};
extern ChannelOffsetAllocator TheChannelOffsets;
