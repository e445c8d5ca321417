/*
 * Builds float images whose pixels hold positions in another image, and saves them on request.
 * LensMapTask walks the rows on the pool's threads and leaves the mapping to its subclasses: the
 * forward ones start from a shot pixel and use ImageToRay, the backward ones start from the other
 * image and go through RayToImage or RayLineToImage. The Make functions choose the subclass by
 * direction, and the Save functions pass the result to Finish, which writes the file and updates
 * the cache. The threads share the solver for reading and each works on rows of its own.
 */
#include "lens/lenssolvermaps.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/base/globals.h"
#include "core/parallel.h"
#include "image/factory.h"
#include "image/imgbuffer.h"
#include "image/writerchoice.h"
#include "lens/calimapcache.h"
#include "lens/lensmaprow.h"
#include "lens/lenssolver.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Gives back a reference instead of deleting, as the buffer is reference counted.
struct Released {
  void operator()(ImgBuffer* b) const {
    if (b) b->Release();
  }
};
using MapImage = std::unique_ptr<ImgBuffer, Released>;

// One thread's scratch: rgb and alpha serve images that cannot be filled in place, while u, v and
// in are used only by LinBackward.
struct Row {
  std::vector<float> rgb;
  std::vector<uint8_t> alpha;
  // The row forms' targets and domain flags.
  std::vector<double> u, v;
  std::vector<uint8_t> in;
};

// One kind of map: the target of a normalised point g, false when invalid.
class LensMapTask : public ParallelTask {
public:
  LensMapTask(const QmLensSolver& s, ImgBuffer* image, int W, int H)
      : s(s), W(W), H(H), image(image), rows(std::max(1, ThePool ? ThePool->threads : 1)) {
    for (Row& r : rows) r.rgb.resize(3 * static_cast<size_t>(W)), r.alpha.resize(static_cast<size_t>(W));
    // A float RGB block with an alpha plane is filled in place.
    ImgLayout layout = {};
    void* pix = nullptr;
    // alphaRowBytes must equal W because Run finds an alpha row at y * W; the colour rows may be
    // padded, as they are stepped by rowBytes.
    if (image->GetLayout(&layout, &pix, &alphaPlane) && pix && alphaPlane && layout.depth == kDepthFloat &&
        layout.channels == 3 && layout.width == W && layout.height == H && layout.alphaRowBytes == W) {
      direct = 1;
      pixels = static_cast<uint8_t*>(pix);
      rowBytes = static_cast<size_t>(layout.rowBytes);
    }
  }
  void Run(int first, int count, int threadIndex) override {
    // There is at least one Row, so the remainder is defined. Threads running together need
    // different remainders, or they would share scratch.
    Row& r = rows[static_cast<size_t>(threadIndex) % rows.size()];
    for (int y = first; y < first + count; ++y) {
      if (direct) {
        FillRow(y, reinterpret_cast<float*>(pixels + static_cast<size_t>(y) * rowBytes),
                alphaPlane + static_cast<size_t>(y) * static_cast<size_t>(W), r);
        continue;
      }
      FillRow(y, r.rgb.data(), r.alpha.data(), r);
      image->PutRowFloat(0, y, W, r.rgb.data());
      image->PutAlphaRow(0, y, W, r.alpha.data());
    }
  }

protected:
  // Row y into rgb and alpha (r is the thread's scratch), one pixel at a time.
  virtual void FillRow(int y, float* rgb, uint8_t* alpha, Row& r) {
    // Positions are taken at pixel centres: a width of 4 gives -0.75, -0.25, 0.25 and 0.75.
    const double gv = 2.0 * (y + 0.5) / H - 1.0;
    for (int x = 0; x < W; ++x) {
      const double g[2] = {2.0 * (x + 0.5) / W - 1.0, gv};
      double t[2];
      float* px = rgb + 3 * static_cast<size_t>(x);
      // The order matters: t may be unset when Target fails, so Shown must not look at it then.
      if (!(Target(g, t) && Shown(t))) {
        Invalid(px, &alpha[x]);
        continue;
      }
      Store(t, px);
      alpha[x] = 255;
    }
  }
  // Without overrangeOK a target outside -1 .. 1 is invalid, and so is a NaN, which fails both
  // comparisons.
  bool Shown(const double t[2]) const {
    return s.overrangeOK || (std::fabs(t[0]) <= 1.0 && std::fabs(t[1]) <= 1.0);
  }
  static void Invalid(float* px, uint8_t* alpha) {
    px[0] = px[1] = px[2] = 1.0f;
    *alpha = 0;
  }
  virtual bool Target(const double g[2], double t[2]) const = 0;
  // Takes -1 .. 1 to 0 .. 1 and turns green over, since t[1] grows downwards: t = (0.5, -0.5)
  // gives 0.75, 0.75.
  virtual void Store(const double t[2], float* px) const {
    px[0] = static_cast<float>(0.5 + 0.5 * t[0]);
    px[1] = static_cast<float>(0.5 - 0.5 * t[1]);
    px[2] = 0.0f;
  }
  const QmLensSolver& s;
  int W, H;

private:
  // Not owned: the Make function holds the reference for as long as the task runs.
  ImgBuffer* image;
  std::vector<Row> rows;
  int direct = 0;
  uint8_t* pixels = nullptr;
  uint8_t* alphaPlane = nullptr;
  size_t rowBytes = 0;
};

