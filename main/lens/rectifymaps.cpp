// The undistort and redistort maps of a grid rectification, computed on the
// pool: R = x / width, G = 1 - y / height (G counts from the bottom edge),
// B = 1 outside the target or the calibrated area, optional alpha.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/base/globals.h"
#include "core/parallel.h"
#include "image/factory.h"
#include "image/imgbuffer.h"
#include "image/writerchoice.h"
#include "lens/rectifygrid.h"

namespace {

// Each worker uses its own set, so the tasks take no lock while filling pixels. The CrossCurves
// member is a cache: GridToImage rebuilds a curve only when its grid coordinate or the mesh has
// changed.
struct MapScratch {
  std::vector<float> rgb;
  std::vector<uint8_t> alpha;
  CrossCurves cc;
};

// At least one, because both tasks take threadIndex modulo the number of scratch sets.
int ScratchCount() { return std::max(1, ThePool ? ThePool->threads : 1); }

// One map pixel from a target position (pixels from the target's edges).
void StorePixel(const RectifyOptions& o, float fill, bool mapped, double x, double y, int inside, int w, int h,
                float* rgb, uint8_t* a) {
  if (!mapped) {
    rgb[0] = rgb[1] = rgb[2] = fill;
    *a = 0;
    return;
  }
  // Blue starts from the mesh's verdict alone. With clamp, a position off the target is pinned to
  // the edge and does not raise blue. Without clamp the position is kept, so red and green can
  // leave 0..1, and blue becomes 1.
  float blue = inside ? 0.0f : 1.0f;
  if (o.clamp) {
    x = std::clamp(x, 0.0, static_cast<double>(w));
    y = std::clamp(y, 0.0, static_cast<double>(h));
  } else if (x < 0 || x >= w || y < 0 || y >= h) {
    blue = 1.0f;
  }
  // Position (480, 270) on a 1920x1080 target gives R = 0.25 and G = 1 - 0.25 = 0.75.
  rgb[0] = static_cast<float>(x / w);
  rgb[1] = static_cast<float>(1 - y / h);
  rgb[2] = blue;
  *a = inside ? 255 : 0;
}

// Unmapped pixels are black when the alpha option is 2 and white otherwise.
float FillValue(const RectifyOptions& o) { return o.alpha == 2 ? 0.0f : 1.0f; }

// Fills the undistort map, one output row per work item: output pixel to grid by the linear
// relation from PlanOutput, then grid to source pixel through the mesh.
class RectifyUnMapTask : public ParallelTask {
public:
  RectifyUnMapTask(RectifyGrid* g, ImgBuffer* image) : g(g), image(image), scratch(ScratchCount()) {
    for (MapScratch& s : scratch) {
      s.rgb.resize(3 * static_cast<size_t>(g->outWidth));
      s.alpha.resize(static_cast<size_t>(g->outWidth));
    }
  }
  void Run(int first, int count, int threadIndex) override {
    // Cancellation is looked at once per range, so a range that has started runs to its end.
    if (g->Cancelled() || count < 1) return;
    MapScratch& s = scratch[static_cast<size_t>(threadIndex) % scratch.size()];
    const float fill = FillValue(g->opt);
    for (int y = first; y < first + count; ++y) {
      // The 0.5 samples the pixel's centre. With 0.01 grid units per pixel and -5 at pixel 0, row
      // 0 samples -4.995. The value holds for the whole row, so the cached curve for gy is built
      // once per row and only the one for gx changes per pixel.
      const double gy = (y + 0.5) * g->gridPerPixel[1] + g->gridAtPixel0[1];
      for (int i = 0; i < g->outWidth; ++i) {
        const double gx = (i + 0.5) * g->gridPerPixel[0] + g->gridAtPixel0[0];
        double pix[2];
        int inside = 0;
        const bool ok = g->GridToImage(&s.cc, pix, nullptr, &inside, gx, gy);
        StorePixel(g->opt, fill, ok, pix[0], pix[1], inside, g->sourceWidth, g->sourceHeight, &s.rgb[3 * i],
                   &s.alpha[static_cast<size_t>(i)]);
      }
      image->PutRowFloat(0, y, g->outWidth, s.rgb.data());
      if (g->opt.alpha) image->PutAlphaRow(0, y, g->outWidth, s.alpha.data());
      g->StepProgress(1);
    }
  }

private:
  RectifyGrid* g;
  ImgBuffer* image;
  std::vector<MapScratch> scratch;
};

// Side in pixels of a redistort work item. Pixels of one block also share the starting point of
// their inversion, so a larger block means fewer searches but seeds further from its corners.
constexpr int kBlock = 64;

// Fills the redistort map in square blocks of the source image. The mesh runs from grid to image,
// so each pixel is solved backwards with InvertMesh, which needs a nearby starting point.
class RectifyReMapTask : public ParallelTask {
public:
  // The division rounds up: a source 130 wide gives 129 / 64 + 1 = 3 blocks across.
  RectifyReMapTask(RectifyGrid* g, ImgBuffer* image)
      : g(g), across((g->sourceWidth - 1) / kBlock + 1), image(image), scratch(ScratchCount()) {
    for (MapScratch& s : scratch) {
      s.rgb.resize(3 * kBlock * kBlock);
      s.alpha.resize(kBlock * kBlock);
    }
  }
  void Run(int first, int count, int threadIndex) override {
    MapScratch& s = scratch[static_cast<size_t>(threadIndex) % scratch.size()];
    for (int k = first; k < first + count; ++k) {
      if (g->Cancelled()) return;
      Block(k, &s);
    }
  }

private:
  void Block(int k, MapScratch* s) {
    const int W = g->sourceWidth, H = g->sourceHeight;
    // Blocks are numbered row by row. With 3 across, block 5 is column 2 of row 1 and starts at
    // pixel (128, 64).
    const int x0 = kBlock * (k % across), y0 = kBlock * (k / across);
    // Blocks on the right and bottom edges are cut to the image; in a source 130 wide the third
    // block is 2 pixels wide.
    const int w = std::min(kBlock, W - x0), h = std::min(kBlock, H - y0);
    // The block's middle in the mesh's image units, where x runs from -aspect to aspect and y from
    // -1 to 1.
    const double su = ((x0 + w / 2 + 0.5) * 2 / W - 1) * g->aspect, sv = (y0 + h / 2 + 0.5) * 2 / H - 1;
    double seed[2] = {0, 0}, best = 1e10;
    // The tracked point closest to the block's middle lends its grid position as the seed. All
    // points are scanned, once per block; without points the seed stays at (0, 0).
    for (size_t i = 0; i < g->imagePoints.size() / 2; ++i) {
      const double dx = g->imagePoints[2 * i] - su, dy = g->imagePoints[2 * i + 1] - sv;
      if (dx * dx + dy * dy < best)
        best = dx * dx + dy * dy, seed[0] = g->gridPoints[2 * i], seed[1] = g->gridPoints[2 * i + 1];
    }
    const float fill = FillValue(g->opt);
    for (int y = 0; y < h; ++y) {
      // Rows are kBlock apart in the scratch even when the block is narrower; the writing loop
      // below relies on the same stride.
      float* rgb = &s->rgb[3 * static_cast<size_t>(y) * kBlock];
      uint8_t* a = &s->alpha[static_cast<size_t>(y) * kBlock];
      for (int x = 0; x < w; ++x) {
        const double wu = ((x0 + x + 0.5) * 2 / W - 1) * g->aspect, wv = (y0 + y + 0.5) * 2 / H - 1;
        // Starts again from the block's seed because InvertMesh overwrites gp: a poor result at
        // one pixel is not carried to the next.
        double gp[2] = {seed[0], seed[1]};
        int inside = 0;
        const bool ok = g->InvertMesh(&s->cc, wu, wv, gp, &inside);
        // The linear grid-to-pixel relation from PlanOutput, so that must have succeeded before
        // this task runs.
        const double ox = gp[0] * g->pixelsPerGrid[0] + g->pixelAtGrid0[0];
        const double oy = gp[1] * g->pixelsPerGrid[1] + g->pixelAtGrid0[1];
        StorePixel(g->opt, fill, ok, ox, oy, inside, g->outWidth, g->outHeight, rgb + 3 * x, a + x);
      }
    }
    for (int y = 0; y < h; ++y) {
      image->PutRowFloat(x0, y0 + y, w, &s->rgb[3 * static_cast<size_t>(y) * kBlock]);
      if (g->opt.alpha) image->PutAlphaRow(x0, y0 + y, w, &s->alpha[static_cast<size_t>(y) * kBlock]);
    }
    g->StepProgress(2);
  }

