/*
 * Turns PNG data into an image buffer and image rows into PNG files, with libpng doing the coding.
 * Both readers set up a Decoder over a file or a memory block and go through Read, which arms the
 * error jump, and Decode, which chooses the transformations, checks the size and hands rows to
 * StoreRow. For writing, WriteStill and WriteFrame wrap their pixels in a row-filling function
 * that Write calls from the top row down. libpng reports errors by longjmp, so what must be
 * released sits in a Decoder or Encoder made before setjmp.
 */
#include "image/png.h"

#include <png.h>

#include <sys/types.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "core/base/fileutil.h"
#include "core/base/replacing.h"
#include "image/imgbuffer.h"
#include "image/readbuf_pvt.h"

namespace {

// libpng compares this with its own version when a read or write struct is created and returns
// null if the two are incompatible, which Read and Write turn into a plain failure.
constexpr const char* kVersion = "1.6.21";

// Everything a read owns, released on every way out (a library error
// jumps back into ReadPNGFile, past no destructor of its own).
struct Decoder {
  png_structp png = nullptr;
  png_infop info = nullptr, end = nullptr;
  std::FILE* file = nullptr;
  const uint8_t* bytes = nullptr;  // without a file: what is left to read
  size_t left = 0;
  // Owned until Read takes it out on success; on any other way out the destructor deletes the
  // half-filled buffer.
  ImgBuffer* buffer = nullptr;
  // The row memory lives here and not in Decode, because a longjmp out of Decode would skip the
  // destructors of vectors local to it.
  std::vector<uint8_t> image;
  std::vector<png_bytep> rows;
  std::vector<uint8_t> bgr, alpha;
  std::vector<uint16_t> rgb16;
  ~Decoder() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, end ? &end : nullptr);
    if (file) std::fclose(file);
    delete buffer;
  }
};

// Stores decoded row y (after the transformations) into the buffer.
void StoreRow(Decoder* d, int y, const uint8_t* src, int w, int channels, bool sixteen, bool mono, bool alpha) {
  ImgBuffer* b = d->buffer;
  if (mono) {
    b->PutGrayRow8(0, y, w, src);
    return;
  }
  if (sixteen) {
    const uint16_t* s = reinterpret_cast<const uint16_t*>(src);  // host order after the swap
    for (int x = 0; x < w; ++x) {
      // The source has three or four samples a pixel, but PutRow16 takes four, so the colour is
      // spread out and the last sample set to 0.
      for (int k = 0; k < 3; ++k) d->rgb16[4 * x + k] = s[channels * x + k];
      d->rgb16[4 * x + 3] = 0;
      // Alpha planes hold 8 bits, so the high byte is kept: 0x80FF becomes 0x80.
      if (alpha) d->alpha[x] = static_cast<uint8_t>(s[channels * x + 3] >> 8);
    }
    b->PutRow16(0, y, w, d->rgb16.data());
  } else {
    for (int x = 0; x < w; ++x) {
      // The three bytes are already B, G, R here, since Decode asks libpng for that order in 8-bit
      // colour.
      std::memcpy(&d->bgr[3 * x], src + channels * x, 3);
      if (alpha) d->alpha[x] = src[channels * x + 3];
    }
    b->PutRow8(0, y, w, d->bgr.data());
  }
  if (alpha) b->PutAlphaRow(0, y, w, d->alpha.data());
}

// Deflate never packs more than 1032 bytes into one, so image data of more
// than that many times the file's size cannot be in the file.
constexpr int64_t kDeflateRatio = 1032;

// The library's reads from memory; reading past the end is the error a
// short file gives.
void ReadBytes(png_structp png, png_bytep out, size_t n) {
  auto* d = static_cast<Decoder*>(png_get_io_ptr(png));
  // png_error does not return, so the copy below runs only when n bytes are left.
  if (n > d->left) png_error(png, "Read Error");
  std::memcpy(out, d->bytes, n);
  d->bytes += n;
  d->left -= n;
}

