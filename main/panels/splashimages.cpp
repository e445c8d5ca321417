// The start window's pictures: see the header.
#include "panels/splashimages.h"

#include <sys/stat.h>
#include <tmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/base/fileutil.h"
#include "core/base/userfolderenv.h"
#include "image/imgbuffer.h"
#include "image/jpeg.h"
#include "platform/kernel.h"

namespace {

// Reads four bytes, lowest first, so the result depends on neither the host's byte order nor the
// alignment of the offset.
template <class Bytes>
int32_t Read32(const Bytes& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | b[at + i];
  return static_cast<int32_t>(v);
}

template <class Bytes>
void Write32(Bytes* b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Rows of 24 bits are padded to a multiple of four bytes: 5 pixels take 15 bytes, stored as 16.
int RowBytesFor(int width, int bits) { return bits == 32 ? width * 4 : (width * 3 + 3) & ~3; }

// The part of a path the order compares: the name after the last slash or
// backslash (never a drive's "X:"), less an extension that is not all digits.
std::string SortKey(const std::string& path) {
  size_t start = path.size() > 1 && path[1] == ':' ? 2 : 0;
  const size_t slash = path.find_last_of("/\\");
  if (slash != std::string::npos && slash + 1 > start) start = slash + 1;
  std::string name = path.substr(start);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) {
    const std::string ext = name.substr(dot + 1);
    // "shot.jpg" is compared as "SHOT", while "shot.12" keeps its digits. all_of is true for an
    // empty range, so a name ending in a dot needs the separate empty test to lose it.
    if (!std::all_of(ext.begin(), ext.end(), [](char c) { return c >= '0' && c <= '9'; }) || ext.empty())
      name.resize(dot);
  }
  // Only ASCII letters are folded, so the order does not depend on the locale.
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return name;
}

void ListJpegs(const std::string& folder, std::vector<std::string>* out) {
  WIN32_FIND_DATA data;
  HANDLE h = FindFirstFile((folder + "/*.jpg").c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    // Skips hidden files, and with them "." and "..".
    if (data.cFileName[0] == '.') continue;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    out->push_back(folder + "/" + data.cFileName);
  } while (FindNextFile(h, &data));
  FindClose(h);
}

// A decoded custom picture, or empty when it is not three components of a
// size the window can show whole and halved.
SplashBitmap DecodeCustom(const char* path) {
  ImgBuffer* img = ReadJPEGFile(path, nullptr);
  if (!img) return {};
  const int w = img->Wid(), h = img->Hei();
  SplashBitmap b;
  // An even width halves without loss. A height divisible by 8 leaves the half divisible by 4,
  // which MixSplashBitmaps demands of both sizes.
  if (!img->IsMono() && !img->Is16Bit() && w >= 2 && h >= 8 && w % 2 == 0 && h % 8 == 0) {
    b = NewSplashBitmap(w, h, 24);
    for (int y = 0; y < h; ++y) img->GetRow8(0, y, w, b.Pixels() + static_cast<size_t>(h - 1 - y) * b.RowBytes());
  }
  delete img;
  return b;
}

// Removes entry i from all three lists together, so that one index keeps naming the same picture
// in each. Later pictures move down by one. It needs a custom set, since built-in pictures have no
// paths.
void DropImage(SplashImageSet* set, int i) {
  set->paths.erase(set->paths.begin() + i);
  set->full.erase(set->full.begin() + i);
  set->half.erase(set->half.begin() + i);
  set->count = static_cast<int>(set->paths.size());
  if (set->count > 0) return;
  // The last custom picture is gone: the set turns into the built-in one, with empty slots that
  // LoadSplashImage has yet to fill.
  set->custom = false;
  set->count = kBuiltInSplashCount;
  set->full.assign(kBuiltInSplashCount, SplashBitmap{});
  set->half.assign(kBuiltInSplashCount, SplashBitmap{});
}

bool SameSize(const SplashBitmap& a, const SplashBitmap& b) {
  return a.Width() == b.Width() && a.Height() == b.Height();
}

}  // namespace

