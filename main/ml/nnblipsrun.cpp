// The neural blip run: slots, the frame loop and the post-processing tasks.
#include "ml/nnblipsrun.h"

#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/parallel.h"
#include "core/base/str.h"
#include "image/fdemon.h"
#include "image/fetcher.h"
#include "image/imgbuffer.h"
#include "ml/nnblips.h"
#include "platform/dialog.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/nodetab.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "tracker/arealdot.h"
#include "tracker/blipmax.h"
#include "tracker/featcmds.h"

namespace {

// One frame in flight: the input layer, the response map, the tensor.
struct NNBlipSlot {
  // Reused from frame to frame, so contents stay from the slot's previous frame until overwritten.
  // One thread at a time owns a slot: the frame loop from Take until the task is queued, then the
  // worker until Free.
  std::vector<float> input, output;
  std::unique_ptr<NNTensor> tensor;
};

// The frame slots: a busy flag each, taken lowest first.
class SlotFlags {
public:
  explicit SlotFlags(int n) : busy(n, 0) {}
  // Blocks while all slots are busy, which holds the frame loop back when the workers fall behind.
  int Take() {
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
      for (size_t i = 0; i < busy.size(); ++i)
        if (!busy[i]) {
          busy[i] = 1;
          return static_cast<int>(i);
        }
      // The wait gives up the lock while sleeping. The flags are scanned again afterwards, so a
      // wake-up without a free slot does no harm.
      freed.wait(hold);
    }
  }
  void Free(int s) {
    {
      std::lock_guard<std::mutex> hold(lock);
      busy[s] = 0;
    }
    // Notified after the lock is released, so the woken thread does not run straight into it.
    freed.notify_one();
  }

private:
  std::mutex lock;
  std::condition_variable freed;
  std::vector<uint8_t> busy;
};

struct NNBlipRun;

// One eye of the run. slots and scratch share the slot number as index, so workers on different
// slots touch different buffers and need no lock for them.
struct NNBlipChannel {
  BlipShotContext context;  // previous frames, empty lists, area-map list, read-ahead
  std::vector<NNBlipSlot> slots;
  std::vector<ArealWorkspace> scratch;
};

// Lives on the stack of FindBlipsNN while the tasks hold a plain pointer to it, so the queue must
// be finished before that function returns. right stays -1 for a single shot.
struct NNBlipRun {
  QilI* scene = nullptr;
  int left = -1, right = -1;
  int start = 0, end = 0;
  int W = 0, H = 0;
  double minAmplitude = 0.02, minContrast = 0.04, blipDensity = 0.002;
  NNModelInfo model;
  int tw = 0, th = 0;
  std::unique_ptr<NNEvaluator> evaluator;
  NNBlipChannel channels[2];
  std::vector<ArealWorkspace> stereo;
  std::unique_ptr<SlotFlags> flags;
  std::mutex errorLock;
  std::string error;
};

// A shot value when it is a usable number, else the fallback.
double ShotDouble(QilI* s, int shot, int field, double fallback, bool allowZero = false) {
  if (s->GetSafeType(A_SHOT, shot, field) != DT_DBL) return fallback;
  const double v = s->GetDouble(A_SHOT, shot, field);
  // Zero, negative, infinite and NaN values take the fallback.
  return std::isfinite(v) && v > 0 ? v : fallback;
}

// A positive shot value up to `most`; others take the fallback.
int ShotInt(QilI* s, int shot, int field, int fallback, int most) {
  if (s->GetSafeType(A_SHOT, shot, field) != DT_INT) return fallback;
  const int v = s->GetInt(A_SHOT, shot, field);
  return v > 0 && v <= most ? v : fallback;
}

// The frame as the network's input layers; false without a frame of the
// shot's size.
bool PrepareNNInput(QilI* s, int shot, int frame, int W, int H, const NNModelInfo& model, NNBlipSlot* slot) {
  ShotImages* images = s->GetShotImages(shot);
  ImgBuffer* buffer = images ? images->GetFrame(frame, 0) : nullptr;
  if (!buffer) return false;  // the caller's reference, released below
  // The size is tested first, so a frame of another size leaves the slot's input untouched. The
  // release below is reached either way.
  const bool fits = buffer->Wid() == W && buffer->Hei() == H &&
                    PrepareNNLayers(buffer, model.nInpChan, model.channelAxis, &slot->input);
  buffer->Release();
  return fits;
}

