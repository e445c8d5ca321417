// Stand-in for the 3-D drawing support's ray test against the scene's
// meshes until meshes can be hit: there are none, so trackers dropped onto
// meshes stay where they are.
#pragma once

class QilI;

// The nearest shown mesh along the world ray from `origin` in `direction`,
// at a distance 0 < d < 1e10; its point into `hit`. False when none.
bool NearestMeshHit(QilI* scene, const double origin[3], const double direction[3], double hit[3]);
