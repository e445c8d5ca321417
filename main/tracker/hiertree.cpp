// The hierarchy tree: see hiertree.h.
#include "tracker/hiertree.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "curves/access/flexthing.h"
#include "mesh/data/meshsel.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/ruid.h"
#include "scene/selection.h"
#include "scene/things.h"
#include "tracker/hieritems.h"

namespace {

// The fallback stands before the path so that `a2` can default to -1, which ends a two-index path
// such as a field of A_SCENE.
int IntOr(QilI* s, int fallback, int a0, int a1, int a2 = -1) {
  return s->GetSafeType(a0, a1, a2) == DT_INT ? s->GetInt(a0, a1, a2) : fallback;
}

int Rows(QilI* s, int table) { return s->GetSafeCount(table); }
bool ValidRow(QilI* s, int table, int row) { return row >= 0 && row < Rows(s, table); }
// A camera is a row that hosts itself: row 3 with Host 3 is one, row 5 with Host 3 is an object
// hosted by it. A missing Host reads as -1, which equals no valid row.
bool IsCamera(QilI* s, int o) { return IntOr(s, -1, A_OBJ, o, ObjF::Host) == o; }
int SolverMode(QilI* s, int o) { return IntOr(s, 0, A_OBJ, o, ObjF::SolverMode); }
constexpr int kGeoHMode = 10;

// Rows of a list of unique ids (DT_LONG) looked up in `table`.
void RowsOfIds(QilI* s, int a0, int a1, int a2, int table, int idField, Tab<int>* out) {
  out->Clear();
  if (s->GetSafeType(a0, a1, a2) != DT_LIS) return;
  for (int i = 0, n = s->GetCount(a0, a1, a2); i < n; ++i) {
    // Starting from 0 makes a read that stores nothing count as no id, and 0 is not looked up. Ids
    // that match no row are dropped, so the result can be shorter than the list.
    int64_t id = 0;
    s->Get(DT_LONG, &id, 8, a0, a1, a2, i);
    int r = id ? FindRowByRuid(s, id, table, idField) : -1;
    if (r >= 0) out->Add(r);
  }
}

// The node whose scratch value keeps an item's expanded state: a table or
// list of the item's own, three path indexes (-1 ends).
bool ExpandNode(QilI* s, int kind, int code, int p[3]) {
  // For most kinds the code is the row itself. Light and flex codes pack the row with other bits,
  // so those cases replace this with CodeRow.
  p[1] = code;
  p[2] = -1;
  switch (kind) {
    case KIND_TRACKER: p[0] = A_TRACKER; break;
    case KIND_EXTRA: p[0] = A_HELPER; break;
    case KIND_MESH: p[0] = A_MESH; break;
    case KIND_CAMERA: case KIND_OBJECT: p[0] = A_OBJ; break;
    case KIND_LIGHT: p[0] = A_LIGHT; p[1] = CodeRow(code); break;
    case KIND_FLEX: p[0] = A_FLEX; p[1] = CodeRow(code); break;
    case KIND_SPLINE: p[0] = A_SPLINE; break;
    case KIND_HIER_TRACKERS: p[0] = A_OBJ; p[2] = ObjF::Trackers; break;
    // The camera's seed path: a list of the camera's own, neither its row
    // nor a spline's.
    case KIND_HIER_SPLINES: p[0] = A_OBJ; p[2] = ObjF::SeedPath; break;
    default: return false;
  }
  // The row is checked before the type, and only a table node or a list is accepted as a place for
  // the scratch value. On false the contents of `p` must not be used.
  if (!ValidRow(s, p[0], p[1])) return false;
  int ty = s->GetSafeType(p[0], p[1], p[2]);
  return ty == DT_NOD || ty == DT_LIS;
}

bool ExpandedAt(QilI* s, int kind, int code) {
  int p[3];
  // An item with no place to keep the state counts as expanded, so its children are still listed.
  if (!ExpandNode(s, kind, code, p)) return true;
  return s->GetScratchInt(kHierExpandScratch, p[0], p[1], p[2]) == 0;
}

// Items sorted by name, names read once.
class NamedItems {
 public:
  // Frees the items that were not taken; Take leaves null behind, which delete ignores.
  ~NamedItems() {
    for (auto& e : items) delete e.second;
  }
  void Add(Thing* item) {
    Str name;
    item->GetName(name);
    items.emplace_back(std::string(name.Text()), item);
  }
  void Sort() {
    // Names that differ only in the case of ASCII letters compare equal, and the stable sort
    // leaves such items in the order they were added, so repeated builds agree.
    std::stable_sort(items.begin(), items.end(), [](const Entry& a, const Entry& b) {
      return CompareHierNames(a.first.c_str(), b.first.c_str()) < 0;
    });
  }
  int Count() const { return static_cast<int>(items.size()); }
  // Hands the item over to the caller.
  Thing* Take(int i) { return std::exchange(items[i].second, nullptr); }
  // Answers -1 once the item has been taken, so the code must be read before Take.
  int Code(int i) const { return items[i].second ? items[i].second->GetCode() : -1; }

