// The hierarchy tree: the whole scene as one flat list of rows in display
// order, nesting given by depth alone. Cameras come first, each with the
// roto splines of its shot, its meshes, flexes, "Trackers" group and moving
// objects (GeoH children under their parents), then the meshes and flexes of
// no object, the helpers and the lights; each group sorted by name.
//
// The list is rebuilt from the scene whenever it is drawn or hit-tested, so
// a row never outlives the next rebuild; commands that need a row across a
// change take a copy (CopyFrom). The expanded state of each item lives in
// the scene as the scratch value 'hvxp' (0 or missing expanded, 1 collapsed).
// Row operations write through the scene's undoable setters and so belong to
// the caller's open hold. Main thread only.
#pragma once

#include <cstdint>

#include "core/base/str.h"
#include "core/base/tab.h"
#include "scene/objaxs.h"

class QilI;
class Thing;

constexpr int32_t kHierExpandScratch = 0x68767870;  // 'hvxp'
// Object rows are nested at depths 0 to kHierMaxDepth - 1; GeoH walks stop
// there, so a cycle in a damaged file ends instead of recursing for ever.
constexpr int kHierMaxDepth = kGeoHMaxDepth;

// Capability bits of a row (HierNode::GetFlags).
enum : int {
  kHierExpandBox = 1,
  kHierVisibility = 2,
  kHierColor = 4,
  kHierLock = 8,
  kHierRename = 16,
  kHierExport = 32,
};

struct HierNode {
  // A root (no item, index -1) or a row owning `item`.
  HierNode(QilI* scene, Thing* item, HierNode* owner, int index, int depth);
  ~HierNode();
  HierNode(const HierNode&) = delete;
  HierNode& operator=(const HierNode&) = delete;

  bool IsRoot() const { return item == nullptr; }
  int Kind() const;  // 0 for the root
  // Frees every row of a root.
  void ClearRows();

  bool IsExpanded() const;
  void SetExpanded(bool expanded);
  int GetFlags() const;
  bool IsSelected() const;
  void SetSelected(bool on);
  bool IsLocked() const;
  // `hierarchy`: a moving object locks its whole GeoH subtree.
  void SetLocked(bool on, bool hierarchy);
  void ApplyVisibility(bool shown, bool hierarchy);
  // The row's text; `annotate` adds the solver mode of objects and the
  // state and owner of splines (the floating window, not the panel).
  void GetText(Str* out, bool annotate) const;
  // The row of a root whose item is the same as `item`, or null.
  static HierNode* Find(HierNode* root, Thing* item);
  // A new row with a clone of the item and the same index, depth and
  // children (no owner, no rows); the caller deletes it.
  HierNode* CopyFrom() const;

  QilI* scene;
  Thing* item;  // owned; null for the root
  HierNode* owner;
  Tab<HierNode*> rows;  // the root's list, owned
  int index;
  int depth;
  int children = 0;
};

// The current selection item (GetSelectionThing), also for a selected flex,
// which the selection model stores but does not make; null for none. The
// caller frees it.
Thing* HierSelectionThing(QilI* scene);

// Rebuilds the root's list from the scene; answers the row count.
int BuildHierTree(QilI* scene, HierNode* root);
// The rows the whole tree has with the current expanded states, counted
// without building it (the scroll extent).
int CountHierRows(QilI* scene);
// Rows an object contributes, itself included.
int CountHierObjectRows(QilI* scene, int object);
// Name order: bytes compared after upper-casing ASCII letters, each taken as
// a signed 8-bit value, so bytes of 0x80 and above sort first.
int CompareThingNames(Thing* a, Thing* b);
int CompareHierNames(const char* a, const char* b);
// A tracker's shown name: the first "Tracker" of a name of 7 or more
// characters becomes "#".
void ShortTrackerName(const char* name, Str* out);

// The GeoH children (field 106) of `object` that exist, as object rows.
void HierGeoHChildren(QilI* scene, int object, Tab<int>* out);