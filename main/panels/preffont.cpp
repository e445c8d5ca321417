/*
 * Turns font preferences into shared GDI fonts and fits them to dialogs and captions. A request is
 * first mapped to one shared setting, whose cache then answers or is refilled from the preference
 * store. InvalidateAll merely clears the valid flags, so the work is put off until the next Get.
 * Fonts that were created stay in one list until exit, because windows may still be using a
 * replaced one.
 */
#include "panels/preffont.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "core/base/str.h"
#include "panels/crashreport.h"
#include "platform/dc.h"
#include "platform/dialog.h"
#include "platform/gdi.h"
#include "platform/text.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "ui/panels/ctplang.h"

namespace {

constexpr int kDefaultGuiFont = 17;
constexpr char kDefaultFace[] = "Lucida Grande";

// Settings written in place that match none of the twelve.
using OtherSettings = std::map<std::tuple<int, int, int, double>, std::unique_ptr<PrefFont>>;
OtherSettings& Others() {
  static OtherSettings others;
  return others;
}

// The scale is part of the key as an exact double, so 1.0 and 0.9375 get separate entries, each
// with its own cache.
PrefFont& OtherSetting(const PrefFont& key) {
  auto& slot = Others()[{key.facePref, key.sizePref, key.style, key.scale}];
  if (!slot) slot.reset(new PrefFont{key.facePref, key.sizePref, key.style, key.scale});
  return *slot;
}

// Returns a reference to the stored setting, never a copy, because Get writes the cache through
// it. A setting passed straight from ThePrefFonts is found by address before any values are
// compared.
const PrefFont& SharedSetting(const PrefFont& key) {
  for (const PrefFont& f : ThePrefFonts) {
    if (&f == &key) return f;
  }
  for (const PrefFont& f : ThePrefFonts) {
    if (f.facePref == key.facePref && f.sizePref == key.sizePref && f.style == key.style && f.scale == key.scale)
      return f;
  }
  return OtherSetting(key);
}

// Every font Get made. One replaced by a new face or size stays alive for
// the windows given it; all are deleted at exit, as a Windows program
// deletes the fonts it made before it ends.
struct MadeFonts {
  std::vector<HFONT> fonts;
  MadeFonts() = default;
  // A copy would delete the same font handles a second time.
  MadeFonts(const MadeFonts&) = delete;
  MadeFonts& operator=(const MadeFonts&) = delete;
  ~MadeFonts() {
    for (HFONT font : fonts) DeleteObject(font);
  }
};
MadeFonts& Made() {
  static MadeFonts made;
  return made;
}

// Clearing the face and size makes the comparison in Get fail after the next InvalidateAll, so a
// real font is tried again. The stock font stays out of Made, as it is not ours to delete.
HFONT StockFont(const PrefFont& s) {
  s.cache.font = static_cast<HFONT>(GetStockObject(kDefaultGuiFont));
  s.cache.face.clear();
  s.cache.size = 0;
  return s.cache.font;
}

}  // namespace

PrefFont ThePrefFonts[kPrefFontCount] = {
    {kPrefFontName, kPrefFontSize, 0, 1.0},         {kPrefFontName, kPrefFontSize, 1, 1.0},
    {kPrefFontName, kPrefFontSize, 2, 1.0},         {kPrefFontName, kPrefFontSize, 3, 1.0},
    {kPrefBigFontName, kPrefBigFontSize, 1, 1.0},   {kPrefBigFontName, kPrefBigFontSize, 1, 1.2},
    {kPrefFontName, kPrefLargeFontSize, 0, 1.0},    {kPrefFontName, kPrefLargeFontSize, 1, 1.0},
    {kPrefFontName, kPrefLargeFontSize, 2, 1.0},    {kPrefFontName, kPrefLargeFontSize, 3, 1.0},
    {kPrefBigFontName, kPrefBigFontSize, 1, 2.0},   {kPrefBigFontName, kPrefBigFontSize, 1, 2.4},
};

