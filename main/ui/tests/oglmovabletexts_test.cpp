// The movable toolbars with the services start-up installs: button tips
// from the "xmltools" table (the English text under Shift or Ctrl), the
// translated "Toolbars" submenu title, text bars measured with the bars'
// GDI fonts, and the GDI picture read back from a memory bitmap.
#include "ui/panels/oglmovabletexts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/base/folders.h"
#include "platform/dc.h"
#include "platform/gdi.h"
#include "platform/keys.h"
#include "platform/menu.h"
#include "platform/tests/canvas.h"
#include "prefs/wfpstore.h"
#include "testing/testutil.h"
#include "ui/panels/translate.h"

namespace {

class ToolbarTextsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The bars' fonts are sized by the preferences, which exist before any bar.
    if (!TheWFPStore) {
      UserFolder = strdup(TestFolder().c_str());
      WFPStore::Create();
    }
    InstallToolbarServices(ToolbarTextServices());
    TheTranslations.Clear();
    TheTranslations.Gather();
    TheTranslations.SortFull();
  }
  void TearDown() override {
    SetHardwareModifierFlags(0);
    InstallToolbarServices(OGLToolbarServices());
    TheTranslations.Clear();
  }
  static void Translate(const void* context, int32_t key, const char* text) {
    Str unused;
    const int found = TheTranslations.Find(context, key, &unused);
    ASSERT_NE(found, 0);
    TheTranslations.SetTranslation(found - 1, text);
  }
  // A horizontal text bar at (10, 20) of the given labels, no OpenGL font.
  OGLMovableBar* TextBar(const char* name, std::initializer_list<const char*> labels,
                         int largeFont = 0) {
    OGLMovableBar* bar = bars_.NewBar(name, nullptr, nullptr, 32, "Cam");
    int id = 100;
    for (const char* label : labels)
      OGLMovableBar::AddButton(bar, id++, "", label, "definition tip", "");
    bar->txtonly = 1;
    bar->largeFont = largeFont;
    bar->location = POINT{10, 20};
    OGLMovableBar::Layout(bar);
    return bar;
  }
  static std::string Tip(const OGLMovableBar* bar, const OGLMovableButton* b) {
    std::unique_ptr<Str> tip(OGLMovableBar::GetTipText(bar, b->rect.left + 1, b->rect.top + 1));
    return tip ? tip->Text() : "(none)";
  }

  OGLMovableBars bars_;
};

TEST_F(ToolbarTextsTest, ButtonTipsComeFromTheXmlToolsTableEnglishUnderShiftOrCtrl) {
  Translate(&TheXmlToolTips, NameHash("Cam::Playback::Play"), "Abspielen");
  OGLMovableBar* bar = TextBar("Playback", {"Play", "Stop", "Other"});
  struct Case {
    uint32_t mods;
    int button;
    const char* tip;
  } cases[] = {
      {0, 0, "Abspielen"},
      {kModShift, 0, "Play the shot forwards"},
      {kModControl, 0, "Play the shot forwards"},
      {0, 1, "Stop playback"},   // no translation: the table's English text
      {0, 2, "definition tip"},  // not in the table
      {kModShift, 2, "definition tip"},
  };
  for (const Case& c : cases) {
    SetHardwareModifierFlags(c.mods);
    EXPECT_EQ(Tip(bar, bar->buttons[c.button]), c.tip) << c.button << " " << c.mods;
  }
  InstallToolbarServices(OGLToolbarServices());  // without the table, the definition's tip
  EXPECT_EQ(Tip(bar, bar->buttons[0]), "definition tip");
}

TEST_F(ToolbarTextsTest, TheToolbarsSubmenuIsFoundByItsTranslatedTitle) {
  Translate(&TheToolbarsMenuTitle, 0, "Werkzeugleisten");
  bars_.NewBar("View", nullptr, nullptr, 32, "Cam");
  HMENU menu = CreatePopupMenu();
  HMENU english = CreatePopupMenu(), translated = CreatePopupMenu();
  for (auto [text, sub] :
       {std::pair{"Toolbars", english}, std::pair{"Werkzeugleisten", translated}}) {
    MENUITEMINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_TYPE | MIIM_ID | MIIM_SUBMENU;
    info.dwTypeData = const_cast<char*>(text);
    info.hSubMenu = sub;
    InsertMenuItem(menu, GetMenuItemCount(menu), TRUE, &info);
  }
  OGLMovableBars::FillToolbarsMenu(&bars_, menu);
  EXPECT_EQ(GetMenuItemCount(english), 0);
  EXPECT_EQ(GetMenuItemCount(translated), 1);
  DestroyMenu(english);  // the menu holds its own references
  DestroyMenu(translated);
  DestroyMenu(menu);
}

