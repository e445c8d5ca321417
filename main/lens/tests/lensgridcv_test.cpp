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

// Measured: 700 of the 702 corners within a pixel, median 0.028 px. The
// two misses are on the steepest still's far row, where the corner filter
// leaves no spot of their own (the nearest trackers are 2.9 and 6.1 px
// off). The bounds below hold that, no looser.
TEST(LensGridCheckerOracle, CornersAgreeWithOpenCV) {
  SetUpGridTracking();
  std::vector<double> all;
  int stills = 0;
  for (int i = 1; i <= 14; ++i) {
    if (i == 10) continue;  // not among the stills
    char name[64];
    std::snprintf(name, sizeof name, "%sleft%02d.jpg", kStills, i);
    SCOPED_TRACE(name);
    StillImages still;
    still.grey = cv::imread(name, cv::IMREAD_GRAYSCALE);
    ASSERT_FALSE(still.grey.empty());
    std::vector<cv::Point2f> ref;
    ASSERT_TRUE(cv::findChessboardCorners(still.grey, cv::Size(9, 6), ref));
    cv::cornerSubPix(still.grey, ref, cv::Size(11, 11), cv::Size(-1, -1),
                     cv::TermCriteria(cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 30, 0.01));
    StillScene scene(still.grey);
    const std::vector<cv::Point2d> ours = GridTrackerCorners(&scene, &still, nullptr);
    for (const cv::Point2f& p : ref) {
      double best = 1e9;
      for (const cv::Point2d& q : ours) best = std::min(best, std::hypot(q.x - p.x, q.y - p.y));
      all.push_back(best);
    }
    ++stills;
  }
  EXPECT_EQ(stills, 13);
  ASSERT_EQ(all.size(), 13u * 54);
  std::sort(all.begin(), all.end());
  EXPECT_LE(all[all.size() / 2], 0.04);  // the median
  EXPECT_LT(all[all.size() - 3], 1.0);   // all but 2 within a pixel
  EXPECT_LT(all.back(), 6.5);
}

}  // namespace
