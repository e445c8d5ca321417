// "Lasso Vertices": selects the edit mesh's vertices inside a lasso that
// the view shows (not behind a plane primitive or the mesh itself, not
// only on faces turned away when back faces are hidden), the faces whose
// vertices all are, and the vertices at the same positions. A short release
// selects the vertex or face under the cursor instead.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/parallel.h"
#include "persp/meshvis.h"
#include "persp/permode.h"

class QilI;

// The per-move vertex test over the pool: result byte i becomes 1 when
// vertex i is seen (with its own surface's slack) and its pixel lies inside
// the closed pixel lasso.
class ParallelLassoVtxTask : public ParallelTask {
 public:
  // `closed`: (x, y) pairs, the first repeated at the end.
  ParallelLassoVtxTask(const MeshVisibility* vis, const float* slack, const std::vector<double>& closed,
                       uint8_t* result)
      : vis(vis), slack(slack), lasso(closed), result(result) {}
  void Run(int first, int count, int threadIndex) override;
  // Runs over vertices 0 .. n - 1, in quanta of at least 1024 when the
  // pool has threads, else on the caller.
  void RunAll(ParallelPool* pool, int n);

 private:
  const MeshVisibility* vis;
  const float* slack;
  std::vector<double> lasso;
  uint8_t* result;
};

class LassoMshPMode : public PerspectMode {
 public:
  const char* GetName() override { return "Lasso Vertices"; }
  int ButtonDown(Perspect* view, int x, int y, int keyFlags) override;
  int Drag(Perspect* view, int x, int y, int keyFlags) override;
  int ButtonUp(Perspect* view, int x, int y, int keyFlags) override;
  void Cancel(Perspect* view) override;
  int HidesCursor() override { return 1; }

 private:
  void ClearSelections(QilI* scene, int keyFlags);

  int mesh = -1;
  int selectFlag = 1;
  std::vector<double> pixelLasso;
  std::unique_ptr<MeshVisibility> vis;
  std::vector<float> slack;
};
