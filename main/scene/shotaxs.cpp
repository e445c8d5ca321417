/*
 * Creates shots with their starting fields, and reads and edits their keyed channels, stabiliser,
 * detector, pre-lens, stereo and image settings. NewShot appends a row and fills it with the help
 * of the reset and init methods. Channel access attaches a GenKeyChan to one shot field for the
 * length of a call, and macros put named accessors on top of the generic ones. Pre-lens work
 * branches on the lens type: type 1 uses named channels such as Distort, types 2 to 12 use
 * numbered ones from PreLensParamFirst. Image services go through a table of callbacks set by
 * InstallShotImages.
 */
#include "scene/shotaxs.h"

#include <cmath>

#include "core/base/assert.h"
#include "core/base/errorlog.h"
#include "scene/lens/advlens.h"
#include "prefs/wfprefs.h"
#include "scene/binkey.h"
#include "scene/types/fields.h"
#include "scene/prefids.h"
#include "scene/qili.h"
#include "scene/sceneops_pvt.h"
#include "scene/types/uid.h"

namespace {
constexpr double kAspect16x9 = 16.0 / 9.0;
constexpr int kKeyLen = static_cast<int>(sizeof(GenKey));

// The values go into the element handed to NewList, not into a key; InitShotStabilizer stores its
// keys at frame 0 in a separate step.
void NewChannel(Scene* db, int shot, int field, double x, double y, int type) {
  GenKey def{x, y, 0, -1, type};
  db->NewList(DT_GENKEY, &def, kKeyLen, A_SHOT, shot, field);
}

// Parameter counts of the advanced lens types 1-12.
constexpr int kAdvLensParams[13] = {0, 0, 8, 23, 7, 14, 8, 23, 14, 8, 8, 8, 8};

// Keys of different values (more than one key, one differing from the first).
bool KeysDiffer(GenKeyChan& chan) {
  int n = chan.KeyCount();
  const GenKey* k = chan.Keys();
  // Only x is compared. The negated equality makes a NaN in either key count as a difference.
  for (int i = 1; i < n; ++i)
    if (!(k[i].x == k[0].x)) return true;
  return false;
}

// Binary search that needs keys in ascending frame order. Keys up to lo lie before the frame and
// keys from hi on lie after it, and the search ends when nothing is left between them. With frames
// 0, 10 and 20, looking for 15 tries index 1, then 2, and returns -1.
int FindKey(const GenKey* keys, int n, int frame) {
  int lo = -1, hi = n;
  while (hi - lo > 1) {
    int mid = (lo + hi) / 2;
    if (keys[mid].frame > frame)
      hi = mid;
    else if (keys[mid].frame < frame)
      lo = mid;
    else
      return mid;
  }
  return -1;
}
}  // namespace

// Type 1 is valid yet has no numbered parameters, as its terms live in the named channels. An
// unknown type is logged and also gives 0, so loops over the count do nothing.
int AdvLensParamCount(int type) {
  if (type < 1 || type > 12) {
    DebugLog("Lens model %d is unknown: it has no parameters\n", type);
    return 0;
  }
  return kAdvLensParams[type];
}

ShotAccess::~ShotAccess() = default;

Scene* ShotAccess::Db() { return Qil(); }

// --- new shot ---

