// Alembic archives read as vertex caches: a mesh of the scene takes its
// points, frame by frame, from the polygon mesh of its name in the archive.
// The archive is mapped once per file; each frame request finds the mesh,
// maps the frame onto a sample and copies that sample's points, with an
// optional index map, a per-axis scale and the Y-up to Z-up swap.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "interchange/abckit.h"

class AbcVertexCache {
public:
  // True when the file is an archive of our layout; the counts are then 1
  // (the real ones are read per request), else the sample count is 0.
  bool OpenAlembic(const char* path);
  bool OpenAlembicBytes(const uint8_t* bytes, size_t n);
  bool IsOpen() const { return sampleCount != 0 && pointCount != 0; }

  // Writes count triples of the sample for the frame, or nothing when the
  // archive has no animated polygon mesh of that name on a uniform sampling.
  // map (null: triple k from point k) gives the point of each triple; a
  // negative entry, or one past the sample's points, gives (0, 0, 0). With
  // axis set a point (x, y, z) becomes (x, -z, y); then each coordinate is
  // multiplied by its scale. True when points were written.
  bool GetAbcPointsF(int frame, const char* meshName, int count, float* out, const int32_t* map,
                     const double scale[3], int axis) const;
  bool GetAbcPointsD(int frame, const char* meshName, int count, double* out, const int32_t* map,
                     const double scale[3], int axis) const;

  int sampleCount = 0, pointCount = 0;

private:
  bool Points(int frame, const char* meshName, const uint8_t** points, uint64_t* n) const;
  AbcIArchive archive;
};

// The first object, in depth-first pre-order from the top object itself,
// whose own name is exactly `name`. The walk visits no group twice and stops
// at a depth of 1000.
bool AbcFindObjectByName(const AbcIArchive& archive, const char* name, AbcObjectHeader* object);
// From the object (itself first), in pre-order, the first polygon mesh.
bool AbcFindPolyMesh(const AbcIArchive& archive, const AbcObjectHeader& object, uint64_t* mesh);
// The sample of a scene frame: F0 = rint(t0 / T) is the frame of sample 0;
// frames before it read sample 0, frames past the end the last sample. -1
// for no samples or a time per cycle that is not positive and finite.
int64_t AbcSampleOfFrame(int frame, double t0, double timePerCycle, uint32_t samples);

// Hands the vertex-cache list's ".abc" files to these readers, one per
// file name, closed when the list drops the file (abcvtxhook.cpp).
void InstallAbcVertexCaches();
