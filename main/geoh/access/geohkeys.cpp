// GeoH pivots, key frames, the affects-parent track, channel locks, lock
// values and ranges, the options, joint transforms in parent and world
// coordinates, the tracking-direction conversion and the total error.
#include <algorithm>
#include <cmath>
#include <vector>

#include "geoh/access/geoh_pvt.h"
#include "geoh/access/geohfields.h"
#include "scene/binkey.h"
#include "scene/qili.h"

using namespace geoh;

namespace {

bool ValidChannel(int c) { return c >= 0 && c < kGeoHChannels; }
bool ValidJointChannel(int c) { return c >= 0 && c < kGeoHJointChannels; }

}  // namespace

// The guard of every GeoH setter: true (after the lock report) when o is
// locked.
#define GEOH_REFUSE_LOCKED(o)         \
  do {                                \
    if (IsLockedRow(Db(), (o).row)) { \
      ReportLocked();                 \
      return;                         \
    }                                 \
  } while (0)

void ObjectAccess::SetGeoHPivot(ObjRef o, const Transform& pivot) {
  GEOH_REFUSE_LOCKED(o);
  Db()->Set(DT_TRANSFORM, &pivot, sizeof pivot, A_OBJ, o.row, ObjF::GeoHPivot);
}

void ObjectAccess::GetGeoHPivot(ObjRef o, Transform* out) {
  *out = XformOr(Db(), A_OBJ, o.row, ObjF::GeoHPivot);
}

// --- key frames (field 104) ---

void ObjectAccess::SetGeoHKeyFrame(ObjRef o, int frame, int on) {
  GEOH_REFUSE_LOCKED(o);
  Scene* db = Db();
  if (!IsList(db, A_OBJ, o.row, ObjF::GeoHKeyFrames)) return;
  int at = 0;
  const int i = FindSortedInt(db, A_OBJ, o.row, ObjF::GeoHKeyFrames, frame, &at);
  if (on && i < 0) {
    db->Insert(1, A_OBJ, o.row, ObjF::GeoHKeyFrames, at);
    db->SetInt(frame, A_OBJ, o.row, ObjF::GeoHKeyFrames, at);
  } else if (!on && i >= 0) {
    db->Delete(1, A_OBJ, o.row, ObjF::GeoHKeyFrames, i);
  }
}

int ObjectAccess::IsGeoHKeyFrame(ObjRef o, int frame) {
  return FindSortedInt(Db(), A_OBJ, o.row, ObjF::GeoHKeyFrames, frame, nullptr) >= 0 ? 1 : 0;
}

int ObjectAccess::DeleteGeoHKeyFrames(ObjRef o, int frame, int mode) {
  if (IsLockedRow(Db(), o.row)) {
    ReportLocked();
    return 1;
  }
  Scene* db = Db();
  int at = 0;
  const int i = FindSortedInt(db, A_OBJ, o.row, ObjF::GeoHKeyFrames, frame, &at);
  if (mode & 4) {
    const int n = ListCount(db, A_OBJ, o.row, ObjF::GeoHKeyFrames);
    if (n > at) db->Delete(n - at, A_OBJ, o.row, ObjF::GeoHKeyFrames, at);
  } else if (i >= 0) {
    db->Delete(1, A_OBJ, o.row, ObjF::GeoHKeyFrames, i);
  }
  return 1;
}

// --- on/off tracks ---