int ShotAccess::NewShot() {
  Scene* db = Db();
  // Forms a pair with the call near the end. Undo plays records backward, so this one comes last
  // and resyncs once the earlier rows are back; Redo plays them forward, so there the closing
  // record does it.
  PutReloadShotsUndo(0);
  // The old row count is the new shot's index, so the shot goes at the end and no existing index
  // changes.
  int s = db->GetCount(A_SHOT);
  db->NewNodeTab(A_SHOT, s);
  // Lights, meshes and notes are matched to their shot by this id in ShiftShotFrames, where an id
  // of 0 would match none of them.
  int64_t uid = CurrentTimeStamp();
  db->Set(DT_LONG, &uid, 8, A_SHOT, s, ShotF::UniqueId);
  db->SetString("", A_SHOT, s, ShotF::Name);
  db->SetDouble(kAspect16x9, A_SHOT, s, ShotF::ReferenceAspect);
  db->SetDouble(kAspect16x9, A_SHOT, s, ShotF::PaddedAspect);
  db->SetDouble(kAspect16x9, A_SHOT, s, ShotF::ImageAspect);
  db->SetInt(0, A_SHOT, s, ShotF::Interlace);
  db->SetInt(0, A_SHOT, s, ShotF::Start);
  // Range and count have to agree: frames 0 to 9 make the 10 stored next.
  db->SetInt(9, A_SHOT, s, ShotF::Stop);
  db->SetInt(10, A_SHOT, s, ShotF::FrameCount);
  db->SetDouble(30.0, A_SHOT, s, ShotF::Rate);
  db->SetDouble(0.0, A_SHOT, s, ShotF::BiasTime);
  db->SetInt(0, A_SHOT, s, ShotF::SyncCode);
  db->SetInt(10, A_SHOT, s, ShotF::QueueLength);
  db->SetInt(4, A_SHOT, s, ShotF::HiRezFactor);
  db->SetInt(0, A_SHOT, s, ShotF::TrackerFilterType);
  db->SetInt(0, A_SHOT, s, ShotF::StereoType);
  db->SetInt(0, A_SHOT, s, ShotF::HandHeld);

  db->NewNodeTab(A_SHOT, s, ShotF::Detector);
  // Blip rows run parallel to shots: ShiftBlipRow indexes this table with the shot number.
  db->NewNodeTab(A_BLIP, s);
  // Mask 3 sets both the blip and the edge group. The Detector table made above has to exist
  // first.
  ResetShotDetectorSettings(s, 3);

  int minusOne = -1;
  db->NewList(DT_INT, &minusOne, 4, A_SHOT, s, ShotF::FrameInts);
  db->SetInt(0, A_SHOT, s, ShotF::AlphaLevels);
  db->SetInt(0, A_SHOT, s, ShotF::KeepAlpha);
  db->SetInt(PrefInt(PrefId::Corners), A_SHOT, s, ShotF::DoCorners);
  db->SetInt(0, A_SHOT, s, ShotF::IsSurvey);
  db->SetInt(PrefInt(PrefId::EnableRolling), A_SHOT, s, ShotF::EnableRolling);
  db->SetDouble(PrefDouble(PrefId::RollingShutter), A_SHOT, s, ShotF::RollingShutter);
  db->SetInt(PrefInt(PrefId::Save16), A_SHOT, s, ShotF::ProcessFormat);
  db->SetInt(-1, A_SHOT, s, ShotF::StoreFormat);
  db->SetDouble(PrefDouble(PrefId::Expose), A_SHOT, s, ShotF::RangeAdjust);
  db->SetDouble(PrefDouble(PrefId::DefaultPlateWidth), A_SHOT, s, ShotF::RawBackPlateWidth);
  db->SetDouble(1.0, A_SHOT, s, ShotF::Squeeze);
  ResetShotGreenScreen(s);
  db->SetInt(PrefInt(PrefId::MatchFno), A_SHOT, s, ShotF::MatchFrameNumbers);
  db->SetDouble(PrefInt(PrefId::ShutterAngle), A_SHOT, s, ShotF::ShutterAngle);
  db->SetDouble(PrefInt(PrefId::ShutterPhase), A_SHOT, s, ShotF::ShutterPhase);
  db->SetString("", A_SHOT, s, ShotF::RenderFile);
  db->SetString("", A_SHOT, s, ShotF::RenderSettings);
  db->SetString("", A_SHOT, s, ShotF::RenderCompression);
  db->SetInt(0, A_SHOT, s, ShotF::RenderReady);
  db->SetString("", A_SHOT, s, ShotF::PreviewFile);
  db->SetString("", A_SHOT, s, ShotF::PreviewSettings);
  db->SetString("", A_SHOT, s, ShotF::PreviewCompression);
  {
    // Levels starts from three values, which NewChannel cannot pass, as it sets the third to 0.
    GenKey levels{0, 0.5, 1, -1, 0};
    db->NewList(DT_GENKEY, &levels, kKeyLen, A_SHOT, s, ShotF::Levels);
  }
  NewChannel(db, s, ShotF::RoiCenter, 0, 0, 0);
  {
    GenKey size{1, 1, 0, -1, 0};
    db->NewList(DT_GENKEY, &size, kKeyLen, A_SHOT, s, ShotF::RoiSize);
  }
  static const int kZeroChannels[] = {ShotF::Hue,     ShotF::Exposure, ShotF::Distort,   ShotF::Cubic,
                                      ShotF::Quartic, ShotF::Blur,     ShotF::LumaBlur,  ShotF::ChromaBlur,
                                      ShotF::Hipass,  ShotF::Denoise};
  for (int f : kZeroChannels) NewChannel(db, s, f, 0, 0, 1);
  static const int kOneChannels[] = {ShotF::Color, ShotF::Scale, ShotF::VertScale, ShotF::Eccentricity};
  for (int f : kOneChannels) NewChannel(db, s, f, 1, 0, 1);
  InitZazide(A_SHOT, s);
  ResetShotPreprocessor(s);
  InitShotPreLensChannels(s);
  char zeroByte = 0;
  db->NewList(DT_CHAR, &zeroByte, 1, A_SHOT, s, ShotF::FrameBytes);
  NewArealMapList(s, ShotF::ArealMaps);
  NewArealMapList(s, ShotF::ArealMaps2);
  Point zeroPt{0, 0};
  db->NewList(DT_POINT, &zeroPt, sizeof zeroPt, A_SHOT, s, ShotF::Points);
  db->NewNodeTab(A_SHOT, s, ShotF::Table74);
  // The create flag is true here and for the stereo reset because this method has not made their
  // lists yet.
  InitShotStabilizer(s, true);
  ResetShotStereo(s, true);
  db->NewNodeTab(A_SHOT, s, ShotF::Attributes);
  db->SetString("", A_SHOT, s, ShotF::UvMapFileName);
  db->SetString("", A_SHOT, s, ShotF::UndistortSequence);
  db->SetString("", A_SHOT, s, ShotF::RedistortSequence);
  db->SetInt(4, A_SHOT, s, ShotF::GeoChannel);
  db->SetInt(0, A_SHOT, s, ShotF::GeoAlphaPolarity);
  db->SetString("", A_SHOT, s, ShotF::LensflowState);
  db->SetInt(1, A_SHOT, s, ShotF::Decimate);
  db->SetString("", A_SHOT, s, ShotF::AlphaName);
  Str model;
  // Without a preferences object the model name stays empty.
  if (TheWFPrefs) TheWFPrefs->GetString(&model, PrefId::NnModel);
  db->SetString(model.Text(), A_SHOT, s, ShotF::NnModel);
  db->SetInt(PrefInt(PrefId::NnTileWidth), A_SHOT, s, ShotF::NnTileWidth);
  db->SetInt(PrefInt(PrefId::NnTileHeight), A_SHOT, s, ShotF::NnTileHeight);
  db->SetInt(PrefInt(PrefId::NnTilesPerBatch), A_SHOT, s, ShotF::NnTilesPerBatch);
  db->SetDouble(PrefDouble(PrefId::NnMinAmplitude), A_SHOT, s, ShotF::NnMinAmplitude);
  db->SetDouble(PrefDouble(PrefId::NnMinContrast), A_SHOT, s, ShotF::NnMinContrast);
  db->SetDouble(PrefDouble(PrefId::NnBlipDensity), A_SHOT, s, ShotF::NnBlipDensity);
  db->SetInt(PrefInt(PrefId::LiTracking), A_SHOT, s, ShotF::LiTracking);
  db->SetInt(0, A_SHOT, s, ShotF::SavedWidth);
  db->SetInt(0, A_SHOT, s, ShotF::SavedHeight);
  int64_t zero = 0;
  db->Set(DT_LONG, &zero, 8, A_SHOT, s, ShotF::OriginalPresetId);
  db->Set(DT_LONG, &zero, 8, A_SHOT, s, ShotF::PriorSpline);
  SyncAspects(s, 0);
  PutReloadShotsUndo(1);
  // Resyncs for the creation itself; the two undo records act only on a later undo or redo.
  ResyncShots();
  return s;
}

