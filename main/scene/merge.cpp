/*
 * Appends the rows of one scene to another. Both scenes are checked before anything changes; then
 * the other scene's ids are renewed, its tables are appended and clashing names are numbered up.
 * Sorting by unique id comes after that, since the naming step relies on merged rows still forming
 * the tail of each table. The other scene is altered along the way and is not put back.
 */
#include "scene/merge.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/base/localefree.h"
#include "platform/dialog.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/ruidmap.h"
#include "scene/sceneedit.h"
#include "scene/sceneops_pvt.h"

using namespace sceneops;

namespace {

constexpr int kNameBuffer = 256;  // a stored name with its terminator must fit

struct NamedTable {
  int table, field;
};
constexpr NamedTable kNamed[] = {{A_TRACKER, TrkF::Name}, {A_OBJ, ObjF::Name},     {A_MESH, MeshF::Name},
                                 {A_HELPER, HelpF::Name}, {A_LIGHT, LightF::Name}, {A_FLEX, FlexF::Name},
                                 {A_CURVE, CurveF::Name}, {A_PHASE, PhzF::Name}};

struct ParallelPair {
  int master, parallel;
};
// Row i of the second table belongs to row i of the first, so the two must have equal counts and
// move together.
constexpr ParallelPair kParallel[] = {{A_SHOT, A_BLIP}, {A_SPLINE, A_SPLINEVTX}, {A_CURVE, A_CURVEVTX}};

// The deepest node path the id rewrite visits has five indexes; a table or
// list there would need a sixth.
bool NestsTooDeep(const NodeHdr* np, int depth) {
  if (!np) return false;
  if (np->Type() == DT_NOD) {
    // Depth is the number of indexes that reach this node, with 1 for a root table. Stopping here
    // also bounds the recursion, however deeply a file nests.
    if (depth >= 5) return true;
    const auto* t = static_cast<const NodeTab*>(np);
    for (int i = 0; i < t->Count(); ++i)
      if (NestsTooDeep(t->Slot(i), depth + 1)) return true;
    return false;
  }
  return np->Type() == DT_LIS && depth >= 5;
}

// Merging needs this of both scenes: parallel rows are appended at the master's old row count and
// swapped along with it.
bool CheckParallelTables(Scene* s, Str* why) {
  for (const ParallelPair& p : kParallel) {
    if (Rows(s, p.parallel) != Rows(s, p.master)) {
      char buf[96];
      std::snprintf(buf, sizeof buf, "table %d has %d rows for %d in table %d", p.parallel, Rows(s, p.parallel),
                    Rows(s, p.master), p.master);
      *why = buf;
      return false;
    }
  }
  return true;
}

}  // namespace

// Only reads the other scene, and fills `why` only on failure. The order matters: table count
// first, then table and row types, so that the later steps can walk the rows.
bool CheckMergeSource(Scene* other, Str* why) {
  char buf[128];
  NodeTab* root = other->root;
  if (root->Count() < kRootTableCount) {
    std::snprintf(buf, sizeof buf, "it has %d of the %d scene tables", root->Count(), int{kRootTableCount});
    *why = buf;
    return false;
  }
  for (int t = 0; t < kRootTableCount; ++t) {
    if (other->GetSafeType(t) != DT_NOD) {
      std::snprintf(buf, sizeof buf, "scene table %d is not a table", t);
      *why = buf;
      return false;
    }
    // The scene table holds settings fields instead of rows, so its entries need not be tables.
    if (t == A_SCENE) continue;
    for (int r = 0, n = other->GetCount(t); r < n; ++r) {
      if (other->GetSafeType(t, r) != DT_NOD) {
        std::snprintf(buf, sizeof buf, "row %d of scene table %d is not a table", r, t);
        *why = buf;
        return false;
      }
    }
  }
  if (!CheckParallelTables(other, why)) return false;
  for (const NamedTable& nt : kNamed) {
    for (int r = 0, n = other->GetCount(nt.table); r < n; ++r) {
      if (other->GetSafeType(nt.table, r, nt.field) != DT_STR) continue;
      // A name of 255 bytes passes and one of 256 is refused, since the terminator needs a byte.
      if (other->GetLen(nt.table, r, nt.field) >= kNameBuffer) {
        std::snprintf(buf, sizeof buf, "the name of row %d of scene table %d is %d bytes long", r, nt.table,
                      other->GetLen(nt.table, r, nt.field));
        *why = buf;
        return false;
      }
    }
  }
  // Runs over the root's whole count, so extra tables beyond the known ones are checked too.
  for (int t = 0; t < root->Count(); ++t) {
    if (NestsTooDeep(root->Slot(t), 1)) {
      std::snprintf(buf, sizeof buf, "scene table %d is nested too deeply", t);
      *why = buf;
      return false;
    }
  }
  return true;
}

