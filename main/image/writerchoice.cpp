/*
 * Picks an image or movie writer from a fixed table of extensions and factory functions, and uses
 * it to write a single buffer. WriteImageFile takes the extension from the path, describes the
 * buffer as a job, then drives the writer through Configure, WriteStill and Finish. It owns the
 * writer for the length of the call.
 */
#include "image/writerchoice.h"

#include <strings.h>

#include "core/base/localefree.h"
#include "image/bmp.h"
#include "image/cineon.h"
#include "image/dpx.h"
#include "image/exr.h"
#include "image/jpeg.h"
#include "image/png.h"
#include "image/sgi.h"
#include "image/targa.h"
#include "image/tiff.h"
#include "image/imgbuffer.h"
#include "image/qtmovieout.h"

namespace {

BaseMovieOutput* NewBMP() { return new BMPMovieOutput; }
// The mov and mp4 rows share one creator and differ only in its argument.
BaseMovieOutput* NewMov() { return CreateQTMovieOutput(0); }
BaseMovieOutput* NewMp4() { return CreateQTMovieOutput(1); }
BaseMovieOutput* NewDPX() { return new DPXMovieOutput; }
BaseMovieOutput* NewEXR() { return new EXRMovieOutput; }
BaseMovieOutput* NewJPEG() { return new JPEGMovieOutput; }
BaseMovieOutput* NewPNG() { return new PNGMovieOutput; }
BaseMovieOutput* NewTIFF() { return new TIFFMovieOutput; }
BaseMovieOutput* NewSGI() { return new SGIMovieOutput; }
BaseMovieOutput* NewTarga() { return new TargaMovieOutput; }

struct WriterRow {
  const char* extension;
  BaseMovieOutput* (*make)();
};

// Compared in this order; the first equal one wins.
const WriterRow kWriters[] = {
    {"bmp", NewBMP},
    {"sgi", NewSGI},
    {"tga", NewTarga},
    {"jpg", NewJPEG},
    {"png", NewPNG},
    {"tif", NewTIFF},
    {"mov", NewMov},
    {"mp4", NewMp4},
    {"exr", NewEXR},
    {"cin", NewCineonMovieOutput},
    {"dpx", NewDPX},
};

}  // namespace

BaseMovieOutput* CreateMovieOutput(const char* extension) {
  if (!extension) return nullptr;
  if (*extension == '.') ++extension;
  // The factory's result is returned as it is, so a null from it looks to the caller like an
  // unknown extension.
  for (const WriterRow& row : kWriters)
    if (AsciiCaseCompare(row.extension, extension) == 0) return row.make();
  return nullptr;
}

int WriteImageFile(const char* path, ImgBuffer* buffer, const char* settings, double pixelAspect) {
  if (!path || !buffer) return 0;
  Str ext;
  ext.ExtensionOf(path, 0);
  BaseMovieOutput* out = CreateMovieOutput(ext);
  if (!out) return 0;
  SaveSeqJob job;
  job.outputPath = path;
  job.rgb = 1;
  job.depth = 0;
  job.alpha = buffer->GetAlphaFormat();
  job.width = buffer->Wid();
  job.height = buffer->Hei();
  job.pixelAspect = pixelAspect;
  job.compression = settings ? settings : "";
  job.frameRate = 0;
  job.shot = -1;
  // The order matters and each step needs the one before: a failed Configure skips the other two,
  // a failed WriteStill skips Finish. The writer is deleted in each case.
  int ok = out->Configure(&job) && out->WriteStill(path, buffer) && out->Finish();
  delete out;
  return ok ? 1 : 0;
}
