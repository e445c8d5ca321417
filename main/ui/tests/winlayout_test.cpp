// The main window layout's split cuts and size expressions.
#include "ui/winlayout.h"

#include <memory>
#include <string>

#include "platform/tests/wintest.h"
#include "platform/geometry.h"
#include "scene/qili.h"
#include "script/text/xmlnode.h"
#include "core/base/folders.h"
#include "platform/dialog.h"
#include "platform/dlghook.h"
#include "testing/testutil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <cstdio>

namespace {

// Turns a rectangle into the form left,top,right,bottom, so the tables can hold expected values as
// plain strings.
std::string Text(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// The first result is the left or upper piece, whichever side is named, while the size belongs to
// the named side. For "right" with 200 and a gutter of 4, the second piece starts at 1000 - 200 =
// 800 and the first ends at 796.
TEST(WinLayoutSplit, CutsTheRectangleBySide) {
  struct Case {
    const char* side;
    int size, gutter;
    const char* first;
    const char* second;
  } cases[] = {
      {"left", 200, 4, "0,0,200,800", "204,0,1000,800"},
      {"right", 200, 4, "0,0,796,800", "800,0,1000,800"},
      {"top", 200, 4, "0,0,1000,200", "0,204,1000,800"},
      {"bottom", 200, 4, "0,0,1000,596", "0,600,1000,800"},
      {"left", 998, 4, "0,0,998,800", "1000,0,1000,800"},  // the gutter never leaves r
      {"right", 1200, 4, "0,0,0,800", "-200,0,1000,800"},
      {"middle", 200, 4, "0,0,1000,800", "0,0,1000,800"},
  };
  // With a size of 998 the second piece would start at 1002 and is held at 1000. With 1200 from
  // the right, the first piece is held at 0 while the named one runs out to -200. A side that is
  // not known, such as "middle", gives the whole rectangle twice.
  const RECT r{0, 0, 1000, 800};
  for (const Case& c : cases) {
    RECT first, second;
    SplitLayoutRect(r, c.side, c.size, c.gutter, &first, &second);
    EXPECT_EQ(Text(first), c.first) << c.side << " " << c.size;
    EXPECT_EQ(Text(second), c.second) << c.side << " " << c.size;
  }
}

TEST(WinLayoutSplit, FracIsAShareOfTheLengthLessTheGutter) {
  // The gutter comes off before the share is taken: (804 - 4) * 25 % = 200.
  EXPECT_EQ(LayoutFracSize(RECT{0, 0, 500, 804}, "top", 4, 25), 200);
  // The side picks the axis, so the width counts here: (500 - 4) * 25 % = 124.
  EXPECT_EQ(LayoutFracSize(RECT{0, 0, 500, 804}, "left", 4, 25), 124);
  // 804 * 33.3 % is 267.7, which is rounded to 268 and not cut.
  EXPECT_EQ(LayoutFracSize(RECT{0, 0, 500, 804}, "bottom", 0, 33.3), 268);
}

// Provides a scene without any windows. Each test hangs in the handles it needs, so a name such as
// "playbar" has no window unless the test made one.
class WinLayoutSize : public WindowTest {
protected:
  void SetUp() override {
    WindowTest::SetUp();
    scene = std::make_unique<QilI>(0);
  }
  std::unique_ptr<QilI> scene;
};

TEST_F(WinLayoutSize, EvaluatesExpressions) {
  HWND main = Top(0, 0, 800, 600);
  scene->timeBar = Child(main, 0, 0, 640, 30);
  const RECT r{0, 0, 400, 300};
  // An expression yields a width and a height in one go: "this" is the passed rectangle, a window
  // name is that window's size, and a plain number counts for both. A term followed by ? counts if
  // the condition after it holds, one followed by ~ if it does not.
  struct Case {
    const char* expression;
    int width, height;
  } cases[] = {
      {"this%50", 200, 150},
      {"7%50", 3, 3},
      {"10 + 20 - 5", 25, 25},
      {"this-10%50", 195, 145},         // the percentage scales the sum so far
      {"timebar+4", 644, 34},
      {"timebar?timebar", 640, 30},
      {"timebar~timebar+2", 2, 2},
      {"playbar+3", 3, 3},              // no play bar: (0, 0)
      {"8?nosuch", 0, 0},               // an unknown condition is false
      {"8~nosuch", 8, 8},
      {"", 0, 0},
      // Numbers from the file are clamped to a million pixels or so, and
      // so are their sums and percentages: none overflows an int.
      {"4294967297", 1 << 20, 1 << 20},
      {"2000000000+2000000000", 1 << 20, 1 << 20},
      {"0-2000000000-2000000000", -(1 << 20), -(1 << 20)},
      {"this%99999999999999999999", 1 << 20, 1 << 20},
  };
  // Percentages are cut, not rounded, so 7 at 50 % is 3. They apply to everything before them:
  // (400 - 10) * 50 % = 195.
  for (const Case& c : cases) {
    LayoutSize s = EvalLayoutSize(scene.get(), c.expression, r);
    EXPECT_EQ(s.width, c.width) << c.expression;
    EXPECT_EQ(s.height, c.height) << c.expression;
  }
}

TEST_F(WinLayoutSize, TheOpenPanelStandsForItsCarrier) {
  HWND main = Top(0, 0, 800, 600);
  HWND carrier = Child(main, 0, 0, 300, 500);
  HWND panel = Child(carrier, 0, 0, 280, 480);
  // Without an open panel there is no carrier either, so the name gives null.
  EXPECT_EQ(LayoutWindowByName(scene.get(), "panel"), nullptr);
  scene->currentPanelWindow = panel;
  EXPECT_EQ(LayoutWindowByName(scene.get(), "panel"), carrier);
  // The carrier is laid out, at the size of the panels it holds.
  EXPECT_EQ(LayoutNaturalSize(scene.get(), "panel").width, 280);
  // Placed right below the first panel and 10 pixels wider. The natural size now spans both: the
  // larger width, 290, and the lowest bottom edge, 480 + 100 = 580.
  HWND secondary = Child(carrier, 0, 480, 290, 100);
  EXPECT_EQ(LayoutNaturalSize(scene.get(), "panel").width, 290);
  EXPECT_EQ(LayoutNaturalSize(scene.get(), "panel").height, 580);
  DestroyWindow(secondary);
  EXPECT_EQ(LayoutWindowByName(scene.get(), "nothing"), nullptr);
  EXPECT_TRUE(LayoutSizeCondition(scene.get(), "panel"));
  // A floating panel takes no room in the layout, so the condition fails although the panel window
  // still exists.
  scene->floatPanel = 1;
  EXPECT_FALSE(LayoutSizeCondition(scene.get(), "panel"));
}

// The docked carrier is made at 200 x 200 and never fitted to its panel:
// the panel column came out 200 pixels wide and cut the tracker panel's
// right-hand buttons. Its template is 108 x 313 dialog units, which with
// the program's base units of 8 x 15 are 216 x 586 pixels.
INT_PTR QuietPanelProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

TEST_F(WinLayoutSize, TheDockedTrackerPanelColumnIsAsWideAsItsTemplate) {
  // The base units belong to the whole process, so the old value is kept and put back at the end.
  const LONG oldUnits = GetDialogBaseUnits();
  // Must come before the dialog is created, since that is when dialog units are turned into
  // pixels. A horizontal unit is a quarter of the base width, a vertical one an eighth of the base
  // height.
  SetDialogBaseUnits(8, 15);
  HWND main = Top(0, 0, 1200, 900);
  HWND carrier = Child(main, 100, 100, 200, 200);
  HWND panel = Make(CreateDialogParam(nullptr, 105, carrier, QuietPanelProc, 0));
  ASSERT_NE(panel, nullptr);
  scene->currentPanelWindow = panel;
  const LayoutSize natural = LayoutNaturalSize(scene.get(), "panel");
  EXPECT_EQ(natural.width, 216);
  // 313 * 15 / 8 is 586.875, and the fraction is dropped. The width comes out even: 108 * 8 / 4 =
  // 216.
  EXPECT_EQ(natural.height, 586);
  // Asks again the way a layout file would, through the expression, to show that both routes give
  // the template's width.
  const LayoutSize column = EvalLayoutSize(scene.get(), "panel", RECT{0, 0, 1200, 900});
  EXPECT_EQ(column.width, 216) << "the layout's widthof=\"panel\"";
  SetDialogBaseUnits(LOWORD(oldUnits), HIWORD(oldUnits));
}

}  // namespace

namespace {

// Parses a layout text as the file reader would.
XmlNode* Parse(const std::string& text) {
  // The stream reads straight from the string's memory. It is opened for reading, so the
  // const_cast leads to no write, and it is closed before the text can go away.
  FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  // The caller gets the document and has to Release it, unless it hands it to the scene.
  XmlNode* doc = new XmlNode;
  // A fatal assertion cannot be used in a function that returns a value, so a failed parse is
  // recorded and the test goes on.
  EXPECT_EQ(doc->ReadStream(f), 1) << text;
  fclose(f);
  return doc;
}

// Adds a main window of 1000 x 800 with two small children at odd positions. A child still at its
// starting place shows that the layout did not touch it.
class WinLayoutPlace : public WinLayoutSize {
protected:
  void SetUp() override {
    WinLayoutSize::SetUp();
    main = Top(0, 0, 1000, 800);
    scene->contentWindow = Child(main, 1, 1, 10, 10);
    scene->timeBar = Child(main, 2, 2, 10, 30);
  }
  // Window rectangles come in screen coordinates while the layout works in the main window's
  // client area, so both corners are converted before comparing.
  RECT Where(HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    ScreenToClient(main, &corners[0]);
    ScreenToClient(main, &corners[1]);
    return RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
  }
  HWND main = nullptr;
};

TEST_F(WinLayoutPlace, SplitsPlaceTheWindows) {
  // Some rows worked out: 25 % of 800 - 4 is 199, so the rest starts at 203. A margin of 10 leaves
  // 10 to 790 in height, and a time bar 30 high at the bottom starts at 760. Aligned, the 10 x 30
  // time bar is centred at 495 and rests on the lower edge at 100.
  struct Case {
    const char* element;
    const char* content;
    const char* timebar;
  } cases[] = {
      {R"(<split side="left" pixels="200" gutter="4"><window name="timebar"/><window name="content"/></split>)",
       "204,0,1000,800", "0,0,200,800"},
      {R"(<split side="left" pixels="200" gutter="4" swap="yes"><window name="timebar"/><window name="content"/></split>)",
       "0,0,200,800", "204,0,1000,800"},
      {R"(<split side="top" frac="25" gutter="4"><window name="timebar"/><window name="content"/></split>)",
       "0,203,1000,800", "0,0,1000,199"},
      {R"(<split side="bottom" heightof="timebar" margin="10"><window name="content"/><window name="timebar"/></split>)",
       "10,10,990,760", "10,760,990,790"},
      {R"(<split side="top" pixels="100"><window name="timebar" align="center" valign="bottom"/><window name="content"/></split>)",
       "0,100,1000,800", "495,70,505,100"},
  };
  for (const Case& c : cases) {
    // Earlier rows stretch the time bar, but the heightof and align rows depend on its own size,
    // so each row starts again from 10 x 30.
    MoveWindow(scene->timeBar, 2, 2, 10, 30, FALSE);
    XmlNode* e = Parse(c.element);
    EXPECT_TRUE(LayoutElement(scene.get(), e, RECT{0, 0, 1000, 800}, nullptr)) << c.element;
    EXPECT_EQ(Text(Where(scene->contentWindow)), c.content) << c.element;
    EXPECT_EQ(Text(Where(scene->timeBar)), c.timebar) << c.element;
    e->Release();
  }
}

TEST_F(WinLayoutPlace, QueryModeMovesNothingAndBrokenSplitsPlaceNothing) {
  XmlNode* e = Parse(R"(<split side="left" pixels="300"><empty/><window name="content"/></split>)");
  RECT out{};
  // With an output rectangle the call reports where the content window would go and moves nothing.
  // The empty element takes the left 300 pixels without needing a window.
  EXPECT_TRUE(LayoutElement(scene.get(), e, RECT{0, 0, 1000, 800}, &out));
  EXPECT_EQ(Text(out), "300,0,1000,800");
  EXPECT_EQ(Text(Where(scene->contentWindow)), "1,1,11,11");
  e->Release();
  // Both elements have a single child where two are needed. The call returns false before the one
  // child that is there gets placed.
  for (const char* broken : {R"(<split pixels="300"><window name="content"/></split>)",
                             R"(<ifelse minwidth="5"><window name="content"/></ifelse>)"}) {
    e = Parse(broken);
    EXPECT_FALSE(LayoutElement(scene.get(), e, RECT{0, 0, 1000, 800}, nullptr)) << broken;
    EXPECT_EQ(Text(Where(scene->contentWindow)), "1,1,11,11") << broken;
    e->Release();
  }
}

// Sizes far past any screen are clamped before they are added: the split
// still cuts the rectangle, and fractions of any size stay within it.
TEST_F(WinLayoutPlace, HugeSizesAreClamped) {
  // The huge sizes come as a plain number, as an expression and as a fraction. The first two add
  // the largest int on top, which would overflow if the size were not limited beforehand.
  for (const char* element :
       {R"(<split side="left" pixels="99999999999" adder="2147483647"><empty/><window name="content"/></split>)",
        R"(<split side="left" widthof="2147483647+2147483647" adder="2147483647"><empty/><window name="content"/></split>)",
        R"(<split side="left" frac="1e300"><empty/><window name="content"/></split>)"}) {
    XmlNode* e = Parse(element);
    RECT out{};
    EXPECT_TRUE(LayoutElement(scene.get(), e, RECT{0, 0, 1000, 800}, &out)) << element;
    // The left piece takes the full width, so the content is left with an empty strip at the right
    // edge.
    EXPECT_EQ(Text(out), "1000,0,1000,800") << element;
    e->Release();
  }
  XmlNode* e = Parse(R"(<Layout by="2147483647" widerthan="2147483647"/>)");
  // The two limits together lie far beyond a width of 1000, so the condition has to fail. A sum
  // that wrapped to a negative number would make it hold.
  EXPECT_FALSE(LayoutConditionsMet(scene.get(), e, RECT{0, 0, 1000, 800}));
  e->Release();
}

TEST_F(WinLayoutPlace, ConditionsChooseAndTaggedElementsAreFound) {
  // Tagged elements are looked up in the scene's layout document, not in the element being laid
  // out. Here the tag "bar" leads to the time bar.
  scene->windowLayout = Parse(R"(<root><Layout/><window tag="bar" name="timebar"/></root>)");
  XmlNode* e = Parse(
      R"(<ifelse minwidth="900" timebar="yes"><tagged name="bar"/><window name="content"/></ifelse>)");
  EXPECT_TRUE(LayoutElement(scene.get(), e, RECT{0, 0, 1000, 800}, nullptr));
  EXPECT_EQ(Text(Where(scene->timeBar)), "0,0,1000,800");
  // The same element in a narrower rectangle: 800 misses the minimum of 900, so the second child
  // is chosen.
  EXPECT_TRUE(LayoutElement(scene.get(), e, RECT{0, 0, 800, 800}, nullptr));
  EXPECT_EQ(Text(Where(scene->contentWindow)), "0,0,800,800");
  e->Release();
  // The first layout stretched the time bar to 1000 pixels. The conditions below count on its
  // width being 10.
  MoveWindow(scene->timeBar, 2, 2, 10, 30, FALSE);
  // A difference equal to "by" is enough. With the time bar at 10, timebar+980 is 990, and 990 +
  // 10 just fits into 1000, while timebar+981 is one too many. A value other than yes or no, such
  // as "maybe", does not make the condition fail.
  struct Case {
    const char* element;
    bool holds;
  } cases[] = {
      {R"(<Layout/>)", true},
      {R"(<Layout minheight="801"/>)", false},
      {R"(<Layout playbar="no" timebar="yes"/>)", true},
      {R"(<Layout playbar="yes"/>)", false},
      {R"(<Layout panel="no" playbar="maybe"/>)", true},
      {R"(<Layout by="10" widerthan="timebar+981"/>)", false},
      {R"(<Layout by="10" widerthan="timebar+980"/>)", true},
      {R"(<Layout higherthan="this"/>)", true},
      {R"(<Layout room="Tracker"/>)", false},
  };
  for (const Case& c : cases) {
    XmlNode* n = Parse(c.element);
    EXPECT_EQ(LayoutConditionsMet(scene.get(), n, RECT{0, 0, 1000, 800}), c.holds) << c.element;
    n->Release();
  }
}

}  // namespace

namespace {

// Collects the message texts. It sits behind a function because the answer hook is a plain
// function that cannot carry state.
std::vector<std::string>& Boxes() {
  static std::vector<std::string> texts;
  return texts;
}
// Answers message boxes, which arrive with template id -1, so that no test waits for a click.
// Other dialogs are left to their usual course.
int AnswerBox(int templateId, const char*, const char* text) {
  if (templateId != -1) return kNoAnswer;
  Boxes().push_back(text ? text : "");
  return IDOK;
}

void Write(const std::string& path, const std::string& text, int64_t mtime) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs(text.c_str(), f);
  std::fclose(f);
  // Sets the file time explicitly. Two writes within one second might otherwise look like the same
  // file to a reader that skips unchanged ones, which is why the tests use rising times.
  struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// Points the two global folder pointers at folders of the test's own, with a good system layout
// and no user layout at the start.
class WinLayoutRead : public WinLayoutSize {
protected:
  void SetUp() override {
    WinLayoutSize::SetUp();
    user = TestFolder() + "/user";
    support = TestFolder() + "/support";
    mkdir(user.c_str(), 0755);
    mkdir(support.c_str(), 0755);
    // The folder may hold a user file from an earlier test.
    std::remove((user + "/winlayout14.xml").c_str());
    oldUser = UserFolder;
    oldSupport = SupportFolder;
    // The globals now point into the fixture's strings, so these must not change or go away until
    // TearDown has put the old pointers back.
    UserFolder = const_cast<char*>(user.c_str());
    SupportFolder = const_cast<char*>(support.c_str());
    Write(support + "/winlayout14.xml", "<root><Layout name=\"system\"/></root>", 1000);
    Boxes().clear();
    oldHook = SetDialogAnswerHook(AnswerBox);
  }
  void TearDown() override {
    SetDialogAnswerHook(oldHook);
    UserFolder = oldUser;
    SupportFolder = oldSupport;
    WinLayoutSize::TearDown();
  }
  // Names the layout in use by its first child's name attribute. It gives an empty string if no
  // document is loaded or the document has no children.
  std::string Which() {
    Str v;
    if (!scene->windowLayout || scene->windowLayout->ChildCount() == 0) return "";
    scene->windowLayout->Child(0)->GetAttribute(Str("name"), v);
    return v.Text();
  }
  std::string user, support;
  char* oldUser = nullptr;
  char* oldSupport = nullptr;
  DialogAnswerHook oldHook = nullptr;
};

TEST_F(WinLayoutRead, TheUserFileWinsAndABrokenOneFallsBack) {
  ReadWindowLayout(scene.get());
  EXPECT_EQ(Which(), "system");
  EXPECT_TRUE(Boxes().empty()) << "no user file is no message";
  Write(user + "/winlayout14.xml", "<root><Layout name=\"mine\"/></root>", 2000);
  ReadWindowLayout(scene.get());
  EXPECT_EQ(Which(), "mine");
  // Comparing the pointer shows more than comparing the name: a second parse of the same file
  // would give an equal name but another document.
  XmlNode* kept = scene->windowLayout;
  ReadWindowLayout(scene.get());
  EXPECT_EQ(scene->windowLayout, kept) << "an unchanged file was parsed again";
  // The Layout element is never closed, so the parse fails as a whole.
  Write(user + "/winlayout14.xml", "<root><Layout name=\"broken\"></root>", 3000);
  ReadWindowLayout(scene.get());
  EXPECT_EQ(Which(), "system");
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0], "User's winlayout did not read ok, falling back to system's.");
  // The same broken file is told once, not at every layout pass.
  ReadWindowLayout(scene.get());
  EXPECT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Which(), "system");
  // Now neither file can be read. The user file has not changed since it was reported, so just the
  // second message is added.
  Write(support + "/winlayout14.xml", "<root", 4000);
  ReadWindowLayout(scene.get());
  EXPECT_EQ(Which(), "system") << "the document kept stays in use";
  ASSERT_EQ(Boxes().size(), 2u);
  EXPECT_EQ(Boxes()[1], "Could not read winlayout, keeping the existing one.");
  // Changed, the user's file is tried again.
  Write(user + "/winlayout14.xml", "<root><Layout name=\"fixed\"/></root>", 5000);
  // The new file time lifts the user file out of its failed state, even though the system file is
  // still broken.
  ReadWindowLayout(scene.get());
  EXPECT_EQ(Which(), "fixed");
}

