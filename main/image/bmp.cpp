/*
 * Reads uncompressed 24- and 32-bit BMP files into image buffers and writes such files from a
 * buffer (WriteStill) or from packed four-byte pixels (WriteFrame). Both directions share the row
 * length rule, and both writers take their header from MakeHeader. Rows lie in the file bottom
 * first, in blue, green, red order, each padded to a multiple of four bytes. Configure must come
 * before the writers, as it sets the size, alpha flag and output path they use.
 */
#include "image/bmp.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/base/fileutil.h"
#include "core/base/replacing.h"
#include "image/imgbuffer.h"
#include "image/readbuf_pvt.h"

namespace {

constexpr int kHeaderBytes = 54;  // file header 14 + info header 40

uint32_t Get32(const uint8_t* p) {
  // Put together byte by byte, so neither alignment nor the machine's byte order matters. The top
  // byte is made unsigned first, because shifting it as an int could run into the sign bit.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void Put32(uint8_t* p, uint32_t v) {
  p[0] = v & 0xFF;
  p[1] = (v >> 8) & 0xFF;
  p[2] = (v >> 16) & 0xFF;
  p[3] = (v >> 24) & 0xFF;
}
void Put16(uint8_t* p, uint16_t v) {
  p[0] = v & 0xFF;
  p[1] = v >> 8;
}

// Rounds up to a multiple of four: 5 pixels of 3 bytes are 15, stored as 16, while 4 pixels are 12
// and stay 12. Four-byte pixels need no padding. The width is 64 bits wide, so the product does
// not overflow.
int64_t RowLength(int bytesPerPixel, int64_t w) { return (bytesPerPixel * w + 3) & ~int64_t(3); }

// The two headers as written: 54-byte pixel offset, a 40-byte info header.
bool MakeHeader(uint8_t* h, int w, int height, int bytesPerPixel) {
  int64_t size = RowLength(bytesPerPixel, w) * height + kHeaderBytes;
  // The file size field has 32 bits, so a larger picture is refused.
  if (w <= 0 || height <= 0 || size > 0xFFFFFFFFll) return false;
  std::memset(h, 0, kHeaderBytes);
  h[0] = 'B';
  h[1] = 'M';
  Put32(h + 2, static_cast<uint32_t>(size));
  Put32(h + 10, kHeaderBytes);
  Put32(h + 14, 40);
  Put32(h + 18, static_cast<uint32_t>(w));
  // A positive height declares the bottom row first, which is why WriteStill counts its rows
  // downwards.
  Put32(h + 22, static_cast<uint32_t>(height));
  Put16(h + 26, 1);
  Put16(h + 28, static_cast<uint16_t>(8 * bytesPerPixel));
  return true;
}

// Closes the stream on every way out of the reader; a null stream is allowed and left alone.
struct File {
  explicit File(std::FILE* f) : f(f) {}
  ~File() {
    if (f) std::fclose(f);
  }
  bool Close() {
    bool ok = std::fclose(f) == 0;
    f = nullptr;
    return ok;
  }
  std::FILE* f;
};

// Leaves the position at the end of the file, so the reader must seek before reading pixels. The
// -1 of a failure is below any needed length and so counts as too short.
int64_t FileSize(std::FILE* f) {
  if (fseeko(f, 0, SEEK_END) != 0) return -1;
  return ftello(f);
}

}  // namespace

ImgBuffer* ReadBMPFile(const char* path, const FrameReadParams* params) {
  File file(OpenRegularFile(path));
  if (!file.f) return nullptr;
  uint8_t h[kHeaderBytes];
  if (std::fread(h, 1, kHeaderBytes, file.f) != kHeaderBytes || h[0] != 'B' || h[1] != 'M')
    return nullptr;
  // The info header's own size is not looked at: a longer header is read
  // as long as the pixel-data offset is right.
  uint32_t offset = Get32(h + 10);
  int32_t w = static_cast<int32_t>(Get32(h + 18));
  int32_t height = static_cast<int32_t>(Get32(h + 22));
  uint16_t planes = Get16(h + 26);
  uint16_t bits = Get16(h + 28);
  uint32_t compression = Get32(h + 30);
  // A negative height, which marks a file stored top row first, is refused along with compressed
  // data.
  if (compression != 0 || planes != 1 || height < 0) return nullptr;
  if (bits != 24 && bits != 32) return nullptr;
  const int bpp = bits / 8;
  const int depth = params ? params->depthCode : -1;
  // An offset below 54 would place the pixels inside the headers just read.
  if (!imgread::SaneSize(w, height, depth, kDepth8) || offset < kHeaderBytes) return nullptr;
  const int64_t rowLength = RowLength(bpp, w);
  // A file shorter than its pixel area is refused before any allocation, so
  // a few hostile bytes cannot ask for a huge buffer.
  if (FileSize(file.f) < static_cast<int64_t>(offset) + rowLength * height) return nullptr;

  ImgBuffer* b = NewImgBuffer(w, height, depth, kDepth8);
  // Alpha is kept just for a 32-bit file whose caller asked for it; null params count as not
  // asking.
  const bool wantAlpha = bpp == 4 && params && params->alphaRequest > 0;
  b->AllocAlpha(bpp == 3 ? kAlphaRemoved : wantAlpha ? kAlphaPlane : kAlphaNone);

  std::vector<uint8_t> fileRow(static_cast<size_t>(rowLength));
  std::vector<uint8_t> bgr(3 * static_cast<size_t>(w));
  std::vector<uint8_t> alpha(wantAlpha ? w : 0);
  bool ok = fseeko(file.f, offset, SEEK_SET) == 0;
  for (int i = 0; i < height; ++i) {
    // Turns the file's order into top-first rows: with height 1080 the first row read is y 1079
    // and the last is y 0.
    int y = height - 1 - i;
    // Once a seek or read has failed, ok stays false and no later row is read.
    ok = ok && std::fread(fileRow.data(), 1, fileRow.size(), file.f) == fileRow.size();
    if (!ok) {
      // The file shrank under us: the rest reads as black, never as
      // whatever a recycled block held.
      std::fill(bgr.begin(), bgr.end(), 0);
      b->PutRow8(0, y, w, bgr.data());
      if (wantAlpha) {
        std::fill(alpha.begin(), alpha.end(), 0);
        b->PutAlphaRow(0, y, w, alpha.data());
      }
      continue;
    }
    if (bpp == 3) {
      // The file's byte order is the one PutRow8 gets in the 32-bit case too, so the row is passed
      // on as it lies; its padding is beyond the w pixels taken.
      b->PutRow8(0, y, w, fileRow.data());
      continue;
    }
    for (int x = 0; x < w; ++x) {
      std::memcpy(&bgr[3 * x], &fileRow[4 * x], 3);
      if (wantAlpha) alpha[x] = fileRow[4 * x + 3];
    }
    b->PutRow8(0, y, w, bgr.data());
    if (wantAlpha) b->PutAlphaRow(0, y, w, alpha.data());
  }
  return b;
}