namespace {

bool TrackState(Scene* db, int row, int field, int frame) {
  if (!IsList(db, A_OBJ, row, field)) return false;
  BinKeys track;
  track.Attach(db, A_OBJ, row, field);
  return track.StateAt(frame, Backward(db));
}

int FindWord(Scene* db, int row, int field, int frame) {
  if (!IsList(db, A_OBJ, row, field)) return -1;
  BinKeys track;
  track.Attach(db, A_OBJ, row, field);
  for (int i = 0; i < track.WordCount(); ++i)
    if (static_cast<int>(track.Words()[i] & 0x7FFFFFFFu) == frame) return i;
  return -1;
}

void SetTrack(Scene* db, int row, int field, int frame, bool state) {
  if (!IsList(db, A_OBJ, row, field) || frame < 0) return;
  BinKeys track;
  track.Attach(db, A_OBJ, row, field);
  track.SetState(frame, state, Backward(db));
}

int DeleteWords(Scene* db, int row, int field, int frame, int mode) {
  if (!IsList(db, A_OBJ, row, field)) return 0;
  BinKeys track;
  track.Attach(db, A_OBJ, row, field);
  return track.DeleteKeys(frame, mode, Backward(db));
}

}  // namespace

int ObjectAccess::GetGeoHAffectParent(ObjRef o, int frame) {
  return TrackState(Db(), o.row, ObjF::GeoHAffectParent, frame) ? 1 : 0;
}

void ObjectAccess::SetGeoHAffectParent(ObjRef o, int frame, int state) {
  GEOH_REFUSE_LOCKED(o);
  SetTrack(Db(), o.row, ObjF::GeoHAffectParent, frame, state != 0);
}

int ObjectAccess::DeleteGeoHAffectParentKeys(ObjRef o, int frame, int mode) {
  if (IsLockedRow(Db(), o.row)) {
    ReportLocked();
    return 0;
  }
  return DeleteWords(Db(), o.row, ObjF::GeoHAffectParent, frame, mode);
}

// --- channels ---

void ObjectAccess::SetGeoHLockKey(ObjRef o, int channel, int frame, double value) {
  if (!ValidChannel(channel)) return;
  GEOH_REFUSE_LOCKED(o);
  if (!IsList(Db(), A_OBJ, o.row, ObjF::GeoHLockValueFirst + channel)) return;
  GenKeyChan chan;
  chan.Attach(Db(), 1, A_OBJ, o.row, ObjF::GeoHLockValueFirst + channel);
  chan.SetKey1(frame, value);
}

double ObjectAccess::EvalGeoHLock(ObjRef o, int channel, int frame) {
  if (!ValidChannel(channel) || !IsList(Db(), A_OBJ, o.row, ObjF::GeoHLockValueFirst + channel))
    return ValidChannel(channel) ? GeoHDefaultLockValue(channel) : 0;
  GenKeyChan chan;
  chan.Attach(Db(), 1, A_OBJ, o.row, ObjF::GeoHLockValueFirst + channel);
  return chan.Eval1(frame);
}

int ObjectAccess::FindGeoHLockKey(ObjRef o, int channel, int frame) {
  if (!ValidChannel(channel) || !IsList(Db(), A_OBJ, o.row, ObjF::GeoHLockValueFirst + channel))
    return -1;
  GenKeyChan chan;
  chan.Attach(Db(), 1, A_OBJ, o.row, ObjF::GeoHLockValueFirst + channel);
  return chan.FindKey(frame);
}

int ObjectAccess::DeleteGeoHLockKeys(ObjRef o, int channel, int frame, int mode) {
  if (!ValidChannel(channel)) return 0;
  if (IsLockedRow(Db(), o.row)) {
    ReportLocked();
    return 0;
  }
  if (!IsList(Db(), A_OBJ, o.row, ObjF::GeoHLockValueFirst + channel)) return 0;
  GenKeyChan chan;
  chan.Attach(Db(), 1, A_OBJ, o.row, ObjF::GeoHLockValueFirst + channel);
  chan.DeleteKeys(frame, mode, 0);
  return 0;
}

// Channels 0-5 store "free" words, channel 6 "locked" words, so that with
// no words at all the joint is held and the distance channel is not.
int ObjectAccess::GetGeoHLocked(ObjRef o, int channel, int frame) {
  if (!ValidChannel(channel)) return 0;
  const bool stored = TrackState(Db(), o.row, ObjF::GeoHLockedFirst + channel, frame);
  return (channel == 6 ? stored : !stored) ? 1 : 0;
}

