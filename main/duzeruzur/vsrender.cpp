// The renderer's set-up, tiles and per-pixel shading; the filters, edge
// anti-aliasing and background compositing are in vssample.cpp.
#include "duzeruzur/vsrender.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/base/globals.h"
#include "core/parallel.h"
#include "duzeruzur/vscache.h"
#include "duzeruzur/vsmatteadj.h"
#include "image/factory.h"
#include "image/imgbuffer.h"
#include "roto/spline.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/lights.h"
#include "scene/qili.h"
#include "scene/ruid.h"
#include "scene/shots/shotimages.h"

namespace {

ImgBuffer* ShotFrameOfScene(QilI* scene, int shot, int frame) {
  ShotImages* images = shot >= 0 ? scene->GetShotImages(shot) : nullptr;
  return images ? images->GetFrame(frame, 0) : nullptr;
}

void ShotSizeOfScene(QilI* scene, int shot, int* w, int* h) {
  ShotImages* images = shot >= 0 ? scene->GetShotImages(shot) : nullptr;
  *w = 1920, *h = 1080;  // what an image-less shot shows
  if (images) images->GetSize(w, h);
}

// The renderer's frame and size lookups go through this pair, which SetDuzeRuzurImageSource swaps
// for the whole program. Setup calls both functions, so a replacement has to be in place before it
// runs.
DuzeRuzurImageSource gImages{ShotFrameOfScene, ShotSizeOfScene};

int64_t LongAt(QilI* s, int table, int row, int field) {
  int64_t v = 0;
  s->Get(DT_LONG, &v, sizeof v, table, row, field);
  return v;
}

std::string NameOf(QilI* s, int table, int row, int field) {
  Str name;
  s->GetString(&name, table, row, field);
  return name.Text() ? name.Text() : "";
}

// Camera-to-image projection of focal f and aspect a: x' = f x, y' = -f a y,
// w = -z.
Transform Projection(double f, double aspect) {
  // Points are row vectors, so the rows are the images of the x, y and z axes. The camera looks
  // along -z: a point in front has a positive w, which SourcePoint tests.
  return Transform{{f, 0, 0, 0, -f * aspect, 0, 0, 0, -1, 0, 0, 0}};
}

double FocalOf(QilI* s, int cam, int frame) { return 1 / std::tan(CameraFovAt(s, cam, frame) / 2); }

// The caller owns the result; DuzeRuzurer::Clear deletes both lenses. With no camera the
// parameters stay at their defaults.
SolverLensEng* LensOf(QilI* s, int cam, int frame, double aspect) {
  LensParams lens;
  if (cam >= 0) s->GetObjLens(ObjRef{cam}, frame, &lens);
  auto* eng = new SolverLensEng;
  SolverLensEng::InitPrezeroed(eng, lens, aspect);
  return eng;
}

// One side's object: the row of `id`, or the active object with a message.
int ObjectOrActive(DuzeRuzurer* vs, int64_t id, const char* missing) {
  int row = FindObjectById(vs->scene, id);
  if (row < 0) {
    vs->message.Append(missing);
    row = vs->scene->activeObject.row;
  }
  return row;
}

double Luminance(QilI* s, int light, int frame) {
  double rgb[3];
  GetLightColorAt(s, light, frame, rgb);
  // Green counts twice: (1, 0.5, 0) gives (1 + 1 + 0) / 4 = 0.5.
  return (rgb[0] + 2 * rgb[1] + rgb[2]) * 0.25;
}

// Finds the first shown light with illumination data for the source shot and for the viewing shot,
// then sets illumFactor to a brightness ratio that the shading multiplies into the colour. One
// light can fill both roles when both sides use the same shot, so the two tests are separate.
void SetupIllumination(DuzeRuzurer* vs) {
  QilI* s = vs->scene;
  int source = -1, dest = -1;
  for (int l = 0, n = s->GetSafeCount(A_LIGHT); l < n; ++l) {
    if (!s->GetInt(A_LIGHT, l, LightF::Show)) continue;
    if (s->GetSafeCount(A_LIGHT, l, LightRowF::IllumR) == 0 && s->GetSafeCount(A_LIGHT, l, LightRowF::IllumG) == 0 &&
        s->GetSafeCount(A_LIGHT, l, LightRowF::IllumB) == 0)
      continue;
    const int64_t id = LongAt(s, A_LIGHT, l, LightRowF::IllumShot);
    const int shot = id ? FindRowByRuid(s, id, A_SHOT, ShotF::UniqueId) : -1;
    if (shot < 0) continue;
    if (shot == vs->sourceShotRow) {
      if (source < 0)
        source = l;
      else
        vs->message.Append("Duplicate illuminated lights on source. First used.\n");
    }
    if (shot == vs->viewShotRow) {
      if (dest < 0)
        dest = l;
      else
        vs->message.Append("Duplicate illuminated lights on destination. First used.\n");
    }
  }
  double num = 1, den = 1;
  // With both lights the factor is destination over source: 0.25 against 0.5 halves the colour.
  // With one light, that light's own brightness at frame 0 stands in for the other side.
  if (source >= 0 && dest >= 0) {
    num = Luminance(s, dest, vs->viewFrame), den = Luminance(s, source, vs->sourceFrame);
  } else if (source >= 0) {
    num = Luminance(s, source, 0), den = Luminance(s, source, vs->sourceFrame);
  } else if (dest >= 0) {
    num = Luminance(s, dest, vs->viewFrame), den = Luminance(s, dest, 0);
  }
  double factor = 1;
  // A zero brightness counts as 1, which avoids a division by zero or a black picture.
  if (num != 0) factor *= num;
  if (den != 0) factor /= den;
  vs->illumFactor = static_cast<float>(factor);
}

DuzeRuzurCache* NewViewCache(DuzeRuzurer* vs, bool texture) {
  if (texture) return new LinearDuzeRuzurCache(vs->scene, vs->viewFrame, vs->viewPose, 0, 1);
  if (vs->viewIsVR) return new VRDuzeRuzurCache(vs->scene, vs->viewFrame, vs->viewPose);
  // 2 * atan(1 / focal) undoes FocalOf and gives the field of view back.
  return new LinearDuzeRuzurCache(vs->scene, vs->viewFrame, vs->viewPose, 2 * std::atan(1 / vs->viewFocal),
                                  vs->viewAspect);
}

class DuzeRuzurerTiles : public ParallelTask {
public:
  explicit DuzeRuzurerTiles(DuzeRuzurer* vs) : vs(vs) {}
  void Run(int first, int count, int) override {
    for (int t = first; t < first + count; ++t) DuzeRuzurer::RenderTile(vs, t);
  }
  DuzeRuzurer* vs;
};

}  // namespace