void ShotAccess::NewArealMapList(int shot, int field) {
  ArealMap def{};
  // ShiftArealMapFrames skips a negative first word, so an element left at this default is not
  // renumbered.
  def.words[0] = -1;
  def.words[1] = 10;
  def.words[2] = 5;
  Db()->NewList(DT_AREALMAP, &def, sizeof def, A_SHOT, shot, field);
}

// --- the channel family ---

double ShotAccess::GetShotChannel(int field, int shot, int frame) {
  GenKeyChan chan;
  chan.Attach(Db(), 1, A_SHOT, shot, field);
  return chan.Eval1(frame);
}

void ShotAccess::SetShotChannelKey(int field, int shot, int frame, double v) {
  GenKeyChan chan;
  chan.Attach(Db(), 1, A_SHOT, shot, field);
  chan.SetKey1(frame, v);
}

int ShotAccess::DeleteShotChannelKeys(int field, int shot, int frame, int mode) {
  GenKeyChan chan;
  chan.Attach(Db(), 1, A_SHOT, shot, field);
  return chan.DeleteKeys(frame, mode, 1);
}

// Returns the key's index, not its frame, and only for an exact frame match; otherwise -1.
int ShotAccess::FindShotChannelKey(int field, int shot, int frame) {
  Scene* db = Db();
  int n = db->GetCount(A_SHOT, shot, field);
  // Guards the fetch of element 0 below, which needs at least one key.
  if (n == 0) return -1;
  auto* keys = static_cast<const GenKey*>(db->GetElemPtr(DT_GENKEY, kKeyLen, A_SHOT, shot, field, 0));
  return FindKey(keys, n, frame);
}

// Pastes Name into three methods: Color gives GetShotColor, SetShotColorKey and
// DeleteShotColorKeys. These take the shot first, whereas the generic calls behind them take the
// field first.
#define QM_SHOT_CHANNEL(Name, FIELD)                                                                   \
  double ShotAccess::GetShot##Name(int s, int f) { return GetShotChannel(FIELD, s, f); }             \
  void ShotAccess::SetShot##Name##Key(int s, int f, double v) { SetShotChannelKey(FIELD, s, f, v); } \
  int ShotAccess::DeleteShot##Name##Keys(int s, int f, int mode) { return DeleteShotChannelKeys(FIELD, s, f, mode); }
#define QM_SHOT_FIND(Name, FIELD) \
  int ShotAccess::FindShot##Name##Key(int s, int f) { return FindShotChannelKey(FIELD, s, f); }

