// Stand-ins for the motion configurations the object accessor reads until
// they are wired in: no auto-tracking configuration is known.
#pragma once

class QilI;
struct ObjRef;

// The value under (configuration, key) of the configuration store, both
// packed big-endian; false when absent.
bool GetConfigValue(int config, int key, double* out);
// Applies the auto-tracking configuration named by the object's field 35.
void ApplyAutoTrackPreset(QilI* scene, ObjRef o);

constexpr int FourCC(char a, char b, char c, char d) {
  return static_cast<int>((static_cast<unsigned>(a) << 24) | (static_cast<unsigned>(b) << 16) |
                          (static_cast<unsigned>(c) << 8) | static_cast<unsigned>(d));
}
