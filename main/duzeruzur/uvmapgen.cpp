// Map generation from the preprocessor's warp, and single map files.
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/base/globals.h"
#include "core/base/localefree.h"
#include "core/parallel.h"
#include "duzeruzur/uvmapwrite.h"
#include "image/factory.h"
#include "image/fetchspec.h"
#include "image/imgbuffer.h"
#include "image/writerchoice.h"
#include "prefs/wfprefs.h"
#include "prep/warpmap.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

constexpr int kDefaultSourceWidth = 1920, kDefaultSourceHeight = 1080;
constexpr int kRowsPerQuantum = 4;

int PrefOr(int id, int fallback) { return TheWFPrefs ? TheWFPrefs->GetInt(id) : fallback; }

// Fills a map by blocks of rows: Run sends each pixel through Pixel and stores whole rows. The
// settings are only read while rows are made, and the row buffers are local to the call, so blocks
// running in parallel write nothing but their own rows of the map.
class GenUVMapTask : public ParallelTask {
public:
  void Run(int first, int count, int) override {
    // Only the buffer of the active format gets a size, with four values a pixel for 16 bits and
    // three for float. The other stays empty, so the offset into it below is held at 0.
    std::vector<uint16_t> row16(isFloat ? 0 : 4 * static_cast<size_t>(width));
    std::vector<float> rowF(isFloat ? 3 * static_cast<size_t>(width) : 0);
    std::vector<uint8_t> alphaRow(static_cast<size_t>(width));
    for (int j = first; j < first + count; ++j) {
      for (int i = 0; i < width; ++i) alphaRow[i] = Pixel(i, j, row16.data() + 4 * (isFloat ? 0 : i),
                                                        rowF.data() + 3 * (isFloat ? i : 0));
      if (isFloat)
        map->PutRowFloat(0, j, width, rowF.data());
      else
        map->PutRow16(0, j, width, row16.data());
      if (alphaMode) map->PutAlphaRow(0, j, width, alphaRow.data());
    }
  }

  // One pixel's colour; its alpha byte is the answer.
  uint8_t Pixel(int i, int j, uint16_t* p16, float* pF) const {
    // Pixel centres in -1..1, y growing downwards: with width 4, i = 0 gives -0.75 and i = 3 gives
    // 0.75.
    const double in[2] = {(i + 0.5) * 2 / width - 1, (j + 0.5) * 2 / height - 1};
    double uv[2];
    const bool mapped = points->Map(in, uv) != 0;
    const bool inside = mapped && uv[0] >= -sx && uv[0] <= sx && uv[1] >= -sy && uv[1] <= sy;
    // An unclipped float map keeps every position the warp can map, however far out. A clipped or
    // 16-bit map accepts only positions within the margin that sx and sy allow.
    const bool valid = isFloat && !clip ? mapped : inside;
    if (!valid) {
      if (isFloat)
        pF[0] = pF[1] = pF[2] = static_cast<float>(fill);
      else
        p16[0] = p16[1] = p16[2] = static_cast<uint16_t>(fill * 65535), p16[3] = 0;
      return 0;
    }
    double u = uv[0], v = uv[1];
    const bool outside = std::fabs(u) > 1 || std::fabs(v) > 1;
    // Pulls positions in the margin back to the edge. For 16 bits this also keeps U * 65535 and V
    // * 65535 within the range of uint16_t.
    if (!isFloat || clip) u = std::clamp(u, -1.0, 1.0), v = std::clamp(v, -1.0, 1.0);
    // V counts upwards while v counts downwards: u = -0.5, v = -0.5, a point in the top left
    // quarter, gives U = 0.25, V = 0.75.
    const double U = (u + 1) / 2, V = 1 - (v + 1) / 2;
    if (isFloat) {
      pF[0] = static_cast<float>(U), pF[1] = static_cast<float>(V);
      // In an unclipped map blue marks positions off the addressed image, though alpha still says
      // 255. SampleUVMap therefore takes such a pixel as valid when the map has an alpha plane and
      // as invalid when it has none.
      pF[2] = !clip && outside ? 1.0f : 0.0f;
    } else {
      p16[0] = static_cast<uint16_t>(std::nearbyint(U * 65535));
      p16[1] = static_cast<uint16_t>(std::nearbyint(V * 65535));
      p16[2] = p16[3] = 0;
    }
    return 255;
  }

  const UVMapPoints* points = nullptr;
  int width = 0, height = 0;
  bool isFloat = false;
  int alphaMode = 0;
  double fill = 1;
  bool clip = true;
  double sx = 1, sy = 1;
  ImgBuffer* map = nullptr;
};

