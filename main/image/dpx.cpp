/*
 * Reads DPX images into ImgBuffers and writes stills and movie frames as DPX. Reading checks the
 * fixed header, matches descriptor, bit depth and packing against kLayouts, proves the size
 * against the file length, then turns each line into a row through ConvertLine. Writing goes
 * through MakeHeader and WriteHeader: WriteStill picks a kWritten layout from the buffer's kind,
 * the alpha flag and the squish flag, while WriteFrame writes 10-bit words. Configure must run
 * before either, as it sets the flags, pixel aspect, size and path they draw on. DPXSquishDefault
 * carries the last answer to the settings question from one output to the next.
 */
#include "image/dpx.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "core/base/fileutil.h"
#include "core/base/localefree.h"
#include "core/base/replacing.h"
#include "core/base/version.h"
#include "image/imgbuffer.h"
#include "image/readbuf_pvt.h"
#include "platform/dialog.h"

// Starting value of squish for a new output, and Configure's fallback when the job's settings
// carry no flag; a yes or no in EditSettings replaces it.
int DPXSquishDefault = 0;

namespace {

constexpr int kHeaderBytes = 2048;
constexpr int kInfoBytes = 768 + 640 + 256;  // what the reader reads

// Layouts the reader accepts.
enum Layout {
  k10Words,
  k8RGBA,
  k8RGB,
  k16RGBA,
  k16RGB,
  kFloatRGBA,
  kFloatRGB,
  k12FilledRGBA,
  k12FilledRGB,
  k12PackedRGBA,
  k12PackedRGB,
};

// Row i of kLayouts describes the Layout with value i, since the reader casts the row number to
// Layout; a new layout must go at the same place in both.
struct LayoutInfo {
  int descriptor, bits;
  int packing;  // -1 any
  int nativeDepth;
  bool alpha;
};

// By Layout; tried in this order.
constexpr LayoutInfo kLayouts[] = {
    {50, 10, 1, kDepth16, false},  {51, 8, 0, kDepth8, true},     {50, 8, -1, kDepth8, false},
    {51, 16, -1, kDepth16, true},  {50, 16, -1, kDepth16, false}, {51, 32, -1, kDepthFloat, true},
    {50, 32, -1, kDepthFloat, false}, {51, 12, 1, kDepth16, true},   {50, 12, 1, kDepth16, false},
    {51, 12, 0, kDepth16, true},   {50, 12, 0, kDepth16, false},
};

int64_t LineBytes(Layout l, int64_t w) {
  switch (l) {
    case k10Words:
    case k8RGBA:
      return 4 * w;
    case k8RGB:
      return 3 * w;
    case k16RGBA:
    case k12FilledRGBA:
      return 8 * w;
    case k16RGB:
    case k12FilledRGB:
      return 6 * w;
    case kFloatRGBA:
      return 16 * w;
    case kFloatRGB:
      return 12 * w;
    case k12PackedRGBA:
      // Packed lines round up to whole 32-bit words. Three RGB pixels below take 108 bits, (108 +
      // 31) / 32 = 4 words, so 16 bytes.
      return 4 * ((48 * w + 31) / 32);
    case k12PackedRGB:
      return 4 * ((36 * w + 31) / 32);
  }
  return 0;
}

// Numbers in the file's byte order.
struct Order {
  bool big;
  uint16_t U16(const uint8_t* p) const {
    return big ? static_cast<uint16_t>(p[0] << 8 | p[1]) : static_cast<uint16_t>(p[1] << 8 | p[0]);
  }
  uint32_t U32(const uint8_t* p) const {
    return big ? (uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3])
               : (uint32_t(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0]);
  }
  float F32(const uint8_t* p) const {
    uint32_t v = U32(p);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
  }
  void Put16(uint8_t* p, uint16_t v) const {
    if (big) {
      p[0] = v >> 8;
      p[1] = v & 0xFF;
    } else {
      p[0] = v & 0xFF;
      p[1] = v >> 8;
    }
  }
  void Put32(uint8_t* p, uint32_t v) const {
    for (int i = 0; i < 4; ++i) p[big ? 3 - i : i] = static_cast<uint8_t>(v >> (8 * i));
  }
  void PutF32(uint8_t* p, float f) const {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    Put32(p, v);
  }
};

