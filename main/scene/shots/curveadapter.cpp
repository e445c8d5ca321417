/*
 * Lets curve tuning work on the live scene by forwarding its calls to the scene object. Path reads
 * and writes pass straight through, while sizes and pixels come from the shot's image set, looked
 * up again on each call. A shot without a set has size 0 and yields no region.
 */
#include "scene/shots/curveadapter.h"

#include <algorithm>

#include "image/imgbuffer.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"

int QilICurveScene::GetCount(int a0, int a1, int a2, int a3) { return scene->GetCount(a0, a1, a2, a3); }

void QilICurveScene::Get(int type, void* dst, int len, int a0, int a1, int a2, int a3) {
  scene->Get(type, dst, len, a0, a1, a2, a3);
}

void QilICurveScene::Set(int type, const void* src, int len, int a0, int a1, int a2, int a3) {
  scene->Set(type, src, len, a0, a1, a2, a3);
}

void QilICurveScene::GetPlayRange(int* first, int* last) {
  *first = scene->playStart;
  *last = scene->playStop;
}

int QilICurveScene::ShotWidth(int shot) {
  ShotImages* images = scene->GetShotImages(shot);
  return images ? images->GetWidth() : 0;
}

int QilICurveScene::ShotHeight(int shot) {
  ShotImages* images = scene->GetShotImages(shot);
  return images ? images->GetHeight() : 0;
}

bool QilICurveScene::GetRegion16(int shot, int frame, Region16* out) {
  ShotImages* images = scene->GetShotImages(shot);
  if (!images) return false;
  // The frame comes with one reference, released once the rows are copied.
  ImgBuffer* img = images->GetFrame(frame, 0);
  const int w = img->Wid(), h = img->Hei();
  out->width = w;
  out->height = h;
  out->stride = (w + 3) & ~3;
  // Zero filling also clears the padding pixels at the row ends.
  out->pixels.assign(static_cast<size_t>(out->stride) * h * 4, 0);
  const bool interlaced = scene->GetInt(A_SHOT, shot, ShotF::Interlace) != 0;
  const int parity = interlaced ? scene->FieldParity(shot, frame) : 0;
  std::vector<uint16_t> above, below;
  for (int y = 0; y < h; y++) {
    uint16_t* row = out->pixels.data() + static_cast<size_t>(y) * out->stride * 4;
    // Rows of this frame's own field are copied as they are.
    if (!interlaced || (y & 1) == parity) {
      img->GetRow16(0, y, w, row);
      continue;
    }
    above.assign(static_cast<size_t>(w) * 4, 0);
    below.assign(static_cast<size_t>(w) * 4, 0);
    // Neighbours are clamped to the image, so a rebuilt row 0 averages itself with row 1.
    img->GetRow16(0, std::max(y - 1, 0), w, above.data());
    img->GetRow16(0, std::min(y + 1, h - 1), w, below.data());
    // The sum is made in int, so 65535 + 65535 does not overflow.
    for (size_t i = 0; i < above.size(); i++) row[i] = static_cast<uint16_t>((above[i] + below[i]) >> 1);
  }
  img->Release();
  return true;
}