// With no preference set, the normal size at scale 1.2 gives 14 * 1.2 = 16.8, so 17; the large one
// at 1.0 gives 26.
int PrefFontSize(int sizePref, int prefValue, double scale) {
  const int size = prefValue != 0 ? prefValue : (sizePref == kPrefLargeFontSize ? 26 : 14);
  return static_cast<int>(std::nearbyint(size * scale));  // the default rounding: half to even
}

HFONT PrefFont::Get(const PrefFont& key) {
  const PrefFont& s = SharedSetting(key);
  if (s.cache.font && s.cache.valid) return s.cache.font;
  // Set before the font is known, so a fallback to the stock font is also kept until the next
  // InvalidateAll instead of being retried at each call.
  s.cache.valid = 1;
  if (!TheWFPrefs) return StockFont(s);
  Str faceText;
  TheWFPrefs->GetString(&faceText, s.facePref);
  const int size = PrefFontSize(s.sizePref, TheWFPrefs->GetInt(s.sizePref), s.scale);
  const std::string face = faceText.IsEmpty() ? kDefaultFace : faceText.Text();
  // Invalidated, but the preferences still ask for the same font: keeping it stops Made from
  // growing with every ApplyPreferences.
  if (s.cache.font && s.cache.size == size && s.cache.face == face) return s.cache.font;
  LOGFONT lf{};
  lf.lfHeight = size;
  lf.lfWeight = (s.style & 1) ? 700 : 400;
  lf.lfItalic = (s.style & 2) ? 1 : 0;
  // Copies at most 31 characters; the last byte of the zeroed 32-byte field stays as the
  // terminator.
  std::strncpy(lf.lfFaceName, face.c_str(), 31);
  HFONT font = CreateFontIndirect(&lf);
  if (!font) return StockFont(s);
  Made().fonts.push_back(font);
  s.cache.font = font;
  s.cache.face = face;
  s.cache.size = size;
  return font;
}

int WidestPiece(HDC dc, const char* text, bool whole) {
  int widest = 0;
  const char* p = text;
  while (*p) {
    const char* end = p;
    while (*end && (whole || *end != ' ')) ++end;
    // Leading or repeated spaces give empty pieces, which are skipped.
    if (end > p) {
      const std::string piece(p, end);
      RECT r{};
      DrawText(dc, piece.c_str(), -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
      widest = std::max(widest, static_cast<int>(r.right - r.left));
    }
    p = *end ? end + 1 : end;
  }
  return widest;
}

// A base size of 14 is tried at 15/16 (13.125, so 13), then 14/16 (12.25, so 12), down to 8/16
// (7). If even the smallest is too wide, it is returned anyway. Each size tried goes through Get
// and stays cached for later calls.
HFONT FittingFont(HDC dc, const PrefFont& setting, const char* text, int width, bool whole, int smallest) {
  HFONT font = PrefFont::Get(setting);
  if (!text || !*text || width <= 0) return font;
  constexpr int kSteps = 16;
  // WidestPiece measures with the font selected in the dc, so each candidate has to be selected
  // before the next test.
  HGDIOBJ old = SelectObject(dc, font);
  for (int step = kSteps - 1; step >= smallest && WidestPiece(dc, text, whole) > width; --step) {
    font = PrefFont::Get(PrefFont{setting.facePref, setting.sizePref, setting.style, setting.scale * step / kSteps});
    SelectObject(dc, font);
  }
  SelectObject(dc, old);
  return font;
}

void PrefFont::InvalidateAll() {
  for (const PrefFont& f : ThePrefFonts) f.cache.valid = 0;
  for (auto& other : Others()) other.second->cache.valid = 0;
}

void AdjustDialogOnOpen(HWND dialog, int templateId) {
  AddUIBreadcrumb("open_adjust", templateId);
  HFONT font = PrefFont::Get(ThePrefFonts[kUIFont]);
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    SendMessage(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
  TranslateOpeningDialog(dialog, templateId);
}
