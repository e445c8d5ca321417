/*
 * Draws the program's cursors from vector pictures and keeps their handles in a table searched by
 * id. RegisterAppCursors fills the table: it renders a picture at single and double size as BMP
 * images in memory, and CreateCursorFromBitmap turns the pair into one cursor. Before that has run
 * the table is empty, so GetAppCursor falls back to the platform's arrow and FindAppCursor gives
 * null. The table has no lock.
 */
#include "ui/appcursor.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/base/alloc.h"
#include "core/base/assert.h"
#include "platform/cursor.h"
#include "platform/gdi.h"

namespace {
// One id and its handles. Several ids may share a handle, as 100 and 32646 do, and the alternate
// is null in the rows added here.
struct Entry {
  int64_t id;
  HCURSOR cursor;
  HCURSOR alternate;
};
std::vector<Entry> table;

// A picture: strokes (polylines of points in a 32 x 32 box, y downward)
// and optionally one filled polygon, drawn black with a white outline.
struct Picture {
  int64_t id;
  int hotX, hotY;  // double-resolution pixels
  // Flat lists of x, y pairs; a stroke joins each point to the next and is closed only if it
  // repeats its first point.
  std::vector<std::vector<float>> strokes;
  std::vector<float> fill;
};

// Even-odd test: counts the edges that a ray from the point towards larger x crosses, the last
// corner being joined to the first.
bool InPolygon(const std::vector<float>& p, double x, double y) {
  bool in = false;
  const size_t n = p.size() / 2;
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    double xi = p[2 * i], yi = p[2 * i + 1], xj = p[2 * j], yj = p[2 * j + 1];
    // An edge counts only when its ends lie on different sides of y, so a horizontal edge is
    // skipped and the division never meets a zero height.
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
  }
  return in;
}

double StrokeDistance(const Picture& pic, double x, double y) {
  // Without strokes this large value comes back, so Classify goes by the fill alone.
  double best = 1e9;
  for (const auto& s : pic.strokes) {
    for (size_t i = 0; i + 3 < s.size(); i += 2) {
      const double x0 = s[i], y0 = s[i + 1], dx = s[i + 2] - x0, dy = s[i + 3] - y0;
      const double len2 = dx * dx + dy * dy;
      // The nearest place along the segment, 0 at its start and 1 at its end. A segment of no
      // length counts as its start point.
      double t = len2 > 0 ? ((x - x0) * dx + (y - y0) * dy) / len2 : 0;
      t = t < 0 ? 0 : t > 1 ? 1 : t;
      best = std::min(best, std::hypot(x - (x0 + t * dx), y - (y0 + t * dy)));
    }
  }
  return best;
}

// BGRA, 0 transparent, 1 black, 2 white.
int Classify(const Picture& pic, double x, double y) {
  const bool filled = !pic.fill.empty() && InPolygon(pic.fill, x, y);
  const double d = StrokeDistance(pic, x, y);
  // Distances are in box units, so a line is 1.8 units thick at either resolution. Black is tested
  // first, so the white edge of one stroke never covers another stroke or the fill.
  if (filled || d <= 0.9) return 1;
  if (d <= 2.0) return 2;
  if (!pic.fill.empty()) {
    // Looks about every 45 degrees at 1.1 units for the polygon, which gives the fill an edge as
    // wide as that of the strokes (2.0 less 0.9).
    for (double a = 0; a < 6.283; a += 0.785) {
      if (InPolygon(pic.fill, x + 1.1 * std::cos(a), y + 1.1 * std::sin(a))) return 2;
    }
  }
  return 0;
}

// A 32-bit BMP of the picture at 32 x scale pixels, 4 x 4 samples a pixel.
std::vector<uint8_t> Render(const Picture& pic, int scale) {
  const int n = 32 * scale;
  std::vector<uint8_t> bmp(54 + static_cast<size_t>(n) * n * 4, 0);
  const int32_t w = n, h = n;
  bmp[0] = 'B';
  bmp[1] = 'M';
  bmp[14] = 40;
  std::memcpy(&bmp[18], &w, 4);
  std::memcpy(&bmp[22], &h, 4);
  bmp[26] = 1;
  bmp[28] = 32;
  for (int row = 0; row < n; ++row) {
    for (int col = 0; col < n; ++col) {
      int black = 0, white = 0;
      for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
          // Samples lie at the centres of a 4 x 4 grid in the pixel; dividing by the scale brings
          // them back to the 32-unit box.
          int k = Classify(pic, (col + (i + 0.5) / 4) / scale, (row + (j + 0.5) / 4) / scale);
          black += k == 1;
          white += k == 2;
        }
      }
      // Rows of a BMP go bottom-up.
      uint8_t* p = &bmp[54 + (static_cast<size_t>(n - 1 - row) * n + col) * 4];
      const int cover = black + white;
      // Grey is the white share of the covered samples alone, so transparent ones do not darken
      // the edge; coverage goes into alpha. With 6 black and 2 white samples, grey is 255 * 2 / 8
      // = 63 and alpha 255 * 8 / 16 = 127.
      const uint8_t grey = cover ? static_cast<uint8_t>(255 * white / cover) : 0;
      p[0] = p[1] = p[2] = grey;
      p[3] = static_cast<uint8_t>(255 * cover / 16);
    }
  }
  return bmp;
}

