// Key lists over the scene's saved key selection: see the header.
#include "graph/keylist.h"

#include <vector>

#include "core/base/errorlog.h"
#include "core/base/globals.h"

#include "graph/chanroot.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/sceneaxs.h"

// Runs are told apart by node pointer alone, so a node that comes back after another one starts a
// new run: nodes A, A, B give work(0, 2) and work(2, 3). The end is found before work is called
// and the run is not looked at afterwards, so work may delete the run's records, as
// SpreadOverKeyGroups does.
void ForEachNodeRun(const KeyRecordList& list, int from, const NodeRunWork& work) {
  for (int i = from; i < list.Count();) {
    int end = i + 1;
    while (end < list.Count() && list[end]->node == list[i]->node) ++end;
    work(i, end);
    i = end;
  }
}

KeySelectionHeader KeyHeaderOf(const KeyAddr& a) { return KeySelectionHeader{{a.a0, a.a1, a.a2, a.kind, a.value}}; }

// The braces fill KeyAddr by position, so its fields must be declared in the order a0, a1, a2,
// kind, value for this to undo KeyHeaderOf.
KeyAddr KeyAddrOf(const KeySelectionHeader& h) { return KeyAddr{h.k[0], h.k[1], h.k[2], h.k[3], h.k[4]}; }

// ------------------------------------------------------------ resolving

namespace {

// As an address kind this selects the item's own node instead of one of its children.
constexpr int kOwnNode = 255;
constexpr int kAddKeys = 4;     // Shift
constexpr int kRemoveKeys = 8;  // Ctrl
constexpr int kActiveTrackerSub = 254;

// Null in gives null out, so lookups can be nested without a check at each level; a missing parent
// simply makes the whole chain null.
ChannelNode* ChildAt(ChannelNode* node, int index) {
  if (!node || index < 0 || index >= node->NChild()) return nullptr;
  return node->Child(index);
}

// The first child whose binding (kind byte, path) passes `take`, or null.
template <typename Take>
ChannelNode* ChildWhere(ChannelNode* node, Take take) {
  for (int i = 0; node && i < node->NChild(); ++i) {
    ChannelNode* c = node->Child(i);
    int kind = kOwnNode, a0 = -1, a1 = -1, a2 = -1;
    if (c && c->ScratchInfo(&kind, &a0, &a1, &a2) && take(kind, a1)) return c;
  }
  return nullptr;
}

// The child bound to `row` (the second path word), or null.
ChannelNode* ChildShowingRow(ChannelNode* fork, int row) {
  return ChildWhere(fork, [row](int, int a1) { return a1 == row; });
}

// The child whose binding's kind byte is `sub`, or null.
ChannelNode* ChildOfSub(ChannelNode* node, int sub) {
  return ChildWhere(node, [sub](int kind, int) { return kind == sub; });
}

// The stereo pair node that shows the shot, or null.
ChannelNode* StereoPairOf(ChannelNode* root, int shot) {
  ChannelNode* fork = ChildAt(root, kForkStereo);
  for (int i = 0; fork && i < fork->NChild(); ++i)
    if (ChannelNode* c = fork->Child(i); c && c->GetShot() == shot) return c;
  return nullptr;
}

// A tracker's node under a fork that lists it.
ChannelNode* TrackerUnder(ChannelNode* fork, int tracker, int sub) {
  // TkIdx turns the tracker's row into a child position, and a position out of range ends as null
  // in ChildAt. Kinds 128 to 130 lead one level further down, to the child bound with that kind;
  // with other kinds the tracker's own node is the answer.
  if (!fork) return nullptr;
  ChannelNode* t = ChildAt(fork, fork->TkIdx(tracker));
  if (t && sub >= 128 && sub <= 130) return ChildOfSub(t, sub);
  return t;
}

// Kinds 224 to 227 live under the stereo pair of the shot, not under the shot: 224 is the pair
// node itself, and 225 to 227 are its children 0 to 2, so kind 226 gives child 1. Other kinds
// except kOwnNode are used directly as the child index below the shot.
ChannelNode* FindShotNode(QilI* db, const KeyAddr& a, ChannelNode* root) {
  if (a.kind >= 224 && a.kind <= 227) {
    ChannelNode* pair = StereoPairOf(root, a.a1);
    return a.kind == 224 ? pair : ChildAt(pair, a.kind - 225);
  }
  ChannelNode* s = ChildAt(ChildAt(root, kForkShots), a.a1);
  (void)db;
  return a.kind == kOwnNode ? s : ChildAt(s, a.kind);
}

ChannelNode* FindObjectNode(QilI* db, const KeyAddr& a, ChannelNode* root) {
  ChannelNode* c = ChildAt(ChildAt(root, kForkObjects), a.a1);
  if (a.kind == kOwnNode || !c) return c;
  // These two kinds continue the pair's numbering: 228 and 229 give children 3 and 4 of the pair
  // for the object's shot. They resolve only for an object that is its own host.
  if (a.kind == 228 || a.kind == 229) {
    if (db->GetInt(A_OBJ, a.a1, ObjF::Host) != a.a1) return nullptr;
    return ChildAt(StereoPairOf(root, db->GetInt(A_OBJ, a.a1, ObjF::Shot)), a.kind - 225);
  }
  return ChildAt(c, a.kind);
}

ChannelNode* FindSplineNode(QilI* db, const KeyAddr& a, ChannelNode* root) {
  if (a.a1 < 0 || a.a1 >= db->GetSafeCount(A_SPLINE)) return nullptr;
  ChannelNode* shot = ChildAt(ChildAt(root, kForkShots), db->GetInt(A_SPLINE, a.a1, SplF::Shot));
  // The position of a spline below the shot need not equal its row, so the child is searched by
  // the row it is bound to. In both address types a1 is the spline's row; for A_SPLINEVTX, a2 then
  // picks the child below the spline.
  ChannelNode* spline = ChildShowingRow(ChildAt(shot, 6), a.a1);
  if (a.a0 == A_SPLINE) return spline;
  return ChildAt(spline, a.a2);
}

// Addresses in these forks resolve for the row's own node only; another kind gives null.
ChannelNode* FindRowOfFork(const KeyAddr& a, ChannelNode* root, int fork) {
  return a.kind == kOwnNode ? ChildAt(ChildAt(root, fork), a.a1) : nullptr;
}

}  // namespace

