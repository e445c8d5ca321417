// The graph editor's own pictures: the node list's icon strip, drawn here
// rather than read from files. Icons by number: 0 collapsed, 1 exposed,
// 2 drawn, 3 not drawn, 4 enabled, 5 disabled, 6 visible, 7 hidden,
// 8 locked, 9 unlocked, 10 some drawn, 11 enabled and locked, 12 disabled
// and locked, 13 included, 14 some included, 15 not included, 16 zoom,
// 17 zooming, 18 pan, 19 panning, 20 zoom of a hidden curve, 21 pan of a
// hidden curve; 22 to 31 blank; 32 to 63 the key marks of tracks mode:
// 32 a key of a row without direction, 33 forward, 34 backward, with 4 added
// when selected and 8 for a frame of selected and unselected keys; n | 0x13
// the stretched middle of a merged run and n | 0x0C the rim drawn over its
// ends.
#pragma once

#include <vector>

constexpr int kGreditIconCell = 32;  // pixels; drawn at half size
constexpr int kGreditIconCount = 64;

// The button strips' icons, one row of 64-pixel cells: 1 a released
// button, 2 a pressed one, 4, 5, 6, 28, 33 and 35 the lit looks of
// two-state buttons, 19 and 20 the sort button's; 8 to 37 otherwise the
// pictures drawn over them.
constexpr int kGreditToolCell = 64;
constexpr int kGreditToolCount = 38;
std::vector<unsigned char> GreditToolIcons();

// The time widget's toggle pictures, one row of 96-pixel cells: 2 the
// slider, 3 the scroll bar; 0 and 1 blank.
constexpr int kGreditTimeCell = 96;
constexpr int kGreditTimeCount = 4;
std::vector<unsigned char> GreditTimeIcons();

// A 32-bit BMP file image of the icons in one row of cells.
std::vector<unsigned char> GreditListIcons();
// The scroll thumb's round caps, for contexts whose points are too small:
// two white discs in cells of `cell` pixels (icon 0 the thumb, 1 under the
// mouse), to be tinted.
std::vector<unsigned char> GreditKnobStrip(int cell);
