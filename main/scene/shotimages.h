// The run-time image side of one shot row: its reader, frame fetcher and
// alpha-sequence loader, and the door through which every part of the
// program gets the shot's pixels and size. Nothing of it is saved;
// ShotAccess keeps one per shot row, in row order.
//
// Until frame fetching exists no reader or fetcher is made: every frame is
// a 1920 x 1080 empty image in the missing-image colour and every size
// query answers 1920 x 1080, as they do for a shot whose fetcher is missing.
#pragma once

#include <cstdint>

#include "core/str.h"
#include "platform/win32.h"
#include "scene/shotaxs.h"

class ImgBuffer;
struct ImageRegion16;
class QilI;

class ShotImages {
 public:
  // Nothing open; reads the shot's unique id.
  ShotImages(QilI* scene, int shot);
  ~ShotImages();
  ShotImages(const ShotImages&) = delete;
  ShotImages& operator=(const ShotImages&) = delete;

  // (Re)opens the shot's images from these paths (copied).
  void Open(const Str& imagePath, const Str& alphaPath);
  // Releases everything; construct again before the next Open.
  void Close();
  // True when the reader still serves the shot's current image name and
  // its file is unchanged; false without a reader.
  bool IsUpToDate();

  // The frame as the shot's settings produce it; the caller owns one
  // reference. Never null.
  ImgBuffer* GetFrame(int frame, int passThrough);
  // A new region of the frame's rectangle (frame pixels, end-exclusive,
  // inside the frame; null for the whole frame) in four 16-bit channels,
  // the fourth the alpha: stride the width padded to a multiple of 4,
  // offset 0, full size the frame's. The caller releases it.
  ImageRegion16* GetRegion16(int frame, const RECT* rect);
  int GetWidth();
  int GetHeight();
  void GetSize(int* width, int* height);
  // The valid area as pixel centres in -1..1 coordinates.
  void GetValidRect(int frame, double out[4]);
  bool IsFrameCached(int frame);

  QilI* scene;
  int shot;
  int64_t shotId = 0;
  Str imagePath;
  Str alphaPath;
  void* fetcher = nullptr;  // the frame cache, once frame fetching exists
  void* reader = nullptr;
  ImgBuffer* rotoMatte = nullptr;
};

// The shot accessor's side of the images: start-up installs it with
// InstallShotImages.
extern const ShotImagesHook kShotImagesOfShots;
