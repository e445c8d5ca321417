#include "tracker/linkage.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <utility>

#include "core/base/globals.h"
#include "core/parallel.h"
#include "platform/message.h"
#include "scene/types/fields.h"
#include "scene/nodetab.h"
#include "scene/qili.h"
#include "tracker/arealdot.h"
#include "tracker/blipaxs.h"
#include "tracker/coarsematch.h"

namespace {


bool Skipped(QilI* scene, int shotA, int shotB, int f) {
  return scene->IsShotFrameSkipped(shotA, f) || (shotB != shotA && scene->IsShotFrameSkipped(shotB, f));
}

// The previous non-skip frame of f, not before the shot's first frame; -1.
int PreviousFrame(QilI* scene, int shot, int f) {
  const int start = scene->GetInt(A_SHOT, shot, ShotF::Start);
  for (int p = f - 1; p >= start; --p)
    if (!scene->IsShotFrameSkipped(shot, p)) return p;
  return -1;
}

template <typename T>
void Fill(std::vector<T>* v, int n, T value) {
  if (static_cast<int>(v->capacity()) < n) v->reserve(n + 1000);
  v->assign(n, value);
}

// Sorts ascending in the order std::sort gives: equal floats have equal
// bits but for the two zeros, which sum alike. A byte-wise radix sort of
// order-keeping keys, a pass skipped where every key shares its byte; few
// values, or any NaN, go to std::sort.
void SortFloats(std::vector<float>* v, std::vector<uint32_t>* keys, std::vector<uint32_t>* spare) {
  const size_t n = v->size();
  if (n < 64) {
    std::sort(v->begin(), v->end());
    return;
  }
  keys->resize(n);
  spare->resize(n);
  uint32_t* a = keys->data();
  uint32_t* b = spare->data();
  uint32_t counts[4][256] = {};
  for (size_t i = 0; i < n; ++i) {
    const float f = (*v)[i];
    if (std::isnan(f)) {
      std::sort(v->begin(), v->end());
      return;
    }
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    a[i] = u ^ (u >> 31 ? 0xFFFFFFFFu : 0x80000000u);
    for (int p = 0; p < 4; ++p) counts[p][(a[i] >> (8 * p)) & 255]++;
  }
  for (int p = 0; p < 4; ++p) {
    uint32_t* c = counts[p];
    if (c[(a[0] >> (8 * p)) & 255] == n) continue;
    uint32_t sum = 0;
    for (uint32_t& k : counts[p]) sum += std::exchange(k, sum);
    for (size_t i = 0; i < n; ++i) b[c[(a[i] >> (8 * p)) & 255]++] = a[i];
    std::swap(a, b);
  }
  for (size_t i = 0; i < n; ++i) {
    const uint32_t u = a[i] ^ (a[i] >> 31 ? 0x80000000u : 0xFFFFFFFFu);
    std::memcpy(&(*v)[i], &u, sizeof u);
  }
}

// Predicted source positions: the areal map cell nearest each blip.
void PredictAreal(QilI* scene, int shotA, int shotB, int frame, int p, std::vector<Blip>* source) {
  const int field = shotA == shotB ? ShotF::ArealMaps : ShotF::ArealMaps2;
  if (scene->GetSafeType(A_SHOT, shotA, field) != DT_LIS) return;
  ArealMap raw;
  scene->Get(DT_AREALMAP, &raw, sizeof raw, A_SHOT, shotA, field, frame);
  const ArealGrid g = FromArealMap(raw);
  if (g.refFrame != p || g.cols < 1 || g.rows < 1 || g.cols * g.rows > kArealMax) return;
  for (Blip& b : *source) {
    const int c = std::clamp(static_cast<int>(std::nearbyint((b.u - g.u0) * g.invW)), 0, g.cols - 1);
    const int r = std::clamp(static_cast<int>(std::nearbyint((b.v - g.v0) * g.invH)), 0, g.rows - 1);
    b.u += g.d[r * g.cols + c][0];
    b.v += g.d[r * g.cols + c][1];
  }
}

// Coarse models of every object of the shot from p to f, stored at f.
void PredictCoarse(QilI* scene, int shot, int frame, int p, std::vector<Blip>* source) {
  Scene* db = scene;
  const int objects = db->GetSafeCount(A_OBJ);
  std::vector<CoarseCoef> models(objects);
  for (int o = 0; o < objects; ++o) {
    std::memset(&models[o], 0, sizeof models[o]);
    if (db->GetInt(A_OBJ, o, ObjF::Shot) != shot) continue;
    CoarseMatch(scene, shot, o, p, frame, &models[o]);
    db->Set(DT_COARSECOEF, &models[o], sizeof models[o], A_OBJ, o, ObjF::CoarseCoefs, frame);
  }
  for (Blip& b : *source)
    if (b.obj >= 0 && b.obj < objects) ApplyCoarseCoef(models[b.obj], b.u, b.v, &b.u, &b.v);
}

// The left eye's numbering of the objects, for the right eye's blips.
std::vector<int> LeftNumbering(QilI* scene) {
  const int objects = scene->GetSafeCount(A_OBJ);
  std::vector<int> map(objects);
  for (int o = 0; o < objects; ++o) {
    const int partner = scene->GetStereoPartnerObj(ObjRef{o}).row;
    const int own = scene->GetInt(A_SHOT, scene->GetInt(A_OBJ, o, ObjF::Shot), ShotF::StereoType);
    map[o] = (partner < 0 || own == 1) ? o : partner;
  }
  return map;
}

// The nearest qualifying item, or -1 when there is none or the two nearest
// are less than the margin apart.
int Nearest(BlipGrid& grid, uint16_t kind, int16_t obj, float u, float v, float r, float margin) {
  int found[2];
  float dist[2];
  const int k = grid.FindNearest(kind, obj, u, v, found, dist, r, 2);
  if (k == 0 || (k == 2 && dist[1] - dist[0] < margin)) return -1;
  return found[0];
}

void StoreTimeLinks(QilI* scene, int shot, int p, int f, const std::vector<int>& next, const std::vector<int>& prev) {
  Scene* db = scene;
  const int nS = static_cast<int>(next.size()), nT = static_cast<int>(prev.size());
  if (db->mondoDepth > 0) {
    // Inside a whole-scene change: in place, the change restores on undo.
    // The elements of a list lie in one array: one walk a frame.
    if (nS > 0) {
      auto* blips = static_cast<Blip*>(db->GetElemPtr(DT_BLIP, sizeof(Blip), A_BLIP, shot, p, nS - 1)) - (nS - 1);
      for (int i = 0; i < nS; ++i) blips[i].following = next[i];
    }
    if (nT > 0) {
      auto* blips = static_cast<Blip*>(db->GetElemPtr(DT_BLIP, sizeof(Blip), A_BLIP, shot, f, nT - 1)) - (nT - 1);
      for (int j = 0; j < nT; ++j) blips[j].previous = prev[j];
    }
    return;
  }
  auto rebuild = [&](int frame, const std::vector<int>& links, bool following) {
    const int n = static_cast<int>(links.size());
    if (n == 0 && BlipCount(db, shot, frame) == 0) return;
    ListHdr* list = ListHdr::Create(n);
    for (int i = 0; i < n; ++i) {
      Blip b = ReadBlip(db, shot, frame, i);
      (following ? b.following : b.previous) = links[i];
      std::memcpy(list->Elem(i), &b, sizeof b);
    }
    db->PutNode(list, A_BLIP, shot, frame);
  };
  rebuild(p, next, true);
  rebuild(f, prev, false);
}

// The matches of every pair of the range at once (they only read the
// blips), on the pool a pair at a time; their links are stored after.
class LinkageTask : public ParallelTask {
public:
  LinkageTask(QilI* scene, int a, int b, std::vector<int> frames, int threads)
      : scene(scene), a(a), b(b), frames(std::move(frames)), scratch(threads), links(this->frames.size()),
        matched(this->frames.size(), 0) {}
  ~LinkageTask() override { FreeScratch(nullptr); }
  void Run(int first, int count, int threadIndex) override {
    for (int i = first; i < first + count; ++i) {
      if (scene->stopFlag.load(std::memory_order_relaxed)) return;
      if (storing) {
        scene->progressFrame.store(frames[i], std::memory_order_relaxed);
        if (matched[i]) StorePairLinks(scene, a, frames[i], b, links[i]);
      } else {
        Match(i, threadIndex);
      }
    }
  }
  int Pairs() const { return static_cast<int>(frames.size()); }
  int Frame(int i) const { return frames[i]; }
  void Match(int i, int threadIndex) {
    scene->progressFrame.store(frames[i], std::memory_order_relaxed);
    matched[i] = MatchFramePair(scene, a, frames[i], b, &scratch[threadIndex], &links[i]);
  }
  // Inside a whole-scene change the stores go to the pool too: each pair
  // writes its own frames' link fields in place. Otherwise they are made in
  // frame order, each frame's list rebuilt with its undo record.
  void Store() {
    if (scene->mondoDepth > 0) {
      storing = true;
      ParallelPool::Run(ThePool, this, 0, static_cast<int>(frames.size()), 1);
      return;
    }
    for (size_t i = 0; i < frames.size(); ++i)
      if (matched[i]) StorePairLinks(scene, a, frames[i], b, links[i]);
  }
  // Each thread frees its scratch, and whatever else `also` has of that
  // thread, in one round.
  void FreeScratch(FrameBlipFinder* also) {
    if (freed) return;
    freed = true;
    const int slots = static_cast<int>(scratch.size());
    ForEachThreadSlot(ThePool, slots, [this, also](int t) {
      FreeLinkScratch(&scratch[t]);
      if (also) also->FreeThread(t);
    });
  }

private:
  QilI* scene;
  int a, b;
  std::vector<int> frames;
  std::vector<LinkScratch> scratch;
  std::vector<PairLinks> links;
  std::vector<char> matched;
  bool storing = false, freed = false;
};

// Clears what the range's linking rewrites and opens the stereo tables;
// the range's frames that are not skip frames.
std::vector<int> BeginLinkRange(QilI* scene, int shotA, int shotB, int first, int last) {
  Scene* db = scene;
  if (shotA == shotB) {
    scene->ResetShotFramePoints(shotA, first, last);
    scene->ResetShotCoarseCoefs(shotA, first, last);
  } else {
    const int32_t none = -1;
    for (int shot : {shotA, shotB}) {
      if (db->GetSafeType(A_SHOT, shot, ShotF::Table74) != DT_NOD) db->NewNodeTab(A_SHOT, shot, ShotF::Table74);
      db->Set(DT_INTARRAY, &none, 0, A_SHOT, shot, ShotF::Table74, last);
    }
  }
  scene->progressFrameOffset.store(scene->GetShotFrameUIOffset(shotA));
  std::vector<int> frames;
  for (int f = first; f <= last; ++f)
    if (!Skipped(scene, shotA, shotB, f)) frames.push_back(f);
  return frames;
}

bool LinkOnPool(int first, int last) { return first < last && ThePool && ThePool->threads >= 1; }

// The blip search of the range's frames and the matching of its pairs in
// one round: the frames are handed out first, in frame order, then the
// pairs; a pair waits for its two frames, each of them already taken by a
// running thread, so the wait always ends. A finder with parts gets each
// frame as its beginning and then its parts, each part waiting for the
// beginning handed out before it. Beginnings run ahead of parts by a
// frame a thread, so a slow one (a frame fetched and converted) has the
// parts of the frames before it to end in rather than holding up its own.
class FindLinkTask : public ParallelTask {
public:
  FindLinkTask(QilI* scene, int shot, int first, int last, FrameBlipFinder* finder, LinkageTask* link)
      : scene(scene), shot(shot), first(first), frames(last - first + 1), finder(finder), link(link),
        parts(PartsFor(finder, frames)), found(frames), begun(parts ? frames : 0), left(parts ? frames : 0),
        whole(parts ? frames : 0) {
    for (int i = 0; i < static_cast<int>(left.size()); ++i) left[i] = parts, whole[i] = 1;
    if (parts)
      OrderParts();
    else
      OrderFrames();
  }
  int Items() const { return static_cast<int>(items.size()); }
  void Run(int from, int count, int threadIndex) override {
    for (int i = from; i < from + count; ++i) {
      const Item& item = items[i];
      if (item.kind == Item::kPair) {
        const int f = link->Frame(item.index);
        WaitFound(f);
        WaitFound(PreviousFrame(scene, shot, f));
        // Stopped: the frames' items behind still run, to mark them.
        if (!Stopped()) link->Match(item.index, threadIndex);
      } else if (item.kind == Item::kFrame) {
        DoFrame(item.index, threadIndex);
      } else {
        DoPart(item.index, item.part, threadIndex);
      }
    }
  }
private:
  // What the round hands out, in order: a whole frame, a frame's part (-1
  // its beginning) or a pair, by index in the range or in the pairs.
  struct Item {
    enum Kind : uint8_t { kFrame, kPart, kPair } kind;
    int index, part;
  };
  // Sets the flag and wakes its waiters when it leaves scope, also by a
  // throw, so nothing waits on it for ever.
  struct Mark {
    std::atomic<int>& flag;
    int value = 1;
    ~Mark() {
      flag.store(value, std::memory_order_release);
      flag.notify_all();
    }
  };
  // The frames, then the pairs.
  void OrderFrames() {
    for (int i = 0; i < frames; ++i) items.push_back({Item::kFrame, i, 0});
    for (int p = 0; p < link->Pairs(); ++p) items.push_back({Item::kPair, p, 0});
  }
  // The first beginnings, a frame a thread; then each frame's parts and
  // the beginning that many frames on; then the pairs. Whatever an item
  // waits for comes before it. (Pairs put among the parts, a few frames
  // behind, made the round slower: they waited on frames still in parts.)
  void OrderParts() {
    const int ahead = std::min(frames, std::max(1, ThePool ? ThePool->threads : 1));
    for (int i = 0; i < ahead; ++i) items.push_back({Item::kPart, i, -1});
    for (int i = 0; i < frames; ++i) {
      for (int k = 0; k < parts; ++k) items.push_back({Item::kPart, i, k});
      if (i + ahead < frames) items.push_back({Item::kPart, i + ahead, -1});
    }
    for (int p = 0; p < link->Pairs(); ++p) items.push_back({Item::kPair, p, 0});
  }
  // A frame in parts costs a little more work than a whole one (each
  // band's smoothing starts afresh), and pays only while a thread has few
  // frames: a whole frame is then a large share of its work, and one slow
  // thread's last frame holds up the round. With many frames a thread the
  // frames alone spread evenly.
  static int PartsFor(const FrameBlipFinder* finder, int frames) {
    const int threads = std::max(1, ThePool ? ThePool->threads : 1);
    return frames <= kFramesForParts * threads ? std::max(0, finder->Parts()) : 0;
  }
  static constexpr int kFramesForParts = 32;  // a thread
  bool Stopped() const { return scene->stopFlag.load(std::memory_order_relaxed) != 0; }
  void DoFrame(int i, int threadIndex) {
    // Marked found even when stopped or thrown out, so no pair waits on it.
    Mark mark{found[i]};
    if (!Stopped()) finder->FindFrame(first + i, threadIndex);
  }
  // Part -1 is the frame's beginning.
  void DoPart(int i, int part, int threadIndex) {
    if (part < 0) {
      Mark mark{begun[i], 3};  // 2: begun whole, 3: stopped or thrown out
      if (Stopped()) return;
      finder->BeginFrame(first + i, threadIndex);
      mark.value = 2;
      return;
    }
    // A frame begun before a stop is searched whole, as a frame in work is.
    if (WaitFlag(begun[i]) == 2) {
      try {
        finder->FindPart(first + i, part, threadIndex);
      } catch (...) {
        whole[i] = 0;
        PartEnded(i, threadIndex);
        throw;
      }
    } else {
      whole[i] = 0;
    }
    PartEnded(i, threadIndex);
  }
  void PartEnded(int i, int threadIndex) {
    if (left[i].fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    Mark mark{found[i]};
    // A part that found its frame not begun whole cleared `whole` too.
    finder->EndFrame(first + i, threadIndex, whole[i].load() != 0);
  }
  void WaitFound(int f) {
    if (f < first || f >= first + frames) return;  // found before the round
    WaitFlag(found[f - first]);
  }
  // The flag's value once it is set.
  static int WaitFlag(std::atomic<int>& flag) {
    // On the main thread the wait keeps serving the send queue, as the
    // pool's own wait does: the frame's thread may be sending to it (an
    // assertion report) and would otherwise never mark the frame.
    if (IsMainThread()) {
      while (!flag.load(std::memory_order_acquire)) {
        ServeSendQueue();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      }
      return flag.load(std::memory_order_acquire);
    }
    int v;
    while (!(v = flag.load(std::memory_order_acquire))) flag.wait(0, std::memory_order_acquire);
    return v;
  }
  QilI* scene;
  int shot, first, frames;
  FrameBlipFinder* finder;
  LinkageTask* link;
  int parts;
  std::vector<std::atomic<int>> found, begun, left, whole;
  std::vector<Item> items;
};

}  // namespace

void FreeLinkScratch(LinkScratch* scratch) {
  FreeBlipGridStorage(&scratch->source);
  FreeBlipGridStorage(&scratch->target);
  scratch->links = PairLinks{};
  scratch->pos.clear();
}

int LinkPredictionMode(QilI* scene, int shot) {
  return static_cast<int>(std::nearbyint(CameraConfigNumber(scene, shot, "mest")));
}

void TrimmedMotion(std::vector<float> du, std::vector<float> dv, double* mu, double* mv) {
  *mu = *mv = 0;
  const int n = static_cast<int>(du.size());
  if (n == 0) return;
  std::vector<uint32_t> keys, spare;
  SortFloats(&du, &keys, &spare);
  SortFloats(&dv, &keys, &spare);
  const int t = n >= 8 ? n / 4 : 0;
  for (int i = t; i < n - t; ++i) *mu += du[i], *mv += dv[i];
  *mu /= n - 2 * t;
  *mv /= n - 2 * t;
}

bool MatchFramePair(QilI* scene, int shotA, int f, int shotB, LinkScratch* scratch, PairLinks* out) {
  Scene* db = scene;
  if (f < db->GetInt(A_SHOT, shotA, ShotF::Start) || f > db->GetInt(A_SHOT, shotA, ShotF::Stop)) return false;
  const bool time = shotA == shotB;
  const int p = time ? PreviousFrame(scene, shotA, f) : f;
  if (p < 0) return false;
  LinkScratch local;
  LinkScratch* s = scratch ? scratch : &local;
  std::vector<Blip> source, target;
  ReadFrameBlips(db, shotA, p, &source);
  ReadFrameBlips(db, shotB, f, &target);
  const int nS = static_cast<int>(source.size()), nT = static_cast<int>(target.size());
  Fill(&out->next, nS, -1);
  Fill(&out->prev, nT, -1);
  Fill(&s->pos, 2 * nS, 0.0f);
  const float r = static_cast<float>(ShotDetectorDouble(db, shotA, DetF::SmallBlipScale));
  const float m = static_cast<float>(ShotDetectorDouble(db, shotA, DetF::SmallBlipFine));
  const int w = scene->GetShotWidth(shotA), h = scene->GetShotHeight(shotA);
  const double aspect = db->GetDouble(A_SHOT, shotA, ShotF::ImageAspect);

  for (int i = 0; i < nS; ++i) {
    s->pos[2 * i] = source[i].u;
    s->pos[2 * i + 1] = source[i].v;
  }
  const int mode = LinkPredictionMode(scene, shotA);
  if (mode == 2 || mode == 3) PredictAreal(scene, shotA, shotB, f, p, &source);
  if (mode == 1 && time) PredictCoarse(scene, shotA, f, p, &source);
  if (!time) {
    const std::vector<int> left = LeftNumbering(scene);
    for (Blip& b : target)
      if (b.obj >= 0 && b.obj < static_cast<int>(left.size())) b.obj = static_cast<int16_t>(left[b.obj]);
  }

  BlipGrid sourceGrid, targetGrid;
  sourceGrid.Init(nS, w, h, scratch ? &s->source : nullptr, aspect);
  targetGrid.Init(nT, w, h, scratch ? &s->target : nullptr, aspect);
  for (const Blip& b : source) sourceGrid.Add(b.type, b.obj, b.u, b.v);
  for (const Blip& b : target) targetGrid.Add(b.type, b.obj, b.u, b.v);

  std::vector<float> du, dv;
  du.reserve(nS);
  dv.reserve(nS);
  for (int i = 0; i < nS; ++i) {
    const Blip& si = source[i];
    const int j = Nearest(targetGrid, si.type, si.obj, si.u, si.v, r, m);
    if (j < 0) continue;
    const Blip& tj = target[j];
    if (Nearest(sourceGrid, tj.type, tj.obj, tj.u, tj.v, r, m) != i) continue;
    out->next[i] = j;
    out->prev[j] = i;
    du.push_back(tj.u - s->pos[2 * i]);
    dv.push_back(tj.v - s->pos[2 * i + 1]);
  }
  out->previousFrame = p;
  if (time) TrimmedMotion(std::move(du), std::move(dv), &out->motion.x, &out->motion.y);
  if (scratch) {
    sourceGrid.Keep(&s->source);
    targetGrid.Keep(&s->target);
  }
  return true;
}

void StorePairLinks(QilI* scene, int shotA, int f, int shotB, const PairLinks& links) {
  Scene* db = scene;
  if (shotA == shotB) {
    StoreTimeLinks(scene, shotA, links.previousFrame, f, links.next, links.prev);
    db->Set(DT_POINT, &links.motion, sizeof links.motion, A_SHOT, shotA, ShotF::Points, f);
  } else {
    db->Set(DT_INTARRAY, links.next.data(), static_cast<int>(4 * links.next.size()), A_SHOT, shotA, ShotF::Table74, f);
    db->Set(DT_INTARRAY, links.prev.data(), static_cast<int>(4 * links.prev.size()), A_SHOT, shotB, ShotF::Table74, f);
  }
}

void LinkFramePair(QilI* scene, int shotA, int f, int shotB, LinkScratch* scratch) {
  PairLinks local;
  PairLinks* links = scratch ? &scratch->links : &local;
  if (MatchFramePair(scene, shotA, f, shotB, scratch, links)) StorePairLinks(scene, shotA, f, shotB, *links);
}

int LinkFrameRange(QilI* scene, int shotA, int shotB, int first, int last) {
  if (first > last) {
    BlipLog("Linking: the range %d to %d is reversed", first, last);
    return 0;
  }
  std::vector<int> frames = BeginLinkRange(scene, shotA, shotB, first, last);
  if (!LinkOnPool(first, last)) {
    for (int f : frames) {
      scene->progressFrame.store(f);
      LinkFramePair(scene, shotA, f, shotB, nullptr);
      if (scene->stopFlag.load()) return 0;
    }
    return 1;
  }
  const int n = static_cast<int>(frames.size());
  LinkageTask task(scene, shotA, shotB, std::move(frames), std::max(1, ThePool->threads));
  ParallelPool::Run(ThePool, &task, 0, n, 1);
  task.Store();
  return 1;
}

int FindAndLinkFrames(QilI* scene, int shot, int first, int last, FrameBlipFinder* finder) {
  if (first > last) {
    BlipLog("Linking: the range %d to %d is reversed", first, last);
    return 0;
  }
  // One thread gains nothing from the shared round: the search, then
  // linking, as apart.
  if (!LinkOnPool(first, last) || ThePool->threads < 2) {
    const auto freeSlots = [finder] {
      ForEachThreadSlot(ThePool, ThePool ? std::max(1, ThePool->threads) : 1, [finder](int t) { finder->FreeThread(t); });
    };
    try {
      for (int f = first; f <= last && !scene->stopFlag.load(); ++f) finder->FindFrame(f, 0);
    } catch (...) {
      freeSlots();
      throw;
    }
    freeSlots();
    return LinkFrameRange(scene, shot, shot, first, last);
  }
  LinkageTask link(scene, shot, shot, BeginLinkRange(scene, shot, shot, first, last), std::max(1, ThePool->threads));
  FindLinkTask task(scene, shot, first, last, finder, &link);
  try {
    ParallelPool::Run(ThePool, &task, 0, task.Items(), 1);
  } catch (...) {
    // As after a round that ends: a thrown one leaves no thread's buffers.
    link.FreeScratch(finder);
    throw;
  }
  link.Store();
  link.FreeScratch(finder);
  return 1;
}

int LinkBlipsForShot(QilI* scene, int shot, int first, int last) {
  if (!scene->IsShotStereo(shot)) {
    LinkFrameRange(scene, shot, shot, first, last);
    return 1;
  }
  const int left = scene->GetStereoLeft(shot), right = scene->GetStereoRight(shot);
  LinkFrameRange(scene, left, left, first, last);
  LinkFrameRange(scene, right, right, first, last);
  LinkFrameRange(scene, left, right, first, last);
  return 1;
}

void ClearFrameLinks(QilI* scene, int shot, int frame) {
  for (int i = 0, n = BlipCount(scene, shot, frame); i < n; ++i) {
    Blip b = ReadBlip(scene, shot, frame, i);
    b.previous = b.following = -1;
    scene->Set(DT_BLIP, &b, sizeof b, A_BLIP, shot, frame, i);
  }
}
