// OpenCV's camera model is the outside oracle of the lens grid fusion: a
// chart shot drawn with cv::projectPoints through a calibrated camera, fed
// in as tracked grid points, must give that camera's lens back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include <opencv2/calib3d.hpp>

#include "lens/lensgrid.h"

namespace {

// OpenCV's calibrateCamera of its own 13 sample stills left01..left14 (9 x 6
// corners refined by cornerSubPix 11 x 11; fixed aspect, no tangential
// terms), RMS 0.418 px. Kept as figures so the test needs no images.
constexpr int kW = 640, kH = 480;
constexpr double kFx = 535.92186153240698, kCx = 342.41768979711878, kCy = 234.05415746726882;
constexpr double kK1 = -0.26818227757140833, kK2 = -0.025565630783171318, kK3 = 0.22201970911010124;

struct ChartShot {
  int cols = 15, rows = 11;  // odd: the centre point is cell (0, 0)
  int frames = 20;
  double panDeg = 2.0;       // the largest turn about either axis
  double square = 25.0;      // chart units per cell
  double distance = 330.0;   // from the camera to the chart's centre
};

cv::Mat CameraMatrix() {
  cv::Mat K = cv::Mat::eye(3, 3, CV_64F);
  K.at<double>(0, 0) = K.at<double>(1, 1) = kFx;
  K.at<double>(0, 2) = kCx, K.at<double>(1, 2) = kCy;
  return K;
}

// Pixel centres to (u * aspect, v), u and v -1 .. 1 across the frame.
double ToU(double px, double aspect) { return ((px + 0.5) / (kW * 0.5) - 1.0) * aspect; }
double ToV(double py) { return (py + 0.5) / (kH * 0.5) - 1.0; }

// The frames drawn through OpenCV's camera into a run state: slots in grid
// order, points outside the frame not valid, a trial per frame.
void DrawChart(const ChartShot& c, LensGridState* st) {
  const double aspect = static_cast<double>(kW) / kH;
  st->SetAspect(aspect);
  st->width = kW, st->height = kH;
  std::vector<cv::Point3f> board;
  st->slots.clear();
  for (int r = 0; r < c.rows; ++r)
    for (int col = 0; col < c.cols; ++col) {
      GridSlot g;
      g.tracker = static_cast<int>(st->slots.size());
      g.col = col - c.cols / 2, g.row = r - c.rows / 2;
      st->slots.push_back(g);
      board.emplace_back(static_cast<float>(g.col * c.square), static_cast<float>(g.row * c.square), 0.f);
    }
  st->minCol = -(c.cols / 2), st->maxCol = c.cols / 2, st->minRow = -(c.rows / 2), st->maxRow = c.rows / 2;
  st->gridScale = std::sqrt(static_cast<double>(st->slots.size())) / 2;
  const size_t n = st->slots.size();
  st->frames.clear();
  st->trials.clear();
  st->valid.assign(n * c.frames, 0);
  st->pos.assign(2 * n * c.frames, 0);
  const cv::Mat K = CameraMatrix();
  const cv::Mat dist = (cv::Mat_<double>(1, 5) << kK1, kK2, 0.0, 0.0, kK3);
  const double pan = c.panDeg * M_PI / 180;
  for (int f = 0; f < c.frames; ++f) {
    // Pans and tilts around the chart's centre, spread over +-pan.
    const double a = 2 * M_PI * f / c.frames;
    const cv::Mat rv = (cv::Mat_<double>(3, 1) << pan * 0.5 * std::sin(2 * a), pan * std::cos(a), 0.0);
    const cv::Mat tv = (cv::Mat_<double>(3, 1) << 0.0, 0.0, c.distance);
    std::vector<cv::Point2f> img;
    cv::projectPoints(board, rv, tv, K, dist, img);
    for (size_t j = 0; j < n; ++j) {
      const cv::Point2f p = img[j];
      if (!(p.x >= 0 && p.x <= kW - 1 && p.y >= 0 && p.y <= kH - 1)) continue;
      const size_t at = f * n + j;
      st->valid[at] = 1;
      st->pos[2 * at] = ToU(p.x, aspect), st->pos[2 * at + 1] = ToV(p.y);
    }
    st->frames.push_back(f);
    LensGridTrial t;
    t.index = f, t.frame = f;
    st->trials.push_back(t);
  }
}

// Largest difference between our radial displacement and OpenCV's, pixels,
// over ideal radii whose distorted radius stays within `reach` pixels.
double CurveErrorPx(const LensGridTrial& L, double reach) {
  const double unit = kH * 0.5;  // pixels per (u * aspect, v) unit
  double worst = 0;
  for (double rp = 0.5;; rp += 0.5) {
    const double rho = rp / kFx, rho2 = rho * rho;
    const double cvShift = rp * rho2 * (kK1 + rho2 * (kK2 + rho2 * kK3));
    if (rp + cvShift > reach) break;
    const double r = rp / unit;
    const double ours = r * (GridRadialFactor(L, r, r * r) - 1) * unit;
    worst = std::fmax(worst, std::fabs(ours - cvShift));
  }
  return worst;
}

// The 15 x 11 chart lies inside the frame on every frame and reaches
// about 315 px from the centre: the curve is held to 300 px. OpenCV's k1 .. k3
// need the higher terms; k and c alone miss its curve by 0.34 px at best
// (a least-squares fit of k r^2 + c r^3 to it), so that run is held only
// to what it reached. The 19 x 15 chart fills the frame (82 % of its
// points seen, cut by the frame's edges) and is held to the frame's corner
// too. There the centre is settled by the first stage's per-frame fits,
// whose k, c, q cannot follow the curve out to the corners, and then held
// by the stages; the master passes (lens with the poses fixed, then the
// poses) move it by about 3e-4 px a pass, so it ends 0.36 px across. Put
// at OpenCV's centre, the same passes reach 0.0084 hpix and 0.011 px to
// the corner: it is the start, not the model. Its bounds are the measured
// ones.
TEST(LensGridFuseOracle, ChartDrawnByOpenCVGivesItsLensBack) {
  struct Case {
    int cols, rows, higher;
    double curve300, curveCorner, centre, hpix;
  } cases[] = {
      {15, 11, 1, 0.05, -1, 0.2, 0.02},   // measured 0.014 px, centre 0.001 px, 0.0057 hpix
      {15, 11, 0, 0.8, -1, 0.2, 0.12},    // measured 0.73 px, centre 0.001 px, 0.095 hpix
      {19, 15, 1, 0.05, 0.3, 0.5, 0.02},  // measured 0.012, 0.22 px, centre 0.36 px, 0.0144 hpix
  };
  const double corner = std::hypot(std::fmax(kCx, kW - 1 - kCx), std::fmax(kCy, kH - 1 - kCy));
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.cols << "x" << k.rows << " higher " << k.higher);
    ChartShot c;
    c.cols = k.cols, c.rows = k.rows;
    LensGridState st;
    st.opt.higherOrder = k.higher;
    DrawChart(c, &st);
    ASSERT_TRUE(FuseLensGrid(&st));
    const LensGridTrial& L = st.trials[0];
    const double cx = (L.u0 / st.aspect + 1) * kW * 0.5 - 0.5, cy = (L.v0 + 1) * kH * 0.5 - 0.5;
    const double to300 = CurveErrorPx(L, 300), toCorner = CurveErrorPx(L, corner);
    const double e = st.ToHpix(GridModelError(st, L, false));
    std::printf("%dx%d higher %d: centre %.3f %.3f (OpenCV's %.3f %.3f); curve to 300 px %.4f px, to the corner "
                "%.4f px; %.4f hpix\n",
                k.cols, k.rows, k.higher, cx, cy, kCx, kCy, to300, toCorner, e);
    EXPECT_LE(to300, k.curve300);
    if (k.curveCorner > 0) {
      EXPECT_LE(toCorner, k.curveCorner);
    }
    EXPECT_NEAR(cx, kCx, k.centre);
    EXPECT_NEAR(cy, kCy, k.centre);
    EXPECT_LE(e, k.hpix);
    for (const LensGridTrial& t : st.trials) EXPECT_EQ(t.k, L.k);  // one lens on every frame
  }
}

}  // namespace
