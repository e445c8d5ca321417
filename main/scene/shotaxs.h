// Shot rows (table 1): the new-shot defaults, the animated preprocessor and
// stabiliser channels, the pre-lens parameter channels, the detector
// defaults, stereo pairing and the run-time image source of every shot.
// Writes go through the path interface inside the caller's hold.
#pragma once

#include <cstdint>

#include "core/base/str.h"
#include "core/base/tab.h"
#include "core/undo.h"
#include "scene/sceneaxs.h"

class QilI;
class ShotImages;
struct ObjRef;
class Reader;
class ImgBuffer;
class Str;

// A shot's run-time images (scene/shots/shotimages.h) belong to the image floor
// above the scene objects; the shot accessor keeps one per shot row through
// this hook, which start-up installs. Without it shots have no images and
// GetShotImages answers null.
struct ShotImagesHook {
  // Brings scene->shotImages in line with the shot rows, keyed by shot ruid:
  // the images of an unchanged shot stay, the others are opened anew.
  void (*resync)(QilI* scene) = nullptr;
  // Closes and deletes one.
  void (*release)(ShotImages* images) = nullptr;
  // The first file frame number of the shot's reader x the field factor;
  // 0 without a reader.
  int (*firstFileFrame)(QilI* scene, int shot) = nullptr;
  // The reader's width and height; false without a reader.
  bool (*readerSize)(ShotImages* images, int* width, int* height) = nullptr;
};
void InstallShotImages(const ShotImagesHook& hook);

class ShotAccess : public ISceneAccessor {
public:
  ShotAccess() = default;
  ~ShotAccess();  // frees the list; the image sources are the image layer's

  // Appends a shot row and its blip row with every default; returns the row.
  int NewShot();
  // Puts an empty area-map list (fields 36, 73) with its default element
  // (-1, 10, 5, then zeros) at the shot's field.
  void NewArealMapList(int shot, int field);

  // The animated channels of a shot row. Get evaluates at the frame; Set
  // keys it; Delete (mode 8 all, 4 from the frame on, else the key at the
  // frame) always leaves a key at frame 0 with the default when it empties
  // the channel and returns 1 then; Find gives the index of the key at the
  // frame, -1 when none.
  double GetShotChannel(int field, int shot, int frame);
  void SetShotChannelKey(int field, int shot, int frame, double v);
  int DeleteShotChannelKeys(int field, int shot, int frame, int mode);
  int FindShotChannelKey(int field, int shot, int frame);

  double GetShotColor(int s, int f);
  void SetShotColorKey(int s, int f, double v);
  int DeleteShotColorKeys(int s, int f, int mode);
  double GetShotHue(int s, int f);
  void SetShotHueKey(int s, int f, double v);
  int DeleteShotHueKeys(int s, int f, int mode);
  double GetShotExposure(int s, int f);
  void SetShotExposureKey(int s, int f, double v);
  int DeleteShotExposureKeys(int s, int f, int mode);
  double GetShotDistort(int s, int f);
  void SetShotDistortKey(int s, int f, double v);
  int DeleteShotDistortKeys(int s, int f, int mode);
  int FindShotDistortKey(int s, int f);
  double GetShotCubic(int s, int f);
  void SetShotCubicKey(int s, int f, double v);
  int DeleteShotCubicKeys(int s, int f, int mode);
  int FindShotCubicKey(int s, int f);
  double GetShotQuartic(int s, int f);
  void SetShotQuarticKey(int s, int f, double v);
  int DeleteShotQuarticKeys(int s, int f, int mode);
  int FindShotQuarticKey(int s, int f);
  double GetShotScale(int s, int f);
  void SetShotScaleKey(int s, int f, double v);
  int DeleteShotScaleKeys(int s, int f, int mode);
  int FindShotScaleKey(int s, int f);
  double GetShotVertScale(int s, int f);
  void SetShotVertScaleKey(int s, int f, double v);
  int DeleteShotVertScaleKeys(int s, int f, int mode);
  int FindShotVertScaleKey(int s, int f);
  double GetShotEccentricity(int s, int f);
  void SetShotEccentricityKey(int s, int f, double v);
  int DeleteShotEccentricityKeys(int s, int f, int mode);
  int FindShotEccentricityKey(int s, int f);
  double GetShotFrequency(int s, int f);
  void SetShotFrequencyKey(int s, int f, double v);
  int DeleteShotFrequencyKeys(int s, int f, int mode);
  int FindShotFrequencyKey(int s, int f);
  void GetShotAdjustMotion(int s, int f, double* xy);
  void SetShotAdjustMotionKey(int s, int f, double x, double y);
  int DeleteShotAdjustMotionKeys(int s, int f, int mode);
  double GetShotAdjustScale(int s, int f);
  void SetShotAdjustScaleKey(int s, int f, double v);
  int DeleteShotAdjustScaleKeys(int s, int f, int mode);
  int FindShotAdjustScaleKey(int s, int f);
  double GetShotAdjustRotation(int s, int f);
  void SetShotAdjustRotationKey(int s, int f, double v);
  int DeleteShotAdjustRotationKeys(int s, int f, int mode);
  void SetShotFOVKey(int s, int f, double v);
  int DeleteShotFOVKeys(int s, int f, int mode);