// Color, Hue, Exposure and AdjustRotation get no find method; a channel needs its own QM_SHOT_FIND
// line for that.
QM_SHOT_CHANNEL(Color, ShotF::Color)
QM_SHOT_CHANNEL(Hue, ShotF::Hue)
QM_SHOT_CHANNEL(Exposure, ShotF::Exposure)
QM_SHOT_CHANNEL(Distort, ShotF::Distort)
QM_SHOT_FIND(Distort, ShotF::Distort)
QM_SHOT_CHANNEL(Cubic, ShotF::Cubic)
QM_SHOT_FIND(Cubic, ShotF::Cubic)
QM_SHOT_CHANNEL(Quartic, ShotF::Quartic)
QM_SHOT_FIND(Quartic, ShotF::Quartic)
QM_SHOT_CHANNEL(Scale, ShotF::Scale)
QM_SHOT_FIND(Scale, ShotF::Scale)
QM_SHOT_CHANNEL(VertScale, ShotF::VertScale)
QM_SHOT_FIND(VertScale, ShotF::VertScale)
QM_SHOT_CHANNEL(Eccentricity, ShotF::Eccentricity)
QM_SHOT_FIND(Eccentricity, ShotF::Eccentricity)
QM_SHOT_CHANNEL(Frequency, ShotF::Frequency)
QM_SHOT_FIND(Frequency, ShotF::Frequency)
QM_SHOT_CHANNEL(AdjustScale, ShotF::AdjustScale)
QM_SHOT_FIND(AdjustScale, ShotF::AdjustScale)
QM_SHOT_CHANNEL(AdjustRotation, ShotF::AdjustRotation)

void ShotAccess::GetShotAdjustMotion(int s, int f, double* xy) {
  GenKeyChan chan;
  // Each key holds two values here, so the one-value generic accessors do not fit and the three
  // motion methods attach their own channel.
  chan.Attach(Db(), 2, A_SHOT, s, ShotF::AdjustMotion);
  chan.Eval2(f, xy);
}

void ShotAccess::SetShotAdjustMotionKey(int s, int f, double x, double y) {
  GenKeyChan chan;
  chan.Attach(Db(), 2, A_SHOT, s, ShotF::AdjustMotion);
  chan.SetKey2(f, x, y);
}

int ShotAccess::DeleteShotAdjustMotionKeys(int s, int f, int mode) {
  GenKeyChan chan;
  chan.Attach(Db(), 2, A_SHOT, s, ShotF::AdjustMotion);
  return chan.DeleteKeys(f, mode, 1);
}

void ShotAccess::SetShotFOVKey(int s, int f, double v) { SetShotChannelKey(ShotF::StabFov, s, f, v); }
int ShotAccess::DeleteShotFOVKeys(int s, int f, int mode) { return DeleteShotChannelKeys(ShotF::StabFov, s, f, mode); }

// --- stabiliser, detector, lens ---

void ShotAccess::InitShotStabilizer(int shot, bool create) {
  Scene* db = Db();
  static const int kChannels[] = {ShotF::AdjustMotion, ShotF::AdjustScale, ShotF::AdjustRotation, ShotF::StabFov,
                                  ShotF::Frequency};
  // With create the lists are built, otherwise the existing channels are emptied. Both ways then
  // store the same keys at frame 0, so a reset shot ends up with the same keys as a new one.
  if (create) {
    NewChannel(db, shot, ShotF::AdjustMotion, 0, 0, 0);
    NewChannel(db, shot, ShotF::AdjustScale, 1.0, 0, 0);
    NewChannel(db, shot, ShotF::AdjustRotation, 0, 0, 0);
    NewChannel(db, shot, ShotF::StabFov, 0.7853981633974483, 0, 1);
    NewChannel(db, shot, ShotF::Frequency, 4.0, 0, 1);
    Vector zero{0, 0, 0};
    db->NewList(DT_VECTOR, &zero, sizeof zero, A_SHOT, shot, ShotF::StabilizeActual);
    db->NewList(DT_VECTOR, &zero, sizeof zero, A_SHOT, shot, ShotF::StabilizeReference);
  } else {
    // Has to come before the key calls below, which set frame 0 only and would leave keys on later
    // frames in place.
    for (int f : kChannels) {
      int n = db->GetCount(A_SHOT, shot, f);
      if (n > 0) db->Delete(n, A_SHOT, shot, f, 0);
    }
  }
  db->SetInt(0, A_SHOT, shot, ShotF::StabilizeMode);
  SetShotFrequencyKey(shot, 0, 4.0);
  db->SetDouble(2.0, A_SHOT, shot, ShotF::MaxScale);
  SetShotAdjustMotionKey(shot, 0, 0, 0);
  SetShotAdjustRotationKey(shot, 0, 0);
  SetShotAdjustScaleKey(shot, 0, 1.0);
  SetShotFOVKey(shot, 0, 0.7853981633974483);
  db->SetInt(1920, A_SHOT, shot, ShotF::OutHRes);
  db->SetInt(1080, A_SHOT, shot, ShotF::OutVRes);
  db->SetDouble(kAspect16x9, A_SHOT, shot, ShotF::OutAspect);
  // Serves the reset case above all, since the branch above empties the five channels but not
  // these two lists.
  for (int f : {ShotF::StabilizeActual, ShotF::StabilizeReference}) {
    int n = db->GetCount(A_SHOT, shot, f);
    if (n > 0) db->Delete(n, A_SHOT, shot, f, 0);
  }
}

