// How a mesh texture lies in its image file: the eight rotation/flip
// settings of txFlip ("None", "Rotate 90", "Rotate 180", "Rotate 270",
// "Flip X", "Flip X, 90", ...), and the alpha a spread maps to.
#pragma once

// Bits 0-1 the rotation, bit 2 the flip. The image of a W x H texture is
// W x H for an even rotation, H x W for an odd one.
void TexFlipImageSize(int flip, int texW, int texH, int* imageW, int* imageH);
// The image pixel (row 0 the first row of the image buffer) of texel
// (tx, ty); readers and writers use the same mapping.
void TexelToPixel(int flip, int texW, int texH, int tx, int ty, int* x, int* y);

// Alpha of a texel from the spread s of its samples: 1 at or below low, 0
// at or above high, 1 - ((s - low) / (high - low))^gamma between.
float TexAlphaFromSpread(float s, double low, double gamma, double high);