  RectifyGrid* g;
  int across;
  ImgBuffer* image;
  std::vector<MapScratch> scratch;
};

// Lets unique_ptr hand the buffer back through Release instead of delete.
struct Released {
  void operator()(ImgBuffer* b) const {
    if (b) b->Release();
  }
};
using MapImage = std::unique_ptr<ImgBuffer, Released>;

MapImage NewMapImage(int w, int h, const RectifyOptions& o) {
  MapImage image(NewGenericFloat(w, h, nullptr, 0, 1.0f));
  if (image && o.alpha) image->AllocAlpha(1);
  return image;
}

// Writes a finished map unless the run was cancelled; 0 with the message
// when the buffer or the writer failed.
int FinishMap(RectifyGrid* g, ImgBuffer* image, const char* path, const char* what, double pixelAspect,
              std::string* message) {
  // A cancelled run counts as success: nothing is written and the message stays as it was.
  if (g->Cancelled()) return 1;
  char status[64];
  std::snprintf(status, sizeof status, "Writing %s map", what);
  if (g->cancel) g->cancel->SetStatus(status);
  if (!WriteImageFile(path, image, g->opt.compression.c_str(), pixelAspect)) {
    *message = std::string("Could not write ") + (path ? path : "");
    return 0;
  }
  g->Add("Wrote %s map to %s\n", what, path);
  return 1;
}

int NoBuffer(int w, int h, std::string* message) {
  *message = "Could not make a " + std::to_string(w) + "x" + std::to_string(h) + " map image.";
  return 0;
}

}  // namespace

