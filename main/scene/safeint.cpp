/*
 * Reads an optional int in one walk from the root, answering `def` for a path that leads nowhere
 * and going back to the Scene methods for lists and for values of another length.
 */
#include "scene/safeint.h"

#include <cstring>

#include "scene/nodetab.h"
#include "scene/scene.h"
#include "scene/types/datatypes.h"

int SafeIntOr(Scene* s, int def, int a0, int a1, int a2, int a3) {
  const int p[4] = {a0, a1, a2, a3};
  int n = 0;
  while (n < 4 && p[n] != -1) n++;
  NodeTab* t = s->root;
  for (int i = 0; i < n; i++) {
    // The unsigned compare also turns away negative indexes: -2 becomes a huge number and gives
    // `def`.
    if (static_cast<unsigned>(p[i]) >= static_cast<unsigned>(t->Count())) return def;
    NodeHdr* np = t->Slot(p[i]);
    if (!np) return def;
    const int type = np->Type();
    if (type == DT_NOD) {
      if (i == n - 1) return def;
      t = static_cast<NodeTab*>(np);
      continue;
    }
    // List elements (and defaults past the end) keep their own rules.
    if (type == DT_LIS) return s->GetSafeType(a0, a1, a2, a3) == DT_INT ? s->GetInt(a0, a1, a2, a3) : def;
    if (i != n - 1 || type != DT_INT) return def;
    const auto* datum = static_cast<const Datum*>(np);
    if (datum->Elem_Len() != 4) return s->GetInt(a0, a1, a2, a3);  // the same check as a plain read
    int v = 0;
    std::memcpy(&v, datum->Data(), 4);
    return v;
  }
  return def;
}