// 31 splits, each of whose two tagged children names the next: a few kB
// that reach 2^31 paths.
std::string DoublingLayout(int levels) {
  // The layout enters at s0, and every level up to the last is a split, which the function closes
  // with a single window. The text grows by one line per level while the number of paths doubles.
  std::string s = "<winlayout><Layout name=\"doubling\"><tagged name=\"s0\"/></Layout>\n";
  for (int i = 0; i < levels; ++i) {
    const std::string next = "s" + std::to_string(i + 1);
    s += "<split tag=\"s" + std::to_string(i) + "\" side=\"left\" pixels=\"1\"><tagged name=\"" + next +
         "\"/><tagged name=\"" + next + "\"/></split>\n";
  }
  return s + "<window tag=\"s" + std::to_string(levels) + "\" name=\"content\"/></winlayout>\n";
}

TEST_F(WinLayoutRead, ALayoutThatCostsTooMuchWorkIsRefused) {
  Write(user + "/winlayout14.xml", DoublingLayout(31), 2000);
  ReadWindowLayout(scene.get());
  // The file is well-formed, so it is the amount of work that gets it refused. It is then treated
  // like a file that did not parse, message included.
  EXPECT_EQ(Which(), "system");
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0], "User's winlayout did not read ok, falling back to system's.");
  // Eight levels are 256 paths: read, and laid out whole.
  Write(user + "/winlayout14.xml", DoublingLayout(8), 3000);
  ReadWindowLayout(scene.get());
  EXPECT_EQ(Which(), "doubling");
  EXPECT_TRUE(LayoutIsWhole(scene.get(), scene->windowLayout->Child(0)->Child(0)));
  // A pass over a document that was never read (set directly) stops too.
  scene->windowLayout->Release();
  scene->windowLayout = Parse(DoublingLayout(31).c_str());
  // The inner Child(0) is the tagged element that leads to s0. Both calls have to give up and
  // return false instead of following 2^31 paths, which would keep the test from ending.
  EXPECT_FALSE(LayoutIsWhole(scene.get(), scene->windowLayout->Child(0)->Child(0)));
  EXPECT_FALSE(LayoutElement(scene.get(), scene->windowLayout->Child(0)->Child(0), RECT{0, 0, 100, 100}, nullptr));
}

}  // namespace

