/*
 * Turns a shot's settings at one frame and processing stage into a FetchSpec, the key by which
 * Fetcher queues requests and looks frames up in its cache. Build fills the spec from the scene
 * database: first what the reader needs, then resampling, lens, colour, curves and stabilisation,
 * and last whether the result needs warping. Copies own their lists and take counted references on
 * the lens and colour maps, which Reset gives back. Equals then decides whether one image can
 * serve two specs, passing over differences that cannot show in it. The maps and lens tests come
 * through one global services hook, shared by all specs.
 */
#include "image/fetchspec.h"

#include <cmath>

#include "core/base/assert.h"
#include "core/base/str.h"
#include "scene/binkey.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

// Shared by every shot. Build reads rawcache from it on each call, so a changed preference shapes
// the next spec built, while specs already queued or cached keep the values they were built with.
FramePrefs TheFramePrefs;
// Atomic because Fetcher's workers load it on their own threads and pass its value to the
// preprocessor.
std::atomic<int> PrepWindowOpen{0};

namespace {
// Each service may be absent: the code here tests a pointer before calling through it. Without
// lensMapGet, for example, a shot that names a lens preset keeps a null lensMap and its lens
// numbers are read instead.
FetchServicesHook gServices;

// 45 degrees in radians. It is the fov both of the identity transform and of a shot without a
// StabFov channel; the two must agree, or an unadjusted shot would no longer compare equal to the
// identity.
constexpr double kQuarterPi = 0.7853981633974483;

// Exact equality: a NaN on either side is a difference.
inline bool Same(double a, double b) { return a == b; }

// With n = 0 the answer is true and neither pointer is read, so the empty lists of two specs
// compare equal.
bool SameArray(const double* a, const double* b, int n) {
  for (int i = 0; i < n; ++i)
    if (!Same(a[i], b[i])) return false;
  return true;
}

// Shot settings read as the scene database's defaults when absent.
int ShotInt(Scene* db, int shot, int field, int def) {
  // The type is tested first, so a field holding another type counts as absent: a double stored
  // here gives def, not a rounded value.
  return db->GetSafeType(A_SHOT, shot, field) == DT_INT ? db->GetInt(A_SHOT, shot, field) : def;
}

double ShotDouble(Scene* db, int shot, int field, double def) {
  return db->GetSafeType(A_SHOT, shot, field) == DT_DBL ? db->GetDouble(A_SHOT, shot, field) : def;
}

bool HasList(Scene* db, int shot, int field) {
  return db->GetSafeType(A_SHOT, shot, field) == DT_LIS;
}

// An animated channel at the frame; `def` fills what a missing channel
// lacks.
void Channel(Scene* db, int shot, int field, int frame, int dims, double* out) {
  // Without a list, out is left untouched, so callers must preset it. Build relies on this for the
  // region of interest and the levels, which keep the defaults copied in at its start.
  if (!HasList(db, shot, field)) return;
  GenKeyChan chan;
  chan.Attach(db, dims, A_SHOT, shot, field);
  if (dims == 1)
    out[0] = chan.Eval1(frame);
  else if (dims == 2)
    chan.Eval2(frame, out);
  else
    chan.Eval3(frame, out);
}

double Channel1(Scene* db, int shot, int field, int frame, double def) {
  double v = def;
  Channel(db, shot, field, frame, 1, &v);
  return v;
}

// Whether a motion-adjustment channel moves the image: two or more keys,
// or a first key (the default element without keys) that is not the
// identity.
bool ChannelAdjusts(Scene* db, int shot, int field, int dims, const double* identity) {
  // A missing list means no adjustment, whatever the field's default element holds; that default
  // counts only for a list that is present but empty.
  if (!HasList(db, shot, field)) return false;
  int n = db->GetCount(A_SHOT, shot, field);
  // Two keys count as movement even when both hold the identity, since their values are not looked
  // at. A scale channel with one key of 1 answers false, with one key of 1.2 or with two keys of 1
  // it answers true.
  if (n >= 2) return true;
  GenKey k{};
  if (n == 1)
    db->Get(DT_GENKEY, &k, sizeof k, A_SHOT, shot, field, 0);
  else
    db->GetDefault(DT_GENKEY, &k, sizeof k, A_SHOT, shot, field);
  const double v[3] = {k.x, k.y, k.z};
  for (int c = 0; c < dims; ++c)
    if (!Same(v[c], identity[c])) return true;
  return false;
}

// Element `index` of a per-frame point list, zeros past its end.
void PointAt(Scene* db, int shot, int field, int index, double* out) {
  // Zeroed before the early return, so a missing list or a negative index yields the origin and
  // not the caller's old values.
  out[0] = out[1] = out[2] = 0;
  if (!HasList(db, shot, field) || index < 0) return;
  Vector v{};
  db->Get(DT_VECTOR, &v, sizeof v, A_SHOT, shot, field, index);
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}

// Starts from the identity so that whatever the shot lacks stays neutral. The tracked points are
// read only with bit 1 of stabFlags, which Build sets when both point lists have elements; the
// motion, rotation, scale and fov channels are read regardless.
void BuildFieldTransform(FieldTransform* t, Scene* db, int shot, int time, int stabFlags) {
  t->SetIdentity();
  if (stabFlags & 1) {
    PointAt(db, shot, ShotF::StabilizeActual, time, t->actual);
    PointAt(db, shot, ShotF::StabilizeReference, time, t->reference);
  }
  Channel(db, shot, ShotF::AdjustMotion, time, 2, t->motion);
  t->rotation = Channel1(db, shot, ShotF::AdjustRotation, time, 0);
  t->scale = Channel1(db, shot, ShotF::AdjustScale, time, 1);
  t->fov = Channel1(db, shot, ShotF::StabFov, time, kQuarterPi);
}

// Lens types 9 to 12 need the field transforms even without stabilisation, and the warp even when
// their parameters amount to an identity. Build and Equals must use the same test, or Equals would
// skip transforms that Build had filled.
bool IsWarpLensType(int type) { return type >= 9 && type <= 12; }

// Clears dst before reading src, so the two must be different lists; CopyFrom's self-check sees to
// that.
void CopyList(Tab<double>* dst, const Tab<double>& src) {
  dst->Clear();
  dst->Reserve(src.Count());
  for (int i = 0; i < src.Count(); ++i) dst->Add(src[i]);
}

}  // namespace