ChannelNode* FindKeyAddressNode(GreditCore* editor, const KeyAddr& a, ChannelNode* root) {
  QilI* db = editor->db;
  switch (a.a0) {
    case A_SHOT:
      return FindShotNode(db, a, root);
    case A_TRACKER: {
      // Saved addresses can outlast the rows they name, so the row is checked before its owner is
      // read. A null result is an ordinary answer that the callers skip.
      if (a.a1 < 0 || a.a1 >= db->GetSafeCount(A_TRACKER)) return nullptr;
      ChannelNode* owner = ChildAt(ChildAt(root, kForkObjects), db->GetInt(A_TRACKER, a.a1, TrkF::Owner));
      return TrackerUnder(ChildAt(owner, 5), a.a1, a.kind);
    }
    case A_OBJ:
      return FindObjectNode(db, a, root);
    case A_MESH:
      return FindRowOfFork(a, root, kForkMeshes);
    case A_LIGHT:
      return FindRowOfFork(a, root, kForkLights);
    case A_PHASE:
      return FindRowOfFork(a, root, kForkPhases);
    case A_SPLINE:
    case A_SPLINEVTX:
      return FindSplineNode(db, a, root);
    default:
      return nullptr;
  }
}

// ------------------------------------------------------------ loading

namespace {

KeyRecord* NewRecord(ChannelNode* node, const KeyAddr& address, const Tab<int>& frames) {
  KeyRecord* r = new KeyRecord;
  r->node = node;
  r->address = address;
  r->frames = frames;
  return r;
}

// Calls work(address, frames) for every saved selection in order.
template <typename Work>
void ForEachSaved(QilI* db, Work work) {
  // The count is taken once, so work must not add or remove saved selections while this runs.
  for (int i = 0, n = db->GetSafeCount(A_SCENE, ScnF::KeySelections); i < n; ++i) {
    KeySelectionHeader h;
    Tab<int> frames;
    db->GetKeySelection(i, &h, &frames);
    work(KeyAddrOf(h), frames);
  }
}

}  // namespace

