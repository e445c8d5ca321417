// OpenCV as the outside oracle of the lens solver's backward rectilinear
// map (initUndistortRectifyMap for the same camera and output view) and of
// the lens grid's rational model (projectPoints).
#include <gtest/gtest.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <memory>
#include <vector>

#include "image/exr.h"
#include "image/imgbuffer.h"
#include "lens/lensgridfits.h"
#include "lens/lenssolvermaps.h"
#include "lens/tests/lenssolvercv.h"

namespace {

TEST(LensSolverOracle, TheBackwardLinMapIsOpenCVsUndistortMap) {
  const CvLinearLens cam;
  QmLensSolver s;
  cam.Setup(&s);
  // The buffer is reference counted, so the pointer gives it up through Release instead of delete.
  std::unique_ptr<ImgBuffer, void (*)(ImgBuffer*)> map(MakeLensLinMap(s, cam.Wo, cam.Ho, 0, cam.W, cam.H),
                                                        [](ImgBuffer* b) { if (b) b->Release(); });
  ASSERT_TRUE(map);
  cv::Mat mx, my;
  cv::initUndistortRectifyMap(cam.K(), cam.Dist(), cv::Mat(), cam.OutputK(), cv::Size(cam.Wo, cam.Ho), CV_32FC1, mx,
                              my);
  double worst = 0;
  int valid = 0;
  std::vector<float> row(3 * static_cast<size_t>(cam.Wo));
  std::vector<uint8_t> alpha(static_cast<size_t>(cam.Wo));
  for (int y = 0; y < cam.Ho; ++y) {
    map->GetRowFloat(0, y, cam.Wo, row.data());
    map->GetAlphaRow(0, y, cam.Wo, alpha.data());
    for (int x = 0; x < cam.Wo; ++x) {
      // Alpha 0 marks a pixel with no source point; its colours are a filler, not a position.
      if (!alpha[static_cast<size_t>(x)]) continue;
      ++valid;
      // The map stores fractions of the image with G counted from the bottom, while OpenCV counts
      // pixel centres from 0 at the top. For a width of 384, R = 0.5 becomes 192 - 0.5 = 191.5.
      const double px = row[3 * x] * cam.W - 0.5, py = (1 - row[3 * x + 1]) * cam.H - 0.5;
      worst = std::max({worst, std::fabs(px - mx.at<float>(y, x)), std::fabs(py - my.at<float>(y, x))});
    }
  }
  // Guards against a map with hardly any valid pixels, whose worst error would be small for no
  // good reason.
  EXPECT_GT(valid, cam.Wo * cam.Ho / 2);
  EXPECT_LT(worst, 1e-3);
}

// The red plane of an image.
cv::Mat Red(ImgBuffer* image, int w, int h) {
  cv::Mat r(h, w, CV_32F);
  std::vector<float> row(3 * static_cast<size_t>(w));
  for (int y = 0; y < h; ++y) {
    image->GetRowFloat(0, y, w, row.data());
    for (int x = 0; x < w; ++x) r.at<float>(y, x) = row[3 * x];
  }
  return r;
}

TEST(LensSolverOracle, StWarpThroughTheWrittenMapResamplesAsRemap) {
  CvLinearLens cam;
  cam.W = cam.Wo = 384;
  cam.H = cam.Ho = 216;
  QmLensSolver s;
  cam.Setup(&s);
  const std::string dir = testing::TempDir();
  const std::string src = dir + "/ls_checker.exr", map = dir + "/ls_linmap.exr", out = dir + "/ls_warped.exr";
  // Needs oiiotool on the path. Squares of 24 pixels make a 16 by 9 board of pure 0 and 1, so a
  // wrong sample shows as a full step.
  const std::string make = "oiiotool --pattern checker:width=24:height=24:color1=0,0,0:color2=1,1,1 384x216 3 -d float -o " +
                           src + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);
  ImgBuffer* source = ReadEXRFile(src.c_str(), nullptr);
  ASSERT_TRUE(source);
  const cv::Mat checker = Red(source, cam.W, cam.H);
  source->Release();
  Str error;
  ASSERT_TRUE(SaveLensLinMap(s, map.c_str(), cam.Wo, cam.Ho, 0, "", 1.0, cam.W, cam.H, &error)) << error.Text();
  // G counts from the bottom edge: st_warp takes t from the top unless flipped.
  const std::string warp = "oiiotool " + src + " " + map + " --st_warp:filter=box:flip_t=1 -o " + out + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(warp.c_str()), 0);
  ImgBuffer* warped = ReadEXRFile(out.c_str(), nullptr);
  ASSERT_TRUE(warped);
  const cv::Mat got = Red(warped, cam.Wo, cam.Ho);
  warped->Release();
  for (const std::string& path : {src, map, out}) std::remove(path.c_str());
  cv::Mat mx, my, expect;
  cv::initUndistortRectifyMap(cam.K(), cam.Dist(), cv::Mat(), cam.OutputK(), cv::Size(cam.Wo, cam.Ho), CV_32FC1, mx,
                              my);
  // Nearest sampling, so the expected image also holds just 0 and 1.
  cv::remap(checker, expect, mx, my, cv::INTER_NEAREST, cv::BORDER_CONSTANT, 0);
  int differ = 0, checked = 0;
  for (int y = 0; y < cam.Ho; ++y)
    for (int x = 0; x < cam.Wo; ++x) {
      const float sx = mx.at<float>(y, x), sy = my.at<float>(y, x);
      // Sources outside the outermost pixel centres are left out, since there the result depends
      // on how each tool treats the border.
      if (sx < 0 || sy < 0 || sx > cam.W - 1 || sy > cam.H - 1) continue;
      ++checked;
      // Both images are black and white, so a difference above 0.5 means the two picked squares of
      // different colour.
      differ += std::fabs(got.at<float>(y, x) - expect.at<float>(y, x)) > 0.5f;
    }
  // Only pixels on the squares' edges may land on the other side.
  EXPECT_GT(checked, cam.Wo * cam.Ho / 2);
  // At most 2 percent: with all 82944 pixels checked, fewer than 1658.
  EXPECT_LT(differ, checked / 50) << differ << " of " << checked;
}

