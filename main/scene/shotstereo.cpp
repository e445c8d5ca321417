// The stereo constraint channels of a shot and its per-frame stereo flag
// words: flags in bits 0-7, key bits in 16-23. The stored words always hold
// the carried values, so a reader takes a frame's word without looking back.
#include "scene/binkey.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/shotaxs.h"

namespace {
constexpr int kParam = ShotF::StereoChanFirst, kWeight = ShotF::StereoWeightFirst;

int Word(Scene* db, int shot, int frame) {
  if (frame < 0 || db->GetSafeType(A_SHOT, shot, ShotF::StereoInts) != DT_LIS) return 0;
  if (frame >= db->GetCount(A_SHOT, shot, ShotF::StereoInts)) return 0;
  int w = 0;
  db->Get(DT_INT, &w, 4, A_SHOT, shot, ShotF::StereoInts, frame);
  return w;
}

void PutWord(Scene* db, int shot, int frame, int w) {
  db->Set(DT_INT, &w, 4, A_SHOT, shot, ShotF::StereoInts, frame);
}
}  // namespace

double ShotAccess::GetShotStereoParam(int i, int shot, int frame) { return GetShotChannel(kParam + i, shot, frame); }
void ShotAccess::SetShotStereoParamKey(int i, int shot, int frame, double v) {
  SetShotChannelKey(kParam + i, shot, frame, v);
}
void ShotAccess::SetShotStereoParamConstant(int i, int shot, double v) {
  DeleteShotChannelKeys(kParam + i, shot, 0, 8);
  SetShotChannelKey(kParam + i, shot, 0, v);
}
int ShotAccess::DeleteShotStereoParamKeys(int i, int shot, int frame, int mode) {
  return DeleteShotChannelKeys(kParam + i, shot, frame, mode);
}
int ShotAccess::FindShotStereoParamKey(int i, int shot, int frame) { return FindShotChannelKey(kParam + i, shot, frame); }
double ShotAccess::GetShotStereoWeight(int i, int shot, int frame) { return GetShotChannel(kWeight + i, shot, frame); }
void ShotAccess::SetShotStereoWeightKey(int i, int shot, int frame, double v) {
  SetShotChannelKey(kWeight + i, shot, frame, v);
}
int ShotAccess::DeleteShotStereoWeightKeys(int i, int shot, int frame, int mode) {
  return DeleteShotChannelKeys(kWeight + i, shot, frame, mode);
}
int ShotAccess::FindShotStereoWeightKey(int i, int shot, int frame) { return FindShotChannelKey(kWeight + i, shot, frame); }

int ShotAccess::GetShotFrameFlags(int shot, int frame) { return Word(Qil(), shot, frame); }

void ShotAccess::SetShotFrameFlags(int shot, int f, int bits, int keys) {
  Scene* db = Qil();
  keys &= 0xff;
  int cur = Word(db, shot, f), prev = Word(db, shot, f - 1);
  int n = GetShotLength(shot);
  int written = (keys << 16) | (((bits & keys) | (prev & ~keys)) & 0xff);
  PutWord(db, shot, f, written);
  int carry = ((cur >> 16) & 0xff) | keys;
  for (int j = f + 1; j < n && carry != 0; ++j) {
    int w = Word(db, shot, j);
    int wkeys = (w >> 16) & 0xff;
    carry &= ~wkeys;
    int next = (wkeys << 16) | (((written & carry) | (w & ~carry)) & 0xff);
    PutWord(db, shot, j, next);
    written = next;
  }
}

void ShotAccess::ClearShotFrameFlagKeys(int shot, int from, int mask) {
  Scene* db = Qil();
  if (db->GetSafeType(A_SHOT, shot, ShotF::StereoInts) != DT_LIS) return;
  int count = db->GetCount(A_SHOT, shot, ShotF::StereoInts);
  int length = GetShotLength(shot);
  int n = length > count ? length : count;
  int carry = from < 1 ? 0 : Word(db, shot, from - 1);
  for (int f = from < 0 ? 0 : from; f < n; ++f) {
    int w = Word(db, shot, f);
    int next = (carry & mask) | (w & ~(mask | (mask << 16)));
    if (next != w) PutWord(db, shot, f, next);
  }
}

int ShotAccess::GetShotFrameFlagSummary(int shot) {
  Scene* db = Qil();
  if (db->GetSafeType(A_SHOT, shot, ShotF::StereoInts) != DT_LIS || db->GetCount(A_SHOT, shot, ShotF::StereoInts) == 0)
    return 0;
  int start = db->GetInt(A_SHOT, shot, ShotF::Start), stop = db->GetInt(A_SHOT, shot, ShotF::Stop);
  if (start >= stop) return Word(db, shot, start) & 0xff;
  int any = 0, all = 0xff;
  for (int f = start; f <= stop; ++f) {
    int low = Word(db, shot, f) & 0xff;
    any |= low;
    all &= low;
  }
  return any | ((any ^ all) << 16);
}

bool ShotAccess::IsShotStereoVarying(int shot) {
  if (GetShotFrameFlagSummary(shot) & 0xff0000) return true;
  Scene* db = Qil();
  for (int field = kParam; field < kWeight + 6; ++field)
    if (db->GetSafeType(A_SHOT, shot, field) == DT_LIS && db->GetCount(A_SHOT, shot, field) > 1) return true;
  return false;
}

bool ShotAccess::IsShotStereoKeyedAt(int shot, int f) {
  Scene* db = Qil();
  int flags = Word(db, shot, f);
  auto keyed = [&](int field) { return FindShotChannelKey(field, shot, f) >= 0; };
  auto keyBit = [&](int bit) { return (flags >> bit) & 1; };
  auto mode = [&](int i) { return db->GetInt(A_SHOT, shot, ShotF::StereoModeFirst + i); };
  auto valued = [](int m) { return m == 1 || m == 3; };
  int dist = mode(0), dir = mode(1), elev = mode(2), verg = mode(3), tilt = mode(4), roll = mode(5);
  if (dist != 0) {
    if ((valued(dist) && keyed(kParam + 0)) || keyed(kWeight + 0) || (dist == 3 && (keyBit(16) || keyBit(22))))
      return true;
  }
  if (dir != 0 || elev != 0) {
    if ((valued(dir) && keyed(kParam + 1)) || keyed(kWeight + 1) || (dir == 3 && keyBit(17))) return true;
    if (valued(elev) && (keyed(kParam + 2) || (elev == 3 && keyBit(18)))) return true;
  }
  if (verg != 0) {
    if ((valued(verg) && keyed(kParam + 3)) || keyed(kWeight + 3) || (verg == 3 && (keyBit(19) || keyBit(23))))
      return true;
  }
  if (tilt == 0 && roll == 0) return false;
  if ((valued(tilt) && keyed(kParam + 4)) || keyed(kWeight + 4) || (tilt == 3 && keyBit(20))) return true;
  return valued(roll) && (keyed(kParam + 5) || (roll == 3 && keyBit(21)));
}
