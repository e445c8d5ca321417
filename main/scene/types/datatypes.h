// The data-type codes of the scene database and the value records they
// name. The record layouts are the scene file's layout: the file writes them
// byte for byte, so every size and offset below is checked at compile time
// and must never change. Declarations only: the numeric kit's scene
// interfaces use them below the database itself.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/transform.h"

// ------------------------------------------------------------ type codes

// Codes 0-2 name node kinds, the others value records. Stored in files.
enum DataType : int {
  DT_NUL = 0,  // empty slot; as a requested type it matches any datum
  DT_NOD = 1,  // NodeTab
  DT_LIS = 2,  // ListHdr
  DT_INT = 3,
  DT_DBL = 4,
  DT_STR = 5,  // zero-terminated; the size counts the terminator
  DT_VECTOR = 6,
  DT_TRANSFORM = 7,
  DT_TRACKERKEY = 8,
  DT_TRACKERHIST = 9,
  DT_OLDTRANSFORMKEY = 10,
  DT_FOVKEY = 11,
  DT_FACE = 12,
  DT_POINT = 13,
  // 14 has no type
  DT_BLIP = 15,
  DT_COARSECOEF = 16,
  DT_ROTOKEY = 17,
  DT_ENABLE = 18,  // bits 0-30 frame, bit 31 on
  DT_INDIVIDKEY = 19,
  DT_PRELEVELKEY = 20,
  DT_PREROIKEY = 21,
  DT_CHAR = 22,
  DT_AREALMAP = 23,
  DT_GENKEY = 24,
  DT_KEYSEL = 25,
  DT_INTARRAY = 26,
  DT_TEXTURE = 27,  // image bytes, never byte-swapped
  DT_TEXALPHA = 28,
  DT_VTXTRKLINK = 29,
  DT_STROKEHDR = 30,
  DT_TRIPLELINK = 31,
  DT_LONG = 32,  // int64: unique ids, time stamps
  DT_FVECTOR = 33,
  DT_FLOAT = 34,
  DT_HEXKEY = 35,
  DT_LAST = DT_HEXKEY
};

// A DT_ENABLE word: from its frame on, the thing is on or off.
constexpr uint32_t kEnableOn = 0x80000000u;
inline int EnableFrame(uint32_t w) { return static_cast<int>(w & 0x7FFFFFFFu); }
inline bool EnableState(uint32_t w) { return (w & kEnableOn) != 0; }
inline uint32_t MakeEnable(int frame, bool on) {
  return (static_cast<uint32_t>(frame) & 0x7FFFFFFFu) | (on ? kEnableOn : 0u);
}

// ------------------------------------------------------------ value records
// Little-endian in memory and in files this program writes.