void SetDuzeRuzurImageSource(const DuzeRuzurImageSource& source) { gImages = source; }
void ResetDuzeRuzurImageSource() { gImages = DuzeRuzurImageSource{ShotFrameOfScene, ShotSizeOfScene}; }

ImgBuffer* DuzeRuzurShotFrame(QilI* scene, int shot, int frame) {
  return shot >= 0 ? gImages.frame(scene, shot, frame) : nullptr;
}

Transform CameraPoseAt(QilI* s, int cam, int frame) {
  OldTransformKey key{};
  key.xform = Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  if (cam >= 0) s->GetObjPose(ObjRef{cam}, frame, &key, kPathSolvedElseSeed);
  return key.xform;
}

double CameraFovAt(QilI* s, int cam, int frame) {
  double fov = M_PI / 2;  // no camera at all: a plain 90 degrees
  if (cam >= 0) s->GetObjFOV(ObjRef{cam}, frame, &fov);
  return fov;
}

void DuzeRuzurShotSize(QilI* scene, int shot, int* w, int* h) { gImages.size(scene, shot, w, h); }

int FindObjectById(QilI* scene, int64_t id) { return FindRowByRuid(scene, id, A_OBJ, ObjF::UniqueId); }

int DuzeRuzurHostCamera(QilI* scene, int objRow) {
  const int n = scene->GetSafeCount(A_OBJ);
  if (objRow < 0 || objRow >= n) return objRow;
  int row = objRow;
  // Moves from host to host until a row names itself: if row 3 has host 1 and row 1 has host 1,
  // the answer is 1. A chain without a repeat has at most n rows, so the step limit cuts off a
  // cycle. A broken chain gives back the row asked for.
  for (int steps = 0; steps <= n; ++steps) {
    const int host = scene->GetInt(A_OBJ, row, ObjF::Host);
    if (host == row) return row;
    if (host < 0 || host >= n) return objRow;
    row = host;
  }
  return objRow;  // a cycle: no camera closes it
}

