/*
 * Maintains a tree of presets, each owning its values and child presets, and keeps every preset
 * attached to a store in that store's uid-sorted index. An edit on an attached preset first hands
 * an undo record to the store; on a detached one it takes effect at once and removed objects are
 * destroyed. Children follow their parent in and out of the store, so attaching or detaching a
 * subtree updates the index for all of it. Links are saved as uid, path and type, and are resolved
 * through the index first, then by comparing paths and names.
 */
#include "prefs/wfpreset.h"

#include <cmath>
#include <climits>
#include <cstring>

#include "core/base/assert.h"
#include "core/base/win32.h"
#include "prefs/wfpundo.h"
#include "scene/types/uid.h"

// Under the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
double NearInt(double d) { return std::nearbyint(d); }

// ---- the uid index ----

int WFPTreeStore::Bisect(int64_t uid, int* insertAt) const {
  // The list is ascending by uid. With uids 10, 20, 30 a search for 25 moves lo to 2, then hi to
  // 2, and reports insertion position 2. insertAt is written only on a miss.
  int lo = 0, hi = preset.Count();
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    int64_t u = preset[mid]->uid;
    if (u == uid) return mid;
    if (u < uid) lo = mid + 1;
    else hi = mid;
  }
  if (insertAt) *insertAt = lo;
  return -1;
}

// On a clash the newcomer gets a new uid, so the preset already in the index keeps its own and
// links to it stay valid. A preset's uid can therefore change when it is attached.
void WFPTreeStore::RegisterPreset(WFPreset* p) {
  int at;
  if (Bisect(p->uid, &at) >= 0) {
    p->uid = CurrentTimeStamp();
    // Time stamps strictly increase, so a fresh one is never taken.
    QM_ASSERT(Bisect(p->uid, &at) < 0);
  }
  preset.InsertAt(at, p);
}

void WFPTreeStore::UnregisterPreset(WFPreset* p) {
  int i = Bisect(p->uid, nullptr);
  // The pointer test keeps a different preset that holds the same uid from being removed.
  if (i >= 0 && preset[i] == p) preset.RemoveAt(i);
}

WFPreset* WFPTreeStore::FindByUid(int64_t uid) const {
  int i = Bisect(uid, nullptr);
  return i >= 0 ? preset[i] : nullptr;
}

// ---- construction ----

WFPreset::WFPreset() : uid(CurrentTimeStamp()) {}

WFPreset* WFPreset::WFPresetAttached(WFPTreeStore* s, int64_t withUid) {
  WFPreset* p = new WFPreset;
  // Set before SetStore, because the index is sorted by uid and a later change would break its
  // order. Zero keeps the fresh time stamp.
  if (withUid != 0) p->uid = withUid;
  if (s) p->SetStore(s);
  return p;
}

WFPreset::~WFPreset() {
  QM_ASSERT(!parent);
  QM_ASSERT(!store);
  for (int i = values.Count() - 1; i >= 0; --i) delete values[i];
  for (WFPreset* kid : children) {
    // The child's own destructor asserts that it has no parent.
    kid->parent = nullptr;
    delete kid;
  }
  delete linkCopy;
}

// Goes from detached to attached or back. A preset that already has a store stays in it when given
// another, so detach it first.
void WFPreset::SetStore(WFPTreeStore* newStore) {
  if (newStore && !store) {
    store = newStore;
    newStore->RegisterPreset(this);
  } else if (!newStore && store) {
    store->UnregisterPreset(this);
    store = nullptr;
  }
  for (WFPreset* kid : children) kid->SetStore(newStore);
}

// Takes ownership of the record: the store receives it, or it is destroyed here.
void WFPreset::Record(IUndo* record) {
  if (store) store->Put(record);
  else delete record;
}

// ---- attributes ----

void WFPreset::SetName(const char* text) {
  // The record must be made before the assignment, while the old name is still there to be kept.
  // The other attribute setters follow the same order.
  if (store) Record(new WFPUndoName(this, name));
  name = text;
}

void WFPreset::SetType(const char* text) {
  if (store) Record(new WFPUndoType(this, type));
  type = text;
}

void WFPreset::SetDescription(const char* text) {
  if (store) Record(new WFPUndoDescription(this, description));
  description = text;
}

int WFPreset::SetLocked(int flag) {
  int old = locked;
  if (store) Record(new WFPUndoLocked(this, old));
  locked = flag;
  return old;
}