// The hook is copied without a lock while Fetcher's workers read it on their own threads, so it
// belongs in place before the first fetcher starts. Specs also release their maps through the hook
// installed at that moment, not the one that supplied them.
void InstallFetchServices(const FetchServicesHook& hook) { gServices = hook; }
const FetchServicesHook& FetchServices() { return gServices; }

void FieldTransform::SetIdentity() {
  actual[0] = actual[1] = actual[2] = 0;
  reference[0] = reference[1] = reference[2] = 0;
  motion[0] = motion[1] = 0;
  rotation = 0;
  scale = 1;
  fov = kQuarterPi;
  flag = 0;
}

// Exact comparison without tolerance: a rotation differing in its last bit makes two transforms,
// and so two specs, different.
int FieldTransform::Equals(const FieldTransform& a, const FieldTransform& b) {
  return SameArray(a.actual, b.actual, 3) && SameArray(a.reference, b.reference, 3) &&
         SameArray(a.motion, b.motion, 2) && Same(a.rotation, b.rotation) &&
         Same(a.scale, b.scale) && Same(a.fov, b.fov) && a.flag == b.flag;
}

FetchSpec::FetchSpec() {
  transformA.SetIdentity();
  transformB.SetIdentity();
}

// Delegates to the default constructor first, because CopyFrom begins with a Reset that must find
// valid pointers and lists.
FetchSpec::FetchSpec(const FetchSpec& src) : FetchSpec() { CopyFrom(this, src); }

FetchSpec::~FetchSpec() { Reset(); }

