// BasePhase operations over a whole object or stereo pair, through the
// phase's own slots: the refresh of an object's zero-weighted trackers,
// the stereo partner derived from the pair's values, and the per-frame
// path and FOV re-derived from the phase's keys.
#include <cmath>
#include <memory>
#include <vector>

#include "core/base/assert.h"
#include "core/base/globals.h"
#include "core/parallel.h"
#include "phase/basephase.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/stereopair.h"

namespace {

// Six flag bits, 0x100 to 0x2000, one per channel in the order x, y, z, tilt, pan, roll. A set bit
// means the entry does not key that channel, so an entry with all six set keys nothing.
constexpr int kNotKeyedAll = 0x3F00;

int FrameCount(QilScene* s, const ObjRef* o) { return s->GetObjFrameCount(*o); }

bool HostsItself(QilScene* s, int obj) {
  return s->GetSafeType(A_OBJ, obj, ObjF::Host) == DT_INT && s->GetInt(A_OBJ, obj, ObjF::Host) == obj;
}

// The camera at the end of obj's host chain; -1 for a broken or cyclic chain.
int RootCamera(QilScene* s, int obj) {
  const int n = s->GetSafeCount(A_OBJ);
  // A chain without a loop visits at most n objects, so only a loop runs into the step limit. With
  // two objects hosting each other, n is 2 and the walk gives up after three steps.
  for (int steps = 0; steps <= n && obj >= 0 && obj < n; ++steps) {
    if (s->GetSafeType(A_OBJ, obj, ObjF::Host) != DT_INT) return -1;
    const int host = s->GetInt(A_OBJ, obj, ObjF::Host);
    if (host == obj) return obj;
    obj = host;
  }
  return -1;
}

}  // namespace

// Collects the object's zero-weighted trackers, updates them, then does the same for the objects
// whose host chain ends here. The recursion goes one level deep, because a carried object does not
// host itself and returns before the second loop.
void BasePhase::UpdateObjectZWTs(const ObjRef* obj) {
  Tab<int> zwts;
  const int n = scene->GetSafeCount(A_OBJ, obj->row, ObjF::Trackers);
  for (int i = 0; i < n; ++i) {
    const int t = scene->GetInt(A_OBJ, obj->row, ObjF::Trackers, i);
    if (t >= 0 && IsZWT(&t)) zwts.Append(t);
  }
  // The pool is used only with more than one thread and more than one tracker. The task gets the
  // address of a local list, so its work must be over before this function returns.
  if (ThePool && ThePool->threads > 1 && zwts.Count() > 1) {
    RunPhaseUpdateZWTTask task(this, &zwts);
    ParallelPool::Run(ThePool, &task, 0, zwts.Count(), 1);
  } else {
    for (int i = 0; i < zwts.Count(); ++i) UpdateZWT(&zwts[i]);
  }
  if (!HostsItself(scene, obj->row)) return;
  for (int i = 0, m = scene->GetSafeCount(A_OBJ); i < m; ++i) {
    if (i == obj->row || RootCamera(scene, i) != obj->row) continue;
    const ObjRef carried{i};
    UpdateObjectZWTs(&carried);
  }
}

// Rewrites one or both cameras of a shot's stereo pair so that they stand in the chosen relation,
// from first to last inclusive. The value 2 in store turns on the writing; without it the poses
// are computed and dropped.
void BasePhase::DeriveStereoPartner(int shot, int first, int last, int direction, int store, int mode) {
  if (store & 1) AssertFail("!(store & 1)");
  ObjRef camera;
  for (int o = 0, n = scene->GetSafeCount(A_OBJ); o < n && !camera.Ok(); ++o)
    if (scene->GetInt(A_OBJ, o, ObjF::Shot) == shot && HostsItself(scene, o)) camera.row = o;
  if (!camera.Ok() || !IsStereo(&camera)) return;
  const ObjRef left = GetLeftOfPair(&camera), right = GetRightOfPair(&camera);
  if (!left.Ok() || !right.Ok()) return;
  const int s = scene->GetInt(A_OBJ, left.row, ObjF::Shot);
  const int dominance = GetDominance(s);
  const bool rightLeads = dominance == 1 || dominance == 3;
  const ObjRef dominant = rightLeads ? right : left, other = rightLeads ? left : right;
  // Which cameras are written: > 0 the right, < 0 the left, 0 both.
  const bool writeDominant = direction == 0 || (direction > 0) == rightLeads;
  // With direction 1 and dominance 0 the right camera is the other one, so only writeOther is set;
  // with dominance 1 the right is dominant and only writeDominant is set.
  const bool writeOther = direction == 0 || !writeDominant;
  for (int f = first; f <= last; ++f) {
    StereoGeometry g;
    GetStereoGeometry(&left, f, &g);
    StereoRelation chosen, measured;
    for (int i = 0; i < 6; ++i) {
      measured.v[i] = g.v[i];
      const int a = mode < 0 ? 0 : GetStereoAxisMode(i, s);
      // A negative mode takes the value from the shot's channel, mode 0 does so where the axis
      // mode is not zero, and a positive mode only where it is 1. Otherwise the measured value
      // stays.
      const bool fromChannel = mode < 0 || (mode != 0 && a == 1) || (mode == 0 && a != 0);
      chosen.v[i] = fromChannel ? GetShotStereoParamAt(i, s, f) : g.v[i];
    }
    Transform pd, po, newD, newO;
    if (direction != 0) {
      const ObjRef& source = writeOther ? dominant : other;
      if (GetPoseSolvedElseSeed(&source, f, writeOther ? &pd : &po, nullptr) == 0) continue;
      Transform e, inv;
      StereoTransform(&e, chosen, dominance);
      if (writeOther) {
        XformMul(&newO, &e, &pd);
      } else {
        XformInvert(&inv, &e);
        XformMul(&newD, &inv, &po);
      }
    } else {
      if (GetPoseSolvedElseSeed(&dominant, f, &pd, nullptr) == 0 ||
          GetPoseSolvedElseSeed(&other, f, &po, nullptr) == 0)
        continue;
      // Both cameras are placed about a centre that lies half the measured relation from the
      // dominant one, each half the chosen relation away. If chosen equals measured, the dominant
      // camera stays where it was, up to rounding.
      StereoRelation halfMeasured, halfChosen;
      for (int i = 0; i < 6; ++i) halfMeasured.v[i] = measured.v[i] / 2, halfChosen.v[i] = chosen.v[i] / 2;
      Transform hm, centre, e, inv;
      StereoTransform(&hm, halfMeasured, dominance);
      XformMul(&centre, &hm, &pd);
      StereoTransform(&e, halfChosen, dominance);
      XformInvert(&inv, &e);
      XformMul(&newO, &e, &centre);
      XformMul(&newD, &inv, &centre);
    }
    if (!(store & 2)) continue;
    if (writeOther) SetSolvedPose(&other, f, &newO, 2, 0);
    if (writeDominant) SetSolvedPose(&dominant, f, &newD, 2, 0);
  }
  if (!(store & 2)) return;
  // Interpolation waits until the loop has stored the new poses of the whole range. The last
  // argument also asks for the zero-weighted trackers to be refreshed.
  if (writeOther) InterpolatePath(&other, 0, 1);
  if (writeDominant) InterpolatePath(&dominant, 0, 1);
}

