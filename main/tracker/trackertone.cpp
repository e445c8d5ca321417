#include "tracker/trackertone.h"

#include <algorithm>
#include <cmath>

TrackerViewTone TrackerViewToneFor(double brightness, double gain) {
  TrackerViewTone tone;
  tone.brightness = static_cast<int>(std::lrint(brightness * 65535));
  // A gain read as zero or less (never stored by the panel) would divide
  // by zero: it shows as the smallest gain.
  tone.gain = std::max(1, static_cast<int>(std::lrint(gain * 65535)));
  tone.factor = static_cast<int>(std::floor(65535.0 * 16384.0 / tone.gain));
  return tone;
}

uint8_t TrackerViewComponent(const TrackerViewTone& tone, uint16_t c) {
  if (tone.brightness == 0 && tone.factor == 16384) return static_cast<uint8_t>(c >> 8);
  const int64_t v = std::min(std::max(static_cast<int>(c) - tone.brightness, 0), tone.gain);
  return static_cast<uint8_t>(std::min<int64_t>((v * tone.factor) >> 22, 255));
}
