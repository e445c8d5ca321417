/*
 * Reads SGI RGB and RGBA files into an ImgBuffer and writes them from an ImgBuffer or from packed
 * RGBA bytes. The reader checks the header and the row tables against the file size before it
 * allocates the image, then gathers one row from its planes at a time. On the writing side
 * Configure must set size, alpha and compression first; WriteStill and WriteFrame then arrange the
 * samples as whole planes, bottom row first, and WritePlanes stores them raw or through
 * SGIEncodeRow. Samples travel as 16-bit values at both depths, and the byte width matters just
 * where they meet the file.
 */
#include "image/sgi.h"

#include <sys/types.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "core/base/fileutil.h"
#include "core/base/replacing.h"
#include "image/dpx.h"
#include "image/imgbuffer.h"
#include "image/readbuf_pvt.h"

int SGICompressDefault = 0;

namespace {

constexpr int kHeader = 512;
constexpr int kMagic = 474;
// The largest side the two-byte size fields of the header can hold.
constexpr int64_t kMaxSide = 65535;

uint16_t Big16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t Big32(const uint8_t* p) {
  // The bytes are widened to unsigned before shifting, since a top byte of 0x80 or more shifted by
  // 24 as an int would reach the sign bit.
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
void PutBig16(uint8_t* p, uint32_t v) { p[0] = uint8_t(v >> 8), p[1] = uint8_t(v); }
// PutBig16 keeps the low 16 bits of its argument, so the lower half needs no mask.
void PutBig32(uint8_t* p, uint32_t v) { PutBig16(p, v >> 16), PutBig16(p + 2, v); }

struct FileClose {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileClose>;

// Leaves the stream at the start. The -1 of a failed seek is below kHeader, so the reader rejects
// it with its ordinary size test.
int64_t FileSize(std::FILE* f) {
  if (fseeko(f, 0, SEEK_END) != 0) return -1;
  int64_t n = ftello(f);
  return fseeko(f, 0, SEEK_SET) == 0 ? n : -1;
}

bool ReadAt(std::FILE* f, int64_t at, void* to, size_t n) {
  return fseeko(f, at, SEEK_SET) == 0 && std::fread(to, 1, n, f) == n;
}

// Decodes one coded row of `units` bytes per unit into w samples; false
// when the packets run past the row or past the data. A row ends at a
// count-0 packet or, once its samples are complete, at the end of its data
// (ffmpeg writes no closing packet).
bool DecodeRow(const uint8_t* in, size_t length, int units, int w, uint16_t* out) {
  size_t at = 0;
  int x = 0;
  auto unit = [&](uint16_t* v) {
    if (at + units > length) return false;
    *v = units == 2 ? Big16(in + at) : in[at];
    at += units;
    return true;
  };
  for (;;) {
    uint16_t c;
    if (at == length && x == w) return true;
    if (!unit(&c)) return false;
    // The low seven bits count samples and bit 0x80 marks literals; without it one value repeats.
    // With one-byte units and w = 5, the bytes 83 0A 0B 0C 02 05 00 give 10, 11, 12, 5, 5 and then
    // the closing packet.
    int count = c & 0x7F;
    if (count == 0) return x == w;
    // Tested before any sample is stored, so both loops below stay inside the w entries of out.
    if (x + count > w) return false;
    if (c & 0x80) {
      for (int i = 0; i < count; ++i)
        if (!unit(&out[x++])) return false;
    } else {
      uint16_t v;
      if (!unit(&v)) return false;
      for (int i = 0; i < count; ++i) out[x++] = v;
    }
  }
}

}  // namespace

ImgBuffer* ReadSGIImage(const char* path, const ReadOptions* options, const char** error) {
  *error = nullptr;
  FilePtr f(path ? OpenRegularFile(path) : nullptr);
  // The comma expression sets the message and then yields the null pointer that is returned; the
  // failures below use the same form.
  if (!f) return *error = "Could not open file", nullptr;
  const int64_t size = FileSize(f.get());
  uint8_t h[kHeader];
  if (size < kHeader || !ReadAt(f.get(), 0, h, kHeader)) return *error = "Could not read header", nullptr;
  if (Big16(h) != kMagic) return *error = "Not SGI RGB File", nullptr;
  // Any depth byte other than 2 is read as one byte per sample.
  const int rle = h[2] != 0, bpc = h[3] == 2 ? 2 : 1;
  const int dims = Big16(h + 4), w = Big16(h + 6), ht = Big16(h + 8), zs = Big16(h + 10);
  if (dims != 3 || (zs != 3 && zs != 4) || Big32(h + 104) != 0)
    return *error = "Only RGB or RGBA files accepted", nullptr;
  const int kind = options ? options->depthCode : -1;
  if (w == 0 || ht == 0 || !imgread::SaneSize(w, ht, kind, bpc == 2 ? kDepth16 : kDepth8))
    return *error = "Image size does not fit", nullptr;
  const bool keepAlpha = options && options->alphaRequest;
  // Alpha is the last plane, so when it is not wanted the loops simply stop after three.
  const int used = keepAlpha && zs == 4 ? 4 : 3;
  // Every byte the rows need must be in the file before anything is read.
  std::vector<uint32_t> starts, lengths;
  const int64_t rowBytes = int64_t{w} * bpc;
  if (rle) {
    const int64_t entries = int64_t{ht} * zs;
    // Two tables of four-byte entries follow the header, all starts and then all lengths, ordered
    // by plane and then row. With 2 rows and 3 planes there are 6 entries: starts at 512, lengths
    // at 536, and the tables end at 560.
    if (kHeader + 8 * entries > size) return *error = "Could not read image data", nullptr;
    std::vector<uint8_t> tables(8 * entries);
    if (!ReadAt(f.get(), kHeader, tables.data(), tables.size())) return *error = "Could not read image data", nullptr;
    starts.resize(entries);
    lengths.resize(entries);
    for (int64_t i = 0; i < entries; ++i) {
      starts[i] = Big32(&tables[4 * i]);
      lengths[i] = Big32(&tables[4 * (entries + i)]);
    }
    for (int z = 0; z < used; ++z)
      for (int y = 0; y < ht; ++y) {
        const int64_t i = y + int64_t{z} * ht;
        // The length limit is the size of the coded buffer below, so reading a row cannot overrun
        // it. The sum is taken in 64 bits because two 32-bit values could wrap and pass.
        if (lengths[i] > 2 * rowBytes || int64_t{starts[i]} + lengths[i] > size)
          return *error = "Corrupt run-length data", nullptr;
      }
  } else if (kHeader + rowBytes * ht * zs > size) {
    return *error = "Could not read image data", nullptr;
  }
  // The unique_ptr frees the image if a later row fails; release at the end hands it to the
  // caller.
  std::unique_ptr<ImgBuffer> b(NewImgBuffer(w, ht, kind, bpc == 2 ? kDepth16 : kDepth8));
  b->AllocAlpha(keepAlpha ? (zs == 4 ? kAlphaPlane : kAlphaRemoved) : kAlphaNone);
  std::vector<uint8_t> coded(2 * rowBytes);
  std::vector<uint16_t> rows(4 * static_cast<size_t>(w)), rgb16(4 * static_cast<size_t>(w));
  std::vector<uint8_t> bgr(3 * static_cast<size_t>(w)), alpha(w);
  for (int y = 0; y < ht; ++y) {
    for (int z = 0; z < used; ++z) {
      uint16_t* out = &rows[static_cast<size_t>(z) * w];
      if (rle) {
        const int64_t i = y + int64_t{z} * ht;
        if (!ReadAt(f.get(), starts[i], coded.data(), lengths[i]) || !DecodeRow(coded.data(), lengths[i], bpc, w, out))
          return *error = "Corrupt run-length data", nullptr;
      } else {
        // Raw planes lie one after another. For w = 4, ht = 3 and one byte per sample, row 1 of
        // plane 2 starts at 512 + 24 + 4 = 540.
        if (!ReadAt(f.get(), kHeader + int64_t{z} * rowBytes * ht + int64_t{y} * rowBytes, coded.data(), rowBytes))
          return *error = "Could not read image data", nullptr;
        for (int x = 0; x < w; ++x) out[x] = bpc == 2 ? Big16(&coded[2 * x]) : coded[x];
      }
    }
    // File rows run bottom-up, so file row 0 becomes the image's last row.
    const int row = ht - 1 - y;
    if (bpc == 2) {
      for (int x = 0; x < w; ++x) {
        for (int k = 0; k < 3; ++k) rgb16[4 * x + k] = rows[static_cast<size_t>(k) * w + x];
        rgb16[4 * x + 3] = 0;
        // The alpha row takes bytes, so the high byte of the 16-bit sample is kept.
        if (used == 4) alpha[x] = static_cast<uint8_t>(rows[3 * static_cast<size_t>(w) + x] >> 8);
      }
      b->PutRow16(0, row, w, rgb16.data());
    } else {
      for (int x = 0; x < w; ++x) {
        // PutRow8 is fed blue first, hence the reversed index; the 16-bit row above is red first
        // with an unused fourth sample.
        for (int k = 0; k < 3; ++k) bgr[3 * x + 2 - k] = static_cast<uint8_t>(rows[static_cast<size_t>(k) * w + x]);
        if (used == 4) alpha[x] = static_cast<uint8_t>(rows[3 * static_cast<size_t>(w) + x]);
      }
      b->PutRow8(0, row, w, bgr.data());
    }
    if (used == 4) b->PutAlphaRow(0, row, w, alpha.data());
  }
  return b.release();
}

ImgBuffer* ReadSGIFile(const char* path, const ReadOptions* options) {
  const char* error = nullptr;
  ImgBuffer* b = ReadSGIImage(path, options, &error);
  if (!b && error) imgread::ReportReadFailure(kSGIReaderCaption, error);
  return b;
}

// Appends one coded row to out. Three or more equal samples become a repeat packet; shorter
// repeats stay in literals, where they save nothing by splitting. With one-byte units 5 5 5 5 1 2
// 2 becomes 04 05, 83 01 02 02, 00. Packets stop at 127 samples, the most seven bits can count.
void SGIEncodeRow(const uint16_t* s, int n, int units, std::vector<uint8_t>* out) {
  auto put = [&](uint16_t v) {
    if (units == 2) out->push_back(uint8_t(v >> 8));
    out->push_back(uint8_t(v));
  };
  // The left test comes first and keeps s[i + 2] within the row.
  auto triple = [&](int i, int left) { return left >= 3 && s[i] == s[i + 1] && s[i] == s[i + 2]; };
  int i = 0;
  while (i < n) {
    int left = n - i;
    if (triple(i, left)) {
      int count = 1;
      while (count < 127 && count < left && s[i + count] == s[i]) ++count;
      put(static_cast<uint16_t>(count));
      put(s[i]);
      i += count;
    } else {
      int count = 1;
      while (count < 127 && count < left && !triple(i + count, left - count)) ++count;
      put(static_cast<uint16_t>(0x80 | count));
      for (int k = 0; k < count; ++k) put(s[i + k]);
      i += count;
    }
  }
  // The closing count-0 packet, on which DecodeRow ends the row.
  put(0);
}

SGIMovieOutput::SGIMovieOutput() : compress(SGICompressDefault) {}

// Exactly one of colour and depth must be asked for: both or neither is refused.
int SGIMovieOutput::AcceptsJob(const SaveSeqJob* job) { return job && (job->rgb != 0) != (job->depth != 0) ? 1 : 0; }
int SGIMovieOutput::AcceptsChannels(const SaveSeqJob* job) { return job && (!job->alpha || job->rgb) ? 1 : 0; }

int SGIMovieOutput::Configure(const SaveSeqJob* job) {
  if (!job || !SetOutputPath(job->outputPath)) return 0;
  width = job->width;
  height = job->height;
  pixelAspect = static_cast<float>(job->pixelAspect);
  alphaFlag = job->alpha;
  compress = ParseFlagSetting(job->compression, "sgi: %d", SGICompressDefault);
  return 1;
}

namespace {

// Reports the text and returns 0, so that callers can fail in one statement.
int Fail(const char* text) {
  imgread::ReportReadFailure(kSGIWriterCaption, text);
  return 0;
}

// A size the 16-bit header fields hold, whose planes fit in memory.
bool SideFits(int w, int h) {
  // Checked for the largest case, four planes of two bytes, whatever the job needs.
  return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide && PixelBlockFits(w, h, 4, 2);
}

}  // namespace

// Expects zs planes of width * height samples, already in file row order.
int SGIMovieOutput::WritePlanes(const char* path, const std::vector<uint16_t>& planes, int zs, int bpc) {
  ReplacingStream f(path);
  if (!f) return Fail("Could not open output file");
  uint8_t h[kHeader] = {};
  PutBig16(h, kMagic);
  h[2] = compress ? 1 : 0;
  h[3] = static_cast<uint8_t>(bpc);
  PutBig16(h + 4, 3);
  PutBig16(h + 6, width);
  PutBig16(h + 8, height);
  PutBig16(h + 10, zs);
  PutBig32(h + 16, bpc == 2 ? 65535 : 255);
  if (std::fwrite(h, 1, kHeader, f.get()) != kHeader) return Fail("Could not write header");
  const size_t w = width, plane = w * height;
  std::vector<uint8_t> data;
  if (compress) {
    const size_t entries = static_cast<size_t>(height) * zs;
    std::vector<uint8_t> tables(8 * entries);
    // Offsets count from the start of the file, so coded data begins after the header and both
    // tables.
    int64_t at = kHeader + static_cast<int64_t>(tables.size());
    for (int z = 0; z < zs; ++z)
      for (int y = 0; y < height; ++y) {
        size_t before = data.size();
        SGIEncodeRow(&planes[z * plane + y * w], width, bpc, &data);
        const size_t i = y + static_cast<size_t>(z) * height;
        // Table entries are 32 bits wide; testing the row's end before the casts keeps them from
        // being cut short.
        if (at + static_cast<int64_t>(data.size()) > 0xFFFFFFFFll) return Fail("Image data too large for an SGI file");
        PutBig32(&tables[4 * i], static_cast<uint32_t>(at + before));
        PutBig32(&tables[4 * (entries + i)], static_cast<uint32_t>(data.size() - before));
      }
    // The tables are complete only once all rows are coded, so the coded data waits in memory and
    // follows them.
    if (std::fwrite(tables.data(), 1, tables.size(), f.get()) != tables.size())
      return Fail("Error while writing image data");
  } else {
    data.resize(planes.size() * bpc);
    for (size_t i = 0; i < planes.size(); ++i)
      if (bpc == 2) PutBig16(&data[2 * i], planes[i]);
      else data[i] = static_cast<uint8_t>(planes[i]);
  }
  // Close runs only after a full write, and its own failure fails the frame too.
  if (std::fwrite(data.data(), 1, data.size(), f.get()) != data.size() || !f.Close())
    return Fail("Error while writing image data");
  return 1;
}

int SGIMovieOutput::WriteStill(const char* path, ImgBuffer* buffer) {
  // A larger buffer is accepted and cropped to its first width columns and height rows; a smaller
  // one is refused without a message.
  if (!path || !buffer || buffer->Wid() < width || buffer->Hei() < height) return 0;
  if (!SideFits(width, height)) return Fail("Image is too large for an SGI file");
  // Floating-point images are written as 16-bit samples.
  const int bpc = buffer->Is16Bit() || buffer->FloatKind() ? 2 : 1, zs = alphaFlag ? 4 : 3;
  const size_t w = width, plane = w * height;
  std::vector<uint16_t> planes(plane * zs), row16(4 * w);
  std::vector<uint8_t> row8(3 * w), a(w);
  for (int y = 0; y < height; ++y) {
    const int src = height - 1 - y;  // file rows run bottom-up
    if (alphaFlag) buffer->GetAlphaRow(0, src, width, a.data());
    if (bpc == 2) buffer->GetRow16(0, src, width, row16.data());
    else buffer->GetRow8(0, src, width, row8.data());
    for (size_t x = 0; x < w; ++x) {
      for (int k = 0; k < 3; ++k)
        planes[k * plane + y * w + x] = bpc == 2 ? row16[4 * x + k] : row8[3 * x + 2 - k];
      // Multiplying by 257 spreads a byte over the full 16-bit range: 255 becomes 65535 and 128
      // becomes 32896, whose high byte is 128 again when read back.
      if (alphaFlag) planes[3 * plane + y * w + x] = bpc == 2 ? a[x] * 257 : a[x];
    }
  }
  return WritePlanes(path, planes, zs, bpc);
}

// Takes four bytes per pixel with no padding between rows and keeps their order, so the first row
// given is the file's bottom one. The output has one byte per sample, and the fourth byte is
// dropped when alpha is off.
int SGIMovieOutput::WriteFrame(const uint8_t* pixels, int) {
  char path[kPathChars];
  int ok = 0;
  if (!SideFits(width, height)) {
    Fail("Image is too large for an SGI file");
  } else if (pixels && ReplaceExtension(path, sizeof path, outputPath, "sgi")) {
    const int zs = alphaFlag ? 4 : 3;
    const size_t w = width, plane = w * height;
    std::vector<uint16_t> planes(plane * zs);
    for (size_t i = 0; i < plane; ++i)
      for (int k = 0; k < zs; ++k) planes[k * plane + i] = pixels[4 * i + k];
    ok = WritePlanes(path, planes, zs, 1);
  }
  // The number advances after a failure as well, so later frames keep their own numbers.
  AdvanceFrameNumber(outputPath, sizeof outputPath);
  return ok;
}

// Each frame is closed as its own file in WritePlanes, leaving nothing to complete here.
int SGIMovieOutput::Finish() { return 1; }

void SGIMovieOutput::EditSettings(HWND owner, Str* settings) {
  AskFlagSetting(owner, settings, "sgi: %d", "Write compressed SGI files? ", kSGISettingsCaption,
                 &SGICompressDefault, &compress);
}

int SGIMovieOutput::HasSettings() { return 1; }
int SGIMovieOutput::IsSequence() { return 1; }
int SGIMovieOutput::SupportsAlpha() { return 1; }
const char* SGIMovieOutput::DefaultExtension() { return "sgi"; }