void ObjectAccess::SetGeoHLocked(ObjRef o, int channel, int frame, int locked) {
  if (!ValidChannel(channel)) return;
  GEOH_REFUSE_LOCKED(o);
  SetTrack(Db(), o.row, ObjF::GeoHLockedFirst + channel, frame,
           channel == 6 ? locked != 0 : locked == 0);
}

int ObjectAccess::FindGeoHLockedKey(ObjRef o, int channel, int frame) {
  return ValidChannel(channel) ? FindWord(Db(), o.row, ObjF::GeoHLockedFirst + channel, frame) : -1;
}

int ObjectAccess::DeleteGeoHLockedKeys(ObjRef o, int channel, int frame, int mode) {
  if (!ValidChannel(channel)) return 0;
  if (IsLockedRow(Db(), o.row)) {
    ReportLocked();
    return 0;
  }
  return DeleteWords(Db(), o.row, ObjF::GeoHLockedFirst + channel, frame, mode);
}

void ObjectAccess::SetGeoHMin(ObjRef o, int channel, double value) {
  if (!ValidJointChannel(channel)) return;
  GEOH_REFUSE_LOCKED(o);
  Db()->SetDouble(value, A_OBJ, o.row, ObjF::GeoHMinFirst + channel);
}

void ObjectAccess::SetGeoHMax(ObjRef o, int channel, double value) {
  if (!ValidJointChannel(channel)) return;
  GEOH_REFUSE_LOCKED(o);
  Db()->SetDouble(value, A_OBJ, o.row, ObjF::GeoHMaxFirst + channel);
}

// --- options ---

void ObjectAccess::SetGeoHIsFine(ObjRef o, int value) { SetGeoHIsFineAt(o, value, 0); }

void ObjectAccess::SetGeoHIsFineAt(ObjRef o, int value, int depth) {
  if (depth > kGeoHMaxDepth) return;
  if (IsLockedRow(Db(), o.row))
    ReportLocked();
  else
    Db()->SetInt(value, A_OBJ, o.row, ObjF::GeoHIsFine);
  ForEachGeoHChild(Db(), o.row, [&](int c) { SetGeoHIsFineAt(ObjRef{c}, value, depth + 1); });
}

void ObjectAccess::SetGeoHKeyEvery(ObjRef o, int value, int recurse) {
  SetGeoHKeyEveryAt(o, value, recurse, 0);
}

void ObjectAccess::SetGeoHKeyEveryAt(ObjRef o, int value, int recurse, int depth) {
  if (depth > kGeoHMaxDepth) return;
  GEOH_REFUSE_LOCKED(o);
  Db()->SetInt(value, A_OBJ, o.row, ObjF::GeoHKeyEvery);
  if (recurse)
    ForEachGeoHChild(Db(), o.row,
                     [&](int c) { SetGeoHKeyEveryAt(ObjRef{c}, value, recurse, depth + 1); });
}

void ObjectAccess::SetGeoHOption(ObjRef o, int field, int value) {
  GEOH_REFUSE_LOCKED(o);
  Db()->SetInt(value, A_OBJ, o.row, field);
}

void ObjectAccess::SetGeoHUnbound(ObjRef o, int value) {
  SetGeoHOption(o, ObjF::GeoHUnbound, value);
}
void ObjectAccess::SetGeoHCareful(ObjRef o, int value) {
  SetGeoHOption(o, ObjF::GeoHCareful, value);
}
void ObjectAccess::SetGeoHSpinny(ObjRef o, int value) { SetGeoHOption(o, ObjF::GeoHSpinny, value); }
void ObjectAccess::SetGeoHFancyBones(ObjRef o, int value) {
  SetGeoHOption(o, ObjF::GeoHFancyBones, value);
}

// --- joint transforms ---

Transform ObjectAccess::GeoHParentPose(ObjRef o, int frame) {
  const int p = GetGeoHParentRow(o);
  if (p < 0) return Identity();
  OldTransformKey pose{};
  GetObjPose(ObjRef{p}, frame, &pose, kPathSolvedElseSeed);
  return pose.xform;
}

