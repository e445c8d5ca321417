// The preset tree: WFPreset nodes holding typed values (wfvalue.h) and
// children, named by slash-separated paths (wfppath.h), with links between
// presets. A preset is detached (changes are not recorded) or attached to a
// store: then it is in the store's uid index and every change made through
// the operations below first records an undo record (wfpundo.h) with the
// store (WFPTreeStore::Put). The operations do not refuse changes to locked
// presets; callers test IsLocked.
#pragma once

#include <cstdint>

#include "core/base/str.h"
#include "core/base/tab.h"
#include "prefs/wfppath.h"
#include "prefs/wfvalue.h"

class IUndo;
class WFPreset;
struct POINT;

// The part of the preset store that the tree itself uses: the uid index of
// every attached preset and the recording of undo records. WFPStore
// (wfpstore.h) derives from it and supplies the transaction side (Put). The
// index is kept here so that attaching, detaching and link resolution need
// nothing else of the store.
class WFPTreeStore {
public:
  virtual ~WFPTreeStore() = default;

  // Takes ownership of a record of a change just made to an attached preset
  // (the record is built before the change). In no-undo mode it deletes the
  // record at once (with whatever the record keeps); otherwise a store
  // transaction must be open ("holding") and the record joins it.
  virtual void Put(IUndo* record) = 0;

  // Inserts an attached preset into `preset` at its sorted position. A uid
  // already present is first replaced by a fresh time stamp; a second
  // collision is an internal error.
  void RegisterPreset(WFPreset* p);
  // Removes it again (bisection by uid); nothing when it is not there.
  void UnregisterPreset(WFPreset* p);
  // Bisection of `preset`; null when absent.
  WFPreset* FindByUid(int64_t uid) const;

  // Every attached preset (the store root included), ascending uid, no two
  // with the same uid.
  Tab<WFPreset*> preset;

private:
  // Index of `uid` in `preset`, or -1 with *insertAt the sorted position.
  int Bisect(int64_t uid, int* insertAt) const;
};

class WFPreset {
public:
  // A detached, empty preset with a fresh uid.
  WFPreset();
  // The same with the given uid (a fresh one when 0), attached to `store`
  // when it is not null. The preset file reader uses it.
  static WFPreset* WFPresetAttached(WFPTreeStore* store, int64_t uid);
  // Only a detached preset without a parent may be destroyed ("!parent",
  // "!store"). Destroys values (last first), children and the link copy.
  ~WFPreset();
  WFPreset(const WFPreset&) = delete;
  WFPreset& operator=(const WFPreset&) = delete;

  // Attachment. With a store on a detached preset: registers it; with null
  // on an attached one: unregisters it; otherwise leaves it. Then recurses
  // into the children (never into the link copy).
  void SetStore(WFPTreeStore* newStore);
  bool IsAttached() const { return store != nullptr; }

  // Attribute setters; each records its undo record first when attached.
  void SetName(const char* text);
  void SetType(const char* text);
  void SetDescription(const char* text);
  int SetLocked(int flag);  // returns the old flag
  // With a target: link to its uid, full name and type; null clears the link.
  void SetLink(WFPreset* target);
  void SetLinkData(int64_t newLinkID, const char* newPathName, const char* newPresetType);

  // Children (indices from 0). InsertChild: a negative index appends; the kid
  // must be detached and without a parent ("kid").
  void InsertChild(WFPreset* kid, int index);
  // An index outside the children does nothing. On an attached preset the
  // child goes to the undo record; on a detached one it is destroyed.
  void DeleteChild(int index);
  void RemoveChildPtr(WFPreset* kid);
  // The old child goes to the undo record (attached) or is destroyed.
  void ReplaceChild(int index, WFPreset* kid);
  // `to` counts in the list before the move: the child lands before the
  // child that was at `to` (the count puts it last).
  void MoveChild(int from, int to);
  // Unless `append`, deletes every child first; then appends Copy(mode) of
  // each child of `source`.
  void CopyChildrenFrom(WFPreset* source, int mode, int append);
  // Replaces every child whose link resolves by a mode-2 copy of its target;
  // nothing when this preset is locked.
  void MakeSelfContained();

