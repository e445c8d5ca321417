// The channel node base: lazy children, tri-state master toggles, per-view
// scratch state, selected keys, the frame range and FetchKeys from Fetch;
// and the shared tree functions (names, range indexes, offset numbers).
#include "graph/channel.h"

#include <cstdlib>
#include <cstring>

#include "graph/keylist.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

// ------------------------------------------------------------ records

void ChannelKeyList::MergeList(const Tab<int>& other) {
  // Both lists must be in ascending order. A frame found in both is kept once: 1, 4 merged with 4,
  // 7 gives 1, 4, 7. The result is built aside because frames is still being read during the
  // merge.
  Tab<int> merged;
  merged.Reserve(frames.Count() + other.Count());
  int i = 0, j = 0;
  while (i < frames.Count() && j < other.Count()) {
    const int a = frames[i], b = other[j];
    if (a == b) {
      merged.Add(a);
      ++i, ++j;
    } else if (a < b) {
      merged.Add(a), ++i;
    } else {
      merged.Add(b), ++j;
    }
  }
  // At most one of these two loops has anything left to copy.
  for (; i < frames.Count(); ++i) merged.Add(frames[i]);
  for (; j < other.Count(); ++j) merged.Add(other[j]);
  frames.SetCount(merged.Count());
  for (int k = 0; k < merged.Count(); ++k) frames[k] = merged[k];
}

// Both buffers are released with free, so they must come from malloc or strdup, as id does in
// NewChannelData, and not from new.
ChannelData::~ChannelData() {
  std::free(id);
  std::free(extra);
}

// A negative count is treated as zero, so callers may pass the length of an empty frame span. All
// values and statuses start at zero.
void ChannelData::Size(int first, int count) {
  firstFrame = first;
  if (count < 0) count = 0;
  values.SetCount(count);
  status.SetCount(count);
  if (count == 0) return;
  std::memset(values.Items(), 0, sizeof(float) * count);
  std::memset(status.Items(), 0, count);
}

// The caller owns the result and releases it with delete or FreeChannelData. The id is copied, and
// the colour is resolved now, so a later colour change does not reach an existing curve.
ChannelData* NewChannelData(ChannelNode* node, int value, const char* id) {
  ChannelData* d = new ChannelData;
  d->node = node->number;
  d->value = value;
  d->id = strdup(id);
  d->colour = node->ChannelColor(value);
  return d;
}

void FreeChannelData(Tab<ChannelData*>* curves) {
  for (ChannelData* d : *curves) delete d;
  curves->Clear();
}

// Closes the gaps in place and keeps the order: A, null, B becomes A, B and returns 2. The write
// index never passes the read index, so no curve is overwritten before it has been moved.
int CompactChannelData(Tab<ChannelData*>* curves) {
  int n = 0;
  for (int i = 0; i < curves->Count(); ++i)
    if ((*curves)[i]) (*curves)[n++] = (*curves)[i];
  curves->SetCount(n);
  return n;
}

void FreeKeyLists(Tab<ChannelKeyList*>* lists) {
  for (ChannelKeyList* l : *lists) delete l;
  lists->Clear();
}

// Packs four bytes, from the top 'G', letter, kind and low. Letter 0x44, kind 2 and low 1 give
// 0x47440201. Only the low byte of each argument counts, so a low of 256 would share the id of 0.
int32_t ChannelScratchId(int letter, int kind, int low) {
  return static_cast<int32_t>(('G' << 24) | ((letter & 0xFF) << 16) | ((kind & 0xFF) << 8) | (low & 0xFF));
}

// ------------------------------------------------------------ the node base

ChannelNode::ChannelNode(GreditCore* context) : context(context), scene(context->db) {}

// A node owns its children and its selected key lists, so deleting the root deletes every node
// built below it.
ChannelNode::~ChannelNode() {
  for (ChannelNode* c : children) delete c;
  for (ChannelKeyList* k : keySelections) delete k;
}

