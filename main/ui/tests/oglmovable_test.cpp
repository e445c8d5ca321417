// Movable toolbars: definitions from XML and presets, bar layout, the
// reaction to view resizes, stacking, command states and the saved
// arrangement with its older text form.
#include "ui/oglmovable.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/base/folders.h"
#include "prefs/wfpreset.h"
#include "prefs/wfvalue.h"
#include "ui/oglfont.h"
#include "ui/ressyms.h"

// EXPECT_EQ on two RECTs needs this comparison. It stands outside the unnamed namespace because
// gtest's templates find operators through argument-dependent lookup, which searches the namespace
// of the operand's type.
static bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
// Printed by gtest when a comparison fails, in the order left, top, right, bottom. That is also
// the order of the braces in the expected values, so the two can be compared side by side.
static std::ostream& operator<<(std::ostream& o, const RECT& r) {
  return o << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace {

// Every glyph 6 units wide, lines 16 high: a text of n characters measures
// 6n x 16.
std::unique_ptr<OGLFont> EvenFont() {
  std::unique_ptr<OGLFont> f(new OGLFont());
  // One width for all glyphs lets the expected text sizes be worked out by hand: "Longer label"
  // has 12 characters and so measures 72.
  for (OGLGlyph& g : f->glyphs) g.width = 6;
  f->lineHeight = 16;
  f->ascent = 10;
  return f;
}

// Builds an icon-style bar in 32-unit cells whose button ids count up from 100, laid out and ready
// for checks. The collection keeps the bar: callers use the returned pointer but do not delete it.
// Neither font nor icons are passed, because an icon bar takes its measures from the cell size
// alone.
OGLMovableBar* IconBar(OGLMovableBars* c, const char* name, int buttons, POINT at, int stacked = 0) {
  OGLMovableBar* bar = c->NewBar(name, nullptr, nullptr, 32, "Cam");
  for (int i = 0; i < buttons; ++i) OGLMovableBar::AddButton(bar, 100 + i, "100", "b", "tip", "");
  bar->txtonly = 0;
  bar->stacked = stacked;
  bar->location = at;
  // The rectangles are derived from location, stacked and txtonly, so the layout has to run after
  // these are set. A test that changes one of them later must call Layout again before it reads a
  // rectangle.
  OGLMovableBar::Layout(bar);
  return bar;
}

// Cells of 32 give a grip and a close box 16 thick. Lying flat from x = 10, the grip ends at 26,
// three buttons take 96 up to 122, and the close box ends at 138. Stacked from y = 20, the same
// pieces run downwards: grip to 36, buttons to 132, close box to 148, all of them 32 wide.
TEST(OGLMovableLayout, IconBarsHorizontalAndStacked) {
  OGLMovableBars c;
  OGLMovableBar* bar = IconBar(&c, "View", 3, POINT{10, 20});
  EXPECT_EQ(bar->gripRect, (RECT{10, 20, 26, 52}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(bar->buttons[i]->rect, (RECT{26 + 32 * i, 20, 58 + 32 * i, 52}));
  EXPECT_EQ(bar->closeRect, (RECT{122, 20, 138, 52}));
  EXPECT_EQ(bar->barRect, (RECT{10, 20, 138, 52}));
  // Keys are joined with "::" from the group given to NewBar, the bar's name and the button's
  // name, so equal button names in different bars still give different keys.
  EXPECT_STREQ(bar->key.Text(), "Cam::View");
  EXPECT_STREQ(bar->buttons[0]->key.Text(), "Cam::View::b");
  bar->stacked = 1;
  OGLMovableBar::Layout(bar);
  EXPECT_EQ(bar->gripRect, (RECT{10, 20, 42, 36}));
  EXPECT_EQ(bar->buttons[2]->rect, (RECT{10, 100, 42, 132}));
  EXPECT_EQ(bar->closeRect, (RECT{10, 132, 42, 148}));
  EXPECT_EQ(bar->barRect, (RECT{10, 20, 42, 148}));
}

// A text bar takes its size from the font instead of the cells, so the 32 passed to NewBar has no
// part in the expected numbers. Labels get 16 units of padding in width and 4 in height.
TEST(OGLMovableLayout, TextBarsMeasureWithTheOpenGLFont) {
  std::unique_ptr<OGLFont> font = EvenFont();
  OGLMovableBars c;
  OGLMovableBar* bar = c.NewBar("View", font.get(), nullptr, 32, "Cam");
  OGLMovableBar::AddButton(bar, 1, "1", "Go", "", "");
  OGLMovableBar::AddButton(bar, 2, "2", "Longer label", "", "");  // 72 wide
  bar->txtonly = 1;
  bar->stacked = 1;
  bar->location = POINT{5, 7};
  OGLMovableBar::Layout(bar);
  // W = max(24 + 24, 12, 72) = 72; rows 16 + 4.
  EXPECT_EQ(bar->closeRect, (RECT{5, 7, 29, 27}));
  // When stacked, the close box shares the first row with the grip and stands to its left. The row
  // is 72 + 16 = 88 wide; the box takes 24 and leaves 64 for the grip, from 29 to 93.
  EXPECT_EQ(bar->gripRect, (RECT{29, 7, 93, 27}));
  EXPECT_EQ(bar->buttons[0]->rect, (RECT{5, 27, 93, 47}));
  EXPECT_EQ(bar->buttons[1]->rect, (RECT{5, 47, 93, 67}));
  EXPECT_EQ(bar->barRect, (RECT{5, 7, 93, 67}));
  // With a short title the widest label decides; with a long one the title.
  bar->name = "A much longer title";  // 19 chars: 114 + 24
  OGLMovableBar::Layout(bar);
  EXPECT_EQ(bar->barRect.right, 5 + 138 + 16);

  bar->name = "View";
  bar->stacked = 0;
  OGLMovableBar::Layout(bar);
  // The grip shows the title in the second face: the switch byte is no glyph.
  EXPECT_EQ(bar->gripRect, (RECT{5, 7, 5 + 24 + 16, 27}));
  // Lying flat, each button is as wide as its own label plus 16: "Go" takes 12 + 16 = 28, from 45
  // to 73, and the longer label 72 + 16 = 88, up to 161. The close box now comes last and is 24
  // wide.
  EXPECT_EQ(bar->buttons[0]->rect, (RECT{45, 7, 45 + 12 + 16, 27}));
  EXPECT_EQ(bar->buttons[1]->rect, (RECT{73, 7, 73 + 72 + 16, 27}));
  EXPECT_EQ(bar->closeRect, (RECT{161, 7, 185, 27}));
  EXPECT_EQ(bar->barRect, (RECT{5, 7, 185, 27}));
}

// A place is valid for the nominal size. On a resize, a bar in the left or upper half keeps its
// coordinate, while one in the right or lower half moves by the change in size: 700 of 1000
// becomes 900 of 1200. The result is then kept 4 units inside the view, and where both margins
// cannot hold, the left or top one decides.
TEST(OGLMovableLayout, ResizeKeepsRightAndBottomDistancesAndTheMargins) {
  struct Case {
    int nomW, nomH, w, h;
    POINT at;
    int buttons;  // a horizontal icon bar 16 + 32 n + 16 wide (192 for 5), 32 high
    POINT want;
  } cases[] = {
      {1000, 600, 1200, 700, {700, 100}, 5, {900, 100}},   // right half moves, upper half stays
      {1000, 600, 250, 600, {100, 100}, 5, {54, 100}},     // pushed in: 250 - 4 - 192
      {1000, 600, 150, 600, {100, 100}, 5, {4, 100}},      // narrower than the bar: the left margin wins
      {1000, 600, 1000, 30, {100, 500}, 1, {100, 4}},      // the top margin wins
      {1000, 600, 1000, 600, {2, 3}, 1, {4, 4}},
      {1000, 600, 1000, 800, {10, 300}, 1, {10, 500}},     // y at half the height counts as the lower half
  };
  for (const Case& c : cases) {
    OGLMovableBars bars;
    // The nominal size must be known before the resize, since it decides which half a bar lies in
    // and how far it moves.
    bars.nomwid = c.nomW;
    bars.nomhei = c.nomH;
    OGLMovableBar* bar = IconBar(&bars, "B", c.buttons, c.at);
    OGLMovableBars::OnViewResize(&bars, c.w, c.h);
    EXPECT_EQ(bar->location.x, c.want.x) << c.at.x << "," << c.at.y << " to " << c.w << "x" << c.h;
    EXPECT_EQ(bar->location.y, c.want.y) << c.at.x << "," << c.at.y << " to " << c.w << "x" << c.h;
    // The resize also lays the bar out again; with only the location changed, drawing and hit
    // tests would still use the old rectangles.
    EXPECT_EQ(bar->barRect.left, c.want.x);
    // The new size becomes the nominal one, so a following resize measures from here and does not
    // apply the same change twice.
    EXPECT_EQ(bars.nomwid, c.w);
  }
  OGLMovableBars bars;
  bars.nomwid = 100;
  OGLMovableBar* bar = IconBar(&bars, "B", 1, POINT{60, 60});
  // A view without extent is ignored altogether. Were it taken over, the bar would be pushed to
  // the margins and the size its place refers to would be lost.
  OGLMovableBars::OnViewResize(&bars, 0, 0);
  EXPECT_EQ(bar->location.x, 60);
  EXPECT_EQ(bars.nomwid, 100);
}

// A text that starts with a digit is read up to the first character that is not one, so "12ab"
// gives 12. Other texts must match a symbol exactly. An unknown name, an empty text and a leading
// blank all give 0, the same as the text "0".
TEST(OGLMovableBars, ButtonIdsFromNumbersOrSymbols) {
  // The null name ends the table. The symbol is listed twice to show that the first entry counts:
  // 40652, not 7.
  const ResourceSymbol table[] = {{"IDM_CAM_GAMMA", 40652}, {"IDM_CAM_GAMMA", 7}, {nullptr, 0}};
  struct {
    const char* text;
    int id;
  } cases[] = {{"40652", 40652}, {"IDM_CAM_GAMMA", 40652}, {"0", 0},   {"12ab", 12},
               {"IDM_NONE", 0},  {"", 0},                  {" 5", 0}};
  for (const auto& c : cases) EXPECT_EQ(OGLMovableBars::ResolveButtonId(c.text, table), c.id) << c.text;
}

// Builds a path in TMPDIR, or in /tmp when that is unset or empty. The process id at the end keeps
// test programs running side by side apart; within one process the names passed in have to differ.
std::string TempPath(const char* name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/" + name + std::to_string(getpid());
}

// A new file holding text; false when it cannot be written.
bool WriteText(const std::string& path, const char* text) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  const bool ok = std::fputs(text, f) >= 0;
  // Closing is checked as well because buffered text may reach the disk only then. fclose stands
  // first in the condition so that the file is closed even when fputs has failed.
  return std::fclose(f) == 0 && ok;
}

// The file mixes usable entries with ones that must be dropped without harm to their neighbours:
// buttons whose id is zero, unknown or absent, an element that is not a Text, and a bar without a
// name.
TEST(OGLMovableBars, DefinitionsFromAnXmlFile) {
  const std::string path = TempPath("qmtools") + ".xml";
  ASSERT_TRUE(WriteText(path,
                        "<?xml version=\"1.0\"?>\n<Bars nominal=\"1280,720\">\n"
                        " <Bar name=\"View\" stacked=\"1\" text=\"0\" visible=\"1\" location=\"10,10\" size=\"24\">\n"
                        "  <Text name=\"Undo\" tip=\"Undo it\" id=\"IDM_EDIT_UNDO\"/>\n"
                        "  <Text name=\"Gamma\" id=\"40652\"/>\n"
                        "  <Text name=\"Zero\" id=\"0\"/>\n"
                        "  <Text name=\"Nope\" id=\"IDM_NO_SUCH\"/>\n"
                        "  <Text name=\"NoId\"/>\n"
                        "  <Icon name=\"Other\" id=\"5\"/>\n"
                        " </Bar>\n"
                        " <Bar stacked=\"1\"><Text name=\"Lost\" id=\"9\"/></Bar>\n"
                        " <Bar name=\"Plain\"/>\n"
                        "</Bars>\n"));
  OGLMovableBars c;
  // A file that cannot be opened gives 0 and adds nothing; the same collection is filled by the
  // next call and then holds just the two bars of the real file.
  EXPECT_EQ(OGLMovableBars::LoadDefinitionsFromFile(&c, (path + ".missing").c_str(), nullptr, nullptr, "Cam"), 0);
  ASSERT_EQ(OGLMovableBars::LoadDefinitionsFromFile(&c, path.c_str(), nullptr, nullptr, "Cam"), 1);
  std::remove(path.c_str());
  EXPECT_EQ(c.nomwid, 1280);
  EXPECT_EQ(c.nomhei, 720);
  // The unnamed bar is dropped together with its button "Lost", while "Plain", which has a name
  // but no buttons, is kept.
  ASSERT_EQ(c.barsInOrder.Count(), 2);
  const OGLMovableBar* view = c.barsInOrder[0];
  EXPECT_STREQ(view->name.Text(), "View");
  EXPECT_EQ(view->stacked, 1);
  EXPECT_EQ(view->txtonly, 0);
  EXPECT_EQ(view->location.x, 10);
  EXPECT_EQ(view->cellSize.cx, 24);
  // The icon offset follows from the cell size, half of 24 here.
  EXPECT_EQ(view->iconOffset.x, 12);
  // Of the six entries only "Undo" and "Gamma" are Text elements with an id that resolves to
  // something other than 0.
  ASSERT_EQ(view->buttons.Count(), 2);
  // No table is passed in by the test, so this symbol is resolved by the loader itself. The text
  // form is kept beside the number, as the check of idText shows.
  EXPECT_EQ(view->buttons[0]->id, 40008);
  EXPECT_STREQ(view->buttons[0]->tip.Text(), "Undo it");
  EXPECT_STREQ(view->buttons[0]->idText.Text(), "IDM_EDIT_UNDO");
  EXPECT_EQ(view->buttons[1]->id, 40652);
  // A button without a tip of its own shows its name.
  EXPECT_STREQ(view->buttons[1]->tip.Text(), "Gamma");
  EXPECT_EQ(view->barRect.bottom, 10 + 12 + 2 * 24 + 12);  // laid out
  const OGLMovableBar* plain = c.barsInOrder[1];
  // A bar that gives nothing but its name is a visible text bar with cells of 32.
  EXPECT_EQ(plain->txtonly, 1);
  EXPECT_EQ(plain->visible, 1);
  EXPECT_EQ(plain->cellSize.cx, 32);
}

// Places and sizes far beyond any view, as a hand-edited file may hold,
// give bars that stay well defined and come back into the view on a resize.
TEST(OGLMovableBars, AbsurdPlacesAndSizesStayWithinBounds) {
  const std::string path = TempPath("qmhuge") + ".xml";
  // The numbers lie at or near the ends of the 32-bit range, where adding a width to a place or
  // negating a value would overflow if they were used as they stand.
  ASSERT_TRUE(WriteText(path,
                        "<Bars nominal=\"-2147483648,-2147483648\">\n"
                        " <Bar name=\"Far\" text=\"0\" location=\"2147483600,-2147483600\" size=\"2147483647\">\n"
                        "  <Text name=\"a\" id=\"1\"/><Text name=\"b\" id=\"2\"/>\n"
                        " </Bar>\n"
                        " <Bar name=\"Wide\" text=\"0\" stacked=\"1\" location=\"-2147483648,5\" size=\"-2147483648\"/>\n"
                        "</Bars>\n"));
  OGLMovableBars c;
  ASSERT_EQ(OGLMovableBars::LoadDefinitionsFromFile(&c, path.c_str(), nullptr, nullptr, "Cam"), 1);
  std::remove(path.c_str());
  ASSERT_EQ(c.barsInOrder.Count(), 2);
  for (const OGLMovableBar* bar : {c.barsInOrder[0], c.barsInOrder[1]}) {
    for (const RECT* r : {&bar->barRect, &bar->gripRect, &bar->closeRect}) {
      // The widening comes before abs because the smallest 32-bit integer has no positive
      // counterpart in its own type. The bound of 2^29 is twice the limit for a location, far
      // enough from the 32-bit range to add further distances.
      EXPECT_LE(std::abs(static_cast<long long>(r->left)), 1 << 29) << bar->name.Text();
      EXPECT_LE(std::abs(static_cast<long long>(r->right)), 1 << 29) << bar->name.Text();
      EXPECT_LE(std::abs(static_cast<long long>(r->top)), 1 << 29) << bar->name.Text();
      EXPECT_LE(std::abs(static_cast<long long>(r->bottom)), 1 << 29) << bar->name.Text();
    }
  }
  // Locations are cut to 2^28 in either direction, so 2147483600 becomes 268435456 and keeps its
  // sign on the other axis.
  EXPECT_EQ(c.barsInOrder[0]->location.x, 1 << 28);
  EXPECT_EQ(c.barsInOrder[0]->location.y, -(1 << 28));
  OGLMovableBars::OnViewResize(&c, 800, 600);
  const OGLMovableBar* far = c.barsInOrder[0];
  EXPECT_EQ(far->location.x, 4);  // wider and higher than the view: the margins win
  EXPECT_EQ(far->location.y, 4);
  EXPECT_EQ(far->barRect.left, 4);
  // A negative size gives a bar of negative extent, placed by the same rules.
  const OGLMovableBar* wide = c.barsInOrder[1];
  EXPECT_LE(std::abs(static_cast<long long>(wide->location.x)), 1 << 28);
  EXPECT_LE(std::abs(static_cast<long long>(wide->barRect.right)), 1 << 29);
}

// The definitions file of the user folder wins when it is there; else the
// support folder's; definitions in the presets win over both.
TEST(OGLMovableBars, DefinitionsFileOfTheUserFolderElseTheSupportFolder) {
  const std::string user = TempPath("qmuser"), support = TempPath("qmsupport");
  ASSERT_EQ(MakeDirs(user.c_str()), 1);
  ASSERT_EQ(MakeDirs(support.c_str()), 1);
  // Writes a definitions file with a single empty bar into the folder; the bar's name later tells
  // which file was read. The lambda returns nothing because ASSERT_TRUE can only be used in a
  // function of type void.
  auto write = [](const std::string& folder, const char* bar) {
    const std::string text = std::string("<Bars><Bar name=\"") + bar + "\"/></Bars>\n";
    ASSERT_TRUE(WriteText(folder + "/camtool14.xml", text.c_str()));
  };
  // Both folders are global pointers, and for a while they point into strings local to this test.
  // They must be put back before those strings go. The checks in between are EXPECTs, so a failing
  // one does not skip the restore.
  char* const savedUser = UserFolder;
  char* const savedSupport = SupportFolder;
  UserFolder = const_cast<char*>(user.c_str());
  SupportFolder = const_cast<char*>(support.c_str());
  // Each call loads into a fresh collection, so no result depends on the one before. "(none)"
  // means that no definitions were found at all, "(no bars)" that some were found but held no bar.
  auto firstBar = [](const WFPreset* current) {
    OGLMovableBars c;
    if (!OGLMovableBars::LoadDefinitions(&c, current, "Camera View Toolbars", "camtool14.xml", nullptr, nullptr,
                                         "Cam"))
      return std::string("(none)");
    return std::string(c.barsInOrder.Count() ? c.barsInOrder[0]->name.Text() : "(no bars)");
  };
  EXPECT_EQ(firstBar(nullptr), "(none)");
  write(support, "Factory");
  EXPECT_EQ(firstBar(nullptr), "Factory");
  // The reported path changes with the files present, just as loading does: the support folder's
  // here, and the user folder's as soon as a file exists there.
  EXPECT_EQ(OGLMovableBars::DefinitionsFilePath("camtool14.xml"), (support + "/camtool14.xml").c_str());
  write(user, "Mine");
  EXPECT_EQ(firstBar(nullptr), "Mine");
  EXPECT_EQ(OGLMovableBars::DefinitionsFilePath("camtool14.xml"), (user + "/camtool14.xml").c_str());
  WFPreset current;
  WFPreset* defs = new WFPreset();
  defs->SetName("Camera View Toolbars");
  defs->SetType("Movable Toolbar Definitions");
  current.InsertChild(defs, -1);
  EXPECT_EQ(firstBar(&current), "(no bars)");  // the presets hold definitions, even with no bars
  UserFolder = savedUser;
  SupportFolder = savedSupport;
  for (const std::string& folder : {user, support}) {
    // rmdir removes only an empty folder, so the file has to go first.
    std::remove((folder + "/camtool14.xml").c_str());
    rmdir(folder.c_str());
  }
}

// Appends a new child and returns it so that the caller can fill it. The parent takes it over:
// none of the tests deletes the result.
WFPreset* Child(WFPreset* parent, const char* name, const char* type) {
  WFPreset* p = new WFPreset();
  p->SetName(name);
  p->SetType(type);
  parent->InsertChild(p, -1);
  return p;
}

// A point is stored as an array of two doubles, so a preset may hold fractions that the loader has
// to round.
void PutPoint(WFPreset* p, const char* name, double x, double y) {
  const double v[2] = {x, y};
  p->AppendValue(WFValue::NewArray(WFVT_pnt, name, v, 2));
}

// Values are read by kind as well as by name. One of the wrong kind is treated as if it were
// absent, so a damaged preset still gives a usable bar with defaults in the affected places.
TEST(OGLMovableBars, DefinitionsFromPresetsAndValuesOfTheWrongKindKeepTheDefault) {
  WFPreset current;
  current.SetName("Current");
  current.SetType("CompletePreset");
  OGLMovableBars none;
  // Without a child of the given name the answer is 0, which tells the caller to look elsewhere
  // for definitions.
  EXPECT_EQ(OGLMovableBars::LoadDefinitionsFromPresets(&none, &current, "Camera View Toolbars", nullptr, nullptr, "Cam"), 0);
  WFPreset* defs = Child(&current, "Camera View Toolbars", "Movable Toolbar Definitions");
  defs->PutInt("nomwid", 800, nullptr);
  defs->PutStr("nomhei", "600", nullptr);  // the wrong kind: not read
  WFPreset* view = Child(defs, "View", "Movable Toolbar Definition");
  view->PutInt("txtonly", 0, nullptr);
  view->PutStr("size", "big", nullptr);     // wrong kind: 32 holds
  view->PutStr("stacked", "yes", nullptr);  // wrong kind: 0 holds
  view->PutInt("location", 7, nullptr);     // not a point: (0, 0) holds
  WFPreset* undo = Child(view, "Undo", "");
  undo->PutStr("id", "IDM_EDIT_UNDO", nullptr);
  WFPreset* gamma = Child(view, "Gamma", "");
  gamma->PutStr("id", "12abc", nullptr);
  gamma->PutStr("tip", "Brighter", nullptr);
  WFPreset* icon = Child(view, "Icon", "");
  icon->PutStr("type", "Icon", nullptr);
  icon->PutStr("id", "5", nullptr);
  WFPreset* numeric = Child(view, "Numeric", "");
  numeric->PutInt("id", 5, nullptr);  // an id must be a text: skipped
  // The empty type does no harm here: this child becomes a bar all the same.
  WFPreset* moved = Child(defs, "Moved", "");
  PutPoint(moved, "location", 10.4, 19.6);

  OGLMovableBars c;
  // Set beforehand to show that the unreadable "nomhei" leaves the present value alone instead of
  // clearing it.
  c.nomhei = 111;
  ASSERT_EQ(OGLMovableBars::LoadDefinitionsFromPresets(&c, &current, "Camera View Toolbars", nullptr, nullptr, "Cam"), 1);
  EXPECT_EQ(c.nomwid, 800);
  EXPECT_EQ(c.nomhei, 111);
  ASSERT_EQ(c.bars.Count(), 2);
  const OGLMovableBar* bar = c.barsInOrder[0];
  EXPECT_EQ(bar->cellSize.cx, 32);
  EXPECT_EQ(bar->stacked, 0);
  EXPECT_EQ(bar->txtonly, 0);
  EXPECT_EQ(bar->location.x, 0);
  // "Icon" is left out for its type and "Numeric" for its id, so "Undo" and "Gamma" remain, in the
  // order of the preset.
  ASSERT_EQ(bar->buttons.Count(), 2);
  EXPECT_EQ(bar->buttons[0]->id, 40008);
  EXPECT_STREQ(bar->buttons[0]->tip.Text(), "Undo");
  EXPECT_EQ(bar->buttons[1]->id, 12);
  EXPECT_STREQ(bar->buttons[1]->tip.Text(), "Brighter");
  // Coordinates are rounded to the nearest whole number, not cut: 10.4 gives 10 and 19.6 gives 20.
  EXPECT_EQ(c.barsInOrder[1]->location.x, 10);
  EXPECT_EQ(c.barsInOrder[1]->location.y, 20);
  EXPECT_EQ(c.barsInOrder[1]->txtonly, 1);
}

// Stands in for the program's command states. The return value is the state of the command, and
// the other parameters are written only where there is something to tell, so the test can see what
// a button holds when they are left untouched.
class FakeOracle : public OGLMovableOracle {
public:
  int GetCommandState(int id, int32_t* checked, int32_t* colour, float* alpha) override {
    if (id == 100) {
      *checked = 1;
      return 1;
    }
    if (id == 101) {
      *checked = 1;
      *colour = 0x123456;
      *alpha = 0.5f;
      return 7;
    }
    return 0;
  }
};

TEST(OGLMovableBars, StackingTextsAndStates) {
  OGLMovableBars c;
  OGLMovableBar* a = IconBar(&c, "A", 2, POINT{0, 0});
  OGLMovableBar* b = IconBar(&c, "B", 2, POINT{0, 0});
  OGLMovableBar* hidden = IconBar(&c, "C", 2, POINT{0, 0});
  hidden->visible = 0;
  // bars holds the stacking order with the front bar first, and barsInOrder the order of
  // definition. Raising the third bar turns A, B, C into C, A, B in the former and leaves the
  // latter as it was.
  OGLMovableBars::MoveToFront(&c, hidden);
  ASSERT_EQ(c.bars.Count(), 3);
  EXPECT_EQ(c.bars[0], hidden);
  EXPECT_EQ(c.bars[1], a);
  EXPECT_EQ(c.bars[2], b);
  EXPECT_EQ(c.barsInOrder[0], a);

  // Gives bar A a second button with id 100, at index 2, to show how far a change of text reaches.
  OGLMovableBar::AddButton(a, 100, "100", "again", "", "");
  // Goes through every bar, the hidden one included, so the new text is there when that bar is
  // shown again.
  OGLMovableBars::SetButtonText(&c, 100, "Renamed");
  EXPECT_STREQ(a->buttons[0]->name.Text(), "Renamed");
  EXPECT_STREQ(a->buttons[2]->name.Text(), "again");  // only the first in a bar
  EXPECT_STREQ(b->buttons[0]->name.Text(), "Renamed");
  EXPECT_STREQ(hidden->buttons[0]->name.Text(), "Renamed");

  FakeOracle oracle;
  OGLMovableBars::UpdateStates(&c, &oracle);
  EXPECT_EQ(OGLMovableBar::GetChecked(a, 100), 1);
  // An id that the bar does not have counts as not checked.
  EXPECT_EQ(OGLMovableBar::GetChecked(a, 999), 0);
  EXPECT_EQ(b->buttons[1]->colour, 0x123456u);
  EXPECT_EQ(b->buttons[1]->alpha, 0.5f);
  // For id 100 the oracle wrote no colour, and the button has 0 instead of the colour of its
  // neighbour.
  EXPECT_EQ(b->buttons[0]->colour, 0u);
  EXPECT_EQ(OGLMovableBar::GetChecked(hidden, 100), 0);  // hidden bars are not asked
}

TEST(OGLMovableSettings, SavedArrangementComesBackExactlyAndFollowsAResize) {
  OGLMovableBars c;
  c.nomwid = 1000;
  c.nomhei = 600;
  OGLMovableBar* left = IconBar(&c, "Left", 2, POINT{20, 30});
  OGLMovableBar* right = IconBar(&c, "Right", 2, POINT{700, 40}, 1);
  right->visible = 0;
  right->txtonly = 0;
  OGLMovableBars::MoveToFront(&c, right);
  // SaveSettings creates the preset and hands it to the caller, who deletes it at the end of the
  // test. ReadSettings does the same below.
  WFPreset* saved = nullptr;
  OGLMovableBars::SaveSettings(&c, &saved);
  ASSERT_NE(saved, nullptr);
  EXPECT_STREQ(saved->type.Text(), "Movable Toolbar Settings");
  ASSERT_EQ(saved->ChildCount(), 2);
  EXPECT_STREQ(saved->Child(0)->name.Text(), "Right");  // stacking order

  WFPreset settings;
  OGLMovableBars::StoreSettings(saved, &settings);
  // Storing leaves the arrangement with the caller, which is why the same one can be passed twice
  // and still be deleted later.
  OGLMovableBars::StoreSettings(saved, &settings);  // replaces, never piles up
  EXPECT_EQ(settings.ChildCount(), 1);
  WFPreset* read = nullptr;
  OGLMovableBars::ReadSettings(&settings, &read);
  ASSERT_NE(read, nullptr);

  // Scale 1 restores the arrangement at the size it was saved for, and scale 2 in a view twice as
  // wide. There the right bar, at 700 of 1000, moves by 1000 to 1700, while the left one, at 20,
  // stays.
  for (int scale : {1, 2}) {
    OGLMovableBars fresh;
    OGLMovableBar* l = IconBar(&fresh, "Left", 2, POINT{0, 0});
    OGLMovableBar* r = IconBar(&fresh, "Right", 2, POINT{0, 0});
    OGLMovableBar* extra = IconBar(&fresh, "New", 1, POINT{50, 50});
    // The arrangement brings its own nominal size along, so it has to be applied before the
    // resize. In the other order the saved places would be taken for places in the new view and
    // would not be moved to suit it.
    OGLMovableBars::ApplySettings(&fresh, read);
    OGLMovableBars::OnViewResize(&fresh, 1000 * scale, 600);
    EXPECT_EQ(l->location.x, left->location.x);
    EXPECT_EQ(l->location.y, left->location.y);
    EXPECT_EQ(r->location.x, 700 + 1000 * (scale - 1));
    EXPECT_EQ(r->location.y, 40);
    EXPECT_EQ(r->stacked, 1);
    EXPECT_EQ(r->visible, 0);
    EXPECT_EQ(l->visible, 1);
    EXPECT_EQ(extra->location.x, 50);  // not in the arrangement: as defined
  }
  delete saved;
  delete read;
}

TEST(OGLMovableSettings, TheOlderTextIsConvertedOnceAndABadOneStays) {
  // ok is the expected return value and bars the number of bars read; -1 means that no arrangement
  // is made at all. The two are separate because a fault after the size line gives 0 but keeps the
  // bars read up to there.
  struct Case {
    const char* text;
    int ok;
    int bars;
  } cases[] = {
      {"800 600\n{View}5 10 20\n", 1, 1},
      {"800 600\n", 1, 0},
      {"800 600\n{View}5 10 20\n{Two words}2 -3 4\n", 1, 2},
      {"800 600\n{View}5 10 20\nx", 0, 1},  // a character after the last line feed
      {"800 600\n{View}5 10\n", 0, 0},
      {"800\n", 0, -1},
      {"800 600", 0, -1},
  };
  for (const Case& c : cases) {
    WFPreset* out = nullptr;
    EXPECT_EQ(ParseLegacyToolbarSettings(c.text, &out), c.ok) << c.text;
    // Without a complete first line there is no size for the places to refer to, so the output
    // pointer stays null and there is nothing to delete.
    if (c.bars < 0) {
      EXPECT_EQ(out, nullptr) << c.text;
      continue;
    }
    ASSERT_NE(out, nullptr) << c.text;
    EXPECT_EQ(out->ChildCount(), c.bars) << c.text;
    delete out;
  }

  WFPreset settings;
  settings.PutStr("movableSettings", "800 600\n{View}5 10 20\n", nullptr);
  WFPreset* arrangement = nullptr;
  OGLMovableBars::ReadSettings(&settings, &arrangement);
  ASSERT_NE(arrangement, nullptr);
  // After a full conversion the old text is taken out of the settings, so the next read does not
  // convert it again.
  EXPECT_EQ(settings.FindValue("movableSettings"), -1);
  const WFPreset* view = arrangement->Child(0);
  int v = -1;
  POINT at{};
  // The 5 in the text stands for visible and stacked but not text only. GetInt is part of each
  // condition, so a missing value fails the check instead of passing on the number left by the one
  // before.
  EXPECT_TRUE(view->GetInt("visible", &v) && v == 1);
  EXPECT_TRUE(view->GetInt("stacked", &v) && v == 1);
  EXPECT_TRUE(view->GetInt("txtonly", &v) && v == 0);
  EXPECT_TRUE(view->GetPnt("location", &at) && at.x == 10 && at.y == 20);

  WFPreset bad;
  bad.PutStr("movableSettings", "800 600\n{View}5 10 20\nx", nullptr);
  OGLMovableBars::ReadSettings(&bad, &arrangement);
  ASSERT_NE(arrangement, nullptr);  // what was read before the fault
  EXPECT_EQ(arrangement->ChildCount(), 1);
  // A text that was not read to its end is left in the settings, so the part that could not be
  // converted is not lost.
  EXPECT_NE(bad.FindValue("movableSettings"), -1);
  delete arrangement;
}

// The places of an arrangement mean nothing without the size they refer to. With only one of the
// two dimensions nothing is applied, not even "stacked", which does not depend on it.
TEST(OGLMovableSettings, AnArrangementWithoutItsSizeOrWithWrongKindsChangesNothing) {
  OGLMovableBars c;
  OGLMovableBar* bar = IconBar(&c, "View", 1, POINT{30, 40});
  WFPreset a;
  a.SetType("Movable Toolbar Settings");
  a.PutInt("nomwid", 500, nullptr);
  WFPreset* s = Child(&a, "View", "Movable Toolbar Setting");
  s->PutInt("stacked", 1, nullptr);
  OGLMovableBars::ApplySettings(&c, &a);
  EXPECT_EQ(bar->stacked, 0);
  // With the second dimension present the arrangement counts. Now values are judged one by one:
  // "stacked" is taken over, while the texts under "visible" and "location" leave the bar's own
  // values.
  a.PutInt("nomhei", 400, nullptr);
  s->PutStr("visible", "no", nullptr);
  s->PutStr("location", "1,2", nullptr);
  OGLMovableBars::ApplySettings(&c, &a);
  EXPECT_EQ(bar->stacked, 1);
  EXPECT_EQ(bar->visible, 1);
  EXPECT_EQ(bar->location.x, 30);
  EXPECT_EQ(c.nomwid, 500);
}

}  // namespace