  // create: new lists at 46, 48-51, 56, 57; otherwise their keys go. Then
  // the stabiliser defaults and one key at frame 0 in each channel.
  void InitShotStabilizer(int shot, bool create);
  void ToggleShotStabilizeFlags(int shot, int mask);
  void CopyCameraLensToPrep(int shot);
  void InitShotPreLensChannels(int shot);
  // mask 1 the blip detector defaults, 2 the edge detector defaults.
  void ResetShotDetectorSettings(int shot, int mask);
  // 0 for the interlace modes 0 and 3, the field bit of the frame for 1
  // and 2, 1 for 4 (modes above 4 assert and give 0).
  int FieldParity(int shot, int frame);

  // Pre-lens parameter channels (shot fields 160 + i) of the pre-lens type
  // (field 120, advanced lens types 1-12; type 1 uses the shot's own lens
  // channels instead).
  int GetShotPreLensType(int shot);
  int GetShotPreLensParamCount(int shot);
  double GetShotPreLensParam(int i, int shot, int frame);
  void SetShotPreLensParamKey(int i, int shot, int frame, double v);
  int DeleteShotPreLensParamKeys(int i, int shot, int frame, int mode);  // no re-creation
  int ShotPreLensParamKeyCount(int i, int shot);
  bool IsShotPreLensParamAnimated(int i, int shot);
  int FindShotPreLensParamKey(int i, int shot, int frame);
  bool ShotPreLensHasKeyAt(int shot, int frame);
  bool IsShotPreLensNull(int shot);
  bool IsShotPreLensAnimated(int shot);
  bool ShotPreLensHasDistortion(int shot);
  void RescaleShotPreLensParams(int shot, double factor);
  void CopyCameraLensToShotPreLens(int shot, int camera);

  // Shot services the other scene objects use.
  int GetShotCamera(int shot);  // first row hosting itself on the shot, -1
  // The solved lens distortion of the shot's camera (quadratic, cubic and
  // quartic terms) becomes the preprocessor's: each channel one key at the
  // shot's start. Nothing without a camera.
  void ImportSolverDistortion(int shot);
  // A pair is a left eye (stereo type 1) directly followed by a right eye
  // (type 2). Left and Right answer by that neighbour rule alone (-1 when
  // none); IsShotStereo and GetStereoPartner also want both rows to have
  // the same start and stop.
  bool IsShotStereo(int shot);
  int GetStereoLeft(int shot);
  int GetStereoRight(int shot);
  int GetStereoPartner(int shot);
  double GetShotBackPlateWidth(int shot);
  int GetShotFrameCount(int shot);  // frames of per-frame lists (fields count double)
  void ResetShotStereo(int shot, bool create);
  void InitShotStereo(int shot, bool create) { ResetShotStereo(shot, create); }
  void PutReloadShotsUndo(int value);
  // Rebuilds the image sources after shot rows changed, keyed by shot ruid.
  void ResyncShots();
  // The number added to a frame index wherever it is shown: preference
  // first1, or with the shot's matching of frame numbers on, its first file
  // frame number. Update stores it as the program-wide offset.
  void UpdateFrameUIOffset(int shot);
  int GetShotFrameUIOffset(int shot);
  // The reader's first file frame number x field factor; 0 without one.
  int GetShotFirstFileFrame(int shot);
  // The image source of a shot row, or null.
  ShotImages* GetShotImages(int shot);