// From here on are the defaults for nodes that override nothing: no children, no channels, and
// edits that do nothing.
int ChannelNode::SetName(const char*) { return -1; }
void ChannelNode::GetFQName(Str* out) { GetName(out); }
void ChannelNode::Prefix(Str* out) { out->Empty(); }
int ChannelNode::DeleteUnderlying() { return 0; }
int ChannelNode::Flags() { return 0; }
int ChannelNode::GetColor() { return 0; }
void ChannelNode::SetColor(int) {}
bool ChannelNode::IsSelected() { return false; }
void ChannelNode::SetSelected(bool, bool) {}
bool ChannelNode::IsEnabled(int) { return false; }
void ChannelNode::SetEnable(int, bool) {}
bool ChannelNode::IsVisible() { return false; }
void ChannelNode::SetVisible(bool) {}
bool ChannelNode::IsLocked() { return false; }
void ChannelNode::SetLocked(bool) {}
void ChannelNode::Exactify(int) {}
bool ChannelNode::ScratchInfo(int*, int*, int*, int*) { return false; }
int ChannelNode::NChild() { return 0; }
ChannelNode* ChannelNode::NewChild(int) { return nullptr; }
int ChannelNode::TrackerID() { return -1; }
int ChannelNode::TkIdx(int) { return -1; }
int ChannelNode::MeshID() { return -1; }
int ChannelNode::NChannel() { return 0; }
void ChannelNode::ChannelName(int, Str* out) { *out = "???"; }
bool ChannelNode::IsChannelPresent(int) { return true; }
int ChannelNode::GetChannelPrimary(int) { return -1; }
int ChannelNode::Fetch(int, int, Tab<ChannelData*>*) { return 0; }
// As a mask word, -1 has every bit set, so channels are drawn until switched off.
// DefaultTrackIncluded works the same way.
int ChannelNode::DefaultChannelDrawn() { return -1; }
bool ChannelNode::RepairGlitch(int, int) { return false; }
int ChannelNode::GetChannelRangeIndex(int) { return 0; }
int ChannelNode::GetChannelOffsetIndex(int) { return 0; }
int ChannelNode::GetChannelColorIndex(int) { return 129; }
// A negative shot makes FrameRange span all shots instead of one.
int ChannelNode::GetShot() { return -1; }
void ChannelNode::Precalculate() {}
void ChannelNode::SetValue(int, int, double) {}
int ChannelNode::GetKeyType(int, int) { return -1; }
void ChannelNode::SetKeyType(int, int, bool) {}
void ChannelNode::DeleteKey(int, int) {}
// Ends an edit: the bits that SetValue and DeleteKey overrides gathered in changeMask are dropped.
// An override that needs them must read them before calling this.
void ChannelNode::Postcalculate() { changeMask = 0; }
int ChannelNode::HasEnableChannel() { return -1; }
int ChannelNode::GetCompositeColor(int) { return -1; }
int ChannelNode::KeyDirection() { return 0; }
int ChannelNode::DefaultTrackIncluded() { return -1; }
void ChannelNode::TrackName(int value, Str* out) { ChannelName(value, out); }
bool ChannelNode::IsTrackUsed(int value) { return IsChannelPresent(value); }
bool ChannelNode::HasTrackEnable(int) { return false; }
bool ChannelNode::GetTrackEnable(int, int) { return false; }

bool ChannelNode::GlitchMap(int value, ChannelNode** node, int* valueOut) {
  *node = this;
  *valueOut = value;
  return true;
}

// Child builds missing nodes on demand, so this walk can construct the whole subtree, as do the
// other recursive walks below.
void ChannelNode::ClearSelection() {
  SetSelected(false, false);
  for (int i = 0; i < NChild(); ++i)
    if (ChannelNode* c = Child(i)) c->ClearSelection();
}

// Nodes are made on first request and then kept, so repeated calls return the same pointer. The
// index must not be negative.
ChannelNode* ChannelNode::Child(int index) {
  if (index >= children.Count()) {
    const int was = children.Count();
    children.SetCount(index + 1);  // exactly index + 1 slots when it grows
    for (int i = was; i <= index; ++i) children[i] = nullptr;
  }
  if (!children[index]) {
    ChannelNode* made = NewChild(index);
    // The slot stays null, so the next call tries again. Callers have to check for null.
    if (!made) return nullptr;
    made->parent = this;
    made->indexInParent = index;
    children[index] = made;
  }
  return children[index];
}

