// The filtering, colour, region-of-interest and stabiliser-input nodes of a
// shot: see chanshot.h.
#include <algorithm>
#include <cmath>

#include "graph/chanobj_pvt.h"
#include "graph/chanshot.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

using ShotValue = ShotValueRow;

// The row index is the value number, the slot in Fetch and the index into kFilterDelete, so a new
// or moved row needs the same change in that table and in the counts of 5 below.
const ShotValue kFilter[] = {
    {"Blur", "fltblur", ShotF::Blur, 371, 39},
    {"High-Pass", "flthipass", ShotF::Hipass, 374, 39},
    {"Denoise", "fltdenoise", ShotF::Denoise, 375, 39},
    {"Luma Blur", "fltlublur", ShotF::LumaBlur, 372, 39},
    {"Chroma Blur", "fltcrblur", ShotF::ChromaBlur, 373, 39},
};
// The filter deletes leave an emptied list empty.
bool (ShotAccess::*const kFilterDelete[])(int, int, int) = {
    &ShotAccess::DeleteShotBlurKeys, &ShotAccess::DeleteShotHipassKeys, &ShotAccess::DeleteShotDenoiseKeys,
    &ShotAccess::DeleteShotLumaBlurKeys, &ShotAccess::DeleteShotChromaBlurKeys,
};

// Low to Gamma must stay adjacent and in this order, because the methods below test for the levels
// values with ranges such as kColLow to kColGamma.
enum : int { kColColor, kColHue, kColLow, kColMid, kColHigh, kColGamma, kColExposure };
// Low, Mid, High and Gamma name the same field: one levels key holds all of them. The generic key
// calls are used just for Color, Hue and Exposure, which have a field each.
const ShotValue kColor[] = {
    {"Color", "shcolor", ShotF::Color, 154, 15},      {"Hue", "shhue", ShotF::Hue, 155, 16},
    {"Low", "shlow", ShotF::Levels, 158, 17},         {"Mid", "shmid", ShotF::Levels, 157, 17},
    {"High", "shhigh", ShotF::Levels, 156, 17},       {"Gamma", "shgamma", ShotF::Levels, 159, 18},
    {"Exposure", "shexpose", ShotF::Exposure, 210, 29},
};

// The first four rows follow the order of the region array, centre then size, so a value number
// indexes that array directly. Margin is computed from the region and has no field, hence -1.
const ShotValue kROI[] = {
    {"U Center", "shroicx", ShotF::RoiCenter, 171, 24}, {"V Center", "shroicy", ShotF::RoiCenter, 172, 24},
    {"U Size", "shroisx", ShotF::RoiSize, 173, 25},     {"V Size", "shroisy", ShotF::RoiSize, 174, 25},
    {"Margin", "shroimarg", -1, 175, 3},
};

// Delta U and Delta V must remain 0 and 1, since Key and Fetch use them as indexes into the
// two-element motion array.
enum : int { kStabDU, kStabDV, kStabRot, kStabZoom, kStabFreq };
// The first three rows are stored in radians and shown in degrees, the last two are shown as
// stored. Both deltas share a field, so a key on one is a key on the other.
const ShotValue kStab[] = {
    {"Delta U", "shdx", ShotF::AdjustMotion, 160, 19},    {"Delta V", "shdy", ShotF::AdjustMotion, 161, 19},
    {"Delta Rot", "shdr", ShotF::AdjustRotation, 162, 20}, {"Delta Zoom", "shds", ShotF::AdjustScale, 163, 21},
    {"Cut Frequency", "shfrq", ShotF::Frequency, 340, 33},
};

// Dividing by -ln 2 takes a logarithm to base one half. Levels of 0, 0.25 and 1 therefore give a
// gamma of 2, and a mid halfway between low and high gives 1.
constexpr double kLn2 = 0.6931471805599453;

// The gamma the levels make: the power that takes low..high to mid at the
// middle grey. Not finite when high equals low.
double LevelsGamma(double low, double mid, double high) { return std::log((mid - low) / (high - low)) / -kLn2; }

// The margin the region leaves to the frame border at +-1.
double RegionMargin(const double r[4]) {
  // The size is a half extent, so the edges are centre plus and minus size. A centre of 0.2 with a
  // size of 0.5 leaves 0.3 on one side and 0.7 on the other, and the smallest of the four gaps
  // wins. It goes negative when the region crosses the border, and 100 caps it from above.
  return std::min({100.0, 1 - (r[0] + r[2]), r[0] - r[2] + 1, 1 - (r[1] + r[3]), r[1] - r[3] + 1});
}

}  // namespace

