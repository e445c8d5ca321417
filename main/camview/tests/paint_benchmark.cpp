// A Normal display paint of a cached 4K frame into a memory drawing surface
// (the frame's pixels turned into the view's reused 32-bit buffer, then the
// visible range drawn through the nearest-pixel path), beside a plain Cairo
// blit of the same pixels. Frames per second in the items-per-second column.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdint>
#include <vector>

#include "camview/camview.h"
#include "image/factory.h"
#include "image/imgbuffer.h"
#include "platform/dc.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"

namespace {

constexpr int kW = 3840, kH = 2160, kClientW = 1920, kClientH = 1080;

// Frames with different pixels, so no cache flatters the result.
std::vector<ImgBuffer*> MakeFrames(int count) {
  std::vector<ImgBuffer*> frames;
  std::vector<uint8_t> row(kW * 3);
  for (int k = 0; k < count; ++k) {
    ImgBuffer* f = NewGeneric24(kW, kH, nullptr, 1);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW * 3; ++x) row[x] = static_cast<uint8_t>(x * 7 + y * 3 + k * 31);
      f->PutRow8(0, y, kW, row.data());
    }
    frames.push_back(f);
  }
  return frames;
}

struct Surface {
  Surface() {
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kClientW, kClientH);
    cr = cairo_create(surface);
    PushGraphicsContext(cr);
    dc = GetDC(nullptr);
  }
  ~Surface() {
    ReleaseDC(nullptr, dc);
    PopGraphicsContext();
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  cairo_surface_t* surface;
  cairo_t* cr;
  HDC dc;
};

void BM_CamViewNormalPaint4K(benchmark::State& state) {
  if (!TheWFPrefs) WFPStore::Create();
  QilI scene(1);
  NewScene(&scene);
  scene.mondoDepth++;  // set-up writes outside an undo hold
  scene.SetDouble(16.0 / 9.0, A_SHOT, 0, ShotF::ImageAspect);
  std::vector<ImgBuffer*> frames = MakeFrames(3);
  CamView view(&scene, nullptr, 0);
  view.clientW = kClientW;
  view.clientH = kClientH;
  Surface s;
  size_t k = 0;
  for (auto _ : state) {
    view.DrawFrame(s.dc, frames[k++ % frames.size()]);
    cairo_surface_flush(s.surface);
  }
  state.SetItemsProcessed(state.iterations());
  for (ImgBuffer* f : frames) delete f;
  scene.mondoDepth--;
}
BENCHMARK(BM_CamViewNormalPaint4K)->Unit(benchmark::kMillisecond);

// The peer: the same pixels as a Cairo image, scaled onto the surface with
// the nearest filter, with no conversion.
void BM_PlainCairoBlit4K(benchmark::State& state) {
  std::vector<cairo_surface_t*> images;
  for (int k = 0; k < 3; ++k) {
    cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kW, kH);
    uint8_t* data = cairo_image_surface_get_data(img);
    const int stride = cairo_image_surface_get_stride(img);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW * 4; ++x)
        data[y * stride + x] = static_cast<uint8_t>(x * 7 + y * 3 + k * 31);
    cairo_surface_mark_dirty(img);
    images.push_back(img);
  }
  Surface s;
  size_t k = 0;
  for (auto _ : state) {
    cairo_save(s.cr);
    cairo_scale(s.cr, 0.5, 0.5);
    cairo_set_source_surface(s.cr, images[k++ % images.size()], 0, 0);
    cairo_pattern_set_filter(cairo_get_source(s.cr), CAIRO_FILTER_NEAREST);
    cairo_paint(s.cr);
    cairo_restore(s.cr);
    cairo_surface_flush(s.surface);
  }
  state.SetItemsProcessed(state.iterations());
  for (cairo_surface_t* img : images) cairo_surface_destroy(img);
}
BENCHMARK(BM_PlainCairoBlit4K)->Unit(benchmark::kMillisecond);

}  // namespace
