// The image-preprocessor settings of a shot row: their reset, the
// green-screen key reset, the animated levels, region-of-interest and blur
// channels, padding, switches and the pre-lens type.
#include <cmath>

#include "scene/binkey.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/sceneops_pvt.h"
#include "scene/shotaxs.h"

using sceneops::DoubleOr;
using sceneops::IntOr;

namespace {
// One key of `dims` components at frame 0 after deleting all of them.
void ResetChannel(Scene* db, int shot, int field, int dims, double x, double y = 0, double z = 0) {
  GenKeyChan chan;
  chan.Attach(db, dims, A_SHOT, shot, field);
  // The old keys go first, so the channel ends with exactly one key and holds the same value at
  // every frame.
  chan.DeleteKeys(0, 8, 0);
  if (dims == 1)
    chan.SetKey1(0, x);
  else if (dims == 2)
    chan.SetKey2(0, x, y);
  else
    chan.SetKey3(0, x, y, z);
}

// Pre-lens types whose parameter channels are laid out alike.
int LensFamily(int type) {
  // Returns the lowest type number of the group as its family; types 1 and 4 are families of their
  // own. SetShotPreLensType compares families to decide whether the parameter channels can stay.
  switch (type) {
    case 2:
    case 6:
      return 2;
    case 3:
    case 7:
      return 3;
    case 5:
    case 8:
      return 5;
    case 9:
    case 10:
    case 11:
    case 12:
      return 9;
    default:
      return type;
  }
}
}  // namespace

// Puts the preprocessor fields back to their defaults, channels as a single key at frame 0. The
// levels and region values are the same ones GetShotLevels and GetShotROI report for a channel
// without keys, so change them together. The green-screen values have their own reset and are left
// alone, and the aspects that depend on the padding are not recomputed here.
void ShotAccess::ResetShotPreprocessor(int shot) {
  Scene* db = Db();
  db->SetInt(1, A_SHOT, shot, ShotF::Subsample);
  db->SetInt(0, A_SHOT, shot, ShotF::Apply);
  db->SetInt(0, A_SHOT, shot, ShotF::Channel);
  db->SetInt(0, A_SHOT, shot, ShotF::Invert);
  db->SetInt(1, A_SHOT, shot, ShotF::Interpolation);
  db->SetInt(0, A_SHOT, shot, ShotF::Mirror);
  SetShotPadding(shot, 0, 0, 0, 0);
  ResetChannel(db, shot, ShotF::Levels, 3, 0, 0.5, 1);
  ResetChannel(db, shot, ShotF::RoiCenter, 2, 0, 0);
  ResetChannel(db, shot, ShotF::RoiSize, 2, 1, 1);
  struct Value {
    int field;
    double v;
  };
  static const Value kChannels[] = {
      {ShotF::Exposure, 0},     {ShotF::Hue, 0},      {ShotF::Color, 1},      {ShotF::Blur, 0},
      {ShotF::Hipass, 0},       {ShotF::LumaBlur, 0}, {ShotF::ChromaBlur, 0}, {ShotF::Denoise, 0},
      {ShotF::Distort, 0},      {ShotF::Cubic, 0},    {ShotF::Quartic, 0},    {ShotF::VertScale, 1},
      {ShotF::Eccentricity, 1}, {ShotF::Scale, 1},
  };
  for (const Value& c : kChannels) ResetChannel(db, shot, c.field, 1, c.v);
  db->SetString("", A_SHOT, shot, ShotF::LensPresetName);
  db->SetString("", A_SHOT, shot, ShotF::ColormapName);
  db->SetInt(0, A_SHOT, shot, ShotF::VrMode);
  // Written directly: the parameter channels stay as they are.
  db->SetInt(1, A_SHOT, shot, ShotF::PreLensType);
  // Also turns all curve enable bits off and rebuilds each curve's two default points.
  ResetZazide(A_SHOT, shot);
}

// These are plain values, not channels: each holds for the whole shot and there are no keys to
// delete.
void ShotAccess::ResetShotGreenScreen(int shot) {
  Scene* db = Db();
  db->SetInt(0, A_SHOT, shot, ShotF::BgEnable);
  db->SetDouble(0.375, A_SHOT, shot, ShotF::BgLuma);
  db->SetDouble(0.25, A_SHOT, shot, ShotF::BgChroma);
  db->SetDouble(-135, A_SHOT, shot, ShotF::BgHue);
  db->SetDouble(10, A_SHOT, shot, ShotF::BgHueTolerance);
  db->SetDouble(20, A_SHOT, shot, ShotF::BgRadius);
  db->SetDouble(75, A_SHOT, shot, ShotF::BgCoverage);
}