// As the scene's path interpolation, over the solved path this phase
// presents: every channel is splined through the keys that key it, and the
// entries in between are written where they change.
void BasePhase::InterpolatePath(const ObjRef* o, int which, int flag) {
  if (which != 0) return;  // a phase keeps no seed path
  const int n = FrameCount(scene, o);
  std::vector<HexKey> entries(n);
  std::vector<int> keyFrames;
  for (int j = 0; j < n; ++j) {
    entries[j] = HexKey{};
    GetPathKey(o, j, &entries[j], kPathSolved);
    if (entries[j].state == 2) keyFrames.push_back(j);
  }
  // Without a key the path stays as it is, and the zero-weighted trackers are not refreshed
  // either.
  if (keyFrames.empty()) return;
  std::vector<double> chan[6];
  for (int c = 0; c < 6; ++c) {
    std::vector<int> frames;
    std::vector<double> values;
    std::vector<char> linear;
    for (int j : keyFrames) {
      const HexKey& k = entries[j];
      // Each channel gets its own list of keys. For keyTypes 0x0104 the bit 0x100 leaves x out
      // here, while bit 2 marks z as linear.
      if (k.keyTypes & (0x100 << c)) continue;
      const double v[6] = {k.x, k.y, k.z, k.tilt, k.pan, k.roll};
      frames.push_back(j);
      values.push_back(v[c]);
      linear.push_back((k.keyTypes >> c) & 1);
    }
    chan[c].resize(n);
    std::unique_ptr<bool[]> flags(new bool[linear.size() + 1]);
    for (size_t i = 0; i < linear.size(); ++i) flags[i] = linear[i] != 0;
    InterpolateChannel(frames.data(), values.data(), flags.get(), static_cast<int>(frames.size()), chan[c].data(),
                       n);
  }
  for (int j = 0; j < n; ++j) {
    HexKey k = entries[j];
    k.x = chan[0][j], k.y = chan[1][j], k.z = chan[2][j];
    k.tilt = chan[3][j], k.pan = chan[4][j], k.roll = chan[5][j];
    // An entry in state 0 becomes state 1, and so does a key that keys no channel. A key with at
    // least one keyed channel stays a key, but its other channels take the splined values.
    if (k.state == 0 || (k.state == 2 && (k.keyTypes & kNotKeyedAll) == kNotKeyedAll)) k.state = 1;
    const HexKey& s = entries[j];
    const bool same = k.state == s.state && k.keyTypes == s.keyTypes && k.x == s.x && k.y == s.y &&
                      k.z == s.z && k.tilt == s.tilt && k.pan == s.pan && k.roll == s.roll;
    if (!same) SetPathKey(o, j, &k, kPathSolved);
  }
  if (flag) UpdateObjectZWTs(o);
}

void BasePhase::InterpolateFOV(const ObjRef* o) {
  const int n = FrameCount(scene, o);
  std::vector<int> frames;
  std::vector<double> values;
  std::vector<int> linear;
  for (int j = 0; j < n; ++j) {
    double fov = 0;
    if (GetSolvedFOVKey(o, j, &fov) != 2) continue;
    frames.push_back(j);
    values.push_back(fov);
    linear.push_back(GetSolvedFOVFlag(o, j) == 1);
  }
  if (frames.empty()) return;
  std::unique_ptr<bool[]> flags(new bool[linear.size()]);
  for (size_t i = 0; i < linear.size(); ++i) flags[i] = linear[i] != 0;
  std::vector<double> fill(n);
  InterpolateChannel(frames.data(), values.data(), flags.get(), static_cast<int>(frames.size()), fill.data(), n);
  for (int j = 0; j < n; ++j) {
    double fov = 0;
    const int state = GetSolvedFOVKey(o, j, &fov);
    // Unlike in InterpolatePath, keys are not rewritten here. An entry in state 1 that already has
    // the value is skipped too, while one in state 0 is written even if the value matches.
    if (state == 2 || (state == 1 && fov == fill[j])) continue;
    SetSolvedFOVKey(o, j, 1, fill[j]);
  }
  // Zero-weighted trackers are placed through the field of view.
  UpdateObjectZWTs(o);
}
