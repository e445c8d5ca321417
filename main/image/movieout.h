// BaseMovieOutput: the one interface of every image-sequence and movie
// writer. Calling order: create, (AcceptsJob / AcceptsChannels / HasSettings
// / EditSettings while the user chooses), Configure(job), then per frame
// WriteStill or WriteDepth / WriteFrame, Finish, delete. A writer object is
// used by one thread at a time.
#pragma once

#include <cstdint>

#include "core/base/str.h"
#include "image/saveseqjob.h"
#include "core/base/win32.h"

class ImgBuffer;

class BaseMovieOutput {
public:
  static constexpr int kPathChars = 260;  // the output path, terminator included

  BaseMovieOutput() = default;
  BaseMovieOutput(const BaseMovieOutput&) = delete;
  BaseMovieOutput& operator=(const BaseMovieOutput&) = delete;

  // Virtual operations in their fixed order; every writer keeps it.
  virtual ~BaseMovieOutput();
  // 1 when the writer can write the job's combination of RGB, depth and
  // alpha flags.
  virtual int AcceptsJob(const SaveSeqJob* job) = 0;
  // 1 when the writer can honour the job's alpha request.
  virtual int AcceptsChannels(const SaveSeqJob* job) = 0;
  // Takes path, size and the writer's settings from the job; 1 on success.
  virtual int Configure(const SaveSeqJob* job) = 0;
  // Writes one buffer of the configured size to one file; 1 on success.
  virtual int WriteStill(const char* path, ImgBuffer* buffer) = 0;
  // A depth map: width x height floats in 0..1 (0 nearest), rows bottom-up.
  // Base: each value d becomes the grey ~round(d x 255) & 0xFF (ties to
  // even; 255 - that for d in 0..1, so near is white, unclamped) with alpha
  // 255, and the frame goes to WriteFrame in the same row order.
  virtual int WriteDepth(const float* values);
  // width x height pixels of R, G, B, A bytes, bottom row first; image
  // sequences write the next numbered file. 1 on success.
  virtual int WriteFrame(const uint8_t* pixels, int maxValue) = 0;
  virtual int Finish() = 0;
  // Parses the settings into the writer; with an owner window shows the
  // writer's settings dialog and rewrites the text. Base: nothing.
  virtual void EditSettings(HWND owner, Str* settings);
  virtual int HasSettings();
  virtual int IsMovie();
  virtual int IsSequence();
  // 0 no alpha, 1 alpha with colour, 2 alpha also without colour.
  virtual int SupportsAlpha();
  virtual const char* DefaultExtension() = 0;

  // Why the last Configure failed, for the user ("" when it gave none).
  const char* ConfigureFailure() const { return configureFailure.Text(); }

  int Width() const { return width; }
  int Height() const { return height; }
  const char* OutputPath() const { return outputPath; }

protected:
  // Copies the path into the fixed field. A path that does not fit is
  // refused (false) rather than cut, so no file of a wrong name is made.
  bool SetOutputPath(const char* path);

  int32_t width = 0;
  int32_t height = 0;
  char outputPath[kPathChars] = {};
  Str configureFailure;
};

// Steps the frame number of a path: from the last character before the last
// "." (or the end) leftwards, 0..8 count up and stop, 9 becomes 0 and
// carries; at the first non-digit, or before the start, a "1" is inserted.
// frame0009.bmp -> frame0010.bmp, frame99.bmp -> frame100.bmp,
// frame.bmp -> frame1.bmp. False (path unchanged) when the result would not
// fit in `size` bytes.
bool AdvanceFrameNumber(char* path, int size);

// Replaces the extension of `path` by `ext` (without dot) into out, using
// the program's path splitting. False when the result does not fit.
bool ReplaceExtension(char* out, int size, const char* path, const char* ext);
