/*
 * Smooths an object's path and its distance from the camera over a run of frames. Both filters
 * load a FilterRun with per-frame frequency and strength, smooth whole series with it, write keys
 * back and then have the scene interpolate the path. The path filter goes first and ends by
 * calling the distance filter, which reads the keys afresh from the scene. The field of view is
 * left to the scene's own filter.
 */
#include "interchange/objfilter.h"

#include <cmath>
#include <vector>

#include "core/filterseries.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

// The low six bits pick channels in the order used by Value: bit 0 is x, bit 3 is tilt, bit 5 is
// roll.
constexpr int kPathBits = 0x3f, kDistanceBit = 0x80;

// The frames of the run, the shot's rate and the filter's frequency and
// strength at each of them.
struct FilterRun {
  int first = 0, n = 0;
  double rate = 0;
  std::vector<double> freq, strength;

  FilterRun(QilI* s, ObjRef obj, int from, int to) {
    const int shot = s->GetInt(A_OBJ, obj.row, ObjF::Shot);
    // A negative bound means the shot's own start or stop. Both ends are included, so 10 to 14
    // gives n = 5; a reversed range gives 0 and empty series.
    first = from < 0 ? s->GetInt(A_SHOT, shot, ShotF::Start) : from;
    const int last = to < 0 ? s->GetInt(A_SHOT, shot, ShotF::Stop) : to;
    n = last >= first ? last - first + 1 : 0;
    rate = s->GetDouble(A_SHOT, shot, ShotF::Rate);
    freq.resize(n);
    strength.resize(n);
    for (int i = 0; i < n; ++i) {
      freq[i] = s->GetObjFilterFrequency(obj, first + i);
      strength[i] = s->GetObjFilterStrength(obj, first + i);
    }
  }
  // v must hold n values, one per frame from first on.
  std::vector<double> Smooth(const std::vector<double>& v) const {
    std::vector<double> out(n);
    if (n > 0) FilterSeries(v.data(), n, out.data(), freq.data(), strength.data(), rate);
    return out;
  }
};

// Returns a reference, so it serves for reading and writing; c must be 0 to 5.
double& Value(HexKey& k, int c) {
  double* v[6] = {&k.x, &k.y, &k.z, &k.tilt, &k.pan, &k.roll};
  return *v[c];
}

int PathOf(int which) { return which == 1 ? kPathSeed : kPathSolved; }

}  // namespace

void FilterObjPath(QilI* s, int object, int which, int first, int last) {
  const ObjRef obj{object};
  // Without a solved path the seed path is both read and written, whatever which says.
  const bool noSolved = s->GetSafeCount(A_OBJ, object, ObjF::SolvedPath) <= 0;
  const int read = noSolved ? kPathSeed : kPathSolved;
  const int write = noSolved ? kPathSeed : PathOf(which);
  const int mode = s->GetInt(A_OBJ, object, ObjF::FilterMode);
  if (mode & kPathBits) {
    const FilterRun run(s, obj, first, last);
    std::vector<HexKey> keys(run.n);
    std::vector<double> values[6];
    for (auto& v : values) v.resize(run.n);
    HexKey held{};  // the last frame with data; zeros before the first
    for (int i = 0; i < run.n; ++i) {
      HexKey k{};
      k.state = s->GetObjPathKey(obj, run.first + i, &k, read);
      keys[i] = k;
      if (k.state != 0) held = k;
      for (int c = 0; c < 6; ++c) values[c][i] = Value(held, c);
    }
    int set = 0, cleared = 0;
    for (int c = 0; c < 6; ++c) {
      if (!(mode & (1 << c))) continue;
      values[c] = run.Smooth(values[c]);
      set |= 1 << c;
      // For mode 5, x and z, set becomes 5 and cleared 0x500.
      cleared |= 0x100 << c;
    }
    for (int i = 0; i < run.n; ++i) {
      HexKey k = keys[i];
      // Frames without data only lent the filter a held value and get no key.
      if (k.state == 0) continue;
      // Copying all six is harmless: an unselected channel still has this frame's own value.
      for (int c = 0; c < 6; ++c) Value(k, c) = values[c][i];
      k.state = 2;
      k.keyTypes = (k.keyTypes & ~cleared) | set;
      s->SetObjPathKey(obj, run.first + i, &k, write);
    }
    s->InterpolateObjPath(obj, write == kPathSeed ? 1 : 0, 1);
  }
  if (mode & kDistanceBit) FilterObjDistance(s, object, which, first, last);
}

void FilterObjDistance(QilI* s, int object, int which, int first, int last) {
  if (!(s->GetInt(A_OBJ, object, ObjF::FilterMode) & kDistanceBit)) return;
  const ObjRef obj{object};
  const ObjRef camera = s->GetObjCamera(obj);
  // For the camera itself the origins stay zero, so its distance is measured from the world
  // origin.
  const bool isCamera = camera.row == object;
  const FilterRun run(s, obj, first, last);
  std::vector<HexKey> keys(run.n);
  std::vector<double> dist(run.n), origin(3 * static_cast<size_t>(run.n), 0.0);
  for (int i = 0; i < run.n; ++i) {
    const int f = run.first + i;
    HexKey& k = keys[i];
    s->GetObjPathKey(obj, f, &k, kPathSolvedElseSeed);
    double* o = &origin[3 * static_cast<size_t>(i)];
    if (!isCamera) {
      HexKey c{};
      s->GetObjPathKey(camera, f, &c, kPathSolvedElseSeed);
      o[0] = c.x, o[1] = c.y, o[2] = c.z;
    }
    dist[i] = std::sqrt((k.x - o[0]) * (k.x - o[0]) + (k.y - o[1]) * (k.y - o[1]) + (k.z - o[2]) * (k.z - o[2]));
  }
  const std::vector<double> smooth = run.Smooth(dist);
  const int path = PathOf(which);
  for (int i = 0; i < run.n; ++i) {
    HexKey k = keys[i];
    const double* o = &origin[3 * static_cast<size_t>(i)];
    // Moves the point along its line from the origin: a distance of 10 smoothed to 12 scales by
    // 1.2. At distance 0 there is no direction, so the point stays.
    const double scale = dist[i] != 0 ? smooth[i] / dist[i] : 1;
    k.x = o[0] + (k.x - o[0]) * scale;
    k.y = o[1] + (k.y - o[1]) * scale;
    k.z = o[2] + (k.z - o[2]) * scale;
    k.state = 2;
    // Marks x, y and z as the path filter does: bits 0 to 2 set, their partners in 0x700 cleared.
    k.keyTypes = (k.keyTypes & ~0x700) | 7;
    s->SetObjPathKey(obj, run.first + i, &k, path);
    if (path == kPathSeed) s->SetObjDistanceConstraintKey(obj, run.first + i, smooth[i]);
  }
  s->InterpolateObjPath(obj, path == kPathSeed ? 1 : 0, 1);
}

void FilterObjectFOV(QilI* s, int object, int which, int first, int last) {
  s->FilterObjFOV(ObjRef{object}, which == 1 ? 1 : 0, first, last);
}