// ---------------------------------------------------------------------------
// BMPMovieOutput

int BMPMovieOutput::AcceptsJob(const SaveSeqJob* job) {
  // Exactly one of colour and depth must be asked for, and no alpha.
  return ((job->rgb != 0) != (job->depth != 0)) && job->alpha == 0;
}

// Alpha is accepted when colour goes with it, but not alone.
int BMPMovieOutput::AcceptsChannels(const SaveSeqJob* job) { return job->alpha == 0 || job->rgb != 0; }

int BMPMovieOutput::Configure(const SaveSeqJob* job) {
  width = job->width;
  height = job->height;
  // Makes WriteStill write 32-bit files; WriteFrame writes 24-bit ones regardless.
  alphaFlag = job->alpha != 0;
  return SetOutputPath(job->outputPath) ? 1 : 0;
}

int BMPMovieOutput::WriteStill(const char* path, ImgBuffer* buffer) {
  // Rows are read at the configured size; another size would read past the
  // buffer.
  if (!buffer || buffer->Wid() != width || buffer->Hei() != height) return 0;
  const int bpp = alphaFlag ? 4 : 3;
  uint8_t h[kHeaderBytes];
  // Checked before the output is opened, so a size the format cannot hold creates no file.
  if (!MakeHeader(h, width, height, bpp)) return 0;
  ReplacingStream file(path);
  if (!file.get()) return 0;
  if (std::fwrite(h, 1, kHeaderBytes, file.get()) != kHeaderBytes) return 0;
  const size_t rowLength = static_cast<size_t>(RowLength(bpp, width));
  // Starts as zeros, and the 24-bit path fills just the pixels, so the padding at the end of each
  // row is written as zeros.
  std::vector<uint8_t> row(rowLength, 0), bgr(3 * static_cast<size_t>(width)), alpha(width);
  for (int y = height - 1; y >= 0; --y) {
    if (bpp == 3) {
      buffer->GetRow8(0, y, width, row.data());
    } else {
      buffer->GetRow8(0, y, width, bgr.data());
      buffer->GetAlphaRow(0, y, width, alpha.data());
      for (int x = 0; x < width; ++x) {
        std::memcpy(&row[4 * x], &bgr[3 * x], 3);
        row[4 * x + 3] = alpha[x];
      }
    }
    if (std::fwrite(row.data(), 1, rowLength, file.get()) != rowLength) return 0;
  }
  // Buffered data may fail to reach the disk as late as the close, so its result decides the
  // answer.
  return file.Close() ? 1 : 0;
}

int BMPMovieOutput::WriteFrame(const uint8_t* pixels, int) {
  char path[kPathChars];
  int result = 0;
  uint8_t h[kHeaderBytes];
  if (ReplaceExtension(path, sizeof path, outputPath, "bmp") && MakeHeader(h, width, height, 3)) {
    ReplacingStream file(path);
    if (file.get() && std::fwrite(h, 1, kHeaderBytes, file.get()) == kHeaderBytes) {
      const size_t rowLength = static_cast<size_t>(RowLength(3, width));
      std::vector<uint8_t> row(rowLength, 0);
      result = 1;
      for (int y = 0; y < height && result; ++y) {
        // Rows are written in the order given, so the first row at pixels becomes the bottom of
        // the picture.
        const uint8_t* src = pixels + 4 * static_cast<size_t>(width) * y;
        for (int x = 0; x < width; ++x) {
          // Swaps the first and third bytes to get the file's blue, green, red order and drops the
          // fourth: 10, 20, 30, 255 is written as 30, 20, 10.
          row[3 * x + 0] = src[4 * x + 2];
          row[3 * x + 1] = src[4 * x + 1];
          row[3 * x + 2] = src[4 * x + 0];
        }
        result = std::fwrite(row.data(), 1, rowLength, file.get()) == rowLength;
      }
      // The close is told whether all rows were written, and its own failure also makes the frame
      // fail.
      if (!file.Close(result)) result = 0;
    }
  }
  // Advances after a failed frame too, so the following frames keep their own numbers.
  AdvanceFrameNumber(outputPath, sizeof outputPath);
  return result;
}

// Nothing is left to do: each frame's file was already closed by the call that wrote it.
int BMPMovieOutput::Finish() { return 1; }
int BMPMovieOutput::IsSequence() { return 1; }
int BMPMovieOutput::SupportsAlpha() { return 1; }
const char* BMPMovieOutput::DefaultExtension() { return "bmp"; }