TEST_F(ToolbarTextsTest, TextBarsWithoutAnOpenGLFontAreMeasuredWithTheBoldUIFonts) {
  const OGLMovableBar* bar = TextBar("View", {"A", "A much longer label"});
  const OGLMovableBar* large = TextBar("View", {"A", "A much longer label"}, 1);
  const LONG row = bar->barRect.bottom - bar->barRect.top,
             largeRow = large->barRect.bottom - large->barRect.top;
  EXPECT_GT(row, 4 + 8);  // a real line height plus the 4 pixels
  EXPECT_GT(largeRow, row);
  const RECT& shortRect = bar->buttons[0]->rect;
  const RECT& longRect = bar->buttons[1]->rect;
  EXPECT_GT(shortRect.right - shortRect.left, 16);
  EXPECT_GT(longRect.right - longRect.left, 4 * (shortRect.right - shortRect.left - 16) + 16);
  EXPECT_EQ(bar->closeRect.right - bar->closeRect.left, 24);
  EXPECT_EQ(bar->barRect.right, bar->closeRect.right);
}

TEST_F(ToolbarTextsTest, TheGDIPictureHasTheTextStyleColours) {
  OGLMovableBar* bar = TextBar("Bar", {"One", "Two", "Three", "Four", "One"});
  OGLMovableButton** b = bar->buttons.Items();
  b[1]->checked = 1;
  b[1]->colour = 0x2040C0;
  b[2]->hot = 1;
  b[2]->pressed = 1;
  b[3]->pressed = 1;
  b[4]->id = b[0]->id;  // shows the state of the first button with its id
  b[0]->checked = 1;
  b[0]->colour = 0x00FF00;
  struct Case {
    int gripFlags, closeFlags;
    COLORREF grip, cross;
  } cases[] = {{0, 0, 0x646464, 0x66669A}, {2, 2, 0x808080, 0x6666CC}, {1, 1, 0xFAFAFA, 0x6666FF}};
  for (const Case& c : cases) {
    bar->gripFlags = c.gripFlags;
    bar->closeFlags = c.closeFlags;
    Canvas canvas(bar->barRect.right + 10, bar->barRect.bottom + 10);
    OGLMovableBar::DrawGDI(bar, canvas.dc);
    // Corners of each area, clear of the labels, the cross and the lines.
    auto corner = [&](const RECT& r) { return canvas.ColourAt(r.left + 3, r.top + 2); };
    EXPECT_EQ(corner(bar->gripRect), c.grip);
    EXPECT_EQ(corner(bar->closeRect), 0x646464u);
    EXPECT_EQ(corner(b[0]->rect), 0x00FF00u);  // checked: its colour over the tint
    EXPECT_EQ(corner(b[1]->rect), 0x2040C0u);
    EXPECT_EQ(corner(b[2]->rect), 0x8C8C8Cu);  // hot wins over pressed
    EXPECT_EQ(corner(b[3]->rect), 0xFFFFFFu);  // pressed, the mouse elsewhere
    EXPECT_EQ(corner(b[4]->rect), 0x00FF00u);
    b[0]->checked = 0;
    Canvas plain(bar->barRect.right + 10, bar->barRect.bottom + 10);
    OGLMovableBar::DrawGDI(bar, plain.dc);
    EXPECT_EQ(plain.ColourAt(b[0]->rect.left + 3, b[0]->rect.top + 2), 0x809A9Au);  // even tint
    EXPECT_EQ(plain.ColourAt(b[4]->rect.left + 3, b[4]->rect.top + 2), 0x809A9Au);
    b[1]->checked = 0;
    Canvas tints(bar->barRect.right + 10, bar->barRect.bottom + 10);
    OGLMovableBar::DrawGDI(bar, tints.dc);
    EXPECT_EQ(tints.ColourAt(b[1]->rect.left + 3, b[1]->rect.top + 2), 0x9A8080u);  // odd tint
    b[0]->checked = b[1]->checked = 1;
    // The outline along the top edge and the separator after the grip.
    EXPECT_EQ(canvas.ColourAt(b[1]->rect.left + 5, bar->barRect.top), 0xF4F4F4u);
    EXPECT_EQ(canvas.ColourAt(bar->gripRect.right, bar->barRect.top + 5), 0xF4F4F4u);
    // The cross meets at its middle, 12 pixels left of the close box's edge.
    const int r = bar->closeRect.right, m = (bar->closeRect.top + bar->closeRect.bottom) >> 1;
    const COLORREF x = canvas.ColourAt(r - 12, m);
    for (int k = 0; k < 24; k += 8)
      EXPECT_NEAR(static_cast<int>(x >> k & 255), static_cast<int>(c.cross >> k & 255), 8);
    // Labels are light over their button.
    bool light = false;
    for (int px = b[2]->rect.left; px < b[2]->rect.right; ++px) {
      const COLORREF p = canvas.ColourAt(px, (b[2]->rect.top + b[2]->rect.bottom) / 2);
      light |= (p & 255) > 0xC0 && (p >> 8 & 255) > 0xC0 && (p >> 16 & 255) > 0xC0;
    }
    EXPECT_TRUE(light);
  }
}

}  // namespace
