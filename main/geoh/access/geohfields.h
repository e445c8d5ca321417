// The GeoH fields of object rows (table 3): their groups and defaults, the
// joint conversion between the six channel values and a transform, and the
// process-wide colour counter of new GeoH objects. The ObjectAccess members
// that use them are declared in scene/objaxs.h.
#pragma once

#include <cstdint>

#include "core/transform.h"

constexpr int kGeoHChannels = 7;       // 0-2 translation, 3-5 rotation, 6 distance
constexpr int kGeoHJointChannels = 6;  // those with a range and a joint meaning
constexpr int kGeoHSolverMode = 10;    // object field 15 of a GeoH object

// Groups of ObjectAccess::InitGeoHFields; opening an older file passes the
// groups of the fields its rows lack.
enum : int {
  kGeoHGroupCore = 0x1,          // 64-93, then the binding 94-102
  kGeoHGroupFrameError = 0x2,    // 103
  kGeoHGroupKeyFrames = 0x4,     // 104
  kGeoHGroupLinks = 0x8,         // 105, 106
  kGeoHGroupIsFine = 0x10,       // 107
  kGeoHGroupKeyEvery = 0x20,     // 108
  kGeoHGroupSolver = 0x40,       // 109-112
  kGeoHGroupSpinny = 0x80,       // 113
  kGeoHGroupFancyBones = 0x100,  // 114
  kGeoHGroupDontTrack = 0x200,   // 137
  kGeoHGroupAll = 0x3FF,
};

// Channel ranges of a fresh row (radians for 3-5).
extern const double kGeoHDefaultMin[kGeoHJointChannels];
extern const double kGeoHDefaultMax[kGeoHJointChannels];
// Lock value without keys: 0, and 100 for the distance channel.
double GeoHDefaultLockValue(int channel);
constexpr int kGeoHDefaultFancyBones = 2;  // additive deformation
constexpr int kGeoHDefaultWeightChannel = 1;

// Joint transform from values tx, ty, tz, rx, ry, rz: translation t and
// rotation Ry·Rx·Rz for row vectors (about y first, then x, then z, fixed
// axes).
void XformFromGeoHChannels(const double values[6], Transform* out);
// The same from the sines and cosines of rx, ry, rz that GeoHTurnTrig gave
// (the same bits as XformFromGeoHChannels).
void XformFromGeoHTurns(const double values[6], const double sines[3], const double cosines[3], Transform* out);
void GeoHTurnTrig(double angle, double* sine, double* cosine);
// The inverse: rx in [-90°, 90°]; at the pole (|h| < 1e-8) ry = 0 and rz
// takes the rest.
void XformToGeoHChannels(const Transform* xform, double values[6]);

// The colour counter: c advances by 241 modulo 576 and gives the colour
// 0x00BBGGRR. NextGeoHColorFrom steps a counter of the caller's;
// NextGeoHColor the program's, which starts at 64.
int NextGeoHColorFrom(int* counter);
int NextGeoHColor();
