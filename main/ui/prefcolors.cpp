// The preference colour cache and the OpenGL colour table.
#include "ui/prefcolors.h"

#include <vector>

#include "core/base/assert.h"
#include "platform/dc.h"
#include "platform/draw.h"
#include "platform/gdi.h"
#include "platform/geometry.h"
#include "platform/kernel.h"
#include "platform/view.h"
#include "prefs/preftables.h"
#include "prefs/wfprefs.h"

namespace {
constexpr int kColorBackground = 88, kColorText = 89;
constexpr float kByteToUnit = 1.0f / 255.0f;

// Nulling the handles makes a second call harmless: the destructor finds nothing left to delete
// after ReleaseAllPrefBrushes. The entry's colour and pen width stay as they were.
void DropObjects(PrefColorEntry* e) {
  if (e->pen) DeleteObject(e->pen);
  if (e->brush) DeleteObject(e->brush);
  e->pen = nullptr;
  e->brush = nullptr;
}

// Deletes what it still holds when destroyed at exit, as a Windows program
// deletes the pens and brushes it made before it ends.
struct Tables {
  std::vector<PrefColorEntry> cache;
  std::vector<GLPrefColor> gl;
  Tables() = default;
  // A copy would hold the same handles and delete them a second time.
  Tables(const Tables&) = delete;
  Tables& operator=(const Tables&) = delete;
  ~Tables() {
    for (PrefColorEntry& e : cache) DropObjects(&e);
  }
};
Tables& TheTables() {
  static Tables tables;
  return tables;
}

int FactoryColor(int colour) {
  for (const ColorTableRow& row : kColorTable)
    if (row.number == colour) return row.factory;
  // A number that is not in the table reads as black.
  return 0;
}

// The store's colour; before the preferences exist (an assertion at
// start-up) the factory colour, so a dialog is not black on black.
int CurrentColor(int colour) { return TheWFPrefs ? PrefColor(colour) : FactoryColor(colour); }

// Grows by 64 entries while three eighths of the capacity is at most 64,
// by three eighths after that.
void GrowTo(std::vector<PrefColorEntry>* cache, int colour) {
  if (colour < 0) AssertFailAt("colour >= 0", __FILE__, __LINE__);
  const size_t need = static_cast<size_t>(colour) + 1;
  // From an empty vector the capacities run 64, 128, 192, 264, 363, 499, so colour 88 (89 entries)
  // reserves 128 and colour 368 (369 entries) reserves 499. Growing moves the entries, so a
  // PrefColorEntry pointer must not be kept across a call that may grow the cache.
  size_t capacity = cache->capacity();
  while (capacity < need) capacity += capacity * 3 / 8 <= 64 ? 64 : capacity * 3 / 8;
  cache->reserve(capacity);
  if (cache->size() < need) cache->resize(need);
}

// The entry of colour n, emptied of objects made with another colour.
PrefColorEntry* EntryFor(int colour) {
  std::vector<PrefColorEntry>& cache = TheTables().cache;
  const int c = CurrentColor(colour);
  GrowTo(&cache, colour);
  PrefColorEntry* e = &cache[static_cast<size_t>(colour)];
  // A new entry has colour -1, which no 0x00BBGGRR value equals, so its first use passes through
  // here as well.
  if (e->color != c) {
    DropObjects(e);
    e->color = c;
  }
  return e;
}

// Red is the low byte: 0x00FF8000 gives red 0, green 128/255 (about 0.502) and blue 1.
GLPrefColor Triple(int rgb) {
  return {static_cast<float>(rgb & 0xFF) * kByteToUnit, static_cast<float>((rgb >> 8) & 0xFF) * kByteToUnit,
          static_cast<float>((rgb >> 16) & 0xFF) * kByteToUnit};
}
}  // namespace

HBRUSH GetPrefBrush(int colour) {
  PrefColorEntry* e = EntryFor(colour);
  if (!e->brush) e->brush = CreateSolidBrush(static_cast<COLORREF>(e->color));
  return e->brush;
}

