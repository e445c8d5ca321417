// Re-rooting a GeoH hierarchy: another object of the tree becomes its root
// without anything moving in the world. The links from the object up to the
// old root are reversed, the changed objects get pivots that keep their
// joints in place, and the old root's one mesh and its excluded-vertex list
// move to the new root. Keyed joint transforms are left as they are.
#pragma once

#include <cstdint>
#include <vector>

#include "core/transform.h"
#include "scene/objaxs.h"

class QilI;

class JeoReroot {
public:
  JeoReroot(QilI* scene, int newRoot) : scene_(scene), newRoot_(newRoot) {}
  // 1 when done or nothing was to do (already the root); 0 when a locked
  // object or mesh would have refused its part, and then nothing changed.
  int Run();

private:
  void Collect(int row, const Transform& parentWorld, int depth);
  void ReverseChain(int row, int depth);
  void SetPivots();
  int IndexOf(int row) const;
  bool AnyRefuses(int mesh) const;

  QilI* scene_;
  int newRoot_, oldRoot_ = -1;
  std::vector<int> rows_;
  std::vector<Transform> world_;
  std::vector<uint8_t> changed_;
};

// Makes the object the root of its GeoH tree (JeoReroot, in the caller's
// hold); 1 done, 0 refused for a lock (reported).
int MakeGeoHRoot(QilI* scene, ObjRef o);
