// The tone curve trackers are shown with, on one 16-bit component:
// brightness L and gain G (0..65535) give (min(max(c - L, 0), G) * D) >> 22
// with D = floor(65535 * 16384 / G); at no brightness and full gain the
// high byte.
#pragma once

#include <cstdint>

struct TrackerViewTone {
  int brightness = 0, gain = 65535, factor = 16384;
};
TrackerViewTone TrackerViewToneFor(double brightness, double gain);
uint8_t TrackerViewComponent(const TrackerViewTone& tone, uint16_t c);