  // Child queries.
  int IndexOfChild(const WFPreset* kid) const;           // -1 when absent
  int FindChildIndexByName(const char* childName) const;  // first match
  int FindChildIndexByType(const char* childType) const;  // last match
  WFPreset* FindChildByType(const char* childType) const; // last match
  // Appends, parent before children, every preset of the subtree (this one
  // included) of that type.
  void CollectOfType(const char* wanted, Tab<WFPreset*>& out);
  int ChildCount() const { return children.Count(); }
  WFPreset* Child(int i) const { return children[i]; }

  // The lock test: this preset's flag, or any ancestor's below the store root
  // (the root's own flag counts only when asked about the root itself). A
  // detached tree's topmost preset counts too.
  int IsLocked() const;
  // The number of the source the (attached) preset belongs to; 0 for the
  // store root; -1 beyond 100 levels or outside a store.
  int SourceIndex() const;
  // Whether the preset manager must refuse to delete or cut it.
  int IsProtected() const;
  // "/" then the escaped names from just below the store root (or from the
  // topmost preset of a detached tree) down to this one. Null gives "/".
  static void GetFullName(const WFPreset* p, Str* out);
  void GetFullName(Str* out) const { GetFullName(this, out); }

  // Values (first of a name wins). The preset takes ownership of values
  // given to it ("val").
  int FindValue(const char* valueName) const;  // -1 when none
  void AppendValue(WFValue* val);
  void InsertValue(int index, WFValue* val);  // "vidx >= 0"
  void ReplaceValue(int index, WFValue* val); // "vidx >= 0 && vidx < value.Count()"
  // Replaces the first value of the same name in place, or appends.
  void PutValue(WFValue* val);
  void DeleteValue(int index);
  int ValueCount() const { return values.Count(); }
  WFValue* Value(int i) const { return values[i]; }
  WFValue* FindValuePtr(const char* valueName) const;  // null when none

  // Typed access. 1 when a value of that name exists and has the asked type
  // (for GetInt: a whole dbl); otherwise 0 with `out` untouched. A value of
  // another type (a hand-edited file) counts as absent.
  int GetInt(const char* valueName, int* out) const;
  int GetI64(const char* valueName, int64_t* out) const;
  int GetStr(const char* valueName, Str* out) const;
  int GetPnt(const char* valueName, POINT* out) const;
  void PutInt(const char* valueName, int v, const char* tip);
  void PutI64(const char* valueName, int64_t v, const char* tip);
  void PutStr(const char* valueName, const char* text, const char* tip);

  // A new detached preset (fresh uid): name, type, description, link fields
  // and value copies. Mode 0: no children; 1: children copied in mode 1;
  // 2: first follow this preset's link while it resolves (a cycle or a link
  // resolving to itself stops the walk), then as mode 1. Flags and the link
  // copy are not copied.
  WFPreset* Copy(int mode);
  // A new detached link to `target` with its name, type and description.
  static WFPreset* NewLinkTo(WFPreset* target);
  // The preset this link stands for (never itself), or null.
  WFPreset* ResolveLink() const;
  // 2: same uid or same type and full name; 1: same type and the old name;
  // 0 otherwise.
  int LinkMatches(const WFPreset* candidate) const;
  bool IsLink() const { return linkID != 0; }

  // Fields, in order.
  WFPTreeStore* store = nullptr;
  WFPreset* parent = nullptr;
  int64_t uid = 0;
  Str name;
  Str type;
  Str description;
  Tab<WFValue*> values;      // owned
  Tab<WFPreset*> children;   // owned
  int isStoreRoot = 0;
  int locked = 0;
  int64_t linkID = 0;
  Str linkPathName;
  Str linkPresetType;
  WFPreset* linkCopy = nullptr;  // owned, detached, never attached

private:
  void Record(IUndo* record);  // hands a record to the store when attached
  void TakeValueOut(int index);
};

// The nearest integer under the current rounding mode (ties to even).
double NearInt(double d);
