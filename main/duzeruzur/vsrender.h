// The re-projection renderer: one output image of a viewing camera at a
// viewing frame, built from the pixels of a source camera at a source frame
// across the scene's meshes. Through every output pixel it casts the
// viewing ray, takes the first mesh point the ray meets, projects that point
// into the source camera through its lens and resamples the source image
// there. Spline and removal-mesh masks decide which pixels are made; an
// illumination track can scale the colours. Texture mode makes a map of one
// mesh by texture coordinate, UV-map mode writes source positions instead
// of colours.
//
// One DuzeRuzurer per output frame: Setup, RenderFrame, destruction. Setup
// never fails: problems go into `message` and a fallback is used; the run
// decides what a non-empty message means. ShadePixel only reads, so tiles
// and anti-aliasing samples shade on any number of threads at once.
#pragma once

#include <cstdint>
#include <vector>

#include "core/base/str.h"
#include "core/base/tab.h"
#include "core/transform.h"
#include "duzeruzur/settings/vssettings.h"
#include "scene/lens/lenseng.h"

class DuzeRuzurCache;
class ImgBuffer;
class QilI;
class Reader;
namespace scene {
class Spline;
}

// Where the renderer gets a shot's frames and size. The default reads the
// shot's run-time images; tests put their own pictures here.
struct DuzeRuzurImageSource {
  // The frame with one reference for the caller, or null.
  ImgBuffer* (*frame)(QilI* scene, int shot, int frame) = nullptr;
  void (*size)(QilI* scene, int shot, int* width, int* height) = nullptr;
};
void SetDuzeRuzurImageSource(const DuzeRuzurImageSource& source);
void ResetDuzeRuzurImageSource();
// A shot's frame through the current source (one reference), or null.
ImgBuffer* DuzeRuzurShotFrame(QilI* scene, int shot, int frame);
void DuzeRuzurShotSize(QilI* scene, int shot, int* width, int* height);

// The evaluated roto splines of one object at one frame, used as a mask.
struct SplineSet {
  QilI* scene = nullptr;
  int objRow = -1;
  int shotRow = -1;
  int frame = 0;
  int count = 0;
  double shotAspect = 1;
  Tab<int32_t> splineRows;
  Tab<int32_t> ownerRows;
  std::vector<scene::Spline*> outlines;

  // The object's splines (garbage: the shot's garbage splines) that are
  // shown, not ignored and enabled at the frame.
  static void Build(SplineSet* set, QilI* scene, int objRow, int frame, bool garbage);
  static void Free(SplineSet* set);
  // Some outline holds the normalised image point (x, y).
  bool ContainsAny(double x, double y) const;
};

// Whether the enable track (frame in the low 31 bits, state from that frame
// on in the top bit, sorted by frame) is on at the frame.
bool EnabledAt(const int32_t* keys, int count, int frame);

class DuzeRuzurer {
public:
  DuzeRuzurer() = default;
  ~DuzeRuzurer();
  DuzeRuzurer(const DuzeRuzurer&) = delete;
  DuzeRuzurer& operator=(const DuzeRuzurer&) = delete;

  static void Setup(DuzeRuzurer* vs, QilI* scene, const DuzeRuzurSettings& settings, int sourceFrame,
                    int viewFrame, Reader* backgroundReader, int backgroundFirstFrame);
  // The output image, one reference for the caller; vs forgets it.
  static ImgBuffer* RenderFrame(DuzeRuzurer* vs);
  static void RenderTile(DuzeRuzurer* vs, int tile);
  // The sample whose pixel corner is (x, y): R, G, B in the image's float
  // scale, A 0 .. 255; all 0 for no pixel.
  static void ShadePixel(const DuzeRuzurer* vs, float colour[4], double x, double y);
  // ShadePixel up to the source position: true with (px, py) when the
  // colour is to be sampled there (then scaled by illumFactor), false with
  // the colour final.
  static bool SourcePoint(const DuzeRuzurer* vs, float colour[4], double x, double y, double* px, double* py);