// Gives back the map references and empties the lists, but leaves the plain numbers as they were.
// Nulling the pointers makes a second call harmless, such as the destructor's after an explicit
// Reset.
void FetchSpec::Reset() {
  if (lensMap && gServices.lensMapRelease) gServices.lensMapRelease(lensMap);
  if (colorMap && gServices.colorMapRelease) gServices.colorMapRelease(colorMap);
  lensMap = nullptr;
  colorMap = nullptr;
  preLensParams.Clear();
  for (int k = 0; k < 5; ++k) {
    curveX[k].Clear();
    curveY[k].Clear();
  }
}

// The part of the spec that reaches the reader. Equals compares all three values as well, so two
// specs that compare equal also ask the reader for the same decode.
FrameReadParams FetchSpec::ReadParams() const {
  FrameReadParams p;
  p.alphaRequest = wantAlpha;
  p.depthCode = processFormat;
  p.exposureStops = rangeAdjust;
  return p;
}

void FetchSpec::CopyFrom(FetchSpec* dst, const FetchSpec& src) {
  // Without this test, copying a spec onto itself would release its maps and empty its lists
  // before they were read.
  if (dst == &src) return;
  dst->Reset();
  // Every number and pointer, then the owned parts made the copy's own.
  dst->frame = src.frame;
  dst->wantAlpha = src.wantAlpha;
  dst->processFormat = src.processFormat;
  dst->storeFormat = src.storeFormat;
  dst->rangeAdjust = src.rangeAdjust;
  dst->apply = src.apply;
  dst->interlace = src.interlace;
  dst->fieldsPerFrame = src.fieldsPerFrame;
  dst->subsample = src.subsample;
  dst->blur = src.blur;
  dst->hipass = src.hipass;
  dst->lumaBlur = src.lumaBlur;
  dst->chromaBlur = src.chromaBlur;
  dst->paddedAspect = src.paddedAspect;
  dst->rawBackPlateWidth = src.rawBackPlateWidth;
  dst->squeeze = src.squeeze;
  dst->outAspect = src.outAspect;
  dst->outHRes = src.outHRes;
  dst->outVRes = src.outVRes;
  dst->padLeft = src.padLeft;
  dst->padTop = src.padTop;
  dst->padRight = src.padRight;
  dst->padBottom = src.padBottom;
  for (int i = 0; i < 2; ++i) {
    dst->ROIcenter[i] = src.ROIcenter[i];
    dst->ROIsize[i] = src.ROIsize[i];
  }
  dst->lensMap = src.lensMap;
  // The copied pointer needs a reference of its own, since both specs will release the map in
  // Reset. The colour map below follows the same rule.
  if (dst->lensMap && gServices.lensMapAddRef) gServices.lensMapAddRef(dst->lensMap);
  dst->distort = src.distort;
  dst->cubic = src.cubic;
  dst->quartic = src.quartic;
  dst->scale = src.scale;
  dst->vertScale = src.vertScale;
  dst->eccentricity = src.eccentricity;
  dst->colorMap = src.colorMap;
  if (dst->colorMap && gServices.colorMapAddRef) gServices.colorMapAddRef(dst->colorMap);
  for (int i = 0; i < 3; ++i) dst->levels[i] = src.levels[i];
  dst->color = src.color;
  dst->hue = src.hue;
  dst->exposure = src.exposure;
  dst->channel = src.channel;
  dst->invert = src.invert;
  dst->interpolation = src.interpolation;
  dst->mirror = src.mirror;
  dst->denoise = src.denoise;
  dst->vrmode = src.vrmode;
  dst->preLensType = src.preLensType;
  CopyList(&dst->preLensParams, src.preLensParams);
  dst->curveMask = src.curveMask;
  // With no curve enabled the range is zeroed and the lists stay empty from Reset; Equals ignores
  // both in that case.
  for (int i = 0; i < 4; ++i) dst->curveParams[i] = src.curveMask ? src.curveParams[i] : 0;
  if (src.curveMask) {
    for (int k = 0; k < 5; ++k) {
      CopyList(&dst->curveX[k], src.curveX[k]);
      CopyList(&dst->curveY[k], src.curveY[k]);
    }
  }
  dst->stabBoth = src.stabBoth;
  dst->needsWarp = src.needsWarp;
  dst->stabFlags = src.stabFlags;
  dst->transformA = src.transformA;
  dst->transformB = src.transformB;
}