void WFPreset::SetLink(WFPreset* target) {
  if (store) Record(new WFPUndoLink(this));
  if (target) {
    // All three are kept so that ResolveLink can still find the target by path and type when no
    // preset has this uid. The path is a snapshot; renaming the target later does not update it.
    linkID = target->uid;
    GetFullName(target, &linkPathName);
    linkPresetType = target->type;
  } else {
    linkID = 0;
    linkPathName.Empty();
    linkPresetType.Empty();
  }
}

void WFPreset::SetLinkData(int64_t newLinkID, const char* newPathName, const char* newPresetType) {
  if (store) Record(new WFPUndoLink(this));
  linkID = newLinkID;
  linkPathName = newPathName;
  linkPresetType = newPresetType;
}

// ---- children ----

void WFPreset::InsertChild(WFPreset* kid, int index) {
  QM_ASSERT(kid);
  QM_ASSERT(!kid->parent && !kid->store);
  if (index < 0) index = children.Count();
  if (store) Record(new WFPUndoAddChild(this, index));
  children.InsertAt(index, kid);
  kid->parent = this;
  kid->SetStore(store);
}

// An index out of range is ignored. The child is fully detached before it goes to the undo record,
// or is destroyed when there is no store.
void WFPreset::DeleteChild(int index) {
  if (index < 0 || index >= children.Count()) return;
  WFPreset* kid = children[index];
  kid->parent = nullptr;
  kid->SetStore(nullptr);
  children.RemoveAt(index);
  if (store) Record(new WFPUndoRemoveChild(this, index, kid));
  else delete kid;
}

void WFPreset::RemoveChildPtr(WFPreset* kid) {
  int i = IndexOfChild(kid);
  if (i >= 0) DeleteChild(i);
}

void WFPreset::ReplaceChild(int idxFrom, WFPreset* kid) {
  QM_ASSERT(idxFrom >= 0);
  QM_ASSERT(kid);
  WFPreset* old = children[idxFrom];
  old->parent = nullptr;
  old->SetStore(nullptr);
  if (store) Record(new WFPUndoReplaceChild(this, idxFrom, old));
  else delete old;
  children[idxFrom] = kid;
  kid->parent = this;
  kid->SetStore(store);
}

void WFPreset::MoveChild(int from, int to) {
  WFPreset* kid = children[from];  // checks `from`
  if (from == to) return;
  if (store) Record(new WFPUndoMoveChild(this, from, to));
  // `to` names a gap in the list as it was before the move. Moving 0 to 2 in A, B, C inserts A
  // before C and then drops the first A, giving B, A, C; so A ends at index 1, and `to` equal to
  // the count moves to the end. Moving backwards, the child lands exactly at `to`.
  if (from < to) {
    children.InsertAt(to, kid);
    children.RemoveAt(from);
  } else {
    children.RemoveAt(from);
    children.InsertAt(to, kid);
  }
}

void WFPreset::CopyChildrenFrom(WFPreset* source, int mode, int append) {
  if (!append)
    for (int i = children.Count() - 1; i >= 0; --i) DeleteChild(i);
  if (!source || source == this) return;
  int n = source->children.Count();
  for (int i = 0; i < n; ++i) InsertChild(source->children[i]->Copy(mode), -1);
}

// Swaps each direct child that is a resolvable link for a copy of its final target; links that
// cannot be resolved stay. Links deeper down are kept, since Copy follows them only at the top
// level.
void WFPreset::MakeSelfContained() {
  if (IsLocked()) return;
  for (int i = 0; i < children.Count(); ++i) {
    WFPreset* target = children[i]->ResolveLink();
    if (target) ReplaceChild(i, target->Copy(2));
  }
}

int WFPreset::IndexOfChild(const WFPreset* kid) const {
  for (int i = 0; i < children.Count(); ++i)
    if (children[i] == kid) return i;
  return -1;
}

int WFPreset::FindChildIndexByName(const char* childName) const {
  if (!childName) return -1;
  for (int i = 0; i < children.Count(); ++i)
    if (children[i]->name == childName) return i;
  return -1;
}

int WFPreset::FindChildIndexByType(const char* childType) const {
  if (!childType) return -1;
  // Searches from the end, so the last child of a type wins, whereas the search by name returns
  // the first match.
  for (int i = children.Count() - 1; i >= 0; --i)
    if (children[i]->type == childType) return i;
  return -1;
}

WFPreset* WFPreset::FindChildByType(const char* childType) const {
  int i = FindChildIndexByType(childType);
  return i >= 0 ? children[i] : nullptr;
}

void WFPreset::CollectOfType(const char* wanted, Tab<WFPreset*>& out) {
  if (wanted && type == wanted) out.Add(this);
  for (WFPreset* kid : children) kid->CollectOfType(wanted, out);
}

