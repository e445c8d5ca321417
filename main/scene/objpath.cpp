// Object paths and fields of view: ObjectAccess members over object fields
// 6, 7 (HexKey per frame) and 9, 10 (FOVKey per frame).
#include "scene/objaxs.h"

#include "core/filterseries.h"

#include <cmath>
#include <vector>

#include "core/filterseries.h"
#include "core/spline.h"
#include "core/transform.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/handed.h"
#include "scene/prefids.h"
#include "scene/qili.h"

namespace {
constexpr double kDegPerRad = 180.0 / 3.14159265358979323846;
constexpr double kQuarterPi = 0.7853981633974483;
// Bits 8 to 13, one per pose channel: 0x100 << c marks channel c as not keyed at that frame, in
// the order x, y, z, tilt, pan, roll.
constexpr int kNotKeyedAll = 0x3F00;

// A key of one channel for the interpolation.
struct ChanKeys {
  std::vector<int> frames;
  std::vector<double> values;
  std::vector<char> linear;
};

// Cuts the keys into pieces at linear keys (the first key's bit does not
// count) and fills out[0..count) with the pieces' natural splines.
void FillPieces(const int* frames, const double* values, const char* linear, int n, double* out, int count) {
  if (n == 0) {
    for (int j = 0; j < count; ++j) out[j] = 0;
    return;
  }
  std::vector<double> x(n), y(values, values + n), y2(n);
  for (int i = 0; i < n; ++i) x[i] = frames[i];
  // Piece boundaries: indexes where a piece starts.
  std::vector<int> starts{0};
  // The last key is left out too, as no piece can start there. With keys at 0, 10, 20 and 30 and
  // the linear bit on 10, starts becomes {0, 1} and ends {1, 3}.
  for (int i = 1; i < n - 1; ++i)
    if (linear[i]) starts.push_back(i);
  std::vector<int> ends;
  for (size_t p = 1; p < starts.size(); ++p) ends.push_back(starts[p]);
  ends.push_back(n - 1);
  // Neighbouring pieces share their boundary key, so y2 is written twice at that index. Both
  // writes are the zero end curvature of a natural spline, so the later setup does not disturb the
  // earlier piece.
  for (size_t p = 0; p < starts.size(); ++p)
    SplineSetup(&x[starts[p]], &y[starts[p]], ends[p] - starts[p] + 1, &y2[starts[p]]);
  // The piece index only moves forward, which works because j rises. A boundary frame still
  // belongs to the earlier piece: with a cut at frame 10, j = 10 uses piece 0 and j = 11 moves on
  // to piece 1.
  size_t piece = 0;
  for (int j = 0; j < count; ++j) {
    if (j <= frames[0]) {
      out[j] = values[0];
      continue;
    }
    if (j >= frames[n - 1]) {
      out[j] = values[n - 1];
      continue;
    }
    while (piece + 1 < starts.size() && j > frames[ends[piece]]) ++piece;
    int s = starts[piece], m = ends[piece] - s + 1;
    out[j] = SplineEval(&x[s], &y[s], &y2[s], m, j);
  }
}
}  // namespace

void InterpolateChannel(const int* frames, const double* values, const bool* linear, int n, double* out,
                        int count) {
  // The flags are copied because FillPieces takes a char array, and std::vector<bool> could not
  // hand out a plain pointer.
  std::vector<char> lin(linear, linear + n);
  FillPieces(frames, values, lin.data(), n, out, count);
}

// --- list choice ---

bool ObjectAccess::UsesSeedPath(ObjRef o) {
  return Db()->GetCount(A_OBJ, o.row, ObjF::SolvedPath) == 0 || Q()->showSeedPath;
}

int ObjectAccess::PathField(ObjRef o, int which, bool forRead) {
  switch (which) {
    case kPathSeed:
      return ObjF::SeedPath;
    case kPathSolvedElseSeed:
      // The choice depends on the whole solved list being empty, not on the state of one frame;
      // GetObjPathKey adds the test per frame.
      return Db()->GetCount(A_OBJ, o.row, ObjF::SolvedPath) > 0 ? ObjF::SolvedPath : ObjF::SeedPath;
    case kPathView:
      return UsesSeedPath(o) ? ObjF::SeedPath : ObjF::SolvedPath;
    default:
      return ObjF::SolvedPath;
  }
}

