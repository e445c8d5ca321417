// A tracker's animated channels (pattern size, search, weight, offset,
// cross-hair, illumination) and its plain settings.
#include <algorithm>
#include <cmath>

#include "prefs/wfprefs.h"
#include "scene/binkey.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "tracker/access/trackeraxs.h"

namespace {
// Indices that GetNetColor passes to PrefColor when a tracker has no colour of its own.
constexpr int kColorTrackers = 10;
constexpr int kColorZwtTrackers = 114;
constexpr int kColorAutoTrackers = 115;
// Floor for sizes and aspects alike. As an aspect it keeps q = sqrt(r) at 0.001 or more, so the
// divisions by q stay finite.
constexpr double kMinSize = 1e-6;
constexpr double kMaxAspect = 1e6;
}  // namespace

// Evaluates a two-value channel at frame f. The dimension is fixed at 2, so one-value fields such
// as the weight must not be passed here.
void TrackerAccess::Eval2(int t, int field, int f, double* x, double* y) {
  GenKeyChan c;
  c.Attach(Db(), 2, A_TRACKER, t, field);
  double xy[2];
  c.Eval2(f, xy);
  *x = xy[0];
  *y = xy[1];
}

void TrackerAccess::Key2(int t, int field, int f, double x, double y) {
  GenKeyChan c;
  c.Attach(Db(), 2, A_TRACKER, t, field);
  c.SetKey2(f, x, y);
}

// dims has to match the field's layout: 2 for size, search, offset and cross-hair, 1 for weight
// and each illumination component.
int TrackerAccess::DeleteChannelKeys(int t, int field, int dims, int f, int mode, int recreate) {
  GenKeyChan c;
  c.Attach(Db(), dims, A_TRACKER, t, field);
  return c.DeleteKeys(f, mode, recreate);
}

int TrackerAccess::FindChannelKey(int t, int field, int dims, int f) {
  GenKeyChan c;
  c.Attach(Db(), dims, A_TRACKER, t, field);
  return c.FindKey(f);
}

// Follows the tracker to its owning object and on to that object's shot. A zero or negative aspect
// is replaced by 1, so callers can divide by the result.
double TrackerAccess::ShotAspect(int t) {
  Scene* db = Db();
  int host = db->GetInt(A_TRACKER, t, TrkF::Owner);
  int shot = db->GetInt(A_OBJ, host, ObjF::Shot);
  double a = db->GetDouble(A_SHOT, shot, ShotF::ImageAspect);
  return a > 0 ? a : 1.0;
}

void TrackerAccess::GetSizeWH(int t, int f, double* w, double* h) { Eval2(t, TrkF::SizeWH, f, w, h); }

// Inverts the setters' formula, w = s * q and h = a * s / q with q = sqrt(aspect): in w * h the q
// cancels and a * s * s remains. With a = 2, w = 0.2 and h = 0.1 the size is sqrt(0.02 / 2) = 0.1.
double TrackerAccess::GetSize(int t, int f) {
  double w, h;
  GetSizeWH(t, f, &w, &h);
  return std::sqrt(std::fabs(w * h) / ShotAspect(t));
}

double TrackerAccess::GetAspect(int t, int f) {
  double w, h;
  GetSizeWH(t, f, &w, &h);
  // Caught first because 0 / 0 would give NaN. In the normal case w = 0.2, h = 0.1 and a shot
  // aspect of 2 give 0.2 * 2 / 0.1 = 4.
  if (w == 0 && h == 0) return kMinSize;
  return std::max(w * ShotAspect(t) / h, kMinSize);  // a zero height gives infinity
}

void TrackerAccess::SetSize(int t, int f, double s) {
  if (RefuseLocked(t)) return;
  const double a = ShotAspect(t);
  double w, h;
  GetSizeWH(t, f, &w, &h);
  // Keeps the current aspect while the size changes. A zero width or height holds no usable ratio,
  // so the aspect restarts at 1.
  const double r = (w != 0 && h != 0) ? a * w / h : 1.0;
  s = std::max(s, kMinSize);
  const double q = std::sqrt(std::max(r, kMinSize));
  Key2(t, TrkF::SizeWH, f, s * q, a * s / q);
}

void TrackerAccess::SetAspect(int t, int f, double r) {
  if (RefuseLocked(t)) return;
  const double a = ShotAspect(t);
  // Size and aspect share one channel, so the old size is read before the key is replaced. Going
  // from aspect 4 to 1 at size 0.1 and shot aspect 2 turns 0.2 by 0.1 into 0.1 by 0.2; the
  // product, and so the size, is unchanged.
  const double s = GetSize(t, f);
  const double q = std::sqrt(std::max(r, kMinSize));
  Key2(t, TrkF::SizeWH, f, s * q, a * s / q);
}

void TrackerAccess::SetSizeAndAspect(int t, int f, double s, double r) {
  if (RefuseLocked(t)) return;
  const double q = std::sqrt(r);
  Key2(t, TrkF::SizeWH, f, q * s, ShotAspect(t) * s / q);
}

