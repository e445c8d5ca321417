// Stand-ins for the formats not built yet: see the header.
#include "image/readers_standin.h"

ImgBuffer* ReadDNGStill(const char*, const ReadOptions*) { return nullptr; }
ImgBuffer* ReadARRIStill(const char*, const ReadOptions*) { return nullptr; }

Reader* NewDNGReaderStandIn() { return nullptr; }
Reader* NewBAFFReaderStandIn() { return nullptr; }
Reader* NewCameraRawReaderStandIn(char, const char*) { return nullptr; }