 private:
  using Entry = std::pair<std::string, Thing*>;
  std::vector<Entry> items;
};

// One walk serves building and counting, so the scroll extent always counts
// exactly the rows the build adds. Without a root it only counts.
struct Walker {
  QilI* s;
  HierNode* root;  // null: count only
  int count = 0;
  std::vector<char> seen;  // objects already placed: each at most once

  // `seen` has one entry per object row and is indexed unchecked, so Object may only be given
  // valid rows.
  explicit Walker(QilI* scene, HierNode* r) : s(scene), root(r), seen(Rows(scene, A_OBJ), 0) {}

  HierNode* Add(Thing* item, int depth) {
    // Counted before the root is looked at, so both uses of the walk reach the same number.
    ++count;
    if (!root) {
      // Add owns the item in either case: a row takes it over, and a counting walk frees it at
      // once. The null answer is why callers test the row before setting its children.
      delete item;
      return nullptr;
    }
    // The list's length before the append is the new row's index.
    auto* row = new HierNode(s, item, root, root->rows.Count(), depth);
    root->rows.Add(row);
    return row;
  }

  void AddSorted(NamedItems& items, int depth) {
    items.Sort();
    for (int i = 0; i < items.Count(); ++i) Add(items.Take(i), depth);
  }

  void Object(int o, int d) {
    // `seen` is marked before the children are visited, so an object that is its own descendant,
    // or is listed under two parents, is placed only at the first visit.
    if (d >= kHierMaxDepth || seen[o]) return;
    seen[o] = 1;
    HierNode* row = Add(new ObjThing(s, o), d);
    const bool expanded = ExpandedAt(s, IsCamera(s, o) ? KIND_CAMERA : KIND_OBJECT, o);
    // The children are counted even when the object is collapsed, since the expand box depends on
    // the number. The helpers below add rows only when `expanded` is true, but answer the count
    // either way.
    int children = 0;
    if (IsCamera(s, o)) children += Splines(o, d, expanded);
    children += Meshes(o, d, expanded);
    children += Flexes(o, d, expanded);
    children += Trackers(o, d, expanded);
    children += ChildObjects(o, d, expanded);
    if (row) row->children = children;
  }

  int Splines(int cam, int d, bool expanded) {
    int shot = IntOr(s, -1, A_OBJ, cam, ObjF::Shot);
    // A shot whose roto covers the full frame lists no splines and adds nothing to the camera's
    // child count.
    if (!ValidRow(s, A_SHOT, shot) || s->IsShotRotoFullFrame(shot)) return 0;
    Tab<int> list;
    HierSplineMembers(s, cam, &list);
    const int n = list.Count();
    // Up to three splines stand directly under the camera; from four on they go under a group row.
    // With 3 the rows are at d + 1 and the answer is 3; with 4 there is one group at d + 1, its
    // splines at d + 2, and the answer is 1. The return below must use the same limit.
    if (expanded && n > 3) {
      HierNode* group = Add(new HierSplinesThing(s, cam), d + 1);
      if (group) group->children = n;
      if (ExpandedAt(s, KIND_HIER_SPLINES, cam))
        for (int i = n - 1; i >= 0; --i) Add(new SplineThing(s, list[i]), d + 2);
    } else if (expanded) {
      // Splines run from the end of the shot's list to its start and are not sorted by name, so
      // the last in the list is the top row.
      for (int i = n - 1; i >= 0; --i) Add(new SplineThing(s, list[i]), d + 1);
    }
    return n < 4 ? n : 1;
  }