// Takes a ray of any length, as only ratios of its parts count. Straight up gives e[1] = -1, the
// top edge.
void Equirect(const double v[3], double e[2]) {
  const double lon = std::atan2(v[0], -v[2]);
  const double lat = std::atan2(v[1], std::sqrt(v[0] * v[0] + v[2] * v[2]));
  e[0] = lon / kPi;
  e[1] = -2.0 * lat / kPi;
}

class VRForward : public LensMapTask {
  using LensMapTask::LensMapTask;
  bool Target(const double g[2], double t[2]) const override {
    double v[3];
    if (!s.ImageToRay(g, v)) return false;
    Equirect(v, t);
    return true;
  }
};

// The inverse of Equirect, then the lens: g = (0.5, 0) is longitude pi / 2 and so the ray (1, 0,
// 0).
class VRBackward : public LensMapTask {
  using LensMapTask::LensMapTask;
  bool Target(const double g[2], double t[2]) const override {
    const double lon = g[0] * kPi, b = g[1] * kPi * 0.5;
    const double v[3] = {std::cos(b) * std::sin(lon), -std::sin(b), -std::cos(b) * std::cos(lon)};
    int in = 0;
    // Both the answer and the flag are needed: a point may be computed for a ray that is outside
    // the lens's domain.
    return s.RayToImage(v, t, &in) && in;
  }
};

// w and h are the size of the image the map points into, handed to LinMapPixel; W and H remain the
// size of the map itself.
class LinTask : public LensMapTask {
public:
  LinTask(const QmLensSolver& s, ImgBuffer* image, int W, int H, int outW, int outH)
      : LensMapTask(s, image, W, H), w(outW), h(outH) {}

protected:
  void Store(const double t[2], float* px) const override {
    LinMapPixel(t[0], t[1], w, h, px);
  }
  double w, h;
};

class LinForward : public LinTask {
  using LinTask::LinTask;
  bool Target(const double g[2], double t[2]) const override {
    double v[3];
    // A ray away from the output camera has no place in its view.
    if (!s.ImageToRay(g, v) || !(v[2] < 0.0)) return false;
    // outFocal scales the slope to half widths, and outaspect then takes y to half heights, with
    // the sign turned as image y runs downwards.
    t[0] = s.outFocal * v[0] / -v[2];
    t[1] = -s.outaspect * s.outFocal * v[1] / -v[2];
    return true;
  }
};

