#include "tracker/blipmax.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "core/base/globals.h"
#include "core/parallel.h"
#include "image/fdemon.h"
#include "image/fetcher.h"
#include "platform/dialog.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "tracker/blipaxs.h"
#include "tracker/blipcorner.h"
#include "tracker/blipmask_standin.h"
#include "tracker/linkage.h"

namespace {

BlipSearchHooks gHooks;



int PoolSlots() { return std::max(1, ThePool ? ThePool->threads : 0); }

void AssignMasks(QilI* scene, int shot, int first, int last) { AssignBlipsToMasks(scene, shot, first, last); }

void StoreStereoMap(QilI* scene, int left, int frame, const ArealMap& map) {
  scene->Set(DT_AREALMAP, &map, sizeof map, A_SHOT, left, ShotF::ArealMaps2, frame);
}

class FindBlipTask : public ParallelTask {
public:
  FindBlipTask(QilI* scene, BlipShotContext* a, BlipShotContext* b) : scene(scene), a(a), b(b) {
    if (b) stereo.resize(PoolSlots());
  }
  void Run(int first, int count, int threadIndex) override {
    for (int i = first; i < first + count; ++i) {
      if (scene->stopFlag.load(std::memory_order_relaxed)) return;
      DoFrame(i, threadIndex);
    }
  }
  // The range's frame i on thread threadIndex.
  void DoFrame(int i, int threadIndex) {
    const int frame = a->sfrm + i;
    scene->progressFrame.store(frame, std::memory_order_relaxed);
    scene->progressFraction.store(static_cast<float>(i) / (a->efrm - a->sfrm + 1), std::memory_order_relaxed);
    const bool gotA = a->DoFrame(i, threadIndex);
    const bool gotB = b && b->DoFrame(i, threadIndex);
    if (gotA && gotB) {
      ArealMap map;
      ComputeArealMap(scene, b->shot, frame, a->shot, frame, &map, &stereo[threadIndex]);
      StoreStereoMap(scene, a->shot, frame, map);
    }
    for (BlipShotContext* c : {a, b})
      if (c && c->plan && c->previous[i] >= 0) c->plan->FrameDone(c->previous[i]);
  }

private:
  QilI* scene;
  BlipShotContext* a;
  BlipShotContext* b;
  std::vector<ArealWorkspace> stereo;
};

void FlushFetcher(QilI* scene, int shot) {
  ShotImages* images = scene->GetShotImages(shot);
  Fetcher* fetcher = images ? images->GetFetcher() : nullptr;
  if (!fetcher) return;
  fetcher->Flush();
  fetcher->Resume();
}

void InvalidateFrames(QilI* scene, int shot) {
  ShotImages* images = scene->GetShotImages(shot);
  Fetcher* fetcher = images ? images->GetFetcher() : nullptr;
  if (fetcher) fetcher->InvalidateShot(scene, shot, 1);
}

}  // namespace

void AssignBlipsToMasks(QilI* scene, int shot, int first, int last) {
  if (gHooks.assignMasks)
    gHooks.assignMasks(scene, shot, first, last);
  else
    AssignBlipsToCamera(scene, shot, first, last);
}

void InstallBlipSearchHooks(const BlipSearchHooks& hooks) { gHooks = hooks; }
const BlipSearchHooks& TheBlipSearchHooks() { return gHooks; }

int BlipPolarity(QilI* scene, int shot) {
  return static_cast<int>(std::rint(CameraConfigNumber(scene, shot, "polr")));
}

void BlipShotContext::Init(QilI* s, int sh, int first, int last) {
  scene = s;
  shot = sh;
  sfrm = first;
  efrm = last;
  buffers.resize(PoolSlots());
  workspaces.resize(PoolSlots());
  plan = scene->GetShotImages(shot) ? new ReadAhead(scene, shot, sfrm, efrm) : nullptr;
}