  int Meshes(int o, int d, bool expanded) {
    Tab<int> rows;
    RowsOfIds(s, A_OBJ, o, ObjF::GeoHMeshes, A_MESH, MeshF::UniqueId, &rows);
    if (expanded) {
      NamedItems items;
      for (int i = 0; i < rows.Count(); ++i) items.Add(new MeshThing(s, rows[i]));
      AddSorted(items, d + 1);
    }
    return rows.Count();
  }

  int Flexes(int o, int d, bool expanded) {
    NamedItems items;
    int n = 0;
    for (int f = 0; f < Rows(s, A_FLEX); ++f) {
      if (IntOr(s, -1, A_FLEX, f, FlexF::Object) != o) continue;
      ++n;
      if (expanded) items.Add(new FlexThing(s, FlexThingCode(f)));
    }
    // When the object is collapsed, `items` is empty and this adds nothing; the flexes were still
    // counted in `n`.
    AddSorted(items, d + 1);
    return n;
  }

  int Trackers(int o, int d, bool expanded) {
    Tab<int> list;
    HierTrackerMembers(s, o, &list);
    if (list.Count() == 0) return 0;
    if (expanded) {
      HierNode* group = Add(new HierTrackersThing(s, o), d + 1);
      if (group) group->children = list.Count();
      if (ExpandedAt(s, KIND_HIER_TRACKERS, o)) {
        // The sort call takes the object by pointer, so it gets a local copy.
        int object = o;
        s->SortForDisplay(&list, &object, -1, 9999);
        for (int i = 0; i < list.Count(); ++i) Add(new TrackerThing(s, list[i]), d + 2);
      }
    }
    // Trackers stand behind one group row however few they are, so the object gains a single
    // child; the group's own count is the length of the list.
    return 1;
  }

  int ChildObjects(int o, int d, bool expanded) {
    Tab<int> kids;
    HierGeoHChildren(s, o, &kids);
    // Only a camera without GeoH children of its own falls back to the objects it hosts. It hosts
    // itself too, so its own row is skipped, as are objects with a GeoH parent, which are listed
    // under that parent.
    if (kids.Count() == 0 && IsCamera(s, o)) {
      for (int r = 0; r < Rows(s, A_OBJ); ++r)
        if (r != o && IntOr(s, -1, A_OBJ, r, ObjF::Host) == o && s->GetGeoHParentRow(ObjRef{r}) < 0) kids.Add(r);
    }
    if (expanded) {
      NamedItems items;
      for (int i = 0; i < kids.Count(); ++i) items.Add(new ObjThing(s, kids[i]));
      items.Sort();
      for (int i = 0; i < items.Count(); ++i) {
        // These items serve only for sorting by name. Object makes its own item for the row, so
        // they are not taken and `items` frees them.
        int code = items.Code(i);
        Object(code, d + 1);
      }
    }
    // The number of children found, including one that Object then turns down for depth or as
    // already placed.
    return kids.Count();
  }