void ShotAccess::ToggleShotStabilizeFlags(int shot, int mask) {
  Scene* db = Db();
  // Exclusive or flips the masked bits, so the same call twice restores the mode: 5 with mask 1
  // gives 4, then 5 again.
  db->SetInt(db->GetInt(A_SHOT, shot, ShotF::StabilizeMode) ^ mask, A_SHOT, shot, ShotF::StabilizeMode);
}

void ShotAccess::CopyCameraLensToPrep(int shot) {
  Scene* db = Db();
  const ObjRef camo{GetShotCamera(shot)};
  QM_ASSERT(camo.Ok());
  // Stands beside the assert so that row -1 is not read below, whatever the assert does.
  if (!camo.Ok()) return;
  const int cam = camo.row;
  // Sets the key at frame 0 and leaves keys on other frames. ImportSolverDistortion differs: it
  // deletes keys first and puts its own at the shot's Start.
  SetShotDistortKey(shot, 0, db->GetDouble(A_OBJ, cam, ObjF::Distortion));
  SetShotCubicKey(shot, 0, db->GetDouble(A_OBJ, cam, ObjF::Cubic));
  SetShotQuarticKey(shot, 0, db->GetDouble(A_OBJ, cam, ObjF::Quartic));
  // Type 1 is the one whose terms are read from the channels just written.
  db->SetInt(1, A_SHOT, shot, ShotF::PreLensType);
}

void ShotAccess::InitShotPreLensChannels(int shot) {
  // Reads the lens type from the row, so PreLensType has to be stored before this is called.
  InitAdvLensChannels(Qil(), Db()->GetInt(A_SHOT, shot, ShotF::PreLensType), A_SHOT, shot,
                      ShotF::PreLensParamFirst, 1);
}

void ShotAccess::ResetShotDetectorSettings(int shot, int mask) {
  Scene* db = Db();
  auto setI = [&](int e, int v) { db->SetInt(v, A_SHOT, shot, ShotF::Detector, e); };
  auto setD = [&](int e, double v) { db->SetDouble(v, A_SHOT, shot, ShotF::Detector, e); };
  // Bit 0 resets the blip settings and bit 1 the edge settings; a group whose bit is clear keeps
  // its values.
  if (mask & 1) {
    setI(DetF::BigBlipSize, 7);
    setD(DetF::BigBlipDensity, 0.001);
    setD(DetF::BigBlipScale, 1.0 / 36);
    setD(DetF::BigBlipFine, 1.0 / 360);
    setI(DetF::SmallBlipSize, 7);
    setD(DetF::SmallBlipDensity, 0.002);
    setD(DetF::SmallBlipScale, 1.0 / 36);
    setD(DetF::SmallBlipFine, 1.0 / 360);
  }
  if (mask & 2) {
    setI(DetF::EdgeSize, 7);
    setD(DetF::EdgeThreshold, 800.0 / 32767);
    setD(DetF::EdgeContrast, 0.2);
    setI(DetF::EdgeMinLength, 12);
    setI(DetF::EdgeIntersect, 18);
    setI(DetF::EdgeIntersectMargin, 4);
    setI(DetF::EdgeCutoff, 3);
    setI(DetF::EdgeUsable, 10);
    setD(DetF::EdgeCurvature, 33.75);
    setD(DetF::EdgeSharpness, 45.0);
    setD(DetF::EdgeSaturated, 8000.0 / 32767);
  }
}

// Interlace modes 1 and 2 alternate with the frame number and are opposites: frame 5 gives 1 in
// mode 1 and 0 in mode 2. Modes 0 and 3 give 0 for any frame, and mode 4 gives 1.
int ShotAccess::FieldParity(int shot, int frame) {
  int mode = Db()->GetInt(A_SHOT, shot, ShotF::Interlace);
  switch (mode) {
    case 0:
    case 3:
      return 0;
    case 1:
      return frame & 1;
    case 2:
      return (frame & 1) ^ 1;
    case 4:
      return 1;
    default:
      QM_ASSERT(0);
      return 0;
  }
}

// --- pre-lens parameters ---

int ShotAccess::GetShotPreLensType(int shot) { return Db()->GetInt(A_SHOT, shot, ShotF::PreLensType); }

int ShotAccess::GetShotPreLensParamCount(int shot) { return AdvLensParamCount(GetShotPreLensType(shot)); }