void BlipShotContext::Prepare() {
  Scene* db = scene;
  previous.assign(efrm - sfrm + 1, -1);
  int last = -1;
  for (int f = sfrm; f <= efrm; ++f) {
    if (scene->IsShotFrameSkipped(shot, f)) {
      previous[f - sfrm] = kSkipped;
      if (plan) plan->FrameDone(f);
      continue;
    }
    previous[f - sfrm] = last;
    last = f;
  }
  if (db->GetSafeType(A_BLIP, shot) != DT_NOD) db->NewNodeTab(A_BLIP, shot);
  for (int f = efrm; f >= sfrm; --f)
    if (f >= db->GetCount(A_BLIP, shot) || db->GetSafeType(A_BLIP, shot, f) != DT_LIS)
      db->NewList(DT_BLIP, &kDefaultBlip, sizeof(Blip), A_BLIP, shot, f);
  const ArealMap def = ToArealMap(DefaultArealGrid());
  db->Set(DT_AREALMAP, &def, sizeof def, A_SHOT, shot, ShotF::ArealMaps, efrm);
}

bool BlipShotContext::DoFrame(int i, int threadIndex) {
  const int p = previous[i];
  if (p == kSkipped) return false;
  const int frame = sfrm + i;
  FindBlipsInFrame(scene, shot, frame, &buffers[threadIndex]);
  ComputeArealMap(scene, shot, frame, shot, p, nullptr, &workspaces[threadIndex]);
  AssignMasks(scene, shot, frame, frame);
  return true;
}

void BlipShotContext::Free() {
  ForEachThreadSlot(ThePool, static_cast<int>(buffers.size()), [this](int t) { FreeBlipThreadBuffers(&buffers[t]); });
  buffers.clear();
  workspaces.clear();
  delete plan;
  plan = nullptr;
}

void SearchFrameSpots(QilI* scene, int shot, int frame, const BlipImage* image, int polarity,
                      BlipThreadBuffers* buffers) {
  Scene* db = scene;
  const int big = ShotDetectorInt(db, shot, DetF::BigBlipSize), small = ShotDetectorInt(db, shot, DetF::SmallBlipSize);
  const double dBig = ShotDetectorDouble(db, shot, DetF::BigBlipDensity);
  const double dSmall = ShotDetectorDouble(db, shot, DetF::SmallBlipDensity);
  BlipPassSpec spec;
  spec.polarity = polarity;
  if (big != small && dBig > 0 && dSmall > 0) {
    spec.typeBits = kBlipBig;
    spec.density = dBig;
    spec.size = big;
    SearchBlipPass(scene, shot, frame, image, spec, nullptr, buffers ? &buffers->big : nullptr, buffers);
    BlipGrid grid;
    grid.Init(2048, image->w, image->h, buffers ? &buffers->grid : nullptr,
              db->GetDouble(A_SHOT, shot, ShotF::ImageAspect));
    spec.typeBits = 0;
    spec.density = dSmall;
    spec.size = small;
    spec.radius = 2.0f * (small | 1) / image->w;
    SearchBlipPass(scene, shot, frame, image, spec, &grid, buffers ? &buffers->small : nullptr, buffers);
    if (buffers) grid.Keep(&buffers->grid);
  } else if (dSmall > 0 || dBig > 0) {
    const bool useSmall = dSmall > 0;
    spec.typeBits = useSmall ? 0 : kBlipBig;
    spec.density = useSmall ? dSmall : dBig;
    spec.size = useSmall ? small : big;
    BlipFilterCache* cache = buffers ? (useSmall ? &buffers->small : &buffers->big) : nullptr;
    SearchBlipPass(scene, shot, frame, image, spec, nullptr, cache, buffers);
  }
  if (db->GetInt(A_SHOT, shot, ShotF::DoCorners)) FindCornerBlips(scene, shot, frame, image, buffers);
}

void FindBlipsInFrame(QilI* scene, int shot, int frame, BlipThreadBuffers* buffers) {
  scene->ClearBlips(shot, frame);
  if (scene->IsShotFrameSkipped(shot, frame)) return;
  BlipImage* into = nullptr;
  if (buffers) {
    const int w = scene->GetShotWidth(shot), h = scene->GetShotHeight(shot);
    if (buffers->frame && (buffers->frame->w != w || buffers->frame->h != h)) {
      FreeBlipImage(buffers->frame);
      buffers->frame = nullptr;
    }
    if (!buffers->frame && w > 0 && h > 0) buffers->frame = NewBlipImage(w, h);
    into = buffers->frame;
  }
  BlipImage* image = GetBlipSourceImage(scene, shot, frame, into);
  if (!image) return;
  SearchFrameSpots(scene, shot, frame, image, BlipPolarity(scene, shot), buffers);
  if (image != into) FreeBlipImage(image);
}