int ShotIsVR(QilI* scene, int shot) { return shot >= 0 ? scene->GetInt(A_SHOT, shot, ShotF::VrMode) & 1 : 0; }

// Keys must be sorted by frame; the low 31 bits hold the frame and the top bit the on state, which
// lasts until the next key. With on at 10 and off at 20, frame 15 is on, frame 20 is off, and
// frame 5 is off because no key comes before it.
bool EnabledAt(const int32_t* keys, int count, int frame) {
  int lo = -1, hi = count;  // last key whose frame <= frame
  while (hi - lo > 1) {
    const int mid = (lo + hi) >> 1;
    if ((keys[mid] & 0x7fffffff) <= frame)
      lo = mid;
    else
      hi = mid;
  }
  return lo >= 0 && (static_cast<uint32_t>(keys[lo]) & 0x80000000u) != 0;
}

// Collects the shot's shown splines that are enabled at this frame and makes an outline of each.
// The set must be empty beforehand, because rows are appended. An object without a shot adds
// nothing.
void SplineSet::Build(SplineSet* set, QilI* s, int objRow, int frame, bool garbage) {
  set->scene = s;
  set->objRow = objRow;
  set->frame = frame;
  set->shotRow = objRow >= 0 ? s->GetInt(A_OBJ, objRow, ObjF::Shot) : -1;
  set->shotAspect = set->shotRow >= 0 ? s->GetDouble(A_SHOT, set->shotRow, ShotF::ImageAspect) : 1;
  if (set->shotRow < 0) return;
  for (int i = 0, n = s->GetSafeCount(A_SHOT, set->shotRow, ShotF::Splines); i < n; ++i) {
    const int r = s->GetInt(A_SHOT, set->shotRow, ShotF::Splines, i);
    if (r < 0 || r >= s->GetSafeCount(A_SPLINE)) continue;
    const int owner = s->GetInt(A_SPLINE, r, SplF::Object);
    // Garbage splines are those without an owning object; the normal set takes the splines owned
    // by objRow.
    if (garbage ? owner >= 0 : owner != objRow) continue;
    if (!s->GetInt(A_SPLINE, r, SplF::Show) || s->GetInt(A_SPLINE, r, SplF::Ignored)) continue;
    const int keys = s->GetSafeCount(A_SPLINE, r, SplF::Enables);
    std::vector<int32_t> track(keys);
    for (int k = 0; k < keys; ++k) s->Get(DT_ENABLE, &track[k], sizeof(int32_t), A_SPLINE, r, SplF::Enables, k);
    if (!EnabledAt(track.data(), keys, frame)) continue;
    set->splineRows.Add(r);
    set->ownerRows.Add(owner);
    set->outlines.push_back(new scene::Spline(s, r, frame, 0.001));
  }
  set->count = static_cast<int>(set->outlines.size());
}

void SplineSet::Free(SplineSet* set) {
  for (scene::Spline* o : set->outlines) delete o;
  set->outlines.clear();
  set->splineRows.Clear();
  set->ownerRows.Clear();
  set->count = 0;
}