void FetchSpec::Build(FetchSpec* spec, QilI* scene, int shot, int frame, int stage) {
  Scene* db = scene;
  spec->Reset();
  // Reset leaves numbers alone, so copying a fresh spec over this one is what clears them when a
  // caller reuses a spec, as InvalidateShot does for each frame of its loop.
  FetchSpec defaults;  // the early-stage defaults of every number
  CopyFrom(spec, defaults);

  // 1. Without raw caching there is only the full stage.
  if (!TheFramePrefs.rawcache.load(std::memory_order_relaxed)) {
    QM_ASSERT(stage != LATE_STAGE);
    stage = FULL_STAGE;
  }
  // Kept because field-interlaced shots halve frame below, while the curves in step 9 are
  // evaluated at the index the caller passed.
  const int requested = frame;

  // 2. What the reader decodes.
  int alphaLevels = ShotInt(db, shot, ShotF::AlphaLevels, 0);
  int keepAlpha = ShotInt(db, shot, ShotF::KeepAlpha, 0);
  int channel = ShotInt(db, shot, ShotF::Channel, 0);
  spec->wantAlpha = alphaLevels > 1 || keepAlpha != 0 || channel == 5 ? 1 : 0;
  spec->processFormat = ShotInt(db, shot, ShotF::ProcessFormat, 0);
  int store = ShotInt(db, shot, ShotF::StoreFormat, -1);
  // A negative or missing store format means the same format as processing: StoreFormat -1 with
  // ProcessFormat 2 stores 2.
  spec->storeFormat = store < 0 ? spec->processFormat : store;
  spec->rangeAdjust = ShotDouble(db, shot, ShotF::RangeAdjust, 0);
  spec->interlace = ShotInt(db, shot, ShotF::Interlace, 0);
  if (spec->interlace == 1 || spec->interlace == 2) {
    // Modes 1 and 2 count in fields, two to a frame: indices 6 and 7 both become frame 3. The
    // channels read from here on are evaluated at that halved number.
    frame >>= 1;
    spec->fieldsPerFrame = 2;
  }
  spec->frame = frame;
  spec->apply = ShotInt(db, shot, ShotF::Apply, 0);

  // 3, 4. Resampling and the region of interest.
  bool blurs = true;
  // Across the early and late stages the blurs are applied once. With Subsample 1 the early spec
  // carries them and the late one does not; with Subsample 0 it is the other way round. A
  // full-stage spec carries them in both cases.
  if (stage == LATE_STAGE) {
    spec->subsample = 0;
    // The blurs go with the down-rez: a shot that down-rezzes had them in
    // its early stage, and a second round here would blur the cached
    // image twice.
    if (ShotInt(db, shot, ShotF::Subsample, 1) != 0) blurs = false;
  } else {
    spec->subsample = ShotInt(db, shot, ShotF::Subsample, 1);
    Channel(db, shot, ShotF::RoiCenter, frame, 2, spec->ROIcenter);
    Channel(db, shot, ShotF::RoiSize, frame, 2, spec->ROIsize);
    if (stage == EARLY_STAGE && spec->subsample == 0) blurs = false;
  }
  if (blurs) {
    // Negative values become 0, and so does a NaN, because fmax returns its other argument; a NaN
    // left in the spec would keep it from equalling even its own copy.
    spec->blur = std::fmax(Channel1(db, shot, ShotF::Blur, frame, 0), 0.0);
    spec->lumaBlur = std::fmax(Channel1(db, shot, ShotF::LumaBlur, frame, 0), 0.0);
    spec->chromaBlur = std::fmax(Channel1(db, shot, ShotF::ChromaBlur, frame, 0), 0.0);
  }

  // 5.
  double imageAspect = ShotDouble(db, shot, ShotF::ImageAspect, 0);
  spec->paddedAspect = ShotDouble(db, shot, ShotF::PaddedAspect, 0);
  spec->rawBackPlateWidth = ShotDouble(db, shot, ShotF::RawBackPlateWidth, 0);
  spec->squeeze = ShotDouble(db, shot, ShotF::Squeeze, 1);
  spec->outAspect = imageAspect;
  if (stage == EARLY_STAGE) return;  // 6: defaults; 11 gives identities
  spec->preLensType = ShotInt(db, shot, ShotF::PreLensType, 1);

  // 7. Lens.
  spec->hipass = std::fmax(Channel1(db, shot, ShotF::Hipass, frame, 0), 0.0);
  spec->channel = channel;
  spec->padLeft = ShotDouble(db, shot, ShotF::PadLeft, 0);
  spec->padTop = ShotDouble(db, shot, ShotF::PadTop, 0);
  spec->padRight = ShotDouble(db, shot, ShotF::PadRight, 0);
  spec->padBottom = ShotDouble(db, shot, ShotF::PadBottom, 0);
  if (db->GetSafeType(A_SHOT, shot, ShotF::LensPresetName) == DT_STR && gServices.lensMapGet) {
    Str name;
    db->GetString(&name, A_SHOT, shot, ShotF::LensPresetName);
    // The spec owns what it gets here: Reset releases it, and copies add references of their own.
    if (name.Len() > 0) spec->lensMap = gServices.lensMapGet(name.Text());
  }
  spec->scale = Channel1(db, shot, ShotF::Scale, frame, 1);
  // A lens map replaces the numeric lens, so with one set the lens numbers stay at their defaults.
  // Otherwise type 1 uses the named channels, and other types use a list read from consecutive
  // fields starting at PreLensParamFirst.
  if (!spec->lensMap && spec->preLensType == 1) {
    spec->distort = Channel1(db, shot, ShotF::Distort, frame, 0);
    spec->cubic = Channel1(db, shot, ShotF::Cubic, frame, 0);
    spec->quartic = Channel1(db, shot, ShotF::Quartic, frame, 0);
    spec->vertScale = Channel1(db, shot, ShotF::VertScale, frame, 1);
    double e = Channel1(db, shot, ShotF::Eccentricity, frame, 1);
    // Squares the value but keeps its sign: 2 gives 4, -2 gives -4, and the neutral 1 stays 1,
    // which HasGeometry tests for.
    spec->eccentricity = e * std::fabs(e);
  } else if (!spec->lensMap) {
    int n = AdvLensParamCount(spec->preLensType);
    spec->preLensParams.Reserve(n);
    for (int i = 0; i < n; ++i)
      spec->preLensParams.Add(Channel1(db, shot, ShotF::PreLensParamFirst + i, frame, 0));
  }

  // 8. Colour.
  if (db->GetSafeType(A_SHOT, shot, ShotF::ColormapName) == DT_STR && gServices.colorMapGet) {
    Str name;
    db->GetString(&name, A_SHOT, shot, ShotF::ColormapName);
    if (name.Len() > 0) spec->colorMap = gServices.colorMapGet(name.Text());
  }
  Channel(db, shot, ShotF::Levels, frame, 3, spec->levels);
  spec->color = Channel1(db, shot, ShotF::Color, frame, 1);
  spec->hue = Channel1(db, shot, ShotF::Hue, frame, 0);
  spec->exposure = Channel1(db, shot, ShotF::Exposure, frame, 0);
  spec->invert = ShotInt(db, shot, ShotF::Invert, 0);
  spec->interpolation = ShotInt(db, shot, ShotF::Interpolation, 1);
  spec->mirror = ShotInt(db, shot, ShotF::Mirror, 0);
  spec->denoise = std::fmax(Channel1(db, shot, ShotF::Denoise, frame, 0), 0.0);
  spec->vrmode = ShotInt(db, shot, ShotF::VrMode, 0);

  // 9. Colour curves, their control points at the frame asked for.
  spec->curveMask = ShotInt(db, shot, ShotF::KurveEnables, 0);
  // Each bit enables one of five curves: a mask of 5 reads curves 0 and 2, and the lists of the
  // others stay empty from Reset.
  if (spec->curveMask) {
    if (HasList(db, shot, ShotF::KurveRange))
      for (int i = 0; i < 4; ++i)
        db->Get(DT_DBL, &spec->curveParams[i], 8, A_SHOT, shot, ShotF::KurveRange, i);
    Tab<double> points;
    for (int k = 0; k < 5; ++k) {
      if (!(spec->curveMask & (1 << k))) continue;
      // Uses the index before halving: in interlace mode 1, index 7 takes its curve points at 7
      // while the other channels were read at frame 3.
      scene->GetKurvePoints(shot, k, requested, &points);
      scene->GetZazidEamples(shot, k, points, &spec->curveX[k], &spec->curveY[k]);
    }
  }

  // 10. Stabilisation.
  int stabMode = ShotInt(db, shot, ShotF::StabilizeMode, 0);
  // Only this bit lets the shot set its own output size. Without it outHRes and outVRes keep their
  // defaults and outAspect stays the image aspect from step 5.
  if (stabMode & 0x80) {
    spec->outHRes = ShotInt(db, shot, ShotF::OutHRes, 0);
    spec->outVRes = ShotInt(db, shot, ShotF::OutVRes, 0);
    spec->outAspect = ShotDouble(db, shot, ShotF::OutAspect, imageAspect);
  }
  int stab = 0;
  // Both point lists must have elements, since a transform pairs an actual with a reference point;
  // with either one empty, bit 1 stays clear and neither is read.
  if ((stabMode & 0x03) && db->GetSafeCount(A_SHOT, shot, ShotF::StabilizeActual) > 0 &&
      db->GetSafeCount(A_SHOT, shot, ShotF::StabilizeReference) > 0)
    stab |= 1;
  static const double kNoMotion[2] = {0, 0}, kNoRotation[1] = {0}, kNoScale[1] = {1};
  // Independent of the stabilise mode: hand-made adjustments set bit 2 on their own, and together
  // with tracked points the flags become 3.
  if (ChannelAdjusts(db, shot, ShotF::AdjustMotion, 2, kNoMotion) ||
      ChannelAdjusts(db, shot, ShotF::AdjustRotation, 1, kNoRotation) ||
      ChannelAdjusts(db, shot, ShotF::AdjustScale, 1, kNoScale))
    stab |= 2;
  spec->stabFlags = stab;

  // 11. Field transforms.
  if (stab != 0 || (spec->vrmode & 4) || IsWarpLensType(spec->preLensType)) {
    int f = frame;
    // Transform A belongs to field 0 and B to field 1, matching InterlaceFieldOf. For frame 3,
    // mode 1 reads A at 6 and B at 7, while mode 2 reads B at 6 and A at 7. Mode 4 fills only B,
    // other modes only A; the unfilled one stays the identity.
    switch (spec->interlace) {
      case 1:
        BuildFieldTransform(&spec->transformA, db, shot, 2 * f, stab);
        BuildFieldTransform(&spec->transformB, db, shot, 2 * f + 1, stab);
        break;
      case 2:
        BuildFieldTransform(&spec->transformB, db, shot, 2 * f, stab);
        BuildFieldTransform(&spec->transformA, db, shot, 2 * f + 1, stab);
        break;
      case 4:
        BuildFieldTransform(&spec->transformB, db, shot, f, stab);
        break;
      default:
        BuildFieldTransform(&spec->transformA, db, shot, f, stab);
        break;
    }
    spec->stabBoth = (stabMode & 0x01) && (stabMode & 0x20) ? 1 : 0;
  }

  // 12. Whether the warp engine must run.
  if (stab || spec->outHRes || spec->outVRes || spec->lensMap || (spec->vrmode & 4)) {
    spec->needsWarp = 1;
  } else if (!Same(spec->scale, 1)) {
    spec->needsWarp = 1;
  } else if (spec->preLensType == 1) {
    spec->needsWarp =
        spec->distort != 0 || spec->cubic != 0 || spec->quartic != 0 || !Same(spec->vertScale, 1);
  } else {
    // Without the service the lens counts as an identity, so only types 9 to 12 still ask for the
    // warp.
    int identity = gServices.lensIsIdentity
                       ? gServices.lensIsIdentity(spec->preLensType, spec->preLensParams.Items(),
                                                  spec->preLensParams.Count())
                       : 1;
    spec->needsWarp = !identity || IsWarpLensType(spec->preLensType);
  }
}