// The top bits are repeated at the bottom so that full scale stays full scale: 1023 becomes 65472
// | 63 = 65535, where a plain shift would stop at 65472. v must not exceed 1023.
uint16_t Widen10(uint32_t v) { return static_cast<uint16_t>(v << 6 | v >> 4); }
uint16_t Widen12(uint32_t v) { return static_cast<uint16_t>(v << 4 | v >> 8); }
uint8_t AlphaOfFloat(float a) {
  float v = std::nearbyint(a * 255.0f);
  if (!(v > 0)) return 0;  // NaN too
  return v >= 255 ? 255 : static_cast<uint8_t>(v);
}

// One read: the file and the line buffers, released on every exit.
struct ReadState {
  std::FILE* file = nullptr;
  ~ReadState() {
    if (file) std::fclose(file);
  }
  std::vector<uint8_t> raw, alpha;
  std::vector<uint8_t> row8;
  std::vector<uint16_t> row16;
  std::vector<float> rowF;
};

// Converts one file line into the state's rows; `wide` selects 16-bit rows
// for the 10-bit layout.
void ConvertLine(ReadState& s, Layout layout, const Order& o, bool isSigned, bool wide, int w) {
  // The state's vectors must already be sized for w pixels, as nothing is checked here. 8-bit rows
  // come out blue, green, red; 16-bit rows hold red, green, blue and a fourth value; float rows
  // hold red, green, blue. Alpha is filled only for layouts that carry it.
  const uint8_t* p = s.raw.data();
  auto sample16 = [&](const uint8_t* q) -> uint16_t {
    uint16_t v = o.U16(q);
    if (!isSigned) return v;
    // Negative samples become 0 and the positive half is doubled to span 16 bits: 0x4000 gives
    // 0x8000, and 0x7FFF gives 0xFFFE.
    return (v & 0x8000) ? 0 : static_cast<uint16_t>(v << 1);
  };
  switch (layout) {
    case k10Words:
      for (int x = 0; x < w; ++x) {
        // Red sits in bits 22 to 31, green in 12 to 21 and blue in 2 to 11; the two lowest bits
        // are unused.
        uint32_t word = o.U32(p + 4 * x);
        if (wide) {
          s.row16[4 * x + 0] = Widen10(word >> 22);
          s.row16[4 * x + 1] = Widen10((word >> 12) & 0x3FF);
          s.row16[4 * x + 2] = Widen10((word >> 2) & 0x3FF);
          s.row16[4 * x + 3] = 0xFFFF;
        } else {
          // Keeps the upper eight bits of each sample: blue starts at bit 2, so its upper eight
          // start at bit 4, and likewise 14 for green and 24 for red.
          s.row8[3 * x + 0] = static_cast<uint8_t>(word >> 4);
          s.row8[3 * x + 1] = static_cast<uint8_t>(word >> 14);
          s.row8[3 * x + 2] = static_cast<uint8_t>(word >> 24);
        }
      }
      break;
    case k8RGBA:
    case k8RGB: {
      const int step = layout == k8RGBA ? 4 : 3;
      for (int x = 0; x < w; ++x) {
        const uint8_t* q = p + step * x;
        s.row8[3 * x + 0] = q[2];
        s.row8[3 * x + 1] = q[1];
        s.row8[3 * x + 2] = q[0];
        if (step == 4) s.alpha[x] = q[3];
      }
      break;
    }
    case k16RGBA:
    case k16RGB: {
      const int n = layout == k16RGBA ? 4 : 3;
      for (int x = 0; x < w; ++x) {
        const uint8_t* q = p + 2 * n * x;
        for (int k = 0; k < 3; ++k) s.row16[4 * x + k] = sample16(q + 2 * k);
        if (n == 4) {
          uint16_t a = sample16(q + 6);
          s.row16[4 * x + 3] = a;
          s.alpha[x] = static_cast<uint8_t>(a >> 8);
        } else {
          s.row16[4 * x + 3] = 0xFFFF;
        }
      }
      break;
    }
    case kFloatRGBA:
    case kFloatRGB: {
      const int n = layout == kFloatRGBA ? 4 : 3;
      for (int x = 0; x < w; ++x) {
        const uint8_t* q = p + 4 * n * x;
        for (int k = 0; k < 3; ++k) s.rowF[3 * x + k] = o.F32(q + 4 * k);
        if (n == 4) s.alpha[x] = AlphaOfFloat(o.F32(q + 12));
      }
      break;
    }
    case k12FilledRGBA:
    case k12FilledRGB: {
      const int n = layout == k12FilledRGBA ? 4 : 3;
      for (int x = 0; x < w; ++x) {
        const uint8_t* q = p + 2 * n * x;
        for (int k = 0; k < 3; ++k) {
          uint16_t u = o.U16(q + 2 * k);
          // The sample fills the upper 12 bits, and its top four replace the filler below: 0xFFF0
          // becomes 0xFFFF, 0xABC0 becomes 0xABCA.
          s.row16[4 * x + k] = static_cast<uint16_t>((u & 0xFFF0) | (u >> 12));
        }
        s.row16[4 * x + 3] = 0xFFFF;
        if (n == 4) s.alpha[x] = static_cast<uint8_t>(o.U16(q + 6) >> 8);
      }
      break;
    }
    case k12PackedRGBA:
    case k12PackedRGB: {
      const int n = layout == k12PackedRGBA ? 4 : 3;
      const size_t words = s.raw.size() / 4;
      // Bit i of the stream is bit (i % 32) of word i / 32.
      auto bits12 = [&](uint64_t at) -> uint32_t {
        // A sample may straddle two words, so both are joined into 64 bits before shifting. The
        // one at bit 24 takes eight bits from word 0 and four from word 1. In the last word there
        // is no next one to read, and a sample starting there ends there.
        size_t word = static_cast<size_t>(at / 32);
        uint64_t v = o.U32(p + 4 * word);
        if (word + 1 < words) v |= static_cast<uint64_t>(o.U32(p + 4 * (word + 1))) << 32;
        return static_cast<uint32_t>(v >> (at % 32)) & 0xFFF;
      };
      for (int x = 0; x < w; ++x) {
        uint64_t base = static_cast<uint64_t>(x) * 12 * n;
        for (int k = 0; k < 3; ++k) s.row16[4 * x + k] = Widen12(bits12(base + 12 * k));
        s.row16[4 * x + 3] = 0xFFFF;
        if (n == 4) s.alpha[x] = static_cast<uint8_t>(bits12(base + 36) >> 4);
      }
      break;
    }
  }
}

}  // namespace