double ShotAccess::GetShotPreLensParam(int i, int shot, int frame) {
  return GetShotChannel(ShotF::PreLensParamFirst + i, shot, frame);
}

void ShotAccess::SetShotPreLensParamKey(int i, int shot, int frame, double v) {
  SetShotChannelKey(ShotF::PreLensParamFirst + i, shot, frame, v);
}

int ShotAccess::DeleteShotPreLensParamKeys(int i, int shot, int frame, int mode) {
  GenKeyChan chan;
  chan.Attach(Db(), 1, A_SHOT, shot, ShotF::PreLensParamFirst + i);
  // The answer comes from comparing key counts before and after, so it is 1 only when the number
  // of keys changed.
  int before = chan.KeyCount();
  chan.DeleteKeys(frame, mode, 0);
  return chan.KeyCount() != before;
}

int ShotAccess::ShotPreLensParamKeyCount(int i, int shot) {
  return Db()->GetCount(A_SHOT, shot, ShotF::PreLensParamFirst + i);
}

// Several keys that share one value do not count as animated, since KeysDiffer looks for a change
// in x.
bool ShotAccess::IsShotPreLensParamAnimated(int i, int shot) {
  GenKeyChan chan;
  chan.Attach(Db(), 1, A_SHOT, shot, ShotF::PreLensParamFirst + i);
  return KeysDiffer(chan);
}

int ShotAccess::FindShotPreLensParamKey(int i, int shot, int frame) {
  return FindShotChannelKey(ShotF::PreLensParamFirst + i, shot, frame);
}

bool ShotAccess::ShotPreLensHasKeyAt(int shot, int frame) {
  int type = GetShotPreLensType(shot);
  // The answer covers the numbered parameters only; type 1 has none, and its named channels are
  // not searched.
  if (type == 1) return false;
  int n = AdvLensParamCount(type);
  for (int i = 0; i < n; ++i)
    if (FindShotPreLensParamKey(i, shot, frame) >= 0) return true;
  return false;
}

// Null means that each term is constant and sits exactly on its neutral value. Once KeysDiffer has
// ruled out a change, one sample at frame 0 stands for the whole channel.
bool ShotAccess::IsShotPreLensNull(int shot) {
  int type = GetShotPreLensType(shot);
  if (type < 1 || type > 12) {
    // An unknown type counts as null, so ShotPreLensHasDistortion answers false for it.
    QM_ASSERT(0);
    return true;
  }
  if (type == 1) {
    struct Neutral {
      int field;
      double value;
    };
    // The distortion terms are neutral at 0, but Eccentricity and VertScale at 1, so a plain test
    // against zero would not do.
    static const Neutral kClassic[] = {{ShotF::Distort, 0},      {ShotF::Cubic, 0},    {ShotF::Quartic, 0},
                                       {ShotF::Eccentricity, 1}, {ShotF::VertScale, 1}};
    for (const Neutral& n : kClassic) {
      GenKeyChan chan;
      chan.Attach(Db(), 1, A_SHOT, shot, n.field);
      if (KeysDiffer(chan) || chan.Eval1(0) != n.value) return false;
    }
    return true;
  }
  int n = AdvLensParamCount(type);
  for (int i = 0; i < n; ++i) {
    GenKeyChan chan;
    chan.Attach(Db(), 1, A_SHOT, shot, ShotF::PreLensParamFirst + i);
    if (KeysDiffer(chan)) return false;
    if (chan.Eval1(0) != AdvLensParamDefault(type, i)) return false;
  }
  return true;
}

bool ShotAccess::IsShotPreLensAnimated(int shot) {
  int type = GetShotPreLensType(shot);
  if (type < 1 || type > 12) {
    QM_ASSERT(0);
    return false;
  }
  if (type == 1) {
    for (int f : {ShotF::Distort, ShotF::Cubic, ShotF::Quartic, ShotF::Eccentricity, ShotF::VertScale}) {
      GenKeyChan chan;
      chan.Attach(Db(), 1, A_SHOT, shot, f);
      if (KeysDiffer(chan)) return true;
    }
    return false;
  }
  int n = AdvLensParamCount(type);
  for (int i = 0; i < n; ++i)
    if (IsShotPreLensParamAnimated(i, shot)) return true;
  return false;
}

bool ShotAccess::ShotPreLensHasDistortion(int shot) {
  int type = GetShotPreLensType(shot);
  // Types 9 to 12 count as distorting even when each parameter is at its default.
  if (type >= 9 && type <= 12) return true;
  return !IsShotPreLensNull(shot);
}

