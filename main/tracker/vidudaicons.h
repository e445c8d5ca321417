// The tile view's three placeholder pictures, 96 x 96 BGRA: a clock while
// the frame loads, a switch where the tracker is disabled, a question mark
// where it has no position or no picture.
#pragma once

#include <cstdint>
#include <vector>

enum TilePlaceholder : int { kTileWaiting = 0, kTileDisabled = 1, kTileQuestion = 2 };
constexpr int kTilePlaceholderSide = 96;

// Made once; 96 x 96 pixels, rows top down.
const uint32_t* TilePlaceholderPixels(int which);

// The scroll knob's round caps for contexts whose points cannot be that
// big: a 32-bit BMP of two 24 x 24 cells, a disc as wide as the knob in the
// knob's colour, then in the highlight's (both 0x00BBGGRR).
constexpr int kTileCapCell = 24;
std::vector<unsigned char> TileCapStrip(int knobColour, int hiliteColour);