// Called by the workers after each finished row (kind 1) or block (kind 2). The counters are
// shared, so they are updated and copied under the lock, and only the copies are used after it.
void RectifyGrid::StepProgress(int kind) {
  if (!cancel) return;
  int percent, count, all;
  bool show = false;
  {
    std::lock_guard<std::recursive_mutex> hold(progressLock);
    count = ++done;
    all = total;
    percent = total ? count * 100 / total : 100;
    if (percent >= threshold) {
      // Moves the next report to an even percentage at least 2 higher, so the dialog is not called
      // for each row. A jump to 9 with the threshold at 2 gives max(10, 4) = 10.
      int t = std::max(percent + 1, threshold + 2);
      threshold = t + (t & 1);
      show = percent != 0;
    }
  }
  // The dialog is reached through the main thread: never under the lock.
  if (!show) return;
  // The undistort map fills the first half of the bar and the redistort map the second: 40 percent
  // of the latter shows as 70.
  cancel->SetProgress(kind == 1 ? percent / 2 : 50 + percent / 2);
  char text[64];
  std::snprintf(text, sizeof text, kind == 1 ? "Undistort map: %d/%d" : "Redistort map: %d/%d", count, all);
  cancel->SetStatus(text);
}

// The caller owns the returned buffer. After a cancelled run it is still returned, though rows may
// be unfilled, which is why FinishMap checks for cancellation before writing.
ImgBuffer* RectifyGrid::MakeUndistortMap() {
  MapImage image = NewMapImage(outWidth, outHeight, opt);
  if (!image) return nullptr;
  {
    // The counters are reset before the pool starts, since the workers advance them from their
    // first row.
    std::lock_guard<std::recursive_mutex> hold(progressLock);
    threshold = done = 0;
    total = outHeight;
  }
  RectifyUnMapTask task(this, image.get());
  ParallelPool::Run(ThePool && ThePool->threads > 0 ? ThePool : nullptr, &task, 0, outHeight, 4);
  return image.release();
}

ImgBuffer* RectifyGrid::MakeRedistortMap() {
  MapImage image = NewMapImage(sourceWidth, sourceHeight, opt);
  if (!image) return nullptr;
  // Must agree with the count in the task's constructor, which turns a block number back into a
  // column and row.
  const int across = (sourceWidth - 1) / kBlock + 1, down = (sourceHeight - 1) / kBlock + 1;
  {
    std::lock_guard<std::recursive_mutex> hold(progressLock);
    threshold = done = 0;
    total = across * down;
  }
  RectifyReMapTask task(this, image.get());
  ParallelPool::Run(ThePool && ThePool->threads > 0 ? ThePool : nullptr, &task, 0, across * down, 1);
  return image.release();
}

int RectifyGrid::WriteUndistortMap(const char* path, std::string* message) {
  MapImage image(MakeUndistortMap());
  if (!image) return NoBuffer(outWidth, outHeight, message);
  return FinishMap(this, image.get(), path, "undistort", outPixelAspect, message);
}

int RectifyGrid::WriteRedistortMap(const char* path, std::string* message) {
  // A cancelled undistort map leaves nothing to do here.
  if (Cancelled()) return 1;
  MapImage image(MakeRedistortMap());
  if (!image) return NoBuffer(sourceWidth, sourceHeight, message);
  return FinishMap(this, image.get(), path, "redistort", pixelAspect, message);
}
