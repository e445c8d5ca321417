// The colour-curve editor's histograms of its shot's current frame, and the
// two range commands that rest on them.
#include "core/base/globals.h"
#include "core/undo.h"
#include "image/fetcher.h"
#include "image/fetchspec.h"
#include "image/imgbuffer.h"
#include "prep/frameprep.h"
#include "prep/window/prepui.h"
#include "prep/warpmap.h"
#include "prep/window/zazedit.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"

namespace {

constexpr int kFinalImage = 1;

// Null for a shot number outside the list as well as for an empty slot.
ShotImages* ImagesOf(QilI* s, int shot) {
  return shot >= 0 && shot < s->shotImages.Count() ? s->shotImages[shot] : nullptr;
}

// The frame as it enters the colour curves: the raw frame read again
// (not the fetcher's processed one) through the preprocessor up to the
// colour pass. A new image, or null.
ImgBuffer* ReadBeforeCurves(Zazide* z, const FetchSpec& spec) {
  ImgBuffer* raw = nullptr;
  if (z->readRawFrame) {
    raw = z->readRawFrame(z, spec);
  } else {
    ShotImages* images = ImagesOf(z->scene, z->shot);
    Fetcher* fetcher = images ? images->GetFetcher() : nullptr;
    if (fetcher) raw = fetcher->ReadRawFrame(spec.frame, spec.ReadParams());
  }
  if (!raw) return nullptr;
  // Zero because the raw frame is a new image of our own, not one shared with a cache.
  int borrowed = 0;
  return PrepareFrameForSpec(spec, 1, raw, &borrowed, PREP_BEFORE_CURVES);
}

}  // namespace

// Whichever source is used, the local image carries one reference of its own, given back by a
// single Release on each path.
void Zazide::GatherHistograms() {
  ImgBuffer* image = nullptr;
  if (histMode == 2) {
    if (ShotImages* images = ImagesOf(scene, shot)) image = images->GetFrame(scene->currentFrame, kFinalImage);
  } else {
    auto* spec = new FetchSpec;
    FetchSpec::Build(spec, scene, shot, scene->currentFrame, 3);
    // Cleared before the comparison, so a difference in enabled curves alone does not force the
    // raw frame to be read again.
    spec->curveMask = 0;
    if (cachedSpec && FetchSpec::Equals(*spec, *cachedSpec)) {
      delete spec;
    } else {
      // The spec is replaced even when the read then yields null, so a failed read is not repeated
      // on each paint until the spec changes.
      delete cachedSpec;
      cachedSpec = spec;
      if (cachedImage) cachedImage->Release();
      cachedImage = ReadBeforeCurves(this, *spec);
      if (cachedImage) cachedImage->AddRef();
    }
    image = cachedImage;
    // A second reference beside the cache's, so that the Release below leaves the cached image
    // alive.
    if (image) image->AddRef();
  }
  double lo = 0, hi = 1;
  int n = 256;
  if (!KurveHistRange(image, range[0], range[2], plot.right - plot.left, &lo, &hi, &n) && image) {
    image->Release();
    image = nullptr;
  }
  CountKurveHists(image, lo, hi, n, histograms, ThePool);
  FinishKurveHists(histograms, histMode, kernel, histSaturation);
  if (image) image->Release();
}

void Zazide::AutoSetMaxInput() {
  const int was = histMode;
  // The maximum has to be measured on the frame before the curves, whatever the pane shows, so the
  // mode is switched for one gathering and put back.
  histMode = 1;
  GatherHistograms();
  histMode = was;
  const double m = KurveMaxInput(histograms);
  scene->Begin(QM_BEGIN_TAG);
  double r[4];
  scene->GetShotKurveRange(shot, r);
  r[2] = m;
  scene->SetShotKurveRange(shot, r);
  scene->Accept("Set Zazide max input value");
  RefreshOwner();
}

void Zazide::SetMaxOutputFromInput() {
  scene->Begin(QM_BEGIN_TAG);
  double r[4];
  scene->GetShotKurveRange(shot, r);
  // Only the output maximum changes: a range of {0, 0, 4, 1} becomes {0, 0, 4, 4}.
  r[3] = r[2];
  scene->SetShotKurveRange(shot, r);
  scene->Accept("Set Zazide max output value");
  RefreshOwner();
}