// ------------------------------------------------------------- filtering

ChannelShotFilter::ChannelShotFilter(GreditCore* context, int shot, int interlaceShift)
    : ChannelShotSub(context, shot, kShotNodeFilter, interlaceShift, kFilter, 5) {}

int ChannelShotFilter::GetChannelOffsetIndex(int value) { return ChannelOffsetAllocator::Assign(20, 5, value); }

// Negative amounts are keyed as 0. A value without a row keys nothing.
void ChannelShotFilter::Key(int value, int frame, double v) {
  if (const ShotValue* r = Row(value)) scene->SetShotChannelKey(r->field, shot, Addressed(frame), std::max(v, 0.0));
}

// The row test has to come first, because the table of delete methods is indexed directly by the
// value and has just five entries.
void ChannelShotFilter::Unkey(int value, int frame) {
  if (Row(value)) (scene->*kFilterDelete[value])(shot, Addressed(frame), 0);
}

int ChannelShotFilter::Fetch(int a, int b, Tab<ChannelData*>* out) {
  out->SetCount(5);
  int start;
  const int count = ClipSpan(this, a, b, &start);
  for (int v = 0; v < 5; ++v) {
    ChannelData* d = NewCurve(this, v, kFilter[v].id, start, count);
    KeyCursor keys(scene, A_SHOT, shot, kFilter[v].field);
    for (int i = 0; i < count; ++i) {
      // The curve is read at the addressed frame, so both frames of an interlaced pair show the
      // same amount, while the key mark is decided for f itself.
      const int f = start + i, g = Addressed(f);
      d->values[i] = static_cast<float>(keys.Eval(g));
      d->status[i] = KeyStatus(f, keys.KeyAt(g));
    }
    (*out)[v] = d;
  }
  return CompactChannelData(out);
}

// ---------------------------------------------------------------- colour

ChannelShotColor::ChannelShotColor(GreditCore* context, int shot, int interlaceShift)
    : ChannelShotSub(context, shot, kShotNodeColor, interlaceShift, kColor, 7) {}

int ChannelShotColor::GetChannelOffsetIndex(int value) { return ChannelOffsetAllocator::Assign(5, 7, value); }
// The four levels values name Low as their primary because they live in one key list; the others
// stand alone.
int ChannelShotColor::GetChannelPrimary(int value) { return value >= kColLow && value <= kColGamma ? kColLow : -1; }
// The levels keys show on Low's row alone.
bool ChannelShotColor::IsTrackUsed(int value) { return value < kColMid || value > kColGamma; }

// Low carries the shared track, so it is labelled for the whole group. Gamma keeps its own name
// here.
void ChannelShotColor::TrackName(int value, Str* out) {
  if (value >= kColLow && value <= kColHigh)
    *out = "Levels";
  else
    ChannelName(value, out);
}

// A levels key always stores low, mid and high together. Each levels edit therefore reads the
// three values in effect at g, changes one and writes all of them back.
void ChannelShotColor::Key(int value, int frame, double v) {
  const int g = Addressed(frame);
  double low, mid, high;
  switch (value) {
    case kColColor:
    case kColHue:
    case kColExposure:
      scene->SetShotChannelKey(kColor[value].field, shot, g, v);
      return;
    case kColLow:
      // Mid stays where it was, so moving Low also moves the gamma: from 0, 0.5, 1 a Low of 0.25
      // raises it from 1 to about 1.58.
      scene->GetShotLevels(shot, g, &low, &mid, &high);
      scene->SetShotLevelsKey(shot, g, v, mid, high);
      return;
    case kColHigh:
      scene->GetShotLevels(shot, g, &low, &mid, &high);
      scene->SetShotLevelsKey(shot, g, low, mid, v);
      return;
    case kColGamma:
      scene->GetShotLevels(shot, g, &low, &mid, &high);
      // This is the inverse of LevelsGamma, so the gamma is stored as a mid. A gamma of 2 between
      // 0 and 1 puts mid at 0.25, and a gamma of 1 puts it halfway.
      scene->SetShotLevelsKey(shot, g, low, low + std::exp(-v * kLn2) * (high - low), high);
      return;
    default:
      return;  // Mid follows from the gamma
  }
}

// Removing any of the four levels values removes the whole levels key at that frame. Mid is
// accepted here too, although it cannot be keyed directly.
void ChannelShotColor::Unkey(int value, int frame) {
  const int g = Addressed(frame);
  if (value == kColColor || value == kColHue || value == kColExposure)
    scene->DeleteShotChannelKeys(kColor[value].field, shot, g, 0);
  else if (value >= kColLow && value <= kColGamma)
    scene->DeleteShotLevelsKeys(shot, g, 0);
}

