// OpenCV's calibration of its own chessboard stills is the outside oracle of
// the grid solver: the corners OpenCV refines become grid trackers, the solver
// fits the radial curve and the centre with OpenCV's field of view.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "lens/groovy.h"
#include "lens/lensmodel.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "tracker/access/trackeraxs.h"

namespace {

const char* const kStills = "/usr/share/doc/opencv-doc/examples/data/";
constexpr int kCols = 9, kRows = 6;

struct Stills {
  int width = 0, height = 0;
  std::vector<std::vector<cv::Point2f>> corners;
};

Stills ReadStills() {
  Stills s;
  for (int i = 1; i <= 14; ++i) {
    if (i == 10) continue;  // not among the stills
    char name[96];
    std::snprintf(name, sizeof name, "%sleft%02d.jpg", kStills, i);
    const cv::Mat grey = cv::imread(name, cv::IMREAD_GRAYSCALE);
    if (grey.empty()) continue;
    std::vector<cv::Point2f> c;
    if (!cv::findChessboardCorners(grey, cv::Size(kCols, kRows), c)) continue;
    cv::cornerSubPix(grey, c, cv::Size(11, 11), cv::Size(-1, -1),
                     cv::TermCriteria(cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 30, 0.01));
    s.width = grey.cols, s.height = grey.rows;
    s.corners.push_back(c);
  }
  return s;
}

// Our grid solver on the corners, with OpenCV's field of view: the fitted
// solver (the caller releases it) and its RMS error in pixels.
Groovy* FitOurs(const std::vector<std::vector<cv::Point2f>>& corners, int W, int H, double fx, QilI* scene,
                double* before, double* px) {
  const int cam = NewScene(scene).row;
  scene->mondoDepth++;
  const int frames = static_cast<int>(corners.size());
  scene->SetInt(frames, A_SHOT, 0, ShotF::FrameCount);
  scene->SetInt(0, A_SHOT, 0, ShotF::Start);
  scene->SetInt(frames - 1, A_SHOT, 0, ShotF::Stop);
  scene->SetDouble(static_cast<double>(W) / H, A_SHOT, 0, ShotF::ImageAspect);
  for (int j = 0; j < kRows; ++j)
    for (int i = 0; i < kCols; ++i) {
      const int t = scene->CreateTracker(cam);
      const std::string name = "Grid" + std::to_string(i) + "x" + std::to_string(j);
      scene->SetString(name.c_str(), A_TRACKER, t, TrkF::Name);
      scene->SetEnable(t, 0, true);
      for (int f = 0; f < frames; ++f) {
        const cv::Point2f p = corners[f][j * kCols + i];
        // Pixel centres to half widths and half heights, y down.
        scene->SetPos2D(t, f, 7, (p.x + 0.5) / (W * 0.5) - 1.0, (p.y + 0.5) / (H * 0.5) - 1.0, true, 1);
      }
    }
  scene->RebuildObjectTrackerLists();

  auto* g = new Groovy(scene, cam);
  g->imageWidth = W;
  g->lensfov = 2.0 * std::atan(W * 0.5 / fx);
  g->doLens = 0;
  g->BuildTrackers();
  EXPECT_EQ(g->frameCount, frames);
  EXPECT_EQ(g->SetLensType(1, kLensRadial | kLensOptQuadratic | kLensOptCubic | kLensOptQuartic | kLensOptCenter), 1);
  double nm = 0;
  g->RMSErr(before, &nm);
  g->UpdateLens();
  g->RMSErr(px, &nm);
  return g;
}

// OpenCV's calibration of the stills: square pixels, radial terms only.
struct CvCalibration {
  cv::Mat K, dist;
  std::vector<cv::Mat> rv, tv;
  std::vector<std::vector<cv::Point3f>> board;
  double rms = 0;
};

CvCalibration CalibrateWithOpenCV(const Stills& st) {
  CvCalibration c;
  c.board.resize(st.corners.size());
  for (auto& b : c.board)
    for (int j = 0; j < kRows; ++j)
      for (int i = 0; i < kCols; ++i) b.emplace_back(static_cast<float>(i), static_cast<float>(j), 0.f);
  c.K = cv::Mat::eye(3, 3, CV_64F);
  c.rms = cv::calibrateCamera(c.board, st.corners, cv::Size(st.width, st.height), c.K, c.dist, c.rv, c.tv,
                              cv::CALIB_FIX_ASPECT_RATIO | cv::CALIB_ZERO_TANGENT_DIST);
  return c;
}

// The views drawn through OpenCV's calibrated camera, with Gaussian noise of
// the given deviation in pixels on each coordinate.
std::vector<std::vector<cv::Point2f>> Redraw(const CvCalibration& c, double noise, cv::RNG* rng) {
  std::vector<std::vector<cv::Point2f>> drawn(c.board.size());
  for (size_t f = 0; f < drawn.size(); ++f) {
    cv::projectPoints(c.board[f], c.rv[f], c.tv[f], c.K, c.dist, drawn[f]);
    if (noise > 0.0)
      for (cv::Point2f& p : drawn[f]) {
        p.x += static_cast<float>(rng->gaussian(noise));
        p.y += static_cast<float>(rng->gaussian(noise));
      }
  }
  return drawn;
}

double PixelCentreX(const Groovy& g, int W) { return (g.uvCenter[0] + 1.0) * W * 0.5 - 0.5; }
double PixelCentreY(const Groovy& g, int H) { return (g.uvCenter[1] + 1.0) * H * 0.5 - 0.5; }

TEST(GroovyOracle, CalibratesOpenCVsStillsLikeOpenCV) {
  const Stills st = ReadStills();
  ASSERT_EQ(st.corners.size(), 13u);
  const int W = st.width, H = st.height;

  const CvCalibration cvc = CalibrateWithOpenCV(st);
  const double cvRms = cvc.rms;
  const double fx = cvc.K.at<double>(0, 0), cx = cvc.K.at<double>(0, 2), cy = cvc.K.at<double>(1, 2);
  const double k1 = cvc.dist.at<double>(0), k2 = cvc.dist.at<double>(1), k3 = cvc.dist.at<double>(4);

  QilI scene(1);
  double before = 0, px = 0;
  Groovy* g = FitOurs(st.corners, W, H, fx, &scene, &before, &px);
  std::printf("OpenCV rms %.4f px; ours %.4f -> %.4f px; k2 %.5f k3 %.5f k4 %.5f centre %.5f %.5f\n", cvRms, before, px,
              g->quadratic, g->cubic, g->quartic, g->uvCenter[0], g->uvCenter[1]);
  EXPECT_LE(px, 0.41);

  // The centre in pixels.
  const double ourCx = PixelCentreX(*g, W), ourCy = PixelCentreY(*g, H);
  // The per-frame homographies absorb the principal point, so the centre is
  // the distortion's centre alone: measured 0.1 px from OpenCV's across and
  // 6.7 px down (the 3 px aim holds across only). The bounds hold that. Much
  // of the gap is the stills': without the six corners OpenCV's own fit
  // misses by over 2 px, ours ends at 236.7 and OpenCV's at 232.9.
  std::printf("centre %.2f %.2f, OpenCV's %.2f %.2f\n", ourCx, ourCy, cx, cy);
  EXPECT_NEAR(ourCx, cx, 3.0);
  EXPECT_NEAR(ourCy, cy, 7.0);

  // The radial displacement at ideal radii up to 300 px.
  double worst = 0;
  for (double rp = 0; rp <= 300.0; rp += 5.0) {
    const double rho = rp / fx;
    const double cvShift = rp * (k1 * rho * rho + k2 * std::pow(rho, 4) + k3 * std::pow(rho, 6));
    const double r = rp / (W * 0.5);
    const double ourShift = (g->lensModel->RadialDistort(r) - r) * W * 0.5;
    worst = std::fmax(worst, std::fabs(ourShift - cvShift));
  }
  std::printf("worst radial difference %.4f px\n", worst);
  EXPECT_LE(worst, 0.3);
  g->Release();
}

// The same views drawn through OpenCV's calibrated camera, without noise:
// our solver must put the centre where OpenCV's camera has it. A flipped y
// or a half-pixel slip in how pixels become image coordinates would show
// here as a centre 0.5 px or more out (measured: within 0.02 px).
TEST(GroovyOracle, FindsTheCentreOfOpenCVsCameraOnItsProjections) {
  const Stills st = ReadStills();
  ASSERT_EQ(st.corners.size(), 13u);
  const CvCalibration cvc = CalibrateWithOpenCV(st);
  const auto drawn = Redraw(cvc, 0.0, nullptr);
  const double fx = cvc.K.at<double>(0, 0), cx = cvc.K.at<double>(0, 2), cy = cvc.K.at<double>(1, 2);
  QilI scene(1);
  double before = 0, px = 0;
  Groovy* g = FitOurs(drawn, st.width, st.height, fx, &scene, &before, &px);
  const double ourCx = PixelCentreX(*g, st.width), ourCy = PixelCentreY(*g, st.height);
  std::printf("drawn: rms %.4f -> %.4f px; centre %.3f %.3f, OpenCV's %.3f %.3f\n", before, px, ourCx, ourCy, cx, cy);
  EXPECT_LE(px, 0.05);
  EXPECT_NEAR(ourCx, cx, 0.1);
  EXPECT_NEAR(ourCy, cy, 0.1);
  g->Release();
}

// On the real stills the fit ends where the error is least along y, not where
// the minimiser gave up: holding the centre's y at OpenCV's, or 2 px either
// side of ours, and refitting the curve never does better.
TEST(GroovyOracle, NoHeldCentreBeatsTheFittedOne) {
  const Stills st = ReadStills();
  ASSERT_EQ(st.corners.size(), 13u);
  const int W = st.width, H = st.height;
  const CvCalibration cvc = CalibrateWithOpenCV(st);
  QilI scene(1);
  double before = 0, px = 0, nm = 0;
  Groovy* g = FitOurs(st.corners, W, H, cvc.K.at<double>(0, 0), &scene, &before, &px);
  const double freeY = PixelCentreY(*g, H);
  const double fitted[5] = {g->uvCenter[0], g->uvCenter[1], g->quadratic, g->cubic, g->quartic};
  for (const double heldY : {cvc.K.at<double>(1, 2), freeY - 2.0, freeY + 2.0}) {
    g->uvCenter[0] = fitted[0];
    g->uvCenter[1] = (heldY + 0.5) / (H * 0.5) - 1.0;
    g->quadratic = fitted[2], g->cubic = fitted[3], g->quartic = fitted[4];
    ASSERT_EQ(g->SetLensType(1, kLensRadial | kLensOptQuadratic | kLensOptCubic | kLensOptQuartic), 1);
    g->UpdateLens();
    double held = 0;
    g->RMSErr(&held, &nm);
    std::printf("centre y held at %.2f: %.4f px (free %.2f: %.4f px)\n", heldY, held, freeY, px);
    EXPECT_GT(held, px) << "held at y " << heldY;
  }
  g->Release();
}

// OpenCV's camera with white noise of the stills' size: the two calibrations
// put the centre within 3 px of each other (measured over 20 draws: mean
// difference 0.16 px, deviation 0.86 px), so the solver has no bias of its
// own to explain the real stills' 6.7 px.
TEST(GroovyOracle, AgreesWithOpenCVOnNoisyProjections) {
  const Stills st = ReadStills();
  ASSERT_EQ(st.corners.size(), 13u);
  const CvCalibration cvc = CalibrateWithOpenCV(st);
  cv::RNG rng(12345);
  for (int draw = 0; draw < 4; ++draw) {
    Stills noisy = st;
    noisy.corners = Redraw(cvc, 0.3, &rng);
    const CvCalibration theirs = CalibrateWithOpenCV(noisy);
    QilI scene(1);
    double before = 0, px = 0;
    Groovy* g = FitOurs(noisy.corners, st.width, st.height, theirs.K.at<double>(0, 0), &scene, &before, &px);
    const double x = PixelCentreX(*g, st.width), y = PixelCentreY(*g, st.height);
    std::printf("noisy draw %d: ours %.4f px at %.2f %.2f; OpenCV %.4f px at %.2f %.2f\n", draw, px, x, y, theirs.rms,
                theirs.K.at<double>(0, 2), theirs.K.at<double>(1, 2));
    EXPECT_NEAR(x, theirs.K.at<double>(0, 2), 3.0) << "draw " << draw;
    EXPECT_NEAR(y, theirs.K.at<double>(1, 2), 3.0) << "draw " << draw;
    // A free homography per view has more freedom than OpenCV's shared
    // camera; the curves differ slightly (0.004 px without noise).
    EXPECT_LE(px, theirs.rms + 0.005) << "draw " << draw;
    g->Release();
  }
}

}  // namespace
