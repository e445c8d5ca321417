#include "roto/blipkey.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "image/region16.h"
#include "roto/greenkey.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"

namespace {

// Screen pixels of the rectangle [0, x) x [0, y) for every x, y: any box
// is then counted from four entries, however large the radius.
class ScreenCounts {
 public:
  ScreenCounts(const ImageRegion16& region, const GreenScreenKey& key)
      : w(region.width), h(region.height), sums(static_cast<size_t>(w + 1) * (h + 1), 0) {
    for (int y = 0; y < h; ++y) {
      int64_t row = 0;
      for (int x = 0; x < w; ++x) {
        const uint16_t* p = region.At(region.x0 + x, region.y0 + y);
        row += key.IsScreen(p[0], p[1], p[2]) ? 1 : 0;
        At(x + 1, y + 1) = At(x + 1, y) + row;
      }
    }
  }
  // Screen pixels of columns [x0, x1] and rows [y0, y1], clipped to the
  // image.
  int64_t Box(int x0, int x1, int y0, int y1) const {
    x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, w - 1), y1 = std::min(y1, h - 1);
    if (x0 > x1 || y0 > y1) return 0;
    return Get(x1 + 1, y1 + 1) - Get(x0, y1 + 1) - Get(x1 + 1, y0) + Get(x0, y0);
  }

 private:
  int64_t& At(int x, int y) { return sums[static_cast<size_t>(y) * (w + 1) + x]; }
  int64_t Get(int x, int y) const { return sums[static_cast<size_t>(y) * (w + 1) + x]; }

  int w, h;
  std::vector<int64_t> sums;
};

// A box end in pixels; positions far outside the image (or not numbers)
// stay far outside it.
int BoxEnd(double x) { return std::isfinite(x) ? static_cast<int>(std::lround(std::clamp(x, -1e8, 1e8))) : -100000000; }

double Setting(QilI* scene, int shot, int field, double otherwise, double most) {
  if (scene->GetSafeType(A_SHOT, shot, field) != DT_DBL) return otherwise;
  const double v = scene->GetDouble(A_SHOT, shot, field);
  return std::isfinite(v) ? std::clamp(v, 0.0, most) : otherwise;
}

}  // namespace

void FilterBlipsByGreenScreen(QilI* scene, int shot, int frame, Tab<Blip>* candidates, int first,
                              int32_t* histogram, int buckets, int shift) {
  if (shot < 0 || shot >= scene->GetSafeCount(A_SHOT) || first < 0 || first >= candidates->Count()) return;
  ShotImages* images = scene->GetShotImages(shot);
  ImageRegion16* region = images ? images->GetRegion16(frame, nullptr) : nullptr;
  if (!region) return;
  GreenScreenKey key;
  SetupGreenScreenKey(&key, scene, shot, 65536);
  const int W = region->width, H = region->height;
  const ScreenCounts counts(*region, key);
  ReleaseImageRegion16(region);
  double aspect = scene->GetDouble(A_SHOT, shot, ShotF::ImageAspect);
  if (!(aspect > 0) || !std::isfinite(aspect)) aspect = 1.0 * W / std::max(H, 1);
  const double r = Setting(scene, shot, ShotF::BgRadius, 20, 1e6);
  const double rv = r * aspect * H / std::max(W, 1);
  const double coverage = Setting(scene, shot, ShotF::BgCoverage, 75, 100) / 100;
  int kept = first;
  for (int i = first; i < candidates->Count(); ++i) {
    const Blip b = (*candidates)[i];
    const double x = (b.u + 1.0) * 0.5 * W - 0.5, y = (b.v + 1.0) * 0.5 * H - 0.5;
    // The window clipped to the frame; one wholly outside it is empty and
    // never on the screen, whatever the coverage asked.
    const int x0 = std::max(BoxEnd(x - r), 0), x1 = std::min(BoxEnd(x + r), W - 1);
    const int y0 = std::max(BoxEnd(y - rv), 0), y1 = std::min(BoxEnd(y + rv), H - 1);
    const bool empty = x0 > x1 || y0 > y1;
    const double area = empty ? 0 : (x1 - x0 + 1.0) * (y1 - y0 + 1.0);
    if (!empty && counts.Box(x0, x1, y0, y1) >= area * coverage) {
      (*candidates)[kept++] = b;
    } else if (histogram && buckets > 0) {
      histogram[std::min(b.amplitude >> std::clamp(shift, 0, 16), buckets - 1)]--;
    }
  }
  candidates->SetCount(kept);
}