  void All() {
    NamedItems cams;
    for (int o = 0; o < Rows(s, A_OBJ); ++o)
      if (IsCamera(s, o)) cams.Add(new ObjThing(s, o));
    cams.Sort();
    for (int i = 0; i < cams.Count(); ++i) Object(cams.Code(i), 0);
    NamedItems meshes, flexes, helpers, lights;
    // A mesh without the Parent field reads as -1 and so is listed here as well.
    for (int m = 0; m < Rows(s, A_MESH); ++m)
      if (IntOr(s, -1, A_MESH, m, MeshF::Parent) < 0) meshes.Add(new MeshThing(s, m));
    for (int f = 0; f < Rows(s, A_FLEX); ++f)
      if (IntOr(s, -1, A_FLEX, f, FlexF::Object) < 0) flexes.Add(new FlexThing(s, FlexThingCode(f)));
    for (int h = 0; h < Rows(s, A_HELPER); ++h) helpers.Add(new ExtraThing(s, h));
    // A light's code has its row above the low 16 bits, which are all set: row 2 gives 2 * 65536 +
    // 65535 = 196607, and CodeRow gets the row back.
    for (int l = 0; l < Rows(s, A_LIGHT); ++l) lights.Add(new LightThing(s, l * 65536 + 65535));
    // The order of these four calls is the order of the groups on screen; sorting works only
    // within each group.
    AddSorted(meshes, 0);
    AddSorted(flexes, 0);
    AddSorted(helpers, 0);
    AddSorted(lights, 0);
  }
};

// True for an object without trackers, though the walk makes a "Trackers" row only when there are
// some.
bool AllTrackersSelected(QilI* s, int o) {
  Tab<int> m;
  HierTrackerMembers(s, o, &m);
  for (int i = 0; i < m.Count(); ++i)
    if (!IntOr(s, 0, A_TRACKER, m[i], TrkF::Selected)) return false;
  return true;
}

// Sets an int field on a moving object and every GeoH descendant.
void SetOnGeoHTree(QilI* s, int o, int field, int value) {
  // The starting row must be valid, since `seen` is indexed unchecked.
  std::vector<char> seen(Rows(s, A_OBJ), 0);
  std::vector<std::pair<int, int>> todo{{o, 0}};
  while (!todo.empty()) {
    auto [r, depth] = todo.back();
    todo.pop_back();
    // An explicit stack replaces recursion. Skipping rows already written, and those at the depth
    // limit, makes the walk end even when the links form a cycle.
    if (seen[r] || depth >= kHierMaxDepth) continue;
    seen[r] = 1;
    s->SetInt(value, A_OBJ, r, field);
    Tab<int> kids;
    HierGeoHChildren(s, r, &kids);
    for (int i = 0; i < kids.Count(); ++i) todo.emplace_back(kids[i], depth + 1);
  }
}

int SelectedSpline(QilI* s) {
  int sp = IntOr(s, -1, A_SCENE, ScnF::SelectedSpline);
  // A stored row past the end of the table answers -1 and so matches no spline.
  return sp < Rows(s, A_SPLINE) ? sp : -1;
}

}  // namespace

Thing* HierSelectionThing(QilI* s) {
  if (Thing* item = GetSelectionThing(s)) return item;
  // Reached only when the selection model made no item. The stored value is a full flex code, so
  // its row is taken out for the check while the new item gets the whole code.
  if (IntOr(s, -1, A_SCENE, ScnF::SelectionKind) != KIND_FLEX) return nullptr;
  int code = IntOr(s, -1, A_SCENE, ScnF::SelectionRow);
  return code >= 0 && ValidRow(s, A_FLEX, CodeRow(code)) ? new FlexThing(s, code) : nullptr;
}

// ---- names -----------------------------------------------------------------

