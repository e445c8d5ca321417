// The automatic-tracking sequence as a user has it: its frames as 8-bit
// RGB PNG files (the grey frame in all three channels) beside a copy of the
// shipped motion configurations, in a folder of this process removed at
// exit; and a scene whose shot reads them, its camera on the shipped
// configuration "Normal" with a new object's limits, run as the program's
// automatic-tracking command runs it.
#pragma once

#include <png.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/str.h"
#include "core/parallel.h"
#include "prep/config/configtab.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "tracker/blipaxs.h"
#include "tracker/blipmax.h"
#include "tracker/megapeel.h"
#include "tracker/tests/autoshot.h"

namespace autoshot {

struct ShotFolder {
  std::filesystem::path dir;
  std::vector<std::string> files;
  bool written = true;
  ShotFolder() {
    dir = std::filesystem::temp_directory_path() / ("qm-autotrack-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::error_code ec;
    std::filesystem::copy_file(QM_CONFIG_TXT, dir / "config.txt", std::filesystem::copy_options::overwrite_existing,
                               ec);
    written = !ec;
    std::vector<uint8_t> rgb(static_cast<size_t>(3) * kW * kH);
    for (int f = 0; f < kFrames; ++f) {
      const BlipImage* frame = Frames()[f];
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
          for (int c = 0; c < 3; ++c) rgb[3 * (static_cast<size_t>(y) * kW + x) + c] = frame->Row(y)[x] >> 8;
      char name[32];
      std::snprintf(name, sizeof name, "frame.%04d.png", f);
      files.push_back((dir / name).string());
      png_image image{};
      image.version = PNG_IMAGE_VERSION;
      image.width = kW;
      image.height = kH;
      image.format = PNG_FORMAT_RGB;
      written = written && png_image_write_to_file(&image, files.back().c_str(), 0, rgb.data(), 3 * kW, nullptr);
    }
  }
  ~ShotFolder() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

inline const ShotFolder& TheShotFolder() {
  static ShotFolder folder;
  return folder;
}

// Without roto masks every blip belongs to the shot's camera, object 0.
inline void BlipsToCamera(QilI* scene, int shot, int first, int last) {
  for (int f = first; f <= last; ++f)
    for (int i = 0, n = BlipCount(scene, shot, f); i < n; ++i)
      static_cast<Blip*>(scene->GetElemPtr(DT_BLIP, sizeof(Blip), A_BLIP, shot, f, i))->obj = 0;
}

struct FileScene {
  QilI scene{1};
  int cam = 0;
  FileScene() {
    BlipSearchHooks hooks;
    hooks.assignMasks = BlipsToCamera;
    InstallBlipSearchHooks(hooks);
    cam = NewSequenceScene(&scene);
    scene.SetString(TheShotFolder().files[0].c_str(), A_SHOT, 0, ShotF::Name);
  }
  // The shipped configurations loaded (without the motion maps unless
  // `maps`); the pool of `threads`; unless `keepShot`, the shot opened
  // anew (a new fetcher with an empty frame cache), so the run reads every
  // frame from its file; no blips, no trackers. False unless the files
  // open at the sequence's size.
  bool Reset(int threads, bool maps = true, bool keepShot = false) {
    ConfigTable::Clear();
    ConfigTable::Load(TheShotFolder().dir.c_str());
    if (!maps) ConfigTable::Store().Remove(ConfigCode("norm"), ConfigCode("mest"));
    ThePool = PoolOf(threads);
    ShotImages* images = scene.GetShotImages(0);
    if (!images || !TheShotFolder().written) return false;
    if (!keepShot) images->Open(Str(TheShotFolder().files[0].c_str()), Str(""));
    int w = 0, h = 0;
    images->GetSize(&w, &h);
    scene.NewNodeTab(A_BLIP, 0);
    while (scene.TrackerCount() > 0) scene.Delete(1, A_TRACKER, scene.TrackerCount() - 1);
    scene.RebuildObjectTrackerLists();
    return w == kW && h == kH;
  }
};

}  // namespace autoshot
