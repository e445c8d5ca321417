// The start window's pictures: the slide show of the built-in photographs or
// the user's own JPEG files ("Custom Splash" beside the bundle and in the
// user folder), each kept whole and halved, and the cross-fade frames
// between two of them, mixed on the thread pool.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/parallel.h"

// Leaves new elements uninitialised: a cross-fade frame is written whole,
// and clearing 33 MB first would cost as much as the mixing.
template <class T>
struct UninitAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UninitAllocator<U>;
  };
  UninitAllocator() = default;
  template <class U>
  UninitAllocator(const UninitAllocator<U>&) {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }
};

// A picture laid out as a BMP file in memory: the 54-byte header, then the
// rows bottom row first, blue-green-red (24 bits, rows padded to 4 bytes) or
// four bytes a pixel (32 bits).
struct SplashBitmap {
  std::vector<uint8_t, UninitAllocator<uint8_t>> bytes;

  bool Empty() const { return bytes.size() < 54; }
  int Width() const;
  int Height() const;
  int Bits() const;
  int RowBytes() const;
  uint8_t* Pixels() { return bytes.data() + 54; }
  const uint8_t* Pixels() const { return bytes.data() + 54; }
};

constexpr int kBuiltInSplashCount = 5;
constexpr int kBuiltInSplashWidth = 3840, kBuiltInSplashHeight = 2160;
constexpr int kSplashLogoWidth = 500, kSplashLogoHeight = 135;

// Cleared, unless `clear` is false (for a picture written whole).
SplashBitmap NewSplashBitmap(int width, int height, int bits, bool clear = true);
// The 2 x 2 block averages of a bitmap of even width and height (32 bits:
// alpha 255).
SplashBitmap HalveSplashBitmap(const SplashBitmap& in);

// Rows of a cross-fade frame: out = (p0 (255 - a) + p1 a) >> 8 for every
// channel, alpha 255, red first when glOrder is set.
class SplashMixTask : public ParallelTask {
public:
  ~SplashMixTask() override = default;
  void Run(int first, int count, int threadIndex) override;

  uint8_t* out = nullptr;
  int outStride = 0;
  const uint8_t* p0 = nullptr;
  const uint8_t* p1 = nullptr;
  int inStride = 0;
  int width = 0;
  int w0 = 255, w1 = 0;
  bool glOrder = false;
};

// The cross-fade frame of b0 (24 bits, height a multiple of 4) into b1 (its
// size) at weight a (0..255), as a 32-bit bitmap; empty when they do not
// fit. Rows are mixed on the pool in chunks of max(20, height / 2N) rows
// (on the caller without one).
SplashBitmap MixSplashBitmaps(ParallelPool* pool, const SplashBitmap& b0, const SplashBitmap& b1, int a,
                              bool glOrder);

// The custom pictures' order: by file name without its folder and without an
// extension that is not all digits, ASCII letters as capitals, bytes as
// signed values (so bytes above 127 come first).
bool SplashPathLess(const std::string& a, const std::string& b);

struct SplashImageSet {
  int count = kBuiltInSplashCount;
  bool custom = false;
  std::vector<std::string> paths;  // the custom pictures, in order
  std::vector<SplashBitmap> full, half;
};

// The ".jpg" files of appFolder/Custom Splash and userFolder/Custom Splash
// (the latter made when missing), sorted; names starting with a full stop
// are left out. Fills the set's tables, empty.
void GatherSplashImages(SplashImageSet* set, const std::string& appFolder, const std::string& userFolder);

enum SplashLoadResult {
  kSplashLoaded,
  kSplashDropped,      // a custom picture that cannot be shown: left out
  kSplashDroppedSize,  // a custom picture of another size than picture 0: left out
};
// Loads picture i into both tables. A custom file that cannot be opened or is
// empty gives the built-in picture of its position (0 past the fifth); one
// that does not decode to three components of a showable size (even width,
// height a multiple of 8) or differs in size from picture 0 is taken out of
// the set, which then holds count - 1 pictures (the built-in ones when none
// is left).
SplashLoadResult LoadSplashImage(SplashImageSet* set, int i);

// Built-in picture i (0..4) at full size, and the logo (32 bits, twice the
// size with doubleSize), drawn by the program itself.
SplashBitmap BuiltInSplash(int i);
SplashBitmap SplashLogo(bool doubleSize);