// On failure returns null with *error pointing at a string literal, which the caller must not
// free; on success *error is left as it was. options may be null.
ImgBuffer* ReadDPXPacked(const char* path, const ReadOptions* options, const char** error) {
  auto fail = [&](const char* text) -> ImgBuffer* {
    *error = text;
    return nullptr;
  };
  ReadState s;
  s.file = path ? OpenRegularFile(path) : nullptr;
  if (!s.file) return fail("Could not open file");
  uint8_t h[kInfoBytes];
  if (std::fread(h, 1, 768, s.file) != 768) return fail("Could not read header");
  if (std::fread(h + 768, 1, 640, s.file) != 640) return fail("Could not read image info");
  if (std::fread(h + 1408, 1, 256, s.file) != 256) return fail("Could not read orientation data");
  Order o;
  if (std::memcmp(h, "XPDS", 4) == 0)
    o.big = false;
  else if (std::memcmp(h, "SDPX", 4) == 0)
    o.big = true;
  else
    return fail("Bad magic number, not a DPX file");

  uint32_t key = o.U32(h + 660);
  if (key != 0 && key != 0xFFFFFFFFu) return fail("Image is encrypted");
  if (o.U16(h + 768) > 1) return fail("Unsupported image orientation");
  if (o.U16(h + 770) != 1) return fail("More than 1 channel");
  const bool bottomUp = o.U16(h + 768) == 1;
  const int64_t w = o.U32(h + 772), height = o.U32(h + 776);
  uint32_t eolPad = o.U32(h + 812), sign = o.U32(h + 780);
  uint16_t encoding = o.U16(h + 806);
  // All ones marks an undefined field. Taken literally it would mean an enormous padding, signed
  // samples or coded data, so these three read as 0.
  if (eolPad == 0xFFFFFFFFu) eolPad = 0;
  if (sign == 0xFFFFFFFFu) sign = 0;
  if (encoding == 0xFFFF) encoding = 0;
  const int descriptor = h[800], bits = h[803], packing = o.U16(h + 804);

  bool isSigned = false;
  // Signed integers are handled at 16 bits only. For 32-bit floats the flag changes nothing, as a
  // float carries its own sign.
  if (sign != 0) {
    if (bits == 16)
      isSigned = true;
    else if (bits != 32)
      return fail("Pixels are signed");
  }
  int found = -1;
  for (int i = 0; i < static_cast<int>(sizeof kLayouts / sizeof kLayouts[0]); ++i) {
    const LayoutInfo& l = kLayouts[i];
    if (l.descriptor == descriptor && l.bits == bits && (l.packing < 0 || l.packing == packing)) {
      found = i;
      break;
    }
  }
  if (found < 0) return fail("Unrecognized data format");
  if (encoding != 0) return fail("Data is run-length-coded");
  const Layout layout = static_cast<Layout>(found);
  const LayoutInfo& info = kLayouts[found];

  // The header is untrusted: the size must be sane and the file must hold
  // every line before anything is allocated.
  const int kind = options ? options->depthCode : -1;
  const bool keepAlpha = options && options->alphaRequest;
  const bool tenAsEight = layout == k10Words && kind == kDepth8;
  if (!imgread::SaneSize(w, height, kind, info.nativeDepth)) return fail("Unsupported image size");
  const int64_t lineBytes = LineBytes(layout, w);
  const int64_t lineStep = lineBytes + eolPad;
  const int64_t offset = o.U32(h + 808);
  // The last line needs no padding after it. 1920 by 1080 in 10-bit words from offset 2048,
  // without padding, needs 2048 + 1080 * 7680 = 8296448 bytes.
  if (fseeko(s.file, 0, SEEK_END) != 0 || ftello(s.file) < offset + (height - 1) * lineStep + lineBytes)
    return fail("ReadPacked() failed to read line");

  // Held by unique_ptr until release(), so a failed line read below also frees the half-filled
  // buffer.
  std::unique_ptr<ImgBuffer> b(tenAsEight ? NewImgBuffer(int(w), int(height), kDepth8, kDepth16)
                                          : NewImgBuffer(int(w), int(height), kind, info.nativeDepth));
  b->AllocAlpha(!info.alpha ? kAlphaRemoved : keepAlpha ? kAlphaPlane : kAlphaNone);
  s.raw.resize(static_cast<size_t>(lineBytes));
  s.alpha.resize(static_cast<size_t>(w));
  s.row8.resize(3 * static_cast<size_t>(w));
  s.row16.resize(4 * static_cast<size_t>(w));
  s.rowF.resize(3 * static_cast<size_t>(w));
  const bool rows8 = layout == k8RGB || layout == k8RGBA || tenAsEight;
  const bool rowsF = layout == kFloatRGB || layout == kFloatRGBA;
  const int iw = static_cast<int>(w);
  for (int64_t j = 0; j < height; ++j) {
    // A line that cannot be read whole (a file that shrank under us) is an
    // error, never a row of stale bytes.
    if (fseeko(s.file, offset + j * lineStep, SEEK_SET) != 0 ||
        std::fread(s.raw.data(), 1, s.raw.size(), s.file) != s.raw.size())
      return fail("ReadPacked() failed to read line");
    ConvertLine(s, layout, o, isSigned, !tenAsEight, iw);
    const int y = static_cast<int>(bottomUp ? height - 1 - j : j);
    if (rows8)
      b->PutRow8(0, y, iw, s.row8.data());
    else if (rowsF)
      b->PutRowFloat(0, y, iw, s.rowF.data());
    else
      b->PutRow16(0, y, iw, s.row16.data());
    if (info.alpha && keepAlpha) b->PutAlphaRow(0, y, iw, s.alpha.data());
  }
  const double range = options ? options->exposureStops : 0;
  // The white level is 2 to the power range / 2, so a range of 2 gives 2 and a range of 4 gives 4.
  // Integer layouts ignore the range.
  if (rowsF && range != 0)
    b->SetWhiteLevel(static_cast<float>(std::exp(range * 0.5 * std::log(2.0))));
  return b.release();
}

