// The roto matte, by rows on the pool from the owners of each row.
#include "roto/rotomatte.h"

#include <cstring>
#include <vector>

#include "core/parallel.h"
#include "image/capsule.h"
#include "image/imgbuffer.h"
#include "roto/rotooverlay.h"
#include "scene/types/fields.h"
#include "scene/objaxs.h"
#include "scene/qili.h"

namespace {

class SetRotoAlphaTask : public ParallelTask {
 public:
  SetRotoAlphaTask(QilI* scene, int shot, int object, int frame, ImgBuffer* target, int writeAsPixels)
      : target(target), object(object), w(target->Wid()), h(target->Hei()),
        owners(scene, shot, frame, w, h) {
    ImgBuffer* levels = RotoAlphaLevelFrame(scene, shot, frame);
    owners.UseAlphaLevels(scene, shot, object, levels);
    if (levels) levels->Release();
    inside = object >= 0 ? 255 : 0;
    outside = 255 - inside;
    mode = !writeAsPixels ? 0 : target->IsMono() ? 1 : 2;
    if (mode == 0) target->AllocAlpha(kAlphaPlane);
    if (mode == 2) target->OwnPixels();
  }

  void Run(int first, int count, int) override {
    // An alpha plane of its own takes its rows in place (a copy through a
    // row buffer costs as much as the fill); wrappers write their source's.
    uint8_t* const plane = mode == 0 && !dynamic_cast<SourceWrapper*>(target) ? target->GetAlpha() : nullptr;
    std::vector<uint8_t> matte(plane ? 0 : static_cast<size_t>(w)), rgb(mode == 2 ? 3 * static_cast<size_t>(w) : 0);
    for (int y = first; y < first + count; ++y) {
      uint8_t* const row = plane ? plane + static_cast<size_t>(y) * w : matte.data();
      owners.RowMatte(y, object, static_cast<uint8_t>(inside), static_cast<uint8_t>(outside), row);
      if (mode == 0) {
        if (!plane) target->PutAlphaRow(0, y, w, row);
      } else if (mode == 1) {
        target->PutGrayRow8(0, y, w, matte.data());
      } else {
        for (int x = 0; x < w; ++x) rgb[3 * x] = rgb[3 * x + 1] = rgb[3 * x + 2] = matte[x];
        target->PutRow8(0, y, w, rgb.data());
      }
    }
  }

 private:
  ImgBuffer* target;
  int object, w, h;
  RotoOwners owners;
  int inside = 255, outside = 0, mode = 0;
};

}  // namespace

void ComputeRotoAlpha(QilI* scene, int shot, const ObjRef* object, int frame, ImgBuffer* target,
                      int writeAsPixels) {
  if (!target || target->Wid() <= 0 || target->Hei() <= 0) return;
  SetRotoAlphaTask task(scene, shot, object ? object->row : -1, frame, target, writeAsPixels);
  RunRotoRows(&task, target->Hei(), kRotoTaskRows);
}

void ComputeShotRotoAlpha(QilI* scene, int shot, int frame, ImgBuffer* target, int writeAsPixels) {
  if (shot < 0 || shot >= scene->GetSafeCount(A_SHOT)) return;
  const ObjRef camera{scene->GetShotCamera(shot)};
  if (camera.row >= 0) ComputeRotoAlpha(scene, shot, &camera, frame, target, writeAsPixels);
}