// Tri-state count over the values (present or used) and the children that
// carry the master flag: a mixed child counts twice in the total and once
// drawn, so it always makes the parent mixed.
namespace {

template <typename Present, typename On, typename Child>
int TriState(ChannelNode* node, int flag, Present present, On on, Child childState) {
  int done = 0, total = 0;
  for (int v = 0; v < node->NChannel(); ++v) {
    if (!present(v)) continue;
    ++total;
    if (on(v)) ++done;
  }
  // Children without the flag are left out entirely and do not affect the state of the parent.
  for (int i = 0; i < node->NChild(); ++i) {
    ChannelNode* c = node->Child(i);
    if (!c || !c->TestF(flag)) continue;
    const int s = childState(c);
    if (s != 0) ++done;
    total += s < 0 ? 2 : 1;
  }
  // Returns 0 for none, 1 for all and -1 for mixed; a node with nothing to count gives 0. One
  // child fully on and one mixed make done 2 and total 3, hence -1.
  if (done == 0) return 0;
  return done == total ? 1 : -1;
}

}  // namespace

int ChannelNode::IsDrawn(int view) {
  return TriState(
      this, kChanMasterDraw, [&](int v) { return IsChannelPresent(v); },
      [&](int v) { return IsChannelDrawn(view, v); }, [&](ChannelNode* c) { return c->IsDrawn(view); });
}

int ChannelNode::AnyIncluded(int view) {
  return TriState(
      this, kChanMasterInclude, [&](int v) { return IsTrackUsed(v); },
      [&](int v) { return IsTrackIncluded(view, v); }, [&](ChannelNode* c) { return c->AnyIncluded(view); });
}

// Absent channels are set as well, so they already have the chosen state if they appear later.
// SetAllIncluded differs in touching only the used tracks.
void ChannelNode::SetDrawn(int view, bool on) {
  for (int v = 0; v < NChannel(); ++v) SetChannelDrawn(view, v, on);
  for (int i = 0; i < NChild(); ++i) {
    ChannelNode* c = Child(i);
    if (c && c->TestF(kChanMasterDraw)) c->SetDrawn(view, on);
  }
}

void ChannelNode::SetAllIncluded(int view, bool on) {
  for (int v = 0; v < NChannel(); ++v)
    if (IsTrackUsed(v)) SetTrackIncluded(view, v, on);
  for (int i = 0; i < NChild(); ++i) {
    ChannelNode* c = Child(i);
    if (c && c->TestF(kChanMasterInclude)) c->SetAllIncluded(view, on);
  }
}

void ChannelNode::ExposeSel(int view, bool on) {
  // The flag stops the walk for the whole subtree, not just for this node.
  if (TestF(kChanNoExposeSel)) return;
  if (TestF(kChanSelectable) && IsSelected()) {
    SetExposed(view, on);
    // Switching on also opens every ancestor so that the selected node can be reached in the tree.
    // Switching off leaves the ancestors alone, since they may hold other exposed nodes.
    if (on)
      for (ChannelNode* p = parent; p; p = p->parent) p->SetExposed(view, on);
  }
  for (int i = 0; i < NChild(); ++i)
    if (ChannelNode* c = Child(i)) c->ExposeSel(view, on);
}

void ChannelNode::ExposeAll(int view, bool on) {
  SetExposed(view, on);
  for (int i = 0; i < NChild(); ++i)
    if (ChannelNode* c = Child(i)) c->ExposeAll(view, on);
}

// ------------------------------------------------------------ scratch state

bool ChannelNode::Binding(int* kind, int* a0, int* a1, int* a2) {
  *kind = 255;
  *a0 = *a1 = *a2 = -1;
  // The outputs are preset so that an override fills in only the parts it uses. A false result
  // means the node has no scratch storage.
  return ScratchInfo(kind, a0, a1, a2);
}

// The result of Binding is not checked: a node without a binding normally yields kind 255 and
// addresses of -1.
void ChannelNode::StoreAddr(int value, KeyAddr* out) {
  int kind, a0, a1, a2;
  Binding(&kind, &a0, &a1, &a2);
  *out = KeyAddr{a0, a1, a2, kind, value};
}

// One word per letter, kind, view and a0 holds a bit for each channel value. The fallback stands
// in for a word that has not been stored yet, and bound tells the caller whether one could be.
int ChannelNode::MaskWord(int letter, int view, int fallback, bool* bound, int* kind, int* a0) {
  int a1, a2;
  *bound = Binding(kind, a0, &a1, &a2);
  if (!*bound) return fallback;
  NodeScratch* s = scene->FindScratch(ChannelScratchId(letter, *kind, view), *a0);
  return s ? s->value : fallback;
}

