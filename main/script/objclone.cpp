#include "script/objclone.h"

#include <cstdint>
#include <vector>

#include "core/base/str.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/types/uid.h"

namespace {

int64_t IdOf(Scene* db, int row, int field) {
  int64_t id = 0;
  if (db->GetSafeType(A_OBJ, row, field) == DT_LONG) db->Get(DT_LONG, &id, sizeof id, A_OBJ, row, field);
  return id;
}

// "<name>Clone", then "<name>Clone2" ... until no object has it.
void NameCopy(QilI* s, int source, int copy) {
  Str name, candidate;
  s->GetString(&name, A_OBJ, source, ObjF::Name);
  candidate.Printf("%sClone", name.Text());
  for (int i = 2; s->IsObjNameUsed(candidate.Text()); ++i) candidate.Printf("%sClone%d", name.Text(), i);
  s->SetString(candidate.Text(), A_OBJ, copy, ObjF::Name);
}

int CopyRow(QilI* s, int source) {
  const int copy = s->GetCount(A_OBJ);
  s->CopyNodes(1, s, A_OBJ, copy, -1, A_OBJ, source, -1);
  const int64_t id = CurrentTimeStamp();
  s->Set(DT_LONG, &id, sizeof id, A_OBJ, copy, ObjF::UniqueId);
  // A moving object hosts nothing of its own; a copied camera hosts itself.
  if (s->GetInt(A_OBJ, source, ObjF::Host) == source) s->SetInt(copy, A_OBJ, copy, ObjF::Host);
  NameCopy(s, source, copy);
  // The trackers are copied below and the lists rebuilt from their owners.
  const int minusOne = -1;
  s->NewList(DT_INT, &minusOne, 4, A_OBJ, copy, ObjF::Trackers);
  const int trackers = s->GetSafeCount(A_TRACKER);  // not the copies made here
  for (int t = 0; t < trackers; ++t) {
    if (s->GetSafeType(A_TRACKER, t, TrkF::Owner) != DT_INT || s->GetInt(A_TRACKER, t, TrkF::Owner) != source) continue;
    // Added to the source's list first, which also brings the tracker
    // caches up to the new row; the lists are rebuilt from the owners below.
    const int c = s->CloneTracker(t, "", true);
    s->SetInt(copy, A_TRACKER, c, TrkF::Owner);
  }
  return copy;
}

}  // namespace

int CloneObject(QilI* s, int row, bool withChildren) {
  if (row < 0 || row >= s->GetSafeCount(A_OBJ)) return -1;
  const int top = CopyRow(s, row);
  if (withChildren) {
    // Breadth first over the GeoH links (by unique id); each source row is
    // copied once, so a damaged file's cycle cannot loop.
    std::vector<std::pair<int, int>> todo{{row, top}};
    std::vector<char> done(s->GetCount(A_OBJ), 0);
    done[row] = 1;
    const int rows = static_cast<int>(done.size());
    for (size_t i = 0; i < todo.size(); ++i) {
      const int64_t parentId = IdOf(s, todo[i].first, ObjF::UniqueId);
      const int64_t copyId = IdOf(s, todo[i].second, ObjF::UniqueId);
      for (int c = 0; c < rows; ++c) {
        if (done[c] || parentId == 0 || IdOf(s, c, ObjF::GeoHParent) != parentId) continue;
        done[c] = 1;
        const int child = CopyRow(s, c);
        s->Set(DT_LONG, &copyId, sizeof copyId, A_OBJ, child, ObjF::GeoHParent);
        todo.push_back({c, child});
      }
    }
  }
  s->RebuildObjectTrackerLists();
  return top;
}
