// The id bookkeeping of a merge: per table, the unique ids of the receiving
// and the incoming scene; fresh ids for the incoming rows with every int64
// reference to them rewritten; and, once the tables are sorted by id again,
// the new position of every row with every row-index reference rewritten
// through one fixed table of reference locations.
//
// Lifecycle (one merge): Run(receiving, kCollect), Run(incoming, kRenew),
// TakeSortedCopies(), append and sort the rows, Run(merged, kRank).
#pragma once

#include <cstdint>

#include "core/base/tab.h"

class Scene;

struct RuidList {
  int table = 0;
  int ruidField = 0;
  int baseCount = 0;        // ids that came from the scenes collected before
  Tab<int64_t> ids;         // first scene's rows, then the second's
  Tab<int64_t> sortedIds;   // sorted and de-duplicated by the rank pass
  Tab<int> sourceMap;       // per row of the scene collected last: its row once appended
  Tab<int> rankMap;         // per element of ids: its position in sortedIds, or -1

  // Appends the scene's ids; renewing also gives those rows fresh stamps and
  // rewrites every int64 equal to an old id anywhere in that scene.
  void Collect(Scene* scene, bool renew);
};

class RuidMap {
public:
  enum Mode { kCollect = 0, kRenew = 2, kRank = 3 };
  RuidMap();
  ~RuidMap();
  RuidMap(const RuidMap&) = delete;
  RuidMap& operator=(const RuidMap&) = delete;

  void Run(Scene* scene, int mode);
  // sortedIds := ids for every list (the merge does this before appending).
  void TakeSortedCopies();
  // Null for the tables without ids (0, 7, 9, 13).
  RuidList* List(int table) { return table >= 0 && table < 16 ? lists[table] : nullptr; }

private:
  void FixReferences(Scene* scene, int mode);
  RuidList* lists[16] = {};
};

// Walks the whole tree of `scene`, replacing every DT_LONG (and the tracker
// id of every Blip) found in `oldIds` by the matching entry of `newIds`.
// Nesting below five indexes is not visited (a merge source is checked for
// it first).
void ReplaceRuids(Scene* scene, const Tab<int64_t>& oldIds, const Tab<int64_t>& newIds);
int CompareRuids(const void* a, const void* b);