bool Decode(Decoder* d, int64_t fileSize, const ReadOptions* options) {
  png_structp png = d->png;
  png_infop info = d->info;
  if (d->file)
    png_init_io(png, d->file);
  else
    png_set_read_fn(png, d, ReadBytes);
  png_read_info(png, info);
  png_uint_32 w32, h32;
  int depth, type, interlace;
  png_get_IHDR(png, info, &w32, &h32, &depth, &type, &interlace, nullptr, nullptr);
  // The filtered rows as stored: one filter byte each.
  const int64_t stored = (static_cast<int64_t>(png_get_rowbytes(png, info)) + 1) * h32;
  // Without options the depth code is -1 and no alpha is kept.
  const int kind = options ? options->depthCode : -1;
  const bool keepAlpha = options && options->alphaRequest;
  const bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  const bool grey = !(type & PNG_COLOR_MASK_COLOR);
  // A 16-bit file stays 16-bit unless 8 bits were asked for. Shallower files are decoded as 8-bit
  // samples, and NewImgBuffer gets the requested kind.
  const bool sixteen = depth == 16 && kind != kDepth8;
  // Plain grey files (no alpha of any kind) of 8 bits or fewer, or read as
  // 8-bit, keep one channel.
  const bool mono = type == PNG_COLOR_TYPE_GRAY && !(trns && keepAlpha) && !sixteen;
  const bool fileAlpha = (type & PNG_COLOR_MASK_ALPHA) || trns;
  const bool alpha = fileAlpha && keepAlpha;

  // Packing alone gives each small sample its own byte without scaling it. The grey expansion two
  // lines down does the scaling, so a 1-bit white becomes 255 and not 1.
  if (depth < 8) png_set_packing(png);
  if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (grey && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  // Grey that is not kept as one channel is tripled to R, G, B, so StoreRow needs no separate grey
  // case for 16-bit or alpha rows.
  if (grey && !mono) png_set_gray_to_rgb(png);
  if (trns && alpha) png_set_tRNS_to_alpha(png);
  if ((type & PNG_COLOR_MASK_ALPHA) && !alpha) png_set_strip_alpha(png);
  // PNG stores 16-bit samples high byte first. Swapping gives the little-endian words StoreRow
  // reads through its uint16_t pointer; stripping keeps just the high byte.
  if (depth == 16) {
    if (sixteen)
      png_set_swap(png);
    else
      png_set_strip_16(png);
  }
  // Only 8-bit colour is reversed: PutRow8 takes B, G, R but PutRow16 takes R, G, B.
  if (!mono && !sixteen) png_set_bgr(png);
  // Gives 7 for an interlaced file and 1 otherwise. It has to come before the update below, as do
  // the transformations, because the update fixes the layout of the decoded rows.
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // From here the info describes rows after the transformations, whereas the stored size above was
  // taken from the rows as they are in the file.
  const int channels = png_get_channels(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  // StoreRow indexes by this channel count, so any other layout is refused before a buffer exists.
  if (channels != (mono ? 1 : alpha ? 4 : 3)) return false;

  const int64_t w = w32, h = h32;
  if (!imgread::SaneSize(w, h, kind, sixteen ? kDepth16 : kDepth8) ||
      rowBytes < static_cast<size_t>(w) * channels * (sixteen ? 2 : 1)) {
    if (TheErrorLog) ErrorLog::Log(TheErrorLog, "PNG image size does not fit");
    return false;
  }
  // The 4096 bytes are slack for tiny files. A file of 1000 bytes may claim at most 1,036,096
  // bytes of filtered rows; the test comes before the allocations below, so a small file cannot
  // ask for a huge image.
  if (stored > kDeflateRatio * fileSize + 4096) {
    if (TheErrorLog) ErrorLog::Log(TheErrorLog, "PNG image data is missing from the file");
    return false;
  }
  const int wi = static_cast<int>(w), hi = static_cast<int>(h);
  d->buffer = mono ? NewMono24(wi, hi, nullptr, 0)
                   : NewImgBuffer(wi, hi, kind, sixteen ? kDepth16 : kDepth8);
  // Alpha wanted and present gets a plane, wanted but absent is marked as removed, and not wanted
  // is marked as none. The plane must exist before StoreRow calls PutAlphaRow.
  d->buffer->AllocAlpha(keepAlpha ? (alpha ? kAlphaPlane : kAlphaRemoved) : kAlphaNone);
  d->bgr.resize(3 * w);
  d->alpha.resize(w);
  d->rgb16.resize(4 * w);
  // Interlaced files fill the whole image over their passes; others go a
  // row at a time.
  const int64_t held = passes > 1 ? h : 1;
  d->image.resize(rowBytes * held);
  d->rows.resize(held);
  for (int64_t y = 0; y < held; ++y) d->rows[y] = d->image.data() + rowBytes * y;
  if (passes > 1) {
    // Every pass adds pixels to all of the held rows, so none is stored until the last pass is
    // done.
    png_read_image(png, d->rows.data());
    for (int y = 0; y < hi; ++y) StoreRow(d, y, d->rows[y], wi, channels, sixteen, mono, alpha);
  } else {
    for (int y = 0; y < hi; ++y) {
      png_read_row(png, d->rows[0], nullptr);
      StoreRow(d, y, d->rows[0], wi, channels, sixteen, mono, alpha);
    }
  }
  // Reads the chunks after the image data. An error raised here still jumps out, and the finished
  // picture is then dropped with the Decoder.
  png_read_end(png, d->end);
  return true;
}

// The read of a file or of its bytes, from the decoder's source of `size`
// bytes.
ImgBuffer* Read(Decoder* d, int64_t size, const ReadOptions* options) {
  // Also catches the -1 that ftello gives on failure.
  if (size <= 0) return nullptr;
  d->png = png_create_read_struct(kVersion, nullptr, nullptr, nullptr);
  if (!d->png) return nullptr;
  d->info = png_create_info_struct(d->png);
  d->end = png_create_info_struct(d->png);
  if (!d->info || !d->end) return nullptr;
  // Library errors from here on return to this point. Nothing is freed here, since the Decoder
  // belongs to the caller and cleans up when that returns.
  if (setjmp(png_jmpbuf(d->png))) return nullptr;
  // Text and profile chunks are not used; passed over unread, a chunk that
  // claims a gigabyte is never allocated.
  static const png_byte kSkipped[] = "tEXt\0zTXt\0iTXt\0iCCP\0eXIf";
  // Each name in the list takes five bytes, four letters and a NUL; the last one uses the
  // literal's own terminator.
  png_set_keep_unknown_chunks(d->png, PNG_HANDLE_CHUNK_NEVER, kSkipped, 5);
  if (!Decode(d, size, options)) return nullptr;
  ImgBuffer* b = d->buffer;
  // Clearing the pointer passes ownership to the caller; otherwise ~Decoder would delete the
  // buffer being returned.
  d->buffer = nullptr;
  return b;
}

}  // namespace

ImgBuffer* ReadPNGFile(const char* path, const ReadOptions* options) {
  if (!path) return nullptr;
  Decoder d;
  d.file = OpenRegularFile(path);
  if (!d.file || fseeko(d.file, 0, SEEK_END) != 0) return nullptr;
  const int64_t size = ftello(d.file);
  if (fseeko(d.file, 0, SEEK_SET) != 0) return nullptr;
  return Read(&d, size, options);
}

ImgBuffer* ReadPNGBytes(const uint8_t* bytes, size_t size, const ReadOptions* options) {
  if (!bytes) return nullptr;
  Decoder d;
  d.bytes = bytes;
  // The bytes are borrowed, not copied, and must stay valid until the call returns.
  d.left = size;
  return Read(&d, static_cast<int64_t>(size), options);
}

// The rows a write takes, top row first, in the file's sample layout.
struct PNGMovieOutput::Rows {
  std::function<void(int y, uint8_t* row)> fill;
};

namespace {

struct Encoder {
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::FILE* file = nullptr;
  std::vector<uint8_t> row;
  ~Encoder() {
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    // Reached with a file only when the write did not get to its own close; false marks it as
    // unsuccessful.
    if (file) CloseReplacing(file, false);
  }
};

}  // namespace

int PNGMovieOutput::Write(const char* path, int depth, int colourType, Rows* rows, bool applySettings) {
  if (width <= 0 || height <= 0 || !PixelBlockFits(width, height, 4, 2)) return 0;
  Encoder e;
  const int inChannels = colourType == PNG_COLOR_TYPE_GRAY ? 1 : 4;  // RGB rows carry a filler
  // Sized before setjmp, so an error jump finds the vector in a settled state. A 16-bit RGB row
  // 100 pixels wide takes 100 x 4 x 2 = 800 bytes.
  e.row.resize(static_cast<size_t>(width) * inChannels * (depth / 8));
  e.file = OpenReplacing(path);
  if (!e.file) return 0;
  e.png = png_create_write_struct(kVersion, nullptr, nullptr, nullptr);
  if (!e.png) return 0;
  e.info = png_create_info_struct(e.png);
  if (!e.info) return 0;
  if (setjmp(png_jmpbuf(e.png))) return 0;
  png_init_io(e.png, e.file);
  png_set_IHDR(e.png, e.info, width, height, depth, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (applySettings) {
    png_set_compression_level(e.png, level);
    png_set_compression_strategy(e.png, strategy);
    if (noFilter) png_set_filter(e.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  }
  png_write_info(e.png, e.info);
  if (depth == 16) png_set_swap(e.png);
  // Set after the header is written: the file has three channels, and libpng drops the fourth
  // sample of each input pixel as it writes.
  if (colourType == PNG_COLOR_TYPE_RGB) png_set_filler(e.png, 0, PNG_FILLER_AFTER);
  for (int y = 0; y < height; ++y) {
    rows->fill(y, e.row.data());
    png_write_row(e.png, e.row.data());
  }
  png_write_end(e.png, e.info);
  const bool closed = CloseReplacing(e.file);
  // Keeps ~Encoder from closing the file a second time.
  e.file = nullptr;
  return closed ? 1 : 0;
}

int PNGMovieOutput::AcceptsJob(const SaveSeqJob* job) { return job && (job->rgb != 0) != (job->depth != 0) ? 1 : 0; }
int PNGMovieOutput::AcceptsChannels(const SaveSeqJob* job) { return job && (!job->alpha || job->rgb) ? 1 : 0; }

void PNGMovieOutput::ParseSettings(const char* settings) {
  int v[3];
  // sscanf stops at the first mismatch, so "png: 9,1" sets level and strategy and leaves noFilter
  // alone. Empty text gives a negative count, which passes none of the tests.
  int n = settings ? std::sscanf(settings, "png: %d,%d,%d", &v[0], &v[1], &v[2]) : 0;
  if (n >= 1) level = v[0];
  if (n >= 2) strategy = v[1];
  if (n >= 3) noFilter = v[2] != 0;
}

int PNGMovieOutput::Configure(const SaveSeqJob* job) {
  if (!job || !SetOutputPath(job->outputPath)) return 0;
  width = job->width;
  height = job->height;
  pixelAspect = static_cast<float>(job->pixelAspect);
  alphaFlag = job->alpha;
  ParseSettings(job->compression);
  return 1;
}

int PNGMovieOutput::WriteStill(const char* path, ImgBuffer* buffer) {
  // A larger buffer is accepted, and its top left width x height pixels are written.
  if (!path || !buffer || buffer->Wid() < width || buffer->Hei() < height) return 0;
  const bool sixteen = buffer->FloatKind() || buffer->Is16Bit();
  // A grey file is written for 8-bit grey without alpha; deeper grey goes out as 16-bit RGB.
  const bool grey = !alphaFlag && !sixteen && buffer->IsMono();
  const int type = alphaFlag ? PNG_COLOR_TYPE_RGB_ALPHA : grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB;
  std::vector<uint8_t> bgr(3 * static_cast<size_t>(std::max(width, 0))), a(std::max(width, 0));
  Rows rows{[&](int y, uint8_t* row) {
    if (alphaFlag) buffer->GetAlphaRow(0, y, width, a.data());
    if (sixteen) {
      uint16_t* r = reinterpret_cast<uint16_t*>(row);
      buffer->GetRow16(0, y, width, r);
      // 8-bit alpha is widened by 257, so 128 becomes 32896. Without alpha the sample is filler
      // that Write discards.
      for (int x = 0; x < width; ++x) r[4 * x + 3] = alphaFlag ? a[x] * 257 : 0;
    } else if (grey) {
      buffer->GetGrayRow8(0, y, width, row);
    } else {
      buffer->GetRow8(0, y, width, bgr.data());
      for (int x = 0; x < width; ++x) {
        row[4 * x] = bgr[3 * x + 2];
        row[4 * x + 1] = bgr[3 * x + 1];
        row[4 * x + 2] = bgr[3 * x];
        row[4 * x + 3] = alphaFlag ? a[x] : 255;
      }
    }
  }};
  return Write(path, sixteen ? 16 : 8, type, &rows, true);
}

int PNGMovieOutput::WriteFrame(const uint8_t* pixels, int) {
  char path[kPathChars];
  int ok = 0;
  if (pixels && ReplaceExtension(path, sizeof path, outputPath, "png")) {
    Rows rows{[&](int y, uint8_t* row) {
      // The frame is bottom-up with four bytes a pixel, so file row 0 comes from the last row in
      // memory. Bytes are copied unchanged and must already be in R, G, B, A order.
      std::memcpy(row, pixels + 4 * static_cast<size_t>(width) * (height - 1 - y), 4 * static_cast<size_t>(width));
    }};
    ok = Write(path, 8, alphaFlag ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, &rows, false);
  }
  // The number advances even when the write failed, so later frames keep their own numbers.
  AdvanceFrameNumber(outputPath, sizeof outputPath);
  return ok;
}

int PNGMovieOutput::Finish() { return 1; }
int PNGMovieOutput::IsSequence() { return 1; }
int PNGMovieOutput::SupportsAlpha() { return 1; }
const char* PNGMovieOutput::DefaultExtension() { return "png"; }