void TrackerAccess::SetSizeWHKey(int t, int f, double w, double h) {
  if (RefuseLocked(t)) return;
  Key2(t, TrkF::SizeWH, f, w, h);
}

int TrackerAccess::DeleteSizeKeys(int t, int f, int mode) { return DeleteChannelKeys(t, TrkF::SizeWH, 2, f, mode, 0); }
int TrackerAccess::FindSizeKey(int t, int f) { return FindChannelKey(t, TrkF::SizeWH, 2, f); }

// The aspect is clamped before it meets an integer: a zero height reads as
// an infinite aspect, which would otherwise turn into an undefined size.
void TrackerAccess::GetPixelSize(int t, int f, int imageW, int imageH, int* pw, int* ph) {
  const double r = std::min(std::max(GetAspect(t, f), kMinSize), kMaxAspect);
  const double s = GetSize(t, f), q = std::sqrt(r);
  // An extent of 2 spans the whole image, hence the halving below: w = 0.2 on 1920 pixels gives
  // 192. The 1e9 cap keeps the rounded value within a 32-bit int.
  const double w = s * q, h = ShotAspect(t) * s / q;
  *pw = static_cast<int>(std::lround(std::min(w * imageW / 2, 1e9)));
  *ph = static_cast<int>(std::lround(std::min(h * imageH / 2, 1e9)));
}

void TrackerAccess::GetSearchSize(int t, int f, double* u, double* v) { Eval2(t, TrkF::Search, f, u, v); }
void TrackerAccess::SetSearchSize(int t, int f, double u, double v) {
  if (RefuseLocked(t)) return;
  Key2(t, TrkF::Search, f, u, v);
}
void TrackerAccess::DeleteSearchKeys(int t, int f, int mode) { DeleteChannelKeys(t, TrkF::Search, 2, f, mode, 0); }
int TrackerAccess::FindSearchKey(int t, int f) { return FindChannelKey(t, TrkF::Search, 2, f); }

double TrackerAccess::GetWeight(int t, int f) {
  Scene* db = Db();
  // A tracker whose weight field holds no key list counts with full weight 1, and no channel is
  // evaluated.
  if (db->GetSafeType(A_TRACKER, t, TrkF::Weight) != DT_LIS) return 1;
  GenKeyChan c;
  c.Attach(db, 1, A_TRACKER, t, TrkF::Weight);
  return c.Eval1(f);
}

void TrackerAccess::SetWeightKey(int t, int f, double w) {
  GenKeyChan c;
  c.Attach(Db(), 1, A_TRACKER, t, TrkF::Weight);
  c.SetKey1(f, w);
}

int TrackerAccess::DeleteWeightKeys(int t, int f, int mode) { return DeleteChannelKeys(t, TrkF::Weight, 1, f, mode, 1); }

// Multiplies only the keys inside the shot's range, both ends included; keys outside keep their
// value. Without keys nothing is written, so GetWeight's default of 1 is not scaled.
void TrackerAccess::ScaleWeightKeys(int t, double k) {
  Scene* db = Db();
  int shot = db->GetInt(A_OBJ, db->GetInt(A_TRACKER, t, TrkF::Owner), ObjF::Shot);
  const int first = db->GetInt(A_SHOT, shot, ShotF::Start), last = db->GetInt(A_SHOT, shot, ShotF::Stop);
  GenKeyChan c;
  c.Attach(db, 1, A_TRACKER, t, TrkF::Weight);
  for (int i = 0; i < c.KeyCount(); ++i) {
    // Copied rather than referenced, because SetKey1 writes to the channel this key comes from.
    const GenKey key = c.Keys()[i];
    if (key.frame >= first && key.frame <= last) c.SetKey1(key.frame, key.x * k);
  }
}

void TrackerAccess::GetOffset(int t, int f, double* du, double* dv) { Eval2(t, TrkF::Offset, f, du, dv); }
void TrackerAccess::SetOffset(int t, int f, double du, double dv) {
  if (RefuseLocked(t)) return;
  Key2(t, TrkF::Offset, f, du, dv);
}
void TrackerAccess::DeleteOffsetKeys(int t, int f, int mode) { DeleteChannelKeys(t, TrkF::Offset, 2, f, mode, 0); }
int TrackerAccess::FindOffsetKey(int t, int f) { return FindChannelKey(t, TrkF::Offset, 2, f); }

