// The merged image of a layered PSD document, read without a library: RGB
// documents of 8, 16 or 32 bits per channel, raw or (at 8 bits) PackBits
// packed. Layers, masks and image resources are skipped. No writer.
#pragma once

#include <cstdint>
#include <vector>

#include "image/reader.h"

class ImgBuffer;

// A new buffer (count 0) or null; uses all three read options. Refusals
// are silent.
ImgBuffer* ReadPSDFile(const char* path, const ReadOptions* options);

// Unpacks one PackBits row into exactly `width` bytes at out; a run that
// would pass the width ends the row unwritten. False when the packed bytes
// end first.
bool UnpackPSDRow(const uint8_t* in, size_t length, uint8_t* out, int width);
