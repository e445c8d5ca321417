// Stand-ins for the image and movie formats not built yet: each refuses,
// so the reader choice and the still-image dispatch fall through as they
// do for a file the format cannot read. They go as their formats land.
#pragma once

#include "image/reader.h"

class ImgBuffer;

// Still-image format readers (path, read options) -> null.
ImgBuffer* ReadDNGStill(const char* path, const ReadOptions* options);
// An ".ari" still through the ARRI helper: no helper link exists yet.
ImgBuffer* ReadARRIStill(const char* path, const ReadOptions* options);

// Reader kinds: no reader can be made (null).
Reader* NewDNGReaderStandIn();
Reader* NewBAFFReaderStandIn();
Reader* NewCameraRawReaderStandIn(char kind, const char* path);
