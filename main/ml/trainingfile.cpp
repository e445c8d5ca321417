// Writing and exploding training files.
#include "ml/trainingfile.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/base/replacing.h"
#include "core/base/userfolderenv.h"
#include "image/factory.h"
#include "image/writerchoice.h"

namespace {

// The reader's bound on both sides. It is tested before the row length, which keeps 3 * w at 3072
// or less and out of overflow.
constexpr int32_t kMaxSide = 1024;

// Shifting the bytes out makes the file little-endian whatever the machine's own order is.
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutF(uint8_t* p, float f) {
  uint32_t v;
  memcpy(&v, &f, 4);
  Put32(p, v);
}
int32_t Get32(const uint8_t* p) {
  // The bytes are widened to unsigned first, since a top byte of 128 or more shifted by 24 would
  // overflow an int.
  return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

}  // namespace

bool TrainingPatchBox(int W, int H, double x, double y, double halfW, double halfH, TrainingPatch* patch) {
  const double l = x - halfW, r = x + halfW, t = y - halfH, b = y + halfH;
  // Written as a negation so that a NaN coordinate fails too.
  if (!(l >= -1 && r <= 1 && t >= -1 && b <= 1)) return false;
  // Maps -1..1 to pixel indexes with pixel centres at whole numbers. For W = 1920, x = 0 and halfW
  // = 0.2005 the edges are 767 and 1152, a width of 386. Step 3 is the first to fit, giving 128
  // samples, and x0 is 768.
  const int left = static_cast<int>(std::nearbyint(W * (l + 1) / 2 - 0.5));
  const int width = static_cast<int>(std::nearbyint(W * (r + 1) / 2 - 0.5)) - left + 1;
  const int top = static_cast<int>(std::nearbyint(H * (t + 1) / 2 - 0.5));
  const int height = static_cast<int>(std::nearbyint(H * (b + 1) / 2 - 0.5)) - top + 1;
  if (width <= 0 || height <= 0) return false;
  int s = 1;
  while (width / s > 128 || height / s > 128) ++s;
  const int w = width / s, h = height / s;
  // Moves the first sample to the middle of its s x s block: by 1 pixel at step 3, by none at
  // steps 1 and 2.
  const int x0 = left + (s - 1) / 2, y0 = top + (s - 1) / 2;
  // The last sample of a row is s (w - 1) pixels on: it must be a pixel of
  // the frame, and may be its last one.
  if (w <= 0 || h <= 0 || x0 < 0 || y0 < 0 || x0 + s * (w - 1) >= W || y0 + s * (h - 1) >= H) return false;
  patch->x = x0;
  patch->y = y0;
  patch->w = w;
  patch->h = h;
  patch->s = s;
  patch->rowBytes = TrainingRowBytes(w);
  // Measured in pixels from x0, not in samples, so it stays right when LimitSize later raises the
  // step.
  patch->px = static_cast<float>(W * (x + 1) / 2 - 0.5 - x0);
  patch->py = static_cast<float>(H * (y + 1) / 2 - 0.5 - y0);
  return true;
}

int WriteTrainingFile(const std::string& path, const TrainingHeader& header,
                      const std::vector<TrainingPatch>& patches) {
  FILE* f = OpenReplacing(path.c_str());
  if (!f) return -1;
  uint8_t head[64] = {};
  memcpy(head, "QuillANN", 8);
  Put64(head + 8, uint64_t(header.uniqueId));
  Put64(head + 16, uint64_t(header.writerId));
  Put32(head + 24, uint32_t(header.trackers));
  Put32(head + 28, uint32_t(header.records));
  bool ok = fwrite(head, 64, 1, f) == 1;
  for (const TrainingPatch& p : patches) {
    if (!ok) break;
    uint8_t rec[64] = {};
    // The order is the file layout: ExplodeTrainingFile reads these fields back at the same
    // offsets.
    const int32_t ints[8] = {p.tracker, p.frame, p.x, p.y, p.w, p.h, p.s, p.rowBytes};
    for (int i = 0; i < 8; ++i) Put32(rec + 4 * i, uint32_t(ints[i]));
    PutF(rec + 32, p.px);
    PutF(rec + 36, p.py);
    PutF(rec + 40, p.patternW);
    PutF(rec + 44, p.patternH);
    // A patch without rows skips the second write, because fwrite of size 0 returns 0 and would
    // pass for a failure.
    ok = fwrite(rec, 64, 1, f) == 1 && (p.rows.empty() || fwrite(p.rows.data(), p.rows.size(), 1, f) == 1);
  }
  // Called after a failed write as well, with ok telling it the outcome.
  return CloseReplacing(f, ok) ? 1 : -1;
}

int ExplodeTrainingFile(const char* path) {
  FILE* f = fopen(path, "rbe");
  if (!f) return -1;
  // Closes the file on every return below.
  struct Closer {
    FILE* f;
    ~Closer() { fclose(f); }
  } closer{f};
  struct stat st;
  if (fstat(fileno(f), &st) != 0) return -1;
  const int64_t fileSize = st.st_size;
  uint8_t head[64];
  if (fread(head, 64, 1, f) != 1 || memcmp(head, "QuillANN", 8) != 0) return -1;
  const int32_t count = Get32(head + 28);
  const std::string folder = std::filesystem::path(path).replace_extension().string();
  MakeFolder(folder.c_str());
  int64_t at = 64;
  std::vector<uint8_t> rows;
  for (int32_t i = 0; i < count; ++i) {
    uint8_t rec[64];
    if (fread(rec, 64, 1, f) != 1) return -1;
    at += 64;
    const int32_t tracker = Get32(rec), frame = Get32(rec + 4);
    const int32_t w = Get32(rec + 16), h = Get32(rec + 20), s = Get32(rec + 24), rowBytes = Get32(rec + 28);
    // The sizes come from the file: a patch must be one that a capture can
    // make, and its rows must lie inside the file.
    if (w <= 0 || h <= 0 || frame < 0 || tracker < 0 || s <= 0 || w > kMaxSide || h > kMaxSide ||
        rowBytes < 3 * w || rowBytes > 3 * w + 3)
      return -1;
    const int64_t bytes = int64_t(rowBytes) * h;
    // at counts the bytes consumed so far. Testing before the resize means a size larger than the
    // rest of the file allocates nothing.
    if (at + bytes > fileSize) return -1;
    rows.resize(size_t(bytes));
    if (fread(rows.data(), size_t(bytes), 1, f) != 1) return -1;
    at += bytes;
    ImgBuffer* image = NewGeneric24(w, h, nullptr, 1);
    for (int r = 0; r < h; ++r) image->PutRow8(0, r, w, rows.data() + size_t(r) * rowBytes);
    char name[64];
    // Tracker 12 at frame 7 gives "img0012_0007.bmp"; longer numbers simply take more digits.
    snprintf(name, sizeof name, "/img%04d_%04d.bmp", tracker, frame);
    const int written = WriteImageFile((folder + name).c_str(), image, nullptr, 1.0);
    // Freed before the result is tested, so a failed write does not leak the image.
    delete image;
    if (written != 1) return -1;
  }
  return 1;
}
