/*
 * Stores half-float pixels and converts them row by row to and from 8-bit, 16-bit and float
 * samples. Integer rows are multiplied by the white level on the way out and divided by it on the
 * way in; float rows are not scaled. For 8-bit output the scaling sits ready in a byte table,
 * which SetWhiteLevel swaps together with whiteLevel. A buffer may borrow its pixel block until
 * OwnPixels copies it, and Clone relies on that step to separate the copy from its source.
 */
#include "image/halfbuf.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "core/base/alloc.h"
#include "image/halfconv.h"
#include "image/placeholder.h"
#include "image/rowconv_pvt.h"
#include "image/spareblock.h"

namespace {

constexpr int kPiece = 96;  // floats converted per step on the stack

uint8_t* NewTable(float w) {
  uint8_t* t = new uint8_t[65536];
  BuildHalfLut(t, w);
  return t;
}

// A buffer's table for W: the shared one at exactly 1, else its own. The
// old table is freed unless it is the shared one.
uint8_t* ReplaceTable(uint8_t* old, float w) {
  const uint8_t* shared = DefaultHalfLut();
  // The shared table is recognised by its address alone; any other table belongs to a single
  // buffer.
  if (old != shared) delete[] old;
  if (!(w == 1.0f)) return NewTable(w);
  return const_cast<uint8_t*>(shared);
}

void FreeTable(uint8_t* table) {
  if (table != DefaultHalfLut()) delete[] table;
}

// k x f(h) as a 16-bit sample; not-a-number gives 0.
inline uint16_t HalfTo16(uint16_t h, float k) { return imgconv::To16(k * HalfToFloat(h)); }

void HalvesToFloats(const uint16_t* src, float* dst, int n) { HalfToFloatRow(src, dst, n); }

uint16_t* CopyHalfBlock(const uint16_t* src, size_t halves) {
  size_t bytes = halves * 2;
  // malloc may answer null for 0 bytes, so an empty block asks for one.
  uint16_t* copy = static_cast<uint16_t*>(RetryMalloc(bytes ? bytes : 1));
  std::memcpy(copy, src, bytes);
  return copy;
}

}  // namespace

void BuildHalfLut(uint8_t* table, float w) {
  const float k = 255.0f * w;
  // The index is the raw bit pattern of a half, so a look-up needs no range check. At w = 1, entry
  // 0x3800 (0.5) gets 127.5, rounded to 128, and 0x3C00 (1.0) gets 255. The counter is wider than
  // 16 bits because a uint16_t could never reach 65536.
  for (uint32_t h = 0; h < 65536; ++h) table[h] = imgconv::To8(k * HalfToFloat(static_cast<uint16_t>(h)));
}

const uint8_t* DefaultHalfLut() {
  // Built on first use; start-up calls this before any worker exists.
  static const uint8_t* const table = NewTable(1.0f);
  return table;
}

// ---------------------------------------------------------------------------
// GenericHalf

GenericHalf::GenericHalf(int w, int h, uint16_t* pix, int owned, float level)
    : FloatingPointImageBuffer<Imath::half>(w, h, 3 * w, reinterpret_cast<Imath::half*>(pix), owned,
                                            level),
      byteTable(const_cast<uint8_t*>(DefaultHalfLut())) {
  // The member starts on the shared table, so ReplaceTable finds a valid old one here and frees
  // nothing.
  SetWhiteLevel(level);
}

GenericHalf::~GenericHalf() { FreeTable(byteTable); }

int GenericHalf::GetLayout(ImgLayout* layout, void** pix, uint8_t** alphaPlane) {
  if (layout) {
    *layout = {kDepthHalf, 2, 3, width, height, stride * 2, alpha ? 1 : 0, alpha ? width : 0};
  }
  if (pix) *pix = pixels;
  if (alphaPlane) *alphaPlane = alpha;
  return 1;
}

void GenericHalf::OwnPixels() {
  if (!ownsPixels && pixels) {
    pixels = reinterpret_cast<Imath::half*>(CopyHalfBlock(Row(0), BlockSamples()));
    ownsPixels = 1;
  }
  OwnAlpha();
}