int SplashBitmap::Width() const { return Empty() ? 0 : Read32(bytes, 18); }
int SplashBitmap::Height() const { return Empty() ? 0 : Read32(bytes, 22); }
int SplashBitmap::Bits() const { return Empty() ? 0 : bytes[28] | (bytes[29] << 8); }
int SplashBitmap::RowBytes() const { return RowBytesFor(Width(), Bits()); }

// Builds a BMP file image in memory: a 14-byte file header, a 40-byte info header, then the pixels
// at offset 54. The height is written positive, which means bottom-up rows.
SplashBitmap NewSplashBitmap(int width, int height, int bits, bool clear) {
  SplashBitmap b;
  const size_t size = static_cast<size_t>(RowBytesFor(width, bits)) * height + 54;
  b.bytes.resize(size);
  // Without clear only the header is zeroed here, so the caller has to write each pixel, as
  // MixSplashBitmaps does. The header fields not set below rely on these zeros.
  std::fill(b.bytes.begin(), clear ? b.bytes.end() : b.bytes.begin() + 54, 0);
  b.bytes[0] = 'B';
  b.bytes[1] = 'M';
  Write32(&b.bytes, 2, static_cast<uint32_t>(size));
  Write32(&b.bytes, 10, 54);
  Write32(&b.bytes, 14, 40);
  Write32(&b.bytes, 18, static_cast<uint32_t>(width));
  Write32(&b.bytes, 22, static_cast<uint32_t>(height));
  b.bytes[26] = 1;
  b.bytes[28] = static_cast<uint8_t>(bits);
  return b;
}

// Averages blocks of 2 by 2 pixels. An odd last column or row is dropped, so 5 by 5 gives 2 by 2;
// a side of 1 gives an empty bitmap.
SplashBitmap HalveSplashBitmap(const SplashBitmap& in) {
  const int bits = in.Bits(), w = in.Width() / 2, h = in.Height() / 2;
  if (in.Empty() || w < 1 || h < 1) return {};
  SplashBitmap out = NewSplashBitmap(w, h, bits);
  const int px = bits / 8, inRow = in.RowBytes(), outRow = out.RowBytes();
  for (int r = 0; r < h; ++r) {
    const uint8_t* a = in.Pixels() + static_cast<size_t>(2 * r) * inRow;
    const uint8_t* b = a + inRow;
    uint8_t* o = out.Pixels() + static_cast<size_t>(r) * outRow;
    for (int x = 0; x < w; ++x, o += px, a += 2 * px, b += 2 * px) {
      // The sum of four bytes is computed as int and the quarter rounded down: 10, 11, 11, 11
      // gives 10.
      for (int c = 0; c < 3; ++c) o[c] = static_cast<uint8_t>((a[c] + a[c + px] + b[c] + b[c + px]) >> 2);
      // A 32-bit result is opaque, whatever alpha the source had.
      if (px == 4) o[3] = 255;
    }
  }
  return out;
}

namespace {

// The source is blue, green, red; glOrder puts red first in the output. The arithmetic must stay
// equal to Mix16's, because the tail of a row comes from here and the rest may come from there.
// With weights summing to 255 and a shift by 8, 255 mixed with 255 gives 254.
void MixRowScalar(const uint8_t* a, const uint8_t* b, uint8_t* o, int n, int w0, int w1, bool glOrder) {
  const int red = glOrder ? 0 : 2, blue = glOrder ? 2 : 0;
  for (int x = 0; x < n; ++x, a += 3, b += 3, o += 4) {
    o[blue] = static_cast<uint8_t>((a[0] * w0 + b[0] * w1) >> 8);
    o[1] = static_cast<uint8_t>((a[1] * w0 + b[1] * w1) >> 8);
    o[red] = static_cast<uint8_t>((a[2] * w0 + b[2] * w1) >> 8);
    o[3] = 255;
  }
}

// Lets the marked functions use SSSE3 while the rest is built for the baseline CPU. They may run
// only where kHaveSsse3 is true.
#define QM_SSSE3 __attribute__((target("ssse3")))

// 16 mixed channel values of two 16-byte runs.
QM_SSSE3 inline __m128i Mix16(__m128i a, __m128i b, __m128i w0, __m128i w1) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), w0),
                                   _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), w1));
  const __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), w0),
                                   _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), w1));
  // The shift has to be a logical one: a sum can reach 65025, which uses the top bit. After it no
  // value exceeds 254, so the pack never saturates.
  return _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8));
}