ImgBuffer* ReadDPXFile(const char* path, const ReadOptions* options) {
  const char* error = nullptr;
  ImgBuffer* b = ReadDPXPacked(path, options, &error);
  if (!b && error) imgread::ReportReadFailure(kDPXReaderCaption, error);
  return b;
}

// ---------------------------------------------------------------------------
// DPXMovieOutput

namespace {

// Row i of kWritten belongs to enumerator i of the enum below. Lines are written without padding,
// so one is exactly width * bytesPerPixel bytes.
struct WrittenLayout {
  int descriptor, bits, packing;
  uint32_t refHigh;
  const char* description;
  int bytesPerPixel;
};
enum { kWFloatA, kWFloat, kW16A, kW16, kW8A, kW10 };
constexpr WrittenLayout kWritten[] = {
    {51, 32, 0, 65535, "32b F RGBA", 16}, {50, 32, 0, 65535, "32b F RGB", 12},
    {51, 16, 0, 65535, "16b RGBA", 8},    {50, 16, 0, 65535, "16b RGB", 6},
    {51, 8, 0, 255, "8b RGBA", 4},        {50, 10, 1, 1023, "10b RGB", 4},
};

// size must be at least 1. Longer text is cut to leave room for the NUL, and the bytes after it
// keep their 0xFF fill.
void PutText(uint8_t* p, size_t size, const char* text) {
  size_t n = std::strlen(text);
  if (n > size - 1) n = size - 1;
  std::memcpy(p, text, n);
  p[n] = 0;
}

// The 2048 header bytes: 0xFF everywhere but the fields written.
void MakeHeader(uint8_t* h, const Order& o, int w, int height, const char* path, const WrittenLayout& l,
                const char* description, float pixelAspect) {
  std::memset(h, 0xFF, kHeaderBytes);
  std::memcpy(h, o.big ? "SDPX" : "XPDS", 4);
  o.Put32(h + 4, kHeaderBytes);
  PutText(h + 8, 5, "V1.0");
  // The whole file size in 32 bits; callers must have passed SizeFits, or the cast would cut it.
  o.Put32(h + 16, static_cast<uint32_t>(kHeaderBytes + int64_t(w) * height * l.bytesPerPixel));
  o.Put32(h + 20, 1);
  o.Put32(h + 24, 1664);
  o.Put32(h + 28, 384);
  o.Put32(h + 32, 0);
  // The first 99 characters, NUL-padded to 99 bytes; byte 135 stays 0xFF.
  const size_t nameLen = strnlen(path, 99);
  std::memset(h + 36, 0, 99);
  std::memcpy(h + 36, path, nameLen);
  std::time_t now = std::time(nullptr);
  std::tm utc;
  gmtime_r(&now, &utc);
  char date[32];
  std::strftime(date, sizeof date, "%Y:%m:%d:%H:%M:%S:GMT", &utc);
  // The date text is 23 characters, so with its NUL it fills the 24 bytes exactly.
  PutText(h + 136, 24, date);
  PutText(h + 160, 100, kProductName);
  o.Put32(h + 660, 0xFFFFFFFFu);
  o.Put16(h + 768, 0);
  o.Put16(h + 770, 1);
  o.Put32(h + 772, static_cast<uint32_t>(w));
  o.Put32(h + 776, static_cast<uint32_t>(height));
  o.Put32(h + 780, 0);
  o.Put32(h + 784, 0);
  o.PutF32(h + 788, 0.0f);
  o.Put32(h + 792, l.refHigh);
  o.PutF32(h + 796, 2.047f);
  h[800] = static_cast<uint8_t>(l.descriptor);
  h[801] = 3;
  h[802] = 1;
  h[803] = static_cast<uint8_t>(l.bits);
  o.Put16(h + 804, static_cast<uint16_t>(l.packing));
  o.Put16(h + 806, 0);
  o.Put32(h + 808, kHeaderBytes);
  o.Put32(h + 812, 0);
  o.Put32(h + 816, 0);
  PutText(h + 820, 32, description);
  std::memcpy(h + 1432, path, nameLen);
  // nameLen is at most 99, so the NUL lands no later than byte 1531, just before the date.
  h[1432 + nameLen] = 0;
  PutText(h + 1532, 24, date);
  PutText(h + 1556, 32, kProductName);
  PutText(h + 1588, 32, kVersionFull);
  // The aspect is stored as a fraction over 1000, rounded to the nearest thousandth: 1.5 becomes
  // 1500 / 1000.
  o.Put32(h + 1628, static_cast<uint32_t>(std::lround(pixelAspect * 1000.0)));
  o.Put32(h + 1632, 1000);
}

// The header as the five blocks of the format.
bool WriteHeader(std::FILE* f, const uint8_t* h) {
  static const int kBlockSizes[5] = {768, 640, 256, 256, 128};
  for (int n : kBlockSizes) {
    if (std::fwrite(h, 1, n, f) != static_cast<size_t>(n)) return false;
    h += n;
  }
  return true;
}

// Keeps header plus pixels within the header's 32-bit size field. 16384 by 16384 at 16 bytes a
// pixel is already 2^32, so it is refused.
bool SizeFits(int w, int h, int bytesPerPixel) {
  return w > 0 && h > 0 && int64_t(w) * h * bytesPerPixel <= 0xFFFFFFFFll - kHeaderBytes;
}

}  // namespace