struct Vector {
  double x, y, z;
};
struct Point {
  double x, y;
};
struct FVector {
  float x, y, z;
};
// A hand-placed 2-D key.
struct TrackerKey {
  int32_t frame;
  float u, v;
};
// A tracked 2-D position with its figure of merit.
struct TrackerHist {
  int32_t flags;  // 0x01 visited, 0x02 enabled, 0x04 valid position, 0x08 key; the index is the frame
  float u, v;
  float fom;
};
struct OldTransformKey {
  Transform xform;
  int32_t state;
  int32_t keyTypes;  // missing in files of old versions (100 bytes)
};
struct FOVKey {
  double fovRad;
  int32_t state;  // 0 invalid, 1 valid, 2 key
  int32_t keyType;  // missing in files of old versions (12 bytes)
};
struct Face {
  int32_t flags;
  int32_t v[3];
};
// A feature candidate found on one frame (tracker/blipaxs.h).
struct Blip {
  int64_t trk;            // unique id of the tracker made from its trail, -1 none
  float u, v;             // normalised image position
  int32_t previous;       // index in the nearest earlier non-skip frame's list, -1 none
  int32_t following;      // the same towards later frames
  uint16_t type;          // kind bits; the top bit set: an empty element
  uint16_t size;          // detection size in pixels
  uint16_t amplitude;     // strength 0..65535
  int16_t obj;            // camera or moving object row, -1 none
};
// The default element of every blip list: no blip.
inline constexpr Blip kDefaultBlip = {-1, 0.0f, 0.0f, -1, -1, 0xFFFF, 0, 0, -1};
struct CoarseCoef {
  int32_t head;
  uint8_t reserved[4];  // missing in files of old versions (164 bytes)
  double coef[20];
};
struct RotoKey {
  int32_t isKey;
  float x, y;
};
struct IndividKey {
  int32_t flags;
  float x, y, z;
};
struct PreLevelKey {
  int32_t frame;
  uint8_t reserved[4];
  double low, mid, high;
};
struct PreROIKey {
  int32_t frame;
  uint8_t reserved[4];
  double minX, minY, maxX, maxY;
};
struct ArealMap {
  int32_t words[109];  // 8, 1, 32, 64 and 4 of them, all 32-bit units
  uint8_t bytes[1136];
};
// One key of an animated channel (used by the keyed-channel accessors).
struct GenKey {
  double x, y, z;  // channels of fewer dimensions use the leading values
  int32_t frame;
  int32_t keyType;
};
struct VertexTrackerLink {
  int32_t shot, vertex, tracker;
};
struct StrokeHeader {
  float density, size, sharpness;
  int32_t firstKey, keyCount, keyType;
  int32_t more[10];
};
struct TripleLink {
  int32_t tracker;
  int32_t shot;
  int32_t v[3];
  float a, b, c;
};
// A pose key: channels x, y, z, tilt, pan, roll (radians).
struct HexKey {
  double x, y, z;
  double tilt, pan, roll;
  int32_t state;     // 0 invalid, 1 valid, 2 key
  int32_t keyTypes;  // bit c linear, bit 8 + c not keyed
};

static_assert(sizeof(Vector) == 24);
static_assert(sizeof(Transform) == 96);
static_assert(sizeof(TrackerKey) == 12);
static_assert(sizeof(TrackerHist) == 16);
static_assert(sizeof(OldTransformKey) == 104 && offsetof(OldTransformKey, state) == 96 &&
              offsetof(OldTransformKey, keyTypes) == 100);
static_assert(sizeof(FOVKey) == 16 && offsetof(FOVKey, state) == 8 && offsetof(FOVKey, keyType) == 12);
static_assert(sizeof(Face) == 16);
static_assert(sizeof(Point) == 16);
static_assert(sizeof(Blip) == 32 && offsetof(Blip, u) == 8 && offsetof(Blip, previous) == 16 &&
              offsetof(Blip, type) == 24 && offsetof(Blip, obj) == 30);
static_assert(sizeof(CoarseCoef) == 168 && offsetof(CoarseCoef, coef) == 8);
static_assert(sizeof(RotoKey) == 12);
static_assert(sizeof(IndividKey) == 16);
static_assert(sizeof(PreLevelKey) == 32 && offsetof(PreLevelKey, low) == 8);
static_assert(sizeof(PreROIKey) == 40 && offsetof(PreROIKey, minX) == 8);
static_assert(sizeof(ArealMap) == 1572 && offsetof(ArealMap, bytes) == 436);
static_assert(sizeof(GenKey) == 32 && offsetof(GenKey, frame) == 24 && offsetof(GenKey, keyType) == 28);
static_assert(sizeof(VertexTrackerLink) == 12);
static_assert(sizeof(StrokeHeader) == 64 && offsetof(StrokeHeader, firstKey) == 12);
static_assert(sizeof(TripleLink) == 32 && offsetof(TripleLink, a) == 20);
static_assert(sizeof(FVector) == 12);
static_assert(sizeof(HexKey) == 56 && offsetof(HexKey, tilt) == 24 && offsetof(HexKey, state) == 48 &&
              offsetof(HexKey, keyTypes) == 52);