void ObjectAccess::SetGeoHTransform(ObjRef o, int frame, const Transform& joint, int actual) {
  double v[6];
  XformToGeoHChannels(&joint, v);
  for (int c = 0; c < kGeoHJointChannels; ++c)
    if (actual || !GetGeoHLocked(o, c, frame)) SetGeoHLockKey(o, c, frame, v[c]);
}

void ObjectAccess::GetGeoHPivotWorld(ObjRef o, int frame, Transform* out) {
  Transform pivot;
  GetGeoHPivot(o, &pivot);
  *out = Mul(pivot, GeoHParentPose(o, frame));
}

void ObjectAccess::SetGeoHTransformWorld(ObjRef o, int frame, const Transform& world, int actual) {
  Transform pivotWorld;
  GetGeoHPivotWorld(o, frame, &pivotWorld);
  SetGeoHTransform(o, frame, Mul(world, Inverse(pivotWorld)), actual);
}

void ObjectAccess::SetGeoHRestPivotWorld(ObjRef o, int frame, const Transform& world) {
  GEOH_REFUSE_LOCKED(o);
  SetGeoHPivot(o, Mul(world, Inverse(GeoHParentPose(o, frame))));
  for (int c = 0; c < kGeoHJointChannels; ++c)
    if (EvalGeoHLock(o, c, frame) != 0.0) SetGeoHLockKey(o, c, frame, 0.0);
}

void ObjectAccess::TransformGeoHChildPivots(ObjRef o, const Transform& d) {
  ForEachGeoHChild(Db(), o.row, [&](int c) {
    Transform pivot;
    GetGeoHPivot(ObjRef{c}, &pivot);
    SetGeoHPivot(ObjRef{c}, Mul(pivot, d));
  });
}

bool ObjectAccess::SetGeoHParentKeepWorld(ObjRef o, int frame, ObjRef parent, int newShot) {
  Scene* db = Db();
  if (IsLockedRow(db, o.row)) {
    ReportLocked();
    return false;
  }
  Transform pivotWorld;
  GetGeoHPivotWorld(o, frame, &pivotWorld);
  if (!SetGeoHParent(o, parent)) return false;
  if (newShot >= 0) SetObjShot(o, newShot);
  SetGeoHPivot(o, Mul(pivotWorld, Inverse(GeoHParentPose(o, frame))));
  return true;
}

// --- tracking direction ---

void ObjectAccess::ConvertGeoHDirection(ObjRef o, int direction) {
  Scene* db = Db();
  const int r = o.row;
  const int shot = IntOr(db, -1, A_OBJ, r, ObjF::Shot);
  int n = shot >= 0 ? IntOr(db, 0, A_SHOT, shot, ShotF::FrameCount) : 0;
  const int interlace = shot >= 0 ? IntOr(db, 0, A_SHOT, shot, ShotF::Interlace) : 0;
  if (interlace == 1 || interlace == 2) n *= 2;
  // The path's last entry stands for every frame past its end.
  const int len = ListCount(db, A_OBJ, r, ObjF::SolvedPath);
  int first = -1, last = -1;
  for (int f = 0; f < n && len > 0; ++f) {
    HexKey k;
    db->Get(DT_HEXKEY, &k, sizeof k, A_OBJ, r, ObjF::SolvedPath, f < len ? f : len - 1);
    if (k.state != 2) continue;
    if (first < 0) first = f;
    last = f;
  }
  if (last < 0) last = n;
  const bool back = direction != 0;
  for (int c = 0; c <= kGeoHChannels; ++c) {
    const int field = c < kGeoHChannels ? ObjF::GeoHLockedFirst + c : int{ObjF::GeoHAffectParent};
    if (!IsList(db, A_OBJ, r, field)) continue;
    BinKeys track;
    track.Attach(db, A_OBJ, r, field);
    track.ConvertDirection(back, back ? last : first, back ? first : last);
  }
}

