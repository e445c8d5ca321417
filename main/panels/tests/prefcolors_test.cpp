// The preference colour cache, its OpenGL table and the colouring every
// dialog shares. The cache is process-wide; each test runs in a process of
// its own, so each starts with an empty cache and no preferences.
#include "ui/prefcolors.h"

#include <gtest/gtest.h>

#include "core/base/folders.h"
#include "platform/dc.h"
#include "platform/gdi.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "testing/testutil.h"

namespace {

struct Colours {
  COLORREF text, background;
};

Colours ColoursOfAStatic() {
  HDC dc = CreateCompatibleDC(nullptr);
  INT_PTR answer = 0;
  EXPECT_TRUE(
      HandlePrefColourMessage(nullptr, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), &answer));
  EXPECT_NE(answer, 0);
  Colours c{GetTextColor(dc), GetBkColor(dc)};
  DeleteDC(dc);
  return c;
}

COLORREF BrushColour(HBRUSH b) { return RefFromColor(static_cast<MacBrush*>(b)->color); }

void SetColour(int n, int rgb) {
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetColor(rgb, PREF_COLOR, n);
  TheWFPStore->Accept("Test colours");
}

void LoadPreferences() {
  if (TheWFPStore) return;
  UserFolder = strdup(TestFolder().c_str());
  WFPStore::Create();
}

TEST(PrefColours, TheFirstRequestMakesEveryEntryUpToItsColour) {
  ASSERT_EQ(PrefColorCacheCount(), 0);
  HBRUSH b = GetPrefBrush(300);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(PrefColorCacheCount(), 301);
  // 64 at a time up to 192, then three eighths: 264, 363.
  EXPECT_EQ(PrefColorCacheCapacity(), 363);
  for (int n = 0; n < 300; ++n) {
    const PrefColorEntry* e = PrefColorCacheEntry(n);
    ASSERT_EQ(e->color, -1) << n;
    ASSERT_EQ(e->brush, nullptr) << n;
    ASSERT_EQ(e->pen, nullptr) << n;
  }
  EXPECT_EQ(PrefColorCacheEntry(300)->brush, b);
}

// Before the preferences are loaded (an assertion at start-up) the text must
// still be readable: the factory UI colours, not black on black.
TEST(PrefColours, FactoryColoursWhileThePreferencesAreMissing) {
  ASSERT_EQ(TheWFPrefs, nullptr);
  Colours c = ColoursOfAStatic();
  EXPECT_EQ(c.text, 0xE8E8E8u);
  EXPECT_EQ(c.background, 0x303030u);
}

TEST(PrefColours, TheUsersColoursOnceLoaded) {
  LoadPreferences();
  SetColour(88, 0x102030);
  SetColour(89, 0x405060);
  Colours c = ColoursOfAStatic();
  EXPECT_EQ(c.text, 0x405060u);
  EXPECT_EQ(c.background, 0x102030u);
}

TEST(PrefColours, ABrushIsSharedUntilItsColourChanges) {
  LoadPreferences();
  SetColour(88, 0x303030);
  HBRUSH first = GetPrefBrush(88);
  EXPECT_EQ(GetPrefBrush(88), first);
  EXPECT_EQ(BrushColour(first), 0x303030u);
  SetColour(88, 0x0000FF);
  HBRUSH second = GetPrefBrush(88);
  // The old brush is deleted, so its handle may come back: the colour tells.
  EXPECT_EQ(BrushColour(second), 0x0000FFu);
  EXPECT_EQ(PrefColorCacheEntry(88)->color, 0x0000FF);
  EXPECT_EQ(PrefColorCacheEntry(88)->brush, second);
  SetColour(88, 0x303030);
}

TEST(PrefColours, OnePenPerColourTheLastWidthWins) {
  LoadPreferences();
  struct Step {
    int width;
    bool sameAsBefore;
  } const kSteps[] = {{1, false}, {1, true}, {2, false}, {1, false}};
  GetPrefBrush(88);
  HPEN before = nullptr;
  for (const Step& s : kSteps) {
    HPEN pen = GetPrefPen(88, s.width);
    EXPECT_EQ(static_cast<MacPen*>(pen)->width, s.width);
    EXPECT_EQ(PrefColorCacheEntry(88)->penWidth, s.width);
    if (s.sameAsBefore) {
      EXPECT_EQ(pen, before);
    }
    before = pen;
  }
  // The brush lives on beside the pen.
  EXPECT_NE(PrefColorCacheEntry(88)->brush, nullptr);
}

TEST(PrefColours, TheOpenGLTableFollowsTheStore) {
  LoadPreferences();
  SetColour(88, 0x303030);
  UpdateGLColorTable();
  ASSERT_EQ(GLPrefColorCount(), TheWFPrefs->ColorCount());
  ASSERT_GT(GLPrefColorCount(), 300);
  const GLPrefColor c = GLPrefColors()[88];
  EXPECT_FLOAT_EQ(c.red, 48.0f / 255.0f);
  EXPECT_FLOAT_EQ(c.green, 48.0f / 255.0f);
  EXPECT_FLOAT_EQ(c.blue, 48.0f / 255.0f);

  // Releasing a colour the cache never held still refreshes its triple;
  // releasing -1 does nothing.
  const int beyond = GLPrefColorCount() - 1;
  ASSERT_GE(beyond, PrefColorCacheCount());
  SetColour(beyond, 0x0080FF);
  ASSERT_NE(GLPrefColors()[beyond].red, 1.0f);
  ReleasePrefBrush(-1);
  ReleasePrefBrush(beyond);
  EXPECT_FLOAT_EQ(GLPrefColors()[beyond].red, 1.0f);
  EXPECT_FLOAT_EQ(GLPrefColors()[beyond].green, 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(GLPrefColors()[beyond].blue, 0.0f);
  EXPECT_LT(PrefColorCacheCount(), GLPrefColorCount());

  // Releasing a cached colour empties its entry.
  GetPrefBrush(88);
  ReleasePrefBrush(88);
  EXPECT_EQ(PrefColorCacheEntry(88)->color, -1);
  EXPECT_EQ(PrefColorCacheEntry(88)->brush, nullptr);
}

TEST(PrefColoursDeathTest, ANegativeColourIsACallerError) {
  EXPECT_DEATH(GetPrefBrush(-1), "colour >= 0");
}

}  // namespace