namespace {

// Room conditions and the room tab bar's width come from the floors above.
TEST_F(WinLayoutSize, RoomsAndTheTabBarWidthComeThroughTheHooks) {
  HWND main = Top(0, 0, 800, 600);
  scene->roomTabBar = Child(main, 0, 0, 640, 24);
  // The first hook names the current room, the second gives the tab bar's width. The 333 differs
  // from the window's 640 so that the source of a width can be told.
  InstallLayoutHooks({[](QilI*, Str* out) { out->Set("Solver"); }, [](QilI*, HWND) { return 333; }});
  // If room is given twice, one match is enough. For the widths, 333 is below 400, but 333 + 68 =
  // 401 is not.
  struct Case {
    const char* element;
    bool holds;
  } cases[] = {
      {R"(<Layout room="Solver"/>)", true},
      {R"(<Layout room="Tracker"/>)", false},
      {R"(<Layout room="Tracker" room="Solver"/>)", true},
      {R"(<Layout room="solver"/>)", false},  // names compare exactly
      {R"(<Layout widerthan="toptab"/>)", true},
      {R"(<Layout widerthan="toptab+68"/>)", false},
  };
  for (const Case& c : cases) {
    XmlNode* n = Parse(c.element);
    EXPECT_EQ(LayoutConditionsMet(scene.get(), n, RECT{0, 0, 400, 300}), c.holds) << c.element;
    n->Release();
  }
  const LayoutSize tabs = LayoutNaturalSize(scene.get(), "toptab");
  EXPECT_EQ(tabs.width, 333);
  // The height comes from the window, since the hook supplies a width alone.
  EXPECT_EQ(tabs.height, 24);
  // Clears the hooks for later tests. The next check shows that without them the width is 0, even
  // though the tab bar window is still 640 wide.
  InstallLayoutHooks({});
  EXPECT_EQ(LayoutNaturalSize(scene.get(), "toptab").width, 0);
}

}  // namespace

namespace {

// The play bar never changes size: measured once per process, again only
// while it measured 0 wide.
TEST_F(WinLayoutSize, ThePlayBarIsMeasuredOnce) {
  HWND main = Top(0, 0, 800, 600);
  scene->playBar = Child(main, 0, 0, 0, 30);
  // Relies on no earlier test in this process having measured a play bar with a width. A
  // remembered size would be returned here in place of 0.
  EXPECT_EQ(LayoutNaturalSize(scene.get(), "playbar").width, 0);
  MoveWindow(scene->playBar, 0, 0, 120, 30, FALSE);
  LayoutSize first = LayoutNaturalSize(scene.get(), "playbar");
  EXPECT_EQ(first.width, 120);
  EXPECT_EQ(first.height, 30);
  MoveWindow(scene->playBar, 0, 0, 200, 40, FALSE);
  LayoutSize later = LayoutNaturalSize(scene.get(), "playbar");
  // The window is 200 x 40 by now, yet the size from the first successful measurement comes back,
  // height included.
  EXPECT_EQ(later.width, 120);
  EXPECT_EQ(later.height, 30);
}

}  // namespace