// Like the simple setters after it, this stores the number as given, without a range check.
void ShotAccess::SetShotSubsample(int shot, int v) {
  Db()->SetInt(v, A_SHOT, shot, ShotF::Subsample);
}
void ShotAccess::SetShotApply(int shot, int v) { Db()->SetInt(v, A_SHOT, shot, ShotF::Apply); }
void ShotAccess::SetShotChannel(int shot, int v) { Db()->SetInt(v, A_SHOT, shot, ShotF::Channel); }
void ShotAccess::SetShotInvert(int shot, int v) { Db()->SetInt(v, A_SHOT, shot, ShotF::Invert); }
void ShotAccess::SetShotInterpolation(int shot, int v) {
  Db()->SetInt(v, A_SHOT, shot, ShotF::Interpolation);
}
void ShotAccess::SetShotMirror(int shot, int v) { Db()->SetInt(v, A_SHOT, shot, ShotF::Mirror); }
void ShotAccess::SetShotVRMode(int shot, int v) { Db()->SetInt(v, A_SHOT, shot, ShotF::VrMode); }

void ShotAccess::SetShotLensPresetName(int shot, const Str& name) {
  Db()->SetString(name.Text(), A_SHOT, shot, ShotF::LensPresetName);
}

void ShotAccess::SetShotColormapName(int shot, const Str& name) {
  Db()->SetString(name.Text(), A_SHOT, shot, ShotF::ColormapName);
}

void ShotAccess::GetShotPadding(int shot, double* left, double* top, double* right,
                                double* bottom) {
  Scene* db = Db();
  *left = db->GetDouble(A_SHOT, shot, ShotF::PadLeft);
  *top = db->GetDouble(A_SHOT, shot, ShotF::PadTop);
  *right = db->GetDouble(A_SHOT, shot, ShotF::PadRight);
  *bottom = db->GetDouble(A_SHOT, shot, ShotF::PadBottom);
}

// Stores the four pads unchanged, negative ones included; SyncAspects counts those as 0 when it
// reads them. The aspects derived from the pads do not follow until SyncAspects runs.
void ShotAccess::SetShotPadding(int shot, double left, double top, double right, double bottom) {
  Scene* db = Db();
  db->SetDouble(left, A_SHOT, shot, ShotF::PadLeft);
  db->SetDouble(top, A_SHOT, shot, ShotF::PadTop);
  db->SetDouble(right, A_SHOT, shot, ShotF::PadRight);
  db->SetDouble(bottom, A_SHOT, shot, ShotF::PadBottom);
}

// Gives the levels at a frame and returns whether a key lies exactly on it. Between keys the
// values are still filled in but the result is false.
bool ShotAccess::GetShotLevels(int shot, int frame, double* low, double* mid, double* high) {
  GenKeyChan chan;
  chan.Attach(Db(), 3, A_SHOT, shot, ShotF::Levels);
  // An unkeyed channel answers with the defaults instead of being evaluated.
  if (chan.KeyCount() == 0) {
    *low = 0, *mid = 0.5, *high = 1;
    return false;
  }
  double v[3];
  chan.Eval3(frame, v);
  *low = v[0], *mid = v[1], *high = v[2];
  return chan.FindKey(frame) >= 0;
}

void ShotAccess::SetShotLevelsKey(int shot, int frame, double low, double mid, double high) {
  GenKeyChan chan;
  chan.Attach(Db(), 3, A_SHOT, shot, ShotF::Levels);
  chan.SetKey3(frame, low, mid, high);
}

void ShotAccess::DeleteShotLevelsKeys(int shot, int frame, int mode) {
  GenKeyChan chan;
  chan.Attach(Db(), 3, A_SHOT, shot, ShotF::Levels);
  chan.DeleteKeys(frame, mode, 1);
}