  // Resampling of sourceImage at (px, py), pixel centres on whole numbers.
  static void SampleBilinear(const DuzeRuzurer* vs, float colour[4], double px, double py);
  static void SampleLanczos2(const DuzeRuzurer* vs, float colour[4], double px, double py);
  static void SampleLanczos3(const DuzeRuzurer* vs, float colour[4], double px, double py);
  static void SampleMitchell2(const DuzeRuzurer* vs, float colour[4], double px, double py);
  // Bilinear samples of n positions at once into n RGBA quadruples, each
  // the same as SampleBilinear's: for runs of pixels, without a call per
  // sample.
  static void SampleBilinearRow(const DuzeRuzurer* vs, float* colours, const double* px, const double* py, int n);
  static void SampleBilinearRow(const DuzeRuzurer* vs, float* colours, const float* px, const float* py, int n);

  // Takes the caller's reference of the image as the source and copies its
  // pixels into float rows (and its alpha plane) that the filters read
  // without a call per tap.
  static void UseSource(DuzeRuzurer* vs, ImgBuffer* image);

  static void FindEdgePixels(DuzeRuzurer* vs);
  static void AntiAliasEdges(DuzeRuzurer* vs);
  static void AntiAliasPixel(DuzeRuzurer* vs, int column, int row);
  static void CompositeBackground(DuzeRuzurer* vs);

  QilI* scene = nullptr;
  Reader* backgroundReader = nullptr;
  int backgroundFirstFrame = 0;
  Str message;

  int sourceFrame = 0, sourceObjRow = -1, sourceCamRow = -1, sourceShotRow = -1;
  int sourceSize[2] = {0, 0};
  int sourceIsVR = 0, sourceHasAlpha = 0;
  int filter = 0;  // 0 bilinear, 1 Lanczos-2, 2 Lanczos-3, 3 Mitchell-2
  double sourceAspect = 1, sourceFocal = 1;
  SolverLensEng* sourceLens = nullptr;
  Transform sourceProjection{}, sourcePose{}, sourceInvPose{}, sourceWorldToImage{};
  ImgBuffer* sourceImage = nullptr;  // one reference held; null in UV-map mode
  std::vector<float> sourceRGB;      // its pixels as float rows, 3 per pixel
  std::vector<uint8_t> sourceAlpha;  // its alpha plane when sourceHasAlpha

  int viewFrame = 0, viewObjRow = -1, viewCamRow = -1, viewShotRow = -1;
  int outputSize[2] = {0, 0};
  int viewIsVR = 0;
  double viewAspect = 1, viewFocal = 1;
  int edgeAA = 0;
  SolverLensEng* viewLens = nullptr;
  Transform viewPose{}, viewInvPose{};

  float illumFactor = 1;
  int overBackground = 0, textureMode = 0, uvMapMode = 0, clipMap = 0;
  double pullIn = 0, pushOut = 0;
  ImgBuffer* outputImage = nullptr;  // one reference, until RenderFrame hands it over
  int tilesAcross = 0, tilesDown = 0, tileCount = 0;
  int useSourceSplines = 0, useViewSplines = 0, useGarbageSplines = 0, compensateIllum = 0;
  SplineSet* sourceSplines = nullptr;
  SplineSet* viewSplines = nullptr;
  SplineSet* sourceGarbage = nullptr;
  SplineSet* viewGarbage = nullptr;
  Str removalMeshes;
  DuzeRuzurCache* removalCache = nullptr;
  Str ignoreMeshes;
  DuzeRuzurCache* meshCache = nullptr;
  Tab<int64_t> edgePixels;  // row << 32 | column

  // Releases everything held; Setup starts from here.
  void Clear();
};

// The row of the object whose unique id is `id` (rows ascend by id), or -1.
int FindObjectById(QilI* scene, int64_t id);
// The camera that hosts the object: host links followed until a row hosts
// itself. A chain that never closes stops after as many steps as there are
// objects and answers the object itself.
int DuzeRuzurHostCamera(QilI* scene, int objRow);
// sourceIsVR-style test: bit 0 of the shot's 360 mode.
int ShotIsVR(QilI* scene, int shot);
// The camera's pose (solved, else seed; the identity when it has none)
// and its horizontal field of view in radians, at the frame.
Transform CameraPoseAt(QilI* scene, int cam, int frame);
double CameraFovAt(QilI* scene, int cam, int frame);