// Answers 0 only when every setting tested holds its neutral value, which for subsample is 1. A
// late-stage spec, whose subsample Build sets to 0, therefore answers 1.
int FetchSpec::HasGeometry(const FetchSpec& s) {
  bool none = s.distort == 0 && s.cubic == 0 && s.quartic == 0 && !s.lensMap && Same(s.scale, 1) &&
              Same(s.vertScale, 1) && Same(s.eccentricity, 1) && s.blur == 0 && s.lumaBlur == 0 &&
              s.chromaBlur == 0 && s.hipass == 0 && s.subsample == 1 && s.padLeft == 0 &&
              s.padTop == 0 && s.padRight == 0 && s.padBottom == 0 && s.ROIcenter[0] == 0 &&
              s.ROIcenter[1] == 0 && Same(s.ROIsize[0], 1) && Same(s.ROIsize[1], 1) &&
              s.stabFlags == 0;
  return none ? 0 : 1;
}

// Used by Equals to decide whether the aspects count: with everything tested here neutral, two
// specs that differ only in outAspect still share one image.
int FetchSpec::HasResampling(const FetchSpec& s) {
  bool none = s.distort == 0 && s.cubic == 0 && s.quartic == 0 && !s.lensMap && s.blur == 0 &&
              s.lumaBlur == 0 && s.chromaBlur == 0 && s.outHRes == 0 && s.outVRes == 0 &&
              s.hipass == 0 && s.stabFlags == 0;
  return none ? 0 : 1;
}

