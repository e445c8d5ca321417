// The preference-sized dialog fonts and what every dialog does as it opens.
// Main thread only.
#pragma once

#include <string>

#include "core/base/win32.h"

// A font setting: the text preference naming the face, the integer
// preference giving the size in pixels (0: 14, or 26 for preference 457), a
// style (bit 0 bold, bit 1 italic) and a scale. Get answers the setting's
// shared font, made again only when its face or size preference changed
// since ApplyPreferences last invalidated the settings; callers never
// delete it. A setting written in place (PrefFont{99, 100, 0, 1.0}) shares
// the cache of the process-wide setting with the same four values.
struct PrefFont {
  int facePref;
  int sizePref;
  int style;
  double scale;

  // The cached font and what it was made with.
  struct Cache {
    HFONT font = nullptr;
    std::string face;
    int size = 0;
    int valid = 0;
  };
  mutable Cache cache{};

  static HFONT Get(const PrefFont& setting);
  // Lets every setting re-read its preferences on its next Get.
  static void InvalidateAll();
};

// The twelve settings, in the order ApplyPreferences walks them.
enum PrefFontIndex {
  kUIFont, kUIFontBold, kUIFontItalic, kUIFontBoldItalic,
  kBigFontBold, kBigFontBold12,
  kLargeUIFont, kLargeUIFontBold, kLargeUIFontItalic, kLargeUIFontBoldItalic,
  kBigFontBold20, kBigFontBold24,
  kPrefFontCount
};
extern PrefFont ThePrefFonts[kPrefFontCount];

// The pixel size a setting asks for: the size preference (0: the default),
// times the scale, rounded half to even.
int PrefFontSize(int sizePref, int prefValue, double scale);

// The setting's font, or the same face made smaller (in steps of a
// sixteenth, down to `smallest` sixteenths of its size, half by default)
// until every one of `text`'s words (its whole text with `whole`) measures
// no wider than `width` pixels in `dc`: a control's caption shows whole
// with the fonts that are here instead of being cut at the control's
// edges. `dc` keeps the font it had.
HFONT FittingFont(HDC dc, const PrefFont& setting, const char* text, int width, bool whole = true,
                  int smallest = 8);
// The width of the widest piece of `text` in the font selected into `dc`:
// the whole text, or with `whole` false its widest word.
int WidestPiece(HDC dc, const char* text, bool whole);

// Called by every dialog while it handles WM_INITDIALOG (and by panels
// right after creation): a breadcrumb, the UI font on every direct child,
// and the translation of its texts when the user asked for one.
void AdjustDialogOnOpen(HWND dialog, int templateId);