// Fills region with the centre in elements 0 and 1 and the size in 2 and 3. Only the centre
// channel is asked whether there are keys and whether one is on this frame. That is enough as long
// as both channels are keyed together, which SetShotROIKey and DeleteShotROIKeys do.
bool ShotAccess::GetShotROI(int shot, int frame, double region[4]) {
  GenKeyChan centre;
  centre.Attach(Db(), 2, A_SHOT, shot, ShotF::RoiCenter);
  if (centre.KeyCount() == 0) {
    region[0] = region[1] = 0;
    region[2] = region[3] = 1;
    return false;
  }
  centre.Eval2(frame, region);
  GenKeyChan size;
  size.Attach(Db(), 2, A_SHOT, shot, ShotF::RoiSize);
  // Eval2 writes two doubles, so this fills the second half of the array.
  size.Eval2(frame, region + 2);
  return centre.FindKey(frame) >= 0;
}

// Always keys both channels at the same frame; keying only one would make GetShotROI's answer
// wrong for the other.
void ShotAccess::SetShotROIKey(int shot, int frame, const double region[4]) {
  GenKeyChan centre, size;
  centre.Attach(Db(), 2, A_SHOT, shot, ShotF::RoiCenter);
  centre.SetKey2(frame, region[0], region[1]);
  size.Attach(Db(), 2, A_SHOT, shot, ShotF::RoiSize);
  size.SetKey2(frame, region[2], region[3]);
}

void ShotAccess::DeleteShotROIKeys(int shot, int frame, int mode) {
  for (int field : {ShotF::RoiCenter, ShotF::RoiSize}) {
    GenKeyChan chan;
    chan.Attach(Db(), 2, A_SHOT, shot, field);
    chan.DeleteKeys(frame, mode, 1);
  }
}

// Generates the get, set-key and delete-keys methods of a one-component channel. The delete method
// compares key counts before and after, so it returns true only if a key was really removed.
#define QM_SHOT_BLUR_CHANNEL(Name, FIELD)                                                \
  double ShotAccess::GetShot##Name(int s, int f) { return GetShotChannel(FIELD, s, f); } \
  void ShotAccess::SetShot##Name##Key(int s, int f, double v) {                          \
    SetShotChannelKey(FIELD, s, f, v);                                                   \
  }                                                                                      \
  bool ShotAccess::DeleteShot##Name##Keys(int s, int f, int mode) {                      \
    GenKeyChan chan;                                                                     \
    chan.Attach(Db(), 1, A_SHOT, s, FIELD);                                              \
    int before = chan.KeyCount();                                                        \
    chan.DeleteKeys(f, mode, 0);                                                         \
    return chan.KeyCount() != before;                                                    \
  }

QM_SHOT_BLUR_CHANNEL(Blur, ShotF::Blur)
QM_SHOT_BLUR_CHANNEL(Hipass, ShotF::Hipass)
QM_SHOT_BLUR_CHANNEL(LumaBlur, ShotF::LumaBlur)
QM_SHOT_BLUR_CHANNEL(ChromaBlur, ShotF::ChromaBlur)
QM_SHOT_BLUR_CHANNEL(Denoise, ShotF::Denoise)
#undef QM_SHOT_BLUR_CHANNEL

int ShotAccess::FindShotChromaBlurKey(int shot, int frame) {
  return FindShotChannelKey(ShotF::ChromaBlur, shot, frame);
}
int ShotAccess::FindShotDenoiseKey(int shot, int frame) {
  return FindShotChannelKey(ShotF::Denoise, shot, frame);
}