int ChannelShotColor::Fetch(int a, int b, Tab<ChannelData*>* out) {
  out->SetCount(7);
  int start;
  const int count = ClipSpan(this, a, b, &start);
  // All seven curves are made up front, because the loops below fill several of them in one pass
  // over the frames.
  for (int v = 0; v < 7; ++v) (*out)[v] = NewCurve(this, v, kColor[v].id, start, count);
  for (int v : {kColColor, kColHue, kColExposure}) {
    ChannelData* d = (*out)[v];
    KeyCursor keys(scene, A_SHOT, shot, kColor[v].field);
    for (int i = 0; i < count; ++i) {
      const int f = start + i, g = Addressed(f);
      d->values[i] = static_cast<float>(keys.Eval(g));
      d->status[i] = KeyStatus(f, keys.KeyAt(g));
    }
  }
  // One read of the levels per frame feeds four curves, which keeps them consistent with each
  // other.
  for (int i = 0; i < count; ++i) {
    double low, mid, high;
    // A levels key shows on both frames of a pair.
    const uint8_t status = scene->GetShotLevels(shot, Addressed(start + i), &low, &mid, &high) ? 2 : 1;
    // With high above low, a mid at or below low also fails to give a finite gamma, as the
    // logarithm is then taken of 0 or of a negative number.
    const double gamma = LevelsGamma(low, mid, high);
    (*out)[kColLow]->values[i] = static_cast<float>(low);
    (*out)[kColMid]->values[i] = static_cast<float>(mid);
    (*out)[kColHigh]->values[i] = static_cast<float>(high);
    (*out)[kColLow]->status[i] = status;
    (*out)[kColMid]->status[i] = 1;
    (*out)[kColHigh]->status[i] = status;
    // Levels with high = low make no gamma: that frame has no sample.
    (*out)[kColGamma]->values[i] = std::isfinite(gamma) ? static_cast<float>(gamma) : 0.0f;
    (*out)[kColGamma]->status[i] = std::isfinite(gamma) ? status : 0;
  }
  return CompactChannelData(out);
}

// ---------------------------------------------------- region of interest

ChannelShotROI::ChannelShotROI(GreditCore* context, int shot, int interlaceShift)
    : ChannelShotSub(context, shot, kShotNodeROI, interlaceShift, kROI, 5) {}

int ChannelShotROI::GetChannelOffsetIndex(int value) { return ChannelOffsetAllocator::Assign(6, 5, value); }

void ChannelShotROI::TrackName(int value, Str* out) {
  if (Row(value))
    *out = "ROI";
  else
    ChannelName(value, out);
}

// A region key keys centre and size together, so either may carry the type.
int ChannelShotROI::GetKeyType(int value, int frame) {
  // Margin is derived from the region and has no keys, so it reports no type, as does a frame out
  // of range.
  if (!InRange(frame) || value < 0 || value > 3) return -1;
  const int g = Addressed(frame);
  // The centre's type wins; the size is asked only when the centre reports a negative type.
  const int t = KeyCursor(scene, A_SHOT, shot, ShotF::RoiCenter, 2).KeyType(g);
  return t >= 0 ? t : KeyCursor(scene, A_SHOT, shot, ShotF::RoiSize, 2).KeyType(g);
}

// Both fields are set together, so that centre and size keep the same interpolation after an edit
// on any of the four values.
void ChannelShotROI::SetKeyType(int value, int frame, bool linear) {
  if (!InRange(frame)) return;
  // The mask keeps the shift count within the bits of an int, whatever the value is.
  changeMask |= 1 << (value & 31);
  if (value < 0 || value > 3) return;
  const int g = Addressed(frame);
  for (int field : {ShotF::RoiCenter, ShotF::RoiSize}) KeyCursor(scene, A_SHOT, shot, field, 2).SetKeyType(g, linear);
}

void ChannelShotROI::Key(int value, int frame, double v) {
  const int g = Addressed(frame);
  double region[4];
  // The region is read first so that the three numbers not being edited keep their values at this
  // frame.
  scene->GetShotROI(shot, g, region);
  if (value >= 0 && value <= 3) region[value] = v;  // any other value keys the region as it is
  scene->SetShotROIKey(shot, g, region);
}

// Any of the five values, Margin included, removes the whole region key.
void ChannelShotROI::Unkey(int value, int frame) {
  if (value >= 0 && value <= 4) scene->DeleteShotROIKeys(shot, Addressed(frame), 0);
}