// ------------------------------------------------------------ names

void IncrementNameNumber(Str* name) {
  std::string s = name->Text();
  // Walks back over trailing nines, turning each to 0, and leaves i on the character before them,
  // or at -1.
  int i = static_cast<int>(s.size()) - 1;
  while (i >= 0 && s[i] == '9') s[i--] = '0';
  // "Cam19" becomes "Cam20". When no digit is there to raise, a 1 goes in after position i:
  // "Cam99" becomes "Cam100", "Cam" becomes "Cam1" and an empty name becomes "1".
  if (i >= 0 && s[i] >= '0' && s[i] <= '8') ++s[i];
  else s.insert(static_cast<size_t>(i + 1), 1, '1');
  *name = s.c_str();
}

namespace {

std::string NameOf(Scene* s, int table, int row, int field) {
  // A missing or non-string name counts as empty, and the renaming below skips such rows.
  if (s->GetSafeType(table, row, field) != DT_STR) return "";
  Str v;
  s->GetString(&v, table, row, field);
  return v.Text();
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(static_cast<unsigned char>(a[i])) != AsciiUpper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

// Rows from `first` on are the merged ones. Each is compared with all rows before it, merged ones
// included, so the scene's own names are not changed.
void MakeMergedNamesUnique(Scene* scene, int table, int first, int nameField) {
  int n = Rows(scene, table);
  for (int i = first; i < n; ++i) {
    std::string name = NameOf(scene, table, i, nameField);
    if (name.empty()) continue;
    int j = 0;
    while (j < i && !SameIgnoringCase(name, NameOf(scene, table, j, nameField))) ++j;
    if (j == i) continue;
    // With "Cam1" and "Cam2" in rows 0 and 1, a merged "Cam1" in row 2 clashes at row 0, becomes
    // "Cam2", clashes at row 1 and ends as "Cam3".
    Str s(name.c_str());
    // Only the rows after the clash are compared, one by one: not a search.
    do {
      IncrementNameNumber(&s);
      ++j;
    } while (j < i && SameIgnoringCase(s.Text(), NameOf(scene, table, j, nameField)));
    if (s.Len() >= kNameBuffer) continue;  // cannot be stored
    scene->SetString(s.Text(), table, i, nameField);
  }
}

// A bubble sort, because rows are moved by swapping neighbours. Each swap is repeated in the
// parallel table to keep the pairs aligned.
void SortRowsByRuid(Scene* scene, int table, int ruidField, int parallel) {
  int n = Rows(scene, table);
  if (parallel >= 0 && Rows(scene, parallel) != n) parallel = -1;  // NEVER: checked by the caller
  if (n < 2) return;
  bool swapped = true;
  while (swapped) {
    swapped = false;
    for (int k = 0; k + 1 < n; ++k) {
      // Equal ids are not swapped; otherwise the loop would never end. A row without an id reads
      // as 0 and sorts before positive ids.
      if (LongOr(scene, 0, table, k, ruidField) <= LongOr(scene, 0, table, k + 1, ruidField)) continue;
      scene->SwapNext(table, k);
      if (parallel >= 0) scene->SwapNext(parallel, k);
      swapped = true;
    }
  }
}

// ------------------------------------------------------------ merge

namespace {

void Append(QilI* scene, QilI* other, int table, int at) {
  int n = Rows(other, table);
  if (n > 0) scene->CopyNodes(n, other, table, at, -1, table, 0, -1);
}

// Entries come in pairs, with the name at even positions. A name the scene already has keeps the
// scene's entry, and only new pairs are added.
void MergeAttributeDeclarations(QilI* scene, QilI* other) {
  if (other->GetSafeType(A_SCENE, ScnF::ScriptAttributes) != DT_NOD) return;
  if (scene->GetSafeType(A_SCENE, ScnF::ScriptAttributes) != DT_NOD) scene->NewNodeTab(A_SCENE, ScnF::ScriptAttributes);
  for (int i = 0, n = other->GetCount(A_SCENE, ScnF::ScriptAttributes); i < n; ++i) {
    if (other->GetSafeType(A_SCENE, ScnF::ScriptAttributes, i) != DT_NOD) continue;
    if (scene->GetSafeType(A_SCENE, ScnF::ScriptAttributes, i) != DT_NOD)
      scene->NewNodeTab(A_SCENE, ScnF::ScriptAttributes, i);
    int pairs = other->GetCount(A_SCENE, ScnF::ScriptAttributes, i);
    for (int k = 0; k + 1 < pairs; k += 2) {
      if (other->GetSafeType(A_SCENE, ScnF::ScriptAttributes, i, k) != DT_STR) continue;
      Str name;
      other->GetString(&name, A_SCENE, ScnF::ScriptAttributes, i, k);
      // Counted again for each pair, so a pair just added is seen by the search and the next one
      // lands after it.
      int have = scene->GetCount(A_SCENE, ScnF::ScriptAttributes, i);
      bool found = false;
      for (int j = 0; j + 1 < have && !found; j += 2) {
        if (scene->GetSafeType(A_SCENE, ScnF::ScriptAttributes, i, j) != DT_STR) continue;
        Str existing;
        scene->GetString(&existing, A_SCENE, ScnF::ScriptAttributes, i, j);
        found = std::strcmp(existing.Text(), name.Text()) == 0;
      }
      if (found) continue;
      // Four-index paths take no terminator.
      scene->CopyNodes(2, other, A_SCENE, ScnF::ScriptAttributes, i, have, A_SCENE, ScnF::ScriptAttributes, i, k);
    }
  }
}

}  // namespace

int MergeScene(QilI* scene, QilI* other, int uniqueTrackerNames) {
  Str why;
  // Nothing has been touched yet, so returning here leaves both scenes as they were.
  if (!CheckMergeSource(other, &why) || !CheckParallelTables(scene, &why)) {
    std::string text = std::string("The scene to merge cannot be used: ") + why.Text() + ". Nothing was merged.";
    MessageBox(scene->mainWindow, text.c_str(), "Quillmere", 48);
    return 0;
  }
  RuidMap map;
  // The steps below change the other scene, and none of that should be recorded for undo. The
  // matching decrement is near the end.
  other->mondoDepth++;
  if (IntOr(other, 0, A_SCENE, ScnF::GeoDirection) != IntOr(scene, 0, A_SCENE, ScnF::GeoDirection))
    other->SetGeoHDirection(IntOr(scene, 0, A_SCENE, ScnF::GeoDirection));
  if (SceneEdit().phaseClearOutputs)
    for (int p = 0, n = Rows(other, A_PHASE); p < n; ++p) SceneEdit().phaseClearOutputs(other, p);

  // Both scenes pass through the map before any row is copied, so the appended rows already carry
  // their renewed ids.
  map.Run(scene, RuidMap::kCollect);
  map.Run(other, RuidMap::kRenew);
  map.TakeSortedCopies();

  int at[kRootTableCount];
  // Taken before the first append: these counts are both the insertion points and the first merged
  // row for the renaming.
  for (int t = 0; t < kRootTableCount; ++t) at[t] = Rows(scene, t);

  Append(scene, other, A_SHOT, at[A_SHOT]);
  Append(scene, other, A_TRACKER, at[A_TRACKER]);
  // The sum is at least as large as either counter when neither is negative: 12 and 8 give 20.
  scene->SetInt(IntOr(scene, 0, A_SCENE, ScnF::NextTrackerNumber) + IntOr(other, 0, A_SCENE, ScnF::NextTrackerNumber),
                A_SCENE, ScnF::NextTrackerNumber);
  if (uniqueTrackerNames) MakeMergedNamesUnique(scene, A_TRACKER, at[A_TRACKER], TrkF::Name);
  for (const NamedTable& nt : {NamedTable{A_OBJ, ObjF::Name}, NamedTable{A_MESH, MeshF::Name},
                               NamedTable{A_HELPER, HelpF::Name}, NamedTable{A_LIGHT, LightF::Name}}) {
    Append(scene, other, nt.table, at[nt.table]);
    MakeMergedNamesUnique(scene, nt.table, at[nt.table], nt.field);
  }
  // Uses the shot table's old count, which equals this table's own by the earlier check; the
  // vertex tables below do the same with their masters.
  Append(scene, other, A_BLIP, at[A_SHOT]);
  Append(scene, other, A_SPLINE, at[A_SPLINE]);
  Append(scene, other, A_SPLINEVTX, at[A_SPLINE]);
  Append(scene, other, A_PREPSET, at[A_PREPSET]);
  Append(scene, other, A_FLEX, at[A_FLEX]);
  MakeMergedNamesUnique(scene, A_FLEX, at[A_FLEX], FlexF::Name);
  Append(scene, other, A_CURVE, at[A_CURVE]);
  Append(scene, other, A_CURVEVTX, at[A_CURVE]);
  MakeMergedNamesUnique(scene, A_CURVE, at[A_CURVE], CurveF::Name);
  Append(scene, other, A_PHASE, at[A_PHASE]);
  MakeMergedNamesUnique(scene, A_PHASE, at[A_PHASE], PhzF::Name);
  Append(scene, other, A_NOTE, at[A_NOTE]);
  int notes = Rows(other, A_NOTE);
  if (notes > 0) {
    // Merged notes are numbered on from the scene's counter: with 5 and three notes they get 5, 6
    // and 7, and the counter becomes 8.
    int counter = IntOr(scene, 1, A_SCENE, ScnF::NextNoteNumber);
    for (int k = 0; k < notes; ++k) scene->SetInt(counter + k, A_NOTE, at[A_NOTE] + k, NoteF::Number);
    scene->SetInt(counter + notes, A_SCENE, ScnF::NextNoteNumber);
  }

  // Sorting waits until all the tables are appended and renamed, and the last map run waits for
  // the final row order.
  SortRowsByRuid(scene, A_SHOT, UidF::Shot, -1);
  SortRowsByRuid(scene, A_TRACKER, UidF::Tracker, -1);
  SortRowsByRuid(scene, A_OBJ, UidF::Obj, -1);
  SortRowsByRuid(scene, A_MESH, UidF::Mesh, -1);
  SortRowsByRuid(scene, A_HELPER, UidF::Helper, -1);
  SortRowsByRuid(scene, A_LIGHT, UidF::Light, -1);
  SortRowsByRuid(scene, A_SPLINE, UidF::Spline, A_SPLINEVTX);
  SortRowsByRuid(scene, A_PREPSET, UidF::PrepSet, -1);
  SortRowsByRuid(scene, A_FLEX, UidF::Flex, -1);
  SortRowsByRuid(scene, A_CURVE, UidF::Curve, A_CURVEVTX);
  SortRowsByRuid(scene, A_PHASE, UidF::Phase, -1);
  SortRowsByRuid(scene, A_NOTE, UidF::Note, -1);
  map.Run(scene, RuidMap::kRank);

  MergeAttributeDeclarations(scene, other);
  scene->ClearKeySelections();
  // Merged rows keep their own unique ids, which need not ascend any more.
  scene->SyncCache();
  other->mondoDepth--;
  if (SceneEdit().phaseGraphLoaded) SceneEdit().phaseGraphLoaded(scene, "Merged scene");
  return 1;
}
