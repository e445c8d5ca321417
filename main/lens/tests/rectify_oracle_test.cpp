// OpenCV as the outside oracle of grid rectification: a chart projected by
// projectPoints through a known lens must give the undistort map that
// initUndistortRectifyMap computes for the output camera the plan implies,
// and oiiotool's st_warp through the written map must resample as remap.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/base/globals.h"
#include "core/parallel.h"
#include "image/exr.h"
#include "image/imgbuffer.h"
#include "lens/rectifygrid.h"
#include "lens/tests/rectifycv.h"

namespace {

struct Planes {
  cv::Mat r, g, b;
};

// The map's channels as float planes.
Planes Split(ImgBuffer* image) {
  ImgLayout layout{};
  image->GetLayout(&layout, nullptr, nullptr);
  Planes p{cv::Mat(layout.height, layout.width, CV_32F), cv::Mat(layout.height, layout.width, CV_32F),
           cv::Mat(layout.height, layout.width, CV_32F)};
  std::vector<float> row(3 * static_cast<size_t>(layout.width));
  for (int y = 0; y < layout.height; ++y) {
    image->GetRowFloat(0, y, layout.width, row.data());
    for (int x = 0; x < layout.width; ++x)
      p.r.at<float>(y, x) = row[3 * x], p.g.at<float>(y, x) = row[3 * x + 1], p.b.at<float>(y, x) = row[3 * x + 2];
  }
  return p;
}

class RectifyOracle : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static ParallelPool pool;
    ParallelPool::Init(&pool, 4);
    ThePool = &pool;
  }
  static void TearDownTestSuite() { ThePool = nullptr; }
  void SetUp() override {
    grid = chart.Make();
    std::string m;
    ASSERT_TRUE(grid->PlanOutput(&m)) << m;
    ImgBuffer* un = grid->MakeUndistortMap();
    ASSERT_TRUE(un);
    map = Split(un);
    un->Release();
    cv::initUndistortRectifyMap(chart.K(), chart.Dist(), cv::Mat(), chart.OutputK(*grid),
                                cv::Size(grid->outWidth, grid->outHeight), CV_32FC1, cvX, cvY);
  }
  // Inside the tracked area: a cell clear of the chart's edges.
  bool Tracked(int x, int y) const {
    const double gx = (x + 0.5) * grid->gridPerPixel[0] + grid->gridAtPixel0[0];
    const double gy = (y + 0.5) * grid->gridPerPixel[1] + grid->gridAtPixel0[1];
    return std::fabs(gx) <= chart.nx - 1 && std::fabs(gy) <= chart.ny - 1;
  }
  CvChart chart;
  std::unique_ptr<RectifyGrid> grid;
  Planes map;
  cv::Mat cvX, cvY;
};

TEST_F(RectifyOracle, UndistortMapMatchesInitUndistortRectifyMap) {
  double worst = 0;
  int checked = 0;
  for (int y = 0; y < grid->outHeight; y += 3)
    for (int x = 0; x < grid->outWidth; x += 3) {
      if (!Tracked(x, y)) continue;
      ASSERT_EQ(map.b.at<float>(y, x), 0.0f) << x << "," << y;
      const double sx = map.r.at<float>(y, x) * chart.width - 0.5;
      const double sy = (1 - map.g.at<float>(y, x)) * chart.height - 0.5;
      worst = std::max({worst, std::fabs(sx - cvX.at<float>(y, x)), std::fabs(sy - cvY.at<float>(y, x))});
      ++checked;
    }
  EXPECT_GT(checked, 100000);
  EXPECT_LT(worst, 0.05);
}

TEST_F(RectifyOracle, StWarpThroughTheWrittenMapMatchesRemap) {
  // A checkerboard of 48-pixel squares in the source, made by the tool:
  // 22.5 squares down the height, so a vertical flip shows.
  const std::string dir = testing::TempDir();
  const std::string src = dir + "/rg_checker.exr", mapPath = dir + "/rg_stmap.exr", out = dir + "/rg_warped.exr";
  const std::string make = "oiiotool --pattern checker:width=48:height=48:color1=0,0,0:color2=1,1,1 " +
                           std::to_string(chart.width) + "x" + std::to_string(chart.height) + " 3 -d float -o " +
                           src + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);
  ImgBuffer* source = ReadEXRFile(src.c_str(), nullptr);
  ASSERT_TRUE(source);
  const cv::Mat checker = Split(source).r;
  source->Release();
  std::string m;
  ASSERT_TRUE(grid->WriteUndistortMap(mapPath.c_str(), &m)) << m;
  // G counts from the bottom edge: st_warp takes t from the top unless flipped.
  const std::string warp = "oiiotool " + src + " " + mapPath + " --st_warp:filter=box:flip_t=1 -o " + out +
                           " >/dev/null 2>&1";
  ASSERT_EQ(std::system(warp.c_str()), 0);
  ImgBuffer* warped = ReadEXRFile(out.c_str(), nullptr);
  ASSERT_TRUE(warped);
  const Planes w = Split(warped);
  warped->Release();
  for (const std::string& path : {src, mapPath, out}) std::remove(path.c_str());
  // This oiiotool gives the warped image the first image's size: the map's
  // pixels outside it are not compared.
  ASSERT_GT(w.r.cols, 0);
  cv::Mat expect;
  cv::remap(checker, expect, cvX, cvY, cv::INTER_NEAREST, cv::BORDER_CONSTANT, 0);
  int differ = 0, checked = 0;
  for (int y = 0; y < std::min(grid->outHeight, w.r.rows); ++y)
    for (int x = 0; x < std::min(grid->outWidth, w.r.cols); ++x) {
      if (!Tracked(x, y)) continue;
      ++checked;
      differ += std::fabs(w.r.at<float>(y, x) - expect.at<float>(y, x)) > 0.5f;
    }
  // Only pixels on the squares' edges may land on the other side.
  EXPECT_GT(checked, 1000000);
  EXPECT_LT(differ, checked / 50) << differ << " of " << checked;
}

}  // namespace