  // The size of the shot's images as its reader reports it: 1920 x 1080
  // when the shot has an image record without a reader, 0 x 0 without one.
  void GetShotReaderSize(int shot, int* width, int* height);
  // Makes the image aspect (field 1), the source aspect (34) and the
  // reference aspect (35) consistent with the pads (29-32), the distortion
  // direction (25) and the output format (bit 128 of field 45, field 54),
  // and refreshes the stored reader size (139, 140). fromSource 1: from the
  // image aspect; 0: from the reference aspect. Undoable writes inside the
  // caller's hold.
  void SyncAspects(int shot, int fromSource);

  // --- shot settings (scene/shotsettings.cpp) ---
  // Copies the image name with its terminator into buf; a name that does
  // not fit (length + 1 >= capacity) copies nothing, leaves buf empty and
  // answers false.
  bool GetShotName(int shot, char* buf, int capacity);
  void SetShotName(int shot, const char* name);
  double GetShotAspect(int shot);
  void SetShotStart(int shot, int v);
  void SetShotStop(int shot, int v);
  double GetShotRate(int shot);
  void SetShotRate(int shot, double v);
  void SetShotHiRezFactor(int shot, int v);
  void SetShotProcessFormat(int shot, int v);
  void SetShotStoreFormat(int shot, int v);
  double GetShotSqueeze(int shot);
  void SetShotSqueeze(int shot, double v);
  double GetShotAspectRef(int shot);
  void SetShotAspectRef(int shot, double v);
  void SetShotKeepAlpha(int shot, int v);
  void SetShotTrackerFilterType(int shot, int v);
  void SetShotFrameCount(int shot, int v);
  void SetShotStereoType(int shot, int v);
  void SetShotMatchFrameNumbers(int shot, int v);
  int GetShotLength(int shot);       // frameCount x field factor
  int GetShotFieldFactor(int shot);  // 2 for interlace 1 and 2, else 1
  bool IsShotOddParity(int shot);    // interlace 2 or 4
  int GetShotStoreFormat(int shot);  // storeFormat, or processFormat when < 0
  bool IsShotFrameSkipped(int shot, int frame);
  int GetShotSplineOrder(int shot, int position);
  int TakeShotSplineOrder(int shot, int position);
  void InsertShotSplineOrder(int shot, int position, int value);
  // Frames first..last of the per-frame points become (0, 0); the list is
  // padded with (0, 0) up to first when shorter.
  void ResetShotFramePoints(int shot, int first, int last);

  // --- stereo channels and per-frame flags (scene/shotstereo.cpp) ---
  // i: 0 distance, 1 direction, 2 elevation, 3 vergence, 4 tilt, 5 roll.
  double GetShotStereoParam(int i, int shot, int frame);
  void SetShotStereoParamKey(int i, int shot, int frame, double v);
  void SetShotStereoParamConstant(int i, int shot, double v);
  int DeleteShotStereoParamKeys(int i, int shot, int frame, int mode);
  int FindShotStereoParamKey(int i, int shot, int frame);
  double GetShotStereoWeight(int i, int shot, int frame);
  void SetShotStereoWeightKey(int i, int shot, int frame, double v);
  int DeleteShotStereoWeightKeys(int i, int shot, int frame, int mode);
  int FindShotStereoWeightKey(int i, int shot, int frame);
  // The flag word of a frame: flags in bits 0-7, their key bits in 16-23;
  // frames past the list read 0.
  int GetShotFrameFlags(int shot, int frame);
  // keys is the frame's complete set of keyed flags; unkeyed flags carry
  // the previous frame's values, and the change carries on to the next key
  // of each flag or the end of the shot.
  void SetShotFrameFlags(int shot, int frame, int bits, int keys);
  void ClearShotFrameFlagKeys(int shot, int from, int mask);
  int GetShotFrameFlagSummary(int shot);
  bool IsShotStereoVarying(int shot);
  bool IsShotStereoKeyedAt(int shot, int frame);