// Turns the offset into ordinary position keys in three passes: key each frame where the offset is
// active, delete the offset channels, then track the keyed frames again. Frames without a valid
// track record are passed over.
void TrackerAccess::BakeOffsetIntoKeys(int t) {
  if (RefuseLocked(t) || !HasOffsetTrack(t)) return;
  Scene* db = Db();
  int shot = db->GetInt(A_OBJ, db->GetInt(A_TRACKER, t, TrkF::Owner), ObjF::Shot);
  const int first = db->GetInt(A_SHOT, shot, ShotF::Start), last = db->GetInt(A_SHOT, shot, ShotF::Stop);
  Tab<int> baked;
  for (int g = first; g <= last; ++g) {
    if (!IsOffsetActive(t, g)) continue;
    double u, v;
    // Zeroed so that the valid flag reads as unset if Get fills nothing in.
    TrackerHist e{0, 0, 0, 0};
    db->Get(DT_TRACKERHIST, &e, sizeof e, A_TRACKER, t, TrkF::Track, g);
    if (!(e.flags & kTrkValid)) continue;
    GetPos2D(t, g, &u, &v, nullptr, false);
    SetKey(t, g, u, v, true);
    baked.Add(g);
  }
  // Must wait until the loop is done, since IsOffsetActive is still asked about later frames, and
  // must precede the tracking below, which then runs without the offset.
  DeleteOffsetKeys(t, 0, 8);
  DeleteOffsetActiveKeys(t, 0, 8);
  // Tracking writes each new key's position into its record.
  for (int i = 0; i < baked.Count(); ++i) TrackFrame(t, baked[i]);
}

// i is added to the first cross-hair field, so these fields must stay consecutive in the row
// layout. i is not range-checked here.
void TrackerAccess::GetCrossHair(int i, int t, int f, double* x, double* y) { Eval2(t, TrkF::CrossHair0 + i, f, x, y); }
void TrackerAccess::SetCrossHair(int i, int t, int f, double x, double y) { Key2(t, TrkF::CrossHair0 + i, f, x, y); }
void TrackerAccess::DeleteCrossHairKeys(int i, int t, int f, int mode) {
  DeleteChannelKeys(t, TrkF::CrossHair0 + i, 2, f, mode, 0);
}
bool TrackerAccess::HasCrossHairKeyAt(int i, int t, int f) { return FindChannelKey(t, TrkF::CrossHair0 + i, 2, f) >= 0; }

// The three components are separate one-value channels in consecutive fields starting at IllumR.
// Negative results are raised to 0 on reading only; SetIlluminationKey stores what it is given.
void TrackerAccess::GetIllumination(int t, int f, double* rgb) {
  for (int c = 0; c < 3; ++c) {
    GenKeyChan ch;
    ch.Attach(Db(), 1, A_TRACKER, t, TrkF::IllumR + c);
    rgb[c] = std::max(0.0, ch.Eval1(f));
  }
}

void TrackerAccess::SetIlluminationKey(int t, int f, const double* rgb) {
  for (int c = 0; c < 3; ++c) {
    GenKeyChan ch;
    ch.Attach(Db(), 1, A_TRACKER, t, TrkF::IllumR + c);
    ch.SetKey1(f, rgb[c]);
  }
}

void TrackerAccess::DeleteIlluminationKeys(int t) {
  for (int c = 0; c < 3; ++c) DeleteChannelKeys(t, TrkF::IllumR + c, 1, 0, 8, 0);
}

bool TrackerAccess::HasIlluminationKeys(int t) {
  for (int c = 0; c < 3; ++c)
    if (ListCount(t, TrkF::IllumR + c) > 0) return true;
  return false;
}

void TrackerAccess::SetType(int t, int type) {
  if (RefuseLocked(t)) return;
  Db()->SetInt(type, A_TRACKER, t, TrkF::Kind);
}

void TrackerAccess::SetSmooth(int t, int frames) {
  if (RefuseLocked(t)) return;
  Db()->SetInt(frames, A_TRACKER, t, TrkF::Smooth);
}

void TrackerAccess::SetCliffhanger(int t, int on) {
  if (RefuseLocked(t)) return;
  Db()->SetInt(on, A_TRACKER, t, TrkF::Cliffhanger);
}

// A negative source is what GetNetColor tests, so after this a tracker without its own colour or
// zero weighting shows the plain tracker colour.
void TrackerAccess::ClearBlipLink(int t) {
  Db()->SetInt(-1, A_TRACKER, t, TrkF::BlipSource);
  Db()->SetInt(-1, A_TRACKER, t, TrkF::BlipFrame);
}

// Only the colour of the set in use is written; the other set keeps its value. Storing kNoOwnColor
// hands the choice back to GetNetColor's preference colours.
void TrackerAccess::SetColor(int t, int colour) {
  Db()->SetInt(colour, A_TRACKER, t, Q()->useAlternateColors ? TrkF::AltColor : TrkF::Color);
}

int TrackerAccess::GetNetColor(int t) {
  Scene* db = Db();
  int c = db->GetInt(A_TRACKER, t, Q()->useAlternateColors ? TrkF::AltColor : TrkF::Color);
  if (c != kNoOwnColor) return c;
  // Zero weighting is tested before the blip source, so it decides the colour when both apply.
  if (db->GetInt(A_TRACKER, t, TrkF::ZeroWeighted)) return PrefColor(kColorZwtTrackers);
  if (db->GetInt(A_TRACKER, t, TrkF::BlipSource) < 0) return PrefColor(kColorTrackers);
  return PrefColor(kColorAutoTrackers);
}
