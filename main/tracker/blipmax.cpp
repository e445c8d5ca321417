/*
 * Runs the blip search over a range of frames of a shot, or of a stereo pair, on the thread pool.
 * A BlipShotContext holds what one shot needs: Init and Prepare come before the first frame, Free
 * after the last. FindBlips treats a frame as one job; FindAndLinkBlips can split a frame into
 * bands and link blips in the same run. Both finish a completed frame with its areal map and mask
 * assignment. Buffers and workspaces are indexed by thread, so threads share no scratch memory,
 * and a lock guards the spare images.
 */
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
#include "tracker/blipbands.h"
#include "tracker/blipcorner.h"
#include "tracker/linkage.h"

namespace {

// The search reads this without a lock, so hooks must be installed while none is running.
BlipSearchHooks gHooks;



// At least one slot, so that thread index 0 has buffers when there is no pool.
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
    Progress(i);
    const bool gotA = a->DoFrame(i, threadIndex);
    const bool gotB = b && b->DoFrame(i, threadIndex);
    // Both shots must have been searched: a frame skipped in either gives no stereo map.
    if (gotA && gotB) {
      ArealMap map;
      ComputeArealMap(scene, b->shot, frame, a->shot, frame, &map, &stereo[threadIndex]);
      StoreStereoMap(scene, a->shot, frame, map);
    }
    // The previous frame is reported done only now, because frame i's areal map was computed
    // against it.
    for (BlipShotContext* c : {a, b})
      if (c && c->plan && c->previous[i] >= 0) c->plan->FrameDone(c->previous[i]);
  }
  // For frames 10 to 19, frame 15 stores 5 / 10 = 0.5. Threads store in whatever order they reach
  // their frames, so the value can step back.
  void Progress(int i) {
    scene->progressFrame.store(a->sfrm + i, std::memory_order_relaxed);
    scene->progressFraction.store(static_cast<float>(i) / (a->efrm - a->sfrm + 1), std::memory_order_relaxed);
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
  if (gHooks.assignMasks) gHooks.assignMasks(scene, shot, first, last);
}

void InstallBlipSearchHooks(const BlipSearchHooks& hooks) { gHooks = hooks; }
const BlipSearchHooks& TheBlipSearchHooks() { return gHooks; }