HPEN GetPrefPen(int colour, int width) {
  PrefColorEntry* e = EntryFor(colour);
  // A pen handed out earlier for this colour dies here when the width differs, so use it before
  // asking for another width. After a colour change the width still matches but the pen is null,
  // and the creation below covers that.
  if (e->penWidth != width) {
    if (e->pen) DeleteObject(e->pen);
    e->pen = nullptr;
    e->penWidth = width;
  }
  if (!e->pen) e->pen = CreatePen(0 /* PS_SOLID */, width, static_cast<COLORREF>(e->color));
  return e->pen;
}

void ReleasePrefBrush(int colour) {
  if (colour < 0) return;
  Tables& t = TheTables();
  if (static_cast<size_t>(colour) < t.cache.size()) {
    DropObjects(&t.cache[static_cast<size_t>(colour)]);
    // Back to colour -1 and pen width 0, so the next request builds the objects anew. The OpenGL
    // table has its own size and is tested separately.
    t.cache[static_cast<size_t>(colour)] = PrefColorEntry{};
  }
  if (static_cast<size_t>(colour) < t.gl.size()) t.gl[static_cast<size_t>(colour)] = Triple(CurrentColor(colour));
}

void ReleaseAllPrefBrushes() {
  for (PrefColorEntry& e : TheTables().cache) {
    DropObjects(&e);
    e = PrefColorEntry{};
  }
  PlaySound(nullptr, nullptr, 0);
}

void UpdateGLColorTable() {
  const int count = TheWFPrefs ? TheWFPrefs->ColorCount() : 0;
  std::vector<GLPrefColor>& gl = TheTables().gl;
  // Without preferences the table becomes empty. Resizing may move the data, so a pointer from
  // GLPrefColors must be fetched again afterwards.
  gl.resize(static_cast<size_t>(count));
  for (int n = 0; n < count; ++n) gl[static_cast<size_t>(n)] = Triple(CurrentColor(n));
}

int GLPrefColorCount() { return static_cast<int>(TheTables().gl.size()); }
const GLPrefColor* GLPrefColors() { return TheTables().gl.data(); }

int PrefColorCacheCount() { return static_cast<int>(TheTables().cache.size()); }
int PrefColorCacheCapacity() { return static_cast<int>(TheTables().cache.capacity()); }
const PrefColorEntry* PrefColorCacheEntry(int colour) {
  const std::vector<PrefColorEntry>& cache = TheTables().cache;
  // Asking for colour 88 first also creates entries 0 to 87, which are returned here with colour
  // -1 and null objects.
  return colour >= 0 && static_cast<size_t>(colour) < cache.size() ? &cache[static_cast<size_t>(colour)] : nullptr;
}

bool HandlePrefColourMessage(HWND dlg, UINT msg, WPARAM wParam, INT_PTR* answer) {
  if (msg == WM_PAINT) {
    // BeginPaint clears the update region; without it Windows would keep sending WM_PAINT.
    PAINTSTRUCT ps;
    BeginPaint(dlg, &ps);
    EndPaint(dlg, &ps);
    *answer = 1;
    return true;
  }
  if (msg == WM_ERASEBKGND) {
    RECT client;
    GetClientRect(dlg, &client);
    FillRect(reinterpret_cast<HDC>(wParam), &client, GetPrefBrush(kColorBackground));
    *answer = 1;
    return true;
  }
  if (msg >= WM_CTLCOLOREDIT && msg <= WM_CTLCOLORSTATIC) {
    HDC dc = reinterpret_cast<HDC>(wParam);
    SetTextColor(dc, static_cast<COLORREF>(CurrentColor(kColorText)));
    // The same colour as the brush answered below, so the cells behind the text match the rest of
    // the control.
    SetBkColor(dc, static_cast<COLORREF>(CurrentColor(kColorBackground)));
    *answer = reinterpret_cast<INT_PTR>(GetPrefBrush(kColorBackground));
    return true;
  }
  return false;
}