// x and y are image positions from -1 to 1. The outlines have x scaled by the image aspect, so
// with aspect 1.5, x = 0.5 is tested at 0.75.
bool SplineSet::ContainsAny(double x, double y) const {
  for (int i = count - 1; i >= 0; --i)
    if (outlines[i]->Contains(x * shotAspect, y)) return true;
  return false;
}

DuzeRuzurer::~DuzeRuzurer() { Clear(); }

// Leaves the pointers null and the lists empty, so it can run repeatedly: Setup calls it on a used
// object and the destructor calls it again.
void DuzeRuzurer::Clear() {
  if (sourceImage) sourceImage->Release();
  sourceImage = nullptr;
  sourceRGB.clear();
  sourceAlpha.clear();
  // Null once RenderFrame has handed the image out, so the caller's reference is left alone.
  if (outputImage) outputImage->Release();
  outputImage = nullptr;
  delete sourceLens;
  delete viewLens;
  sourceLens = viewLens = nullptr;
  for (SplineSet** set : {&sourceSplines, &viewSplines, &sourceGarbage, &viewGarbage}) {
    if (*set) SplineSet::Free(*set);
    delete *set;
    *set = nullptr;
  }
  delete meshCache;
  delete removalCache;
  meshCache = removalCache = nullptr;
  edgePixels.Clear();
  message.Set("");
  removalMeshes.Set("");
  ignoreMeshes.Set("");
}

