/*
 * Decodes JPEG files into image buffers and encodes stills and movie frames, all through libjpeg.
 * A fatal library error jumps through ErrorTrap to the setjmp in ReadJPEGFile or Encode, so what
 * must be released lives in a Decoder or Encoder built before that point. For output, Configure
 * fixes the path, size and quality, and WriteStill and WriteFrame both hand Encode rows of R, G, B
 * from the top down.
 */
#include "image/jpeg.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

// libjpeg's header needs the size types declared before it.
#include <jpeglib.h>

#include "core/base/fileutil.h"
#include "core/base/replacing.h"
#include "image/exif.h"
#include "image/imgbuffer.h"
#include "image/readbuf_pvt.h"

int JPEGQualityDefault = 85;
// While this is null, EditSettings just parses the settings text and shows no dialog.
int (*RunJPEGQualityDialog)(HWND owner, int* quality) = nullptr;

namespace {

constexpr int kApp1 = JPEG_APP0 + 1;

// The most the library may hold for one file. Progressive files keep every
// coefficient (2 bytes a sample), so this reads them up to about 17,000 x
// 17,000 at 4:2:0; a small file claiming more is refused by the library's
// start instead of growing to many gigabytes.
constexpr long kLibraryMemory = 1L << 30;

// The library's standard error manager, except that a fatal error jumps
// back to the call instead of ending the process.
struct ErrorTrap {
  // Must stay the first member: libjpeg keeps a pointer to the manager, and ErrorExit casts that
  // pointer back to the whole ErrorTrap.
  jpeg_error_mgr manager;
  jmp_buf back;
};

void ErrorExit(j_common_ptr info) {
  ErrorTrap* trap = reinterpret_cast<ErrorTrap*>(info->err);
  std::longjmp(trap->back, 1);
}

// Replaces the library's default, which prints its messages to stderr.
void Quiet(j_common_ptr) {}

void LogLibraryError(jpeg_decompress_struct* info) {
  if (!TheErrorLog) return;
  char text[JMSG_LENGTH_MAX];
  info->err->format_message(reinterpret_cast<j_common_ptr>(info), text);
  Str line;
  line.Printf("JPEG: %s", text);
  ErrorLog::Log(TheErrorLog, line);
}

// The standard manager is filled in first, since jpeg_std_error sets every handler and would undo
// the two replacements.
jpeg_error_mgr* Trap(ErrorTrap* trap) {
  jpeg_std_error(&trap->manager);
  trap->manager.error_exit = ErrorExit;
  trap->manager.output_message = Quiet;
  return &trap->manager;
}

// Everything the decoder owns, released on every way out.
struct Decoder {
  jpeg_decompress_struct info;
  ErrorTrap trap;
  std::FILE* file = nullptr;
  ImgBuffer* buffer = nullptr;
  std::vector<uint8_t> lines, row;
  ExifRecord record;  // here, so that a jump out of the library skips no destructor
  // The buffer is deleted here unless ReadJPEGFile has taken it and cleared the pointer, so a
  // decode that fails halfway leaves no partial image behind.
  ~Decoder() {
    jpeg_destroy_decompress(&info);
    if (file) std::fclose(file);
    delete buffer;
  }
};

// The steps after the header; false when the decode must give up.
bool Decode(Decoder* d, const ReadOptions* options) {
  jpeg_decompress_struct& info = d->info;
  // Has to precede jpeg_read_header, which otherwise skips APP1 segments without keeping them. The
  // limit of 0xFFFF is larger than any segment's data, so none is cut short.
  jpeg_save_markers(&info, kApp1, 0xFFFF);
  jpeg_read_header(&info, TRUE);
  // Everything is refused from the header alone: the library's start sets
  // up its arrays, for progressive files the whole image's coefficients.
  if (info.out_color_space != JCS_RGB && info.out_color_space != JCS_GRAYSCALE) {
    if (TheErrorLog) ErrorLog::Message(TheErrorLog, "Only RGB or B/W images are supported");
    return false;
  }
  const int64_t w = info.image_width, h = info.image_height;
  const int kind = options ? options->depthCode : -1;
  if (!imgread::SaneSize(w, h, kind, kDepth8)) {
    if (TheErrorLog) ErrorLog::Message(TheErrorLog, "JPEG image size does not fit");
    return false;
  }
  // Set before the start call, because that is where the large arrays are requested.
  info.mem->max_memory_to_use = kLibraryMemory;
  jpeg_start_decompress(&info);
  const int channels = info.output_components;
  d->buffer = NewImgBuffer(static_cast<int>(w), static_cast<int>(h), kind, kDepth8);
  const size_t stride = static_cast<size_t>(w) * channels;
  d->lines.resize(4 * stride);
  d->row.resize(3 * static_cast<size_t>(w));
  JSAMPROW rows[4];
  for (int i = 0; i < 4; ++i) rows[i] = d->lines.data() + i * stride;
  int y = 0;
  while (info.output_scanline < info.output_height) {
    int got = static_cast<int>(jpeg_read_scanlines(&info, rows, 4));
    // A single warning, such as the one for damaged or truncated data, fails the whole decode
    // instead of returning a partly wrong picture.
    if (info.err->num_warnings != 0 || got <= 0) return false;
    // The library may deliver fewer than four lines per call, so y counts the lines actually
    // received.
    for (int i = 0; i < got; ++i, ++y) {
      const uint8_t* src = rows[i];
      for (int64_t x = 0; x < w; ++x) {
        if (channels == 3) {
          // libjpeg delivers R, G, B while PutRow8 takes B, G, R, so the outer bytes change
          // places; a grey sample is repeated three times.
          d->row[3 * x] = src[3 * x + 2];
          d->row[3 * x + 1] = src[3 * x + 1];
          d->row[3 * x + 2] = src[3 * x];
        } else {
          d->row[3 * x] = d->row[3 * x + 1] = d->row[3 * x + 2] = src[x];
        }
      }
      d->buffer->PutRow8(0, y, static_cast<int>(w), d->row.data());
    }
  }
  // Read the markers before jpeg_finish_decompress, which releases the marker list. All APP1
  // segments feed one record, which is attached once.
  bool any = false;
  for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next) {
    if (m->marker != kApp1) continue;
    ParseExifSegment(&d->record, m->data, m->data_length);
    any = true;
  }
  if (any) AttachExifMetadata(d->buffer, d->record);
  jpeg_finish_decompress(&info);
  return true;
}

}  // namespace

