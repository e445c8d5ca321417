// Sampling, inverting and applying UV maps.
#include <cmath>
#include <cstdint>

#include "core/base/globals.h"
#include "core/parallel.h"
#include "duzeruzur/uvmap.h"
#include "image/factory.h"
#include "image/imgbuffer.h"

namespace {

// The column (or row) of a 2 x 2 block and the fraction in it for a position
// p (0..1) across n pixels; false beyond half a pixel outside.
bool BlockOf(double p, int n, int* first, double* frac) {
  if (n < 2 || !std::isfinite(p)) return false;
  // Measured so that pixel centres fall on whole numbers: n = 4 and p = 0.5 give 1.5, halfway
  // between pixels 1 and 2, hence block 1 with fraction 0.5.
  const double at = n * p - 0.5;
  const double g = std::floor(at);
  // With n = 4 this admits p from -0.125 to just under 1.125. The test is made on the double,
  // before the cast below, so a huge p cannot overflow the int.
  if (g < -1 || g >= n) return false;
  // In the outer half pixels the block stays inside the image and the whole weight goes to the
  // edge pixel: fraction 0 in the first block, fraction 1 in the last.
  if (g == -1) {
    *first = 0, *frac = 0;
  } else if (g == n - 1) {
    *first = n - 2, *frac = 1;
  } else {
    *first = static_cast<int>(g), *frac = at - g;
  }
  return true;
}

double Lerp2(const double c[4], double fx, double fy) {
  const double top = c[0] + (c[1] - c[0]) * fx, bottom = c[2] + (c[3] - c[2]) * fx;
  return top + (bottom - top) * fy;
}

// Corners in the order top-left, top-right, bottom-left, bottom-right, and
// for each the corners that stand in for it when it is invalid.
constexpr int kStandIns[4][3] = {{1, 2, 3}, {0, 3, 2}, {0, 3, 1}, {1, 2, 0}};

}  // namespace

bool SampleUVMap(ImgBuffer* map, double x, double y, double out[2]) {
  int g, f;
  double fx, fy;
  if (!map || !BlockOf(x, map->Wid(), &g, &fx) || !BlockOf(y, map->Hei(), &f, &fy)) return false;
  float rgb[2][6];
  uint8_t a[2][2] = {{255, 255}, {255, 255}};
  const bool plane = map->GetAlphaFormat() == kAlphaPlane;
  for (int r = 0; r < 2; ++r) {
    map->GetRowFloat(g, f + r, 2, rgb[r]);
    if (plane) map->GetAlphaRow(g, f + r, 2, a[r]);
  }
  double red[4], green[4];
  bool valid[4];
  for (int k = 0; k < 4; ++k) {
    const float* p = rgb[k / 2] + 3 * (k % 2);
    red[k] = p[0], green[k] = p[1];
    // With an alpha plane only alpha decides and blue is ignored; without one, blue above 0 makes
    // the corner invalid.
    valid[k] = plane ? a[k / 2][k % 2] != 0 : !(p[2] > 0);
  }
  if (!valid[0] && !valid[1] && !valid[2] && !valid[3]) return false;
  double r2[4], g2[4];
  for (int k = 0; k < 4; ++k) {
    int from = k;
    for (int s = 0; !valid[k] && s < 3; ++s)
      if (valid[kStandIns[k][s]]) {
        from = kStandIns[k][s];
        break;
      }
    r2[k] = red[from], g2[k] = green[from];
  }
  out[0] = Lerp2(r2, fx, fy);
  // Green grows upwards and positions grow downwards: an interpolated green of 0.75 comes out as y
  // = 0.25.
  out[1] = 1 - Lerp2(g2, fx, fy);
  return true;
}

bool SampleImageWithAlpha(ImgBuffer* image, double x, double y, float rgb[3], int* alpha) {
  int g, f;
  double fx, fy;
  // Cleared before the range test, so that a false answer still leaves black with alpha 0.
  rgb[0] = rgb[1] = rgb[2] = 0;
  if (alpha) *alpha = 0;
  if (!image || !BlockOf(x, image->Wid(), &g, &fx) || !BlockOf(y, image->Hei(), &f, &fy)) return false;
  float px[2][6];
  uint8_t a[2][2];
  for (int r = 0; r < 2; ++r) {
    image->GetRowFloat(g, f + r, 2, px[r]);
    if (alpha) image->GetAlphaRow(g, f + r, 2, a[r]);
  }
  for (int c = 0; c < 3; ++c) {
    const double v[4] = {px[0][c], px[0][3 + c], px[1][c], px[1][3 + c]};
    rgb[c] = static_cast<float>(Lerp2(v, fx, fy));
  }
  if (alpha) {
    const double v[4] = {double(a[0][0]), double(a[0][1]), double(a[1][0]), double(a[1][1])};
    *alpha = static_cast<int>(std::nearbyint(Lerp2(v, fx, fy)));
  }
  return true;
}