ImgBuffer* GenericHalf::Clone() {
  // The clone first borrows this buffer's pixels and alpha plane; OwnPixels must run before it is
  // handed out, or it would depend on this buffer staying alive.
  GenericHalf* clone = new GenericHalf(width, height, Row(0), 0, whiteLevel);
  clone->AttachAlpha(alpha, 0);
  clone->OwnPixels();
  clone->SetSourceDepth(GetSourceDepth());
  clone->frame = frame;
  clone->MetaCopyFrom(this);
  return clone;
}

// The vector forms need both AVX2 and the half conversion instructions.
static bool WideHalfRows() { return imgconv::UseAvx2Rows() && HalfUsesF16C(); }

void GenericHalf::GetRow8(int x, int y, int n, uint8_t* row) {
  const uint16_t* p = Row(y) + 3 * x;
  // The byte table holds To8((255 x level) x f(h)).
  if (WideHalfRows()) return imgconv::avx2::HalfRgbToBgr8(p, row, n, 255.0f * whiteLevel);
  // Pixels are stored R, G, B but 8-bit rows run B, G, R, hence the reversed indices.
  for (int i = 0; i < n; ++i, p += 3, row += 3) {
    row[0] = byteTable[p[2]];
    row[1] = byteTable[p[1]];
    row[2] = byteTable[p[0]];
  }
}
void GenericHalf::PutRow8(int x, int y, int n, const uint8_t* row) {
  if (n <= 0) return;
  // The inverse of GetRow8's factor: at white level 2 the byte 255 is stored as about 0.5, and 0.5
  // x 510 reads back as 255.
  const float s = 1.0f / (whiteLevel * 255.0f);
  Bgr8ToHalfRow(row, Row(y) + 3 * x, n, s);
}
void GenericHalf::GetRow16(int x, int y, int n, uint16_t* row) {
  const float k = whiteLevel * 65535.0f;
  const uint16_t* p = Row(y) + 3 * x;
  if (WideHalfRows()) return imgconv::avx2::HalfRgbToRgbx16(p, row, n, k);
  // A pixel takes four samples in a 16-bit row; this loop leaves the fourth untouched.
  for (int i = 0; i < n; ++i, p += 3, row += 4) {
    row[0] = HalfTo16(p[0], k);
    row[1] = HalfTo16(p[1], k);
    row[2] = HalfTo16(p[2], k);
  }
}
void GenericHalf::PutRow16(int x, int y, int n, const uint16_t* row) {
  if (n <= 0) return;
  const float s = 1.0f / (whiteLevel * 65535.0f);
  Rgb16ToHalfRow(row, Row(y) + 3 * x, n, s);
}
void GenericHalf::GetRowFloat(int x, int y, int n, float* row) {
  if (n > 0) HalvesToFloats(Row(y) + 3 * x, row, 3 * n);
}
void GenericHalf::PutRowFloat(int x, int y, int n, const float* row) {
  if (n > 0) FloatToHalfRow(row, Row(y) + 3 * x, 3 * n);
}
void GenericHalf::GetRowHalf(int x, int y, int n, uint16_t* row) {
  // A plain copy of 3 x 2 bytes per pixel keeps the bit patterns. The test on n matters because a
  // negative one would turn into a huge size_t.
  if (n > 0) std::memcpy(row, Row(y) + 3 * x, 6 * static_cast<size_t>(n));
}
void GenericHalf::PutRowHalf(int x, int y, int n, const uint16_t* row) {
  if (n > 0) std::memcpy(Row(y) + 3 * x, row, 6 * static_cast<size_t>(n));
}
int GenericHalf::GetChannel(int channel, double x, double y) {
  if (static_cast<unsigned>(channel) >= 3) throw std::logic_error("channelIndex(): invalid parameter");
  // x and y are cut to whole pixels: x = 10.7 with channel 1 reads sample 3 x 10 + 1 = 31 of the
  // row.
  return byteTable[Row(static_cast<int>(y))[3 * static_cast<int>(x) + channel]];
}
float GenericHalf::GetWhiteLevel() { return whiteLevel; }
void GenericHalf::SetWhiteLevel(float level) {
  // Stored pixels stay as they are; only their integer reading changes. Both fields must change
  // together, since GetRow8 uses whiteLevel on the vector path and the table on the other.
  whiteLevel = level;
  byteTable = ReplaceTable(byteTable, level);
}
// Counts the samples without row padding: a width of 5 gives 30 bytes per row, though the stride
// of 16 halves takes 32.
int GenericHalf::GetPixelBytes() { return width * height * 6; }
int GenericHalf::FloatKind() { return 1; }
bool GenericHalf::Is16Bit() { return false; }
int GenericHalf::GetGrayRowFloat(int x, int y, int n, float* row) {
  const uint16_t* p = Row(y) + 3 * x;
  for (int i = 0; i < n; ++i, p += 3) {
    float g = HalfToFloat(p[1]);
    // Green counts twice: R = 1, G = 0.5, B = 0 gives (1 + 1 + 0) x 0.25 = 0.5. The white level
    // plays no part.
    row[i] = (((g + g) + HalfToFloat(p[0])) + HalfToFloat(p[2])) * 0.25f;
  }
  return 1;
}

