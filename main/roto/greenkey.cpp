/*
 * Turns a shot's stored key settings into the coefficients of a per-pixel test, and derives those
 * settings from a picture or a single colour. Colours are handled as a luma and two colour
 * differences, x from red and y from blue; the angle of (x, y) is the hue and its length the
 * chroma. SetupGreenScreenKey folds that conversion and the turn onto the key hue into plain
 * weights of red, green and blue. AutoSetKeyColor and SetKeyFromColor go the other way and write
 * hue, luma and chroma back to the shot, so a key already set up must be set up again to follow
 * them.
 */
#include "roto/greenkey.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "image/region16.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"

namespace {

constexpr double kDegree = 0.017453292519943295;

// A key field of the shot, or its default when the shot holds none or a
// number no threshold can be made of.
double KeyField(QilI* scene, int shot, int field, double otherwise) {
  if (shot < 0 || shot >= scene->GetSafeCount(A_SHOT) || scene->GetSafeType(A_SHOT, shot, field) != DT_DBL)
    return otherwise;
  const double value = scene->GetDouble(A_SHOT, shot, field);
  // A NaN threshold would fail every comparison and leave no pixel as screen, hence the default.
  return std::isfinite(value) ? value : otherwise;
}

int Channel255(double x) { return static_cast<int>(std::clamp(std::round(255 * x), 0.0, 255.0)); }

// The hue in whole degrees (0..359) of a mean colour in 16-bit values, with
// its luma and its two colour differences.
struct CellColour {
  double luma, x, y;
  explicit CellColour(const double rgb[3]) {
    // Pure green gives luma 0.5 and x = y = -2/3, so a hue of 225 here, which is -135 in the
    // shot's field.
    luma = (rgb[0] + 2 * rgb[1] + rgb[2]) / 262144;
    x = 4.0 / 3 * (rgb[0] / 65536 - luma);
    y = 4.0 / 3 * (rgb[2] / 65536 - luma);
  }
  int Hue() const {
    int h = static_cast<int>(std::lround(std::atan2(y, x) / kDegree));
    return h < 0 ? h + 360 : h;
  }
};

constexpr int kGridColumns = 48, kGridRows = 32;

// The mean red, green and blue of each cell of the grid over the region;
// cells wholly outside it hold zeros.
std::vector<double> CellMeans(const ImageRegion16& region) {
  const int W = region.width, H = region.height;
  // Cell sizes round up so that the grid covers the whole region. A width of 100 gives cells 3
  // wide: cell 33 holds one column, and cells 34 to 47 start past the edge and stay empty.
  const int cw = (W + kGridColumns - 1) / kGridColumns, ch = (H + kGridRows - 1) / kGridRows;
  std::vector<double> means(3 * kGridColumns * kGridRows, 0.0);
  for (int gy = 0; gy < kGridRows; ++gy) {
    for (int gx = 0; gx < kGridColumns; ++gx) {
      const int x0 = gx * cw, y0 = gy * ch, x1 = std::min(W, x0 + cw), y1 = std::min(H, y0 + ch);
      double sum[3] = {0, 0, 0};
      long count = 0;
      for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
          const uint16_t* p = region.At(region.x0 + x, region.y0 + y);
          for (int k = 0; k < 3; ++k) sum[k] += p[k];
          ++count;
        }
      }
      double* m = &means[3 * (gy * kGridColumns + gx)];
      for (int k = 0; k < 3 && count > 0; ++k) m[k] = sum[k] / count;
    }
  }
  return means;
}

// The key hue in degrees (-179..180) from the cells whose chroma is above
// a threshold lowered step by step until half the grid counts.
int PeakHue(const std::vector<double>& means) {
  const int cells = kGridColumns * kGridRows;
  std::vector<double> histogram(360, 0.0);
  for (int step = 0;; ++step) {
    // The histogram is not cleared between passes, so a strongly coloured cell is added again at
    // each lower threshold and outweighs a pale one.
    const double t = 0.9 - 0.005 * step;
    int counted = 0;
    for (int c = 0; c < cells; ++c) {
      const double* m = &means[3 * c];
      // Cells where red is the largest channel never vote, nor do grey cells or the empty ones
      // holding zeros.
      if (m[0] >= m[1] && m[0] >= m[2]) continue;
      const CellColour colour(m);
      if (colour.x * colour.x + colour.y * colour.y <= t * t) continue;
      ++counted;
      const int h = colour.Hue();
      // Each cell spreads over nine neighbouring degrees, from weight 1 at its own hue down to 0.2
      // at four degrees away; adding 360 wraps the bins around 0.
      for (int k = -4; k <= 4; ++k) histogram[(h + k + 360) % 360] += 1 - 0.05 * k * k;
    }
    // 768 is half of the 1536 cells. The second test ends the search on pictures with little
    // colour.
    if (counted > 767 || 0.9 - 0.005 * (step + 1) < 0.05) break;
  }
  int peak = 0;
  for (int b = 1; b < 360; ++b)
    if (histogram[b] > histogram[peak]) peak = b;
  // With no votes at all the peak stays at 0.
  return peak <= 180 ? peak : peak - 360;
}

}  // namespace

