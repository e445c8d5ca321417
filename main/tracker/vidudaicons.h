// The tile view's three placeholder pictures, 96 x 96 BGRA: a clock while
// the frame loads, a switch where the tracker is disabled, a question mark
// where it has no position or no picture.
#pragma once

#include <cstdint>

enum TilePlaceholder : int { kTileWaiting = 0, kTileDisabled = 1, kTileQuestion = 2 };
constexpr int kTilePlaceholderSide = 96;

// Made once; 96 x 96 pixels, rows top down.
const uint32_t* TilePlaceholderPixels(int which);