int CompareHierNames(const char* a, const char* b) {
  // The terminator takes part as 0, so "Cam" sorts before "Cam1". Digits are compared one by one,
  // so "Cam10" sorts before "Cam2". A byte such as 0xC3 becomes -61 and sorts even before the end
  // of a name.
  for (;; ++a, ++b) {
    auto up = [](char c) { return static_cast<int8_t>(c >= 'a' && c <= 'z' ? c - 32 : c); };
    int x = up(*a), y = up(*b);
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
}

int CompareThingNames(Thing* a, Thing* b) {
  Str x, y;
  a->GetName(x);
  b->GetName(y);
  return CompareHierNames(x.Text(), y.Text());
}

void ShortTrackerName(const char* name, Str* out) {
  const std::string n(name);
  // The search heeds case and replaces one match: "Tracker12" becomes "#12" and "MyTracker3"
  // becomes "My#3". The 7 below is the length of the word.
  const size_t at = n.find("Tracker");
  if (at == std::string::npos) {
    out->Set(name);
    return;
  }
  out->Set((n.substr(0, at) + "#" + n.substr(at + 7)).c_str());
}

// ---- GeoH links ------------------------------------------------------------

void HierGeoHChildren(QilI* s, int object, Tab<int>* out) {
  RowsOfIds(s, A_OBJ, object, ObjF::GeoHChildren, A_OBJ, ObjF::UniqueId, out);
}

// ---- building --------------------------------------------------------------

int BuildHierTree(QilI* scene, HierNode* root) {
  // Rows take their index from the list's length, so it must be emptied first. This deletes the
  // old rows, and pointers to them are dead from here on.
  root->ClearRows();
  Walker(scene, root).All();
  return root->rows.Count();
}

int CountHierRows(QilI* scene) {
  Walker w(scene, nullptr);
  w.All();
  return w.count;
}

int CountHierObjectRows(QilI* scene, int object) {
  // Needed before the walk, which indexes by object row without a check of its own.
  if (!ValidRow(scene, A_OBJ, object)) return 0;
  Walker w(scene, nullptr);
  // Starts at depth 0 wherever the object stands in the tree, so the depth limit is measured from
  // the object itself.
  w.Object(object, 0);
  return w.count;
}

// ---- rows ------------------------------------------------------------------

HierNode::HierNode(QilI* scene, Thing* item, HierNode* owner, int index, int depth)
    : scene(scene), item(item), owner(owner), index(index), depth(depth) {}

HierNode::~HierNode() {
  // Only a root has rows to free; the tree is flat, so for an ordinary row this does nothing.
  ClearRows();
  delete item;
}

void HierNode::ClearRows() {
  for (int i = 0; i < rows.Count(); ++i) delete rows[i];
  rows.Clear();
}

int HierNode::Kind() const { return item ? item->GetKind() : 0; }

bool HierNode::IsExpanded() const { return !item || ExpandedAt(scene, Kind(), item->GetCode()); }

void HierNode::SetExpanded(bool expanded) {
  int p[3];
  // When ExpandNode finds no place for the state, the call changes nothing and the item goes on
  // counting as expanded.
  if (item && ExpandNode(scene, Kind(), item->GetCode(), p))
    scene->SetScratchInt(kHierExpandScratch, expanded ? 0 : 1, p[0], p[1], p[2]);
}

int HierNode::GetFlags() const {
  if (!item) return 0;
  const int kind = Kind();
  const bool group = kind == KIND_HIER_TRACKERS || kind == KIND_HIER_SPLINES;
  int flags = 0;
  // The count is set for collapsed rows too, so a collapsed item keeps the box that opens it
  // again.
  if (children > 0) flags |= kHierExpandBox;
  // Group rows have fixed names and ignore SetName, so they offer no renaming.
  if (!group) flags |= kHierRename;
  if (item->Can(CAN_SHOWHIDE)) flags |= kHierVisibility;
  if (item->Can(CAN_COLOR)) flags |= kHierColor;
  if (item->Can(CAN_EXPORT)) flags |= kHierExport;
  switch (kind) {
    case KIND_TRACKER: case KIND_EXTRA: case KIND_MESH: case KIND_FLEX: case KIND_SPLINE:
    case KIND_HIER_TRACKERS: case KIND_HIER_SPLINES:
      flags |= kHierLock;
      break;
    case KIND_CAMERA: case KIND_OBJECT:
      // The lock belongs to the GeoH solve, so in other solver modes the row offers none; IsLocked
      // tests the same mode.
      if (SolverMode(scene, item->GetCode()) == kGeoHMode) flags |= kHierLock;
      break;
    default: break;
  }
  return flags;
}

bool HierNode::IsSelected() const {
  if (!item) return false;
  const int code = item->GetCode();
  switch (Kind()) {
    case KIND_TRACKER: return IntOr(scene, 0, A_TRACKER, code, TrkF::Selected) != 0;
    case KIND_MESH: return IsMeshSelected(scene, code);
    case KIND_SPLINE: return SelectedSpline(scene) == code;
    case KIND_HIER_SPLINES: return false;
    // The group's code is its object's row, so the group shows as selected only while that object
    // is the active one and its whole tracker list is selected.
    case KIND_HIER_TRACKERS: return scene->activeObject.row == code && AllTrackersSelected(scene, code);
    default: {
      // The selection item is made anew for this question and belongs to this code, hence the
      // delete. Kind and code are both compared, as codes of different kinds can be equal.
      Thing* sel = HierSelectionThing(scene);
      bool same = sel && sel->GetKind() == Kind() && sel->GetCode() == code;
      delete sel;
      return same;
    }
  }
}

void HierNode::SetSelected(bool on) {
  if (!item) return;
  const int code = item->GetCode();
  switch (Kind()) {
    case KIND_TRACKER: scene->TrackerAccess::SetSelected(code, on); break;
    case KIND_MESH: SetMeshSelectedState(scene, code, on); break;
    case KIND_SPLINE:
      if (on) {
        // A selected spline is kept in a scene field of its own, apart from the ordinary
        // selection, which is emptied here.
        scene->SetInt(code, A_SCENE, ScnF::SelectedSpline);
        SelectThing(scene, nullptr);
      } else {
        scene->SetInt(-1, A_SCENE, ScnF::SelectedSpline);
      }
      break;
    case KIND_HIER_SPLINES: break;
    case KIND_HIER_TRACKERS: {
      Tab<int> m;
      HierTrackerMembers(scene, code, &m);
      for (int i = 0; i < m.Count(); ++i) scene->TrackerAccess::SetSelected(m[i], on);
      break;
    }
    default:
      if (on) SelectThing(scene, item);
      else scene->DeselectAll();
  }
}

bool HierNode::IsLocked() const {
  if (!item) return false;
  const int code = item->GetCode();
  switch (Kind()) {
    case KIND_TRACKER: return IntOr(scene, 0, A_TRACKER, code, TrkF::IsDone) != 0;
    case KIND_EXTRA: return IntOr(scene, 0, A_HELPER, code, HelpF::Lock) != 0;
    case KIND_MESH: return IntOr(scene, 0, A_MESH, code, MeshF::Lock) != 0;
    case KIND_CAMERA: case KIND_OBJECT:
      // A GeoHLock left set on an object in another solver mode does not count.
      return SolverMode(scene, code) == kGeoHMode && IntOr(scene, 0, A_OBJ, code, ObjF::GeoHLock) != 0;
    case KIND_FLEX: return IntOr(scene, 0, A_FLEX, CodeRow(code), FlexF::Lock) != 0;
    case KIND_SPLINE: return IntOr(scene, 0, A_SPLINE, code, SplF::Lock) != 0;
    case KIND_HIER_SPLINES: case KIND_HIER_TRACKERS: {
      Tab<int> m;
      bool splines = Kind() == KIND_HIER_SPLINES;
      if (splines) HierSplineMembers(scene, code, &m);
      else HierTrackerMembers(scene, code, &m);
      // One unlocked member makes the group unlocked; a group without members answers locked.
      for (int i = 0; i < m.Count(); ++i)
        if (!IntOr(scene, 0, splines ? A_SPLINE : A_TRACKER, m[i], splines ? int(SplF::Lock) : int(TrkF::IsDone)))
          return false;
      return true;
    }
    default: return false;
  }
}

void HierNode::SetLocked(bool on, bool hierarchy) {
  if (!item) return;
  const int code = item->GetCode(), v = on ? 1 : 0;
  // Filled only by the two group cases.
  Tab<int> m;
  switch (Kind()) {
    // Trackers are locked through SetDone, here and in the group case, and not by writing the
    // field that IsLocked reads.
    case KIND_TRACKER: scene->SetDone(code, v); break;
    case KIND_EXTRA: scene->SetInt(v, A_HELPER, code, HelpF::Lock); break;
    case KIND_MESH: scene->SetInt(v, A_MESH, code, MeshF::Lock); break;
    case KIND_FLEX: scene->SetInt(v, A_FLEX, CodeRow(code), FlexF::Lock); break;
    case KIND_SPLINE: scene->SetInt(v, A_SPLINE, code, SplF::Lock); break;
    // A camera shows the lock of a GeoH solve like a moving object, and
    // clicking it sets that lock the same way.
    case KIND_OBJECT: case KIND_CAMERA:
      // The field is written whatever the solver mode, though IsLocked heeds it only in GeoH mode.
      if (hierarchy) SetOnGeoHTree(scene, code, ObjF::GeoHLock, v);
      else scene->SetInt(v, A_OBJ, code, ObjF::GeoHLock);
      break;
    case KIND_HIER_SPLINES:
      HierSplineMembers(scene, code, &m);
      for (int i = 0; i < m.Count(); ++i) scene->SetInt(v, A_SPLINE, m[i], SplF::Lock);
      break;
    case KIND_HIER_TRACKERS:
      HierTrackerMembers(scene, code, &m);
      for (int i = 0; i < m.Count(); ++i) scene->SetDone(m[i], v);
      break;
    default: break;
  }
}

void HierNode::ApplyVisibility(bool shown, bool hierarchy) {
  if (!item) return;
  // Only a moving object spreads the change to its GeoH descendants. For a camera `hierarchy` has
  // no effect, and a group's SetHidden passes the change to its members.
  if (Kind() == KIND_OBJECT && hierarchy) SetOnGeoHTree(scene, item->GetCode(), ObjF::Show, shown ? 1 : 0);
  else item->SetHidden(!shown);
}

void HierNode::GetText(Str* out, bool annotate) const {
  if (!item) {
    out->Set("(root)");
    return;
  }
  Str name;
  item->GetName(name);
  const int kind = Kind(), code = item->GetCode();
  // Trackers return here with the short name, so `annotate` adds nothing to them.
  if (kind == KIND_TRACKER) {
    ShortTrackerName(name.Text(), out);
    return;
  }
  out->Set(name.Text());
  if (!annotate) return;
  if (kind == KIND_CAMERA || kind == KIND_OBJECT) {
    // Indexed by solver mode. The 11 names cover 0 to 10, so the range check below has to change
    // together with the table; mode 10 adds "   (GeoH)".
    static const char* const kModes[] = {"Auto",     "Refine",   "Tripod", "Ref.Tripod", "Seed Points", "Seed Path",
                                         "Indirectly", "Disabled", "Stereo", "Mocap",      "GeoH"};
    int mode = SolverMode(scene, code);
    if (mode >= 0 && mode <= 10) out->AppendPrintf("   (%s)", kModes[mode]);
  } else if (kind == KIND_SPLINE) {
    // Ignored is asked first, so a spline that is both ignored and inverted shows "o".
    const char* state = IntOr(scene, 0, A_SPLINE, code, SplF::Ignored)    ? "o "
                        : IntOr(scene, 0, A_SPLINE, code, SplF::Inverted) ? "- "
                                                                          : "+ ";
    int obj = IntOr(scene, -1, A_SPLINE, code, SplF::Object);
    Str owner("Garbage");
    // "Garbage" stays for a spline with no object. An object row whose name is not a string leaves
    // the owner blank.
    if (obj >= 0) {
      owner.Empty();
      if (scene->GetSafeType(A_OBJ, obj, ObjF::Name) == DT_STR) scene->GetString(&owner, A_OBJ, obj, ObjF::Name);
    }
    Str text;
    text.Printf("%s    %s%s", name.Text(), state, owner.Text());
    // A hidden spline has its whole text in brackets: "Spline1    + Object1" becomes "(Spline1
    // + Object1)". A missing Show field counts as shown.
    if (IntOr(scene, 1, A_SPLINE, code, SplF::Show) == 0) out->Printf("(%s)", text.Text());
    else out->Set(text.Text());
  }
}

HierNode* HierNode::Find(HierNode* root, Thing* item) {
  if (!root || !item) return nullptr;
  // The tree is one flat list, so this loop reaches rows of any depth. The first match wins, and
  // the root keeps ownership of the row returned.
  for (int i = 0; i < root->rows.Count(); ++i)
    if (root->rows[i]->item->IsSame(item)) return root->rows[i];
  return nullptr;
}

HierNode* HierNode::CopyFrom() const {
  // The item is cloned because a node deletes its item; sharing it would free it twice.
  auto* copy = new HierNode(scene, item ? item->Clone() : nullptr, nullptr, index, depth);
  copy->children = children;
  return copy;
}