bool FindBlips(QilI* scene, int shot, int sfrm, int efrm) {
  const bool stereo = scene->IsShotStereo(shot);
  const int left = stereo ? scene->GetStereoLeft(shot) : shot;
  const int right = stereo ? scene->GetStereoRight(shot) : -1;
  if (sfrm < efrm) {
    InvalidateFrames(scene, left);
    if (right >= 0) InvalidateFrames(scene, right);
  }
  bool neuralResult = false;
  if (gHooks.neural && gHooks.neural(scene, shot, sfrm, efrm, &neuralResult)) return neuralResult;
  if (sfrm > efrm) {
    BlipLog("Blip search: the range %d to %d is reversed", sfrm, efrm);
    return false;
  }
  BlipShotContext a, b;
  a.Init(scene, left, sfrm, efrm);
  a.Prepare();
  if (right >= 0) {
    b.Init(scene, right, sfrm, efrm);
    b.Prepare();
    const ArealMap def = ToArealMap(DefaultArealGrid());
    StoreStereoMap(scene, left, efrm, def);
  }
  scene->progressFrameOffset.store(scene->GetShotFrameUIOffset(left));
  if (right >= 0) {
    const double aspectL = scene->GetDouble(A_SHOT, left, ShotF::ImageAspect);
    const double aspectR = scene->GetDouble(A_SHOT, right, ShotF::ImageAspect);
    if (!(std::fabs(aspectL - aspectR) < 0.005) || scene->GetShotWidth(left) != scene->GetShotWidth(right) ||
        scene->GetShotHeight(left) != scene->GetShotHeight(right)) {
      MessageBox(nullptr, "Stereo shots must have identical size and aspect", "Quillmere",
                 MB_OKCANCEL | MB_ICONEXCLAMATION);
      a.Free();
      b.Free();
      return false;
    }
  }
  FindBlipTask task(scene, &a, right >= 0 ? &b : nullptr);
  ParallelPool::Run(ThePool, &task, 0, efrm - sfrm + 1, 1);
  if (scene->stopFlag.load()) {
    FlushFetcher(scene, left);
    if (right >= 0) FlushFetcher(scene, right);
  }
  a.Free();
  b.Free();
  return true;
}

namespace {

// A frame of the search as FindBlipTask does it for one shot; `searched`
// runs on the thread that ends the range's last frame.
class ShotFrameFinder : public FrameBlipFinder {
public:
  ShotFrameFinder(BlipShotContext* a, const std::function<void()>& searched)
      : a(a), task(a->scene, a, nullptr), searched(searched) {}
  void FindFrame(int frame, int threadIndex) override {
    task.DoFrame(frame - a->sfrm, threadIndex);
    if (done.fetch_add(1) + 1 == a->efrm - a->sfrm + 1) Searched();
  }
  void FreeThread(int threadIndex) override {
    if (threadIndex < static_cast<int>(a->buffers.size())) FreeBlipThreadBuffers(&a->buffers[threadIndex]);
  }
  // Once: at the last frame, or after the run when it stopped before.
  void Searched() {
    if (searched && !told.exchange(true)) searched();
  }

private:
  BlipShotContext* a;
  FindBlipTask task;
  const std::function<void()>& searched;
  std::atomic<int> done{0};
  std::atomic<bool> told{false};
};

}  // namespace

void FindAndLinkBlips(QilI* scene, int shot, int sfrm, int efrm, const std::function<void()>& searched) {
  if (sfrm >= efrm || !ThePool || ThePool->threads < 2 || scene->IsShotStereo(shot) || gHooks.neural) {
    FindBlips(scene, shot, sfrm, efrm);
    if (searched) searched();
    LinkBlipsForShot(scene, shot, sfrm, efrm);
    return;
  }
  InvalidateFrames(scene, shot);
  BlipShotContext a;
  a.Init(scene, shot, sfrm, efrm);
  a.Prepare();
  scene->progressFrameOffset.store(scene->GetShotFrameUIOffset(shot));
  ShotFrameFinder finder(&a, searched);
  FindAndLinkFrames(scene, shot, sfrm, efrm, &finder);
  finder.Searched();
  if (scene->stopFlag.load()) FlushFetcher(scene, shot);
  a.buffers.clear();  // each thread freed its own in the round
  a.Free();
}
