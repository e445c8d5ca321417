/*
 * Carries preview movie options between a shot's text fields, a PreviewOptions value and the job
 * given to a movie writer. Reading and storing share one text of seven numbers, so the scan
 * pattern, the print pattern and both argument lists must keep the same order. The file name's
 * extension decides whether options are stored at all and which writer is asked to accept them.
 */
#include "persp/perspprvu.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/base/str.h"
#include "image/saveseqjob.h"
#include "image/writerchoice.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

PreviewOptions ThePreviewOptions;
void (*ThePreviewDialog)(QilI* scene, Perspect* copy, PreviewOptions* options) = nullptr;

namespace {

std::string ShotText(QilI* scene, int shot, int field) {
  if (scene->GetSafeType(A_SHOT, shot, field) != DT_STR) return "";
  Str s;
  scene->GetString(&s, A_SHOT, shot, field);
  return s.Text();
}

}  // namespace

// Only a dot in the last path component counts, and neither a leading dot after a slash nor a
// trailing dot gives an extension: "/out/take.1.mov" gives "mov", while "/out.d/clip", "/out/.mov"
// and "clip." give nothing.
std::string PreviewExtension(const std::string& file) {
  const size_t slash = file.find_last_of('/');
  const size_t dot = file.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot <= slash + 1) || dot + 1 >= file.size()) return "";
  return file.substr(dot + 1);
}

namespace {
bool HasExtension(const std::string& file) { return !PreviewExtension(file).empty(); }
}  // namespace

void ReadPreviewOptions(QilI* scene, int shot, PreviewOptions* out) {
  out->file = ShotText(scene, shot, ShotF::PreviewFile);
  const std::string compression = ShotText(scene, shot, ShotF::PreviewCompression);
  if (!compression.empty()) out->compression = compression;
  const std::string settings = ShotText(scene, shot, ShotF::PreviewSettings);
  if (settings.empty()) return;
  // Seeded with the current values because sscanf leaves the rest untouched when it stops early:
  // "prvu: 3,1" sets quality 3 and all items 1 and keeps the other five.
  int v[7] = {out->quality, out->allItems, out->showGrid, out->squarePixels, out->rgb, out->depth, out->alpha};
  std::sscanf(settings.c_str(), "prvu: %d,%d,%d,%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]);
  // The quality picks one of the sampling tables; a damaged or foreign
  // file must not pick one that does not exist.
  out->quality = std::clamp(v[0], 0, kPerspQualityCount - 1);
  out->allItems = v[1], out->showGrid = v[2], out->squarePixels = v[3];
  out->rgb = v[4], out->depth = v[5], out->alpha = v[6];
}

std::string FormatPreviewSettings(const PreviewOptions& o) {
  // Seven 32-bit numbers of at most 11 characters, six commas and the prefix need 89 characters
  // plus the terminator, so the text is never cut.
  char text[160];
  std::snprintf(text, sizeof text, "prvu: %d,%d,%d,%d,%d,%d,%d", o.quality, o.allItems, o.showGrid, o.squarePixels,
                o.rgb, o.depth, o.alpha);
  return text;
}

void StorePreviewOptions(QilI* scene, int shot, const PreviewOptions& options) {
  if (!HasExtension(options.file)) return;
  scene->Begin(QM_BEGIN_TAG);
  scene->SetString(options.file.c_str(), A_SHOT, shot, ShotF::PreviewFile);
  scene->SetString(options.compression.c_str(), A_SHOT, shot, ShotF::PreviewCompression);
  scene->SetString(FormatPreviewSettings(options).c_str(), A_SHOT, shot, ShotF::PreviewSettings);
  scene->Accept("Store preview movie options");
}

void FillPreviewJob(const PreviewOptions& options, SaveSeqJob* job) {
  job->outputPath = options.file.c_str();
  job->rgb = options.rgb;
  job->depth = options.depth;
  job->alpha = options.alpha;
  job->showGrid = options.showGrid;
  job->allViewportItems = options.allItems;
  job->squarePixels = options.squarePixels;
  job->compression = options.compression.c_str();
}

// Asks a temporary writer, which is deleted here, about a job holding only what FillPreviewJob
// sets over the defaults. A name without an extension gives 0 without creating a writer.
int CheckPreviewOutput(const PreviewOptions& options) {
  const std::string ext = PreviewExtension(options.file);
  BaseMovieOutput* writer = ext.empty() ? nullptr : CreateMovieOutput(ext.c_str());
  if (!writer) return 0;
  SaveSeqJob job;
  FillPreviewJob(options, &job);
  const int ok = writer->AcceptsJob(&job) ? 1 : 0;
  delete writer;
  return ok;
}