// Frames past the end of the list read its last entry and negative frames read entry 0, so a list
// of 50 entries answers frame 80 with entry 49. Returns the state of the key it read; 0 means
// there is no pose.
int ObjectAccess::GetObjPathKey(ObjRef o, int frame, HexKey* out, int which) {
  Scene* db = Db();
  int field = PathField(o, which, true);
  auto read = [&](int f) {
    int n = db->GetCount(A_OBJ, o.row, f);
    int at = n > 0 && frame >= n ? n - 1 : frame;
    db->Get(DT_HEXKEY, out, sizeof(HexKey), A_OBJ, o.row, f, at < 0 ? 0 : at);
  };
  read(field);
  // A solved list may have gaps, so a frame with state 0 is read again from the seed list. The
  // lambda clamps anew against that list's own length.
  if (which == kPathSolvedElseSeed && field == ObjF::SolvedPath && out->state == 0) read(ObjF::SeedPath);
  return out->state;
}

// Unlike the read, the frame is not clamped and there is no fallback per frame. With
// kPathSolvedElseSeed a value that was read from the seed list through a gap is therefore written
// to the solved list.
void ObjectAccess::SetObjPathKey(ObjRef o, int frame, const HexKey* key, int which) {
  Db()->Set(DT_HEXKEY, key, sizeof(HexKey), A_OBJ, o.row, PathField(o, which, false), frame);
}