// 16 pixels a step: 48 channel bytes mixed, then spread to four bytes a
// pixel with the channel order and an opaque alpha. The weights sum to 255,
// so no 16-bit sum overflows.
QM_SSSE3 int MixRowSsse3(const uint8_t* a, const uint8_t* b, uint8_t* o, int n, int w0, int w1, bool glOrder) {
  const __m128i v0w = _mm_set1_epi16(static_cast<short>(w0)), v1w = _mm_set1_epi16(static_cast<short>(w1));
  // An index of -1 makes the shuffle write zero, leaving the fourth byte free for the alpha that
  // is or-ed in.
  const __m128i spread = glOrder ? _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1)
                                 : _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  int x = 0;
  // Stops when fewer than 16 pixels remain, so no load or store passes the end of the row. With n
  // 37 it returns 32 and leaves 5 pixels to the scalar loop.
  for (; x + 16 <= n; x += 16, a += 48, b += 48, o += 64) {
    __m128i m[3];
    for (int k = 0; k < 3; ++k)
      m[k] = Mix16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 16 * k)),
                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 16 * k)), v0w, v1w);
    // Regroups the 48 bytes so that each register begins on a pixel: at bytes 0, 12, 24 and 36.
    // The shuffle uses only the low 12 bytes of each, four pixels.
    const __m128i q[4] = {m[0], _mm_alignr_epi8(m[1], m[0], 12), _mm_alignr_epi8(m[2], m[1], 8), _mm_srli_si128(m[2], 4)};
    for (int k = 0; k < 4; ++k)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16 * k), _mm_or_si128(_mm_shuffle_epi8(q[k], spread), alpha));
  }
  return x;
}

const bool kHaveSsse3 = __builtin_cpu_supports("ssse3");

}  // namespace

// Writes only the rows from first to first + count - 1 and just reads the members, so separate
// ranges can run at the same time without a lock.
void SplashMixTask::Run(int first, int count, int) {
  for (int y = first; y < first + count; ++y) {
    const uint8_t* a = p0 + static_cast<size_t>(y) * inStride;
    const uint8_t* b = p1 + static_cast<size_t>(y) * inStride;
    uint8_t* o = out + static_cast<size_t>(y) * outStride;
    const int done = kHaveSsse3 ? MixRowSsse3(a, b, o, width, w0, w1, glOrder) : 0;
    MixRowScalar(a + 3 * done, b + 3 * done, o + 4 * done, width - done, w0, w1, glOrder);
  }
}

