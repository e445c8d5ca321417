// Rays against a mesh as it is drawn at a frame: the nearest facet a ray
// meets, the point where a ray meets the plane of a known facet, and the
// surface normal at a hit. Every query works on the vertex positions of the
// mesh's drawing cache (scaled, and deformed where that applies) carried into
// the world by the mesh's world transform; with a camera or moving object
// whose anamorphic distance is not zero, the mesh is first carried through
// that object's anamorphic adjustment so that hits agree with its view.
//
// Rays are an origin and a direction in world coordinates; the direction
// need not be of unit length, distances are ray parameters t (the hit is
// origin + t·direction).
//
// Main thread only: the queries read the scene and its drawing cache; the
// face test runs on the pool (ThePool) when it runs, and the caller waits.
#pragma once

#include <cstdint>

#include "core/parallel.h"
#include "scene/types/datatypes.h"
#include "scene/meshcast.h"
#include "scene/objaxs.h"

class QilI;

// Hits farther than this many ray units are not found.
constexpr double kMeshRayFar = 1e10;

// The distance t of the nearest facet of the mesh hit by the ray at the
// frame, or -1.0 when the ray meets none (normal and face then untouched);
// of facets at one distance the lowest numbered, whatever the threads.
// With a hit, `normal` receives the facet's unit normal carried into the
// world by the world transform's matrix (not renormalised: a scaled parent
// scales it), `face` the facet's number. camera: the object whose view the
// ray comes from, -1 none. Points exactly on an edge or a vertex are not
// hits; t = 0 is. Either output may be null.
double IntersectRay(QilI* scene, int mesh, int frame, int camera, const Vector& origin, const Vector& direction,
                    Vector* normal, int* face);

// The point where the ray meets the plane of facet `face`; with snap != 0
// the facet's vertex nearest to that point instead (equal distances favour
// the later vertex). `normal` (may be null) receives the facet's unit world
// normal. False, with `out` untouched, when the ray runs parallel to the
// plane (or the facet has no area) so that it meets it nowhere, and for a
// face outside the mesh; the normal is written whenever the facet exists.
bool IntersectFacetPlane(Vector* out, QilI* scene, int mesh, int face, int frame, int camera, const Vector& origin,
                         const Vector& direction, Vector* normal, int snap);

// The surface normal at world point `hit` on facet `face`: interpolated from
// the vertex normals when the mesh has them and is not deformed (`weights`,
// when given, receives the barycentric weights used), else the facet normal
// (weights untouched). A face outside the mesh gives (0, 0, 0).
void GetHitDetails(Vector* out, QilI* scene, int mesh, int face, int frame, const Vector& hit, double* weights);

// The nearest hit among the scene's meshes (every row, or with
// kMeshCastShownOnly those shown), with the surface normal there
// (GetHitDetails): what start-up installs as the scene's SceneMeshCaster.
// Of equal distances the lower mesh row wins.
bool CastRayAtMeshes(QilI* scene, int frame, int camera, const Vector& origin, const Vector& direction, int flags,
                     SceneMeshHit* out);

// The barycentric weights of `point` in the triangle p0, p1, p2: the
// least-squares solution of w0·(p0, 1) + w1·(p1, 1) + w2·(p2, 1) = (point, 1)
// by a singular value decomposition, singular values up to 1e-6 of the
// largest taken as zero. 1 on success; 0 when the decomposition failed and
// the weights fell back to 1/3 each.
int SolveBarycentric(const Vector& p0, const Vector& p1, const Vector& p2, const Vector& point, double weights[3]);

// Vertices first .. first + count - 1 of `source` carried through the
// anamorphic adjustment into `dest` (a plain copy when the record is
// inactive). Exactly one of the double or float arrays is given per side,
// of the same kind on both.
class MeshIntADCTask : public ParallelTask {
public:
  MeshIntADCTask(const double* sourceD, const float* sourceF, double* destD, float* destF,
                 const AnamorphicAdjustRec& adjust)
      : sourceD(sourceD), sourceF(sourceF), destD(destD), destF(destF), adjust(adjust) {}
  void Run(int first, int count, int threadIndex) override;

private:
  const double* sourceD;
  const float* sourceF;
  double* destD;
  float* destF;
  AnamorphicAdjustRec adjust;
};

// The best facet one pool thread found; one cache line each so that threads
// never share one.
struct alignas(64) MeshRayHit {
  int face = -1;
  double t = kMeshRayFar;
  double normal[3] = {0, 0, 0};
};

// Faces first .. first + count - 1 tested against a ray in the coordinates
// of the vertex array; each call improves its thread's slot (of equal
// distances the lower face). Faces naming a vertex outside the array are
// skipped.
class MeshIntersectTask : public ParallelTask {
public:
  MeshIntersectTask(const double* verticesD, const float* verticesF, int vertexCount, const Face* faces,
                    const double origin[3], const double direction[3], MeshRayHit* slots)
      : verticesD(verticesD), verticesF(verticesF), vertexCount(vertexCount), faces(faces),
        origin{origin[0], origin[1], origin[2]}, direction{direction[0], direction[1], direction[2]}, slots(slots) {}
  void Run(int first, int count, int threadIndex) override;

private:
  const double* verticesD;
  const float* verticesF;
  int vertexCount;
  const Face* faces;
  double origin[3];
  double direction[3];
  MeshRayHit* slots;
};
