// The disjoint time warp (time modes 6 "Disjoint leading" and 7 "Disjoint
// following"), for removing objects: the region to replace in the viewing
// image (the removal meshes' outlines and, optionally, the viewing splines,
// laid onto the background geometry) is filled from a source frame in which
// that region is covered neither by the removal meshes nor by splines. From
// the source frame nearest the viewing camera (by position, or by view
// direction for cameras that only rotate) it walks forwards first (mode 6)
// or backwards first (mode 7) and takes the first frame that passes.
#pragma once

#include <cstdint>

#include "core/base/tab.h"
#include "core/transform.h"
#include "duzeruzur/vstimewarp.h"
#include "duzeruzur/vstrout.h"
#include "scene/types/datatypes.h"

// Points of an outline on the background geometry, each in the coordinates
// of the mesh it lies on, so that the outline follows moving meshes.
struct SurfaceOutline {
  int32_t owner = -1;  // spline row or removal-mesh row
  Tab<Vector> points;
  Tab<int32_t> meshes;
};

class VSTWDisjoint : public VSTimeWarp {
public:
  ~VSTWDisjoint() override;
  bool Setup(QilI* scene, DuzeRuzurSettings* settings) override;
  int SourceFrame(int d) override;
  bool IsSearchBased() const override { return true; }

  // The clean-plate test of source index k for destination frame d.
  bool AcceptSource(int d, int k);
  bool SplineOutlineOverlaps(int k, Tab<Outline*>& list, const SurfaceOutline& outline);
  bool RemovalOutlineOverlaps(int k, Tab<Outline*>& list, const SurfaceOutline& outline);

  Tab<Transform> viewPoses, sourcePoses;
  Tab<double> viewFOVs, sourceFOVs;
  Tab<int32_t> removalRows, backgroundRows;
  int nearest = -1;
  int rotationOnly = 0;
  Tab<SurfaceOutline*> splineOutlines, removalOutlines;

private:
  // Source index k's image-plane positions of the outline's points and
  // whether each lies in front of the source camera.
  void Project(int k, const SurfaceOutline& outline, Tab<Point>* points, Tab<uint8_t>* front);
};

// Appends the hit point (viewing-camera coordinates) to the outline in the
// coordinates of its mesh; *cachedRow and *cached keep the last mesh's
// camera-to-mesh transform.
void AppendSurfacePoint(QilI* scene, SurfaceOutline* outline, const double hit[3], int meshRow, int frame,
                        const Transform& viewPose, int* cachedRow, Transform* cached);