void ChannelNode::SetMaskBit(int letter, int view, int value, bool on, int fallback) {
  bool bound;
  int kind, a0;
  // Starting from the fallback keeps the other channels at their defaults on the first edit: with
  // -1, switching off value 2 stores 0xFFFFFFFB.
  int word = MaskWord(letter, view, fallback, &bound, &kind, &a0);
  if (!bound) return;
  // The word has 32 bits, so value 32 would share the bit of value 0. The readers below mask in
  // the same way.
  const int bit = 1 << (value & 31);
  word = on ? (word | bit) : (word & ~bit);
  scene->SetScratchInt(ChannelScratchId(letter, kind, view), word, a0);
}

bool ChannelNode::IsChannelDrawn(int view, int value) {
  bool bound;
  int kind, a0;
  const int word = MaskWord(kScratchDrawn, view, DefaultChannelDrawn(), &bound, &kind, &a0);
  // A node without a binding cannot store a choice and counts as drawn.
  return !bound || ((word >> (value & 31)) & 1) != 0;
}

void ChannelNode::SetChannelDrawn(int view, int value, bool on) {
  SetMaskBit(kScratchDrawn, view, value, on, DefaultChannelDrawn());
}

bool ChannelNode::IsTrackIncluded(int view, int value) {
  bool bound;
  int kind, a0;
  const int word = MaskWord(kScratchIncluded, view, DefaultTrackIncluded(), &bound, &kind, &a0);
  return !bound || ((word >> (value & 31)) & 1) != 0;
}

void ChannelNode::SetTrackIncluded(int view, int value, bool on) {
  SetMaskBit(kScratchIncluded, view, value, on, DefaultTrackIncluded());
}

bool ChannelNode::IsExposed(int view) {
  int kind, a0, a1, a2;
  // Unlike the drawn and included states, a missing binding here means not exposed.
  if (!Binding(&kind, &a0, &a1, &a2)) return false;
  return scene->GetScratchInt(ChannelScratchId(kScratchExposed, kind, view), a0, a1, a2) != 0;
}

void ChannelNode::SetExposed(int view, bool on) {
  int kind, a0, a1, a2;
  if (!Binding(&kind, &a0, &a1, &a2)) return;
  scene->SetScratchInt(ChannelScratchId(kScratchExposed, kind, view), on ? 1 : 0, a0, a1, a2);
}

// A colour stored for this node and value wins over the preference. The low byte of the id holds
// the value rather than a view, so the colour is the same in every view.
int ChannelNode::ChannelColor(int value) {
  int kind, a0, a1, a2;
  if (Binding(&kind, &a0, &a1, &a2))
    if (NodeScratch* s = scene->FindScratch(ChannelScratchId(kScratchColour, kind, value), a0, a1, a2))
      return s->value;
  return PrefColor(GetChannelColorIndex(value));
}

void ChannelNode::SetChannelColor(int value, int colour) {
  int kind, a0, a1, a2;
  if (!Binding(&kind, &a0, &a1, &a2)) return;
  scene->SetScratchInt(ChannelScratchId(kScratchColour, kind, value), colour, a0, a1, a2);
}

// ------------------------------------------------------------ keys and frames

void ChannelNode::SetSelKeyFrames(int value, const int* frames, int count) {
  // The table is indexed by value, so lower values without a selection get null slots. It grows by
  // three eighths of its capacity but at least 16: 16 asks for 32, and 64 asks for 88.
  while (keySelections.Count() <= value) {
    if (keySelections.Count() == keySelections.Capacity()) {
      const int cap = keySelections.Capacity();
      keySelections.Reserve(cap + (3 * cap / 8 > 16 ? 3 * cap / 8 : 16));
    }
    keySelections.Add(nullptr);
  }
  // The old list goes before the new frames are copied, so frames must not point into it.
  delete keySelections[value];
  ChannelKeyList* list = new ChannelKeyList;
  list->value = value;
  list->frames.Reserve(count);
  for (int i = 0; i < count; ++i) list->frames.Add(frames[i]);
  keySelections[value] = list;
}

// Hands out a copy. A value that is negative, beyond the table or without a list leaves the output
// empty.
void ChannelNode::GetSelKeyFrames(int value, Tab<int>* out) {
  out->Clear();
  if (value < 0 || value >= keySelections.Count() || !keySelections[value]) return;
  const Tab<int>& frames = keySelections[value]->frames;
  out->SetCount(frames.Count());
  for (int i = 0; i < frames.Count(); ++i) (*out)[i] = frames[i];
}

