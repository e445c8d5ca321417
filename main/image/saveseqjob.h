// The output job: what a writer is asked to write. Save Sequence, the
// preview-movie renderer and the one-file write fill it; writers read the
// path, the channel flags, the settings, the size and the pixel aspect.
#pragma once

#include <cstdint>

#include "core/base/str.h"
#include "core/base/win32.h"

class QilI;

struct SaveSeqJob {
  Str outputPath;           // the movie, or the first image of the sequence
  int32_t antiAlias = 0;    // preview movies: 0..3 (1, 4, 9 or 16 samples)
  int32_t allViewportItems = 0;
  int32_t showGrid = 0;
  int32_t squarePixels = 0;
  double frameRate = 0;
  int32_t rgb = 0;          // write the colour images
  int32_t depth = 0;        // write a depth channel (preview movies only)
  int32_t alpha = 0;        // write alpha; any non-zero alpha format counts
  int32_t meshes = 0;
  Str compression;          // the writer's settings string
  Str outputPrepset;        // preprocessor set to apply while saving
  QilI* scene = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  double pixelAspect = 1.0;
  int32_t shot = -1;
  HWND progressWindow = nullptr;
  HCURSOR savedCursor = nullptr;
  int32_t autoStart = 0;
  int32_t openWhenDone = 0;
  // Why the last Write failed, for the user; empty after a success or a
  // cancel.
  Str failure;

  // Writes the job's shot through the writer of its path's extension
  // (image/saveseq.cpp): 1 success, 0 failure or cancel.
  static int Write(QilI* scene, SaveSeqJob* job);
  // Fills the job from the shot: size and pixel aspect from its images, the
  // frame rate (halved for interlaced shots), the output path, compression
  // (else the default preference) and the "imp:" settings of shot field 79
  // (RGB on, alpha and meshes off, no prepset when empty). The depth flag
  // stays (image/saveseqshot.cpp).
  static void InitForShot(QilI* scene, int shot, SaveSeqJob* job);
  // Keeps the settings in the shot, one undo step when they changed, and
  // the compression as the default when "Keep last settings" is on. Nothing
  // for an auto-started job.
  static void StoreToShot(SaveSeqJob* job);
  // A deep copy: the texts are duplicated.
  static void Copy(SaveSeqJob* destination, const SaveSeqJob* source) { *destination = *source; }
};