class LinBackward final : public LinTask {
public:
  LinBackward(const QmLensSolver& s, ImgBuffer* image, int W, int H, int outW, int outH)
      : LinTask(s, image, W, H, outW, outH) {}

protected:
  // The output camera's rays along a row are a line, so the solver maps the
  // whole row at once: the values may differ from the pixel form's in the
  // last bits.
  void FillRow(int y, float* rgb, uint8_t* alpha, Row& r) override {
    const double gv = 2.0 * (y + 0.5) / H - 1.0;
    // g[0] = 2 (x + 0.5) / W - 1 = (1 / W - 1) + x (2 / W).
    const double o[3] = {(1.0 / W - 1.0) / s.outFocal, -gv / (s.outFocal * s.outaspect), -1.0};
    // Only x changes along a row. With W = 4 and outFocal = 1 the rays start at x = -0.75 and
    // advance by 0.5, meeting the same pixel centres as the pixel form.
    const double step[3] = {2.0 / W / s.outFocal, 0.0, 0.0};
    // W is fixed for the task, so these allocate only on a thread's first row.
    r.u.resize(static_cast<size_t>(W)), r.v.resize(static_cast<size_t>(W)), r.in.resize(static_cast<size_t>(W));
    s.RayLineToImage(o, step, W, r.u.data(), r.v.data(), r.in.data());
    // The last value is true when rgb is the image's own memory rather than the thread's scratch.
    const LinMapRow row = {r.u.data(), r.v.data(), r.in.data(), w, h, s.overrangeOK, rgb != r.rgb.data()};
    StoreLinRow(row, W, rgb, alpha);
  }
  // One pixel's target, as the rows compute it together.
  bool Target(const double g[2], double t[2]) const override {
    double v[3] = {g[0] / s.outFocal, -g[1] / (s.outFocal * s.outaspect), -1.0};
    const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + 1.0);
    for (double& c : v) c /= len;
    int in = 0;
    return s.RayToImage(v, t, &in) && in;
  }
};

bool SizeOK(int W, int H) { return W >= 1 && H >= 1 && W <= kLensMapMaxSize && H <= kLensMapMaxSize; }

// A null result covers a missing model, a bad size and a failed allocation alike, so callers
// cannot tell them apart.
MapImage NewMap(const QmLensSolver& s, int W, int H) {
  if (!s.lensModel || !SizeOK(W, H)) return nullptr;
  MapImage image(NewGenericFloat(W, H, nullptr, 0, 1.0f));
  if (image) image->AllocAlpha(1);
  return image;
}

void Fill(LensMapTask* task, int H) {
  ParallelPool::Run(ThePool && ThePool->threads > 0 ? ThePool : nullptr, task, 0, H, 4);
}

// Takes over the reference in made, and gives it back on each way out.
bool Finish(ImgBuffer* made, const char* path, const char* settings, double pixelAspect, int W, int H,
            Str* error) {
  MapImage image(made);
  if (!image) {
    error->Printf("Could not make a %dx%d map image.", W, H);
    return false;
  }
  if (!path || !*path || !WriteImageFile(path, image.get(), settings, pixelAspect)) {
    error->Printf("Could not write %s", path ? path : "");
    return false;
  }
  // The map's reference goes before the cache is told of the file, so this function does not hold
  // the image during that call.
  image.reset();
  if (TheCaliMapCache) TheCaliMapCache->Add(path);
  return true;
}

}  // namespace

ImgBuffer* MakeLensVRMap(const QmLensSolver& s, int W, int H, int direction) {
  MapImage image = NewMap(s, W, H);
  if (!image) return nullptr;
  if (direction) {
    VRForward task(s, image.get(), W, H);
    Fill(&task, H);
  } else {
    VRBackward task(s, image.get(), W, H);
    Fill(&task, H);
  }
  // This is the smart pointer's release: it hands the reference to the caller and does not drop
  // it.
  return image.release();
}

ImgBuffer* MakeLensLinMap(const QmLensSolver& s, int W, int H, int direction, int outW, int outH) {
  MapImage image = NewMap(s, W, H);
  if (!image) return nullptr;
  // Sizes below 1 fall back to the map's own size.
  if (outW < 1) outW = W;
  if (outH < 1) outH = H;
  if (direction) {
    LinForward task(s, image.get(), W, H, outW, outH);
    Fill(&task, H);
  } else {
    LinBackward task(s, image.get(), W, H, outW, outH);
    Fill(&task, H);
  }
  return image.release();
}

bool SaveLensVRMap(const QmLensSolver& s, const char* path, int W, int H, int direction, const char* settings,
                   Str* error) {
  // A null map is passed on as it is; Finish turns it into the error text.
  return Finish(MakeLensVRMap(s, W, H, direction), path, settings, 1.0, W, H, error);
}

bool SaveLensLinMap(const QmLensSolver& s, const char* path, int W, int H, int direction, const char* settings,
                    double pixelAspect, int outW, int outH, Str* error) {
  return Finish(MakeLensLinMap(s, W, H, direction, outW, outH), path, settings, pixelAspect, W, H, error);
}