void LoadKeySelections(GreditCore* editor, ChannelNode* root, KeyRecordList* list) {
  ForEachSaved(editor->db, [&](const KeyAddr& a, const Tab<int>& frames) {
    ChannelNode* node = FindKeyAddressNode(editor, a, root);
    // A selection without a node or with a channel outside the node's range is passed over, but it
    // remains saved.
    if (node && a.value >= 0 && a.value < node->NChannel()) list->Add(NewRecord(node, a, frames));
  });
}

void PushKeySelections(GreditCore* editor, ChannelNode* root) {
  QilI* db = editor->db;
  ForEachSaved(db, [&](const KeyAddr& a, const Tab<int>& frames) {
    if (a.a0 == A_TRACKER && a.kind == kActiveTrackerSub) return;
    if (ChannelNode* node = FindKeyAddressNode(editor, a, root))
      node->SetSelKeyFrames(a.value, frames.Items(), frames.Count());
    // A tracker can be shown in two places, and FindKeyAddressNode returns just the one below its
    // object. The second lookup is made even when the first found nothing.
    if (a.a0 != A_TRACKER || a.a1 < 0 || a.a1 >= db->GetSafeCount(A_TRACKER)) return;
    if (ChannelNode* node = TrackerUnder(ChildAt(root, kForkTrackers), a.a1, a.kind))
      node->SetSelKeyFrames(a.value, frames.Items(), frames.Count());
  });
}

namespace {

// Binary search for the first frame not below the wanted one, so frames must be ascending. For 7
// in {3, 7, 12}, the middle 7 moves hi to 1, then 3 moves lo to 1, where 7 is found. An empty list
// gives false.
bool HasFrame(const Tab<int>& frames, int frame) {
  int lo = 0, hi = frames.Count();
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (frames[mid] < frame)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo < frames.Count() && frames[lo] == frame;
}

// True when any listed key is selected already.
bool HitsSelectedKey(QilI* db, const KeyRecordList& list) {
  for (const KeyRecord* r : list) {
    Tab<int> saved;
    if (!db->FindKeySelection(KeyHeaderOf(r->address), &saved, nullptr)) continue;
    for (int f : r->frames)
      if (HasFrame(saved, f)) return true;
  }
  return false;
}

}  // namespace

void SelectKeys(GreditCore* editor, const KeyRecordList& list, int flags, int keepOnHit) {
  QilI* db = editor->db;
  // The hit test has to come before the clear below, which would leave nothing to hit. A single
  // selected key in the list is enough to keep the whole old selection.
  if (!(flags & (kAddKeys | kRemoveKeys)) && keepOnHit && HitsSelectedKey(db, list)) flags |= kAddKeys;
  if (!(flags & (kAddKeys | kRemoveKeys))) db->ClearKeySelections();
  // When both flags are set, removing wins.
  const bool add = !(flags & kRemoveKeys);
  for (const KeyRecord* r : list) {
    // An empty frame list would leave an empty saved entry behind.
    if (r->frames.Count() == 0) continue;
    db->ChangeKeySelection(KeyHeaderOf(r->address), r->frames, add);
  }
}

