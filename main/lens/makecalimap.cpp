// MakeCaliMap: the map of a frame description's lens settings.
#include <cmath>

#include "image/fetchspec.h"
#include "lens/calimap.h"
#include "lens/calimapcache.h"
#include "lens/lensengcali.h"

namespace {

// The record of an advanced lens: no radial terms of its own, the squash
// focal factor of a 60-degree field of view, the fetch description's parameters.
CaliMap* NewAdvancedLensMap(const FetchSpec& spec, double fovRad) {
  LensParams lens;
  lens.type = spec.preLensType;
  const int n = spec.preLensParams.Count() < 23 ? spec.preLensParams.Count() : 23;
  for (int i = 0; i < n; ++i) lens.params[i] = spec.preLensParams[i];
  lens.squeeze = spec.squeeze;
  return new SolverLensEngCali(lens, 1 / std::tan(fovRad / 2));
}

// Tables built for the maps whose inverse they serve.
template <typename MapT>
CaliMap* WithTable(MapT* map, double maxRadius) {
  map->maxRadius = maxRadius;
  map->BuildInverseTable();
  return map;
}

}  // namespace

CaliMap* MakeCaliMap(CaliMapCache* cache, const FetchSpec* spec, double fovRad, double maxRadius) {
  if (spec->lensMap) return spec->lensMap;
  if (spec->preLensType != 1) return NewAdvancedLensMap(*spec, fovRad);
  // A NaN coefficient counts as non-zero (k != 0 holds for it).
  const double k2 = spec->distort, k3 = spec->cubic, k4 = spec->quartic;
  const double vs = spec->vertScale, e = spec->eccentricity;
  const double M = 1.05 * maxRadius;
  if (vs == 1 && e == 1) {
    if (k4 != 0) {
      if (k3 != 0) return WithTable(new QuartLensCali(k2, k3, k4), M);
      return WithTable(new QuartOnlyLensCali(k2, k4), M);
    }
    if (k3 != 0) return WithTable(new CubeLensCali(k2, k3), M);
    if (k2 != 0) return new QuadLensCali(M, k2);
    return cache->NullMap();
  }
  if (k2 == 0 && k3 == 0 && k4 == 0) return new VScaleLensCali(vs);
  if (e < 0) {
    auto* map = new NegEccLensCali(vs, e, k2, k4);
    map->maxRadius = M;
    map->Prepare();
    return map;
  }
  return WithTable(new FullLensCali(k2, k3, k4, vs, e), M);
}