int ObjectAccess::GetObjPose(ObjRef o, int frame, OldTransformKey* out, int which) {
  HexKey k;
  int val = GetObjPathKey(o, frame, &k, which);
  out->state = k.state;
  out->keyTypes = k.keyTypes;
  if (val == 0) {
    // The first nine entries are the rotation and the last three the translation, so a frame
    // without a pose still gives the caller a usable identity matrix.
    const double id[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    for (int i = 0; i < 12; ++i) out->xform.m[i] = id[i];
    return 0;
  }
  const double pos[3] = {k.x, k.y, k.z}, ang[3] = {k.tilt, k.pan, k.roll};
  Handedness h;
  h.Init(nullptr, IsCamera(o), 0);  // internal frame: positions pass unchanged
  PoseToMatrix(&h, &out->xform, pos, ang);
  return val;
}

// Stores the matrix as position and angles. A pose with state 0 is stored with zero position and
// angles and its matrix is not looked at.
void ObjectAccess::SetObjPose(ObjRef o, int frame, const OldTransformKey* pose, int which) {
  HexKey k{};
  k.state = pose->state;
  k.keyTypes = pose->keyTypes;
  if (pose->state != 0) {
    double pos[3], ang[3];
    Handedness h;
    h.Init(nullptr, IsCamera(o), 0);
    MatrixToPose(&h, &pose->xform, pos, ang);
    k.x = pos[0], k.y = pos[1], k.z = pos[2];
    k.tilt = ang[0], k.pan = ang[1], k.roll = ang[2];
    // A matrix does not tell how many full turns an angle has made, but InterpolateObjPath splines
    // the angles as plain numbers. The nearest earlier frame with a pose therefore serves as
    // reference; without it a pan going from 179 to -179 degrees would be interpolated the long
    // way round. If no earlier frame has a pose, the angles stay as decomposed.
    for (int f = frame - 1; f >= 0; --f) {
      HexKey prev;
      if (GetObjPathKey(o, f, &prev, which) == 0) continue;
      // Degrees in (tilt, pan, roll) order, as the unwrapping takes them.
      double now[3] = {k.tilt * kDegPerRad, k.pan * kDegPerRad, k.roll * kDegPerRad};
      double ref[3] = {prev.tilt * kDegPerRad, prev.pan * kDegPerRad, prev.roll * kDegPerRad};
      UnwrapAngles(now, now, ref);
      // Back to radians, the unit in which the key stores its angles.
      k.tilt = now[0] / kDegPerRad;
      k.pan = now[1] / kDegPerRad;
      k.roll = now[2] / kDegPerRad;
      break;
    }
  }
  SetObjPathKey(o, frame, &k, which);
}

// Once the list is empty, UsesSeedPath returns true and kPathSolvedElseSeed resolves to the seed
// path.
void ObjectAccess::ClearObjSolvedPath(ObjRef o) {
  int n = Db()->GetCount(A_OBJ, o.row, ObjF::SolvedPath);
  if (n > 0) Db()->Delete(n, A_OBJ, o.row, ObjF::SolvedPath, 0);
}

// Bits are only added, never removed, and only on keys with state 2. Range 4 runs from the frame
// to the end of the shot, range 8 covers the whole shot, and other values touch just the given
// frame. The path is not interpolated again here.
void ObjectAccess::SetObjPathKeyBits(ObjRef o, int frame, int bits, int range, int seed) {
  Scene* db = Db();
  int shot = db->GetInt(A_OBJ, o.row, ObjF::Shot);
  int first = db->GetInt(A_SHOT, shot, ShotF::Start), last = db->GetInt(A_SHOT, shot, ShotF::Stop);
  int from = frame, to = frame;
  if (range == 4) {
    // When this holds, range 4 covers the frames from the start of the shot up to the given one
    // instead.
    bool backward = db->GetInt(A_OBJ, o.row, ObjF::SolverMode) == 10 && db->GetInt(A_SCENE, ScnF::GeoDirection) != 0;
    if (backward) {
      from = first;
      to = frame;
    } else {
      from = frame;
      to = last;
    }
  } else if (range == 8) {
    from = first;
    to = last;
  }
  int field = seed ? ObjF::SeedPath : ObjF::SolvedPath;
  for (int f = from; f <= to; ++f) {
    HexKey k;
    db->Get(DT_HEXKEY, &k, sizeof k, A_OBJ, o.row, field, f);
    if (k.state != 2) continue;
    int kt = k.keyTypes | bits;
    if (kt == k.keyTypes) continue;
    k.keyTypes = kt;
    // A key with no keyed channel left is no key any more. For example 0x1F00 with 0x2000 added
    // gives 0x3F00, and the state drops to 0.
    if ((kt & kNotKeyedAll) == kNotKeyedAll) k.state = 0;
    db->Set(DT_HEXKEY, &k, sizeof k, A_OBJ, o.row, field, f);
  }
}

// Rebuilds every frame of one path from its state 2 keys, with a separate spline for each of the
// six channels, since a key may hold some channels and leave others open.
void ObjectAccess::InterpolateObjPath(ObjRef o, int doSeed, int updateZWT) {
  Scene* db = Db();
  int field = doSeed ? ObjF::SeedPath : ObjF::SolvedPath;
  int count = db->GetCount(A_OBJ, o.row, field);
  int n = count > GetObjFrameCount(o) ? count : GetObjFrameCount(o);
  std::vector<HexKey> keys;
  for (int j = 0; j < count; ++j) {
    HexKey k;
    db->Get(DT_HEXKEY, &k, sizeof k, A_OBJ, o.row, field, j);
    if (k.state == 2) {
      keys.push_back(k);
      // From here on state in these local copies is a frame number, not a key state; the stored
      // entries are unaffected.
      keys.back().state = j;  // remember the frame
    }
  }
  if (keys.empty()) {
    // Without keys a solved path is left untouched, while a seed path is filled with zero poses of
    // state 1.
    if (!doSeed) return;
    for (int j = n - 1; j >= 0; --j) {
      HexKey k{};
      k.state = 1;
      k.keyTypes = DefaultPathKeyTypes;
      db->Set(DT_HEXKEY, &k, sizeof k, A_OBJ, o.row, field, j);
    }
    return;
  }
  // The loops below read and write up to entry n - 1, so a list that is too short gets its last
  // entry first. This relies on Set extending the list.
  if (n > 0 && count < n) {
    HexKey k{};
    k.keyTypes = DefaultPathKeyTypes;
    db->Set(DT_HEXKEY, &k, sizeof k, A_OBJ, o.row, field, n - 1);
  }
  std::vector<double> chan[6];
  for (int c = 0; c < 6; ++c) {
    std::vector<int> frames;
    std::vector<double> values;
    std::vector<char> linear;
    for (const HexKey& k : keys) {
      // The high bits drop a key from this channel and the low bits cut its spline. With keyTypes
      // 0x0208 the key is skipped for y (bit 9) and is linear for tilt (bit 3). A channel that no
      // key holds becomes 0 on all frames.
      if (k.keyTypes & (0x100 << c)) continue;
      const double v[6] = {k.x, k.y, k.z, k.tilt, k.pan, k.roll};
      frames.push_back(k.state);
      values.push_back(v[c]);
      linear.push_back((k.keyTypes >> c) & 1);
    }
    chan[c].resize(n);
    FillPieces(frames.data(), values.data(), linear.data(), static_cast<int>(frames.size()), chan[c].data(), n);
  }
  for (int j = 0; j < n; ++j) {
    HexKey stored;
    db->Get(DT_HEXKEY, &stored, sizeof stored, A_OBJ, o.row, field, j);
    HexKey k = stored;
    // All channels are replaced on keyed frames as well, so a channel not keyed there follows its
    // neighbouring keys. Keyed channels keep their value, as the spline passes through it.
    k.x = chan[0][j];
    k.y = chan[1][j];
    k.z = chan[2][j];
    k.tilt = chan[3][j];
    k.pan = chan[4][j];
    k.roll = chan[5][j];
    // Frames without a pose now have an interpolated one. A state 2 entry with all six channels
    // unkeyed contributed nothing above, so it becomes an ordinary interpolated frame too.
    if (k.state == 0 || (k.state == 2 && (k.keyTypes & kNotKeyedAll) == kNotKeyedAll)) k.state = 1;
    bool same = k.state == stored.state && k.keyTypes == stored.keyTypes && k.x == stored.x && k.y == stored.y &&
                k.z == stored.z && k.tilt == stored.tilt && k.pan == stored.pan && k.roll == stored.roll;
    // Only entries that changed are written back.
    if (!same) db->Set(DT_HEXKEY, &k, sizeof k, A_OBJ, o.row, field, j);
  }
  if (updateZWT) Q()->UpdateObjectZWTs(o);
}

// A negative first or last stands for that end of the shot. Keys become state 1 rather than 0, so
// the frames still count as having a pose until the interpolation refreshes them.
void ObjectAccess::UnkeyObjSeedPath(ObjRef o, int first, int last) {
  Scene* db = Db();
  int shot = db->GetInt(A_OBJ, o.row, ObjF::Shot);
  if (first < 0) first = db->GetInt(A_SHOT, shot, ShotF::Start);
  if (last < 0) last = db->GetInt(A_SHOT, shot, ShotF::Stop);
  for (int f = first; f <= last; ++f) {
    HexKey k;
    if (GetObjPathKey(o, f, &k, kPathSeed) != 2) continue;
    k.state = 1;
    SetObjPathKey(o, f, &k, kPathSeed);
  }
  // Clearing from frame 0 puts a fresh key there, at (0, -100, 10) for a camera and at the origin
  // otherwise. The interpolation thus finds at least one key and does not take its branch for a
  // path without keys.
  if (first == 0) {
    HexKey k{};
    if (IsCamera(o)) {
      k.y = -100;
      k.z = 10;
    }
    k.state = 2;
    k.keyTypes = DefaultPathKeyTypes;
    SetObjPathKey(o, 0, &k, kPathSeed);
  }
  InterpolateObjPath(o, 1, 1);
}

// --- fields of view ---

int ObjectAccess::FovField(ObjRef o, int which) {
  bool solvedEmpty = Db()->GetCount(A_OBJ, o.row, ObjF::SolvedFov) == 0;
  switch (which) {
    case kPathSeed:
      return ObjF::SeedFov;
    case kPathSolvedElseSeed:
      return solvedEmpty ? ObjF::SeedFov : ObjF::SolvedFov;
    case kPathView:
      return solvedEmpty || Q()->showSeedPath ? ObjF::SeedFov : ObjF::SolvedFov;
    default:
      return ObjF::SolvedFov;
  }
}

// The negative frame is raised to 0 with or without clamp. The value is handed out even when the
// returned state is 0, so callers must check the state; out may be null when only the state
// matters.
int ObjectAccess::GetFovEntry(ObjRef o, int field, int frame, double* out, bool clamp) {
  Scene* db = Db();
  int n = db->GetCount(A_OBJ, o.row, field);
  int at = clamp && n > 0 && frame >= n ? n - 1 : frame;
  FOVKey k;
  db->Get(DT_FOVKEY, &k, sizeof k, A_OBJ, o.row, field, at < 0 ? 0 : at);
  if (out) *out = k.fovRad;
  return k.state;
}

void ObjectAccess::SetFovEntry(ObjRef o, int field, int frame, int valid, double fov) {
  Scene* db = Db();
  FOVKey k;
  // The entry is read first so that its keyType survives the write.
  db->Get(DT_FOVKEY, &k, sizeof k, A_OBJ, o.row, field, frame);
  k.fovRad = fov;
  k.state = valid;
  db->Set(DT_FOVKEY, &k, sizeof k, A_OBJ, o.row, field, frame);
}

int ObjectAccess::GetObjFOV(ObjRef o, int f, double* out) { return GetFovEntry(o, FovField(o, 2), f, out, true); }
int ObjectAccess::GetObjSolvedFOV(ObjRef o, int f, double* out) {
  return GetFovEntry(o, ObjF::SolvedFov, f, out, true);
}
int ObjectAccess::GetObjSeedFOV(ObjRef o, int f, double* out) { return GetFovEntry(o, ObjF::SeedFov, f, out, true); }
int ObjectAccess::GetObjViewFOV(ObjRef o, int f, double* out) { return GetFovEntry(o, FovField(o, 3), f, out, true); }
void ObjectAccess::SetObjFOV(ObjRef o, int f, int valid, double fov) { SetFovEntry(o, FovField(o, 2), f, valid, fov); }
void ObjectAccess::SetObjSolvedFOV(ObjRef o, int f, int valid, double fov) {
  SetFovEntry(o, ObjF::SolvedFov, f, valid, fov);
}
void ObjectAccess::SetObjSeedFOV(ObjRef o, int f, int valid, double fov) {
  SetFovEntry(o, ObjF::SeedFov, f, valid, fov);
}
void ObjectAccess::SetObjViewFOV(ObjRef o, int f, int valid, double fov) {
  SetFovEntry(o, FovField(o, 3), f, valid, fov);
}

// The type takes effect at the next InterpolateObjFOV, which treats 1 on a state 2 entry as a
// linear key.
void ObjectAccess::SetObjSeedFOVKeyType(ObjRef o, int frame, int keyt) {
  FOVKey k;
  Db()->Get(DT_FOVKEY, &k, sizeof k, A_OBJ, o.row, ObjF::SeedFov, frame);
  k.keyType = keyt;
  Db()->Set(DT_FOVKEY, &k, sizeof k, A_OBJ, o.row, ObjF::SeedFov, frame);
}

void ObjectAccess::SetObjSolvedFOVKeyType(ObjRef o, int frame, int keyt) {
  FOVKey k;
  Db()->Get(DT_FOVKEY, &k, sizeof k, A_OBJ, o.row, ObjF::SolvedFov, frame);
  k.keyType = keyt;
  Db()->Set(DT_FOVKEY, &k, sizeof k, A_OBJ, o.row, ObjF::SolvedFov, frame);
}

void ObjectAccess::ClearObjSolvedFOV(ObjRef o) {
  int n = Db()->GetCount(A_OBJ, o.row, ObjF::SolvedFov);
  if (n > 0) Db()->Delete(n, A_OBJ, o.row, ObjF::SolvedFov, 0);
}

// Sets the keys to state 0 but keeps their values, and leaves the interpolation to the caller.
// Range 4 runs forward to the end of the shot here, with no backward case as in SetObjPathKeyBits.
void ObjectAccess::UnkeyObjFOV(ObjRef o, int frame, int range, int doSeed) {
  Scene* db = Db();
  int shot = db->GetInt(A_OBJ, o.row, ObjF::Shot);
  int first = db->GetInt(A_SHOT, shot, ShotF::Start), last = db->GetInt(A_SHOT, shot, ShotF::Stop);
  int from = frame, to = frame;
  if (range == 4) {
    to = last;
  } else if (range == 8) {
    from = first;
    to = last;
  }
  int field = doSeed ? ObjF::SeedFov : ObjF::SolvedFov;
  for (int f = from; f <= to; ++f) {
    FOVKey k;
    db->Get(DT_FOVKEY, &k, sizeof k, A_OBJ, o.row, field, f);
    if (k.state != 2) continue;
    k.state = 0;
    db->Set(DT_FOVKEY, &k, sizeof k, A_OBJ, o.row, field, f);
  }
}

void ObjectAccess::UnkeyObjSeedFOV(ObjRef o, int first, int last) {
  Scene* db = Db();
  int shot = db->GetInt(A_OBJ, o.row, ObjF::Shot);
  if (first < 0) first = db->GetInt(A_SHOT, shot, ShotF::Start);
  if (last < 0) last = db->GetInt(A_SHOT, shot, ShotF::Stop);
  // A longer range starting at 0 spares the key on frame 0, so it can carry the value for the
  // rest: 0 to 50 unkeys 1 to 50. Only the range 0 to 0 unkeys frame 0 itself.
  int start = first == 0 && last >= 1 ? 1 : first;
  for (int f = start; f <= last; ++f) {
    double fov;
    if (GetFovEntry(o, ObjF::SeedFov, f, &fov, true) != 2) continue;
    SetFovEntry(o, ObjF::SeedFov, f, 1, fov);
  }
  InterpolateObjFOV(o, 1, 1);
}

void ObjectAccess::CopySolvedFOVToSeed(ObjRef o) {
  Scene* db = Db();
  if (db->GetCount(A_OBJ, o.row, ObjF::SolvedFov) == 0) return;
  int shot = db->GetInt(A_OBJ, o.row, ObjF::Shot);
  int first = db->GetInt(A_SHOT, shot, ShotF::Start), last = db->GetInt(A_SHOT, shot, ShotF::Stop);
  for (int f = first; f <= last; ++f) {
    double fov;
    // The state is copied along with the value, and frames past the end of the solved list repeat
    // its last entry. Only frames copied with state 2 keep their value; the interpolation below
    // refills the others from the seed keys.
    int valid = GetFovEntry(o, ObjF::SolvedFov, f, &fov, true);
    SetFovEntry(o, ObjF::SeedFov, f, valid, fov);
  }
  InterpolateObjFOV(o, 1, 1);
}

// Does nothing unless bit 0x40 of the filter mode is set. All input is collected before anything
// is written, so the filter works on unfiltered values throughout.
void ObjectAccess::FilterObjFOV(ObjRef o, int seed, int first, int last) {
  Scene* db = Db();
  const int mode = db->GetSafeType(A_OBJ, o.row, ObjF::FilterMode) ? db->GetInt(A_OBJ, o.row, ObjF::FilterMode) : 0;
  if (!(mode & 0x40)) return;
  const int shot = db->GetInt(A_OBJ, o.row, ObjF::Shot);
  const double rate = db->GetDouble(A_SHOT, shot, ShotF::Rate);
  if (first < 0) first = db->GetInt(A_SHOT, shot, ShotF::Start);
  if (last < 0) last = db->GetInt(A_SHOT, shot, ShotF::Stop);
  const int n = last >= first ? last - first + 1 : 0;
  const int field = seed ? ObjF::SeedFov : ObjF::SolvedFov;
  std::vector<double> fov(n), freq(n), strength(n), out(n);
  for (int i = 0; i < n; ++i) {
    freq[i] = GetObjFilterFrequency(o, first + i);
    strength[i] = GetObjFilterStrength(o, first + i);
    // The seed filter smooths the seed values, whatever a solve left.
    if (seed)
      GetObjSeedFOV(o, first + i, &fov[i]);
    else
      GetObjFOV(o, first + i, &fov[i]);
  }
  FilterSeries(fov.data(), n, out.data(), freq.data(), strength.data(), rate);
  for (int i = 0; i < n; ++i) {
    FOVKey k;
    db->Get(DT_FOVKEY, &k, sizeof k, A_OBJ, o.row, field, first + i);
    k.fovRad = out[i];
    // Each filtered frame becomes a key, because the interpolation below would otherwise overwrite
    // the smoothed value. Earlier keys in the range are replaced as well.
    k.state = 2;
    db->Set(DT_FOVKEY, &k, sizeof k, A_OBJ, o.row, field, first + i);
  }
  InterpolateObjFOV(o, seed, 1);
}

// Fills the frames between keys and leaves the keys themselves alone. With keys 1.0 at frame 10
// and 0.5 at frame 20, frame 15 gets 0.75, frames before 10 get 1.0 and frames after 20 get 0.5.
// An empty list stays empty, even for the seed.
void ObjectAccess::InterpolateObjFOV(ObjRef o, int doSeed, int updateZWT) {
  Scene* db = Db();
  int field = doSeed ? ObjF::SeedFov : ObjF::SolvedFov;
  int count = db->GetCount(A_OBJ, o.row, field);
  if (count == 0) return;
  std::vector<int> frames;
  std::vector<double> values;
  std::vector<char> linear;
  for (int j = 0; j < count; ++j) {
    FOVKey k;
    db->Get(DT_FOVKEY, &k, sizeof k, A_OBJ, o.row, field, j);
    if (k.state != 2) continue;
    frames.push_back(j);
    values.push_back(k.fovRad);
    linear.push_back(k.keyType == 1);
  }
  if (frames.empty()) {
    if (!doSeed) return;
    // A seed list without keys falls back to 45 degrees, marked as state 1 so that a later key
    // takes over.
    for (int j = 0; j < count; ++j) SetFovEntry(o, field, j, 1, kQuarterPi);
    return;
  }
  int n = count > GetObjFrameCount(o) ? count : GetObjFrameCount(o);
  std::vector<double> fill(n);
  FillPieces(frames.data(), values.data(), linear.data(), static_cast<int>(frames.size()), fill.data(), n);
  for (int j = 0; j < n; ++j) {
    FOVKey k;
    db->Get(DT_FOVKEY, &k, sizeof k, A_OBJ, o.row, field, j);
    if (k.state == 2) continue;
    k.fovRad = fill[j];
    k.state = 1;
    db->Set(DT_FOVKEY, &k, sizeof k, A_OBJ, o.row, field, j);
  }
  if (updateZWT) Q()->UpdateObjectZWTs(o);
}

// The focal length comes out in the unit of the back plate width. A width of 36 and a field of
// view of pi/2 give 18 / tan(pi/4) = 18. halfPlate may be null.
double ObjectAccess::FOVToFocalLength(ObjRef o, double fovRad, double* halfPlate) {
  double b = Q()->GetShotBackPlateWidth(Db()->GetInt(A_OBJ, o.row, ObjF::Shot)) / 2;
  if (halfPlate) *halfPlate = b;
  return b / std::tan(fovRad / 2);
}

// Inverse of FOVToFocalLength for the same shot: width 36 and focal length 18 give 2 * atan(1) =
// pi/2.
double ObjectAccess::FocalLengthToFOV(ObjRef o, double focal) {
  double b = Q()->GetShotBackPlateWidth(Db()->GetInt(A_OBJ, o.row, ObjF::Shot)) / 2;
  return 2 * std::atan(b / focal);
}