// Crossfades two pictures: a 0 weighs b0 alone and 255 weighs b1 alone, with a limited to that
// range. Both must be 24-bit, of equal size and with a height divisible by 4; otherwise the result
// is empty.
SplashBitmap MixSplashBitmaps(ParallelPool* pool, const SplashBitmap& b0, const SplashBitmap& b1, int a,
                              bool glOrder) {
  const int w = b0.Width(), h = b0.Height();
  if (b0.Empty() || b1.Empty() || b0.Bits() != 24 || b1.Bits() != 24 || h % 4 != 0 || !SameSize(b0, b1)) return {};
  SplashBitmap out = NewSplashBitmap(w, h, 32, false);
  std::copy(b0.bytes.begin(), b0.bytes.begin() + 54, out.bytes.begin());
  // The header just copied from b0 says 24 bits, but the pixels written here take 32.
  out.bytes[28] = 32;
  SplashMixTask task;
  task.out = out.Pixels();
  task.outStride = w * 4;
  task.p0 = b0.Pixels();
  task.p1 = b1.Pixels();
  task.inStride = b0.RowBytes();
  task.width = w;
  a = std::clamp(a, 0, 255);
  task.w0 = 255 - a;
  task.w1 = a;
  task.glOrder = glOrder;
  const int threads = pool ? pool->threads : 0;
  // Aims at two chunks a thread, but no fewer than 20 rows each: 600 rows on 4 threads give 75,
  // while 80 rows would give 10 and get 20.
  if (threads > 0)
    ParallelPool::Run(pool, &task, 0, h, std::max(20, h / (2 * threads)));
  else
    task.Run(0, h, 0);
  return out;
}

bool SplashPathLess(const std::string& a, const std::string& b) {
  const std::string ka = SortKey(a), kb = SortKey(b);
  // Byte by byte with the terminating zero, the bytes signed.
  for (size_t i = 0;; ++i) {
    // Signed bytes put anything from 0x80 up below the terminating zero, so a name that goes on
    // with a non-ASCII letter sorts before the same name without it.
    const signed char ca = static_cast<signed char>(i < ka.size() ? ka[i] : 0);
    const signed char cb = static_cast<signed char>(i < kb.size() ? kb[i] : 0);
    if (ca != cb) return ca < cb;
    if (ca == 0) return false;
  }
}

// Only lists the pictures and makes an empty slot for each; LoadSplashImage decodes them one at a
// time.
void GatherSplashImages(SplashImageSet* set, const std::string& appFolder, const std::string& userFolder) {
  set->paths.clear();
  if (!appFolder.empty()) ListJpegs(appFolder + "/Custom Splash", &set->paths);
  if (!userFolder.empty()) {
    const std::string mine = userFolder + "/Custom Splash";
    MakeFolder(mine.c_str());
    ListJpegs(mine, &set->paths);
  }
  // The sort is stable, so of two files with the same key the one from the application folder
  // stays ahead of the user's.
  std::stable_sort(set->paths.begin(), set->paths.end(), SplashPathLess);
  set->custom = !set->paths.empty();
  set->count = set->custom ? static_cast<int>(set->paths.size()) : kBuiltInSplashCount;
  set->full.assign(set->count, SplashBitmap{});
  set->half.assign(set->count, SplashBitmap{});
}

// Fills both sizes of slot i or removes the picture. After a removal the index names the picture
// that followed, if there is one, and count has changed, so a caller must read both anew. An i out
// of range also returns kSplashDropped, but removes nothing.
SplashLoadResult LoadSplashImage(SplashImageSet* set, int i) {
  if (i < 0 || i >= set->count) return kSplashDropped;
  SplashBitmap full;
  if (!set->custom) {
    full = BuiltInSplash(i);
  } else {
    struct stat st;
    const char* path = set->paths[i].c_str();
    if (!StatRegularFile(path, &st) || st.st_size <= 0) {
      full = BuiltInSplash(i < kBuiltInSplashCount ? i : 0);
    } else {
      full = DecodeCustom(path);
      if (full.Empty()) {
        DropImage(set, i);
        return kSplashDropped;
      }
    }
    // Every picture takes the size of picture 0 (the first one loaded).
    const SplashBitmap& first = i == 0 ? full : set->full[0];
    // While picture 0 is not loaded there is nothing to compare with and any size passes, so
    // picture 0 should be loaded first.
    if (!first.Empty() && !SameSize(full, first)) {
      DropImage(set, i);
      return kSplashDroppedSize;
    }
  }
  // The half is made first, because the move on the next line gives away the full picture's bytes.
  set->half[i] = HalveSplashBitmap(full);
  set->full[i] = std::move(full);
  return kSplashLoaded;
}
