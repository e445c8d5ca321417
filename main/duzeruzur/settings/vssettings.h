// The settings of one re-projection run, and the compact settings text that
// scripts give instead of a record.
#pragma once

#include <cstdint>

#include "core/base/str.h"

struct DuzeRuzurSettings {
  int64_t viewId = 0;              // unique id of the viewing camera or object
  int32_t firstFrame = 0;          // output range, frames of the viewing shot
  int32_t lastFrame = 1000000000;
  int32_t outMode = 0;             // 0 with alpha, 1 over background, 2 texture map, 3 UV map
  int32_t texWidth = 2048;         // texture-map size, 64 .. 65536
  int32_t texHeight = 2048;
  int32_t edgeAA = 1;              // edge anti-aliasing 0 none .. 3 high
  int32_t interp = 1;              // 0 bilinear, 1 Lanczos-2, 2 Lanczos-3, 3 Mitchell-2
  int32_t clipMap = 0;             // UV-map output clipped to the source image
  int64_t sourceId = 0;            // unique id of the source camera or object
  int32_t timeMode = 0;            // -1 Same, 0 1:1, 1 Scaled, 2 Absolute, 3 Relative, 4 Distance,
                                   // 5 Same direction, 6 Disjoint leading, 7 Disjoint following
  int32_t limitSource = 0;         // source frames only within sourceStart .. sourceStop
  int32_t sourceStart = 0;
  int32_t sourceStop = 1000000000;
  int32_t phaseRow = -1;           // the run's phase row, -1 without a phase; not in the text
  double frameControl = 0;         // absolute source frame or relative offset
  double distance = 0;             // leading (+) or following (-) distance of Distance mode
  int32_t useSourceSplines = 0;
  int32_t useViewSplines = 0;
  int32_t useGarbageSplines = 0;
  int32_t compensateIllum = 0;
  Str removalMeshes;               // comma-separated mesh names
  Str ignoreMeshes;
  int32_t playWhenDone = 1;
  double pullIn = 0;               // matte blend-in width, pixels, 0 .. 200
  double pushOut = 0;              // matte extension, pixels, 0 .. 10
};

// Applies a settings text to a record that holds the defaults: groups of
// "$", a value, ";" and then letters, each letter setting its field(s) from
// the current value (the text $1;Ssgl switches four settings on). Unknown
// characters are skipped, malformed numbers read 0 (pair fields keep their
// value), and a value the text ends inside of is dropped. Values are held to
// the ranges the run accepts (outMode, edgeAA and interp 0 .. 3, texture
// sizes 64 .. 65536, pullIn 0 .. 200, pushOut 0 .. 10): a script could
// otherwise ask millions of samples per pixel or a matte scale of 1 / 0.
void ParseDuzeRuzurSettings(DuzeRuzurSettings* settings, const char* text);

// True when the comma-separated list (removalMeshes, ignoreMeshes) names
// the mesh exactly: case matters and spaces are kept, so in "a, b" the
// second name is " b". An empty list names nothing.
bool MeshNameInList(const char* name, const char* list);