// The shot frame's warp, sizes and pixel aspect for a direction.
struct ShotWarp {
  FetchSpec spec;
  WarpMap warp;
  // width x height is the map to make, addrWidth x addrHeight the image its values point into.
  int width = 0, height = 0, addrWidth = 0, addrHeight = 0;
  double pixelAspect = 1;
  int flags = 0;
};

bool PrepareShotWarp(QilI* scene, int shot, int frame, bool redistort, ShotWarp* w) {
  int sw = 0, sh = 0;
  scene->GetShotReaderSize(shot, &sw, &sh);
  const bool reader = sw > 0 && sh > 0;
  // A shot whose reader gives no size still gets a map, laid out as for a 1920 x 1080 source.
  if (!reader) sw = kDefaultSourceWidth, sh = kDefaultSourceHeight;
  FetchSpec::Build(&w->spec, scene, shot, frame, FULL_STAGE);
  const int interlace = scene->GetSafeType(A_SHOT, shot, ShotF::Interlace) == DT_INT
                            ? scene->GetInt(A_SHOT, shot, ShotF::Interlace)
                            : 0;
  w->warp.Setup(w->spec, InterlaceFieldOf(frame, interlace, nullptr), sw, sh, 0);
  if (!w->warp.usable) return false;
  const int ow = static_cast<int>(w->warp.outWidth), oh = static_cast<int>(w->warp.outHeight);
  const int all = MAP_PROJECTIVE | MAP_LENS | MAP_PADDING;
  // The directions swap roles. Redistortion makes a map of the source's size that points into the
  // warp's output; undistortion makes one of the output's size that points into the source, and
  // adds MAP_TO_SOURCE to the flags so that points are mapped the other way.
  if (redistort) {
    w->width = sw, w->height = sh, w->addrWidth = ow, w->addrHeight = oh;
    w->pixelAspect = w->warp.pixelAspect, w->flags = all;
  } else {
    w->width = ow, w->height = oh, w->addrWidth = sw, w->addrHeight = sh;
    w->pixelAspect = w->warp.outPixelAspect, w->flags = all | MAP_TO_SOURCE;
  }
  return w->width > 0 && w->height > 0 && w->addrWidth > 0 && w->addrHeight > 0;
}

ImgBuffer* MakeShotMap(QilI* scene, int shot, int frame, bool redistort, bool isFloat, int alphaMode, bool clip,
                       double* pixelAspect) {
  ShotWarp w;
  if (!PrepareShotWarp(scene, shot, frame, redistort, &w)) return nullptr;
  const double margin = TheWFPrefs ? TheWFPrefs->GetDouble(UVMapPref::Margin) : 0.75;
  ImgBuffer* map = GenerateUVMap(UVMapWarp(w.warp, w.flags), w.width, w.height, w.addrWidth, w.addrHeight,
                                 isFloat, alphaMode, clip, margin);
  // Written only on success, so a caller's preset value survives a failure.
  if (map && pixelAspect) *pixelAspect = w.pixelAspect;
  return map;
}

struct ExtensionRow {
  const char* ext;
  // The mode read from modePref must lie in low..high or fallback replaces it; a compressionPref
  // of 0 means that the type has no such setting.
  int modePref, low, high, fallback, compressionPref;
};
constexpr ExtensionRow kExtensions[] = {
    {"dpx", UVMapPref::DpxMode, 0, 5, 1, 0},
    {"exr", UVMapPref::ExrMode, 3, 5, 4, UVMapPref::ExrCompression},
    {"png", UVMapPref::PngMode, 0, 2, 1, 0},
    {"sgi", UVMapPref::SgiMode, 0, 2, 1, UVMapPref::SgiCompression},
    {"rgb", UVMapPref::SgiMode, 0, 2, 1, UVMapPref::SgiCompression},
    {"tif", UVMapPref::TifMode, 0, 5, 1, UVMapPref::TifCompression},
    {"tiff", UVMapPref::TifMode, 0, 5, 1, UVMapPref::TifCompression},
};

}  // namespace

int UVMapWarp::Map(const double in[2], double out[2]) const { return warp.MapPoint(flags, in, out); }