DPXMovieOutput::DPXMovieOutput() : squish(DPXSquishDefault) {}

// Stricter than AcceptsChannels: this takes colour alone, while that one refuses only alpha
// without colour.
int DPXMovieOutput::AcceptsJob(const SaveSeqJob* job) {
  return job->rgb != 0 && job->alpha == 0 && job->depth == 0;
}

int DPXMovieOutput::AcceptsChannels(const SaveSeqJob* job) { return job->alpha == 0 || job->rgb != 0; }

// Null or unparsable settings keep the remembered value, "none" means 0, and a scanned number is
// returned as it stands: with the pattern "dpx: %d", "dpx: 1" gives 1.
int ParseFlagSetting(const char* settings, const char* pattern, int remembered) {
  if (!settings) return remembered;
  if (std::strcmp(settings, "none") == 0) return 0;
  int n = 0;
  return CScan(settings, pattern, &n) == 1 ? n : remembered;
}

// pattern must hold exactly one %d, as it both scans and prints the settings text. *flag is set
// from the settings first, so without an owner window, or on Cancel, it keeps that value while the
// settings text and *remembered stay unchanged.
void AskFlagSetting(HWND owner, Str* settings, const char* pattern, const char* question,
                    const char* caption, int* remembered, int32_t* flag) {
  *flag = ParseFlagSetting(settings ? settings->Text() : nullptr, pattern, *remembered);
  if (!owner) return;
  Str text(question);
  text.Append(*flag ? "(yes)" : "(no)");
  int answer = MessageBox(owner, text, caption, MB_YESNOCANCEL);
  if (answer == IDCANCEL) return;
  *flag = answer == IDYES ? 1 : 0;
  if (settings) settings->Printf(pattern, static_cast<int>(*flag));
  *remembered = *flag;
}