ImgBuffer* ReadJPEGFile(const char* path, const ReadOptions* options) {
  if (!path) return nullptr;
  Decoder d;
  // The handlers must be in place before the create call, which may already report errors.
  // Creating the object ahead of the first return also gives the destructor something valid to
  // destroy.
  d.info.err = Trap(&d.trap);
  jpeg_create_decompress(&d.info);
  d.file = OpenRegularFile(path);
  if (!d.file) return nullptr;
  // setjmp answers 0 when first called; a jump from ErrorExit lands here again with 1, and d then
  // cleans up on return.
  if (setjmp(d.trap.back)) {  // a fatal library error
    LogLibraryError(&d.info);
    return nullptr;
  }
  jpeg_stdio_src(&d.info, d.file);
  if (!Decode(&d, options)) return nullptr;
  ImgBuffer* b = d.buffer;
  d.buffer = nullptr;
  return b;
}

JPEGMovieOutput::JPEGMovieOutput() : quality(JPEGQualityDefault) {}

int JPEGMovieOutput::AcceptsJob(const SaveSeqJob* job) {
  // Exactly one of rgb and depth must be set, and alpha must be off: rgb alone or depth alone is
  // accepted, both or neither is refused.
  return job && (job->rgb != 0) != (job->depth != 0) && !job->alpha ? 1 : 0;
}
int JPEGMovieOutput::AcceptsChannels(const SaveSeqJob* job) { return job && !job->alpha ? 1 : 0; }

namespace {

// "none" means 100 and "jpg: 90" means 90; null or any other text falls back to the current
// default. The number is not limited here, but jpeg_set_quality brings it into 1 to 100.
int ParseQuality(const char* settings) {
  int q;
  if (settings && std::strcmp(settings, "none") == 0) return 100;
  if (settings && std::sscanf(settings, "jpg: %d", &q) == 1) return q;
  return JPEGQualityDefault;
}

}  // namespace

int JPEGMovieOutput::Configure(const SaveSeqJob* job) {
  if (!job || !SetOutputPath(job->outputPath)) return 0;
  width = job->width;
  height = job->height;
  pixelAspect = static_cast<float>(job->pixelAspect);
  alphaFlag = job->alpha;
  quality = ParseQuality(job->compression);
  return 1;
}

namespace {

struct Encoder {
  jpeg_compress_struct info;
  ErrorTrap trap;
  std::FILE* file = nullptr;
  ~Encoder() {
    jpeg_destroy_compress(&info);
    // A file still set here means Encode left early, so it is closed with the same false that
    // marks an incomplete picture there.
    if (file) CloseReplacing(file, false);
  }
};

}  // namespace

