// The lens node of a shot: see chanshot.h.
#include <cmath>

#include "graph/chanobj_pvt.h"
#include "graph/chanshot.h"
#include "scene/types/fields.h"
#include "scene/lens/advlens.h"
#include "scene/qili.h"

namespace {

// A value number is its slot in the table that Fetch fills, and up to kLensLastClassic it is also
// the row of kLens, so the enum and that table must keep the same order. Slots 0 and 1 belong to
// every lens, 2 to 7 to lens type 1, and those from 8 on to the parameters of the advanced lens
// types, with room for 128 of them.
enum : int {
  kLensFov = 0,
  kLensFocal = 1,
  kLensFirstClassic = 2,
  kLensLastClassic = 7,
  kLensFirstParam = 8,
  kLensSlots = 136,
};

// Fetch multiplies the classic terms by the shown factor, while Key spells out the inverse as a
// literal, so a factor changed here must be changed there too. The focal length row names the
// field of view's field because it has no storage of its own.
struct LensValue {
  const char* name;
  const char* id;
  int field;
  double shown;  // shown = stored x shown
  int colour;
  int range;
};

// The fixed values; the focal length is derived from the field of view.
const LensValue kLens[] = {
    {"Field of View", "shfov", ShotF::StabFov, kDegPerRad, 150, 9},
    {"Focal Length", "shflen", ShotF::StabFov, 1, 151, 14},
    {"Quadratic Distort", "shdist", ShotF::Distort, 1000, 152, 12},
    {"Cubic Distort", "shcubic", ShotF::Cubic, 1000, 208, 28},
    {"Quartic Distort", "shquartic", ShotF::Quartic, 1000, 341, 38},
    {"Scale", "shscale", ShotF::Scale, 1, 153, 13},
    {"Vertical Scale", "shvscale", ShotF::VertScale, 1, 345, 13},
    {"Eccentricity", "sheccentric", ShotF::Eccentricity, 1, 346, 13},
};

// The focal length (back-plate units) of a field of view, and the inverse.
double FovToFocal(double fov, double plate) { return plate * 0.5 / std::tan(fov * 0.5); }
// A positive focal length always lands below pi. With a plate 2 wide, a focal length of 1 gives 2
// x atan(1), which is 90 degrees.
double FocalToFov(double focal, double plate) { return 2 * std::atan(plate * 0.5 / focal); }

// A field of view a lens can have: strictly between 0 and 180 degrees.
bool UsableFov(double fov) { return std::isfinite(fov) && fov > 0 && fov < M_PI; }

}  // namespace

// No value table goes to the base class, because the set of values depends on the lens type;
// names, colours and ranges are answered by the overrides below.
ChannelShotLens::ChannelShotLens(GreditCore* context, int shot, int interlaceShift)
    : ChannelShotSub(context, shot, kShotNodeLens, interlaceShift) {}

// A type that is not stored as an integer reads as 0, which leaves just the field of view and the
// focal length present.
int ChannelShotLens::Type() {
  return scene->GetSafeType(A_SHOT, shot, ShotF::PreLensType) == DT_INT ? scene->GetShotPreLensType(shot) : 0;
}

// The lens library is asked only about types 2 to 12. Any other type, the classic type 1 included,
// has no parameters.
int ChannelShotLens::ParamCount(int type) { return type >= 2 && type <= 12 ? AdvLensParamCount(type) : 0; }

// Two parameters are stored in radians and shown in degrees. Fetch multiplies by this factor and
// Key divides by it, so both must ask with the same type and index.
double ChannelShotLens::ParamScale(int type, int k) {
  return (type == 3 && k == 22) || (type == 5 && k == 13) ? kDegPerRad : 1;
}

// Key, Unkey and KeyField rely on this test to reject bad slots before they do any arithmetic on
// the value. For example, value 21 is parameter 13, present only when the current type has at
// least 14 parameters.
bool ChannelShotLens::IsChannelPresent(int value) {
  if (value == kLensFov || value == kLensFocal) return true;
  const int type = Type();
  if (value >= kLensFirstClassic && value <= kLensLastClassic) return type == 1;
  const int k = value - kLensFirstParam;
  return k >= 0 && k < ParamCount(type);
}