// The pictures in the table's order (id 32514 and 100 are added apart).
std::vector<Picture> Pictures() {
  // Hot spots are twice the box coordinates: 16, 16 for id 32512 is the arrow's tip at 8, 8, and
  // 31, 31 is the centre at 15.5, 15.5.
  return {
      {32512, 16, 16, {}, {8, 8, 8, 25, 12, 21, 15, 28, 18, 27, 15, 20, 20, 20}},
      {105,
       31,
       31,
       {{13, 4, 13, 12},
        {18, 4, 18, 12},
        {13, 19, 13, 27},
        {18, 19, 18, 27},
        {4, 13, 12, 13},
        {4, 18, 12, 18},
        {19, 13, 27, 13},
        {19, 18, 27, 18}},
       {}},
      {32646,
       31,
       31,
       {{15.5f, 3, 15.5f, 28},
        {3, 15.5f, 28, 15.5f},
        {12, 7, 15.5f, 3, 19, 7},
        {12, 24, 15.5f, 28, 19, 24},
        {7, 12, 3, 15.5f, 7, 19},
        {24, 12, 28, 15.5f, 24, 19}},
       {}},
      {101,
       31,
       31,
       {{24, 9, 20, 6, 15.5f, 5, 10, 7, 6, 12, 6, 19, 10, 24, 15.5f, 26, 21, 24, 25, 19},
        {24, 4, 24, 9, 19, 9},
        {15.5f, 15, 15.5f, 16}},
       {}},
      {102,
       48,
       14,
       {{6, 12, 6, 26, 20, 26, 20, 16}, {6, 12, 14, 12}, {14, 18, 26, 6}, {20, 6, 26, 6, 26, 12}},
       {}},
      {32515, 31, 31, {{15.5f, 4, 15.5f, 27}, {4, 15.5f, 27, 15.5f}}, {}},
      {104,
       39,
       20,
       {{4, 28, 17, 13},
        {19.5f, 5, 19.5f, 15},
        {14.5f, 10, 24.5f, 10},
        {16, 6.5f, 23, 13.5f},
        {16, 13.5f, 23, 6.5f}},
       {}},
      {107,
       31,
       31,
       {{4, 26, 10, 18, 15.5f, 15.5f, 22, 14, 28, 8},
        {15.5f, 13, 15.5f, 18},
        {24, 20, 24, 28},
        {20, 24, 28, 24}},
       {}},
      {103,
       25,
       23,
       {{12.5f, 5, 17, 7, 19, 11.5f, 17, 16, 12.5f, 18, 8, 16, 6, 11.5f, 8, 7, 12.5f, 5},
        {17.5f, 16.5f, 27, 26},
        {9, 11.5f, 16, 11.5f},
        {12.5f, 8, 12.5f, 15}},
       {}},
      {32645,
       31,
       31,
       {{15.5f, 3, 15.5f, 28}, {11, 8, 15.5f, 3, 20, 8}, {11, 23, 15.5f, 28, 20, 23}},
       {}},
      {32644,
       31,
       31,
       {{3, 15.5f, 28, 15.5f}, {8, 11, 3, 15.5f, 8, 20}, {23, 11, 28, 15.5f, 23, 20}},
       {}},
      {32516, 31, 31, {{15.5f, 4, 15.5f, 27}, {10, 10, 15.5f, 4, 21, 10}}, {}},
      {32642, 31, 31, {{6, 6, 25, 25}, {6, 12, 6, 6, 12, 6}, {19, 25, 25, 25, 25, 19}}, {}},
      {32643, 31, 31, {{25, 6, 6, 25}, {19, 6, 25, 6, 25, 12}, {6, 19, 6, 25, 12, 25}}, {}},
      {110,
       59,
       6,
       {{4, 12, 4, 28, 20, 28, 20, 12, 4, 12},
        {14, 3, 14, 19, 30, 19, 30, 3, 14, 3},
        {22, 3, 22, 19},
        {14, 11, 30, 11}},
       {}},
      {109,
       8,
       16,
       {{19, 16, 27, 16}, {19, 20, 27, 20}, {19, 24, 27, 24}},
       {4, 8, 4, 25, 8, 21, 11, 28, 14, 27, 11, 20, 16, 20}},
  };
}