  // --- prep sets (scene/prepsets.cpp) ---
  int NewPrepSet(int shot, const char* name);
  void StorePrepSet(int shot, int set);
  void ApplyPrepSet(int shot, int set);
  void SelectPrepSet(int shot, int set);  // set -1 clears
  int GetActivePrepSet(int shot);
  // shot < 0: any shot's.
  int FindPrepSetByName(int shot, const char* name, int excluded);
  void SetPrepSetName(int set, const char* name);
  void SetPrepSetNotes(int set, const char* notes);
  void SetPrepSetActive(int set, int v);
  void SetPrepSetFlags(int set, int v);
  void SetPrepSetKind(int set, int v);
  void SetPrepSetSelected(int set, int v);
  void ClearPrepSetSelection(int shot);
  // which: -2 all of the shot's, -1 the selected ones, >= 0 those of that
  // kind. Without a path nothing is written. The count, or -1 with the
  // reason in IoErrorText().
  int ExportPrepSets(int shot, int which, const char* path);
  // Same-named prep sets are replaced in place (keeping their shot, id and
  // activity); with shot >= 0 the others are added. Rows are upgraded from
  // the version of the file that holds them. The file's count, or -1.
  int ImportPrepSets(int shot, int kind, const char* path);

  // --- the image side of the shots (scene/shots/shotframes.cpp, image floor) ---
  // The reader for a shot's image path: a NullReader for an empty path; a
  // missing file of a shot with a known size opens as the empty shot of
  // that size, length and rate (preference keepMissingRez); else the pool's.
  Reader* OpenShotReader(int shot, const Str& path);
  void ReopenShot(int shot);
  void CloseAllShots();
  int64_t GetShotUniqueID(int shot);
  int InvalidateShotFrames(int shot, int evict);
  void FlushShotCache(int shot);
  int RequestShotFrame(int shot, int frame);
  int PrefetchShotFrame(int shot, int frame);
  bool HasShotCacheChanged(int shot);
  void GetShotCachedFrames(int shot, Tab<uint8_t>* out);
  ImgBuffer* GetShotFrame(int shot, int frame, int option);
  void GetShotValidRect(int shot, int frame, double out[4]);
  int GetShotWidth(int shot);
  int GetShotHeight(int shot);
  void GetShotImageSize(int shot, int* width, int* height);
  double GetShotPixelAspect(int shot);
  void GetShotReaderPath(int shot, Str* out);
  int GetShotReaderType(int shot);
  // The disk cache's status line of a shot read through it (true), else
  // false (ShotImages::GetDiskCacheStatus).
  bool GetShotDiskCacheStats(int shot, Str* out);
  // Every frame of the shot's disk cache to be read again; nothing
  // without one.
  void ClearShotDiskCacheFlags(int shot);
  int GetShotReaderLength(int shot);
  char* GetShotFrameFileName(int shot, int frame);
  char* GetShotAlphaFrameFileName(int shot, int frame);
  int GetShotFrameDepth(int shot, int frame);
  int GetShotFrameMetaCount(int shot, int frame);
  void GetShotFrameMetaKey(int shot, int frame, int index, Str* out);
  void GetShotFrameMetaValue(int shot, int frame, int index, Str* out);
  bool HasShotFrameMeta(int shot, int frame, const char* key);
  void GetShotFrameMetaByKey(int shot, int frame, const char* key, Str* out);