// ---------------------------------------------------------------------------
// MonoHalf

MonoHalf::MonoHalf(int w, int h, uint16_t* pix, int owned, float level)
    : ImgBuffer(w, h), stride(RoundedStride(w)), byteTable(const_cast<uint8_t*>(DefaultHalfLut())) {
  SetWhiteLevel(level);
  if (pix) {
    pixels = pix;
    ownsPixels = owned;
  } else {
    // A negative height counts as 0, as the cast would make it huge. At 5 x 2 the stride is 8 and
    // the block 8 x 2 x 2 = 32 bytes.
    size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(h > 0 ? h : 0) * 2;
    pixels = static_cast<uint16_t*>(TakeOrAllocBlock(HalfBlockCache, bytes));
  }
}

MonoHalf::~MonoHalf() {
  // An owned block goes back for reuse, including one handed in at construction, so that one must
  // be of a kind HalfBlockCache can take.
  if (ownsPixels && pixels) HalfBlockCache.Give(pixels);
  FreeTable(byteTable);
}

int MonoHalf::GetLayout(ImgLayout* layout, void** pix, uint8_t** alphaPlane) {
  if (layout) {
    *layout = {kDepthHalf, 2, 1, width, height, stride * 2, alpha ? 1 : 0, alpha ? width : 0};
  }
  if (pix) *pix = pixels;
  if (alphaPlane) *alphaPlane = alpha;
  return 1;
}

void MonoHalf::OwnPixels() {
  if (!ownsPixels && pixels) {
    pixels = CopyHalfBlock(pixels, static_cast<size_t>(stride) * height);
    ownsPixels = 1;
  }
  OwnAlpha();
}

ImgBuffer* MonoHalf::Clone() {
  MonoHalf* clone = new MonoHalf(width, height, pixels, 0, whiteLevel);
  clone->AttachAlpha(alpha, 0);
  clone->OwnPixels();
  clone->SetSourceDepth(GetSourceDepth());
  clone->frame = frame;
  clone->MetaCopyFrom(this);
  return clone;
}