// Reports through found whether the id has a row, because the handle of an existing row can itself
// be null.
HCURSOR Lookup(int64_t id, int alternate, bool* found) {
  for (const Entry& e : table) {
    if (e.id == id) {
      *found = true;
      return alternate ? e.alternate : e.cursor;
    }
  }
  *found = false;
  return nullptr;
}
}  // namespace

HCURSOR CreateCursorFromBitmap(const uint8_t* image, size_t size, int hotX, int hotY,
                               const uint8_t* image2x, size_t size2x) {
  if (!image || size < 54) return nullptr;
  int32_t w, h;
  uint16_t bits;
  std::memcpy(&w, image + 18, 4);
  std::memcpy(&h, image + 22, 4);
  std::memcpy(&bits, image + 28, 2);
  if (bits != 32) AssertFail("bicnt == 32");
  // Dividing the size, rather than multiplying width by height, keeps a huge header from
  // overflowing the check.
  if (w <= 0 || h <= 0 || (size - 54) / 4 / w < static_cast<size_t>(h)) return nullptr;
  // Rows reversed (top first), blue and red swapped.
  auto load = [](const uint8_t* src, int32_t pw, int32_t ph) -> uint8_t* {
    auto* out = static_cast<uint8_t*>(RetryMalloc(static_cast<size_t>(pw) * ph * 4));
    if (!out) return nullptr;
    for (int32_t y = 0; y < ph; ++y) {
      const uint8_t* s = src + 54 + static_cast<size_t>(ph - 1 - y) * pw * 4;
      uint8_t* d = out + static_cast<size_t>(y) * pw * 4;
      for (int32_t x = 0; x < pw; ++x, s += 4, d += 4) {
        d[0] = s[2];
        d[1] = s[1];
        d[2] = s[0];
        d[3] = s[3];
      }
    }
    return out;
  };
  uint8_t* pixels = load(image, w, h);
  if (!pixels) return nullptr;
  uint8_t* pixels2x = nullptr;
  // Needs four times the pixels at 4 bytes each, hence 16 per single-size pixel. The second
  // image's own header is not read; one that is too short is ignored.
  if (image2x && size2x >= 54 + static_cast<size_t>(w) * h * 16) {
    pixels2x = load(image2x, 2 * w, 2 * h);
    if (!pixels2x) {
      std::free(pixels);
      return nullptr;
    }
  }
  HBITMAP colour = CreateBitmap(w, h, 1, 32, pixels);
  HBITMAP mask = CreateBitmap(w, h, 1, 1, nullptr);
  ICONINFO info{FALSE, static_cast<DWORD>(hotX), static_cast<DWORD>(hotY), mask, colour};
  HCURSOR cursor = CreateIconIndirect(&info, pixels2x);
  // The bitmaps and both pixel buffers are released here whether or not a cursor was made; the
  // caller gets only the cursor.
  DeleteObject(colour);
  DeleteObject(mask);
  std::free(pixels);
  std::free(pixels2x);
  return cursor;
}

void RegisterAppCursors() {
  // A second call changes nothing, so handles already given out stay in the table.
  if (!table.empty()) return;
  for (const Picture& pic : Pictures()) {
    if (pic.id == 32515) {
      // The wait cursor keeps the platform's special handle.
      table.push_back({32514, LoadCursor(nullptr, IDC_WAIT), nullptr});
    }
    std::vector<uint8_t> one = Render(pic, 1), two = Render(pic, 2);
    HCURSOR c =
        CreateCursorFromBitmap(one.data(), one.size(), pic.hotX, pic.hotY, two.data(), two.size());
    table.push_back({pic.id, c, nullptr});
    // Id 100 is a second name for the same handle, not a copy.
    if (pic.id == 32646) table.push_back({100, c, nullptr});
  }
}

// The arrow stands in only for an unknown id. A known id returns its handle as it is, so a nonzero
// alternate gives null for the rows registered here.
HCURSOR GetAppCursor(int64_t id, int alternate) {
  bool found;
  HCURSOR c = Lookup(id, alternate, &found);
  return found ? c : LoadCursor(nullptr, IDC_ARROW);
}

HCURSOR FindAppCursor(int id) {
  bool found;
  return Lookup(id, 0, &found);
}

HCURSOR AppArrowCursor() { return GetAppCursor(32512); }
HCURSOR AppSizeAllCursor() { return GetAppCursor(32646); }