// Deletes the records but not the nodes they point to. A list that shares its records with another
// must not be freed as well.
void FreeKeyRecords(KeyRecordList* list) {
  for (KeyRecord* r : *list) delete r;
  list->Clear();
}

namespace {

// a ∪ b (ascending) or a \ b.
Tab<int> Union(const Tab<int>& a, const Tab<int>& b) {
  // Merges in one pass and takes a frame found in both lists once: {1, 5} and {5, 9} give {1, 5,
  // 9}. Both inputs must be ascending.
  Tab<int> out;
  int i = 0, j = 0;
  while (i < a.Count() && j < b.Count()) {
    if (a[i] < b[j]) {
      out.Add(a[i++]);
    } else if (b[j] < a[i]) {
      out.Add(b[j++]);
    } else {
      out.Add(a[i++]);
      ++j;
    }
  }
  while (i < a.Count()) out.Add(a[i++]);
  while (j < b.Count()) out.Add(b[j++]);
  return out;
}

Tab<int> Minus(const Tab<int>& a, const Tab<int>& b) {
  Tab<int> out;
  // j only moves forward, which works because both lists ascend. For {2, 5, 8} minus {5}, 2 is
  // kept, 5 meets its equal and is dropped, and 8 is kept after j has run off the end.
  int j = 0;
  for (int f : a) {
    while (j < b.Count() && b[j] < f) ++j;
    if (j >= b.Count() || b[j] != f) out.Add(f);
  }
  return out;
}

void ForEachRun(const KeyRecordList& list, const NodeRunWork& work) { ForEachNodeRun(list, 0, work); }

// Negative for a channel in no group; a leading channel gets its own index back.
int LeaderOf(ChannelNode* node, int channel) { return node->GetChannelPrimary(channel); }

}  // namespace

void MergeKeyFrames(KeyRecord* record, const Tab<int>& frames) { record->frames = Union(record->frames, frames); }

// Works on each node run in two passes: the first gathers the frames of a group in its leader's
// slot, the second writes a fresh record for each channel of the group. If channels 0 to 2 are led
// by 0, and 1 has {10} and 2 has {20}, slot 0 collects {10, 20} and all three channels come out
// with both frames. The old records are consumed, and *list is replaced only after the last run
// because the runs are still read from it.
void SpreadOverKeyGroups(KeyRecordList* list) {
  KeyRecordList out;
  ForEachRun(*list, [&](int first, int end) {
    ChannelNode* node = (*list)[first]->node;
    const int n = node->NChannel();
    std::vector<KeyRecord*> slots(n > 0 ? n : 0, nullptr);
    for (int i = first; i < end; ++i) {
      KeyRecord* r = (*list)[i];
      const int c = r->address.value;
      const int leader = LeaderOf(node, c);
      const int slot = leader < 0 ? c : leader;
      if (slot < 0 || slot >= n) {
        delete r;
      } else if (leader < 0 || !slots[slot]) {
        // Reached only for a channel outside any group: a second record for it replaces the first
        // instead of merging.
        if (slots[slot]) delete slots[slot];
        slots[slot] = r;
        r->address.value = slot;
      } else {
        MergeKeyFrames(slots[slot], r->frames);
        delete r;
      }
    }
    // Going through the channels by index puts the new records in channel order, which later steps
    // rely on.
    for (int k = 0; k < n; ++k) {
      const int leader = LeaderOf(node, k);
      if (leader >= 0 && leader < n && k != leader && slots[leader]) {
        KeyRecord* c = NewRecord(node, slots[leader]->address, slots[leader]->frames);
        c->address.value = k;
        out.Add(c);
      } else if (slots[k] && (leader < 0 || leader == k)) {
        out.Add(NewRecord(node, slots[k]->address, slots[k]->frames));
      }
    }
    for (KeyRecord* r : slots) delete r;
  });
  *list = out;
}