// Returns 0 when the output path is refused; the other fields have changed by then.
int DPXMovieOutput::Configure(const SaveSeqJob* job) {
  width = job->width;
  height = job->height;
  pixelAspect = static_cast<float>(job->pixelAspect);
  alphaFlag = job->alpha != 0;
  squish = ParseFlagSetting(job->compression, "dpx: %d", DPXSquishDefault);
  return SetOutputPath(job->outputPath) ? 1 : 0;
}

// The size comes from the buffer and the path from the caller; alpha, squish and pixel aspect come
// from Configure. The file is little-endian, unlike those of WriteFrame.
int DPXMovieOutput::WriteStill(const char* path, ImgBuffer* buffer) {
  if (!path || !buffer) return 0;
  const int w = buffer->Wid(), h = buffer->Hei();
  bool isFloat = buffer->FloatKind() != 0;
  bool is16 = !isFloat && buffer->Is16Bit();
  // With alpha the flag is ignored, since no 10-bit layout in kWritten carries alpha.
  if (squish && !alphaFlag) isFloat = is16 = false;  // squished: always 10-bit words
  const int which = isFloat ? (alphaFlag ? kWFloatA : kWFloat)
                    : is16  ? (alphaFlag ? kW16A : kW16)
                    : alphaFlag ? kW8A
                                : kW10;
  const WrittenLayout& l = kWritten[which];
  if (!SizeFits(w, h, l.bytesPerPixel)) return 0;
  std::FILE* f = OpenReplacing(path);
  if (!f) return 0;
  const Order o{false};
  std::vector<uint8_t> header(kHeaderBytes);
  MakeHeader(header.data(), o, w, h, path, l, l.description, pixelAspect);
  bool ok = WriteHeader(f, header.data());
  std::vector<uint8_t> line(static_cast<size_t>(w) * l.bytesPerPixel), a(w), row8(3 * size_t(w));
  std::vector<uint16_t> row16(4 * size_t(w));
  std::vector<float> rowF(3 * size_t(w));
  for (int y = 0; y < h && ok; ++y) {
    uint8_t* p = line.data();
    if (alphaFlag) buffer->GetAlphaRow(0, y, w, a.data());
    switch (which) {
      case kWFloatA:
      case kWFloat: {
        buffer->GetRowFloat(0, y, w, rowF.data());
        for (int x = 0; x < w; ++x) {
          for (int k = 0; k < 3; ++k, p += 4) o.PutF32(p, rowF[3 * x + k]);
          if (which == kWFloatA) o.PutF32(p, a[x] / 255.0f), p += 4;
        }
        break;
      }
      case kW16A:
      case kW16:
        buffer->GetRow16(0, y, w, row16.data());
        for (int x = 0; x < w; ++x) {
          for (int k = 0; k < 3; ++k, p += 2) o.Put16(p, row16[4 * x + k]);
          // Times 257 maps 8 bits onto 16 exactly: 255 gives 65535 and 128 gives 32896.
          if (which == kW16A) o.Put16(p, static_cast<uint16_t>(a[x] * 257)), p += 2;
        }
        break;
      case kW8A:
        // Bytes R, G, B, A in file order, the order every reader takes.
        buffer->GetRow8(0, y, w, row8.data());
        for (int x = 0; x < w; ++x, p += 4) {
          p[0] = row8[3 * x + 2];
          p[1] = row8[3 * x + 1];
          p[2] = row8[3 * x + 0];
          p[3] = a[x];
        }
        break;
      default:
        // The upper ten bits of each 16-bit sample are kept, so 65535 gives 1023, and placed where
        // ConvertLine looks for them.
        buffer->GetRow16(0, y, w, row16.data());
        for (int x = 0; x < w; ++x, p += 4)
          o.Put32(p, uint32_t(row16[4 * x] >> 6) << 22 | uint32_t(row16[4 * x + 1] >> 6) << 12 |
                         uint32_t(row16[4 * x + 2] >> 6) << 2);
        break;
    }
    ok = std::fwrite(line.data(), 1, line.size(), f) == line.size();
  }
  // The write result goes in and the closing result comes out, so a failure at either stage makes
  // the call return 0.
  ok = CloseReplacing(f, ok);
  return ok ? 1 : 0;
}