// ---- lock, source, protection, names ----

int WFPreset::IsLocked() const {
  if (isStoreRoot) return locked;
  for (const WFPreset* p = this; p && !p->isStoreRoot; p = p->parent)
    if (p->locked) return 1;
  return 0;
}

int WFPreset::SourceIndex() const {
  if (isStoreRoot) return 0;
  const WFPreset* p = this;
  int levels = 0;
  // Climbs to the ancestor directly below the store root; its position there is the source index.
  // The level limit ends the climb on a damaged, circular parent chain.
  while (p->parent && !p->parent->isStoreRoot) {
    p = p->parent;
    if (++levels > 100) return -1;
  }
  if (!p->parent) return -1;  // not inside a store tree
  return p->parent->IndexOfChild(p);
}

int WFPreset::IsProtected() const {
  if (isStoreRoot) return 1;
  int source = SourceIndex();
  if (source < 0 || source > 3) return 0;
  // The path from the source down to this preset.
  Tab<const WFPreset*> path;
  for (const WFPreset* p = this; p && !p->isStoreRoot; p = p->parent) path.Add(p);
  int n = path.Count();
  // The path was gathered from the bottom up, so this reverses it: for source, "Current",
  // "Preferences", group, n is 4 and at(2) is "Preferences", which makes the group protected.
  auto at = [&](int i) { return path[n - 1 - i]; };  // 0: the source
  if (n == 1) return 1;
  const WFPreset* current = at(1);
  if (!(current->name == "Current") || !(current->type == "CompletePreset")) return 0;
  if (n <= 3) return 1;  // "Current" itself or one of its children
  return at(2)->type == "Preferences" ? 1 : 0;
}

void WFPreset::GetFullName(const WFPreset* p, Str* out) {
  WFPPath path;
  path.absolute = 1;
  Tab<const WFPreset*> chain;
  for (; p && !p->isStoreRoot; p = p->parent) chain.Add(p);
  for (int i = chain.Count() - 1; i >= 0; --i) path.Push(chain[i]->name);
  path.ToString(out);
}

// ---- values ----

int WFPreset::FindValue(const char* valueName) const {
  if (!valueName) return -1;
  for (int i = 0; i < values.Count(); ++i)
    if (values[i]->name && std::strcmp(values[i]->name, valueName) == 0) return i;
  return -1;
}

WFValue* WFPreset::FindValuePtr(const char* valueName) const {
  int i = FindValue(valueName);
  return i >= 0 ? values[i] : nullptr;
}

void WFPreset::AppendValue(WFValue* val) {
  QM_ASSERT(val);
  if (store) Record(new WFPUndoAddValue(this, values.Count()));
  values.Add(val);
}

void WFPreset::InsertValue(int vidx, WFValue* val) {
  QM_ASSERT(val);
  QM_ASSERT(vidx >= 0);
  QM_ASSERT(vidx <= values.Count());
  if (store) Record(new WFPUndoAddValue(this, vidx));
  values.InsertAt(vidx, val);
}

// Recorded as a removal followed by an insertion. Replacing the last of three values leaves two,
// and inserting at index 2 is still within the bounds InsertValue accepts.
void WFPreset::ReplaceValue(int vidx, WFValue* val) {
  const Tab<WFValue*>& value = values;
  QM_ASSERT(val);
  QM_ASSERT(vidx >= 0 && vidx < value.Count());
  DeleteValue(vidx);
  InsertValue(vidx, val);
}

// Takes ownership and keeps the position of an existing value of that name. `val` must be a new
// object, as the one it replaces may be destroyed before the insertion.
void WFPreset::PutValue(WFValue* val) {
  QM_ASSERT(val);
  int i = FindValue(val->name);
  if (i < 0) {
    AppendValue(val);
    return;
  }
  DeleteValue(i);
  InsertValue(i, val);
}

void WFPreset::DeleteValue(int index) {
  WFValue* v = values[index];
  values.RemoveAt(index);
  if (store) Record(new WFPUndoDeleteValue(this, index, v));
  else delete v;
}

// Values of another type can come from hand-edited files and other users'
// libraries, so a mismatch reads as absent instead of failing an assertion.
int WFPreset::GetInt(const char* valueName, int* out) const {
  const WFValue* d = FindValuePtr(valueName);
  if (!d || d->valuetype != WFVT_dbl) return 0;
  // 2.5 is rejected rather than rounded. As with the other typed getters here, `out` is left
  // untouched when 0 is returned.
  if (!(d->dval == NearInt(d->dval))) return 0;  // not whole, or NaN
  if (d->dval < INT_MIN || d->dval > INT_MAX) return 0;
  *out = static_cast<int>(d->dval);
  return 1;
}