// After SpreadOverKeyGroups this leaves one record per touched group, holding the group's union.
// Without that step, a group whose leader is not listed would lose its frames. Channels outside
// any group stay.
void KeepGroupLeaders(KeyRecordList* list) {
  KeyRecordList kept;
  for (KeyRecord* r : *list) {
    const int leader = LeaderOf(r->node, r->address.value);
    if (leader < 0 || leader == r->address.value)
      kept.Add(r);
    else
      delete r;
  }
  *list = kept;
}

// Gathers each group's union in the leader's slot, then subtracts what a channel has selected
// itself. If channels 0 to 2 are led by 0, and 1 has {10, 20} and 2 has {20}, the result is {10,
// 20} for channel 0, nothing for 1 and {10} for 2.
void ListPartnerKeys(const KeyRecordList& list, KeyRecordList* out) {
  ForEachRun(list, [&](int first, int end) {
    ChannelNode* node = list[first]->node;
    const int n = node->NChannel();
    std::vector<KeyRecord*> slots(n > 0 ? n : 0, nullptr);
    for (int i = first; i < end; ++i) {
      const KeyRecord* r = list[i];
      const int leader = LeaderOf(node, r->address.value);
      if (leader < 0 || leader >= n) continue;
      if (slots[leader]) {
        MergeKeyFrames(slots[leader], r->frames);
      } else {
        slots[leader] = NewRecord(node, r->address, r->frames);
        slots[leader]->address.value = leader;
      }
    }
    // Follows the run in step with i, so the run's records must be ordered by channel; otherwise a
    // channel's own frames would not be subtracted.
    int cursor = first;
    for (int i = 0; i < n; ++i) {
      while (cursor < end && list[cursor]->address.value < i) ++cursor;
      const int leader = LeaderOf(node, i);
      if (leader < 0 || leader >= n || !slots[leader]) continue;
      KeyRecord* c = NewRecord(node, slots[leader]->address, slots[leader]->frames);
      c->address.value = i;
      if (cursor < end && list[cursor]->address.value == i) c->frames = Minus(c->frames, list[cursor]->frames);
      if (c->frames.Count() > 0)
        out->Add(c);
      else
        delete c;
    }
    for (KeyRecord* r : slots) delete r;
  });
}

void ForEachSampledKey(const KeyRecordList& list, int first, int end, const SampledKeyVisit& visit) {
  ChannelNode* node = list[first]->node;
  std::vector<int> cursor(static_cast<size_t>(end - first), 0);
  for (;;) {
    // The record with the earliest frame not yet visited leads, so no pending frame of the run
    // lies before f0.
    int lead = -1;
    for (int i = first; i < end; ++i) {
      const KeyRecord* r = list[i];
      const int c = cursor[static_cast<size_t>(i - first)];
      if (c < r->frames.Count() && (lead < 0 || r->frames[c] < list[lead]->frames[cursor[static_cast<size_t>(lead - first)]]))
        lead = i;
    }
    if (lead < 0) return;
    const KeyRecord* lr = list[lead];
    int k = cursor[static_cast<size_t>(lead - first)];
    const int f0 = lr->frames[k];
    // The range grows along the lead's frames alone: 10, 12, 15, 19 gives 10 to 15, since 19 is
    // not below 15 + 4, and 19 opens the next range. Frames of the other records that fall inside
    // are served by the same fetch.
    int f1 = f0;
    while (k + 1 < lr->frames.Count() && lr->frames[k + 1] < f1 + 4) f1 = lr->frames[++k];
    Tab<ChannelData*> samples;
    node->Fetch(f0, f1, &samples);
    for (int f = f0; f <= f1; ++f) {
      for (int i = first; i < end; ++i) {
        KeyRecord* r = list[i];
        int& c = cursor[static_cast<size_t>(i - first)];
        if (c >= r->frames.Count() || r->frames[c] != f) continue;
        for (const ChannelData* d : samples) {
          if (!d || d->value != r->address.value) continue;
          // Samples are indexed from the curve's first frame: with firstFrame 10, frame 12 is
          // entry 2. A zero status means there is no value, and visit is not called.
          const int at = f - d->firstFrame;
          if (at >= 0 && at < d->values.Count() && d->status[at]) visit(r, c, d->values[at]);
          break;
        }
        // Advances even when nothing was visited; otherwise the same frame would lead again and
        // the outer loop would not end.
        ++c;
      }
    }
    FreeChannelData(&samples);
  }
}

