// The layout list file: what reads, where a damaged file stops, and a
// written list reading back equal.
#include "legacy/layoutfile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Names(const std::vector<LayoutEntry>& list) {
  std::vector<std::string> out;
  for (const auto& e : list) out.push_back(e.name);
  return out;
}

TEST(LayoutFile, ShortNamesAreMatchedIgnoringCaseAndUnknownOnesAreTheCamera) {
  const auto list = ReadLayoutText("4 Quad\n    CAM 0 0 0.5 0.5\n    top 0.5 0 1 0.5\n    PerspB 0 0.5 0.5 1\n"
                                   "    nosuch 0.5 0.5 1 1\n");
  ASSERT_EQ(1u, list.size());
  std::vector<int> kinds;
  for (const auto& p : list[0].panes) kinds.push_back(p.kind);
  // "PerspB" is 14 despite its capitals, and "nosuch" falls back to 0, the same kind as "CAM".
  EXPECT_EQ((std::vector<int>{0, 1, 14, 0}), kinds);
  const LayoutPane& p = list[0].panes[1];
  // Reading also fills the saved edges, which the layout editor later restores from.
  EXPECT_EQ((std::vector<double>{0.5, 0, 1, 0.5}), (std::vector<double>{p.savedLeft, p.savedTop, p.savedRight, p.savedBottom}));
}

// Each damaged text stands between two copies of a good layout. Exactly one "Single" in the result
// shows both halves of the rule: the layout before the damage is kept, and the good one after it
// is not reached.
TEST(LayoutFile, ReadingStopsAtTheFirstLayoutThatDoesNotReadAndKeepsThoseBefore) {
  const std::string good = "1 Single\n    cam 0 0 1 1\n";
  const struct {
    const char* what;
    std::string text;
  } kCases[] = {
      {"no count", "Single\n    cam 0 0 1 1\n"},
      {"no panes", "0 Empty\n"},
      {"too many panes", "65 Many\n"},
      {"a huge count", "99999999999 Huge\n    cam 0 0 1 1\n"},
      {"no name", "1 \n    cam 0 0 1 1\n"},
      {"a missing pane line", "2 Half\n    cam 0 0 1 1\n"},
      {"a pane line short of numbers", "1 Short\n    cam 0 0 1\n"},
      {"not a number", "1 NaN\n    cam nan 0 1 1\n"},
      {"infinite", "1 Inf\n    cam 0 0 inf 1\n"},
      {"past the view area", "1 Big\n    cam 0 0 1.5 1\n"},
      {"before it", "1 Neg\n    cam -0.1 0 1 1\n"},
      {"inside out", "1 Flip\n    cam 0.8 0 0.2 1\n"},
  };
  for (const auto& c : kCases) {
    const auto list = ReadLayoutText(good + c.text + good);
    EXPECT_EQ(std::vector<std::string>{"Single"}, Names(list)) << c.what;
  }
}

TEST(LayoutFile, ANameIsTheRestOfItsLine) {
  const std::string longName(300, 'n');
  // Only the line ending is cut off: the double space and the trailing blank stay, the carriage
  // return goes, and a name of 300 characters is not shortened.
  const auto list = ReadLayoutText("1 My  Layout \r\n    cam 0 0 1 1\r\n1 " + longName + "\n    top 0 0 1 1\n");
  EXPECT_EQ((std::vector<std::string>{"My  Layout ", longName}), Names(list));
}

TEST(LayoutFile, AWrittenListReadsBackEqual) {
  std::vector<LayoutEntry> list(2);
  list[0].name = "Two up";
  list[0].panes.resize(2);
  // The other edges and the kind keep their defaults, which the expected text shows as "cam 0 0
  // 0.5 1".
  list[0].panes[0].right = 0.5;
  list[0].panes[1] = {5, 0.5, 0, 1, 1};
  // A line break inside a name would split the layout's header line, so the name is written with a
  // space in its place.
  list[1].name = "line\nbreak";
  list[1].panes.resize(1);
  list[1].panes[0].kind = 26;
  const std::string text = LayoutFileText(list);
  EXPECT_EQ(0u, text.find("2 Two up\n    cam 0 0 0.5 1\n    front 0.5 0 1 1\n"));
  const auto back = ReadLayoutText(text);
  ASSERT_EQ(2u, back.size());
  EXPECT_EQ("line break", back[1].name);
  EXPECT_EQ(26, back[1].panes[0].kind);
  EXPECT_EQ(5, back[0].panes[1].kind);
  // One half has an exact binary form, so plain equality holds after the trip through text.
  EXPECT_EQ(0.5, back[0].panes[1].left);
}

}  // namespace
