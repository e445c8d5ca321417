// OpenEXR files through the OpenEXR library: the reader takes the R, G, B
// and A channels of scan-line and tiled files (any compression, any data
// window) with the header's attributes as metadata; the writer writes half
// or float RGB, half alpha and a float depth channel.
#pragma once

#include <string>

#include "image/movieout.h"
#include "image/reader.h"

class ImgBuffer;

// A new buffer (count 0) or null. Library errors and sizes that do not fit
// go to the error log and, as the event "OpenEXRexc", to the usage
// statistics; an unopenable or empty file gives null silently.
ImgBuffer* ReadEXRFile(const char* path, const ReadOptions* options);
// The text with every double-quoted part, quotes included, taken out; an
// unclosed quote takes the rest of the text with it.
std::string WithoutQuotedParts(const char* text);

// The compressions offered, in the order of the settings dialog.
constexpr int kEXRCompressions = 10;
// The name of compression i ("None" outside 0..9).
const char* EXRCompressionName(int index);
// The index of a name, ignoring case, or -1.
int EXRCompressionIndex(const char* name);

// The remembered defaults of new writers: "Run-length" and level 45.
extern int EXRCompressionDefault;
extern double EXRLevelDefault;

// The compression dialog, installed by the program (it lives with the
// panels): 1 OK with the choice stored, 2 Cancel, 0 closed. Unset,
// EditSettings only parses.
extern int (*RunEXRSettingsDialog)(HWND owner, int* compression, double* level);

class EXRMovieOutput : public BaseMovieOutput {
public:
  EXRMovieOutput();
  ~EXRMovieOutput() override;
  // RGB or depth set.
  int AcceptsJob(const SaveSeqJob* job) override;
  int AcceptsChannels(const SaveSeqJob* job) override;
  // Path, size, pixel aspect, the RGB, alpha and depth flags, and the
  // settings "exr: <name>,level". 0 for a path of 260 characters or more.
  int Configure(const SaveSeqJob* job) override;
  int WriteStill(const char* path, ImgBuffer* buffer) override;
  // Keeps the depth rows (turned top-down) for the following frames.
  int WriteDepth(const float* values) override;
  int WriteFrame(const uint8_t* pixels, int maxValue) override;
  int Finish() override;
  // Parses the settings into the writer; with an owner window runs the
  // compression dialog and, unless it was cancelled, rewrites the settings
  // and makes the choice the remembered defaults.
  void EditSettings(HWND owner, Str* settings) override;
  int HasSettings() override;
  int IsSequence() override;
  int SupportsAlpha() override;
  const char* DefaultExtension() override;

  int Compression() const { return compression; }
  double Level() const { return level; }
  // The settings parse alone: "none" None and 45, else from the remembered
  // defaults, a known name and a level after ">,".
  void ParseSettings(const char* settings);

private:
  // Writes the planes at `path`; 0 on a library error.
  int WriteFile(const char* path, const float* rgb, const uint16_t* rgbHalf, const uint16_t* alpha,
                const float* depth);

  float pixelAspect = 1.0f;
  int32_t rgbFlag = 0, alphaFlag = 0, depthFlag = 0;
  float* depthRows = nullptr;
  int32_t compression;
  double level;
};

// "exr: <%s>,%g" of a compression and level.
void FormatEXRSettings(Str* settings, int compression, double level);