  // --- preprocessor settings (scene/shotprep.cpp) ---
  // Every preprocessor setting back to its default (the colour curves too);
  // the green-screen, stabiliser and output settings stay.
  void ResetShotPreprocessor(int shot);
  void ResetShotGreenScreen(int shot);
  void SetShotSubsample(int shot, int v);
  void SetShotApply(int shot, int v);
  void SetShotChannel(int shot, int v);
  void SetShotInvert(int shot, int v);
  void SetShotInterpolation(int shot, int v);
  void SetShotMirror(int shot, int v);
  void SetShotVRMode(int shot, int v);
  void SetShotLensPresetName(int shot, const Str& name);
  void SetShotColormapName(int shot, const Str& name);
  void GetShotPadding(int shot, double* left, double* top, double* right, double* bottom);
  void SetShotPadding(int shot, double left, double top, double right, double bottom);
  // (0, 0.5, 1) and false without keys; else the value at the frame and
  // whether a key lies on it.
  bool GetShotLevels(int shot, int frame, double* low, double* mid, double* high);
  void SetShotLevelsKey(int shot, int frame, double low, double mid, double high);
  void DeleteShotLevelsKeys(int shot, int frame, int mode);  // re-creates the default at 0
  // region: centre x, centre y, width, height; (0, 0, 1, 1) and false
  // without keys, else whether the centre has a key on the frame.
  bool GetShotROI(int shot, int frame, double region[4]);
  void SetShotROIKey(int shot, int frame, const double region[4]);
  void DeleteShotROIKeys(int shot, int frame, int mode);
  // The blur family: an emptied channel stays empty.
  double GetShotBlur(int shot, int frame);
  double GetShotHipass(int shot, int frame);
  double GetShotLumaBlur(int shot, int frame);
  double GetShotChromaBlur(int shot, int frame);
  double GetShotDenoise(int shot, int frame);
  void SetShotBlurKey(int shot, int frame, double v);
  void SetShotHipassKey(int shot, int frame, double v);
  void SetShotLumaBlurKey(int shot, int frame, double v);
  void SetShotChromaBlurKey(int shot, int frame, double v);
  void SetShotDenoiseKey(int shot, int frame, double v);
  bool DeleteShotBlurKeys(int shot, int frame, int mode);
  bool DeleteShotHipassKeys(int shot, int frame, int mode);
  bool DeleteShotLumaBlurKeys(int shot, int frame, int mode);
  bool DeleteShotChromaBlurKeys(int shot, int frame, int mode);
  bool DeleteShotDenoiseKeys(int shot, int frame, int mode);
  int FindShotChromaBlurKey(int shot, int frame);
  int FindShotDenoiseKey(int shot, int frame);
  // Types 1 to 12 (others are refused: nothing changes). A change of family
  // sets the parameter channels up afresh; 5 or 8 to 3 or 7 moves them.
  void SetShotPreLensType(int shot, int type);

  // --- colour curves (scene/shotcurves.cpp): k 0 Y, 1 R, 2 G, 3 B, 4 S ---
  // table 1 (shots) or 10 (prep sets).
  void InitZazide(int table, int row);
  void ResetZazide(int table, int row);
  void ResetKurve(int table, int row, int k);
  void SetShotKurveEnables(int shot, int bits);
  void GetShotKurveRange(int shot, double range[4]);
  void SetShotKurveRange(int shot, const double range[4]);
  bool IsKurveAtDefaults(int shot, int k);
  void InsertKurvePoint(int shot, int k, int i);
  void DeleteKurvePoint(int shot, int k, int i);
  void CopyKurve(int shot, int from, int to);
  int KurvePointKeyCount(int shot, int k, int i);
  int FindKurvePointKey(int shot, int k, int i, int frame);
  void GetKurvePoint(int shot, int k, int i, int frame, double* x, double* y);
  void SetKurvePoint(int shot, int k, int i, int frame, double x, double y);
  bool DeleteKurvePointKeys(int shot, int k, int i, int frame, int mode);
  // (x, y) of every point at the frame, in point order, two values each.
  void GetKurvePoints(int shot, int k, int frame, Tab<double>* points);
  uint8_t GetKurvePointCorner(int shot, int k, int i);
  void SetKurvePointCorner(uint8_t corner, int shot, int k, int i);
  int GetKurvePointKeyType(int shot, int k, int i, int frame);  // 0 without a key there
  void SetKurvePointKeyType(int type, int shot, int k, int i, int frame);
  bool IsKurveKeyedAt(int shot, int k, int frame);  // k < 0: any curve
  // The spline samples of points (from GetKurvePoints): inner corner points
  // twice.
  void GetZazidEamples(int shot, int k, const Tab<double>& points, Tab<double>* xs, Tab<double>* ys);

  // One per shot row, in row order.
  Tab<ShotImages*> shotImages;
  int frameUIOffset = 0;

private:
  Scene* Db();
};

// Undo record of a change of the shot rows: undo and redo rebuild the shots'
// image sources.
class UndoReloadShots : public IUndo {
public:
  // phase 0 resyncs on undo, 1 on redo: placed before and after the row
  // changes, the resync runs after the rows changed in both directions.
  UndoReloadShots(QilI* scene, int value) : scene(scene), value(value) {}
  void Undo() override;
  void Redo() override;
  void GetName(Str* out) override;
  int64_t Size() override { return 24; }

private:
  QilI* scene;
  int value;
};

// Number of pre-lens / advanced lens parameters of a type (0 for type 1);
// a type outside 1-12 (an odd scene file) gives 0 with a debug line.
int AdvLensParamCount(int type);
