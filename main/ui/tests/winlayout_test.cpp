// The main window layout's split cuts and size expressions.
#include "ui/winlayout.h"

#include <memory>
#include <string>

#include "platform/tests/wintest.h"
#include "scene/qili.h"

namespace {

std::string Text(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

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
  const RECT r{0, 0, 1000, 800};
  for (const Case& c : cases) {
    RECT first, second;
    SplitLayoutRect(r, c.side, c.size, c.gutter, &first, &second);
    EXPECT_EQ(Text(first), c.first) << c.side << " " << c.size;
    EXPECT_EQ(Text(second), c.second) << c.side << " " << c.size;
  }
}

TEST(WinLayoutSplit, FracIsAShareOfTheLengthLessTheGutter) {
  EXPECT_EQ(LayoutFracSize(RECT{0, 0, 500, 804}, "top", 4, 25), 200);
  EXPECT_EQ(LayoutFracSize(RECT{0, 0, 500, 804}, "left", 4, 25), 124);
  EXPECT_EQ(LayoutFracSize(RECT{0, 0, 500, 804}, "bottom", 0, 33.3), 268);
}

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
  };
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
  EXPECT_EQ(LayoutWindowByName(scene.get(), "panel"), nullptr);
  scene->currentPanelWindow = panel;
  EXPECT_EQ(LayoutWindowByName(scene.get(), "panel"), carrier);
  EXPECT_EQ(LayoutNaturalSize(scene.get(), "panel").width, 300);
  EXPECT_EQ(LayoutWindowByName(scene.get(), "nothing"), nullptr);
  EXPECT_TRUE(LayoutSizeCondition(scene.get(), "panel"));
  scene->floatPanel = 1;
  EXPECT_FALSE(LayoutSizeCondition(scene.get(), "panel"));
}

}  // namespace