// Asking HasGeometry and HasResampling about a alone is enough: the settings they test are
// compared here for both specs, so if b differs in one of them the answer is 0 anyway. Maps are
// compared by pointer, not by content.
int FetchSpec::Equals(const FetchSpec& a, const FetchSpec& b) {
  // 1. The reader's part, cheapest first.
  if (a.frame != b.frame || a.wantAlpha != b.wantAlpha || a.processFormat != b.processFormat ||
      a.storeFormat != b.storeFormat || !Same(a.rangeAdjust, b.rangeAdjust) || a.apply != b.apply)
    return 0;
  // 2. Without geometric processing a field-interlaced image stands for a
  // progressive one.
  if (a.interlace != b.interlace) {
    // Modes 1 and 2 pass as the same here; a difference in their field transforms is caught in
    // step 9. Without geometry, mode 2 becomes 1 and then 0, so it matches a progressive spec,
    // while mode 4 keeps its own value.
    int ia = a.interlace == 2 ? 1 : a.interlace, ib = b.interlace == 2 ? 1 : b.interlace;
    bool flat = HasGeometry(a) == 0;
    if (ia == 1 && flat) ia = 0;
    if (ib == 1 && flat) ib = 0;
    if (ia != ib) return 0;
  }
  // 3.
  if (!Same(a.blur, b.blur) || !Same(a.lumaBlur, b.lumaBlur) || !Same(a.chromaBlur, b.chromaBlur) ||
      !Same(a.hipass, b.hipass) || a.subsample != b.subsample)
    return 0;
  // 4. Aspects matter only to a resampled image.
  if ((!Same(a.paddedAspect, b.paddedAspect) || !Same(a.outAspect, b.outAspect)) &&
      HasResampling(a))
    return 0;
  // 5.
  if (a.outHRes != b.outHRes || a.outVRes != b.outVRes || !Same(a.padLeft, b.padLeft) ||
      !Same(a.padTop, b.padTop) || !Same(a.padRight, b.padRight) ||
      !Same(a.padBottom, b.padBottom) || !SameArray(a.ROIcenter, b.ROIcenter, 2) ||
      !SameArray(a.ROIsize, b.ROIsize, 2))
    return 0;
  // 6. Lens.
  if (a.lensMap != b.lensMap || !Same(a.squeeze, b.squeeze)) return 0;
  // The lens numbers count only without a map. With one, the back plate width counts instead, and
  // only if lensMapMM answers nonzero for that map.
  if (!a.lensMap) {
    if (!Same(a.distort, b.distort) || !Same(a.cubic, b.cubic) || !Same(a.quartic, b.quartic))
      return 0;
  } else if (gServices.lensMapMM && gServices.lensMapMM(a.lensMap) != 0 &&
             !Same(a.rawBackPlateWidth, b.rawBackPlateWidth)) {
    return 0;
  }
  // 7.
  if (!Same(a.scale, b.scale) || !Same(a.vertScale, b.vertScale) ||
      !Same(a.eccentricity, b.eccentricity) || a.colorMap != b.colorMap ||
      !SameArray(a.levels, b.levels, 3) || !Same(a.color, b.color) || !Same(a.hue, b.hue) ||
      !Same(a.exposure, b.exposure) || a.channel != b.channel || a.invert != b.invert ||
      a.interpolation != b.interpolation || a.mirror != b.mirror || !Same(a.denoise, b.denoise) ||
      a.vrmode != b.vrmode)
    return 0;
  // 8.
  if (a.preLensType != b.preLensType) return 0;
  // Type 1 keeps its lens in the numbers already compared, so its list is skipped. For other types
  // the counts are compared first, which keeps SameArray within both lists.
  if (a.preLensType != 1) {
    if (a.preLensParams.Count() != b.preLensParams.Count()) return 0;
    if (!SameArray(a.preLensParams.Items(), b.preLensParams.Items(), a.preLensParams.Count()))
      return 0;
  }
  // 9.
  if (a.stabBoth != b.stabBoth || a.needsWarp != b.needsWarp || a.stabFlags != b.stabFlags)
    return 0;
  // The same condition under which Build fills the transforms; otherwise both stay identities and
  // there is nothing to compare.
  if ((a.stabFlags != 0 || (a.vrmode & 4) || IsWarpLensType(a.preLensType)) &&
      (!FieldTransform::Equals(a.transformA, b.transformA) ||
       !FieldTransform::Equals(a.transformB, b.transformB)))
    return 0;
  // 10. Curves last: the lists are the dearest part.
  if (a.curveMask != b.curveMask) return 0;
  if (a.curveMask == 0) return 1;
  if (!SameArray(a.curveParams, b.curveParams, 4)) return 0;
  for (int k = 0; k < 5; ++k) {
    int n = a.curveX[k].Count();
    // Both counts are checked before any element is read, as SameArray takes one length for two
    // lists.
    if (n != b.curveX[k].Count() || a.curveY[k].Count() != b.curveY[k].Count()) return 0;
    if (!SameArray(a.curveX[k].Items(), b.curveX[k].Items(), n)) return 0;
    if (!SameArray(a.curveY[k].Items(), b.curveY[k].Items(), a.curveY[k].Count())) return 0;
  }
  return 1;
}

// Splits an index into a frame and a field. Index 7 gives frame 3, field 1 in mode 1 and frame 3,
// field 0 in mode 2; modes 0, 3 and 4 keep 7 as the frame, with field 1 for mode 4 and 0 for the
// others.
int InterlaceFieldOf(int index, int interlace, int* frame) {
  int f = index, field = 0;
  switch (interlace) {
    case 0:
    case 3:
      break;
    case 1:
      field = index & 1;
      f = index >> 1;
      break;
    case 2:
      field = (index & 1) ^ 1;
      f = index >> 1;
      break;
    case 4:
      field = 1;
      break;
    default:
      // An unknown mode returns before the store below, so the caller's frame keeps its old value.
      QM_ASSERT(0);
      return 0;
  }
  // Callers that want just the field may pass null.
  if (frame) *frame = f;
  return field;
}
