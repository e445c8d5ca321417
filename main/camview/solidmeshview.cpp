// The software painter's solid-mesh pass: see the header.
#include "camview/solidmeshview.h"

#include <cmath>

#include "camview/camview.h"
#include "camview/fragrender.h"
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

  Map3DCamView map(view);
  const size_t n = static_cast<size_t>(w) * h;
  std::vector<uint32_t> opaqueColour(n);
  FragRenderer opaque;
  if (!opaque.Init(opaqueColour.data(), w, h, w)) return false;
  opaque.Clear();
  size_t k = 0;
  for (; k < order.size() && SolidMeshOpacity(view->scene, order[k]) == 1; ++k)
    DrawSolidMeshSoft(view->scene, order[k], frame, &map, &opaque, kOpaqueTop);

  out->assign(n, 0);
  bool any = false;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (!(opaque.Depth(x, y) < FragRenderer::kFarDepth)) continue;
      (*out)[static_cast<size_t>(y) * w + x] = opaque.Pixel(x, y) | 0xFF000000u;
      any = true;
    }
  }
  // Each translucent mesh on a target of its own: where its nearest pixel
  // lies in front of the opaque depth it is blended, and the depths stay
  // the opaque ones.
  if (k < order.size()) {
    std::vector<uint32_t> layerColour(n);
    FragRenderer layer;
    if (!layer.Init(layerColour.data(), w, h, w)) return false;
    for (; k < order.size(); ++k) {
      layer.Clear();
      DrawSolidMeshSoft(view->scene, order[k], frame, &map, &layer, kOpaqueTop);
      const float alpha = static_cast<float>(SolidMeshOpacity(view->scene, order[k]));
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          if (!(layer.Depth(x, y) < opaque.Depth(x, y))) continue;
          BlendOver(layer.Pixel(x, y), alpha, &(*out)[static_cast<size_t>(y) * w + x]);
          any = true;
        }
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