// Turns the settings into what RenderFrame needs: rows, lenses, poses, the output image, spline
// sets and mesh caches. The order matters: sizes and aspects feed the lenses and projection, the
// viewing values feed the caches, and the source image decides the output's depth. Run it before
// each RenderFrame, which gives away the output image.
void DuzeRuzurer::Setup(DuzeRuzurer* vs, QilI* s, const DuzeRuzurSettings& st, int srcFrame, int dstFrame,
                        Reader* background, int backgroundFirst) {
  vs->Clear();
  vs->scene = s;
  vs->backgroundReader = background;
  vs->backgroundFirstFrame = backgroundFirst;
  vs->filter = st.interp;
  vs->edgeAA = std::clamp(st.edgeAA, 0, 3);
  vs->clipMap = st.clipMap;
  vs->pullIn = st.pullIn;
  vs->pushOut = st.pushOut;
  vs->useSourceSplines = st.useSourceSplines;
  vs->useViewSplines = st.useViewSplines;
  vs->useGarbageSplines = st.useGarbageSplines;
  vs->compensateIllum = st.compensateIllum;
  vs->removalMeshes.Set(st.removalMeshes.Text() ? st.removalMeshes.Text() : "");
  vs->ignoreMeshes.Set(st.ignoreMeshes.Text() ? st.ignoreMeshes.Text() : "");
  vs->overBackground = st.outMode == 1;
  vs->textureMode = st.outMode == 2;
  vs->uvMapMode = st.outMode == 3;
  vs->sourceFrame = srcFrame;
  vs->viewFrame = dstFrame;

  // Source side.
  vs->sourceObjRow = ObjectOrActive(vs, st.sourceId, "Source shot/camera doesn't exist, using current.\n");
  // An object can ride on another's camera; pose, lens and shot come from the host, while splines
  // are looked up under the object itself.
  vs->sourceCamRow = DuzeRuzurHostCamera(s, vs->sourceObjRow);
  vs->sourceShotRow = vs->sourceCamRow >= 0 ? s->GetInt(A_OBJ, vs->sourceCamRow, ObjF::Shot) : -1;
  vs->sourceIsVR = ShotIsVR(s, vs->sourceShotRow);
  gImages.size(s, vs->sourceShotRow, &vs->sourceSize[0], &vs->sourceSize[1]);
  vs->sourceAspect = vs->sourceShotRow >= 0 ? s->GetDouble(A_SHOT, vs->sourceShotRow, ShotF::ImageAspect) : 1;
  vs->sourceFocal = FocalOf(s, vs->sourceCamRow, srcFrame);
  vs->sourceProjection = Projection(vs->sourceFocal, vs->sourceAspect);
  vs->sourceLens = LensOf(s, vs->sourceCamRow, srcFrame, vs->sourceAspect);
  vs->sourcePose = CameraPoseAt(s, vs->sourceCamRow, srcFrame);
  XformInvert(&vs->sourceInvPose, &vs->sourcePose);
  // With row vectors the left factor applies first: world to camera, then camera to image. A VR
  // source stays in camera space, since SourcePoint turns that direction into angles.
  if (vs->sourceIsVR)
    vs->sourceWorldToImage = vs->sourceInvPose;
  else
    XformMul(&vs->sourceWorldToImage, &vs->sourceInvPose, &vs->sourceProjection);

  // Viewing side.
  vs->viewObjRow = ObjectOrActive(vs, st.viewId, "Viewing shot/camera doesn't exist, using current.\n");
  vs->viewCamRow = DuzeRuzurHostCamera(s, vs->viewObjRow);
  vs->viewShotRow = vs->viewCamRow >= 0 ? s->GetInt(A_OBJ, vs->viewCamRow, ObjF::Shot) : -1;
  vs->viewIsVR = ShotIsVR(s, vs->viewShotRow);
  if (vs->textureMode) {
    vs->outputSize[0] = st.texWidth, vs->outputSize[1] = st.texHeight;
    vs->viewAspect = static_cast<double>(st.texWidth) / st.texHeight;
  } else {
    gImages.size(s, vs->viewShotRow, &vs->outputSize[0], &vs->outputSize[1]);
    vs->viewAspect = vs->viewShotRow >= 0 ? s->GetDouble(A_SHOT, vs->viewShotRow, ShotF::ImageAspect) : 1;
  }
  vs->viewFocal = FocalOf(s, vs->viewCamRow, dstFrame);
  vs->viewLens = LensOf(s, vs->viewCamRow, dstFrame, vs->viewAspect);
  vs->viewPose = CameraPoseAt(s, vs->viewCamRow, dstFrame);
  XformInvert(&vs->viewInvPose, &vs->viewPose);

  const int w = vs->outputSize[0], h = vs->outputSize[1];
  // RenderTile's row buffers hold 32 pixels, so the tile size here and there must agree.
  vs->tilesAcross = (w + 31) / 32;
  vs->tilesDown = (h + 31) / 32;
  vs->tileCount = vs->tilesAcross * vs->tilesDown;

  // A UV map holds coordinates rather than colours, so no source picture is loaded and the output
  // is float.
  if (vs->uvMapMode) {
    vs->sourceHasAlpha = 0;
    vs->outputImage = NewGenericFloat(w, h, nullptr, 0, 1.0f);
  } else {
    UseSource(vs, DuzeRuzurShotFrame(s, vs->sourceShotRow, srcFrame));
    ImgBuffer* src = vs->sourceImage;
    const int kind = src ? src->FloatKind() : 0;
    vs->outputImage = kind == 1   ? NewImgBuffer(w, h, kDepthHalf, -1)
                      : kind == 2 ? NewGenericFloat(w, h, nullptr, 0, 1.0f)
                      : src && src->Is16Bit() ? NewGeneric48(w, h, nullptr, 0)
                                              : NewGeneric24(w, h, nullptr, 0);
  }
  vs->outputImage->AllocAlpha(1);
  // This reference passes to the caller in RenderFrame, or is dropped by Clear.
  vs->outputImage->AddRef();

  auto build = [&](int obj, int frame, bool garbage) {
    auto* set = new SplineSet;
    SplineSet::Build(set, s, obj, frame, garbage);
    return set;
  };
  if (vs->useSourceSplines) vs->sourceSplines = build(vs->sourceObjRow, srcFrame, false);
  if (vs->useViewSplines) vs->viewSplines = build(vs->viewObjRow, dstFrame, false);
  if (vs->useGarbageSplines) {
    vs->sourceGarbage = build(vs->sourceObjRow, srcFrame, true);
    vs->viewGarbage = build(vs->viewObjRow, dstFrame, true);
  }

  Tab<int32_t> mainList, removalList;
  for (int m = 0, n = s->GetSafeCount(A_MESH); m < n; ++m) {
    if (!s->GetInt(A_MESH, m, MeshF::Show)) continue;
    const std::string name = NameOf(s, A_MESH, m, MeshF::Name);
    // The ignore list is tested first, so a mesh named in both lists is left out of both caches.
    if (MeshNameInList(name.c_str(), vs->ignoreMeshes.Text())) continue;
    if (MeshNameInList(name.c_str(), vs->removalMeshes.Text()))
      removalList.Add(m);
    else
      mainList.Add(m);
  }
  if (vs->textureMode) {
    if (mainList.Count() != 1)
      vs->message.Append("Must be exactly one mesh for texture map output.");
    else if (s->GetSafeCount(A_MESH, mainList[0], MeshF::TexCoords) == 0)
      vs->message.Append("Mesh does not have required texture coordinates.");
  }
  if (removalList.Count() > 0 && !vs->textureMode) {
    vs->removalCache = NewViewCache(vs, false);
    vs->removalCache->Build(removalList);
  }
  vs->meshCache = NewViewCache(vs, vs->textureMode != 0);
  vs->meshCache->Build(mainList);

  vs->illumFactor = 1;
  if (vs->compensateIllum) SetupIllumination(vs);
}

