// The software painter's solid-mesh pass: see the header.
#include "camview/solidmeshview.h"

#include <cmath>
#include <limits>

#include "camview/camview.h"
#include "camview/fragrender_standin.h"
#include "camview/map3d.h"
#include "camview/meshvtx.h"
#include "camview/solidmesh.h"
#include "platform/dc.h"
#include "platform/draw.h"
#include "platform/gdi.h"
#include "scene/qili.h"

namespace {

// Every mesh colour is opaque in the renderer; a mesh's opacity applies
// when its pixels are laid over the picture.
constexpr uint32_t kOpaqueTop = 0xFF;

// Straight-alpha "over" of colour `c` at `alpha` onto `*dst`.
void BlendOver(uint32_t c, float alpha, uint32_t* dst) {
  const float da = static_cast<float>(*dst >> 24) / 255.0f;
  const float oa = alpha + da * (1 - alpha);
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const float s = static_cast<float>(c >> shift & 255);
    const float d = static_cast<float>(*dst >> shift & 255);
    const float v = oa > 0 ? (s * alpha + d * da * (1 - alpha)) / oa : 0;
    out |= static_cast<uint32_t>(std::lround(v)) << shift;
  }
  *dst = out | static_cast<uint32_t>(std::lround(oa * 255)) << 24;
}

}  // namespace

bool RenderSolidMeshesSoft(CamView* view, int frame, std::vector<uint32_t>* out) {
  out->clear();
  const int w = view->clientW, h = view->clientH;
  if (w <= 0 || h <= 0) return false;
  std::vector<int> order;
  SolidMeshDrawOrder(view->scene, view->objRow, frame, &order);
  if (order.empty()) return false;

  const int workers = MeshWorkerCount();
  Map3DCamView map(view);
  FragRenderer opaque(w, h, workers, workers);
  size_t k = 0;
  for (; k < order.size() && SolidMeshOpacity(view->scene, order[k]) == 1; ++k)
    DrawSolidMeshSoft(view->scene, order[k], frame, &map, &opaque, kOpaqueTop);

  const float inf = std::numeric_limits<float>::infinity();
  out->assign(static_cast<size_t>(w) * h, 0);
  bool any = false;
  for (size_t i = 0; i < out->size(); ++i) {
    if (opaque.depth[i] == inf) continue;
    (*out)[i] = opaque.colour[i] | 0xFF000000u;
    any = true;
  }
  // Each translucent mesh on its own target holding the opaque depths: the
  // pixels it wins are blended, the depths stay the opaque ones.
  if (k < order.size()) {
    FragRenderer layer(w, h, workers, workers);
    for (; k < order.size(); ++k) {
      layer.colour.assign(layer.colour.size(), 0);
      layer.depth = opaque.depth;
      DrawSolidMeshSoft(view->scene, order[k], frame, &map, &layer, kOpaqueTop);
      const float alpha = static_cast<float>(SolidMeshOpacity(view->scene, order[k]));
      for (size_t i = 0; i < out->size(); ++i) {
        if (!(layer.depth[i] < opaque.depth[i])) continue;
        BlendOver(layer.colour[i], alpha, &(*out)[i]);
        any = true;
      }
    }
  }
  if (!any) out->clear();
  return any;
}

void DrawSolidMeshesSoft(CamView* view, HDC dc, int frame) {
  std::vector<uint32_t> picture;
  if (!RenderSolidMeshesSoft(view, frame, &picture)) return;
  const int w = view->clientW, h = view->clientH;
  // A 32-bit bitmap takes red, green, blue and alpha bytes, bottom row first.
  std::vector<uint8_t> rgba(picture.size() * 4);
  for (int y = 0; y < h; ++y) {
    const uint32_t* src = &picture[static_cast<size_t>(h - 1 - y) * w];
    uint8_t* dst = &rgba[static_cast<size_t>(y) * w * 4];
    for (int x = 0; x < w; ++x, dst += 4) {
      dst[0] = static_cast<uint8_t>(src[x]);
      dst[1] = static_cast<uint8_t>(src[x] >> 8);
      dst[2] = static_cast<uint8_t>(src[x] >> 16);
      dst[3] = static_cast<uint8_t>(src[x] >> 24);
    }
  }
  HBITMAP bitmap = CreateBitmap(w, h, 1, 32, rgba.data());
  if (!bitmap) return;
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, bitmap);
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  AlphaBlend(dc, 0, 0, w, h, mem, 0, 0, w, h, blend);
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(bitmap);
}
