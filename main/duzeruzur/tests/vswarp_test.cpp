// A second camera over a textured plane against OpenCV's warpPerspective
// with the plane's homography: the same picture within one 8-bit level.
#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <vector>

#include "duzeruzur/vsrender.h"
#include "image/factory.h"
#include "image/imgbuffer.h"
#include "mesh/tests/meshfixture.h"
#include "prep/resampletab.h"

namespace {

constexpr int W = 96, H = 64;
// Held in a global because the image source is a pair of plain functions. PictureOf adds a
// reference for each picture it hands out.
ImgBuffer* gPicture = nullptr;
ImgBuffer* PictureOf(QilI*, int, int) {
  gPicture->AddRef();
  return gPicture;
}
void SizeOf(QilI*, int, int* w, int* h) { *w = W, *h = H; }

class WarpTest : public MeshTest {};

TEST_F(WarpTest, ASecondCameraMatchesThePlanesHomography) {
  // A smooth texture, so that OpenCV's 1/32-pixel positions stay within a level.
  cv::Mat src(H, W, CV_8UC3);
  // The values stay within 128 - 90 = 38 and 128 + 90 = 218, so the cast to 8 bits cannot
  // overflow.
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      for (int c = 0; c < 3; ++c)
        src.at<cv::Vec3b>(y, x)[c] =
            static_cast<uint8_t>(128 + 90 * std::sin(0.21 * x + 0.9 * c) * std::cos(0.17 * y - 0.4 * c));
  gPicture = NewGeneric24(W, H, nullptr, 0);
  // The test's own reference, given back by the last Release.
  gPicture->AddRef();
  std::vector<uint8_t> row(3 * W);
  for (int y = 0; y < H; ++y) {
    // The comparison at the end applies the same 2 - c, so each channel meets its own counterpart.
    for (int x = 0; x < W; ++x)
      for (int c = 0; c < 3; ++c) row[3 * x + c] = src.at<cv::Vec3b>(y, x)[2 - c];  // rows are B, G, R
    gPicture->PutRow8(0, y, W, row.data());
  }
  SetDuzeRuzurImageSource(DuzeRuzurImageSource{PictureOf, SizeOf});
  const double aspect = double(W) / H, fov = 70 * M_PI / 180, f = 1 / std::tan(fov / 2);
  scene.SetDouble(aspect, A_SHOT, 0, ShotF::ImageAspect);
  // The field of view is keyed on frames 0 to 99, which covers frame 3, the one rendered.
  for (int fr = 0; fr < 100; ++fr) scene.SetObjFOV(cam, fr, 1, fov);
  PoseObject(cam, 0, {0, 0, 0});
  const ObjRef view = scene.NewCamera();
  const int viewShot = scene.GetInt(A_OBJ, view.row, ObjF::Shot);
  scene.SetDouble(aspect, A_SHOT, viewShot, ShotF::ImageAspect);
  for (int fr = 0; fr < 100; ++fr) scene.SetObjFOV(view, fr, 1, fov);
  // Turned 4 degrees about z and moved sideways: a general plane homography.
  PoseObject(view, 4 * M_PI / 180, {0.15, -0.1, 0.2});
  // Two triangles sharing the diagonal 0-2. At 100 units wide and about 3 away, the plane fills
  // both views, so no output pixel misses it.
  MeshWith({{-50, -50, -3}, {50, -50, -3}, {50, 50, -3}, {-50, 50, -3}}, {{7, {0, 1, 2}}, {7, {0, 2, 3}}});
  BuildLanczos2Tables();

  DuzeRuzurSettings st;
  // The settings name both cameras by their UniqueId, not by their row.
  scene.Get(DT_LONG, &st.sourceId, sizeof(int64_t), A_OBJ, cam.row, ObjF::UniqueId);
  scene.Get(DT_LONG, &st.viewId, sizeof(int64_t), A_OBJ, view.row, ObjF::UniqueId);
  st.interp = 0;
  st.edgeAA = 0;
  DuzeRuzurer vs;
  DuzeRuzurer::Setup(&vs, &scene, st, 3, 3, nullptr, 0);
  ImgBuffer* out = DuzeRuzurer::RenderFrame(&vs);

  // The homography from output pixels to source pixels through the plane
  // z = -3, from four output corners.
  Transform pose;
  OldTransformKey k{};
  scene.GetObjPose(view, 3, &k, kPathSolvedElseSeed);
  pose = k.xform;
  // Sends a ray through the pixel's centre, turns it by the pose, meets z = -3 and projects that
  // point into the source camera at the origin. Image rows run down while y runs up, hence the
  // minus signs. For (47.5, 31.5) the ray is (0, 0, -1); from (0.15, -0.1, 0.2) t is 3.2, the hit
  // is (0.15, -0.1, -3), and with f about 1.428 the result is about (50.93, 33.79).
  auto toSource = [&](double i, double j) {
    const double nx = 2 * (i + 0.5) / W - 1, ny = 2 * (j + 0.5) / H - 1;
    const double d[3] = {nx / f, -ny / (f * aspect), -1};
    double o[3], r[3];
    for (int c = 0; c < 3; ++c) {
      o[c] = pose.m[9 + c];
      r[c] = d[0] * pose.m[c] + d[1] * pose.m[3 + c] + d[2] * pose.m[6 + c];
    }
    const double t = (-3 - o[2]) / r[2];
    const double X = o[0] + t * r[0], Y = o[1] + t * r[1], Z = -3;
    const double sx = f * X / -Z, sy = -f * aspect * Y / -Z;
    return cv::Point2f(static_cast<float>((sx + 1) / 2 * W - 0.5), static_cast<float>((sy + 1) / 2 * H - 0.5));
  };
  // OpenCV counts whole pixel indices at pixel centres, so the far corners are W - 1 and H - 1,
  // and toSource takes the same indices.
  const cv::Point2f dst[4] = {{0, 0}, {W - 1.f, 0}, {W - 1.f, H - 1.f}, {0, H - 1.f}};
  cv::Point2f from[4];
  for (int c = 0; c < 4; ++c) from[c] = toSource(dst[c].x, dst[c].y);
  // Hm already leads from output to source. WARP_INVERSE_MAP tells OpenCV to use it as it is;
  // without the flag it would be inverted first.
  const cv::Mat Hm = cv::getPerspectiveTransform(dst, from);
  cv::Mat warped;
  cv::warpPerspective(src, warped, Hm, cv::Size(W, H), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                      cv::BORDER_REPLICATE);

  int compared = 0;
  for (int y = 0; y < H; ++y) {
    out->GetRow8(0, y, W, row.data());
    for (int x = 0; x < W; ++x) {
      const cv::Point2f s = toSource(x, y);
      if (s.x < 1 || s.y < 1 || s.x > W - 2 || s.y > H - 2) continue;  // the border rules differ
      for (int c = 0; c < 3; ++c)
        ASSERT_NEAR(row[3 * x + c], warped.at<cv::Vec3b>(y, x)[2 - c], 1) << x << "," << y << " channel " << c;
      ++compared;
    }
  }
  // Keeps the test from passing when the border rule skips nearly everything: more than 3072 of
  // the 6144 pixels must have been compared.
  EXPECT_GT(compared, W * H / 2);
  out->Release();
  // The source goes before the picture, so PictureOf is no longer installed when the test's
  // reference ends.
  ResetDuzeRuzurImageSource();
  gPicture->Release();
}

}  // namespace