// The focal length shows the field of view's keys.
bool ChannelShotLens::IsTrackUsed(int value) { return value != kLensFocal && IsChannelPresent(value); }

// The fixed rows keep their names even when the current lens type does not have them; a parameter
// needs a type that has it and a name for it.
void ChannelShotLens::ChannelName(int value, Str* out) {
  if (value >= 0 && value <= kLensLastClassic) {
    *out = kLens[value].name;
    return;
  }
  const int type = Type(), k = value - kLensFirstParam;
  const char* name = k >= 0 && k < ParamCount(type) ? AdvLensParamName(type, k) : nullptr;
  *out = name ? name : "???";
}

// Parameters reuse the eight fixed colours in turn: parameter 9 gives 9 & 7 = 1, the colour of the
// focal length.
int ChannelShotLens::GetChannelColorIndex(int value) {
  if (value >= 0 && value <= kLensLastClassic) return kLens[value].colour;
  const int k = value - kLensFirstParam;
  return k >= 0 && k < ParamCount(Type()) ? kLens[k & 7].colour : 0;
}

// A parameter's range follows its unit: a scale other than 1 means that it is shown in degrees.
int ChannelShotLens::GetChannelRangeIndex(int value) {
  if (value >= 0 && value <= kLensLastClassic) return kLens[value].range;
  const int type = Type(), k = value - kLensFirstParam;
  if (k < 0 || k >= ParamCount(type)) return 0;
  return ParamScale(type, k) != 1 ? 42 : 41;
}

int ChannelShotLens::GetChannelOffsetIndex(int value) {
  return ChannelOffsetAllocator::Assign(4, kLensSlots, value);
}

// Tells where the keys of a value live. The field of view is keyed on the frame itself, everything
// else on the addressed frame of the pair. Value 10, for instance, maps to the third parameter
// field. When the value is absent, both outputs stay untouched.
bool ChannelShotLens::KeyField(int value, int frame, int* field, int* at) {
  if (!IsChannelPresent(value)) return false;
  if (value <= kLensLastClassic) {
    *field = kLens[value].field;
    *at = value == kLensFov || value == kLensFocal ? frame : Addressed(frame);
  } else {
    *field = ShotF::PreLensParamFirst + value - kLensFirstParam;
    *at = Addressed(frame);
  }
  return true;
}

// Takes v in shown units and stores it in scene units, undoing the scaling of Fetch. Values that
// the current lens type lacks are ignored.
void ChannelShotLens::Key(int value, int frame, double v) {
  if (!IsChannelPresent(value)) return;
  const int g = Addressed(frame);
  switch (value) {
    case kLensFov:
    case kLensFocal: {
      // A focal length at or below 0 would make a field of view of 180
      // degrees or more: neither keys anything.
      if (value == kLensFocal && !(v > 0)) return;
      const double fov = value == kLensFov ? v * kRadPerDeg : FocalToFov(v, scene->GetShotBackPlateWidth(shot));
      // An unusable angle is dropped without a key, which also covers input that is not a number.
      // The key goes on the frame itself, not on g.
      if (UsableFov(fov)) scene->SetShotFOVKey(shot, frame, fov);
      return;
    }
    // The three distortion terms are shown a thousand times larger than stored: an entry of 5 keys
    // 0.005.
    case kLensFirstClassic:
      scene->SetShotDistortKey(shot, g, v * 0.001);
      return;
    case kLensFirstClassic + 1:
      scene->SetShotCubicKey(shot, g, v * 0.001);
      return;
    case kLensFirstClassic + 2:
      scene->SetShotQuarticKey(shot, g, v * 0.001);
      return;
    case kLensFirstClassic + 3:
      scene->SetShotScaleKey(shot, g, v);
      return;
    case kLensFirstClassic + 4:
      scene->SetShotVertScaleKey(shot, g, v);
      return;
    case kLensLastClassic:
      scene->SetShotEccentricityKey(shot, g, v);
      return;
    // The presence test above has already ruled out negative and absent slots, so k is a valid
    // parameter index here.
    default: {
      const int k = value - kLensFirstParam;
      scene->SetShotPreLensParamKey(k, shot, g, v / ParamScale(Type(), k));
    }
  }
}

