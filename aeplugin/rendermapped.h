// The mapped render of one frame: each output pixel is the "Image to map"
// layer sampled where the coordinate map's pixel points. The map's red is
// the source u and green the source v, both 0 to 1 across the image (v from
// the bottom), alpha a weight; the source point is
//   x = u × W - 0.5,  y = (H - 0.5) - v × H
// for an image of W × H pixels.
#pragma once

#include "aeplugin/restables.h"
#include "aeplugin/sdk/aeapi.h"

class SuiteSet;

// The popup's values.
enum FilterType {
  kFilterBuiltIn = 1,
  kFilterNearest = 2,
  kFilterBiLinear = 3,
  kFilterLanczos2 = 4,
  kFilterLanczos3 = 5,
  kFilterMitchell = 6,
};

// Filled by RenderMapped for one frame; the row functions only read it.
struct MapRenderContext {
  A_long filter;  // FilterType
  // Map channel to source coordinate: coordinate = scale × channel + offset.
  float xScale;
  float yScale;
  float xOffset;
  float yOffset;
  PF_InData* inData;
  PF_EffectWorld* mapWorld;    // checkout 0: the effect's own layer, the map
  PF_EffectWorld* imageWorld;  // checkout 2: "Image to map"
  PF_EffectWorld* outputWorld;
  PF_ProgPtr effectRef;
  PF_SampPB samplingParams;  // all zero but src, the image world
  SuiteSet* suiteSet;
  const PF_PixelDataSuite1* pixelDataSuite;
  PF_Err(PF_CALL* sample16)(PF_ProgPtr, PF_Fixed, PF_Fixed, const PF_SampPB*, PF_Pixel16*);
  PF_Err(PF_CALL* sampleFloat)(PF_ProgPtr, PF_Fixed, PF_Fixed, const PF_SampPB*, PF_PixelFloat*);
  const ResamplingTables* tables;
};

// Renders the output through the map in a 16-bit or float project. An 8-bit
// project gets its message and result 0, its output left unwritten. Results: 0,
// PF_Err_INTERNAL_STRUCT_DAMAGED (a missing record or world, worlds of
// different pixel formats, a filter value outside 1 to 6),
// PF_Err_INVALID_CALLBACK (a missing suite, an output of any other format),
// or the host's own error. A missing lazily loaded suite is thrown.
PF_Err RenderMapped(PF_InData* in_data, PF_EffectWorld* mapWorld, PF_EffectWorld* imageWorld,
                    PF_OutData* out_data, PF_EffectWorld* outputWorld);

// The "FilterType" popup's value at the current time.
PF_Err ReadFilterType(PF_InData* in_data, A_long* filter);