// A frame without blips still gets a list, one with no elements. The bytes are copied as they are,
// so Blip must stay trivially copyable.
void StoreBlips(QilI* s, int shot, int frame, const std::vector<Blip>& blips) {
  ListHdr* list = ListHdr::Create(static_cast<int>(blips.size()));
  for (size_t i = 0; i < blips.size(); ++i) memcpy(list->Elem(static_cast<int>(i)), &blips[i], sizeof(Blip));
  s->PutNode(list, A_BLIP, shot, frame);
}

// The worker's half of a frame: for each eye the slot's response map becomes blips, an area map
// against the previous frame and mask assignments, then the two eyes are matched to each other. k
// counts from the start of the range.
class NNBlipQuell : public QueueTask {
public:
  NNBlipQuell(NNBlipRun* run, int k, int slot) : run(run), k(k), slot(slot) {}
  void Run(int) override {
    NNBlipRun& r = *run;
    const int frame = r.start + k;
    const int shots[2] = {r.left, r.right};
    bool done[2] = {false, false};
    for (int c = 0; c < 2; ++c) {
      if (shots[c] < 0) continue;
      NNBlipChannel& ch = r.channels[c];
      const int previous = ch.context.previous[k];
      // The frame loop does not evaluate a skipped frame, so the slot's map would belong to
      // another one. done stays false, which also leaves out the stereo match.
      if (previous == BlipShotContext::kSkipped) continue;
      NNBlipKeyFilter key;
      const auto& hooks = TheBlipSearchHooks();
      if (hooks.keyFilter && r.scene->GetSafeType(A_SHOT, shots[c], ShotF::BgEnable) == DT_INT &&
          r.scene->GetInt(A_SHOT, shots[c], ShotF::BgEnable)) {
        const int shot = shots[c];
        // The last two arguments describe the histogram of ExtractNNBlips: 512 counters, indexed
        // by the amplitude shifted right by 7. The references captured here are good because the
        // filter runs within the call below.
        key = [&, shot, frame](std::vector<Blip>* blips, int32_t* histogram) {
          Tab<Blip> tab;
          for (const Blip& b : *blips) tab.Add(b);
          hooks.keyFilter(r.scene, shot, frame, &tab, 0, histogram, 512, 7);
          // An empty table has no element 0 to point at; two null pointers make an empty range
          // instead.
          blips->assign(tab.Count() ? &tab[0] : nullptr, tab.Count() ? &tab[0] + tab.Count() : nullptr);
        };
      }
      std::vector<Blip> blips;
      ExtractNNBlips(ch.slots[slot].output.data(), r.W, r.H, r.evaluator->margin, r.minAmplitude,
                     r.blipDensity, key, &blips);
      StoreBlips(r.scene, shots[c], frame, blips);
      ComputeArealMap(r.scene, shots[c], frame, shots[c], previous, nullptr, &ch.scratch[slot]);
      AssignBlipsToMasks(r.scene, shots[c], frame, frame);
      done[c] = true;
    }
    // The match needs the results of both eyes. It is stored with the left shot, under this frame.
    if (done[0] && done[1]) {
      ArealMap map;
      ComputeArealMap(r.scene, r.right, frame, r.left, frame, &map, &r.stereo[slot]);
      r.scene->Set(DT_AREALMAP, &map, sizeof map, A_SHOT, r.left, ShotF::ArealMaps2, frame);
    }
    // A separate pass, so the previous frames are reported done after the stereo step as well.
    // Negative values of previous name no frame.
    for (int c = 0; c < 2; ++c) {
      if (shots[c] < 0) continue;
      NNBlipChannel& ch = r.channels[c];
      if (ch.context.plan && ch.context.previous[k] >= 0) ch.context.plan->FrameDone(ch.context.previous[k]);
    }
    // Has to come last: from here on the frame loop may refill the slot's buffers.
    r.flags->Free(slot);
  }

private:
  NNBlipRun* run;
  int k, slot;
};

constexpr int kBlipFindingKind = 1;

// The model list's blip-finding networks, in list order, with the tiling and
// peak values a shot takes when one is chosen.
std::vector<BlipModel> ListedBlipModels() {
  std::vector<BlipModel> out;
  for (int n = 0, count = NNModelList::CountOfKind(kBlipFindingKind); n < count; ++n) {
    const NNModelInfo* m = NNModelList::Find(NNModelList::NameOfKind(n, kBlipFindingKind));
    if (!m) continue;
    BlipModel b;
    // The folder serves as the name because it is what NNModelList::Find looks up; displayName
    // carries the model's own name.
    b.name = m->folder.c_str();
    b.displayName = m->name.c_str();
    b.tileWidth = m->tileWidth;
    b.tileHeight = m->tileHeight;
    b.tilesPerBatch = m->tilesPerBatch;
    b.minAmplitude = m->minAmplitude;
    b.minContrast = m->minContrast;
    b.density = m->blipDensity;
    out.push_back(b);
  }
  return out;
}

