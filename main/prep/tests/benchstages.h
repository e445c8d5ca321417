// The 16-bit frame, colour map and stage settings of the frame preparation
// benchmark, shared with the test that holds its vector paths to the
// plain ones.
#pragma once

#include <cmath>
#include <vector>

#include "image/colormap.h"
#include "image/factory.h"
#include "image/fetchspec.h"
#include "image/imgbuffer.h"
#include "prep/tests/benchcurves.h"

enum BenchStage { kBenchCopy, kBenchTurn, kBenchLevels, kBenchColourMap, kBenchCurves, kBenchAll };

// A w x h 16-bit frame of smooth waves, different in each channel.
inline ImgBuffer* BenchFrame16(int w, int h) {
  ImgBuffer* img = NewGeneric48(w, h, nullptr, 0);
  std::vector<float> row(3 * size_t(w));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c)
        row[3 * x + c] = 0.5f + 0.4f * std::sin(0.031f * float(x) + float(c)) * std::cos(0.017f * float(y));
    img->PutRowFloat(0, y, w, row.data());
  }
  return img;
}

// A smooth 17 x 17 x 17 grade with one reference for its holder.
inline ColorMap* BenchGrade() {
  ColorMap* m = new ColorMap;
  m->nR = m->nG = m->nB = 17;
  m->AllocCube();
  for (int b = 0; b < 17; ++b)
    for (int g = 0; g < 17; ++g)
      for (int r = 0; r < 17; ++r) {  // red fastest, as files list them
        const float p[3] = {std::pow(r / 16.0f, 0.9f), 0.05f + 0.9f * g / 16.0f, std::sqrt(b / 16.0f)};
        m->AddCubePoint(p);
      }
  m->AddRef();
  return m;
}

// The stage's settings for a w x h frame: a 2-degree turn through the
// 2-Lanczos filter, levels, the grade, R, G and B curves, or all of them.
inline void SetBenchStage(FetchSpec* spec, int stage, int w, int h, ColorMap* grade) {
  spec->paddedAspect = spec->outAspect = double(w) / h;
  spec->storeFormat = 1;
  if (stage == kBenchTurn || stage == kBenchAll) {
    spec->interpolation = 1;
    spec->needsWarp = 1;
    spec->transformA.rotation = 2 * 3.14159265358979323846 / 180;
  }
  if (stage == kBenchLevels || stage == kBenchAll) {
    spec->levels[0] = 0.05;
    spec->levels[1] = 0.45;
    spec->levels[2] = 0.95;
  }
  if (stage == kBenchColourMap || stage == kBenchAll) spec->colorMap = grade;
  if (stage == kBenchCurves || stage == kBenchAll) BenchCurveSpec(spec);
}