void ReadKeyValues(KeyRecordList* list) {
  for (KeyRecord* r : *list) {
    // The arrays are filled with zeros first because the walk below skips frames without a sampled
    // value.
    r->values.SetCount(r->frames.Count());
    r->types.SetCount(r->frames.Count());
    for (int k = 0; k < r->frames.Count(); ++k) {
      r->values[k] = 0;
      r->types[k] = 0;
    }
  }
  ForEachRun(*list, [&](int first, int end) {
    ForEachSampledKey(*list, first, end, [](KeyRecord* r, int k, double value) {
      r->values[k] = value;
      r->types[k] = r->node->GetKeyType(r->address.value, r->frames[k]);
    });
  });
}

// Goes frame by frame through the whole run instead of channel by channel, so the channels of one
// frame are set together. With channel 0 at {5, 9} and channel 1 at {9}, the order is 0 at 5, 0 at
// 9, 1 at 9.
void WriteKeyValues(const KeyRecordList& list) {
  ForEachRun(list, [&](int first, int end) {
    ChannelNode* node = list[first]->node;
    node->Precalculate();
    std::vector<int> cursor(static_cast<size_t>(end - first), 0);
    for (;;) {
      int lead = -1, leadFrame = 0;
      for (int i = first; i < end; ++i) {
        const int c = cursor[static_cast<size_t>(i - first)];
        if (c < list[i]->frames.Count() && (lead < 0 || list[i]->frames[c] < leadFrame)) {
          lead = i;
          leadFrame = list[i]->frames[c];
        }
      }
      if (lead < 0) break;
      for (int i = first; i < end; ++i) {
        const KeyRecord* r = list[i];
        int& c = cursor[static_cast<size_t>(i - first)];
        if (c >= r->frames.Count() || r->frames[c] != leadFrame) continue;
        // A record whose values were not read writes 0. A missing or negative type leaves the key
        // type as it is; 1 passes true and other types false.
        node->SetValue(r->address.value, leadFrame, c < r->values.Count() ? r->values[c] : 0);
        if (c < r->types.Count() && r->types[c] >= 0) node->SetKeyType(r->address.value, leadFrame, r->types[c] == 1);
        ++c;
      }
    }
    node->Postcalculate();
  });
}

namespace {

// The list's nodes in order, a node equal to the one before left out.
std::vector<ChannelNode*> RunNodes(const KeyRecordList& list) {
  std::vector<ChannelNode*> nodes;
  for (const KeyRecord* r : list)
    if (nodes.empty() || nodes.back() != r->node) nodes.push_back(r->node);
  return nodes;
}

}  // namespace

// All nodes are prepared before the first key goes and finished after the last one. The records
// keep their frames and remain the caller's to free.
void DeleteRecordKeys(const KeyRecordList& list) {
  const std::vector<ChannelNode*> nodes = RunNodes(list);
  for (ChannelNode* n : nodes) n->Precalculate();
  for (const KeyRecord* r : list)
    for (int f : r->frames) r->node->DeleteKey(r->address.value, f);
  for (ChannelNode* n : nodes) n->Postcalculate();
}

// ------------------------------------------------------------ operations