int WFPreset::GetI64(const char* valueName, int64_t* out) const {
  const WFValue* d = FindValuePtr(valueName);
  if (!d || d->valuetype != WFVT_i64) return 0;
  *out = d->ival;
  return 1;
}

int WFPreset::GetStr(const char* valueName, Str* out) const {
  const WFValue* d = FindValuePtr(valueName);
  if (!d || d->valuetype != WFVT_str) return 0;
  out->Set(d->Text());
  return 1;
}

int WFPreset::GetPnt(const char* valueName, POINT* out) const {
  const WFValue* d = FindValuePtr(valueName);
  if (!d || d->valuetype != WFVT_pnt || !d->data) return 0;
  const double* a = d->Array();
  // Fractions are rounded here, unlike in GetInt: 10.6 becomes 11.
  double x = NearInt(a[0]), y = NearInt(a[1]);
  // Out-of-range or NaN coordinates cannot be a window position.
  if (!(x >= INT_MIN && x <= INT_MAX && y >= INT_MIN && y <= INT_MAX)) return 0;
  out->x = static_cast<LONG>(x);
  out->y = static_cast<LONG>(y);
  return 1;
}

// A double holds every 32-bit integer exactly, so GetInt reads the same number back.
void WFPreset::PutInt(const char* valueName, int v, const char* tip) {
  PutValue(WFValue::NewDbl(valueName, v, tip));
}

void WFPreset::PutI64(const char* valueName, int64_t v, const char* tip) {
  PutValue(WFValue::NewI64(valueName, v, tip));
}

void WFPreset::PutStr(const char* valueName, const char* text, const char* tip) {
  PutValue(WFValue::NewStr(valueName, text, tip));
}

// ---- copies and links ----

WFPreset* WFPreset::Copy(int mode) {
  const WFPreset* src = this;
  if (mode == 2) {
    // Follow the link chain, but stop at a cycle or a link that resolves to
    // itself, which would otherwise loop for ever.
    Tab<const WFPreset*> seen;
    seen.Add(src);
    while (src->linkID) {
      const WFPreset* t = src->ResolveLink();
      if (!t) break;
      bool looped = false;
      for (const WFPreset* s : seen) looped = looped || s == t;
      if (looped) break;
      seen.Add(t);
      src = t;
    }
  }
  WFPreset* c = new WFPreset;
  c->name = src->name;
  c->type = src->type;
  c->description = src->description;
  c->linkID = src->linkID;
  c->linkPathName = src->linkPathName;
  c->linkPresetType = src->linkPresetType;
  for (const WFValue* v : src->values) c->values.Add(WFValue::Clone(*v));
  if (mode != 0)
    for (WFPreset* kid : src->children) c->InsertChild(kid->Copy(1), -1);
  return c;
}

WFPreset* WFPreset::NewLinkTo(WFPreset* target) {
  WFPreset* p = new WFPreset;
  if (target) {
    p->name = target->name;
    p->type = target->type;
    p->description = target->description;
  }
  p->SetLink(target);
  return p;
}

// Needs a store. The uid decides when it is in the index; otherwise a full path match wins at
// once, and a match on type and last name counts only if exactly one preset has it, since two
// would be ambiguous.
WFPreset* WFPreset::ResolveLink() const {
  if (!store || linkID == 0) return nullptr;
  // A link never stands for itself: a dangling link carries its target's
  // name and type, so it would otherwise match its own old path.
  if (WFPreset* p = store->FindByUid(linkID)) return p != this ? p : nullptr;
  WFPreset* partial = nullptr;
  int partials = 0;
  for (WFPreset* candidate : store->preset) {
    if (candidate == this) continue;
    int score = LinkMatches(candidate);
    if (score == 2) return candidate;
    if (score == 1) {
      partial = candidate;
      ++partials;
    }
  }
  return partials == 1 ? partial : nullptr;
}

// Returns 2 for the same uid, or the same type and full path; 1 for the same type and last path
// name only; 0 otherwise. The uid is tested first, so it holds even if the target's type has
// changed.
int WFPreset::LinkMatches(const WFPreset* candidate) const {
  if (!candidate) return 0;
  if (candidate->uid == linkID) return 2;
  if (!(candidate->type == linkPresetType.Text())) return 0;
  Str full;
  GetFullName(candidate, &full);
  if (full == linkPathName.Text()) return 2;
  WFPPath path;
  path.Parse(linkPathName);
  const char* last = path.Count() ? path[path.Count() - 1] : "";
  return candidate->name == last ? 1 : 0;
}
