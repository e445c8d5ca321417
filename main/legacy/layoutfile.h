// The older viewport-layout list file "layout14.ini": per layout a line
// "<pane count> <name>", then one line "    <short name> <left> <top>
// <right> <bottom>" per pane, the rectangle in fractions of the view area.
// The settings import and the older build read it with the same reader.
// Outside input: every count is bounded and every fraction checked.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

struct LayoutPane {
  int kind = 0;  // the pane type, 0 to 26
  double left = 0, top = 0, right = 1, bottom = 1;
  double savedLeft = 0, savedTop = 0, savedRight = 1, savedBottom = 1;  // as read
};

struct LayoutEntry {
  std::string name;
  std::vector<LayoutPane> panes;
};

constexpr int kMaxLayoutPanes = 64;
constexpr int kMaxLayouts = 1000;
// Lines are read up to this length; the rest of a longer line is dropped.
constexpr int kMaxLayoutLine = 1023;

// Reads layouts until a layout line or one of its pane lines does not
// read: a pane count outside 1 to kMaxLayoutPanes, a pane line without its
// four numbers, or a fraction that is not finite in [0, 1] with left <=
// right and top <= bottom ends the reading, keeping the layouts before it.
// The name is the rest of the layout line after its blank. An unknown short
// name (compared ignoring case) is the camera pane. A read that fails gives
// no layouts, with its errno in *readError (may be null; 0 when none did).
std::vector<LayoutEntry> ReadLayoutFile(FILE* file, int* readError = nullptr);
std::vector<LayoutEntry> ReadLayoutText(const std::string& text);
// The file's text; line ends in a name are written as blanks so the name
// stays on its line.
std::string LayoutFileText(const std::vector<LayoutEntry>& layouts);
