/*
 * Finds a polygon mesh in an Alembic archive by object name and copies its points at a frame into
 * the caller's array, remapped, turned and scaled. Both getters go through Points, which needs an
 * open archive, searches the object tree, follows the mesh's properties down to "P" and picks the
 * sample. CopyPoints then converts the raw bytes. Search results are not kept, so each call walks
 * the tree again.
 */
#include "interchange/abccache.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <vector>


namespace {

constexpr int kMaxDepth = 1000;

// The time per cycle that marks an acyclic sampling, whose stored times are
// the samples' own: a frame cannot be mapped onto them by a rate.
constexpr double kAcyclicTimePerCycle = std::numeric_limits<double>::max() / 32.0;

// Pre-order walk from `object`; `match` decides. Groups met twice (a
// damaged file that names a group as its own descendant) end the walk.
template <typename Match>
bool Walk(const AbcIArchive& a, uint64_t object, const std::string& name, const std::string& meta, int depth,
          std::set<uint64_t>* seen, const Match& match, uint64_t* found) {
  // False ends only this branch; the caller's loop goes on with the next sibling. The set is
  // shared by the whole recursion, so a group reachable by two paths is examined on the first
  // only.
  if (depth > kMaxDepth || !seen->insert(object).second) return false;
  if (match(name, meta)) {
    *found = object;
    return true;
  }
  std::vector<AbcObjectHeader> kids;
  // Unreadable children count as no match here, and the search continues elsewhere in the tree.
  if (!a.Children(object, &kids)) return false;
  for (const AbcObjectHeader& k : kids)
    if (Walk(a, k.ref, k.name, k.meta, depth + 1, seen, match, found)) return true;
  return false;
}

// The factors are copied out first: the output may alias nothing we read,
// but the compiler cannot know that without strict aliasing.
template <typename T>
void CopyPoints(const uint8_t* p, uint64_t n, int count, T* out, const int32_t* map, const double scale[3],
                int axis) {
  const float sf[3] = {static_cast<float>(scale[0]), static_cast<float>(scale[1]), static_cast<float>(scale[2])};
  const double sd[3] = {scale[0], scale[1], scale[2]};
  const bool swap = axis != 0;
  for (int k = 0; k < count; ++k) {
    const int64_t i = map ? map[k] : k;
    float v[3] = {0, 0, 0};
    // An index outside the sample leaves v at zero, so the output point is still written, as the
    // origin. With n = 8, map entries -1 and 8 both do this.
    if (i >= 0 && static_cast<uint64_t>(i) < n) std::memcpy(v, p + 12 * i, sizeof v);
    // The swap is a quarter turn about x: (1, 2, 3) becomes (1, -3, 2). Scaling follows it, so
    // scale[1] acts on the turned y.
    const float x = v[0], y = swap ? -v[2] : v[1], z = swap ? v[1] : v[2];
    T* o = out + 3 * static_cast<size_t>(k);
    // Float output multiplies by factors rounded to float; double output widens the point first
    // and keeps the full factor, so the two can differ in the last digits.
    if (sizeof(T) == sizeof(float)) {
      o[0] = static_cast<T>(x * sf[0]);
      o[1] = static_cast<T>(y * sf[1]);
      o[2] = static_cast<T>(z * sf[2]);
    } else {
      o[0] = static_cast<T>(static_cast<double>(x) * sd[0]);
      o[1] = static_cast<T>(static_cast<double>(y) * sd[1]);
      o[2] = static_cast<T>(static_cast<double>(z) * sd[2]);
    }
  }
}

}  // namespace

// The top object is walked under the name "ABC", so that name matches at once. After a failed
// search the name and meta set here remain, and ref is unchanged.
bool AbcFindObjectByName(const AbcIArchive& a, const char* name, AbcObjectHeader* object) {
  std::set<uint64_t> seen;
  const std::string wanted = name ? name : "";
  object->name = "ABC";
  object->meta.clear();
  // The walk hands the match's header back through the matcher.
  AbcObjectHeader* out = object;
  return Walk(a, a.Top(), "ABC", "", 0, &seen,
              [&](const std::string& n, const std::string& m) {
                if (n != wanted) return false;
                out->name = n;
                out->meta = m;
                return true;
              },
              &object->ref);
}

// The walk tests the start object itself first, so the named object may be the mesh or any
// ancestor of it; the first mesh in pre-order wins.
bool AbcFindPolyMesh(const AbcIArchive& a, const AbcObjectHeader& start, uint64_t* mesh) {
  std::set<uint64_t> seen;
  return Walk(a, start.ref, start.name, start.meta, 0, &seen,
              [](const std::string&, const std::string& m) { return AbcMetaValue(m, "schema") == kAbcPolyMeshSchema; },
              mesh);
}

