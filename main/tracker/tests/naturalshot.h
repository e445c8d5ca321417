// The tracking benchmark's accuracy shots: a natural-looking picture (value
// noise in octaves with a 1/f fall-off, over which hard-edged shapes of
// every size lie, as leaves, stones and window frames do) seen by a camera
// that rolls by up to 3 degrees, zooms by up to 10 % either way about the
// frame's centre and pans, over 101 frames at 1280 x 720. The variants: clean,
// with film grain and every 13th frame blurred, and the same with the key
// frame at an extreme of the zoom. Beside it, at 960 x 540 under the same
// motion, clean and grainy, three photographs of long straight edges and
// repeated texture, where a match can slide along an edge or hop to a
// look-alike: a building front (rows of like windows, sky) and a street
// (brick, window frames, cobbles, sky), from the OpenCV documentation's
// sample pictures (the opencv-doc package), and a brick wall seen
// aslant (rows of like bricks parted by plain straight joints, nothing
// else), from scikit-image's sample pictures (python3-skimage), and a
// chessboard held up in a room (OpenCV's first calibration still), clean.
// And the natural-looking picture again, clean and grainy, through a gain
// ramp, with a textured post in front of it sweeping across the frame and
// hiding each feature it passes for about ten frames. A 20 x 20 grid of
// Pattern Match trackers keyed at frame 0, whose true place in every frame
// is known.
#pragma once

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tracker/tests/benchshot.h"