// Computed once and cached, with a negative firstFrame meaning not yet computed. Later changes to
// the shot show only after firstFrame is made negative again.
void ChannelNode::FrameRange(int* first, int* last) {
  if (firstFrame < 0) {
    const int s = GetShot();
    if (s >= 0) {
      firstFrame = scene->GetInt(A_SHOT, s, ShotF::Start);
      lastFrame = scene->GetInt(A_SHOT, s, ShotF::Stop);
    } else {
      // Without a shot, the range runs from 0 to the largest stop: stops of 40 and 90 give 0 to
      // 90, and no shots at all give just frame 0.
      firstFrame = 0;
      lastFrame = 0;
      const int shots = scene->GetSafeCount(A_SHOT);
      for (int i = 0; i < shots; ++i) {
        const int stop = scene->GetInt(A_SHOT, i, ShotF::Stop);
        if (stop > lastFrame) lastFrame = stop;
      }
    }
  }
  *first = firstFrame;
  *last = lastFrame;
}

// Both ends are included, and overrides of FrameRange are respected.
bool ChannelNode::InRange(int frame) {
  int first, last;
  FrameRange(&first, &last);
  return first <= frame && frame <= last;
}

// The output has one slot per channel value, null where there are no keys, and the caller owns the
// lists. Existing pointers in it are overwritten without being deleted, so it should come in empty
// or already freed.
int ChannelNode::FetchKeys(int first, int last, Tab<ChannelKeyList*>* out) {
  const int n = NChannel();
  out->SetCount(n);
  for (int i = 0; i < n; ++i) (*out)[i] = nullptr;
  Tab<ChannelData*> curves;
  const int c = Fetch(first, last, &curves);
  int stored = 0;
  for (int i = 0; i < c; ++i) {
    const ChannelData* d = curves[i];
    if (!IsTrackUsed(d->value) || d->status.Count() == 0 || d->value < 0 || d->value >= n) continue;
    ChannelKeyList* list = new ChannelKeyList;
    list->value = d->value;
    // Status is indexed from the first frame of the curve: a curve starting at 20 with status 2 at
    // index 5 has a key at frame 25.
    for (int k = 0; k < d->status.Count(); ++k)
      if (d->status[k] == 2) list->frames.Add(d->firstFrame + k);
    if (list->frames.Count() == 0) {
      delete list;
      continue;
    }
    // If Fetch returns two curves for one value, the later one with keys replaces the earlier.
    delete (*out)[d->value];
    (*out)[d->value] = list;
    ++stored;
  }
  // The lists hold their own frame numbers, so the curves can go.
  FreeChannelData(&curves);
  return stored;
}

// ------------------------------------------------------------ shared functions

void ChannelNode::FQHelper(Str* out) {
  // Recursion runs up to the root, which contributes the leading slash: a root A with a child B
  // gives "/A/B" when both use this helper. A parent that keeps the default GetFQName adds just
  // its bare name.
  if (parent) {
    parent->GetFQName(out);
    out->AppendChar('/');
  } else {
    *out = "/";
  }
  Str name;
  GetName(&name);
  out->AppendStr(name);
}

// Compares length and bytes, so case matters. Channels that are not present are never found, and
// the lowest matching value wins when names repeat.
int ChannelNode::FindChannel(const Str* name) {
  for (int v = 0; v < NChannel(); ++v) {
    if (!IsChannelPresent(v)) continue;
    Str n;
    ChannelName(v, &n);
    if (n.Len() == name->Len() && std::memcmp(n.Text(), name->Text(), n.Len()) == 0) return v;
  }
  return -1;
}

