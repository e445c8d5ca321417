// LUT files from outside (the colour maps in the script folders, files a
// script or the preprocessor opens): any bytes must give a usable map or
// none. The first byte picks the reader; every axis of a table has a next
// cell, and pixels map through it without reading outside its tables.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzzinput.h"
#include "image/colormap.h"

namespace {

void CheckMap(const ColorMap* map) {
  if (map->cubeF) {
    for (int n : {map->nR, map->nG, map->nB})
      if (n < 2) __builtin_trap();  // the mapping reads the next cell along every axis
  }
  for (const ColorMapCurve* c : map->curves)
    if (c && (c->x.size() < 2 || c->x.size() != c->y.size())) __builtin_trap();
  const float in[] = {0, 0, 0, 1, 1, 1, 0.5f, -2, 3, NAN, INFINITY, -INFINITY, 0.999f, 1e-7f, 0.25f};
  float out[15];
  map->ApplyFloat(in, out, 5);
  const uint16_t in16[] = {0, 0, 0, 0, 65535, 65535, 65535, 0, 1, 32768, 65534, 0};
  uint16_t out16[12];
  map->Apply16(in16, out16, 3);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzinput::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const kExtensions[] = {".cube", ".3dl", ".csp", ".ilut", ".olut"};
  if (size < 1) return 0;
  const char* path = fuzzinput::AsFile(data + 1, size - 1, kExtensions[data[0] % 5]);
  // The list's reading of the header, then the load: both take the same
  // title.
  const Str listed = ColorMap::FileTitle(path);
  if (ColorMap* map = ColorMap::LoadFile(path, false)) {
    CheckMap(map);
    if (!(map->title == listed.Text())) __builtin_trap();
    delete map;
  }
  return 0;
}
