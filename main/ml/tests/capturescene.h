// Scenes for the training-patch capture: shot 0 shows one still picture on
// every frame, whose pixels tell where they are, and pattern trackers keyed
// on chosen frames.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image/factory.h"
#include "image/imgbuffer.h"
#include "image/writerchoice.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"

// Pixel (x, y) of the still, blue, green, red.
inline void StillPixel(int x, int y, uint8_t bgr[3]) {
  bgr[0] = static_cast<uint8_t>(x & 255);
  bgr[1] = static_cast<uint8_t>(y & 255);
  bgr[2] = static_cast<uint8_t>(7 + 128 * (x >> 8));
}

// Shot 0 shows a W x H still (square pixels) written into dir.
inline void UseStillPicture(QilI& scene, int W, int H, const std::string& dir) {
  ImgBuffer* image = NewGeneric24(W, H, nullptr, 1);
  std::vector<uint8_t> row(3 * size_t(W));
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) StillPixel(x, y, &row[3 * size_t(x)]);
    image->PutRow8(0, y, W, row.data());
  }
  const std::string file = dir + "/still_0001.bmp";
  ASSERT_EQ(WriteImageFile(file.c_str(), image, nullptr, 1.0), 1);
  delete image;
  scene.SetDouble(double(W) / H, A_SHOT, 0, ShotF::ImageAspect);
  scene.SetString(file.c_str(), A_SHOT, 0, ShotF::Name);
  scene.ResyncShots();
  ASSERT_EQ(scene.GetShotWidth(0), W);
  ASSERT_EQ(scene.GetShotHeight(0), H);
}

// Frames first .. last of shot 0 into the RAM cache.
inline void CacheFrames(QilI& scene, int first, int last) {
  for (int f = first; f <= last; ++f)
    if (ImgBuffer* image = scene.GetShotImages(0)->GetFrame(f, 0)) image->Release();
}

// An enabled pattern tracker of the object keyed and tracked at (x, y) on the
// frames, with a pattern half-size (u, v) and a search half-size (p, q)
// (normalised units).
inline int KeyedTracker(QilI& scene, int object, const std::vector<int>& frames, double x, double y, double u,
                        double v, double p, double q) {
  const int t = scene.CreateTracker(object);
  scene.SetInt(0, A_TRACKER, t, TrkF::Kind);
  scene.SetEnable(t, 0, true);
  scene.SetSizeWHKey(t, 0, u, v);
  scene.SetSearchSize(t, 0, p, q);
  for (int f : frames) {
    scene.SetKey(t, f, x, y, true);
    scene.SetPos2D(t, f, kTrkVisited | kTrkEnabled | kTrkValid | kTrkKey, x, y, true, 1);
  }
  scene.RebuildObjectTrackerLists();
  return t;
}
