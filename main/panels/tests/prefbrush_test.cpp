// The preference colouring every dialog shares.
#include "panels/prefbrush_standin.h"

#include <gtest/gtest.h>

#include "core/folders.h"
#include "platform/dc.h"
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

// Before the preferences are loaded (an assertion at start-up) the text must
// still be readable: the factory UI colours, not black on black.
TEST(PrefColours, FactoryColoursWhileThePreferencesAreMissing) {
  ASSERT_EQ(TheWFPrefs, nullptr);
  Colours c = ColoursOfAStatic();
  EXPECT_EQ(c.text, 0xE8E8E8u);
  EXPECT_EQ(c.background, 0x303030u);
}

TEST(PrefColours, TheUsersColoursOnceLoaded) {
  UserFolder = strdup(TestFolder().c_str());
  WFPStore::Create();
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetColor(0x102030, PREF_COLOR, 88);
  TheWFPrefs->SetColor(0x405060, PREF_COLOR, 89);
  TheWFPStore->Accept("Test colours");
  Colours c = ColoursOfAStatic();
  EXPECT_EQ(c.text, 0x405060u);
  EXPECT_EQ(c.background, 0x102030u);
}

}  // namespace
