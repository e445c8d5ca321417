// Stand-ins for the image preprocessor's shot services until it is built:
// without the padding fields the three aspects of a shot are one, and no
// auto-tracking configuration is known.
#pragma once

class ShotAccess;
class QilI;
struct ObjRef;

// Makes the image, padded and reference aspects (shot fields 1, 34, 35)
// consistent with the padding; direction 0 from the image aspect.
void SyncShotAspects(ShotAccess* shots, int shot, int direction);
// Left plus right padding as a fraction of the width (0 without padding).
double ShotHorizontalPadding(ShotAccess* shots, int shot);
// The value under (configuration, key) of the configuration store, both
// packed big-endian; false when absent.
bool GetConfigValue(int config, int key, double* out);
// Applies the auto-tracking configuration named by the object's field 35.
void ApplyAutoTrackPreset(QilI* scene, ObjRef o);

constexpr int FourCC(char a, char b, char c, char d) {
  return static_cast<int>((static_cast<unsigned>(a) << 24) | (static_cast<unsigned>(b) << 16) |
                          (static_cast<unsigned>(c) << 8) | static_cast<unsigned>(d));
}