// Clamps to the first or last sample, and gives -1 when no mapping exists. With t0 = tpc = 1/24
// and 10 samples, first is 1: frame 5 gives 4, frame 0 gives 0 and frame 20 gives 9.
int64_t AbcSampleOfFrame(int frame, double t0, double tpc, uint32_t samples) {
  if (samples == 0 || !(tpc > 0) || !std::isfinite(tpc) || !std::isfinite(t0)) return -1;
  const double first = std::rint(t0 * (1.0 / tpc));
  // A tiny tpc can make the reciprocal infinite. The bound keeps both the cast and the subtraction
  // below within int64_t.
  if (!std::isfinite(first) || std::fabs(first) > 4e18) return -1;
  int64_t i = static_cast<int64_t>(frame) - static_cast<int64_t>(first);
  if (i >= static_cast<int64_t>(samples)) i = samples - 1;
  if (i < 0) i = 0;
  return i;
}

bool AbcVertexCache::OpenAlembic(const char* path) {
  sampleCount = pointCount = 0;
  if (!archive.Open(path)) return false;
  // Both counts are set to 1 on success rather than read from the archive; after a failed open
  // they stay 0.
  sampleCount = pointCount = 1;
  return true;
}

bool AbcVertexCache::OpenAlembicBytes(const uint8_t* bytes, size_t n) {
  sampleCount = pointCount = 0;
  if (!archive.OpenBytes(bytes, n)) return false;
  sampleCount = pointCount = 1;
  return true;
}

// The outputs are written only on success.
bool AbcVertexCache::Points(int frame, const char* meshName, const uint8_t** points, uint64_t* n) const {
  if (!IsOpen()) return false;
  AbcObjectHeader object;
  uint64_t mesh, compound;
  if (!AbcFindObjectByName(archive, meshName, &object) || !AbcFindPolyMesh(archive, object, &mesh)) return false;
  std::vector<AbcPropertyHeader> props, geom;
  if (!archive.PropertiesOf(mesh, &compound) || !archive.Properties(compound, &props)) return false;
  const AbcPropertyHeader* g = AbcFindProperty(props, ".geom");
  if (!g || g->kind != kAbcCompound || !archive.Properties(g->ref, &geom)) return false;
  const AbcPropertyHeader* p = AbcFindProperty(geom, "P");
  const AbcPropertyHeader* fi = AbcFindProperty(geom, ".faceIndices");
  const AbcPropertyHeader* fc = AbcFindProperty(geom, ".faceCounts");
  if (!p || p->kind != kAbcArray || p->pod != kAbcFloat32 || p->extent != 3) return false;
  // Constant topology: neither the points nor the faces change.
  const auto constant = [](const AbcPropertyHeader* h) { return !h || (h->first == 0 && h->last == 0); };
  // All three must be constant for the refusal, so fixed points with changing faces are still
  // read. A missing face property counts as constant.
  if (constant(p) && constant(fi) && constant(fc)) return false;
  const auto& samplings = archive.TimeSamplings();
  if (p->timeSampling >= samplings.size()) return false;
  const AbcTimeSampling& ts = samplings[p->timeSampling];
  // One stored time means a start plus a steady rate, the only form AbcSampleOfFrame can map.
  if (ts.times.size() != 1 || ts.timePerCycle >= kAcyclicTimePerCycle) return false;
  const int64_t i = AbcSampleOfFrame(frame, ts.times[0], ts.timePerCycle, p->next);
  const uint8_t* bytes;
  uint64_t size;
  if (i < 0 || !archive.Sample(*p, static_cast<uint32_t>(i), &bytes, &size)) return false;
  *points = bytes;  // not aligned in the file: read with memcpy
  *n = size / 12;
  return true;
}

bool AbcVertexCache::GetAbcPointsF(int frame, const char* meshName, int count, float* out, const int32_t* map,
                                   const double scale[3], int axis) const {
  const uint8_t* p;
  uint64_t n;
  // On failure out is untouched. On success all count points are written, so out needs 3 * count
  // values and a non-null map needs count entries.
  if (count <= 0 || !Points(frame, meshName, &p, &n)) return false;
  CopyPoints(p, n, count, out, map, scale, axis);
  return true;
}

bool AbcVertexCache::GetAbcPointsD(int frame, const char* meshName, int count, double* out, const int32_t* map,
                                   const double scale[3], int axis) const {
  const uint8_t* p;
  uint64_t n;
  if (count <= 0 || !Points(frame, meshName, &p, &n)) return false;
  CopyPoints(p, n, count, out, map, scale, axis);
  return true;
}

