// The DuzeRuzur renderer's driver as the DuzeRuzur phase sees it, until the
// renderer is built: Setup records the render's settings, Run writes nothing
// and fails with "DuzeRuzur renderer not available yet".
#pragma once

#include <cstdint>

#include "core/str.h"

class QilI;

// One render's settings, filled from a DuzeRuzur phase's parameters.
struct DuzeRuzurSettings {
  int64_t viewObject = 0;    // unique ids (object field 58)
  int64_t sourceObject = 0;
  int firstFrame = 0, lastFrame = 0;  // output (viewing) frames
  int outputType = 0;        // 0 with alpha, 1 over background, 2 texture, 3 UV map
  int textureWidth = 2048, textureHeight = 2048;
  int clipUvMaps = 1;
  int timeMode = -1;
  int limitSource = 0, firstSource = 0, lastSource = 0;
  double distance = 0.0, frameControl = 0.0;  // at frame 0
  int useSourceSplines = 0, useViewSplines = 0, useGarbageSplines = 0;
  int compensateIllumination = 0;
  Str removalMeshes, ignoredMeshes;
  int interpolation = 1, edgeAntialias = 1;
  double pullIn = 0.0, pushOut = 0.0;
  int playWhenDone = 1;
  int phaseRow = -1;
};

inline constexpr const char* kDuzeRuzurNotBuilt = "DuzeRuzur renderer not available yet";

class DuzeRuzurDriver {
public:
  DuzeRuzurDriver() = default;
  ~DuzeRuzurDriver() = default;
  void Setup(QilI* scene, const DuzeRuzurSettings& settings, const char* output, const char* compression);
  // 1 when the output was written; the stand-in writes none.
  int Run(void* owner);

  QilI* scene = nullptr;
  DuzeRuzurSettings settings;
  Str output, compression;

  // What the last Setup recorded and how many Runs were asked, for tests.
  static DuzeRuzurDriver* last;
  static int runs;
};

// Whether the comma-separated list names the mesh: both wrapped in commas,
// the name searched for as a substring, case-sensitive. An empty list holds
// nothing.
bool MeshListContains(const char* list, const char* name);
