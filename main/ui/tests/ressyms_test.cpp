// The resource symbols against the menus as they are built: the commands a
// toolbar file or a crash breadcrumb names by symbol are the ones the menus
// run under that name.
#include "ui/ressyms.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ui/oglmovable.h"
#include "ui/tests/menutexts.h"

namespace {

constexpr int kMainMenu = 101, kRightClickMenus = 152;

// Walks the table up to the entry whose name is null, so that end mark must stay last. Where two
// symbols share an id, the first one is returned.
const char* NameOf(int id) {
  for (const ResourceSymbol* s = kResourceSymbols; s->name; ++s)
    if (s->id == id) return s->name;
  return nullptr;
}

// The top-level popup of a menu with that title, or null.
HMENU Popup(HMENU menu, const char* title) {
  // Only items that open a submenu count: a plain command with the same text is passed over, and
  // the first popup of that title wins.
  for (int i = 0; i < GetMenuItemCount(menu); ++i)
    if (GetSubMenu(menu, i) && ItemText(menu, i) == title) return GetSubMenu(menu, i);
  return nullptr;
}

// The right-click menus whose every command has a symbol: those the time
// bar, the camera view's toolbars and the other views name by symbol.
const char* const kNamedPopups[] = {"Time Bar",  "Cam Dummy", "Checkline",   "RivadAduro",
                                    "TopTabber", "Parlune",   "GeoHAdvanced"};

// Puts the commands of the listed popups into one list, in the order of kNamedPopups. That order
// matters to a caller that keeps the first text it meets for an id.
std::vector<std::pair<int, std::string>> NamedPopupItems(HMENU rightClick) {
  std::vector<std::pair<int, std::string>> items;
  for (const char* title : kNamedPopups) {
    HMENU popup = Popup(rightClick, title);
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value. A popup
    // that was renamed is reported by its title, and the others are still collected.
    EXPECT_NE(popup, nullptr) << title;
    if (popup) CollectMenuItems(popup, &items);
  }
  return items;
}

TEST(ResourceSymbols, EveryCommandOfTheBuiltMenusHasItsName) {
  HMENU bar = LoadMenu(nullptr, kMainMenu), rightClick = LoadMenu(nullptr, kRightClickMenus);
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(rightClick, nullptr);
  std::vector<std::pair<int, std::string>> items;
  CollectMenuItems(bar, &items);
  for (const auto& item : NamedPopupItems(rightClick)) items.push_back(item);
  // Counts menu entries, not distinct ids: a command found in two menus adds two.
  int commands = 0;
  for (const auto& item : items) {
    if (item.first == 0) continue;  // a separator
    ++commands;
    EXPECT_NE(NameOf(item.first), nullptr) << item.first << " \"" << item.second << "\"";
  }
  // Keeps the test from passing on nothing. Menus that loaded without items would give the loop
  // above no id to look up.
  EXPECT_GT(commands, 300);
  DestroyMenu(bar);
  DestroyMenu(rightClick);
}

// An unset or empty TMPDIR falls back to /tmp. The process id keeps test runs side by side from
// sharing a file: "qmsymbols" in process 4711 gives /tmp/qmsymbols4711.xml.
std::string TempPath(const char* name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/" + name + std::to_string(getpid()) + ".xml";
}

// A toolbar file naming each command by its symbol: each button runs the
// command the time bar's and the camera view's menus show under that text.
TEST(ResourceSymbols, AToolbarButtonNamedBySymbolRunsTheCommandOfThatName) {
  // A new row needs a command from one of the kNamedPopups menus, as the captions are gathered
  // from those alone, and the text must match to the letter.
  const struct {
    const char* symbol;
    const char* caption;
  } kCases[] = {
      {"IDM_TBAR_GOTOCLICK", "Set current frame to click"},
      {"IDM_VIEW_REWIND", "Rewind"},
      {"IDM_VIEW_TOEND", "To End"},
      {"IDM_TBAR_STARTSHOTATCURR", "Set shot start at current"},
      {"IDM_TBAR_ENDSHOTATCURRENT", "Set shot end at current"},
      {"IDM_TBAR_STARTPBCURR", "Set playback start at current"},
      {"IDM_TBAR_ENDPBCURR", "Set playback end at current"},
      {"IDM_TBAR_STARTSHOTATCLICK", "Set shot start at click"},
      {"IDM_TBAR_ENDSHOTATCLICK", "Set shot end at click"},
      {"IDM_TBAR_SETSHOTPLAYBACK", "Set shot range to playback"},
      {"IDM_TBAR_WHOLESHOT", "Set shot to full length"},
      {"IDM_TBAR_GOTOBEG", "Go to solver Begin"},
      {"IDM_TBAR_GOTOEND", "Go to solver End"},
      {"IDM_TBAR_SETBEGCURR", "Set solver Begin at current"},
      {"IDM_TBAR_SETENDCURR", "Set solver End at current"},
      {"IDM_VIEW_TBCACHE", "Background is cache status"},
      {"IDM_VIEW_TBTKCOUNT", "Background is tracker count"},
      {"IDM_VIEW_RESETTIME", "Show entire shot"},
      {"IDM_TBAR_PBENTIRE", "Reset playback to entire shot"},
      {"IDM_TBAR_SAVE1", "Save playback as #1"},
      {"IDM_TBAR_SAVE2", "Save playback as #2"},
      {"IDM_TBAR_SAVE3", "Save playback as #3"},
      {"IDM_TBAR_SAVE4", "Save playback as #4"},
      {"IDM_TBAR_PBPRIOR", "Restore playback to previous"},
      {"IDM_TBAR_RESTORE1", "Restore playback to #1"},
      {"IDM_TBAR_RESTORE2", "Restore playback to #2"},
      {"IDM_TBAR_RESTORE3", "Restore playback to #3"},
      {"IDM_TBAR_RESTORE4", "Restore playback to #4"},
      {"IDM_TBAR_SETPBVIS", "Set playback range to visible"},
      {"IDM_TBAR_ZOOM2PLAY", "Zoom to playback range"},
      {"IDM_TBAR_STARTPBCLICK", "Set playback start at click"},
      {"IDM_TBAR_ENDPBCLICK", "Set playback end at click"},
      {"IDM_TBAR_GOTOPBSTART", "Go to playback start"},
      {"IDM_TBAR_GOTOPBEND", "Go to playback end"},
      {"IDM_CAM_GAMMA", "Gamma control"},
      {"IDM_CAM_EXPOSE", "Exposure control"},
      {"IDM_CAM_VIEWRGB", "View RGB"},
      {"IDM_CAM_VIEWR", "View R"},
      {"IDM_CAM_VIEWG", "View G"},
      {"IDM_CAM_VIEWB", "View B"},
      {"IDM_CAM_VIEWA", "View A"},
      {"IDM_CAM_VIEWROTO", "View Roto"},
      {"IDM_CAM_FILL50", "Fill 50%"},
      {"IDM_CAM_FILL100", "Fill 100%"},
      {"IDM_CAM_FILL200", "Fill 200%"},
  };
  // One bar holds a button for each row. The buttons share the name "b", so only their id text
  // tells them apart afterwards.
  std::string text = "<?xml version=\"1.0\"?>\n<Bars nominal=\"1280,720\">\n <Bar name=\"All\">\n";
  for (const auto& c : kCases) text += std::string("  <Text name=\"b\" id=\"") + c.symbol + "\"/>\n";
  text += " </Bar>\n</Bars>\n";
  const std::string path = TempPath("qmsymbols");
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  ASSERT_GE(std::fputs(text.c_str(), f), 0);
  // Buffered text may reach the disk only here, so the close is checked too, and it has to come
  // before the file is loaded.
  ASSERT_EQ(std::fclose(f), 0);
  OGLMovableBars bars;
  const int loaded = OGLMovableBars::LoadDefinitionsFromFile(&bars, path.c_str(), nullptr, nullptr, "Cam");
  // Removed before the result is checked, so a failed load does not leave the file behind.
  std::remove(path.c_str());
  ASSERT_EQ(loaded, 1);
  ASSERT_EQ(bars.barsInOrder.Count(), 1);
  const OGLMovableBar* bar = bars.barsInOrder[0];

  HMENU rightClick = LoadMenu(nullptr, kRightClickMenus);
  ASSERT_NE(rightClick, nullptr);
  std::map<int, std::string> captions;
  // emplace keeps the first caption of an id. A command shown with different texts in two popups
  // is therefore compared with the one listed earlier in kNamedPopups.
  for (const auto& item : NamedPopupItems(rightClick)) captions.emplace(item.first, item.second);
  DestroyMenu(rightClick);

  std::map<std::string, int> ids;  // the button each symbol made
  // The key is the symbol kept in the button's idText, the value the number the button ended up
  // with, which is what the menus are then asked about.
  for (int i = 0; i < bar->buttons.Count(); ++i) ids[bar->buttons[i]->idText.Text()] = bar->buttons[i]->id;
  for (const auto& c : kCases) {
    // Checked first because ids[...] would quietly add a missing symbol with the id 0. The loop
    // goes on, so one run reports each bad row.
    if (ids.count(c.symbol) == 0) {
      ADD_FAILURE() << c.symbol << " made no button";
      continue;
    }
    // An id that none of the popups has yields an empty caption here, which fails against the
    // expected text.
    EXPECT_EQ(captions[ids[c.symbol]], c.caption) << c.symbol << " runs " << ids[c.symbol];
  }
}

}  // namespace