namespace {

struct NomRange {
  double min, nominal, max;
  int unitClass;
  bool world;  // min and max are multiples of the mean world size
};

// Range indexes are positions in this table and are used as plain numbers by the nodes, so new
// rows belong at the end. Rows that omit the last field are not scaled by world size.
const NomRange kNomRanges[] = {
    {0, 0, 1, 0},          {-1, 0, 1, 1},         {-0.1, 0, 0.1, 1},      {0, 0, 1, kUnitAny},
    {0, 0, 5, 4},          {-1, 0, 1, 5, true},   {-0.005, 0, 0.005, 5, true},
    {-180, 0, 180, 7},     {-2, 0, 2, 7},         {0, 0, 90, 7},          {-2, 0, 2, 7},
    {0, 60, 120, 11},      {-30, 0, 30, 12},      {0.5, 1, 1.5, kUnitAny}, {10, 50, 120, 5},
    {0, 1, 2, kUnitAny},   {-180, 0, 180, 7},     {0, 0, 1, kUnitAny},    {0.25, 1, 4, kUnitAny},
    {-2, 0, 2, 7},         {-180, 0, 180, 7},     {0, 1, 2, kUnitAny},    {-20, 0, 20, 7},
    {0, 0, 0.5, 23},       {-1, 0, 1, 1},         {0, 0, 1, 1},           {-6, 0, 6, 1},
    {0, 0, 200, kUnitAny}, {-30, 0, 30, 12},      {-32, 0, 32, kUnitAny}, {0, 0, 0.01, 5, true},
    {0, 0, 1, 5},          {-0.25, 0, 0.25, 1},   {0, 0, 50, kUnitAny},   {-100, 0, 100, kUnitAny},
    {0, 0, 0.25, 1},       {0, 0, 0.25, 1},       {-500, 0, 500, 7},      {0, 0, 1, 12},
    {0, 0, 100, 4},        {0, 0, 1, kUnitAny},   {-0.5, 0, 0.5, 41},     {-5, 0, 5, 7},
};
constexpr int kNomRangeCount = sizeof kNomRanges / sizeof kNomRanges[0];
// Catches an added or lost row, but not two rows that changed places.
static_assert(kNomRangeCount == 43);
const NomRange kOtherRange = {0, 0, 1, kUnitAny};

// An index outside the table yields the 0 to 1 range that fits any unit class, so callers need no
// check of their own.
const NomRange& RangeRow(int rangeIndex) {
  return rangeIndex >= 0 && rangeIndex < kNomRangeCount ? kNomRanges[rangeIndex] : kOtherRange;
}

// The mean world size of the cameras and objects; 1 in a scene without any,
// so the world-size ranges stay usable.
double MeanWorldSize(QilI* scene) {
  const int n = scene->GetSafeCount(A_OBJ);
  if (n == 0) return 1;
  double sum = 0;
  for (int i = 0; i < n; ++i) sum += scene->GetDouble(A_OBJ, i, ObjF::WorldSize);
  return sum / n;
}

}  // namespace

void ChannelNode::GetChannelNomRange(int rangeIndex, double* min, double* nominal, double* max,
                                     double* nominalFraction) {
  const NomRange& r = RangeRow(rangeIndex);
  // With a mean world size of 40, row 5 turns from -1 to 1 into -40 to 40. The nominal fraction
  // stays 0.5, because the scale applies to all three numbers.
  const double k = r.world ? MeanWorldSize(scene) : 1;
  *min = r.min * k;
  *nominal = r.nominal * k;
  *max = r.max * k;
  *nominalFraction = *max != *min ? (*nominal - *min) / (*max - *min) : 0;
}

int RangeIndexUnitClass(int rangeIndex) { return RangeRow(rangeIndex).unitClass; }

// A class of kUnitAny on either side matches everything, so the relation does not chain: rows 4
// and 7 both fit row 17 but not each other.
bool RangeIndexCompatible(int rangeA, int rangeB) {
  const int a = RangeIndexUnitClass(rangeA), b = RangeIndexUnitClass(rangeB);
  return b == kUnitAny || a == kUnitAny || a == b;
}

// ------------------------------------------------------------ offset numbers

ChannelOffsetAllocator TheChannelOffsets;

ChannelOffsetAllocator::ChannelOffsetAllocator() {
  // A negative entry means that the class has no block of numbers yet.
  for (int i = 0; i < 23; ++i) first.Add(-1);
}

// Each class gets a block of count consecutive numbers on its first request, so the numbers depend
// on the order in which classes ask. If next is 10, class 13 with count 4 takes 10 to 13, next
// becomes 14, and value 2 returns 12.
int ChannelOffsetAllocator::Assign(int classNumber, int count, int value) {
  ChannelOffsetAllocator& a = TheChannelOffsets;
  while (a.first.Count() <= classNumber) {
    if (a.first.Count() == a.first.Capacity()) {
      const int cap = a.first.Capacity();
      a.first.Reserve(cap + (3 * cap / 8 > 20 ? 3 * cap / 8 : 20));
    }
    a.first.Add(-1);
  }
  // Count matters only on this first request; later calls for the class reuse the block, so they
  // must all pass the same count.
  if (a.first[classNumber] < 0) {
    a.first[classNumber] = a.next;
    a.next += count;
  }
  return a.first[classNumber] + value;
}