void SetupGreenScreenKey(GreenScreenKey* key, QilI* scene, int shot, int scale) {
  *key = GreenScreenKey{};
  key->scene = scene;
  key->shot = shot;
  const double luma = KeyField(scene, shot, ShotF::BgLuma, 0.375);
  const double chroma = KeyField(scene, shot, ShotF::BgChroma, 0.25);
  const double hue = KeyField(scene, shot, ShotF::BgHue, -135) * kDegree;
  const double tolerance = KeyField(scene, shot, ShotF::BgHueTolerance, 10) * kDegree;
  const float e = 1.0f / static_cast<float>(scale > 0 ? scale : 256);
  key->lumaR = 0.25f * e;
  key->lumaG = 0.5f * e;
  key->lumaB = 0.25f * e;
  const float c = std::cos(static_cast<float>(hue)), n = std::sin(static_cast<float>(hue));
  // These weights are x * cos + y * sin with x and y written out in red, green and blue; the
  // across weights are y * cos - x * sin.
  key->alongR = (c - n / 3) * e;
  key->alongG = -2.0f / 3 * (c + n) * e;
  key->alongB = (n - c / 3) * e;
  key->acrossR = (-c / 3 - n) * e;
  key->acrossG = -2.0f / 3 * (c - n) * e;
  key->acrossB = (c + n / 3) * e;
  // The tolerance becomes a fixed distance from the hue axis, not an angle. At 10 degrees it is
  // about 0.174, which admits about 35 degrees of hue either side at a chroma along the axis of
  // 0.25, and far less for strong colours.
  key->acrossMax = std::sin(static_cast<float>(tolerance));
  key->lumaMin = static_cast<float>(luma);
  key->chromaMin = static_cast<float>(chroma);
  // The swatch lies halfway between each threshold and 1. The defaults give u = 0.6875 and v =
  // 0.625, so red and blue are 91 and green, slightly above 1, is clamped to 255.
  const double u = (luma + 1) / 2, v = (chroma + 1) / 2;
  const double red = u + 0.75 * v * c, blue = u + 0.75 * v * n, green = (4 * u - red - blue) / 2;
  key->swatchRed = Channel255(red);
  key->swatchGreen = Channel255(green);
  key->swatchBlue = Channel255(blue);
}

void AutoSetKeyColor(const GreenScreenKey& key, int frame) {
  QilI* scene = key.scene;
  ShotImages* images = scene && key.shot >= 0 ? scene->GetShotImages(key.shot) : nullptr;
  ImageRegion16* region = images ? images->GetRegion16(frame, nullptr) : nullptr;
  if (!region) return;
  const std::vector<double> means = CellMeans(*region);
  // The means are copies, so the region can go back before the search.
  ReleaseImageRegion16(region);
  const int hue = PeakHue(means);
  double sum[3] = {0, 0, 0};
  int count = 0;
  for (size_t c = 0; c < means.size() / 3; ++c) {
    int d = CellColour(&means[3 * c]).Hue() - hue;
    // Brings the difference of a 0..359 hue and a signed one into half a turn: 225 against -135
    // gives 360, then 0.
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    if (std::abs(d) >= 15) continue;
    for (int k = 0; k < 3; ++k) sum[k] += means[3 * c + k];
    ++count;
  }
  for (double& s : sum) s = count ? s / count : 0;
  const CellColour mean(sum);
  scene->SetDouble(hue, A_SHOT, key.shot, ShotF::BgHue);
  // Luma and chroma thresholds are set at half the mean of the matching cells, which leaves room
  // for darker and paler parts of the screen. With no matching cell both become 0.
  scene->SetDouble(mean.luma / 2, A_SHOT, key.shot, ShotF::BgLuma);
  scene->SetDouble(std::sqrt(mean.x * mean.x + mean.y * mean.y) / 2, A_SHOT, key.shot, ShotF::BgChroma);
}

void SetKeyFromColor(QilI* scene, int shot, uint32_t colour) {
  if (shot < 0 || shot >= scene->GetSafeCount(A_SHOT)) return;
  const double R = colour & 0xFF, G = colour >> 8 & 0xFF, B = colour >> 16 & 0xFF;
  const double Y = (R + 2 * G + B) / 1020, x = 4.0 / 3 * (R / 255 - Y), y = 4.0 / 3 * (B / 255 - Y);
  double hue = std::atan2(y, x) / kDegree;
  if (hue > 180) hue -= 360;
  // Inverts u = (value + 1) / 2 for values of at least half, and keeps
  // darker or greyer colours above 0.
  const auto setting = [](double m) { return std::min(1.0, m * 2 - 1 >= 0 ? m * 2 - 1 : m / 2); };
  scene->SetDouble(hue, A_SHOT, shot, ShotF::BgHue);
  scene->SetDouble(setting(Y), A_SHOT, shot, ShotF::BgLuma);
  scene->SetDouble(setting(std::sqrt(x * x + y * y)), A_SHOT, shot, ShotF::BgChroma);
}