// Shades the tiles, then finishes the picture in a fixed order: edge pixels are found on the
// completed image, the matte adjustment works on anti-aliased edges, and compositing comes last so
// that it sees the final alpha. The caller receives the reference and must release it.
ImgBuffer* DuzeRuzurer::RenderFrame(DuzeRuzurer* vs) {
  if (ThePool && ThePool->threads > 0 && !vs->meshCache->RenderSerially()) {
    DuzeRuzurerTiles task(vs);
    ParallelPool::Run(ThePool, &task, 0, vs->tileCount, 1);
  } else {
    for (int t = 0; t < vs->tileCount; ++t) RenderTile(vs, t);
  }
  if (vs->edgeAA || vs->pullIn != 0 || vs->pushOut != 0) {
    FindEdgePixels(vs);
    if (vs->edgeAA) AntiAliasEdges(vs);
  }
  if (vs->pullIn != 0 || vs->pushOut != 0) AdjustMatte(vs->outputImage, vs->edgePixels, vs->pullIn, vs->pushOut);
  if (vs->overBackground) CompositeBackground(vs);
  ImgBuffer* out = vs->outputImage;
  vs->outputImage = nullptr;
  return out;
}

// With 4 tiles across, tile 5 starts at (32, 32). Tiles share vs but write separate pixels, so
// they can run in parallel.
void DuzeRuzurer::RenderTile(DuzeRuzurer* vs, int t) {
  const int w = vs->outputSize[0], h = vs->outputSize[1];
  const int x0 = 32 * (t % vs->tilesAcross), y0 = 32 * (t / vs->tilesAcross);
  const int x1 = std::min(x0 + 32, w), y1 = std::min(y0 + 32, h);
  const bool rows = vs->filter != 1 && vs->filter != 2 && vs->filter != 3;
  for (int y = y0; y < y1; ++y) {
    float c[4 * 32];
    if (rows) {
      // Bilinear samples a tile row's source positions in one call.
      double px[32], py[32];
      // Pixels without a source point leave gaps, so at maps sample i back to its pixel; the
      // skipped pixels keep the values SourcePoint wrote into c.
      int at[32], m = 0;
      for (int x = x0; x < x1; ++x)
        if (SourcePoint(vs, c + 4 * (x - x0), x, y, &px[m], &py[m])) at[m++] = x - x0;
      float s[4 * 32];
      SampleBilinearRow(vs, s, px, py, m);
      for (int i = 0; i < m; ++i) {
        float* o = c + 4 * at[i];
        for (int k = 0; k < 3; ++k) o[k] = s[4 * i + k] * vs->illumFactor;
        o[3] = s[4 * i + 3];
      }
    } else {
      for (int x = x0; x < x1; ++x) ShadePixel(vs, c + 4 * (x - x0), x, y);
    }
    // The tile row goes out in one colour row and one alpha row.
    float rgb[3 * 32];
    uint8_t alpha[32];
    for (int i = 0; i < x1 - x0; ++i) {
      const float* o = c + 4 * i;
      rgb[3 * i] = o[0], rgb[3 * i + 1] = o[1], rgb[3 * i + 2] = o[2];
      // Lanczos and Mitchell weights can be negative, so a sample may overshoot the range; alpha
      // is clamped before the narrowing cast.
      alpha[i] = static_cast<uint8_t>(std::clamp(std::lround(o[3]), 0L, 255L));
    }
    vs->outputImage->PutRowFloat(x0, y, x1 - x0, rgb);
    vs->outputImage->PutAlphaRow(x0, y, x1 - x0, alpha);
  }
}