// Changes the type and takes care of the parameter channels. Within a family they stay, as from 2
// to 6; from 5 or 8 to 3 or 7 they are moved to their new places; any other change, such as 6 to
// 9, initialises them again.
void ShotAccess::SetShotPreLensType(int shot, int type) {
  // A script can name any number; only the types that exist are taken.
  if (type < 1 || type > 12) return;
  Scene* db = Db();
  int old = db->GetInt(A_SHOT, shot, ShotF::PreLensType);
  const int p = ShotF::PreLensParamFirst;
  if ((type == 3 || type == 7) && (old == 5 || old == 8)) {
    // The 14 parameters of 5 and 8 become parameters 9 to 22 of 3 and 7:
    // 0-8 move up by nine, 9-13 after them; 0-8 keep their channels.
    NodeHdr* kept[5];
    // Parameters 9 to 13 are cloned first because the block copy below writes over them.
    for (int i = 0; i < 5; ++i) {
      NodeHdr* n = db->GetNode(A_SHOT, shot, p + 9 + i);
      kept[i] = n ? n->Clone() : nullptr;
    }
    // Parameters 0 to 8 are copied to 9 to 17, so 2 also appears at 11. Source and target do not
    // overlap.
    db->CopyNodes(9, db, A_SHOT, shot, p + 9, -1, A_SHOT, shot, p, -1);
    for (int i = 0; i < 5; ++i)
      if (kept[i]) db->PutNode(kept[i], A_SHOT, shot, p + 18 + i);
    db->SetInt(type, A_SHOT, shot, ShotF::PreLensType);
    // Returns before the family test, which would see 5 against 3 and initialise the channels just
    // converted.
    return;
  }
  // The type is stored before the channels are initialised, since InitShotPreLensChannels is
  // passed only the shot.
  db->SetInt(type, A_SHOT, shot, ShotF::PreLensType);
  if (LensFamily(type) != LensFamily(old)) InitShotPreLensChannels(shot);
}

// Brings the image, padded and reference aspects into line with the pads and the apply switch.
// With fromSource set, the image aspect is the input and the other two are derived; otherwise the
// reference aspect is the input. The stored image size is refreshed in either case, even when the
// pads are unusable.
void ShotAccess::SyncAspects(int shot, int fromSource) {
  Scene* db = Db();
  // Pads below 0 count as 0, as the warp takes them.
  auto pad = [&](int field) {
    const double v = DoubleOr(db, 0, A_SHOT, shot, field);
    return v < 0 ? 0.0 : v;
  };
  // Pads are fractions of the frame size. Left and right pads of 0.5 with none above or below give
  // (1 + 1) / 1 = 2, a frame twice as wide in proportion.
  const double padRatio =
      (1 + pad(ShotF::PadLeft) + pad(ShotF::PadRight)) / (1 + pad(ShotF::PadTop) + pad(ShotF::PadBottom));
  const bool apply = IntOr(db, 0, A_SHOT, shot, ShotF::Apply) != 0;
  // Pads no frame can have (a NaN, an infinity) would write their NaN over
  // every aspect; the aspects stay as they are then.
  const bool padsOk = std::isfinite(padRatio) && padRatio > 0;
  if (padsOk && fromSource) {
    const double aspect = DoubleOr(db, 0, A_SHOT, shot, ShotF::ImageAspect);
    // At a pad ratio of 2 and an image aspect of 1.5, apply on gives a padded aspect of 3 and a
    // reference of 1.5; apply off gives 0.75 for both.
    db->SetDouble(apply ? aspect * padRatio : aspect / padRatio, A_SHOT, shot, ShotF::PaddedAspect);
    db->SetDouble(apply ? aspect : aspect / padRatio, A_SHOT, shot, ShotF::ReferenceAspect);
  } else if (padsOk) {
    const double ref = DoubleOr(db, 0, A_SHOT, shot, ShotF::ReferenceAspect);
    db->SetDouble(ref, A_SHOT, shot, ShotF::PaddedAspect);
    // At the same ratio a reference of 1.5 gives an image aspect of 0.75 with apply on and 3 with
    // it off.
    double aspect = apply ? ref / padRatio : ref * padRatio;
    // With bit 0x80 set, the stored output aspect takes precedence; the computed one is only the
    // fallback passed to DoubleOr.
    if (IntOr(db, 0, A_SHOT, shot, ShotF::StabilizeMode) & 0x80)
      aspect = DoubleOr(db, aspect, A_SHOT, shot, ShotF::OutAspect);
    db->SetDouble(aspect, A_SHOT, shot, ShotF::ImageAspect);
  }
  // Only changed sizes are written, so an unchanged one records no undo; a
  // row from before the stored sizes gets them from its upgrade.
  int size[2];
  GetShotReaderSize(shot, &size[0], &size[1]);
  const int fields[2] = {ShotF::SavedWidth, ShotF::SavedHeight};
  for (int i = 0; i < 2; ++i)
    if (db->GetSafeType(A_SHOT, shot, fields[i]) == DT_INT && db->GetInt(A_SHOT, shot, fields[i]) != size[i])
      db->SetInt(size[i], A_SHOT, shot, fields[i]);
}
