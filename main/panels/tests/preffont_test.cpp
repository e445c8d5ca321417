// The preference-sized fonts: sizes from the preferences and their defaults,
// the cache's rules (kept until preferences are applied, made again only
// when face or size changed) and what a dialog gets as it opens. Each test
// runs in a process of its own, so each starts with empty caches.
#include "panels/preffont.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/base/folders.h"
#include "platform/dc.h"
#include "platform/dialog.h"
#include "platform/gdi.h"
#include "platform/text.h"
#include "platform/tests/wintest.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "testing/testutil.h"

namespace {

LOGFONT Described(HFONT font) {
  LOGFONT lf{};
  EXPECT_EQ(GetObject(font, sizeof lf, &lf), static_cast<int>(sizeof lf));
  return lf;
}

void LoadPreferences() {
  if (TheWFPStore) return;
  UserFolder = strdup(TestFolder().c_str());
  WFPStore::Create();
}

void SetSize(int id, int value) {
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetInt(value, id);
  TheWFPStore->Accept("Test font size");
}

void SetFace(int id, const char* face) {
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetString(face, id);
  TheWFPStore->Accept("Test font face");
}

TEST(PrefFonts, SizesFollowThePreferencesTheirDefaultsAndScales) {
  LoadPreferences();
  struct Case {
    int uiSize, bigSize, index, pixels, weight, italic;
  };
  const Case cases[] = {
      {0, 24, kUIFont, 14, 400, 0},         {0, 24, kUIFontBoldItalic, 14, 700, 1},
      {30, 24, kLargeUIFont, 26, 400, 0},   // the large settings ignore the preferences
      {0, 24, kLargeUIFontBold, 26, 700, 0}, {12, 24, kUIFontItalic, 12, 400, 1},
      {0, 24, kBigFontBold24, 58, 700, 0},  // 57.6
      {0, 24, kBigFontBold12, 29, 700, 0},  // 28.8
      {0, 5, kBigFontBold, 5, 700, 0},      {0, 5, kBigFontBold12, 6, 700, 0},  // 6.0
      {0, 0, kBigFontBold20, 28, 700, 0},   // 14 by default, doubled
  };
  for (const Case& c : cases) {
    SetSize(kPrefFontSize, c.uiSize);
    SetSize(kPrefBigFontSize, c.bigSize);
    PrefFont::InvalidateAll();
    const LOGFONT lf = Described(PrefFont::Get(ThePrefFonts[c.index]));
    EXPECT_EQ(lf.lfHeight, c.pixels) << c.index;
    EXPECT_EQ(lf.lfWeight, c.weight) << c.index;
    EXPECT_EQ(lf.lfItalic, c.italic) << c.index;
    // "UI font name" is empty by default; the big font's has a default face.
    if (ThePrefFonts[c.index].facePref == kPrefFontName) {
      EXPECT_STREQ(lf.lfFaceName, "Lucida Grande") << c.index;
    }
  }
}

TEST(PrefFonts, HalvesRoundToEven) {
  struct Case {
    int pref;
    double scale;
    int pixels;
  };
  const Case cases[] = {{5, 2.5, 12}, {7, 2.5, 18}, {0, 1.0, 14}, {0, 2.4, 34}};
  for (const Case& c : cases)
    EXPECT_EQ(PrefFontSize(kPrefFontSize, c.pref, c.scale), c.pixels) << c.pref;
  EXPECT_EQ(PrefFontSize(457, 0, 1.0), 26);
}

TEST(PrefFonts, TheCacheHoldsUntilPreferencesAreApplied) {
  LoadPreferences();
  SetSize(kPrefFontSize, 12);
  HFONT first = PrefFont::Get(ThePrefFonts[kUIFont]);
  SetSize(kPrefFontSize, 16);
  EXPECT_EQ(PrefFont::Get(ThePrefFonts[kUIFont]), first) << "no re-read before the preferences are applied";
  PrefFont::InvalidateAll();
  HFONT second = PrefFont::Get(ThePrefFonts[kUIFont]);
  EXPECT_NE(second, first);
  EXPECT_EQ(Described(second).lfHeight, 16);
  EXPECT_EQ(Described(first).lfHeight, 12) << "the old font lives on for the windows holding it";
  PrefFont::InvalidateAll();
  EXPECT_EQ(PrefFont::Get(ThePrefFonts[kUIFont]), second) << "same face and size: same font";
  // A setting written in place shares the cache of the one it names.
  EXPECT_EQ(PrefFont::Get(PrefFont{kPrefFontName, kPrefFontSize, 0, 1.0}), second);
  HFONT odd = PrefFont::Get(PrefFont{kPrefFontName, kPrefFontSize, 1, 1.5});
  EXPECT_EQ(PrefFont::Get(PrefFont{kPrefFontName, kPrefFontSize, 1, 1.5}), odd);
  EXPECT_EQ(Described(odd).lfHeight, 24);
}

TEST(PrefFonts, FacesCompareExactlyAndLongOnesAreCutInTheDescriptionOnly) {
  LoadPreferences();
  const std::string longFace(40, 'F');
  SetFace(kPrefBigFontName, longFace.c_str());
  PrefFont::InvalidateAll();
  HFONT font = PrefFont::Get(ThePrefFonts[kBigFontBold]);
  EXPECT_EQ(std::strlen(Described(font).lfFaceName), 31u);
  PrefFont::InvalidateAll();
  EXPECT_EQ(PrefFont::Get(ThePrefFonts[kBigFontBold]), font) << "the full name still matches";
  SetFace(kPrefBigFontName, "serif");
  PrefFont::InvalidateAll();
  HFONT serif = PrefFont::Get(ThePrefFonts[kBigFontBold]);
  SetFace(kPrefBigFontName, "Serif");
  PrefFont::InvalidateAll();
  EXPECT_NE(PrefFont::Get(ThePrefFonts[kBigFontBold]), serif) << "a change of case makes a new font";
}

TEST(PrefFonts, WithoutPreferencesTheStockFontStandsIn) {
  ASSERT_EQ(TheWFPrefs, nullptr);
  EXPECT_EQ(PrefFont::Get(ThePrefFonts[kUIFont]), GetStockObject(17));
  LoadPreferences();
  EXPECT_EQ(PrefFont::Get(ThePrefFonts[kUIFont]), GetStockObject(17)) << "kept until the preferences are applied";
  PrefFont::InvalidateAll();
  EXPECT_NE(PrefFont::Get(ThePrefFonts[kUIFont]), GetStockObject(17));
}

class DialogOpening : public WindowTest {};

TEST_F(DialogOpening, EveryDirectChildGetsTheUIFont) {
  LoadPreferences();
  HWND dialog = Top();
  HWND a = Child(dialog, 0, 0, 10, 10), b = Child(dialog, 0, 20, 10, 10);
  HWND inner = Child(a, 0, 0, 5, 5);
  Log().clear();
  AdjustDialogOnOpen(dialog, 123);
  HFONT ui = PrefFont::Get(ThePrefFonts[kUIFont]);
  int fonts = 0;
  for (const Recorded& r : Log()) {
    if (r.msg != WM_SETFONT) continue;
    ++fonts;
    EXPECT_TRUE(r.hwnd == a || r.hwnd == b);
    EXPECT_EQ(r.wParam, reinterpret_cast<WPARAM>(ui));
    EXPECT_NE(r.hwnd, inner);
  }
  EXPECT_EQ(fonts, 2);
  Log().clear();
  AdjustDialogOnOpen(inner, 124);  // no children: nothing is sent
  EXPECT_EQ(CountMessages(WM_SETFONT), 0);
}

}  // namespace