void ShotAccess::RescaleShotPreLensParams(int shot, double factor) {
  Scene* db = Db();
  int type = GetShotPreLensType(shot);
  if (type < 1 || type > 12) {
    QM_ASSERT(0);
    return;
  }
  if (type == 1) return;
  int n = AdvLensParamCount(type);
  for (int i = 0; i < n; ++i) {
    // Each parameter has its own scale for the given factor; where that is 1, its keys are not
    // rewritten.
    double s = AdvLensParamScale(type, i, factor);
    if (s == 1) continue;
    int field = ShotF::PreLensParamFirst + i;
    int keys = db->GetCount(A_SHOT, shot, field);
    for (int k = 0; k < keys; ++k) {
      GenKey key;
      db->Get(DT_GENKEY, &key, kKeyLen, A_SHOT, shot, field, k);
      // Only stored keys are scaled; a channel without keys is left as it is.
      key.x *= s;
      db->Set(DT_GENKEY, &key, kKeyLen, A_SHOT, shot, field, k);
    }
  }
}

void ShotAccess::CopyCameraLensToShotPreLens(int shot, int camera) {
  Scene* db = Db();
  int type = GetShotPreLensType(shot);
  int lensty = db->GetInt(A_OBJ, camera, ObjF::AdvLensType);
  QM_ASSERT(GetShotPreLensType(shot) == lensty);
  // Parameters are copied by index, so both sides must have the same lens type; on a mismatch
  // nothing is changed.
  if (type != lensty) return;
  if (type < 1 || type > 12) {
    QM_ASSERT(0);
    return;
  }
  if (type == 1) return;
  int n = AdvLensParamCount(type);
  for (int i = 0; i < n; ++i) {
    int dst = ShotF::PreLensParamFirst + i, src = ObjF::AdvLensParamFirst + i;
    int had = db->GetCount(A_SHOT, shot, dst);
    // The target is emptied first, so old keys cannot remain behind a shorter list: 2 camera keys
    // over 5 shot keys must leave 2.
    if (had > 0) db->Delete(had, A_SHOT, shot, dst, 0);
    int keys = db->GetCount(A_OBJ, camera, src);
    for (int k = 0; k < keys; ++k) {
      GenKey key;
      db->Get(DT_GENKEY, &key, kKeyLen, A_OBJ, camera, src, k);
      // Storing from index 0 upward keeps the camera's key order, which the binary search in
      // FindKey depends on.
      db->Set(DT_GENKEY, &key, kKeyLen, A_SHOT, shot, dst, k);
    }
  }
}

// --- shot services ---

int ShotAccess::GetShotCamera(int shot) {
  Scene* db = Db();
  int n = db->GetCount(A_OBJ);
  // The camera is the first object on the shot that is its own host; an object hosted by another
  // row is passed over. Without one the answer is -1, which callers have to test before using it
  // as a row.
  for (int i = 0; i < n; ++i)
    if (db->GetInt(A_OBJ, i, ObjF::Shot) == shot && db->GetInt(A_OBJ, i, ObjF::Host) == i) return i;
  return -1;
}

void ShotAccess::ImportSolverDistortion(int shot) {
  Scene* db = Db();
  const int cam = GetShotCamera(shot);
  if (cam < 0) return;
  const int start = db->GetInt(A_SHOT, shot, ShotF::Start);
  const struct {
    int shotField, objField;
  } kTerms[] = {{ShotF::Distort, ObjF::Distortion}, {ShotF::Cubic, ObjF::Cubic}, {ShotF::Quartic, ObjF::Quartic}};
  for (const auto& t : kTerms) {
    // The deletion comes before the new key is stored, so it cannot take that key away.
    DeleteShotChannelKeys(t.shotField, shot, 0, 8);
    SetShotChannelKey(t.shotField, shot, start, db->GetDouble(A_OBJ, cam, t.objField));
  }
}

int ShotAccess::GetStereoLeft(int shot) {
  Scene* db = Db();
  int n = db->GetCount(A_SHOT);
  if (shot < 0 || shot >= n) return -1;
  int type = db->GetInt(A_SHOT, shot, ShotF::StereoType);
  // A pair is two neighbouring rows, type 1 then type 2. With types 0, 1, 2 for shots 0 to 2,
  // shots 1 and 2 both give 1. A half without its neighbour gives -1.
  if (type == 2) return shot >= 1 && db->GetInt(A_SHOT, shot - 1, ShotF::StereoType) == 1 ? shot - 1 : -1;
  if (type == 1) return shot + 1 < n && db->GetInt(A_SHOT, shot + 1, ShotF::StereoType) == 2 ? shot : -1;
  return -1;
}

int ShotAccess::GetStereoRight(int shot) {
  int left = GetStereoLeft(shot);
  return left < 0 ? -1 : left + 1;
}

bool ShotAccess::IsShotStereo(int shot) {
  int left = GetStereoLeft(shot);
  if (left < 0) return false;
  Scene* db = Db();
  // Both halves must cover the same range, so changing Start or Stop on one side ends the pairing
  // until the other side follows.
  return db->GetInt(A_SHOT, left, ShotF::Start) == db->GetInt(A_SHOT, left + 1, ShotF::Start) &&
         db->GetInt(A_SHOT, left, ShotF::Stop) == db->GetInt(A_SHOT, left + 1, ShotF::Stop);
}

