// Lens files from outside (the lens presets in the script folders, files a
// script loads): any bytes must give a usable map or none, and settings
// that stay within the shot's ranges. A map's samples and inverse table
// rise strictly, and points map through it without trapping.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzzinput.h"
#include "lens/calimap.h"
#include "lens/lensfile.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"

namespace {

void CheckMap(CaliMap* map) {
  if (map->rin.Count() < 2) __builtin_trap();
  for (int i = 1; i < map->rin.Count(); ++i)
    if (!(map->rin[i] > map->rin[i - 1]) || map->rout[i] < map->rout[i - 1]) __builtin_trap();
  if (map->dist.Count() > 2001) __builtin_trap();
  for (int i = 1; i < map->dist.Count(); ++i)
    if (!(map->dist[i] > map->dist[i - 1])) __builtin_trap();
  for (double r : {0.0, 0.3, 1.0, 2.5, 40.0}) {
    int ok;
    double x, y;
    map->DistortPoint(&ok, r, -r / 2, 1.5, &x, &y);
    map->UndistortPoint(&ok, x, y, 1.5, &x, &y);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzinput::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = fuzzinput::AsFile(data, size, ".lni");
  if (TabLensCali* map = ReadLensFileMap(path)) {
    CheckMap(map);
    delete map;
  }
  QilI scene(1);
  NewScene(&scene);
  scene.mondoDepth++;
  ApplyLensFileSettings(&scene, 0, path);
  double pads[4];
  scene.GetShotPadding(0, &pads[0], &pads[1], &pads[2], &pads[3]);
  for (double p : pads)
    if (!(p >= 0 && p <= 10)) __builtin_trap();
  const int w = scene.GetInt(A_SHOT, 0, ShotF::OutHRes), h = scene.GetInt(A_SHOT, 0, ShotF::OutVRes);
  if (w < 0 || w > 65536 || h < 0 || h > 65536) __builtin_trap();
  scene.mondoDepth--;
  return 0;
}