namespace naturalshot {

using benchshot::kH;
using benchshot::kW;

constexpr int kFrames = 101;  // the key and 100 tracked: 40,000 samples a pass
constexpr int kGrid = 20;
enum Variant {
  kClean,
  kGrain,
  kGrainKeyAtZoom,
  kFront,
  kFrontGrain,
  kStreet,
  kStreetGrain,
  kBrick,
  kBrickGrain,
  kRampOccluder,
  kRampOccluderGrain,
  kChess,
  kVariants
};
inline const char* NameOf(Variant v) {
  static const char* const names[kVariants] = {"roll zoom pan",
                                               "grain and blur",
                                               "grain, key at zoom extreme",
                                               "building front",
                                               "building front, grain and blur",
                                               "street",
                                               "street, grain and blur",
                                               "brick wall",
                                               "brick wall, grain and blur",
                                               "gain ramp and occluder",
                                               "gain ramp and occluder, grain and blur",
                                               "chessboard in a room"};
  return names[v];
}
inline bool Photographed(Variant v) { return (v >= kFront && v <= kBrickGrain) || v == kChess; }
inline bool Grainy(Variant v) {
  return v == kGrain || v == kGrainKeyAtZoom || v == kFrontGrain || v == kStreetGrain ||
         v == kBrickGrain || v == kRampOccluderGrain;
}
inline bool Occluded(Variant v) { return v == kRampOccluder || v == kRampOccluderGrain; }
// The frame's size: the photographs' frames are smaller, as the pictures are.
inline int WidthOf(Variant v) { return Photographed(v) ? 960 : kW; }
inline int HeightOf(Variant v) { return Photographed(v) ? 540 : kH; }
inline bool BlurredAt(Variant v, int f) { return Grainy(v) && f > 0 && f % 13 == 0; }
// The occluded shots' gain, from 0.6 at the key to 1.4 at the last frame.
inline double GainAt(Variant v, int f) { return Occluded(v) ? 0.6 + 0.8 * f / (kFrames - 1.0) : 1; }
// The post: kPostPx wide, its left edge entering the frame at frame 10 and
// moving kPostStepPx a frame, so that each place it passes is hidden for
// about ten frames (the "Stay Alive" preference's default); by the last
// frame it has crossed all but the grid's last columns.
constexpr int kPostPx = 96;
constexpr int kPostStepPx = 12;
inline int PostLeft(int f) { return -kPostPx + kPostStepPx * (f - 10); }
constexpr double kBlurPx = 1.2;   // Gaussian sigma of a blurred frame
constexpr double kGrainGrey = 4;  // grain's standard deviation in grey levels

constexpr double kPi = 3.14159265358979323846;

// Frame f's pose: a picture point t (picture pixels, its centre on the
// frame's) is shown at centre + zoom R(roll) t + pan; the centre is the
// frame's, (width - 1) / 2, (height - 1) / 2.
struct Pose {
  double roll, zoom, pan[2], centre[2];
};
inline Pose PoseOf(Variant v, int f) {
  // The key at the zoom's extreme starts the zoom's swing a quarter early.
  const double zoomPhase = v == kGrainKeyAtZoom ? kPi / 2 : 0;
  Pose p;
  p.roll = 3 * kPi / 180 * std::sin(2 * kPi * f / 70.0);
  p.zoom = 1 + 0.1 * std::sin(2 * kPi * f / 90.0 + zoomPhase);
  p.pan[0] = 20 * std::sin(2 * kPi * f / 55.0);
  p.pan[1] = 12 * std::sin(2 * kPi * f / 40.0 + 1);
  p.centre[0] = (WidthOf(v) - 1) / 2.0;
  p.centre[1] = (HeightOf(v) - 1) / 2.0;
  return p;
}
inline void ToFrame(const Pose& p, double tx, double ty, double* x, double* y) {
  const double c = std::cos(p.roll), s = std::sin(p.roll);
  *x = p.centre[0] + p.zoom * (c * tx - s * ty) + p.pan[0];
  *y = p.centre[1] + p.zoom * (s * tx + c * ty) + p.pan[1];
}
inline void ToPicture(const Pose& p, double x, double y, double* tx, double* ty) {
  const double c = std::cos(p.roll), s = std::sin(p.roll);
  const double dx = (x - p.centre[0] - p.pan[0]) / p.zoom,
               dy = (y - p.centre[1] - p.pan[1]) / p.zoom;
  *tx = c * dx + s * dy;
  *ty = -s * dx + c * dy;
}

// The grid, inset so that roll, zoom and pan never take a pattern near the
// frame's edge (150 and 110 px in a 1280 x 720 frame, as much of a smaller
// frame): every frame of every tracker shows its feature.
inline double KeyX(Variant v, int i) {
  const double inset = WidthOf(v) * 150 / 1280.0;
  return inset + (WidthOf(v) - 2 * inset) * (i % kGrid) / (kGrid - 1.0);
}
inline double KeyY(Variant v, int i) {
  const double inset = HeightOf(v) * 110 / 720.0;
  return inset + (HeightOf(v) - 2 * inset) * (i / kGrid) / (kGrid - 1.0);
}
// Where tracker i's feature is at frame f, pixels.
inline void TruthAt(Variant v, int i, int f, double* x, double* y) {
  double tx, ty;
  ToPicture(PoseOf(v, 0), KeyX(v, i), KeyY(v, i), &tx, &ty);
  ToFrame(PoseOf(v, f), tx, ty, x, y);
}
// Frame f shows the feature when its pattern lies 12 px or more inside the
// frame and clear of the post.
inline bool Shows(Variant v, int f, double x, double y) {
  if (Occluded(v) && x > PostLeft(f) - 12 && x < PostLeft(f) + kPostPx + 12) return false;
  return x >= 12 && y >= 12 && x < WidthOf(v) - 12 && y < HeightOf(v) - 12;
}

// The picture, in grey levels 0..255, a margin wider than the frame on
// every side (the zoom out and the pan show that much more): 160 px about
// a 1280 x 720 frame, as much of a smaller one.
inline int MarginOf(Variant v) { return WidthOf(v) / 8; }
inline cv::Mat NoisePicture() {
  const int kMargin = MarginOf(kClean);
  const int w = kW + 2 * kMargin, h = kH + 2 * kMargin;
  cv::RNG rng(20270102);
  cv::Mat sum = cv::Mat::zeros(h, w, CV_32F);
  for (int cell = 64; cell >= 2; cell /= 2) {
    cv::Mat lattice(h / cell + 3, w / cell + 3, CV_32F), up;
    rng.fill(lattice, cv::RNG::NORMAL, 0, 1);
    cv::resize(lattice, up, cv::Size(), cell, cell, cv::INTER_CUBIC);
    sum += up(cv::Rect(cell, cell, w, h)) * (cell / 64.0 * 0.6 + 0.15);
  }
  cv::Mat shapes = cv::Mat::zeros(h, w, CV_32F);
  for (int k = 0; k < 2500; ++k) {
    const cv::Point c(rng.uniform(0, w), rng.uniform(0, h));
    const double size = std::exp(rng.uniform(std::log(2.0), std::log(40.0)));
    const float level = static_cast<float>(rng.uniform(-1.2, 1.2));
    if (rng.uniform(0, 2))
      cv::circle(shapes, c, static_cast<int>(size), level, cv::FILLED, cv::LINE_AA);
    else
      cv::ellipse(shapes, cv::RotatedRect(c, cv::Size2f(float(2 * size), float(size * rng.uniform(0.3, 1.5))),
                                          float(rng.uniform(0.0, 180.0))),
                  level, cv::FILLED, cv::LINE_AA);
  }
  cv::GaussianBlur(shapes, shapes, cv::Size(0, 0), 0.7);
  // Detail comes and goes over a few hundred pixels, as sky, walls and
  // foliage share a frame: some features are faint.
  cv::Mat lattice(h / 256 + 3, w / 256 + 3, CV_32F), contrast;
  rng.fill(lattice, cv::RNG::UNIFORM, 0.2, 1.2);
  cv::resize(lattice, contrast, cv::Size(), 256, 256, cv::INTER_CUBIC);
  contrast = cv::max(cv::min(contrast(cv::Rect(256, 256, w, h)), 1.0), 0.3);
  cv::Mat picture = 120 + contrast.mul(28 * sum + 45 * shapes);
  return picture;
}

// The photographs, where tools/install-deps.sh puts them.
inline std::string PhotoOf(Variant v) {
  if (v == kBrick || v == kBrickGrain) return "/usr/lib/python3/dist-packages/skimage/data/brick.png";
  const std::string dir = "/usr/share/doc/opencv-doc/examples/data/";
  if (v == kChess) return dir + "left01.jpg";
  return dir + (v == kFront || v == kFrontGrain ? "building.jpg" : "leuvenA.jpg");
}
// A photograph in grey, scaled (bicubic) to cover the frame and its margin
// and cut about its centre; empty when it cannot be read.
inline cv::Mat PhotoPicture(Variant v) {
  const cv::Mat photo = cv::imread(PhotoOf(v), cv::IMREAD_GRAYSCALE);
  if (photo.empty()) return {};
  const int w = WidthOf(v) + 2 * MarginOf(v), h = HeightOf(v) + 2 * MarginOf(v);
  const double scale = std::max(double(w) / photo.cols, double(h) / photo.rows);
  cv::Mat grown, picture;
  cv::resize(photo, grown, cv::Size(), scale, scale, cv::INTER_CUBIC);
  grown(cv::Rect((grown.cols - w) / 2, (grown.rows - h) / 2, w, h)).convertTo(picture, CV_32F);
  return picture;
}
inline cv::Mat Picture(Variant v) { return Photographed(v) ? PhotoPicture(v) : NoisePicture(); }

// Grain fixed per frame: noise softened over about a pixel, as film grain
// is, at kGrainGrey.
inline cv::Mat Grain(Variant v, int f) {
  cv::RNG rng(9000 + f);
  cv::Mat n(HeightOf(v), WidthOf(v), CV_32F), soft;
  rng.fill(n, cv::RNG::NORMAL, 0, 1);
  cv::GaussianBlur(n, soft, cv::Size(0, 0), 0.6);
  cv::Scalar mean, dev;
  cv::meanStdDev(soft, mean, dev);
  return soft * (kGrainGrey / dev[0]);
}

// The post over frame f: whole columns [PostLeft(f), PostLeft(f) + kPostPx)
// show the picture turned over, moving with the post.
inline void DrawPost(const cv::Mat& picture, int f, cv::Mat* frame) {
  const int left = PostLeft(f), x0 = std::max(left, 0), x1 = std::min(left + kPostPx, frame->cols);
  if (x0 >= x1) return;
  cv::Mat turned;
  cv::flip(picture, turned, -1);
  const int margin = (picture.rows - frame->rows) / 2, from = turned.cols / 4 + x0 - left;
  turned(cv::Rect(from, margin, x1 - x0, frame->rows)).copyTo((*frame)(cv::Rect(x0, 0, x1 - x0, frame->rows)));
}

// Frame f of the variant before grain and rounding.
inline cv::Mat CleanFrame(Variant v, const cv::Mat& picture, int f) {
  const Pose p = PoseOf(v, f);
  const double c = std::cos(p.roll), s = std::sin(p.roll);
  // Frame pixel x from picture pixel q: x = centre + zoom R (q - mid) + pan.
  const double mid[2] = {p.centre[0] + MarginOf(v), p.centre[1] + MarginOf(v)};
  const cv::Matx23d m(p.zoom * c, -p.zoom * s,
                      p.centre[0] + p.pan[0] - p.zoom * (c * mid[0] - s * mid[1]), p.zoom * s,
                      p.zoom * c, p.centre[1] + p.pan[1] - p.zoom * (s * mid[0] + c * mid[1]));
  cv::Mat frame;
  cv::warpAffine(picture, frame, m, cv::Size(WidthOf(v), HeightOf(v)), cv::INTER_CUBIC,
                 cv::BORDER_REFLECT);
  if (Occluded(v)) {
    DrawPost(picture, f, &frame);
    frame *= GainAt(v, f);
  }
  if (BlurredAt(v, f)) cv::GaussianBlur(frame, frame, cv::Size(0, 0), kBlurPx);
  return frame;
}

// Frame f of the variant, 8-bit grey.
inline cv::Mat Frame(Variant v, const cv::Mat& picture, int f) {
  cv::Mat frame = CleanFrame(v, picture, f);
  if (Grainy(v)) frame += Grain(v, f);
  cv::Mat grey;
  frame.convertTo(grey, CV_8U);
  return grey;
}

// A feature is faint where its own contrast, the standard deviation of the
// key frame before grain over the tracker's 20 x 20 pattern, is under
// kFaintBelow times the grain's: grain then makes up a fifth or more of
// what a pattern cut from the grainy key holds, and a match's place is
// uncertain by pixels (LK's lie more than 3 px off in about one frame in
// ten of them).
constexpr double kFaintBelow = 2;
constexpr int kPatternPx = 20;

// The variant's frames: 8-bit for LK, and the region layout the trackers
// fetch from; which trackers' features are faint. No frames when the
// picture cannot be read.
struct Shot : benchshot::FrameStore {
  std::vector<cv::Mat> grey;
  std::vector<bool> faint;
  explicit Shot(Variant v) {
    width = WidthOf(v);
    height = HeightOf(v);
    const cv::Mat picture = Picture(v);
    if (picture.empty()) return;
    for (int f = 0; f < kFrames; ++f) {
      grey.push_back(Frame(v, picture, f));
      AddFrame([&](size_t i) { return static_cast<uint16_t>(grey.back().data[i] * 257); });
    }
    const cv::Mat key = CleanFrame(v, picture, 0);
    for (int i = 0; i < kGrid * kGrid; ++i) {
      const cv::Rect r(int(std::lround(KeyX(v, i))) - kPatternPx / 2,
                       int(std::lround(KeyY(v, i))) - kPatternPx / 2, kPatternPx, kPatternPx);
      cv::Scalar mean, dev;
      cv::meanStdDev(key(r), mean, dev);
      faint.push_back(Grainy(v) && dev[0] < kFaintBelow * kGrainGrey);
    }
  }
};

}  // namespace naturalshot
