// The grid tracker tool's checker corners against OpenCV's detector and
// sub-pixel refinement, on the 9 x 6 board stills shipped with OpenCV.
#include <gtest/gtest.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <string>

#include "lens/tests/lensgridcv.h"

namespace {

const char* const kStills = "/usr/share/doc/opencv-doc/examples/data/";
const cv::Size kBoard(9, 6);

// OpenCV's corners of a still: the detector's, then `cornerSubPix` with a
// window of 2 * win + 1 pixels.
std::vector<cv::Point2f> Refined(const cv::Mat& grey, const std::vector<cv::Point2f>& found, int win) {
  std::vector<cv::Point2f> ref = found;
  cv::cornerSubPix(grey, ref, cv::Size(win, win), cv::Size(-1, -1),
                   cv::TermCriteria(cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 30, 0.01));
  return ref;
}

// Still leftNN and OpenCV's detected corners on it.
bool ReadStill(int n, StillImages* still, std::vector<cv::Point2f>* found) {
  char name[64];
  std::snprintf(name, sizeof name, "%sleft%02d.jpg", kStills, n);
  still->grey = cv::imread(name, cv::IMREAD_GRAYSCALE);
  return !still->grey.empty() && cv::findChessboardCorners(still->grey, kBoard, *found);
}

// The tracker nearest each reference corner, and its distance.
std::vector<cv::Point2f> Nearest(const std::vector<cv::Point2d>& ours, const std::vector<cv::Point2f>& ref,
                                 std::vector<double>* miss) {
  std::vector<cv::Point2f> out;
  for (const cv::Point2f& p : ref) {
    double best = 1e9;
    cv::Point2d at;
    for (const cv::Point2d& q : ours) {
      const double d = std::hypot(q.x - p.x, q.y - p.y);
      if (d < best) best = d, at = q;
    }
    miss->push_back(best);
    out.emplace_back(static_cast<float>(at.x), static_cast<float>(at.y));
  }
  return out;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// OpenCV's calibration RMS (px) of the 13 stills' corners.
double CalibrationRms(const std::vector<std::vector<cv::Point2f>>& corners, cv::Size size) {
  std::vector<cv::Point3f> board;
  for (int j = 0; j < kBoard.height; ++j)
    for (int i = 0; i < kBoard.width; ++i) board.emplace_back(static_cast<float>(i), static_cast<float>(j), 0.f);
  std::vector<std::vector<cv::Point3f>> boards(corners.size(), board);
  cv::Mat K = cv::Mat::eye(3, 3, CV_64F), dist;
  std::vector<cv::Mat> rv, tv;
  return cv::calibrateCamera(boards, corners, size, K, dist, rv, tv,
                             cv::CALIB_FIX_ASPECT_RATIO | cv::CALIB_ZERO_TANGENT_DIST);
}

// On the steepest still (left02) the far row's outer squares are about 11 px
// tall, so an 11 x 11 `cornerSubPix` window (23 px) reaches the board's
// border and settles between it and the corner: measured up to 6.4 px off,
// while OpenCV's detector and windows of 3 to 9 agree there within 0.5 px.
// So the per-corner reference is the 7 x 7 window, which keeps inside the
// squares on every still. Measured: all 702 corners within 0.52 px of it,
// median 0.050; against 11 x 11 the median is 0.038.
TEST(LensGridCheckerOracle, CornersAgreeWithOpenCV) {
  SetUpGridTracking();
  std::vector<double> all, wide;
  int stills = 0;
  for (int i = 1; i <= 14; ++i) {
    if (i == 10) continue;  // not among the stills
    SCOPED_TRACE(i);
    StillImages still;
    std::vector<cv::Point2f> found;
    ASSERT_TRUE(ReadStill(i, &still, &found));
    StillScene scene(still.grey);
    const std::vector<cv::Point2d> ours = GridTrackerCorners(&scene, &still, nullptr);
    std::vector<double> miss;
    Nearest(ours, Refined(still.grey, found, 7), &miss);
    for (double d : miss) EXPECT_LT(d, 1.0);
    all.insert(all.end(), miss.begin(), miss.end());
    Nearest(ours, Refined(still.grey, found, 11), &wide);
    ++stills;
  }
  EXPECT_EQ(stills, 13);
  ASSERT_EQ(all.size(), 13u * 54);
  EXPECT_LE(Median(all), 0.06);
  EXPECT_LE(*std::max_element(all.begin(), all.end()), 0.6);
  EXPECT_LE(Median(wide), 0.04);
}

// A corner set's worth beside the references: OpenCV's own camera model
// fitted to it. Measured RMS: ours 0.197 px, the 7 x 7 window's 0.192,
// the 11 x 11 window's 0.418 (ours were 0.368 while the polish used one
// wide window for every corner).
TEST(LensGridCheckerOracle, CornersFitOpenCVsCameraModel) {
  SetUpGridTracking();
  std::vector<std::vector<cv::Point2f>> mine, wide;
  cv::Size size;
  for (int i = 1; i <= 14; ++i) {
    if (i == 10) continue;
    SCOPED_TRACE(i);
    StillImages still;
    std::vector<cv::Point2f> found;
    ASSERT_TRUE(ReadStill(i, &still, &found));
    size = still.grey.size();
    StillScene scene(still.grey);
    std::vector<double> miss;
    wide.push_back(Refined(still.grey, found, 11));
    mine.push_back(Nearest(GridTrackerCorners(&scene, &still, nullptr), Refined(still.grey, found, 7), &miss));
  }
  ASSERT_EQ(mine.size(), 13u);
  const double ours = CalibrationRms(mine, size);
  EXPECT_LE(ours, 0.22);
  EXPECT_LT(ours, 0.6 * CalibrationRms(wide, size));
}

// A board drawn as steeply turned as left02, its far row's outer squares
// about a dozen pixels tall with the white border and a dark ground beyond:
// every inner corner's tracker lands on the corner drawn. Measured: max
// 0.14 px, median 0.025; one polish window for all corners settled up to
// 3.2 px off on the far row (toward the border).
TEST(LensGridCheckerOracle, SteepBoardCornersLandOnTheDrawnCorners) {
  SetUpGridTracking();
  const std::vector<cv::Point2f> grid = {{0, 0}, {8, 0}, {0, 5}, {8, 5}};
  const std::vector<cv::Point2f> image = {{255.8f, 358.2f}, {251.5f, 78.2f}, {437.9f, 397.8f}, {540.1f, 133.1f}};
  const cv::Mat H = cv::getPerspectiveTransform(grid, image), Hinv = H.inv();
  constexpr int kSub = 4;
  constexpr double kOuter = 0.5;  // the outer row's squares, cut to half as on left02
  cv::Mat fine(480 * kSub, 640 * kSub, CV_8UC1);
  for (int y = 0; y < fine.rows; ++y)
    for (int x = 0; x < fine.cols; ++x) {
      const double px = (x + 0.5) / kSub - 0.5, py = (y + 0.5) / kSub - 0.5;
      const double* h = Hinv.ptr<double>(0);
      const double w = h[6] * px + h[7] * py + h[8];
      const double i = (h[0] * px + h[1] * py + h[2]) / w, j = (h[3] * px + h[4] * py + h[5]) / w;
      uint8_t v = 60;  // the ground
      if (i > -1.1 && i < 9.6 && j > -1.6 && j < 6.6) v = 210;  // the board's border
      if (i > -kOuter && i < 9 && j > -1 && j < 6) v = (static_cast<int>(std::floor(i)) + static_cast<int>(std::floor(j))) % 2 ? 210 : 25;
      fine.at<uint8_t>(y, x) = v;
    }
  StillImages still;
  cv::resize(fine, still.grey, cv::Size(640, 480), 0, 0, cv::INTER_AREA);
  cv::GaussianBlur(still.grey, still.grey, cv::Size(0, 0), 0.7);
  StillScene scene(still.grey);
  const std::vector<cv::Point2d> ours = GridTrackerCorners(&scene, &still, nullptr);
  std::vector<cv::Point2f> drawn, board;
  for (int j = 0; j < 6; ++j)
    for (int i = 0; i < 9; ++i) board.emplace_back(static_cast<float>(i), static_cast<float>(j));
  cv::perspectiveTransform(board, drawn, H);
  std::vector<double> miss;
  Nearest(ours, drawn, &miss);
  for (size_t k = 0; k < miss.size(); ++k) EXPECT_LT(miss[k], 0.25) << "corner " << k;
}

}  // namespace
