// FetchSpec: the complete description of how one frame image of a shot is
// produced (which frame, how the reader decodes it, and every image-
// preprocessor setting that changes the pixels, each taken at that frame).
// It is the key of the frame cache and of the fetch queues, and the
// parameter set of the image preprocessor. Specs are built fresh from the
// scene for every request and never change afterwards; the fetcher keeps
// heap copies only.
//
// Threads: Build reads the scene without locks (main thread, or a pass's
// workers while the main thread waits). Equals, CopyFrom and the destructor
// touch only the two specs and the counts of the shared lens and colour
// maps, so they run on any thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/base/tab.h"
#include "image/readparams.h"

class QilI;
class CaliMap;   // a lens calibration map (lens subsystem), counted
class ColorMap;  // a colour map (image preprocessor), counted

// Stages of Build while raw caching is on; with it off every spec is built
// as FULL_STAGE.
enum : int {
  EARLY_STAGE = 1,  // decoded image with resampling only
  LATE_STAGE = 2,   // the rest, applied to an early-stage image
  FULL_STAGE = 3,   // everything in one spec
};

struct FieldTransform {
  double actual[3];
  double reference[3];
  double motion[2];
  double rotation;
  double scale;
  double fov;
  int32_t flag;

  // Every number 0 except scale 1 and fov pi/4; flag 0.
  void SetIdentity();
  // The ten doubles equal in order (a NaN is never equal) and the flags.
  static int Equals(const FieldTransform& a, const FieldTransform& b);
};

class FetchSpec {
 public:
  // The early-stage defaults (identity processing, frame 0, no maps).
  FetchSpec();
  // CopyFrom.
  FetchSpec(const FetchSpec& src);
  FetchSpec& operator=(const FetchSpec&) = delete;
  // Releases lensMap and colorMap.
  ~FetchSpec();

  // Fills the spec for the shot row's frame (a field index for interlace 1
  // and 2) at the stage (1 to 3). Whatever the spec held before is dropped.
  // Asserts "stage != LATE_STAGE" when raw caching is off, and "0" for a
  // pre-lens type outside 1 to 12 (which gives an empty parameter list).
  static void Build(FetchSpec* spec, QilI* scene, int shot, int frame, int stage);
  // dst (already constructed) becomes a deep copy of src: own lists, one
  // more reference on each map; the curves only when curveMask != 0.
  static void CopyFrom(FetchSpec* dst, const FetchSpec& src);
  // 1 when an image made for b can stand for a. Some rules look at a alone:
  // a is always the spec asked for, b the stored or queued one.
  static int Equals(const FetchSpec& a, const FetchSpec& b);
  // 0 only when nothing moves, resizes, blurs or pads the pixels.
  static int HasGeometry(const FetchSpec& spec);
  // 0 only when nothing resamples the image.
  static int HasResampling(const FetchSpec& spec);

  // The reader's part of the spec.
  FrameReadParams ReadParams() const;

  int32_t frame = 0;
  int32_t wantAlpha = 0;
  int32_t processFormat = 0;
  int32_t storeFormat = 0;
  double rangeAdjust = 0;
  int32_t apply = 0;
  int32_t interlace = 0;
  int32_t fieldsPerFrame = 1;
  int32_t subsample = 1;
  double blur = 0, hipass = 0, lumaBlur = 0, chromaBlur = 0;
  double paddedAspect = 0;
  double rawBackPlateWidth = 0;
  double squeeze = 1;
  double outAspect = 0;
  int32_t outHRes = 0, outVRes = 0;
  double padLeft = 0, padTop = 0, padRight = 0, padBottom = 0;
  double ROIcenter[2] = {0, 0};
  double ROIsize[2] = {1, 1};
  CaliMap* lensMap = nullptr;  // one reference held
  double distort = 0, cubic = 0, quartic = 0;
  double scale = 1;
  double vertScale = 1;
  double eccentricity = 1;       // the signed square of the shot's value
  ColorMap* colorMap = nullptr;  // one reference held
  double levels[3] = {0, 0.5, 1};
  double color = 1, hue = 0, exposure = 0;
  int32_t channel = 0, invert = 0, interpolation = 1, mirror = 0;
  double denoise = 0;
  int32_t vrmode = 0;
  int32_t preLensType = 1;
  Tab<double> preLensParams;
  int32_t curveMask = 0;  // bit k: curve k (Y, R, G, B, S) is applied
  double curveParams[4] = {0, 0, 0, 0};
  Tab<double> curveX[5], curveY[5];
  int32_t stabBoth = 0;
  int32_t needsWarp = 0;
  int32_t stabFlags = 0;  // bit 0 stabilisation, bit 1 motion adjustment
  FieldTransform transformA, transformB;

 private:
  // Drops the maps and empties the lists; numbers back to the defaults.
  void Reset();
};

// Splits a field index: answers the field (0 or 1) and stores the frame
// (may be null). Interlace above 4 asserts "0" and answers 0.
int InterlaceFieldOf(int index, int interlace, int* frame);

// The services of the lens and image-preprocessor subsystems that specs and
// fetchers call. Start-up installs them; without them no lens or colour map
// is ever found (the identity), every pre-lens parameter set counts as the
// identity, and the preprocessor passes images through unchanged.
struct PrepSpecHolder {
  FetchSpec* spec;  // heap copy; the preprocessor may take it (nulls it)
};
struct FetchServicesHook {
  // A map with a reference for the caller; null for an empty name.
  CaliMap* (*lensMapGet)(const char* name) = nullptr;
  void (*lensMapAddRef)(CaliMap* map) = nullptr;
  void (*lensMapRelease)(CaliMap* map) = nullptr;
  int (*lensMapMM)(const CaliMap* map) = nullptr;  // the map's "mm" value
  // 1 when the pre-lens type's parameters leave the image unchanged.
  int (*lensIsIdentity)(int type, const double* params, int count) = nullptr;
  ColorMap* (*colorMapGet)(const char* name) = nullptr;
  void (*colorMapAddRef)(ColorMap* map) = nullptr;
  void (*colorMapRelease)(ColorMap* map) = nullptr;
  // The preprocessor entry: consumes img unless keepInput; answers the
  // finished image (count 0) or null.
  class ImgBuffer* (*preprocess)(PrepSpecHolder* holder, int windowFlag, class ImgBuffer* img,
                                 int keepInput) = nullptr;
};
void InstallFetchServices(const FetchServicesHook& hook);
const FetchServicesHook& FetchServices();

// Process-wide copies of preferences that every frame read, every new
// fetcher and every Build use; the preference application keeps them up to
// date (ApplyFramePreferences in framecache.h).
struct FramePrefs {
  std::atomic<int> read1f{1};     // "Read 1f at a time"
  std::atomic<int> rdrthread{2};  // "Reader Threading Mode": 0 none, 1 sequences, 2 all
  std::atomic<int> rawcache{0};   // "Use raw caching"
  std::atomic<int> framesInFlight{12};
  std::atomic<int> readsInFlight{12};
};
extern FramePrefs TheFramePrefs;
// 1 while the image preprocessor window is open; handed to the preprocessor.
extern std::atomic<int> PrepWindowOpen;
