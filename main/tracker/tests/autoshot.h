// The automatic-tracking benchmark's sequence, shared with the test that
// holds its tracks: 960 x 540, 30 frames of soft dots of several sizes over
// a noisy ramp, all moving 1.3 px right and 0.7 px up a frame; a scene with
// one camera set up for the peel, and the blip search of its frames on the
// pool.
#pragma once

#include <random>
#include <vector>

#include "core/parallel.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "prep/config/configtab.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "tracker/blipaxs.h"
#include "tracker/blipbands.h"
#include "tracker/blipmax.h"
#include "tracker/linkage.h"
#include "tracker/tests/synthdots.h"

namespace autoshot {

constexpr int kW = 960, kH = 540, kFrames = 30;
constexpr double kDx = 1.3, kDy = -0.7;

struct Dot {
  double x, y, sigma, amplitude;
};

inline const std::vector<Dot>& Dots() {
  static std::vector<Dot> dots = [] {
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> x(-60, kW + 60), y(-60, kH + 60), s(1.2, 3.0), a(9000, 20000);
    std::vector<Dot> d;
    for (int i = 0; i < 900; ++i) d.push_back({x(rng), y(rng), s(rng), (i % 2 ? 1 : -1) * a(rng)});
    return d;
  }();
  return dots;
}

// The frames, rendered once per process.
inline const std::vector<BlipImage*>& Frames() {
  static std::vector<BlipImage*> frames = [] {
    std::vector<SynthDot> dots;
    for (const Dot& d : Dots()) dots.push_back({d.x, d.y, d.sigma, d.amplitude});
    std::vector<BlipImage*> v;
    for (int f = 0; f < kFrames; ++f) v.push_back(RenderDots(kW, kH, dots, kDx, kDy, f, SynthBackground{}));
    return v;
  }();
  return frames;
}

// A new scene of the sequence's shot (its mondoDepth raised), its camera on
// the configuration "Normal"; the camera's row.
inline int NewSequenceScene(QilI* scene) {
  if (!TheWFPrefs) WFPStore::Create();
  InstallShotImages(kShotImagesOfShots);
  const int cam = NewScene(scene).row;
  scene->mondoDepth++;
  scene->SetInt(kFrames, A_SHOT, 0, ShotF::FrameCount);
  scene->SetInt(0, A_SHOT, 0, ShotF::Start);
  scene->SetInt(kFrames - 1, A_SHOT, 0, ShotF::Stop);
  scene->SetDouble(double(kW) / kH, A_SHOT, 0, ShotF::ImageAspect);
  scene->SetInt(static_cast<int>(ConfigCode("norm")), A_OBJ, cam, ObjF::AutoTrackConfig);
  return cam;
}

struct Fixture {
  QilI scene{1};
  int cam = 0;
  Fixture() {
    cam = NewSequenceScene(&scene);
    scene.SetInt(10, A_OBJ, cam, ObjF::AutoTrackLimits, 0);
    scene.SetInt(200, A_OBJ, cam, ObjF::AutoTrackLimits, 1);
    scene.SetInt(20, A_OBJ, cam, ObjF::AutoTrackLimits, 2);
  }
  // No blips and no trackers, and a configuration table of the
  // linker's prediction filter size alone: ready for another run.
  void Reset() {
    ConfigTable::Clear();
    ConfigTable::Add(ConfigCode("norm"), ConfigCode("pfsz"), 2, nullptr);
    scene.ClearBlips(0, -1);
    while (scene.TrackerCount() > 0) scene.Delete(1, A_TRACKER, scene.TrackerCount() - 1);
    scene.RebuildObjectTrackerLists();
    for (int f = 0; f < kFrames; ++f) scene.NewList(DT_BLIP, &kDefaultBlip, sizeof(Blip), A_BLIP, 0, f);
  }
};

// The blip search of each frame, one frame a chunk; or for
// FindAndLinkFrames a frame at a time, or in bands of rows; its buffers are
// freed when it ends.
class SpotTask : public ParallelTask, public FrameBlipFinder {
public:
  SpotTask(QilI* scene, int threads) : scene(scene), buffers(threads) {
    bands.Init(scene, 0, kW, 0, kSpotBands, kFrames);
  }
  ~SpotTask() override {
    for (auto& b : buffers) FreeBlipThreadBuffers(&b);
  }
  void Run(int first, int count, int t) override {
    for (int f = first; f < first + count; ++f) FindFrame(f, t);
  }
  void FindFrame(int f, int t) override {
    scene->ClearBlips(0, f);
    SearchFrameSpots(scene, 0, f, Frames()[f], 0, &buffers[t]);
    ToCamera(f);
  }
  int Parts() const override { return bands.Parts(); }
  void BeginFrame(int f, int) override {
    scene->ClearBlips(0, f);
    bands.Open(f);
  }
  void FindPart(int f, int part, int t) override { bands.Scan(f, part, Frames()[f], &buffers[t]); }
  void EndFrame(int f, int t, bool complete) override {
    bands.Close(f, f, Frames()[f], &buffers[t], complete);
    if (complete) ToCamera(f);
  }
  QilI* scene;
  std::vector<BlipThreadBuffers> buffers;
  SpotBands bands;

private:
  // The shot's camera holds every blip, as the mask stand-in gives.
  void ToCamera(int f) {
    for (int i = 0, n = BlipCount(scene, 0, f); i < n; ++i)
      static_cast<Blip*>(scene->GetElemPtr(DT_BLIP, sizeof(Blip), A_BLIP, 0, f, i))->obj = 0;
  }
};

}  // namespace autoshot
