// Stand-ins for the formats not built yet: see the header.
#include "image/readers_standin.h"

ImgBuffer* ReadTargaFile(const char*, const ReadOptions*) { return nullptr; }
ImgBuffer* ReadSGIFile(const char*, const ReadOptions*) { return nullptr; }
ImgBuffer* ReadPSDFile(const char*, const ReadOptions*) { return nullptr; }
ImgBuffer* ReadEXRFile(const char*, const ReadOptions*) { return nullptr; }
ImgBuffer* ReadJPEGFile(const char*, const ReadOptions*) { return nullptr; }
ImgBuffer* ReadTIFFFile(const char*, const ReadOptions*) { return nullptr; }
ImgBuffer* ReadPNGFile(const char*, const ReadOptions*) { return nullptr; }