// A caption wider than its control is drawn in a smaller size of the same
// face until it fits (a wrapped one word by word), never below half the
// size; one that fits keeps the setting's own font.
TEST_F(DialogOpening, CaptionsGetTheLargestSizeThatFits) {
  LoadPreferences();
  HWND window = Top();
  HDC dc = GetDC(window);
  const PrefFont setting{kPrefFontName, kPrefFontSize, 0, 1.0};
  HFONT own = PrefFont::Get(setting);
  const auto width = [&](HFONT font, const char* text) {
    HGDIOBJ old = SelectObject(dc, font);
    RECT r{};
    DrawText(dc, text, -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
    return static_cast<int>(r.right - r.left);
  };
  const int full = width(own, "Make Key"), word = width(own, "Backward");
  ASSERT_GT(full, 20);
  const struct {
    const char* text;
    int room;
    bool whole;
    bool smaller;
  } cases[] = {{"Make Key", full, true, false},          {"Make Key", full * 3 / 4, true, true},
               {"Backward tracking", word, false, false}, {"Backward tracking", word - 6, false, true},
               {"Backward tracking", word, true, true},   {"", 1, true, false}};
  for (const auto& c : cases) {
    HFONT font = FittingFont(dc, setting, c.text, c.room, c.whole);
    EXPECT_EQ(font != own, c.smaller) << c.text << " in " << c.room;
    const char* widest = c.whole || !*c.text ? c.text : "Backward";
    if (*c.text) {
      EXPECT_LE(width(font, widest), c.room) << c.text << " in " << c.room;
    }
    if (c.smaller) {
      EXPECT_LT(Described(font).lfHeight, Described(own).lfHeight);
    }
  }
  // No room at all: half the size, the least it goes to.
  EXPECT_EQ(Described(FittingFont(dc, setting, "Make Key", 1)).lfHeight,
            PrefFontSize(kPrefFontSize, TheWFPrefs->GetInt(kPrefFontSize), 0.5));
  ReleaseDC(window, dc);
}
