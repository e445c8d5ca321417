// The preview movie's frame arithmetic, apart from OpenGL: the output size
// from the shot, the 16-bit sums of a frame's samples and their average,
// and the progress shown while it renders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct PreviewSize {
  int width = 0, height = 0;
  double pixelAspect = 1;
};

// The limits of the OpenGL context the frames are drawn in.
struct PreviewGLLimits {
  int maxViewportWidth = 0, maxViewportHeight = 0, maxRenderbuffer = 0;
};

// The frame size for a shot of width x height pixels and image aspect
// imageAspect: square pixels widen (or narrow) the frame to a 1:1 pixel
// aspect; a frame beyond the limits shrinks by one factor on both sides;
// over/under stereo doubles the height. A zero limit is no limit.
PreviewSize PreviewFrameSize(int width, int height, double imageAspect, bool squarePixels,
                             const PreviewGLLimits& limits, bool overUnderStereo);

// Adds one read-back frame to the sums, byte by byte. 255 fits 257 times
// into a sum; the qualities take at most 36 samples.
void AddPreviewSample(uint16_t* sums, const uint8_t* pixels, size_t count);
// The average of n samples: (sum * floor(65536 / n)) >> 16, so n samples of
// 255 give 254 where 65536 / n is not whole.
void AveragePreviewSamples(const uint16_t* sums, size_t count, int n, uint8_t* out);

// The share of the range done when frame i starts: below 100 at the last.
float PreviewPercent(int frame, int first, int last);
// "Frame %d (%.1f%%)" of the frame as the user numbers it.
std::string PreviewProgressText(int shownFrame, float percent);
