// The preview movie's options kept per shot: the output file, the writer's
// compression text and seven numbers stored as "prvu: %d,%d,%d,%d,%d,%d,%d"
// (quality, all viewport items, grid, square pixels, RGB, depth, alpha).
#pragma once

#include <string>

#include "persp/perspsample.h"

class Perspect;
class QilI;
struct SaveSeqJob;

struct PreviewOptions {
  std::string file;
  std::string compression;
  int quality = 1;  // anti-aliasing and motion-blur quality, 0-7 ("Low")
  int allItems = 0, showGrid = 1, squarePixels = 1, rgb = 1, depth = 0, alpha = 0;
};


// The options of the last preview, kept for the next one.
extern PreviewOptions ThePreviewOptions;

// Reads the shot's stored options into *out: an empty compression keeps
// out's, a number missing from the text keeps its value, and a quality
// outside 0-7 is clamped into it.
void ReadPreviewOptions(QilI* scene, int shot, PreviewOptions* out);
// Stores the options in the shot in one step "Store preview movie options",
// only when the file name has an extension.
void StorePreviewOptions(QilI* scene, int shot, const PreviewOptions& options);
// 1 when a writer exists for the file name's extension and takes the
// options' channels (colour, depth, alpha); 0 otherwise.
int CheckPreviewOutput(const PreviewOptions& options);
// The file name's extension without its dot; empty when it has none.
std::string PreviewExtension(const std::string& file);
// The writer's job of the options: path, channels, what is drawn and the
// compression (size, scene and rate are the caller's).
void FillPreviewJob(const PreviewOptions& options, SaveSeqJob* job);
// The "prvu: ..." text of the seven numbers.
std::string FormatPreviewSettings(const PreviewOptions& options);

// The preview movie dialog, run modally on a window-less copy of the view;
// it edits the options. Unset: no dialog, the options stay as read.
extern void (*ThePreviewDialog)(QilI* scene, Perspect* copy, PreviewOptions* options);
