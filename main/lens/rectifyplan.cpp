// Planning the undistorted output: its size, the live rectangle the grid is
// laid onto, the live grid window, and the linear pixel <-> grid relation
// both maps use.
#include <algorithm>
#include <cmath>
#include <vector>

#include "lens/rectifygrid.h"

namespace {
// Larger outputs would ask for buffers of many gigabytes.
constexpr int kMaxOutputSide = 32768;

// Saturates far outside any output size (huge borders and paddings, empty
// grids), so the size check below sees them instead of an overflow.
int Rint(double v) {
  // Negated so that NaN, as from 0 / 0, also lands on the large negative value.
  if (!(v > -1e9)) return -1000000000;
  if (!(v < 1e9)) return 1000000000;
  return static_cast<int>(std::rint(v));
}
}  // namespace

namespace {

// One-pass: the largest window of the output's aspect around the live
// window's middle whose cover stays inside the tracked area.
bool GrowOnePassWindow(RectifyGrid* g) {
  const int nx = g->gridMaxX - g->gridMinX + 1, ny = g->gridMaxY - g->gridMinY + 1;
  // Each row and column starts with its ends reversed, so one without tracked cells is recognised
  // by left > right.
  std::vector<int> left(static_cast<size_t>(ny), g->gridMaxX + 1), right(static_cast<size_t>(ny), g->gridMinX - 1);
  std::vector<int> top(static_cast<size_t>(nx), g->gridMaxY + 1), bottom(static_cast<size_t>(nx), g->gridMinY - 1);
  for (int y = g->gridMinY; y <= g->gridMaxY; ++y)
    for (int x = g->gridMinX; x <= g->gridMaxX; ++x)
      if (g->Occupied(x, y)) {
        const size_t iy = static_cast<size_t>(y - g->gridMinY), ix = static_cast<size_t>(x - g->gridMinX);
        left[iy] = std::min(left[iy], x), right[iy] = std::max(right[iy], x);
        top[ix] = std::min(top[ix], y), bottom[ix] = std::max(bottom[ix], y);
      }
  for (int y = g->gridMinY; y <= g->gridMaxY; ++y) {
    const size_t iy = static_cast<size_t>(y - g->gridMinY);
    if (right[iy] < left[iy]) continue;
    // Walks the row from its left end and cuts it before the first cell that lies outside its own
    // column's span. A row tracked at 0..3 and 6 ends at 3 if column 4 is tracked only in rows
    // above it. A hole with tracked cells both above and below does not cut the row.
    for (int e = left[iy]; e <= right[iy]; ++e) {
      const size_t ie = static_cast<size_t>(e - g->gridMinX);
      if (y < top[ie] || y > bottom[ie]) {
        right[iy] = e - 1;
        break;
      }
    }
  }
  const double gx0 = (g->liveX0 + g->liveX1) / 2, gy0 = (g->liveY0 + g->liveY1) / 2;
  // An impossible cover, so the first real one never compares equal.
  int last[4] = {1, 1, 0, 0};
  bool any = false;
  double best[4] = {0, 0, 0, 0};
  // h is half the window's height in grid units and grows by a hundredth of a cell; the width
  // follows from the output's aspect.
  for (int k = 1; k * 0.01 < ny; ++k) {
    const double h = k * 0.01;
    const double c0 = gx0 - h * g->outAspect, c1 = gx0 + h * g->outAspect;
    // The whole cells enclosing the window: -1.3..1.3 is covered by -2..2.
    const int cover[4] = {static_cast<int>(std::floor(c0)), static_cast<int>(std::floor(gy0 - h)),
                          static_cast<int>(std::ceil(c1)), static_cast<int>(std::ceil(gy0 + h))};
    if (std::equal(cover, cover + 4, last)) continue;
    // This has to come before the row test, which indexes left and right by the cover's rows.
    if (cover[2] < cover[0] || cover[3] < cover[1] || cover[0] < g->gridMinX || cover[2] > g->gridMaxX ||
        cover[1] < g->gridMinY || cover[3] > g->gridMaxY)
      break;
    bool fits = true;
    for (int y = cover[1]; y <= cover[3] && fits; ++y) {
      const size_t iy = static_cast<size_t>(y - g->gridMinY);
      fits = left[iy] <= cover[0] && right[iy] >= cover[2];
    }
    if (!fits) break;
    std::copy(cover, cover + 4, last);
    best[0] = c0, best[1] = gy0 - h, best[2] = c1, best[3] = gy0 + h;
    any = true;
  }
  // Not even the smallest window fits. The live window is left unchanged and PlanOutput fails with
  // an empty message.
  if (!any) return false;
  g->liveX0 = best[0], g->liveY0 = best[1], g->liveX1 = best[2], g->liveY1 = best[3];
  const double w = best[2] - best[0], ht = best[3] - best[1];
  g->Add("Using Grid: %g x %g, aspect %g\n", w, ht, w / ht);
  return true;
}

// Pixels per grid cell near grid (0, 0), from the tracked neighbours.
double SharpnessScale(RectifyGrid* g, CrossCurves*) {
  // Averages the distance from each tracked cell in -2..1 on both axes to its tracked neighbours
  // at x + 1 and y + 1.
  double sum = 0;
  int count = 0;
  auto at = [&](int x, int y, double* p) {
    const int i = g->CellIndex(x, y);
    if (i < 0) return false;
    p[0] = g->imagePoints[2 * static_cast<size_t>(i)], p[1] = g->imagePoints[2 * static_cast<size_t>(i) + 1];
    return true;
  };
  for (int y = -2; y <= 1; ++y)
    for (int x = -2; x <= 1; ++x) {
      double p[2], q[2];
      if (!at(x, y, p)) continue;
      if (at(x + 1, y, q)) sum += std::hypot(q[0] - p[0], q[1] - p[1]), ++count;
      if (at(x, y + 1, q)) sum += std::hypot(q[0] - p[0], q[1] - p[1]), ++count;
    }
  // The image's height is 2 units, hence the half: a mean distance of 0.1 at 1080 lines is 54
  // pixels per cell. Without a tracked pair the scale is 0, and PlanOutput then refuses the
  // output.
  double c = count ? sum / count * 0.5 * g->sourceHeight : 0;
  if (g->pixelAspect < 1) c /= g->pixelAspect;
  return std::rint(c);
}

// Works out the size when none is fixed. The order matters: first the live size in square pixels,
// then padding, the source's aspect, the source's pixel shape and last the multiple of 16. Each
// later step moves the live rectangle along with the output.
void PlanAutomatic(RectifyGrid* g) {
  const RectifyOptions& o = g->opt;
  const double gw = g->liveX1 - g->liveX0, gh = g->liveY1 - g->liveY0;
  int gs, bs;
  // Here the size follows the tracked cell size, so the output grows with the grid window and not
  // with the source's dimensions.
  if (o.sharpness) {
    const double c = SharpnessScale(g, nullptr);
    gs = Rint(c * gw * (1 + o.border));
    bs = Rint(c * gh * (1 + o.border));
  } else {
    const double m = g->pixelAspect;
    // The source's size in square pixels, enlarging one side and never shrinking the other. With
    // no border, 1920x1080 at pixel aspect 2 gives 3840x1080, and at 0.5 gives 1920x2160.
    if (m >= 1) gs = Rint(m * g->sourceWidth * (1 + o.border)), bs = Rint((1 + o.border) * g->sourceHeight);
    else gs = Rint((1 + o.border) * g->sourceWidth), bs = Rint((1 + o.border) * g->sourceHeight / m);
    const double v = gw / gh;
    // Trims the side that is too long for the grid window: 1920x1080 with a window aspect of 1.5
    // becomes 1620x1080.
    if (static_cast<double>(gs) / bs >= v) gs = Rint(v * bs);
    else bs = Rint(gs / v);
  }
  const int p = o.padding;
  // Leaves before the arithmetic below, so saturated sizes cannot overflow int there. The absolute
  // value also catches large negative ones.
  if (std::abs(gs) > kMaxOutputSide || std::abs(bs) > kMaxOutputSide) {
    g->outWidth = gs, g->outHeight = bs;  // refused by the size check
    return;
  }
  g->outWidth = gs + 2 * p, g->outHeight = bs + 2 * p;
  g->livePx0 = p, g->livePx1 = p + gs, g->livePy0 = p, g->livePy1 = p + bs;
  if (o.sameAspect) {
    // Only ever adds pixels, half of them before the live rectangle: 1620x1080 at aspect 16:9
    // gains 300 columns, and the live part moves right by 150.
    if (static_cast<double>(g->outWidth) / g->outHeight < g->aspect) {
      const int k = Rint(g->aspect * g->outHeight - g->outWidth);
      g->outWidth += k, g->livePx0 += k / 2, g->livePx1 += k / 2;
    } else {
      const int k = Rint(g->outWidth / g->aspect - g->outHeight);
      g->outHeight += k, g->livePy0 += k / 2, g->livePy1 += k / 2;
    }
  }
  // So far the plan is in square pixels. To keep the source's pixel shape one axis is squeezed: at
  // pixel aspect 2 all horizontal values are halved. The live start and length are rounded
  // separately.
  if (!o.squarePixels && std::fabs(g->pixelAspect - 1) > 1e-6) {
    const double m = g->pixelAspect;
    if (m >= 1) {
      const int x0 = Rint(g->livePx0 / m);
      g->livePx1 = Rint((g->livePx1 - g->livePx0) / m) + x0, g->livePx0 = x0;
      g->outWidth = Rint(g->outWidth / m);
    } else {
      const int y0 = Rint(m * g->livePy0);
      g->livePy1 = Rint(m * (g->livePy1 - g->livePy0)) + y0, g->livePy0 = y0;
      g->outHeight = Rint(m * g->outHeight);
    }
  }
  if (o.multiple16) {
    // The ratio is taken before the width changes. 1000x500 gains 8 columns, and then 8 / 2 = 4
    // rows.
    const double r = static_cast<double>(g->outWidth) / g->outHeight;
    const int k = (16 - g->outWidth % 16) % 16;
    g->outWidth += k, g->livePx0 += k / 2, g->livePx1 += k / 2;
    const int j = Rint(k / r);
    g->outHeight += j, g->livePy0 += j / 2, g->livePy1 += j / 2;
  }
}

}  // namespace