void FlushShot(QilI* s, int shot) {
  ShotImages* images = s->GetShotImages(shot);
  if (Fetcher* f = images ? images->GetFetcher() : nullptr) {
    f->Flush();
    f->Resume();
  }
}

}  // namespace

// The network runs on the calling thread, one frame after another, and the rest of a frame's work
// is queued as an NNBlipQuell. Once the contexts are prepared, every way out passes through
// release.
int FindBlipsNN(QilI* s, int shot, int start, int end, std::string* why) {
  // Each failure is logged and shown, and handed to the caller.
  auto failed = [why](const std::string& text) {
    ErrorLog::Message(TheErrorLog, text.c_str());
    if (why) *why = text;
    return 0;
  };
  // An empty range fails without a message and leaves why as it was.
  if (start > end) return 0;
  NNBlipRun run;
  run.scene = s;
  const bool stereo = s->IsShotStereo(shot);
  // Either eye of a pair leads to the same run, and the left shot's settings serve both.
  run.left = stereo ? s->GetStereoLeft(shot) : shot;
  run.right = stereo ? s->GetStereoRight(shot) : -1;
  run.start = start;
  run.end = end;
  ShotImages* images = s->GetShotImages(run.left);
  if (!images) return 0;
  images->GetSize(&run.W, &run.H);
  Str name;
  if (s->GetSafeType(A_SHOT, run.left, ShotF::NnModel) == DT_STR) s->GetString(&name, A_SHOT, run.left, ShotF::NnModel);
  const NNModelInfo* listed = NNModelList::Find(name.Text() ? name.Text() : "");
  if (!listed) return failed("The shot's neural net is not available");
  // A copy, so the overrides below do not change the model list's entry.
  run.model = *listed;
  // Shot values that the tiling or the histogram cannot take fall back to
  // the model's (or the defaults).
  run.model.tileWidth = ShotInt(s, run.left, ShotF::NnTileWidth, run.model.tileWidth, kMaxNNTileSide);
  run.model.tileHeight = ShotInt(s, run.left, ShotF::NnTileHeight, run.model.tileHeight, kMaxNNTileSide);
  run.model.tilesPerBatch =
      ShotInt(s, run.left, ShotF::NnTilesPerBatch, run.model.tilesPerBatch, kMaxNNTilesPerBatch);
  run.minAmplitude = ShotDouble(s, run.left, ShotF::NnMinAmplitude, 0.02);
  run.minContrast = ShotDouble(s, run.left, ShotF::NnMinContrast, 0.04);
  run.blipDensity = ShotDouble(s, run.left, ShotF::NnBlipDensity, 0.002);
  const int threads = std::clamp(TheWFPrefs ? TheWFPrefs->GetInt(kPrefNnThreads) : 4, 1, 16);
  // Two more than the workers, so a frame can be evaluated and another wait while all workers are
  // busy. Four threads give six slots, which also bounds the memory for frames in flight.
  const int slots = threads + 2;
  run.model.threadCount = threads;
  run.model.slotCount = slots;
  // Must follow the overrides above, since the input tile is derived from the tile size.
  NNInputTileSize(run.model, &run.tw, &run.th);
  run.flags = std::make_unique<SlotFlags>(slots);

  // Never two loaded networks at once.
  DropSharedTrackingEvaluator();
  run.evaluator = std::make_unique<NNEvaluator>();
  // A failed load is reported further down, after the contexts are set up; the empty pointer tells
  // release that there is nothing to close.
  if (!NNEvaluator::Load(run.evaluator.get(), run.model, &run.error)) run.evaluator.reset();

  const int shots[2] = {run.left, run.right};
  for (int c = 0; c < 2; ++c) {
    if (shots[c] < 0) continue;
    NNBlipChannel& ch = run.channels[c];
    ch.context.Init(s, shots[c], start, end);
    ch.context.Prepare();
    ch.slots.resize(slots);
    ch.scratch.resize(slots);
  }
  auto release = [&] {
    for (NNBlipChannel& ch : run.channels) ch.context.Free();
    if (run.evaluator) NNEvaluator::Close(run.evaluator.get());
  };
  if (run.right >= 0) {
    run.stereo.resize(slots);
    const ArealMap def = ToArealMap(DefaultArealGrid());
    // Gives the last frame a default left-right map at the outset; the worker replaces it when
    // both eyes of that frame are done.
    s->Set(DT_AREALMAP, &def, sizeof def, A_SHOT, run.left, ShotF::ArealMaps2, end);
  }
  if (!run.evaluator) {
    release();
    return failed(run.error);
  }
  if (!NNInputLayoutSupported(run.model.nInpChan, run.model.channelAxis)) {
    const std::string line = "Error: the neural net " + run.model.folder + " takes " +
                             std::to_string(run.model.nInpChan) + " input channels on axis " +
                             std::to_string(run.model.channelAxis) + ", which frames cannot be prepared for";
    release();
    return failed(line);
  }
  s->progressFrameOffset.store(s->GetShotFrameUIOffset(run.left));
  if (run.right >= 0) {
    const double aspectL = s->GetDouble(A_SHOT, run.left, ShotF::ImageAspect);
    const double aspectR = s->GetDouble(A_SHOT, run.right, ShotF::ImageAspect);
    // The negated comparison also refuses a NaN aspect. Both eyes share one W, H and tiling, so
    // different sizes cannot go through one run.
    if (!(std::fabs(aspectL - aspectR) < 0.005) || s->GetShotWidth(run.left) != s->GetShotWidth(run.right) ||
        s->GetShotHeight(run.left) != s->GetShotHeight(run.right)) {
      const char* const text = "Stereo shots must have identical size and aspect";
      MessageBox(nullptr, text, "Quillmere", MB_OKCANCEL | MB_ICONEXCLAMATION);
      if (why) *why = text;
      release();
      return 0;
    }
  }
  // Set once before the loop; networks with a second input receive it on each evaluation.
  run.evaluator->SetParameter(static_cast<float>(run.minContrast));
  TaskQueue queue;
  TaskQueue::Init(&queue, 0, threads);
  for (int k = 0; k <= end - start; ++k) {
    // Tested before a slot is taken, so leaving here has nothing to free.
    if (s->stopFlag.load()) break;
    const int frame = start + k;
    s->progressFrame.store(frame);
    s->progressFraction.store(static_cast<float>(k) / static_cast<float>(end - start + 1));
    const int slot = run.flags->Take();
    bool ok = true;
    for (int c = 0; c < 2 && ok; ++c) {
      if (shots[c] < 0) continue;
      NNBlipSlot& sl = run.channels[c].slots[slot];
      if (!PrepareNNInput(s, shots[c], frame, run.W, run.H, run.model, &sl)) {
        ok = false;
        break;
      }
      // A skipped eye keeps its stored blips. The task is still queued for the frame, because it
      // is the task that frees the slot.
      if (s->IsShotFrameSkipped(shots[c], frame)) continue;
      s->ClearBlips(shots[c], frame);
      sl.output.resize(size_t(run.W) * run.H);
      if (!EvalTiledNN(run.evaluator.get(), sl.input.data(), run.W, run.H, run.tw, run.th,
                       run.model.tilesPerBatch, &sl.tensor, sl.output.data(), &run.error))
        ok = false;
    }
    if (!ok) {
      // A missing frame ends the run quietly; a failed network with its text.
      run.flags->Free(slot);
      break;
    }
    // The slot passes to the task here; the loop must not touch its buffers until Take hands it
    // out again.
    TaskQueue::Add(&queue, new NNBlipQuell(&run, k, slot));
  }
  // Frames already evaluated are finished even when the user stopped the run.
  TaskQueue::WaitIdle(&queue);
  if (s->stopFlag.load()) {
    TaskQueue::DiscardPending(&queue);
    FlushShot(s, run.left);
    if (run.right >= 0) FlushShot(s, run.right);
  }
  TaskQueue::Shutdown(&queue);
  // After the shutdown, because the tasks read the contexts and the evaluator's margin.
  release();
  // A text in run.error is what makes the run fail; a stop or a missing frame leaves it empty and
  // gives 1.
  if (!run.error.empty()) return failed(run.error);
  return 1;
}

void InstallNeuralBlipSearch() {
  // Starts from the installed hooks, so the others stay as they are when the set is put back.
  BlipSearchHooks hooks = TheBlipSearchHooks();
  hooks.neural = [](QilI* s, int shot, int sfrm, int efrm, bool* result, std::string* why) {
    Str name;
    if (s->GetSafeType(A_SHOT, shot, ShotF::NnModel) == DT_STR) s->GetString(&name, A_SHOT, shot, ShotF::NnModel);
    // False means the range is not taken, and *result is left unset.
    if (!NNModelList::Find(name.Text() ? name.Text() : "")) return false;
    *result = FindBlipsNN(s, shot, sfrm, efrm, why) == 1;
    return true;
  };
  InstallBlipSearchHooks(hooks);
  BlipModelsHook = ListedBlipModels;
}
