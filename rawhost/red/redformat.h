// The pixels r3dhost asks of the SDK per decode way and requested depth,
// with the rows and buffer sizes of a frame and the reply's source code.
#pragma once

#include <cstdint>

struct RedFormat {
  uint32_t pixelType;  // the SDK's four-character code
  int32_t bytesPerPixel;
  int32_t replyCode;  // the frame reply's source code
};

// The CPU and OpenCL ways: 0 'BGR8'; 1 and "as decoded" (negative) 'RB6I';
// 2 and 3 'RBHA'. False for a depth of 4 or more.
bool RedTableFormat(int32_t depth, RedFormat* format);
// The Metal way: 'RBHA' for depths 2 and 3, else 'RB6I'.
RedFormat RedMetalFormat(int32_t depth);
// The RED Rocket way always gives 'RB6I'.
RedFormat RedRocketFormat();

// width x bytes per pixel raised to the next multiple of 16.
int64_t RedRowBytes(int64_t width, int32_t bytesPerPixel);
// height x row bytes raised to the next multiple of 512 (the OpenCL way
// uses it exactly).
int64_t RedBufferSize(int64_t height, int64_t rowBytes, bool exact = false);

// The HDR blend of an exposure offset: a tenth of it in [-1, 1]; an offset
// that is not a number blends evenly.
float RedBlend(double exposureOffset);
