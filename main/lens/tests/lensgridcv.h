// Checkerboard stills for the side-by-side checks: a grey picture read by
// OpenCV as a shot frame, and the grid trackers' corners found on it.
#pragma once

#include <opencv2/core.hpp>

#include <vector>

#include "image/pixbuf.h"
#include "lens/lensgridtrk.h"
#include "lens/tests/gridtracking.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "tracker/blipfilt.h"
#include "tracker/trackimages.h"

// A single 8-bit grey frame as the tracker's images.
struct StillImages {
  cv::Mat grey;  // CV_8UC1
  // The source holds a bare pointer to this object, so it must stay alive and in place while the
  // returned images are in use.
  TrackImages Images() {
    TrackImages t;
    t.source = {this, Fetch, Size};
    return t;
  }
  // The frame number is ignored, so every frame shows the same still. Nothing clips the rectangle:
  // it must lie inside the picture, right and bottom exclusive.
  static ImageRegion16* Fetch(void* context, int, const RECT* rect) {
    auto* s = static_cast<StillImages*>(context);
    const int w = rect->right - rect->left, h = rect->bottom - rect->top;
    // The last argument is the width rounded up to a multiple of 4: 13 gives 16, 16 stays 16.
    ImageRegion16* r = ReserveRegionBlock(nullptr, rect->left, rect->top, w, h, (w + 3) & ~3);
    r->fullWidth = s->grey.cols;
    r->fullHeight = s->grey.rows;
    for (int y = rect->top; y < rect->bottom; ++y)
      for (int x = rect->left; x < rect->right; ++x) {
        uint16_t* p = r->At(x, y);
        // 257 spreads 8 bits over the full 16-bit range: 0 stays 0 and 255 becomes 65535, the
        // value the fourth channel always has.
        p[0] = p[1] = p[2] = static_cast<uint16_t>(s->grey.at<uint8_t>(y, x) * 257);
        p[3] = 65535;
      }
    return r;
  }
  static void Size(void* context, int* w, int* h) {
    auto* s = static_cast<StillImages*>(context);
    *w = s->grey.cols;
    *h = s->grey.rows;
  }
};

// A scene whose camera's shot has the still's size and aspect.
struct StillScene {
  QilI scene{1};
  int cam = 0;
  explicit StillScene(const cv::Mat& grey) {
    cam = NewScene(&scene).row;
    scene.mondoDepth++;
    // The shot is one frame long, so it starts and stops on frame 0, the frame the corners are
    // read back at.
    scene.SetInt(1, A_SHOT, 0, ShotF::FrameCount);
    scene.SetInt(0, A_SHOT, 0, ShotF::Start);
    scene.SetInt(0, A_SHOT, 0, ShotF::Stop);
    scene.SetDouble(static_cast<double>(grey.cols) / grey.rows, A_SHOT, 0, ShotF::ImageAspect);
  }
  ~StillScene() { scene.mondoDepth = 0; }
};

// The checker corners as the grid tracker tool finds them (pixels).
inline std::vector<cv::Point2d> GridTrackerCorners(StillScene* st, StillImages* still, ParallelPool* pool) {
  // An empty result means either that the corner filter gave no image or that the camera ended up
  // with no tracker list.
  const cv::Mat& g = still->grey;
  auto* colour = new GenericFloat(g.cols, g.rows, nullptr, 1, 1.0f);
  colour->AddRef();
  std::vector<float> row(3 * static_cast<size_t>(g.cols));
  for (int y = 0; y < g.rows; ++y) {
    // Grey goes into all three channels, scaled from 0..255 to 0..1.
    for (int x = 0; x < g.cols; ++x) row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = g.at<uint8_t>(y, x) / 255.0f;
    colour->PutRowFloat(0, y, g.cols, row.data());
  }
  const double aspect = static_cast<double>(g.cols) / g.rows;
  MonoFloat* corners = FilterCheckeredCorners(colour, 4.0, aspect, pool, nullptr);
  colour->Release();
  std::vector<cv::Point2d> out;
  if (!corners) return out;
  BlipImage* source = NewBlipImage(g.cols, g.rows);
  for (int y = 0; y < g.rows; ++y) corners->GetGrayRow16(0, y, g.cols, source->Row(y));
  delete corners;
  TrackImages images = still->Images();
  CreateLensGridTrackers(&st->scene, st->cam, 0, 1, source, &images);
  FreeBlipImage(source);
  // The count is read only once the field is known to hold a list.
  const int n = st->scene.GetSafeType(A_OBJ, st->cam, ObjF::Trackers) == DT_LIS
                    ? st->scene.GetSafeCount(A_OBJ, st->cam, ObjF::Trackers)
                    : 0;
  for (int i = 0; i < n; ++i) {
    double u, v;
    st->scene.GetPos2DRaw(st->scene.GetInt(A_OBJ, st->cam, ObjF::Trackers, i), 0, &u, &v, true);
    // Maps -1..1 to pixels with whole numbers at pixel centres, as OpenCV counts them: at 640
    // columns u = -1 gives -0.5, the picture's left edge, and u = 0 gives 319.5.
    out.push_back({(u + 1) * g.cols / 2 - 0.5, (v + 1) * g.rows / 2 - 0.5});
  }
  return out;
}