void DeleteSelectedKeys(GreditCore* editor, ChannelNode* root, int whole) {
  KeyRecordList list;
  LoadKeySelections(editor, root, &list);
  if (whole) {
    SpreadOverKeyGroups(&list);
    DeleteRecordKeys(list);
  } else {
    KeyRecordList partners;
    // The order matters: partner values are read while their keys still exist, then the selected
    // keys are deleted, then the partners are written back. Selecting only channel 1 at frame 10
    // in a group of 0 to 2 saves and restores 0 and 2 at frame 10.
    ListPartnerKeys(list, &partners);
    ReadKeyValues(&partners);
    DeleteRecordKeys(list);
    WriteKeyValues(partners);
    FreeKeyRecords(&partners);
  }
  FreeKeyRecords(&list);
  editor->db->ClearKeySelections();
}

void SetSelectedKeysType(GreditCore* editor, ChannelNode* root, int type) {
  KeyRecordList list;
  LoadKeySelections(editor, root, &list);
  const std::vector<ChannelNode*> nodes = RunNodes(list);
  for (ChannelNode* n : nodes) n->Precalculate();
  // Applies to the selected channels as listed, without spreading to their groups.
  for (const KeyRecord* r : list)
    for (int f : r->frames) r->node->SetKeyType(r->address.value, f, type == 1);
  for (ChannelNode* n : nodes) n->Postcalculate();
  FreeKeyRecords(&list);
}

int ExactifySelectedTrackers(GreditCore* editor, ChannelNode* root) {
  KeyRecordList list;
  LoadKeySelections(editor, root, &list);
  // Together these two steps leave one record per group, so a frame selected in several channels
  // of a group is exactified once.
  SpreadOverKeyGroups(&list);
  KeepGroupLeaders(&list);
  int met = 0;
  for (const KeyRecord* r : list) {
    if (!r->node->TestF(kChanExactify)) continue;
    // Counts records, not frames: one group selected at three frames adds 1.
    ++met;
    for (int f : r->frames) r->node->Exactify(f);
  }
  FreeKeyRecords(&list);
  return met;
}

bool KeyValuesText(GreditCore* editor, const KeyRecordList& list, Str* out) {
  QilI* db = editor->db;
  const int uiOffset0 = db->GetShotFrameUIOffset(db->activeShot);
  out->Empty();
  bool fits = true;
  // The length is tested after the append, so on failure out holds the overlong text and should
  // not be shown. Once fits is false, the loops stop and later runs return at once.
  auto appendValue = [&](int frame, int offset, double value) {
    Str part;
    part.Printf("[%d]: %.10lg", frame + offset, value);
    out->Append(part.Text());
    fits = out->Len() <= 128;
    return fits;
  };
  // A node "Cam" with channels x and y reads "Cam/x[12]: 1.5, [13]: 2,   /y[12]: 0", and a tab
  // separates it from the next node.
  ForEachRun(list, [&](int first, int end) {
    if (!fits) return;
    ChannelNode* node = list[first]->node;
    if (first > 0) out->Append("\t");
    Str label;
    node->GetFQName(&label);
    out->Append(label.Text());
    const int shot = node->GetShot();
    // A node without a shot is numbered like the active shot.
    const int offset = shot >= 0 ? db->GetShotFrameUIOffset(shot) : uiOffset0;
    for (int i = first; i < end && fits; ++i) {
      const KeyRecord* r = list[i];
      if (i > first) out->Append(",   ");
      Str name;
      node->ChannelName(r->address.value, &name);
      out->Append("/");
      out->Append(name.Text());
      for (int k = 0; k < r->frames.Count() && fits; ++k) {
        out->Append(k == 0 ? "" : ", ");
        appendValue(r->frames[k], offset, k < r->values.Count() ? r->values[k] : 0);
      }
    }
  });
  return fits;
}

void ShowKeyValuesStatus(GreditCore* editor, const KeyRecordList& list) {
  Str text;
  // An overlong text skips the call, so the status line keeps what it showed before.
  if (KeyValuesText(editor, list, &text)) ErrorLog::ShowStatus(TheErrorLog, text.Text());
}