// --- key frames of every kind ---

void ObjectAccess::GeoHKeyFrameLists(ObjRef o, bool withAffect, Tab<int>* out) {
  Scene* db = Db();
  const int r = o.row;
  for (int c = 0; c < kGeoHChannels; ++c) {
    const int field = ObjF::GeoHLockValueFirst + c;
    if (!IsList(db, A_OBJ, r, field)) continue;
    GenKeyChan chan;
    chan.Attach(db, 1, A_OBJ, r, field);
    for (int k = 0; k < chan.KeyCount(); ++k) out->Add(chan.Keys()[k].frame);
  }
  for (int c = 0; c <= kGeoHChannels; ++c) {
    const int field = c < kGeoHChannels ? ObjF::GeoHLockedFirst + c : int{ObjF::GeoHAffectParent};
    if (c == kGeoHChannels && !withAffect) break;
    if (!IsList(db, A_OBJ, r, field)) continue;
    BinKeys track;
    track.Attach(db, A_OBJ, r, field);
    for (int k = 0; k < track.WordCount(); ++k)
      out->Add(static_cast<int>(track.Words()[k] & 0x7FFFFFFFu));
  }
  for (int i = 0, n = ListCount(db, A_OBJ, r, ObjF::GeoHKeyFrames); i < n; ++i)
    out->Add(IntAt(db, A_OBJ, r, ObjF::GeoHKeyFrames, i));
}

void ObjectAccess::CollectGeoHKeyFrames(ObjRef o, int first, int last, Tab<int>* out) {
  if (last < first) return;
  Tab<int> frames;
  GeoHKeyFrameLists(o, true, &frames);
  // Sorted rather than flagged per frame: a range may span far more frames
  // than the object has keys.
  std::vector<int> inRange;
  for (int i = 0; i < frames.Count(); ++i)
    if (frames[i] >= first && frames[i] <= last) inRange.push_back(frames[i]);
  std::sort(inRange.begin(), inRange.end());
  inRange.erase(std::unique(inRange.begin(), inRange.end()), inRange.end());
  out->Clear();
  for (int f : inRange) out->Add(f);
}

int ObjectAccess::NextGeoHKeyFrame(ObjRef o, int frame) {
  Tab<int> frames;
  GeoHKeyFrameLists(o, false, &frames);
  int best = -1;
  for (int i = 0; i < frames.Count(); ++i)
    if (frames[i] > frame && (best < 0 || frames[i] < best)) best = frames[i];
  return best;
}

int ObjectAccess::PrevGeoHKeyFrame(ObjRef o, int frame) {
  Tab<int> frames;
  GeoHKeyFrameLists(o, false, &frames);
  int best = -1;
  for (int i = 0; i < frames.Count(); ++i)
    if (frames[i] < frame && frames[i] > best) best = frames[i];
  return best;
}

void ObjectAccess::UpdateGeoHTotalError(ObjRef o) {
  Scene* db = Db();
  const int r = o.row;
  const int shot = IntOr(db, -1, A_OBJ, r, ObjF::Shot);
  const int start = shot >= 0 ? IntOr(db, 0, A_SHOT, shot, ShotF::Start) : 0;
  const int stop = shot >= 0 ? IntOr(db, -1, A_SHOT, shot, ShotF::Stop) : -1;
  const int n = ListCount(db, A_OBJ, r, ObjF::GeoHFrameError);
  double sum = 0;
  int count = 0;
  for (int f = start < 0 ? 0 : start, end = stop + 1 < n ? stop + 1 : n; f < end; ++f) {
    float e;
    db->Get(DT_FLOAT, &e, 4, A_OBJ, r, ObjF::GeoHFrameError, f);
    if (!(e >= 0)) continue;  // -1 none; NaN from a damaged file neither
    sum += static_cast<double>(e) * e;
    ++count;
  }
  db->SetDouble(count ? std::sqrt(sum / count) : 0.0, A_OBJ, r, ObjF::RmsErr);
}