int ChannelShotROI::Fetch(int a, int b, Tab<ChannelData*>* out) {
  out->SetCount(5);
  int start;
  const int count = ClipSpan(this, a, b, &start);
  for (int v = 0; v < 5; ++v) (*out)[v] = NewCurve(this, v, kROI[v].id, start, count);
  for (int i = 0; i < count; ++i) {
    double region[4];
    // The status is shared by centre and size, and it shows on both frames of an interlaced pair.
    // Margin gets the plain status below because it holds no key.
    const uint8_t status = scene->GetShotROI(shot, Addressed(start + i), region) ? 2 : 1;
    for (int v = 0; v < 4; ++v) {
      (*out)[v]->values[i] = static_cast<float>(region[v]);
      (*out)[v]->status[i] = status;
    }
    (*out)[4]->values[i] = static_cast<float>(RegionMargin(region));
    (*out)[4]->status[i] = 1;
  }
  return CompactChannelData(out);
}

// -------------------------------------------------------- stabiliser in

ChannelShotStab::ChannelShotStab(GreditCore* context, int shot) : ChannelShotSub(context, shot, kShotNodeStab, 0, kStab, 5) {}

int ChannelShotStab::GetChannelOffsetIndex(int value) { return ChannelOffsetAllocator::Assign(7, 5, value); }

void ChannelShotStab::TrackName(int value, Str* out) {
  if (value == kStabDU || value == kStabDV)
    *out = "Delta Pos";
  else
    ChannelName(value, out);
}

// Frames are used as they come, without Addressed: this node is built with an interlace shift of
// 0. Angles arrive in degrees and are stored in radians.
void ChannelShotStab::Key(int value, int frame, double v) {
  double motion[2];
  switch (value) {
    case kStabDU:
    case kStabDV:
      // Both deltas are written in one key, so the current pair is read first to preserve the one
      // not being edited.
      scene->GetShotAdjustMotion(shot, frame, motion);
      motion[value] = v * kRadPerDeg;
      scene->SetShotAdjustMotionKey(shot, frame, motion[0], motion[1]);
      return;
    case kStabRot:
      scene->SetShotAdjustRotationKey(shot, frame, v * kRadPerDeg);
      return;
    case kStabZoom:
      scene->SetShotAdjustScaleKey(shot, frame, v);
      return;
    case kStabFreq:
      scene->SetShotFrequencyKey(shot, frame, v);
      return;
    default:
      return;
  }
}

// Removing either delta removes the key that holds both.
void ChannelShotStab::Unkey(int value, int frame) {
  switch (value) {
    case kStabDU:
    case kStabDV:
      scene->DeleteShotAdjustMotionKeys(shot, frame, 0);
      return;
    case kStabRot:
      scene->DeleteShotAdjustRotationKeys(shot, frame, 0);
      return;
    case kStabZoom:
      scene->DeleteShotAdjustScaleKeys(shot, frame, 0);
      return;
    case kStabFreq:
      scene->DeleteShotFrequencyKeys(shot, frame, 0);
      return;
    default:
      return;
  }
}

int ChannelShotStab::Fetch(int a, int b, Tab<ChannelData*>* out) {
  out->SetCount(5);
  int start;
  const int count = ClipSpan(this, a, b, &start);
  for (int v = 0; v < 5; ++v) (*out)[v] = NewCurve(this, v, kStab[v].id, start, count);
  KeyCursor motion(scene, A_SHOT, shot, ShotF::AdjustMotion, 2);
  for (int i = 0; i < count; ++i) {
    const int f = start + i;
    // The zeros are what the curves show when the motion cursor is not usable, since Eval2 is then
    // skipped.
    double m[2] = {0, 0};
    if (motion.ok) motion.chan.Eval2(f, m);
    const uint8_t status = motion.KeyAt(f) ? 2 : 1;
    for (int v : {kStabDU, kStabDV}) {
      (*out)[v]->values[i] = static_cast<float>(m[v] * kDegPerRad);
      (*out)[v]->status[i] = status;
    }
  }
  // Rotation, zoom and frequency have one number per key, so the shared sampler can fill them; the
  // two-number motion needed its own loop.
  SampleKeys((*out)[kStabRot], scene, A_SHOT, shot, ShotF::AdjustRotation, kDegPerRad);
  SampleKeys((*out)[kStabZoom], scene, A_SHOT, shot, ShotF::AdjustScale, 1);
  SampleKeys((*out)[kStabFreq], scene, A_SHOT, shot, ShotF::Frequency, 1);
  return CompactChannelData(out);
}