int BlipPolarity(QilI* scene, int shot) {
  // Rounded, not cut off: a stored 0.9999 gives 1, where a plain cast would give 0.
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

// Fills `previous` with each frame's nearest earlier unskipped frame and creates the missing
// nodes. For frames 10 to 13 with 11 skipped it holds -1, kSkipped, 10, 12.
void BlipShotContext::Prepare() {
  Scene* db = scene;
  previous.assign(efrm - sfrm + 1, -1);
  int last = -1;
  for (int f = sfrm; f <= efrm; ++f) {
    if (scene->IsShotFrameSkipped(shot, f)) {
      previous[f - sfrm] = kSkipped;
      // No frame will name this one as its previous, so nothing would report it done later.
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

// False means the frame was skipped, nothing else: one without a source image still goes through
// FinishFrame and returns true.
bool BlipShotContext::DoFrame(int i, int threadIndex) {
  if (previous[i] == kSkipped) return false;
  FindBlipsInFrame(scene, shot, sfrm + i, &buffers[threadIndex]);
  FinishFrame(i, threadIndex);
  return true;
}

void BlipShotContext::FinishFrame(int i, int threadIndex) {
  const int frame = sfrm + i;
  ComputeArealMap(scene, shot, frame, shot, previous[i], nullptr, &workspaces[threadIndex]);
  AssignMasks(scene, shot, frame, frame);
}

void BlipShotContext::InitParts(int bands) {
  spots.Init(scene, shot, scene->GetShotWidth(shot), BlipPolarity(scene, shot), bands, efrm - sfrm + 1);
  images.assign(efrm - sfrm + 1, nullptr);
}

void BlipShotContext::BeginParts(int i) {
  if (previous[i] == kSkipped) return;
  const int frame = sfrm + i;
  scene->ClearBlips(shot, frame);
  if (scene->IsShotFrameSkipped(shot, frame)) return;
  const int w = scene->GetShotWidth(shot), h = scene->GetShotHeight(shot);
  BlipImage* into = nullptr;
  {
    std::lock_guard<std::mutex> hold(imageLock);
    // The loop's pop also runs after a match, so an image taken here leaves the list and no other
    // thread can pick it. Images of another size are freed on the way.
    for (; !spare.empty() && !into; spare.pop_back())
      if (spare.back()->w == w && spare.back()->h == h) into = spare.back();
      else FreeBlipImage(spare.back());
  }
  if (!into && w > 0 && h > 0) into = NewBlipImage(w, h);
  BlipImage* image = GetBlipSourceImage(scene, shot, frame, into);
  // When no source image comes back, the unused buffer is kept for another frame. `images[i]` then
  // stays null, which makes ScanPart do nothing and EndParts skip its Close.
  if (image != into && into) {
    std::lock_guard<std::mutex> hold(imageLock);
    spare.push_back(into);
  }
  if (!image) return;
  images[i] = image;
  spots.Open(i);
}

void BlipShotContext::ScanPart(int i, int part, int threadIndex) {
  if (images[i]) spots.Scan(i, part, images[i], &buffers[threadIndex]);
}

bool BlipShotContext::EndParts(int i, int threadIndex, bool complete) {
  if (BlipImage* image = images[i]) {
    // Close must finish before the image joins the spares, where another frame can claim and
    // overwrite it at once.
    spots.Close(i, sfrm + i, image, &buffers[threadIndex], complete);
    images[i] = nullptr;
    std::lock_guard<std::mutex> hold(imageLock);
    spare.push_back(image);
  }
  if (previous[i] == kSkipped) return false;
  // An incomplete frame also returns true, but gets no areal map or masks.
  if (complete) FinishFrame(i, threadIndex);
  return true;
}

// FindBlips calls this for its second context even without a stereo pair, so it has to work where
// Init never ran.
void BlipShotContext::Free() {
  ForEachThreadSlot(ThePool, static_cast<int>(buffers.size()), [this](int t) { FreeBlipThreadBuffers(&buffers[t]); });
  buffers.clear();
  workspaces.clear();
  // Frames a thrown round left in parts keep their images.
  for (BlipImage* image : images) FreeBlipImage(image);
  images.clear();
  for (BlipImage* image : spare) FreeBlipImage(image);
  spare.clear();
  delete plan;
  plan = nullptr;
}

void SearchFrameSpots(QilI* scene, int shot, int frame, const BlipImage* image, int polarity,
                      BlipThreadBuffers* buffers) {
  const SpotPasses passes = FrameSpotPasses(scene, shot, image->w, polarity);
  // A filter cache keeps the taps of its first use, so small and big passes must not share one.
  const auto cache = [&](int pass) {
    return buffers ? (passes.small[pass] ? &buffers->small : &buffers->big) : nullptr;
  };
  if (passes.count == 2) {
    SearchBlipPass(scene, shot, frame, image, passes.spec[0], nullptr, cache(0), buffers);
    BlipGrid grid;
    // The storage moves into the grid here and back at Keep, so the next frame reuses it; without
    // Keep the grid's destructor would free it. More than 2048 items only make the grid grow.
    grid.Init(2048, image->w, image->h, buffers ? &buffers->grid : nullptr,
              scene->GetDouble(A_SHOT, shot, ShotF::ImageAspect));
    SearchBlipPass(scene, shot, frame, image, passes.spec[1], &grid, cache(1), buffers);
    if (buffers) grid.Keep(&buffers->grid);
  } else if (passes.count == 1) {
    SearchBlipPass(scene, shot, frame, image, passes.spec[0], nullptr, cache(0), buffers);
  }
  if (passes.corners) FindCornerBlips(scene, shot, frame, image, buffers);
}

void FindBlipsInFrame(QilI* scene, int shot, int frame, BlipThreadBuffers* buffers) {
  // Cleared before the checks, so a skipped frame or one without an image ends up with no blips.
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

bool FindBlips(QilI* scene, int shot, int sfrm, int efrm, std::string* why) {
  const bool stereo = scene->IsShotStereo(shot);
  const int left = stereo ? scene->GetStereoLeft(shot) : shot;
  const int right = stereo ? scene->GetStereoRight(shot) : -1;
  if (sfrm < efrm) {
    InvalidateFrames(scene, left);
    if (right >= 0) InvalidateFrames(scene, right);
  }
  bool neuralResult = false;
  std::string neuralWhy;
  // The hook returns whether it took the job and gives the outcome in neuralResult. It runs before
  // the range check, so it can be handed a reversed range.
  if (gHooks.neural && gHooks.neural(scene, shot, sfrm, efrm, &neuralResult, &neuralWhy)) {
    if (!neuralResult && why) *why = neuralWhy;
    return neuralResult;
  }
  if (sfrm > efrm) {
    BlipLog("Blip search: the range %d to %d is reversed", sfrm, efrm);
    if (why) *why = "the range " + std::to_string(sfrm) + " to " + std::to_string(efrm) + " is reversed";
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
    // The negated less-than refuses a NaN aspect too. Aspects of 1.778 and 1.785 differ by 0.007
    // and are refused.
    if (!(std::fabs(aspectL - aspectR) < 0.005) || scene->GetShotWidth(left) != scene->GetShotWidth(right) ||
        scene->GetShotHeight(left) != scene->GetShotHeight(right)) {
      const char* const text = "Stereo shots must have identical size and aspect";
      MessageBox(nullptr, text, "Quillmere", MB_OKCANCEL | MB_ICONEXCLAMATION);
      if (why) *why = text;
      a.Free();
      b.Free();
      return false;
    }
  }
  FindBlipTask task(scene, &a, right >= 0 ? &b : nullptr);
  ParallelPool::Run(ThePool, &task, 0, efrm - sfrm + 1, 1);
  // A stopped search still returns true and keeps the blips found so far.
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
    Found();
  }
  int Parts() const override { return a->Parts(); }
  void BeginFrame(int frame, int) override {
    task.Progress(frame - a->sfrm);
    a->BeginParts(frame - a->sfrm);
  }
  void FindPart(int frame, int part, int threadIndex) override { a->ScanPart(frame - a->sfrm, part, threadIndex); }
  void EndFrame(int frame, int threadIndex, bool complete) override {
    const int i = frame - a->sfrm;
    a->EndParts(i, threadIndex, complete);
    if (complete && a->plan && a->previous[i] >= 0) a->plan->FrameDone(a->previous[i]);
    Found();
  }
  void FreeThread(int threadIndex) override {
    if (threadIndex < static_cast<int>(a->buffers.size())) FreeBlipThreadBuffers(&a->buffers[threadIndex]);
  }
  void Found() {
    // fetch_add returns the count before this frame: in a range of 10, the thread that gets 9
    // ended the last one.
    if (done.fetch_add(1) + 1 == a->efrm - a->sfrm + 1) Searched();
  }
  // Once: at the last frame, or after the run when it stopped before.
  void Searched() {
    // The exchange lets one caller through, since FindAndLinkBlips calls this again after the run.
    if (searched && !told.exchange(true)) searched();
  }

private:
  BlipShotContext* a;
  FindBlipTask task;
  // Held by reference, so the caller's function must outlive the finder.
  const std::function<void()>& searched;
  std::atomic<int> done{0};
  std::atomic<bool> told{false};
};

}  // namespace

bool FindAndLinkBlips(QilI* scene, int shot, int sfrm, int efrm, const std::function<void()>& searched,
                      std::string* why) {
  // The banded run needs at least two frames, two pool threads, a shot that is not stereo and no
  // neural hook. Otherwise search and linking run one after the other, and linking runs even when
  // the search returned false.
  if (sfrm >= efrm || !ThePool || ThePool->threads < 2 || scene->IsShotStereo(shot) || gHooks.neural) {
    const bool found = FindBlips(scene, shot, sfrm, efrm, why);
    if (searched) searched();
    LinkBlipsForShot(scene, shot, sfrm, efrm);
    return found;
  }
  InvalidateFrames(scene, shot);
  BlipShotContext a;
  a.Init(scene, shot, sfrm, efrm);
  a.Prepare();
  a.InitParts(kSpotBands);
  scene->progressFrameOffset.store(scene->GetShotFrameUIOffset(shot));
  ShotFrameFinder finder(&a, searched);
  FindAndLinkFrames(scene, shot, sfrm, efrm, &finder);
  // Covers a stopped run, where the count may never have reached the last frame.
  finder.Searched();
  if (scene->stopFlag.load()) FlushFetcher(scene, shot);
  a.buffers.clear();  // each thread freed its own in the round
  a.Free();
  return true;
}