// ---------------------------------------------------------------- inversion

void MapInvertNonLin::Evaluate() {
  double s[2];
  if (!SampleUVMap(map, params.At(0, 0), params.At(1, 0), s)) {
    // Where the map cannot be sampled there is no error to measure. Zero residuals look like a
    // perfect fit to the solver, which is why UVMapInversion::Solve samples the result again
    // before accepting it.
    residuals.At(0, 0) = residuals.At(1, 0) = 0;
    return;
  }
  residuals.At(0, 0) = target[0] - s[0];
  residuals.At(1, 0) = target[1] - s[1];
}

namespace {

// State of one inversion: the output, the solver, and the starting guess handed from one solved
// pixel to the next. The output doubles as the record of what is solved, since it starts white and
// a solved pixel gets blue 0.
struct UVMapInversion {
  ImgBuffer* map;
  ImgBuffer* out;
  int width, height;
  bool alpha;
  MapInvertNonLin solver;
  double guess[2] = {0.5, 0.5};
  bool guessValid = true;

  UVMapInversion(ImgBuffer* map, ImgBuffer* out, int w, int h)
      : map(map), out(out), width(w), height(h), alpha(out->GetAlphaFormat() == kAlphaPlane), solver(map) {
    solver.Setup(2, 2);
  }
  bool Solved(int x, int y, double at[2]) {
    float p[3];
    out->GetRowFloat(x, y, 1, p);
    if (p[2] != 0) return false;
    at[0] = p[0], at[1] = 1 - p[1];
    return true;
  }
  bool Solve(int x, int y);
};

// Finds the map position whose sample is the centre of output pixel (x, y) and stores it. The
// start is the last solution or, after a failure, that of a solved neighbour. On false the pixel
// keeps its white fill and the guess is dropped.
bool UVMapInversion::Solve(int x, int y) {
  if (x < 0 || y < 0 || x >= width || y >= height) {
    // Off the output the spiral may travel far before it comes back, so the old guess is dropped
    // and re-entry looks for a solved neighbour.
    guessValid = false;
    return false;
  }
  if (!guessValid) {
    static const int kAround[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    for (const auto& d : kAround) {
      const int nx = x + d[0], ny = y + d[1];
      // Solved comes last because it reads the pixel, which must lie inside the output, and on
      // success overwrites guess.
      if (nx >= 0 && ny >= 0 && nx < width && ny < height && Solved(nx, ny, guess)) {
        guessValid = true;
        break;
      }
    }
    if (!guessValid) return false;
  }
  // The target is the pixel's centre as a fraction: x = 0 at width 4 aims at 0.125.
  solver.target[0] = (x + 0.5) / width;
  solver.target[1] = (y + 0.5) / height;
  solver.params.At(0, 0) = guess[0];
  solver.params.At(1, 0) = guess[1];
  solver.Solve();
  const double u = solver.params.At(0, 0), v = solver.params.At(1, 0);
  double s[2];
  // The solver's parameters may range over -0.37..1.37, so its result is checked anew: it must
  // sample to within 1e-6 of the target, about 0.002 pixels on a width of 1920, and lie inside the
  // map.
  if (!SampleUVMap(map, u, v, s) || std::fabs(s[0] - solver.target[0]) > 1e-6 ||
      std::fabs(s[1] - solver.target[1]) > 1e-6 || !(u >= 0 && u <= 1 && v >= 0 && v <= 1)) {
    guessValid = false;
    return false;
  }
  // V is flipped back, v = 0.25 being stored as green 0.75; blue 0 is what Solved looks for.
  const float p[3] = {static_cast<float>(u), static_cast<float>(1 - v), 0};
  out->PutRowFloat(x, y, 1, p);
  if (alpha) {
    const uint8_t opaque = 255;
    out->PutAlphaRow(x, y, 1, &opaque);
  }
  // Kept as doubles rather than read back from the output, whose format may round them.
  guess[0] = u, guess[1] = v;
  guessValid = true;
  return true;
}

}  // namespace

ImgBuffer* InvertUVMap(ImgBuffer* map, int width, int height) {
  if (!map || width < 2 || height < 2 || width > kMaxUVMapSide || height > kMaxUVMapSide) return nullptr;
  double centre[2];
  if (!SampleUVMap(map, 0.5, 0.5, centre)) return nullptr;
  ImgBuffer* out = NewImgBufferLike(width, height, map);
  if (!out) return nullptr;
  const bool alpha = map->GetAlphaFormat() == kAlphaPlane;
  if (alpha) out->AllocAlpha(kAlphaPlane);
  {
    Tab<float> white;
    Tab<uint8_t> clear;
    white.SetCount(3 * width);
    clear.SetCount(width);
    for (float& w : white) w = 1;
    for (uint8_t& c : clear) c = 0;
    for (int y = 0; y < height; ++y) {
      out->PutRowFloat(0, y, width, white.Items());
      if (alpha) out->PutAlphaRow(0, y, width, clear.Items());
    }
  }
  // Undoes the pixel-centre rule: width 8 and centre 0.5 give 3.5, which rounds to the even 4.
  int x = static_cast<int>(std::nearbyint(width * centre[0] - 0.5));
  int y = static_cast<int>(std::nearbyint(height * centre[1] - 0.5));
  UVMapInversion inv(map, out, width, height);
  // The first guess, (0.5, 0.5), is close because this pixel was chosen from what the map gives
  // there. If it fails, the spiral has no solved pixel to grow from.
  if (!inv.Solve(x, y)) {
    delete out;
    return nullptr;
  }
  // Square rings of side b + 1 around the start, until one solves nothing
  // (or the ring lies wholly outside the output).
  static const int kSides[4][2] = {{-1, 0}, {0, 1}, {1, 0}, {0, -1}};
  // From a start at (5, 5) the first ring steps to (6, 4), then two pixels left, down, right and
  // up, visiting eight pixels and ending at (6, 4) again. The next starts from (7, 3) with sides
  // of four steps.
  for (int b = 2;; b += 2) {
    ++x, --y;
    bool any = false;
    for (const auto& d : kSides)
      for (int k = 0; k < b; ++k) {
        x += d[0], y += d[1];
        // Solve stands left of the || so that it runs for every pixel, even after one of the ring
        // has succeeded.
        any = inv.Solve(x, y) || any;
      }
    if (!any) break;
  }
  return out;
}

// ---------------------------------------------------------------- application

namespace {

// Runs each output pixel through two lookups: the map gives a position, the image the colour
// there. The map and the image are only read, and a block of rows writes only its own rows of the
// output.
class UVMapper : public ParallelTask {
public:
  UVMapper(ImgBuffer* source, ImgBuffer* map, ImgBuffer* out)
      : source(source), map(map), out(out), sourceAlpha(source->GetAlphaFormat()) {}
  void Run(int first, int count, int) override {
    const int w = out->Wid(), h = out->Hei();
    const bool outAlpha = out->GetAlphaFormat() == kAlphaPlane;
    for (int j = first; j < first + count; ++j)
      for (int i = 0; i < w; ++i) {
        double at[2];
        float rgb[3] = {0, 0, 0};
        int a = 0;
        if (SampleUVMap(map, (i + 0.5) / w, (j + 0.5) / h, at)) {
          // An image without alpha counts as opaque wherever it can be sampled; passing null keeps
          // its alpha rows from being read.
          if (sourceAlpha != kAlphaNone) {
            SampleImageWithAlpha(source, at[0], at[1], rgb, &a);
          } else if (SampleImageWithAlpha(source, at[0], at[1], rgb, nullptr)) {
            a = 255;  // beyond the image stays black with alpha 0
          }
        }
        out->PutRowFloat(i, j, 1, rgb);
        if (outAlpha) {
          const uint8_t b = static_cast<uint8_t>(a < 0 ? 0 : a > 255 ? 255 : a);
          out->PutAlphaRow(i, j, 1, &b);
        }
      }
  }

  ImgBuffer* source;
  ImgBuffer* map;
  ImgBuffer* out;
  int sourceAlpha;
};

}  // namespace

// Size and alpha plane come from the map; the image supplies only colours and alpha values. The
// caller owns the result.
ImgBuffer* ApplyUVMap(ImgBuffer* image, ImgBuffer* map) {
  if (!image || !map || map->Wid() < 1 || map->Hei() < 1) return nullptr;
  ImgBuffer* out = NewImgBufferLike(map->Wid(), map->Hei(), map);
  if (!out) return nullptr;
  if (map->GetAlphaFormat() == kAlphaPlane) out->AllocAlpha(kAlphaPlane);
  UVMapper task(image, map, out);
  ParallelPool::Run(ThePool, &task, 0, out->Hei(), 16);
  return out;
}
