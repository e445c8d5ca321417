/*
 * Resolves a point of a shot's image to the object that owns it. Both public queries go through
 * LayerAtPoint, which walks the shot's layers from the last entry, skips those LayerActive rejects
 * and builds a shape from each remaining one to test the point. RotoObjectAtPoint stops at that
 * answer, while PointInObjectRoto goes on to compare sampled alpha with the object's level. The
 * sampler is a file-wide pointer, so a replacement stays in force until it is set again.
 */
#include "panels/rotomember.h"

#include <memory>

#include "roto/rotolayer.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"

namespace {

// An enable entry packs the state into the top bit and the frame into the low 31 bits: 0x80000005
// means on from frame 5, 0x00000005 off from frame 5.
constexpr uint32_t kEnableOn = 0x80000000u, kEnableFrame = 0x7fffffffu;

double ShotImagesAlpha(QilI* scene, int shot, int frame, double u, double v) {
  return SampleShotAlpha(scene->GetShotImages(shot), frame, u, v);
}

ShotAlphaFn gSampler = nullptr;

uint32_t EnableEntry(QilI* scene, int layer, int i) {
  uint32_t e = 0;
  scene->Get(DT_ENABLE, &e, sizeof e, A_SPLINE, layer, SplF::Enables, i);
  return e;
}

// Whether the layer takes part and is on at the frame: the last enable
// entry at or before it (binary search over the sorted track) is on.
bool LayerActive(QilI* scene, int layer, int frame) {
  if (scene->GetSafeType(A_SPLINE, layer, SplF::Ignored) == DT_INT && scene->GetInt(A_SPLINE, layer, SplF::Ignored))
    return false;
  const int n = scene->GetSafeCount(A_SPLINE, layer, SplF::Enables);
  int lo = -1, hi = n;  // entries [0, lo] are at or before the frame
  // With entries at frames 0, 10 and 20 and frame 12 asked for, mid 1 moves lo to 1, mid 2 moves
  // hi to 2, and entry 1 decides.
  while (hi - lo > 1) {
    const int mid = (lo + hi) / 2;
    if (static_cast<int>(EnableEntry(scene, layer, mid) & kEnableFrame) <= frame)
      lo = mid;
    else
      hi = mid;
  }
  if (lo < 0) return false;  // none, or before the first
  return (EnableEntry(scene, layer, lo) & kEnableOn) != 0;
}

// The topmost active layer of the shot that holds (u, v); -1 for none.
int LayerAtPoint(QilI* scene, int shot, int frame, double u, double v) {
  const double aspect = scene->GetDouble(A_SHOT, shot, ShotF::ImageAspect);
  const int layers = scene->GetSafeCount(A_SHOT, shot, ShotF::Splines);
  for (int i = layers - 1; i >= 0; --i) {
    const int layer = scene->GetInt(A_SHOT, shot, ShotF::Splines, i);
    if (!LayerActive(scene, layer, frame)) continue;
    const std::unique_ptr<scene::IRotoLayer> shape = MakeRotoLayer(scene, layer, frame);
    if (shape && shape->Contains(aspect * u, v)) return layer;
  }
  return -1;
}

}  // namespace

int RotoObjectAtPoint(QilI* scene, int shot, int frame, double u, double v) {
  if (shot < 0 || shot >= scene->GetSafeCount(A_SHOT)) return -2;
  const int layer = LayerAtPoint(scene, shot, frame, u, v);
  return layer < 0 ? -2 : scene->GetInt(A_SPLINE, layer, SplF::Object);
}

void SetShotAlphaSampler(ShotAlphaFn sampler) { gSampler = sampler; }

bool PointInObjectRoto(QilI* scene, int object, int frame, double u, double v) {
  const int shot = scene->GetInt(A_OBJ, object, ObjF::Shot);
  const int layer = LayerAtPoint(scene, shot, frame, u, v);
  if (layer >= 0) return scene->GetInt(A_SPLINE, layer, SplF::Object) == object;
  const int levels = scene->GetSafeType(A_SHOT, shot, ShotF::AlphaLevels) == DT_INT
                         ? scene->GetInt(A_SHOT, shot, ShotF::AlphaLevels)
                         : 0;
  if (levels < 2) return false;
  const double alpha = (gSampler ? gSampler : ShotImagesAlpha)(scene, shot, frame, u, v);
  const double level = scene->GetDouble(A_OBJ, object, ObjF::RotoAlpha);
  // The division relies on the check for 2 levels above. With 3 levels half is 0.25, so an object
  // at level 0.5 takes alpha from 0.25 up to but not including 0.75.
  const double half = 0.5 / (levels - 1);
  return level - half <= alpha && alpha < level + half;
}