int ShotAccess::GetStereoPartner(int shot) {
  if (!IsShotStereo(shot)) return -1;
  int left = GetStereoLeft(shot);
  return shot == left ? left + 1 : left;
}

double ShotAccess::GetShotBackPlateWidth(int shot) {
  // A shot without the padding fields has no padding.
  Scene* db = Db();
  double width = db->GetDouble(A_SHOT, shot, ShotF::RawBackPlateWidth) * db->GetDouble(A_SHOT, shot, ShotF::Squeeze);
  // The pads are fractions of the squeezed width: 36 with squeeze 1 and 0.1 on each side gives
  // 43.2.
  return width * (1 + sceneops::DoubleOr(db, 0, A_SHOT, shot, ShotF::PadLeft) +
                  sceneops::DoubleOr(db, 0, A_SHOT, shot, ShotF::PadRight));
}

int ShotAccess::GetShotFrameCount(int shot) {
  Scene* db = Db();
  int n = db->GetInt(A_SHOT, shot, ShotF::FrameCount);
  int mode = db->GetInt(A_SHOT, shot, ShotF::Interlace);
  // In modes 1 and 2 a stored count of 10 gives 20. FrameCountOf in the shift code applies the
  // same rule, so the two have to change together.
  return mode == 1 || mode == 2 ? 2 * n : n;
}

void ShotAccess::ResetShotStereo(int shot, bool create) {
  Scene* db = Db();
  if (create) {
    // The first of the six channels starts at 0.065, the other five at 0.
    for (int k = 0; k < 6; ++k) NewChannel(db, shot, ShotF::StereoChanFirst + k, k == 0 ? 0.065 : 0, 0, 1);
    for (int k = 0; k < 6; ++k) NewChannel(db, shot, ShotF::StereoWeightFirst + k, 60.0, 0, 1);
    int zero = 0;
    db->NewList(DT_INT, &zero, 4, A_SHOT, shot, ShotF::StereoInts);
  }
  db->SetInt(1, A_SHOT, shot, ShotF::Dominance);
  for (int i = 0; i < 6; ++i) {
    db->SetInt(0, A_SHOT, shot, ShotF::StereoModeFirst + i);
    // Reaches the channels as offsets 6 to 11 and 12 to 17 from StereoModeFirst, so renumbering
    // these fields would make the deletes hit other data.
    DeleteShotChannelKeys(ShotF::StereoModeFirst + i + 6, shot, 0, 8);
    DeleteShotChannelKeys(ShotF::StereoModeFirst + i + 12, shot, 0, 8);
  }
}

void ShotAccess::PutReloadShotsUndo(int value) {
  Scene* db = Db();
  // No record is put while mondoDepth is above 0. Otherwise a hold has to be open, as the assert
  // demands.
  if (db->mondoDepth > 0) return;
  QM_ASSERT(db->holding);
  db->Put(new UndoReloadShots(Qil(), value));
}

void UndoReloadShots::Undo() {
  // Acts for the opening record only, while Redo acts for the closing one, so each direction
  // resyncs once per pair.
  if (value == 0) scene->ResyncShots();
}
void UndoReloadShots::Redo() {
  if (value == 1) scene->ResyncShots();
}
void UndoReloadShots::GetName(Str* out) { out->Set("Reload Shots"); }

namespace {
// One table serves every scene in the process. Each callback is tested before it is called, so the
// table may be partly filled.
ShotImagesHook gShotImages;
}  // namespace

void InstallShotImages(const ShotImagesHook& hook) { gShotImages = hook; }

void CloseShotImages(QilI* scene) {
  // Each slot's images are released before the count drops to 0; after that GetShotImages gives
  // null for any shot until the list is filled again.
  for (int i = 0; i < scene->shotImages.Count(); ++i)
    if (scene->shotImages[i] && gShotImages.release) gShotImages.release(scene->shotImages[i]);
  scene->shotImages.SetCount(0);
}

void ShotAccess::GetShotReaderSize(int shot, int* width, int* height) {
  ShotImages* images = GetShotImages(shot);
  *width = *height = 0;
  // Without images the size stays 0 by 0. With images it is what the reader reports, or 1920 by
  // 1080 when there is no reader callback or it declines.
  if (!images) return;
  if (gShotImages.readerSize && gShotImages.readerSize(images, width, height)) return;
  *width = 1920;
  *height = 1080;
}

int ShotAccess::GetShotFirstFileFrame(int shot) {
  return gShotImages.firstFileFrame ? gShotImages.firstFileFrame(Qil(), shot) : 0;
}

void ShotAccess::ResyncShots() {
  if (gShotImages.resync) gShotImages.resync(Qil());
}

ShotImages* ShotAccess::GetShotImages(int shot) {
  // The image list can be shorter than the shot table, for example after CloseShotImages, so an
  // index past its end gives null.
  return shot >= 0 && shot < shotImages.Count() ? shotImages[shot] : nullptr;
}
