// ImageMapCali: a distortion given per pixel by images. The undistort map U
// holds, at each ideal-image position, where that position lies in the
// distorted image; the optional redistort map R holds, at each distorted
// position, where it lies in the ideal image. A stored pair (u, v) (red,
// green) is the normalised point (2u - 1, 1 - 2v). Pixel centres lie at
// ((i + 0.5) 2 / W - 1, (j + 0.5) 2 / H - 1), row 0 first. Without R,
// undistortion searches U for the pixel holding the target. The aspect is
// not used.
#pragma once

#include <cstdint>
#include <vector>

#include "lens/calimap.h"

class ImgBuffer;

// Smaller maps are refused: the undistort search steps by a width / 8.
constexpr int kImageMapMinSize = 8;

class ImageMapCali : public CaliMap {
 public:
  enum : int { kUndistort = 0, kRedistort = 1 };

  // Copies red, green and usability of an image (U or R); false, leaving
  // that map empty, for an image under kImageMapMinSize either way. A pixel
  // is usable when its alpha byte is >= 128 (alpha format 1), else when its
  // blue is not above 0.5.
  bool SetImage(int which, ImgBuffer* image);
  bool HasImage(int which) const { return maps[which].width > 0; }

  bool IsValid() override { return HasImage(kUndistort); }
  bool IsImageMap() override { return true; }
  bool NeedsFullMap() override { return true; }
  // Bilinear in U; without U the point is kept and ok is not touched.
  void DistortPoint(int* ok, double x, double y, double a, double* ox, double* oy) override;
  // Bilinear in R, else the search of U; with neither, (x, y) and ok 0. A
  // failed search gives (0, 0) and ok 0.
  void UndistortPoint(int* ok, double x, double y, double a, double* ox, double* oy) override;

  struct Map {
    int width = 0, height = 0;
    int alphaFormat = -1;
    std::vector<float> uv;        // two floats per pixel, rows first to last
    std::vector<uint8_t> usable;  // one per pixel
  };

 private:
  Map maps[2];
};