TEST(LensSolverOracle, TheGridModelIsOpenCVsRationalModel) {
  // The depth scale is held as a logarithm, so rc = log(0.4) multiplies the rotated depth by 0.4.
  LensGridTrial t;
  t.k = -0.08, t.q = 0.02, t.d2 = 0.03, t.d4 = -0.01, t.d6 = 0.004;
  t.u0 = 0.01, t.v0 = -0.02, t.xs = 0.15, t.ys = 0.13, t.rc = std::log(0.4);
  t.zo = 0.05, t.xg = 0.4, t.yg = -0.3, t.rx = 0.03, t.ry = -0.05, t.rz = 0.02;
  std::vector<cv::Point3d> camera;
  std::vector<std::vector<double>> ours;
  for (int gy = -3; gy <= 3; ++gy)
    for (int gx = -4; gx <= 4; ++gx) {
      // The grid node in the camera frame that the model's divide uses.
      const double X = t.xs * (gx - t.xg), Y = t.ys * (gy - t.yg);
      const double sa = std::sin(t.rx), ca = std::cos(t.rx), sb = std::sin(t.ry), cb = std::cos(t.ry);
      const double sc = std::sin(t.rz), cc = std::cos(t.rz);
      const double x1 = X * (sb * sa * sc + cb * cc) + Y * (sb * sa * cc - cb * sc);
      const double y1 = X * ca * sc + Y * ca * cc;
      const double z1 = X * (cb * sa * sc - sb * cc) + Y * (cb * sa * cc + sb * sc);
      // The grid sits at distance 1 + zo from the camera, which keeps the depth well above zero
      // for the model's divide.
      camera.emplace_back(x1, y1, z1 * std::exp(t.rc) + 1 + t.zo);
      double o[2];
      GridFitPredict(t, t, gx, gy, 1, o);
      ours.push_back({o[0], o[1]});
    }
  // Focal length 1 keeps the results in the model's own units, with u0 and v0 as the principal
  // point.
  const cv::Mat K = (cv::Mat_<double>(3, 3) << 1, 0, t.u0, 0, 1, t.v0, 0, 0, 1);
  // OpenCV orders these k1, k2, p1, p2, k3, k4, k5, k6. k and q belong to the numerator and d2,
  // d4, d6 to the denominator; the tangential terms and k3 are zero.
  const cv::Mat dist = (cv::Mat_<double>(1, 8) << t.k, t.q, 0, 0, 0, t.d2, t.d4, t.d6);
  std::vector<cv::Point2d> cvp;
  // No rotation or translation, because the points are already in the camera frame.
  cv::projectPoints(camera, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0), K, dist, cvp);
  for (size_t i = 0; i < cvp.size(); ++i) {
    EXPECT_NEAR(ours[i][0], cvp[i].x, 1e-9) << i;
    EXPECT_NEAR(ours[i][1], cvp[i].y, 1e-9) << i;
  }
}

}  // namespace
