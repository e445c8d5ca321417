// The screen key of a shot: a pixel is screen when its luma, its chroma
// along the key hue and its distance from the hue axis pass the shot's
// thresholds (shot fields 39-42). The key colour is found from a frame, or
// taken from one colour; the swatch shows the nominal colour of the
// settings.
#pragma once

#include <cstdint>

class QilI;

struct GreenScreenKey {
  QilI* scene = nullptr;
  int shot = -1;
  float lumaR = 0, lumaG = 0, lumaB = 0;
  float alongR = 0, alongG = 0, alongB = 0;
  float acrossR = 0, acrossG = 0, acrossB = 0;
  float lumaMin = 0, chromaMin = 0, acrossMax = 0;
  int swatchRed = 0, swatchGreen = 0, swatchBlue = 0;

  // Red, green and blue in the key's pixel scale; all in single precision,
  // each threshold itself counting as screen.
  bool IsScreen(float r, float g, float b) const {
    const float y = lumaR * r + lumaG * g + lumaB * b;
    const float along = alongR * r + alongG * g + alongB * b;
    const float across = acrossR * r + acrossG * g + acrossB * b;
    return y >= lumaMin && along >= chromaMin && (across < 0 ? -across : across) <= acrossMax;
  }
  // The swatch as 0x00BBGGRR.
  uint32_t SwatchColor() const {
    return static_cast<uint32_t>(swatchRed) | static_cast<uint32_t>(swatchGreen) << 8 |
           static_cast<uint32_t>(swatchBlue) << 16;
  }
};

// The key of the shot for pixel values of the scale (256 for 8-bit values,
// 65536 for 16-bit ones, so that an 8-bit 255 has luma 255/256). Fields the
// shot does not hold, or holds as non-finite numbers, take their defaults.
void SetupGreenScreenKey(GreenScreenKey* key, QilI* scene, int shot, int scale);

// Hue, luma and chroma of the key's shot found from frame f (hue from a
// histogram of strongly coloured cells of a 48 x 32 grid, luma and chroma
// from the cells near that hue); the caller holds the undo hold. Nothing
// happens when the frame cannot be read.
void AutoSetKeyColor(const GreenScreenKey& key, int frame);

// Hue, luma and chroma that make `colour` (0x00BBGGRR) the swatch colour of
// the shot's key, where that colour is brighter and more saturated than
// half; the caller holds the undo hold.
void SetKeyFromColor(QilI* scene, int shot, uint32_t colour);