// Needs a mesh from BuildMesh, and has to succeed before either map is made, since both use the
// scales set at its end. Returns 0 with the reason in the message, which is empty when no one-pass
// window fits.
int RectifyGrid::PlanOutput(std::string* message) {
  // At least two different columns and two different rows are needed; a cleared grid fails too, as
  // its ranges are reversed.
  if (!(gridMinX < gridMaxX && gridMinY < gridMaxY)) {
    *message = "No grid of trackers?";
    return 0;
  }
  Add("Source image %dx%d, aspect %.3f, pixel aspect %.3f\n", sourceWidth, sourceHeight, aspect, pixelAspect);
  Add("Grid ranges X %d..%d, Y %d..%d (all inclusive)\n", gridMinX, gridMaxX, gridMinY, gridMaxY);
  // One extra cell on each side of the tracked range.
  liveX0 = gridMinX - 1, liveY0 = gridMinY - 1, liveX1 = gridMaxX + 1, liveY1 = gridMaxY + 1;
  CrossCurves cc;
  double c[2] = {0, 0};
  if (!InvertMesh(&cc, 0, 0, c, nullptr)) {
    Add("Couldn't convert distorted image center to grid coords?\n");
  } else {
    // Takes the longer reach on each axis for both sides, so the window only grows: -5..5 with the
    // image centre at 1 becomes -5..7. If the centre cannot be found, the window stays as it was.
    const double hx = std::max(liveX1 - c[0], c[0] - liveX0), hy = std::max(liveY1 - c[1], c[1] - liveY0);
    liveX0 = c[0] - hx, liveX1 = c[0] + hx, liveY0 = c[1] - hy, liveY1 = c[1] + hy;
    Add("Re-centering grid to X=%g..%g, Y=%g..%g\n", liveX0, liveX1, liveY0, liveY1);
  }
  if (opt.onePass) {
    if (!opt.fixedW || !opt.fixedH) {
      *message = "You must set a Fixed Size Override for this option.";
      return 0;
    }
    outWidth = opt.fixedW, outHeight = opt.fixedH;
    livePx0 = livePy0 = 0, livePx1 = outWidth, livePy1 = outHeight;
    // Set ahead of the common assignment further down because GrowOnePassWindow shapes its window
    // by it.
    outAspect = (opt.squarePixels ? 1 : pixelAspect) * outWidth / outHeight;
    if (!GrowOnePassWindow(this)) {
      message->clear();
      return 0;
    }
  } else if (opt.fixedW) {
    outWidth = opt.fixedW, outHeight = opt.fixedH;
    const int p = opt.padding;
    livePx0 = livePy0 = p, livePx1 = outWidth - p, livePy1 = outHeight - p;
    const double S = opt.squarePixels ? 1 : pixelAspect;
    // The grid window's aspect measured in output pixels, so it compares directly with the room
    // left inside the padding.
    const double v = (liveX1 - liveX0) / ((liveY1 - liveY0) * S);
    const int u = outWidth - 2 * p, a = outHeight - 2 * p;
    // Fits the grid into that room and centres it along the axis with space to spare. With room
    // for 1000x500 and v = 1, the live width is 500 and starts 250 after the padding.
    if (v >= static_cast<double>(u) / a) {
      const int n = Rint(u / v);
      livePy0 = p + (a - n) / 2, livePy1 = livePy0 + n;
    } else {
      const int n = Rint(v * a);
      livePx0 = p + (u - n) / 2, livePx1 = livePx0 + n;
    }
  } else {
    PlanAutomatic(this);
  }
  if (outWidth < 1 || outHeight < 1 || outWidth > kMaxOutputSide || outHeight > kMaxOutputSide) {
    *message = "The rectified image would be " + std::to_string(outWidth) + "x" + std::to_string(outHeight) +
               " pixels: each side must be 1 to 32768.";
    return 0;
  }
  // A live rectangle without width or height has no grid-to-pixel scale.
  if (livePx1 <= livePx0 || livePy1 <= livePy0) {
    *message = "The grid has no room in the rectified image: check the padding and the border.";
    return 0;
  }
  outPixelAspect = opt.squarePixels ? 1 : pixelAspect;
  outAspect = outPixelAspect * outWidth / outHeight;
  Add("Output: %dx%d, live X [%d,%d) Y [%d,%d) aspect %.3f pixel aspect %.3f\n", outWidth, outHeight, livePx0,
      livePx1, livePy0, livePy1, outAspect, outPixelAspect);
  // The live grid window maps linearly onto the live rectangle. For pixels 0..1000 and grid -5..5
  // there are 100 pixels per cell and grid 0 is at pixel 500; the reverse is 0.01 cells per pixel,
  // with -5 at pixel 0.
  pixelsPerGrid[0] = (livePx1 - livePx0) / (liveX1 - liveX0);
  pixelsPerGrid[1] = (livePy1 - livePy0) / (liveY1 - liveY0);
  gridPerPixel[0] = 1 / pixelsPerGrid[0], gridPerPixel[1] = 1 / pixelsPerGrid[1];
  pixelAtGrid0[0] = livePx0 - pixelsPerGrid[0] * liveX0;
  pixelAtGrid0[1] = livePy0 - pixelsPerGrid[1] * liveY0;
  gridAtPixel0[0] = -gridPerPixel[0] * pixelAtGrid0[0];
  gridAtPixel0[1] = -gridPerPixel[1] * pixelAtGrid0[1];
  return 1;
}