// pixels holds four bytes a pixel, red, green, blue and one that is ignored, in the size set by
// Configure. The output is big-endian 10-bit words whatever the squish and alpha flags say.
int DPXMovieOutput::WriteFrame(const uint8_t* pixels, int) {
  char path[kPathChars];
  const WrittenLayout& l = kWritten[kW10];
  if (!pixels || !SizeFits(width, height, 4) || !ReplaceExtension(path, sizeof path, outputPath, "dpx"))
    return 0;
  std::FILE* f = OpenReplacing(path);
  if (!f) return 0;
  const Order o{true};
  std::vector<uint8_t> header(kHeaderBytes);
  MakeHeader(header.data(), o, width, height, outputPath, l, "8b RGB(A)", pixelAspect);
  bool ok = WriteHeader(f, header.data());
  std::vector<uint8_t> line(4 * static_cast<size_t>(width));
  // Widens 8 bits to 10 by repeating the top two: 255 gives 1020 | 3 = 1023, and 128 gives 514.
  auto ten = [](uint32_t c) { return (c << 2) | (c >> 6); };
  for (int i = 0; i < height && ok; ++i) {
    // The given rows run bottom-up; the file starts with the top row.
    const uint8_t* src = pixels + 4 * static_cast<size_t>(width) * (height - 1 - i);
    for (int x = 0; x < width; ++x)
      o.Put32(&line[4 * x], ten(src[4 * x]) << 22 | ten(src[4 * x + 1]) << 12 | ten(src[4 * x + 2]) << 2);
    ok = std::fwrite(line.data(), 1, line.size(), f) == line.size();
  }
  ok = CloseReplacing(f, ok);
  // Must follow MakeHeader, which stores outputPath in the file. It runs even after a failed
  // write, so the next frame still gets its own number; the early returns above do not advance it.
  AdvanceFrameNumber(outputPath, sizeof outputPath);
  return ok ? 1 : 0;
}

// Each frame's file is closed by the call that wrote it, so nothing is pending here.
int DPXMovieOutput::Finish() { return 1; }

// The pattern must match the one in Configure, which parses the text stored here. A yes or no also
// becomes the default for later outputs.
void DPXMovieOutput::EditSettings(HWND owner, Str* settings) {
  AskFlagSetting(owner, settings, "dpx: %d", "Write squished 10-bit DPX files? ", kDPXWriterCaption,
                 &DPXSquishDefault, &squish);
}

int DPXMovieOutput::HasSettings() { return 1; }
int DPXMovieOutput::IsSequence() { return 1; }
int DPXMovieOutput::SupportsAlpha() { return 1; }
const char* DPXMovieOutput::DefaultExtension() { return "dpx"; }