// Calls rowAt once for each row, top to bottom, to fill 3 * width bytes of R, G, B. Answers 1 only
// when every row was written and the closing succeeded.
template <typename RowFn>
int JPEGMovieOutput::Encode(const char* path, RowFn rowAt) {
  if (width <= 0 || height <= 0 || width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION) return 0;
  std::vector<uint8_t> line(3 * static_cast<size_t>(width));
  Encoder e;
  e.info.err = Trap(&e.trap);
  jpeg_create_compress(&e.info);
  e.file = OpenReplacing(path);
  if (!e.file) return 0;
  volatile int written = 0;
  if (setjmp(e.trap.back)) return 0;  // a fatal library error
  jpeg_stdio_dest(&e.info, e.file);
  e.info.image_width = width;
  e.info.image_height = height;
  e.info.input_components = 3;
  // The input colour space must be known before jpeg_set_defaults, which chooses the file's colour
  // space from it. The quality comes after, as the defaults load tables of their own.
  e.info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&e.info);
  jpeg_set_quality(&e.info, quality, TRUE);
  jpeg_start_compress(&e.info, TRUE);
  for (int y = 0; y < height; ++y) {
    rowAt(y, line.data());
    JSAMPROW r = line.data();
    // After stopping short, jpeg_finish_compress raises an error for the missing rows, which
    // returns 0 through the setjmp above.
    if (jpeg_write_scanlines(&e.info, &r, 1) != 1) break;
    written = written + 1;
  }
  jpeg_finish_compress(&e.info);
  const bool closed = CloseReplacing(e.file, written == height);
  // Cleared so that the destructor does not close the file a second time.
  e.file = nullptr;
  return written == height && closed ? 1 : 0;
}

int JPEGMovieOutput::WriteStill(const char* path, ImgBuffer* buffer) {
  // A larger buffer is allowed: its top left width x height pixels are written. A smaller one is
  // refused, since GetRow8 does not check its range.
  if (!path || !buffer || buffer->Wid() < width || buffer->Hei() < height) return 0;
  std::vector<uint8_t> bgr(3 * static_cast<size_t>(std::max(width, 0)));
  return Encode(path, [&](int y, uint8_t* out) {
    buffer->GetRow8(0, y, width, bgr.data());
    for (int x = 0; x < width; ++x) {
      out[3 * x] = bgr[3 * x + 2];
      out[3 * x + 1] = bgr[3 * x + 1];
      out[3 * x + 2] = bgr[3 * x];
    }
  });
}

int JPEGMovieOutput::WriteFrame(const uint8_t* pixels, int) {
  char path[kPathChars];
  int ok = 0;
  if (pixels && ReplaceExtension(path, sizeof path, outputPath, "jpg"))
    ok = Encode(path, [&](int y, uint8_t* out) {
      // The frame is bottom-up with 4 bytes a pixel: with a height of 3, output row 0 comes from
      // source row 2. The fourth byte is dropped.
      const uint8_t* src = pixels + 4 * static_cast<size_t>(width) * (height - 1 - y);
      for (int x = 0; x < width; ++x) std::memcpy(out + 3 * x, src + 4 * x, 3);
    });
  // The number moves on even when the frame failed, so later frames keep their own numbers in the
  // sequence.
  AdvanceFrameNumber(outputPath, sizeof outputPath);
  return ok;
}

// Nothing is left open between frames, because Encode closes each file itself.
int JPEGMovieOutput::Finish() { return 1; }

void JPEGMovieOutput::EditSettings(HWND owner, Str* settings) {
  quality = ParseQuality(settings ? settings->Text() : nullptr);
  if (!owner || !RunJPEGQualityDialog) return;
  // A result of 2, the Windows code for Cancel, leaves the settings text and the default
  // unchanged. Otherwise the chosen quality also becomes the default for later outputs.
  if (RunJPEGQualityDialog(owner, &quality) == 2) return;
  if (settings) settings->Printf("jpg: %d", static_cast<int>(quality));
  JPEGQualityDefault = quality;
}

int JPEGMovieOutput::HasSettings() { return 1; }
int JPEGMovieOutput::IsSequence() { return 1; }
int JPEGMovieOutput::SupportsAlpha() { return 0; }
const char* JPEGMovieOutput::DefaultExtension() { return "jpg"; }