void MonoHalf::GetRow8(int x, int y, int n, uint8_t* row) {
  const uint16_t* p = Row(y) + x;
  for (int i = 0; i < n; ++i, row += 3) row[0] = row[1] = row[2] = byteTable[p[i]];
}
void MonoHalf::PutRow8(int x, int y, int n, const uint8_t* row) {
  if (n <= 0) return;
  const float s = 1.0f / (whiteLevel * 255.0f);
  float piece[kPiece];
  uint16_t* d = Row(y) + x;
  // Converts at most kPiece samples per turn so the floats fit the stack buffer: 200 pixels go as
  // 96, 96 and 8. Only the middle sample of each triple is read; GetRow8 writes all three alike,
  // so a gray row put back loses nothing by that.
  for (int done = 0; done < n;) {
    int m = n - done < kPiece ? n - done : kPiece;
    for (int i = 0; i < m; ++i) piece[i] = row[3 * (done + i) + 1] * s;
    FloatToHalfRow(piece, d + done, m);
    done += m;
  }
}
void MonoHalf::GetRow16(int x, int y, int n, uint16_t* row) {
  const float k = whiteLevel * 65535.0f;
  const uint16_t* p = Row(y) + x;
  for (int i = 0; i < n; ++i, row += 4) row[0] = row[1] = row[2] = HalfTo16(p[i], k);
}
void MonoHalf::PutRow16(int x, int y, int n, const uint16_t* row) {
  if (n <= 0) return;
  const float s = 1.0f / (whiteLevel * 65535.0f);
  float piece[kPiece];
  uint16_t* d = Row(y) + x;
  for (int done = 0; done < n;) {
    int m = n - done < kPiece ? n - done : kPiece;
    for (int i = 0; i < m; ++i) piece[i] = row[4 * (done + i) + 1] * s;
    FloatToHalfRow(piece, d + done, m);
    done += m;
  }
}
void MonoHalf::GetRowFloat(int x, int y, int n, float* row) {
  const uint16_t* p = Row(y) + x;
  for (int i = 0; i < n; ++i, row += 3) row[0] = row[1] = row[2] = HalfToFloat(p[i]);
}
void MonoHalf::PutRowFloat(int x, int y, int n, const float* row) {
  if (n <= 0) return;
  float piece[kPiece];
  uint16_t* d = Row(y) + x;
  for (int done = 0; done < n;) {
    int m = n - done < kPiece ? n - done : kPiece;
    for (int i = 0; i < m; ++i) piece[i] = row[3 * (done + i) + 1];
    FloatToHalfRow(piece, d + done, m);
    done += m;
  }
}
float MonoHalf::GetWhiteLevel() { return whiteLevel; }
void MonoHalf::SetWhiteLevel(float level) {
  whiteLevel = level;
  byteTable = ReplaceTable(byteTable, level);
}
// Unlike in GenericHalf, the row padding is included: a width of 5 counts 8 halves, 16 bytes, per
// row.
int MonoHalf::GetPixelBytes() { return stride * height * 2; }
int MonoHalf::FloatKind() { return 1; }
bool MonoHalf::Is16Bit() { return false; }
int MonoHalf::IsMono() { return 1; }
int MonoHalf::GetGrayRow8(int x, int y, int n, uint8_t* row) {
  const uint16_t* p = Row(y) + x;
  for (int i = 0; i < n; ++i) row[i] = byteTable[p[i]];
  return 1;
}
int MonoHalf::PutGrayRow8(int x, int y, int n, const uint8_t* row) {
  const float s = 1.0f / (whiteLevel * 255.0f);
  float piece[kPiece];
  uint16_t* d = Row(y) + x;
  // With n of 0 or less the loop does not run and the answer is still 1.
  for (int done = 0; done < n;) {
    int m = n - done < kPiece ? n - done : kPiece;
    for (int i = 0; i < m; ++i) piece[i] = row[done + i] * s;
    FloatToHalfRow(piece, d + done, m);
    done += m;
  }
  return 1;
}
int MonoHalf::GetGrayRow16(int x, int y, int n, uint16_t* row) {
  const float k = whiteLevel * 65535.0f;
  const uint16_t* p = Row(y) + x;
  for (int i = 0; i < n; ++i) row[i] = HalfTo16(p[i], k);
  return 1;
}
int MonoHalf::PutGrayRow16(int x, int y, int n, const uint16_t* row) {
  const float s = 1.0f / (whiteLevel * 65535.0f);
  float piece[kPiece];
  uint16_t* d = Row(y) + x;
  for (int done = 0; done < n;) {
    int m = n - done < kPiece ? n - done : kPiece;
    for (int i = 0; i < m; ++i) piece[i] = row[done + i] * s;
    FloatToHalfRow(piece, d + done, m);
    done += m;
  }
  return 1;
}
int MonoHalf::GetGrayRowFloat(int x, int y, int n, float* row) {
  if (n > 0) HalvesToFloats(Row(y) + x, row, n);
  return 1;
}
int MonoHalf::PutGrayRowFloat(int x, int y, int n, const float* row) {
  if (n > 0) FloatToHalfRow(row, Row(y) + x, n);
  return 1;
}

// ---------------------------------------------------------------------------
// Factories

ImgBuffer* NewGenericHalf(int w, int h, uint16_t* pix, int owned, float level) {
  GenericHalf* b = new GenericHalf(w, h, pix, owned, level);
  // The constructor cannot return a failure, so the block is tested afterwards. Deleting the
  // buffer also frees a table made for a level other than 1.
  if (b->HasPixels()) return b;
  delete b;
  return NewEmptyImgBuffer(w, h);
}

ImgBuffer* NewMonoHalf(int w, int h, uint16_t* pix, int owned, float level) {
  MonoHalf* b = new MonoHalf(w, h, pix, owned, level);
  if (b->HasPixels()) return b;
  delete b;
  return NewEmptyImgBuffer(w, h);
}