// x and y are doubles, so a position inside a pixel can be shaded too. When SourcePoint returns
// false, colour already holds its final value and the illumination factor must not touch it: in UV
// map mode it holds coordinates.
void DuzeRuzurer::ShadePixel(const DuzeRuzurer* vs, float colour[4], double x, double y) {
  double px, py;
  if (!SourcePoint(vs, colour, x, y, &px, &py)) return;
  switch (vs->filter) {
    case 1: SampleLanczos2(vs, colour, px, py); break;
    case 2: SampleLanczos3(vs, colour, px, py); break;
    case 3: SampleMitchell2(vs, colour, px, py); break;
    default: SampleBilinear(vs, colour, px, py); break;
  }
  for (int k = 0; k < 3; ++k) colour[k] *= vs->illumFactor;
}

// Traces an output position back to the source: viewing ray, mesh hit, world, source image. True
// means *spx and *spy hold source pixel coordinates to sample. False means colour is final: zeros
// where nothing is hit or a mask excludes the point, or else the UV value.
bool DuzeRuzurer::SourcePoint(const DuzeRuzurer* vs, float colour[4], double x, double y, double* spx,
                              double* spy) {
  colour[0] = colour[1] = colour[2] = colour[3] = 0;
  // Adding 0.5 aims at the pixel centre. At width 1920, x = 959.5 gives 0; the last step undoes
  // this and turns 0 back into 959.5 for a source of that width.
  const double nx = 2 * (x + 0.5) / vs->outputSize[0] - 1, ny = 2 * (y + 0.5) / vs->outputSize[1] - 1;
  double P[3];
  int32_t meshRow = -1;
  if (vs->textureMode) {
    // Texture v grows upwards while rows grow downwards, hence the flipped y.
    const double q[3] = {0.5 * nx + 0.5, 0.5 - 0.5 * ny, 0};
    if (!vs->meshCache->Lookup(q, P, &meshRow)) return false;
  } else {
    double d[3], m[2];
    if (vs->viewIsVR) {
      // The image spans 360 degrees across and 180 down. Its centre looks along (0, 0, -1) and its
      // top row nearly along +y.
      const double lon = M_PI * nx, lat = M_PI / 2 * ny;
      d[0] = std::cos(lat) * std::sin(lon), d[1] = -std::sin(lat), d[2] = -std::cos(lat) * std::cos(lon);
      m[0] = nx, m[1] = ny;
    } else {
      double u[2] = {nx, ny};
      if (!vs->viewLens->identity) vs->viewLens->Undistort(nullptr, nx, ny, vs->viewFocal, u);
      // Inverts Projection: dividing by the focal (and the aspect) gives the ray's slopes at z =
      // -1, which are then scaled to unit length.
      const double gx = u[0] / vs->viewFocal, gy = -u[1] / (vs->viewFocal * vs->viewAspect);
      const double len = std::sqrt(gx * gx + gy * gy + 1);
      d[0] = gx / len, d[1] = gy / len, d[2] = -1 / len;
      m[0] = u[0], m[1] = u[1];
    }
    double scratch[3];
    // With viewing splines, a pixel passes if it lies in a spline or its ray hits a removal mesh;
    // without splines, an existing removal cache must be hit. With neither, the whole view passes.
    if (vs->viewSplines) {
      if (!vs->viewSplines->ContainsAny(m[0], m[1]) &&
          !(vs->removalCache && vs->removalCache->Lookup(d, scratch, nullptr)))
        return false;
    } else if (vs->removalCache && !vs->removalCache->Lookup(d, scratch, nullptr)) {
      return false;
    }
    if (vs->viewGarbage && vs->viewGarbage->ContainsAny(m[0], m[1])) return false;
    if (!vs->meshCache->Lookup(d, P, &meshRow)) return false;
  }
  const Transform& vp = vs->viewPose;
  double W[3];
  for (int k = 0; k < 3; ++k) W[k] = P[0] * vp.m[k] + P[1] * vp.m[3 + k] + P[2] * vp.m[6 + k] + vp.m[9 + k];
  const Transform& wi = vs->sourceWorldToImage;
  double q[3];
  for (int k = 0; k < 3; ++k) q[k] = W[0] * wi.m[k] + W[1] * wi.m[3 + k] + W[2] * wi.m[6 + k] + wi.m[9 + k];
  double s[2];
  if (vs->sourceIsVR) {
    const double lon = std::atan2(q[0], -q[2]), lat = std::atan2(q[1], std::sqrt(q[0] * q[0] + q[2] * q[2]));
    s[0] = lon / M_PI, s[1] = -2 * lat / M_PI;
  } else {
    // q[2] is the depth in front of the source camera. Dividing by a negative one would mirror a
    // point behind it into the picture.
    if (q[2] < 0) return false;
    const double f = q[2] == 0 ? 0 : 1 / q[2];
    s[0] = q[0] * f, s[1] = q[1] * f;
    if (!vs->sourceLens->identity) {
      int valid = 1;
      double out[2];
      // Source positions are wanted in the picture as shot, so the lens distortion is put back in;
      // a point the lens reports as invalid is dropped.
      vs->sourceLens->Distort(&valid, s[0], s[1], vs->sourceFocal, out);
      if (!valid) return false;
      s[0] = out[0], s[1] = out[1];
    }
  }
  if (vs->sourceSplines && !vs->sourceSplines->ContainsAny(s[0], s[1])) return false;
  if (vs->sourceGarbage && vs->sourceGarbage->ContainsAny(s[0], s[1])) return false;
  // Stores the position as 0 to 1, the second value counted from the bottom: s = (0.5, -0.5) gives
  // (0.75, 0.75). Without clipMap, values can leave that range. Returns false because there is no
  // picture to sample.
  if (vs->uvMapMode) {
    double mx = s[0], my = s[1];
    if (vs->clipMap) mx = std::clamp(mx, -1.0, 1.0), my = std::clamp(my, -1.0, 1.0);
    colour[0] = static_cast<float>((mx + 1) / 2);
    colour[1] = static_cast<float>(1 - (my + 1) / 2);
    colour[2] = 0;
    colour[3] = 255;
    return false;
  }
  if (!vs->sourceImage) return false;
  *spx = (s[0] + 1) / 2 * vs->sourceSize[0] - 0.5, *spy = (s[1] + 1) / 2 * vs->sourceSize[1] - 0.5;
  return true;
}
