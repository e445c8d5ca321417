// The path and FOV filters shared by every Phase class: gather the series
// through the phase, smooth each with FilterSeries, write the keys back
// and re-derive the frames between them.
#include <cmath>
#include <vector>

#include "core/filterseries.h"
#include "phase/interface/phase.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

constexpr int kPathBits = 0x3f, kFovBit = 0x40, kDistanceBit = 0x80;

// The object's shot, frame range (negative bounds are the shot's) and the
// frequency and strength of the filter at every frame of it.
struct FilterRange {
  int shot = -1;
  int first = 0, last = -1, n = 0;
  std::vector<double> freq, strength;

  FilterRange(Phase* ph, const ObjRef* obj, int from, int to) {
    shot = ph->scene->GetInt(A_OBJ, obj->row, ObjF::Shot);
    first = from < 0 ? ph->GetShotStart(shot) : from;
    last = to < 0 ? ph->GetShotStop(shot) : to;
    n = last >= first ? last - first + 1 : 0;
    freq.resize(n);
    strength.resize(n);
    for (int i = 0; i < n; ++i) {
      freq[i] = ph->GetFilterFrequencyAt(obj, first + i);
      strength[i] = ph->GetFilterStrengthAt(obj, first + i);
    }
  }
  std::vector<double> Smooth(const std::vector<double>& v, double rate) const {
    std::vector<double> out(n);
    FilterSeries(v.data(), n, out.data(), freq.data(), strength.data(), rate);
    return out;
  }
};

double* Channel(HexKey& k, int c) {
  double* v[6] = {&k.x, &k.y, &k.z, &k.tilt, &k.pan, &k.roll};
  return v[c];
}

// The camera that hosts the object: object field 1 followed until a row
// names itself (bounded, so a broken chain cannot loop).
int HostRow(Scene* db, int row) {
  const int count = db->GetCount(A_OBJ);
  for (int steps = 0; steps <= count; ++steps) {
    const int next = db->GetInt(A_OBJ, row, ObjF::Host);
    if (next == row || next < 0 || next >= count) return row;
    row = next;
  }
  return row;
}

}  // namespace

void Phase::FilterPath(const ObjRef* obj, int first, int last) {
  const bool solved = HasPath(obj, false);
  const int mode = GetFilterMode(obj);
  if (!(mode & kPathBits)) {
    if (mode & kDistanceBit) FilterDistance(obj, first, last);
    return;
  }
  const FilterRange r(this, obj, first, last);
  const double rate = GetShotRate(r.shot);
  std::vector<HexKey> keys(r.n);
  std::vector<double> chan[6];
  for (auto& c : chan) c.resize(r.n);
  HexKey current{};
  for (int i = 0; i < r.n; ++i) {
    HexKey k{};
    k.state = GetPathKey(obj, r.first + i, &k, solved ? kPathSolved : kPathSeed);
    keys[i] = k;
    // An invalid frame repeats the last valid one, so it does not pull its
    // neighbours towards zero.
    if (k.state != 0) current = k;
    for (int c = 0; c < 6; ++c) chan[c][i] = *Channel(current, c);
  }
  int set = 0, clear = 0;
  std::vector<double> out[6];
  for (int c = 0; c < 6; ++c) {
    if (mode & (1 << c)) {
      out[c] = r.Smooth(chan[c], rate);
      set |= 1 << c;
      clear |= 0x100 << c;
    } else {
      out[c] = chan[c];
    }
  }
  for (int i = 0; i < r.n; ++i) {
    HexKey k = keys[i];
    if (k.state == 0) continue;
    for (int c = 0; c < 6; ++c) *Channel(k, c) = out[c][i];
    k.state = 2;
    k.keyTypes = (k.keyTypes & ~clear) | set;
    SetPathKey(obj, r.first + i, &k, kPathSolved);
  }
  InterpolatePath(obj, 0, 1);
  if (mode & kDistanceBit) FilterDistance(obj, r.first, r.last);
}

void Phase::FilterDistance(const ObjRef* obj, int first, int last) {
  if (!(GetFilterMode(obj) & kDistanceBit)) return;
  const ObjRef host{HostRow(scene, obj->row)};
  const bool isCamera = host.row == obj->row;
  const FilterRange r(this, obj, first, last);
  const double rate = GetShotRate(r.shot);
  auto hostPos = [&](int f, double* p) {
    p[0] = p[1] = p[2] = 0;
    if (isCamera) return;
    HexKey h{};
    GetPathKey(&host, f, &h, kPathSolvedElseSeed);
    p[0] = h.x, p[1] = h.y, p[2] = h.z;
  };
  std::vector<HexKey> keys(r.n);
  std::vector<double> dist(r.n);
  for (int i = 0; i < r.n; ++i) {
    HexKey& k = keys[i];
    k.state = GetPathKey(obj, r.first + i, &k, kPathSolvedElseSeed);
    double h[3];
    hostPos(r.first + i, h);
    dist[i] = std::sqrt((k.x - h[0]) * (k.x - h[0]) + (k.y - h[1]) * (k.y - h[1]) +
                        (k.z - h[2]) * (k.z - h[2]));
  }
  const std::vector<double> smooth = r.Smooth(dist, rate);
  for (int i = 0; i < r.n; ++i) {
    HexKey k = keys[i];
    double h[3];
    hostPos(r.first + i, h);
    // Only the distance changes: a frame at distance 0 stays where it is.
    const double scale = dist[i] != 0 ? smooth[i] / dist[i] : 0;
    k.x = h[0] + (k.x - h[0]) * scale;
    k.y = h[1] + (k.y - h[1]) * scale;
    k.z = h[2] + (k.z - h[2]) * scale;
    k.keyTypes = (k.keyTypes & ~0x707) | 7;
    k.state = 2;
    SetPathKey(obj, r.first + i, &k, kPathSolved);
  }
  InterpolatePath(obj, 0, 1);
}

void Phase::FilterFOV(const ObjRef* obj, int first, int last) {
  if (!(GetFilterMode(obj) & kFovBit)) return;
  const FilterRange r(this, obj, first, last);
  const double rate = scene->GetDouble(A_SHOT, r.shot, ShotF::Rate);
  std::vector<double> fov(r.n);
  for (int i = 0; i < r.n; ++i) GetFOV(obj, r.first + i, &fov[i]);
  const std::vector<double> smooth = r.Smooth(fov, rate);
  for (int i = 0; i < r.n; ++i) SetSolvedFOVKey(obj, r.first + i, 2, smooth[i]);
  InterpolateFOV(obj);
}