ImgBuffer* GenerateUVMap(const UVMapPoints& points, int width, int height, int addrWidth, int addrHeight,
                         bool isFloat, int alphaMode, bool clip, double margin) {
  if (width <= 0 || height <= 0 || addrWidth <= 0 || addrHeight <= 0) return nullptr;
  if (!PixelBlockFits(width, height, 3, isFloat ? 4 : 2)) return nullptr;
  ImgBuffer* map = isFloat ? NewGenericFloat(width, height, nullptr, 0, 1) : NewGeneric48(width, height, nullptr, 0);
  if (!map) return nullptr;
  if (alphaMode) map->AllocAlpha(kAlphaPlane);
  // The task sits on the stack and points to the caller's warp, so every row has to be finished
  // before this function returns.
  GenUVMapTask task;
  task.points = &points;
  task.width = width, task.height = height;
  task.isFloat = isFloat;
  task.alphaMode = alphaMode;
  // Mode 2 leaves invalid pixels black, so alpha alone tells them apart. The other modes make them
  // white, whose blue above 0 marks them even without alpha.
  task.fill = alphaMode == 2 ? 0 : 1;
  task.clip = clip;
  // With NaN every comparison in Pixel would fail and reject all positions, and an infinite margin
  // would accept all that map; both count as no margin, as does a negative one.
  if (!std::isfinite(margin) || margin < 0) margin = 0;
  // The margin is in pixels of the addressed image, whose width spans 2 units here: 0.75 on 1920
  // pixels gives sx = 1.00078.
  task.sx = 1 + 2 * margin / addrWidth, task.sy = 1 + 2 * margin / addrHeight;
  task.map = map;
  ParallelPool::Run(ThePool, &task, 0, height, kRowsPerQuantum);
  return map;
}

ImgBuffer* MakeUVMap16(QilI* scene, int shot, int frame, bool redistort, int alphaMode, double* pixelAspect) {
  return MakeShotMap(scene, shot, frame, redistort, false, alphaMode, true, pixelAspect);
}

ImgBuffer* MakeUVMapFloat(QilI* scene, int shot, int frame, bool redistort, int alphaMode, bool clip,
                          double* pixelAspect) {
  return MakeShotMap(scene, shot, frame, redistort, true, alphaMode, clip, pixelAspect);
}

void ChooseUVMapFormat(const char* path, bool clip, UVMapFormat* out) {
  *out = UVMapFormat{};
  out->clip = clip;
  Str ext;
  ext.ExtensionOf(path, 0);
  // An extension found in no row leaves the defaults of UVMapFormat with the caller's clip.
  for (const ExtensionRow& row : kExtensions) {
    if (AsciiCaseCompare(ext.Text(), row.ext) != 0) continue;
    int mode = PrefOr(row.modePref, row.fallback);
    if (mode < row.low || mode > row.high) mode = row.fallback;  // a hand-edited file
    // The mode packs two answers: 0..2 are 16-bit and 3..5 float, and the remainder by 3 is the
    // alpha mode. Mode 5 is thus float with alpha mode 2, and the exr row, limited to 3..5, can
    // only give float.
    out->isFloat = mode >= 3;
    out->alphaMode = mode % 3;
    if (row.compressionPref && TheWFPrefs) TheWFPrefs->GetString(&out->compression, row.compressionPref);
    if (out->compression.IsEmpty()) out->compression = "none";
    // For exr the preference replaces the caller's clip; without preferences the map is clipped.
    if (row.modePref == UVMapPref::ExrMode) out->clip = !PrefOr(UVMapPref::NoClipExr, 0);
    return;
  }
}

bool WriteUVMapFile(QilI* scene, int shot, int frame, const char* path, bool redistort, bool clip) {
  Str ext;
  ext.ExtensionOf(path, 0);
  // Created only to learn whether the extension has a writer, before the work of generating a map
  // is spent.
  BaseMovieOutput* writer = CreateMovieOutput(ext);
  if (!writer) return false;
  delete writer;
  UVMapFormat f;
  ChooseUVMapFormat(path, clip, &f);
  double aspect = 1;
  ImgBuffer* map = f.isFloat ? MakeUVMapFloat(scene, shot, frame, redistort, f.alphaMode, f.clip, &aspect)
                             : MakeUVMap16(scene, shot, frame, redistort, f.alphaMode, &aspect);
  if (!map) return false;
  const int ok = WriteImageFile(path, map, f.compression.Text(), aspect);
  // No reference was taken and the file is already written, so the map is deleted directly.
  delete map;
  return ok != 0;
}

// Puts the suffix between name and extension, keeping the folder: plate.exr with the suffix
// Redistort becomes plateRedistort.exr.
void RedistortPartnerName(const char* path, const char* suffix, Str* out) {
  Str folder, name, ext;
  Str(path).SplitPath(nullptr, &folder, &name, &ext);
  name.Append(suffix);
  out->MakePathStrs(nullptr, &folder, &name, &ext);
}