// The field of view and the focal length share one key list, so removing a key from either removes
// it from both.
void ChannelShotLens::Unkey(int value, int frame) {
  if (!IsChannelPresent(value)) return;
  const int g = Addressed(frame);
  switch (value) {
    case kLensFov:
    case kLensFocal:
      scene->DeleteShotFOVKeys(shot, frame, 0);
      return;
    case kLensFirstClassic:
      scene->DeleteShotDistortKeys(shot, g, 0);
      return;
    case kLensFirstClassic + 1:
      scene->DeleteShotCubicKeys(shot, g, 0);
      return;
    case kLensFirstClassic + 2:
      scene->DeleteShotQuarticKeys(shot, g, 0);
      return;
    case kLensFirstClassic + 3:
      scene->DeleteShotScaleKeys(shot, g, 0);
      return;
    case kLensFirstClassic + 4:
      scene->DeleteShotVertScaleKeys(shot, g, 0);
      return;
    case kLensLastClassic:
      scene->DeleteShotEccentricityKeys(shot, g, 0);
      return;
    default:
      scene->DeleteShotPreLensParamKeys(value - kLensFirstParam, shot, g, 0);
  }
}

int ChannelShotLens::Fetch(int a, int b, Tab<ChannelData*>* out) {
  out->SetCount(kLensSlots);
  // Only the values that the lens has receive a curve below; the other slots reach
  // CompactChannelData as null.
  for (int v = 0; v < kLensSlots; ++v) (*out)[v] = nullptr;
  int start;
  const int count = ClipSpan(this, a, b, &start);
  const int type = Type();

  ChannelData* fov = NewCurve(this, kLensFov, kLens[kLensFov].id, start, count);
  ChannelData* focal = NewCurve(this, kLensFocal, kLens[kLensFocal].id, start, count);
  // This must run before the loop below, which copies the key marks of this curve to the focal
  // length.
  SampleKeys(fov, scene, A_SHOT, shot, ShotF::StabFov, kDegPerRad);
  const double plate = scene->GetShotBackPlateWidth(shot);
  // The focal length is computed from the stored radians in double precision, as the curve just
  // filled holds degrees rounded to float.
  KeyCursor fovKeys(scene, A_SHOT, shot, ShotF::StabFov);
  for (int i = 0; i < count; ++i) {
    focal->values[i] = static_cast<float>(FovToFocal(fovKeys.Eval(start + i), plate));
    focal->status[i] = fov->status[i];
  }
  (*out)[kLensFov] = fov;
  (*out)[kLensFocal] = focal;

  // The distortion terms or parameters, kept per frame pair when interlaced.
  // The classic terms mark a key once per frame pair, on its even frame;
  // the advanced parameters mark it on both frames of the pair.
  auto sample = [&](int value, const char* id, int field, double scale, bool evenOnly) {
    ChannelData* d = NewCurve(this, value, id, start, count);
    KeyCursor keys(scene, A_SHOT, shot, field);
    for (int i = 0; i < count; ++i) {
      // The value and the key come from the addressed frame g, but KeyStatus needs the real frame
      // f to tell the frames of a pair apart.
      const int f = start + i, g = Addressed(f);
      d->values[i] = static_cast<float>(keys.Eval(g) * scale);
      const bool key = keys.KeyAt(g);
      d->status[i] = evenOnly ? KeyStatus(f, key) : key ? 2 : 1;
    }
    (*out)[value] = d;
  };
  if (type == 1) {
    for (int v = kLensFirstClassic; v <= kLensLastClassic; ++v)
      sample(v, kLens[v].id, kLens[v].field, kLens[v].shown, true);
  } else {
    // For a type without parameters n is 0, and the first two curves are all there is.
    const int n = ParamCount(type);
    for (int k = 0; k < n; ++k) {
      Str id;
      // The id counts parameters, not slots: slot 8 is shadvparm0.
      id.Printf("shadvparm%d", k);
      sample(kLensFirstParam + k, id, ShotF::PreLensParamFirst + k, ParamScale(type, k), false);
    }
  }
  return CompactChannelData(out);
}
