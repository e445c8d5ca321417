/*
 * Finds a frame's spot blips in horizontal bands, so that the scan can be split into parts, and
 * joins the results into whole passes. Init fixes the passes and the band count; then, for each
 * frame, Open gives a slot its outputs, Scan fills one part of them, and Close merges the parts,
 * runs the corner search if wanted and releases the outputs. Close must follow the slot's last
 * Scan, since it reads the parts and empties the slot. Output sets are recycled through a spare
 * list under a lock.
 */
#include "tracker/blipbands.h"

#include <algorithm>
#include <cstring>

#include "scene/types/fields.h"
#include "scene/qili.h"
#include "tracker/blipaxs.h"
#include "tracker/blipcorner.h"
#include "tracker/blipgrid.h"

SpotPasses FrameSpotPasses(QilI* scene, int shot, int w, int polarity) {
  Scene* db = scene;
  const int big = ShotDetectorInt(db, shot, DetF::BigBlipSize), small = ShotDetectorInt(db, shot, DetF::SmallBlipSize);
  const double dBig = ShotDetectorDouble(db, shot, DetF::BigBlipDensity);
  const double dSmall = ShotDetectorDouble(db, shot, DetF::SmallBlipDensity);
  SpotPasses p;
  p.corners = db->GetInt(A_SHOT, shot, ShotF::DoCorners) != 0;
  for (BlipPassSpec& s : p.spec) s.polarity = polarity;
  // Two passes need differing sizes and both densities above zero. With equal sizes and both
  // densities set, only the small pass runs, because the branch below prefers it.
  if (big != small && dBig > 0 && dSmall > 0) {
    p.count = 2;
    p.spec[0].typeBits = kBlipBig;
    p.spec[0].density = dBig;
    p.spec[0].size = big;
    p.spec[1].density = dSmall;
    p.spec[1].size = small;
    // The size is made odd first: small = 12 and w = 1920 give 2 * 13 / 1920, about 0.0135.
    p.spec[1].radius = 2.0f * (small | 1) / w;
    p.small[1] = true;
  } else if (dSmall > 0 || dBig > 0) {
    const bool useSmall = dSmall > 0;
    p.count = 1;
    p.spec[0].typeBits = useSmall ? 0 : kBlipBig;
    p.spec[0].density = useSmall ? dSmall : dBig;
    p.spec[0].size = useSmall ? small : big;
    p.small[0] = useSmall;
  }
  return p;
}

// A set of outputs is either in a slot or on the spare list, so each is deleted once; empty slots
// hold null.
SpotBands::~SpotBands() {
  for (Outputs* o : open) delete o;
  for (Outputs* o : spare) delete o;
}

void SpotBands::Init(QilI* s, int sh, int w, int polarity, int n, int slots) {
  scene = s;
  shot = sh;
  bands = std::max(1, n);
  passes = FrameSpotPasses(scene, shot, w, polarity);
  open.assign(slots, nullptr);
}

void SpotBands::Open(int slot) {
  Outputs* out = nullptr;
  {
    std::lock_guard<std::mutex> hold(lock);
    if (!spare.empty()) {
      out = spare.back();
      spare.pop_back();
    }
  }
  open[slot] = out ? out : new Outputs(Parts());
}

BlipFilterCache* SpotBands::CacheOf(int pass, BlipThreadBuffers* buffers) const {
  return passes.small[pass] ? &buffers->small : &buffers->big;
}

void SpotBands::Scan(int slot, int part, const BlipImage* image, BlipThreadBuffers* buffers) {
  Outputs* out = open[slot];
  // Parts are numbered pass by pass: with 4 bands, part 6 is band 2 of pass 1.
  const int pass = part / bands, band = part % bands;
  const BlipPassSpec& spec = passes.spec[pass];
  int first, end;
  BlipScanRows(scene, shot, spec, image->h, &first, &end);
  const int64_t rows = end - first;
  // Each band ends where the next begins, so no row is missed or scanned twice: 10 rows in 3 bands
  // split into 3, 3 and 4. The product is taken in 64 bits.
  const int y0 = first + static_cast<int>(rows * band / bands), y1 = first + static_cast<int>(rows * (band + 1) / bands);
  Band& b = (*out)[part];
  // Recycled outputs still hold an earlier frame's results, so both the list and the histogram are
  // reset.
  b.cand.SetCount(0);
  std::memset(b.histogram, 0, sizeof b.histogram);
  ScanBlipRows(scene, shot, image, spec, y0, y1, CacheOf(pass, buffers), &b.cand, b.histogram);
}

void SpotBands::EndPass(int pass, int frame, const BlipImage* image, Outputs* out, BlipGrid* grid,
                        BlipThreadBuffers* buffers) {
  const BlipPassSpec& spec = passes.spec[pass];
  if (!BlipPassFits(scene, shot, image, spec, CacheOf(pass, buffers))) return;
  int found = 0;
  for (int b = 0; b < bands; ++b) found += (*out)[pass * bands + b].cand.Count();
  Tab<Blip>& cand = buffers->candidates;
  const int existing = ReadPassBlips(scene, shot, frame, &cand, found + 1000);
  int32_t histogram[kBlipBuckets] = {};
  // Joining in band order keeps the candidates in top-to-bottom band order, whichever band was
  // scanned first.
  for (int b = 0; b < bands; ++b) {
    const Band& band = (*out)[pass * bands + b];
    for (const Blip& blip : band.cand) cand.Add(blip);
    for (int k = 0; k < kBlipBuckets; ++k) histogram[k] += band.histogram[k];
  }
  EndBlipPass(scene, shot, frame, image, spec, grid, &cand, existing, histogram);
}

void SpotBands::Close(int slot, int frame, const BlipImage* image, BlipThreadBuffers* buffers, bool complete) {
  Outputs* out = open[slot];
  open[slot] = nullptr;
  // An incomplete frame skips every pass, but its outputs still go back to the spare list.
  if (complete) {
    if (passes.count == 2) {
      EndPass(0, frame, image, out, nullptr, buffers);
      BlipGrid grid;
      grid.Init(2048, image->w, image->h, &buffers->grid, scene->GetDouble(A_SHOT, shot, ShotF::ImageAspect));
      EndPass(1, frame, image, out, &grid, buffers);
      grid.Keep(&buffers->grid);
    } else if (passes.count == 1) {
      EndPass(0, frame, image, out, nullptr, buffers);
    }
    if (passes.corners) FindCornerBlips(scene, shot, frame, image, buffers);
  }
  std::lock_guard<std::mutex> hold(lock);
  spare.push_back(out);
}
