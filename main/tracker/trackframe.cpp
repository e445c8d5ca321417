/*
 * Connects the per-frame tracking decision to the scene. TrackFrame builds a SceneTrackHost for
 * one tracker and hands it to DecideTrackFrame, which calls back for the prediction, the reference
 * key, the search and the writes. Searches run without the write lock on the tracker's pattern
 * cache, while records, enable changes and keys are written under s->writeLock. A parallel pass
 * calls PrepareTrackPass first, then TrackFrame with deferZWT set, and RefreshZWTsAfterPass last.
 * RefineFrame and IsNearImageEdge share the frame and pattern helpers but leave the tracker's
 * record alone.
 */
#include "tracker/trackframe.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include "core/parallel.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "tracker/coarsesearch.h"
#include "tracker/finestage.h"
#include "tracker/access/keyinterp.h"
#include "tracker/handanim.h"
#include "tracker/matchlost.h"
#include "tracker/neuralhook.h"
#include "tracker/passframes.h"
#include "tracker/trackdecide.h"
#include "tracker/zwtupdate.h"

PlanarTrackFn ThePlanarTrackFrame = nullptr;

namespace {

// Installed as TheReleaseTrackerPatterns, because the cache record holds the patterns as a void
// pointer and a delete needs the real type.
void ReleasePatterns(void* p) {
  PatternCache* cache = static_cast<PatternCache*>(p);
  ReleasePatternCache(cache);
  delete cache;
}

// A field that holds no int reads as 0, so an unset flag counts as off.
int IntField(QilI* s, int t, int field) {
  return s->GetSafeType(A_TRACKER, t, field) == DT_INT ? s->GetInt(A_TRACKER, t, field) : 0;
}

int ShotOf(QilI* s, int t) {
  return s->GetInt(A_OBJ, s->GetInt(A_TRACKER, t, TrkF::Owner), ObjF::Shot);
}

// The tracker's patterns, kept in its cache record; made under the write
// lock, since two passes of one tracker may start at once. Once made they
// are read without it: every tracker of every pass comes here, and the
// pass's threads share that lock.
PatternCache* PatternsOf(QilI* s, int t, PatternCache* local) {
  // A row without a cache record falls back on the caller's local cache, which the caller must
  // release itself; one kept in the record outlives the call.
  if (t < 0 || t >= s->CacheCount()) return local;
  TrackerCacheRecord* rec = s->CacheRecord(t);
  std::atomic_ref<void*> made(rec->patterns);
  // The acquire pairs with the release store below, so a thread that sees the pointer also sees
  // the finished cache behind it.
  if (void* p = made.load(std::memory_order_acquire)) return static_cast<PatternCache*>(p);
  std::lock_guard<std::recursive_mutex> hold(s->writeLock);
  // Tested again under the lock, since another thread may have stored a cache after the first
  // load; a second store would lose that one. Relaxed order is enough here because the stores are
  // made under this same lock.
  if (!made.load(std::memory_order_relaxed)) {
    TheReleaseTrackerPatterns = ReleasePatterns;
    made.store(new PatternCache, std::memory_order_release);
  }
  return static_cast<PatternCache*>(made.load(std::memory_order_relaxed));
}

struct Frames {
  TrackImages images;
  bool ok = false;
};

// Images given by the caller come first, then the shot's, taken through the pass's PassFrames when
// there is one. With neither, ok stays false, and the searches give up before they read a pixel.
Frames FramesOf(QilI* s, int shot, const TrackImages* given, PassFrames* pass = nullptr) {
  Frames f;
  if (given) {
    f.images = *given;
    f.ok = true;
  } else if (ShotImages* si = s->GetShotImages(shot)) {
    f.images = pass ? pass->ImagesOf(si) : ShotTrackImages(si);
    f.ok = true;
  }
  return f;
}

// Image size and valid area: from the driver's frame description when it
// has one, else from the shot.
void FrameGeometry(QilI* s, int shot, int frame, const Frames& frames, TrackFrameInfo* info,
                   int* w, int* h, double valid[4]) {
  if (info) {
    *w = info->width;
    *h = info->height;
    // One description can serve two shots of the same size: a tracker on the second shot takes
    // secondValid, and a negative secondShot means there is no second one.
    const double* v = info->secondShot >= 0 && info->secondShot == shot ? info->secondValid
                                                                        : info->valid;
    for (int i = 0; i < 4; ++i) valid[i] = v[i];
    return;
  }
  frames.images.Size(w, h);
  frames.images.ValidRect(frame, valid);
}

// Takes an active offset off the prediction, because the search starts from the raw reference
// position, which has none. A prediction of 0.30 with an offset of 0.05 is searched at 0.25. On
// false, the outputs must not be used.
bool PredictRaw(QilI* s, int t, int f, OtherTrackers* before, double* u, double* v) {
  if (!PredictSearchPos2D(s, t, f, u, v, before)) return false;
  if (s->IsOffsetActive(t, f)) {
    double du, dv;
    s->GetOffset(t, f, &du, &dv);
    *u -= du;
    *v -= dv;
  }
  return true;
}

void RefreshOne(QilI* s, int t) {
  if (IntField(s, t, TrkF::ZeroWeighted) && s->zwtUpdateSwitch > 0) UpdateZWT(s, t);
}

class SceneTrackHost : public TrackFrameHost {
 public:
  // Members are initialised in the order they are declared, so shot must stay declared before
  // frames, which is built from it, and both after s, t and args.
  SceneTrackHost(QilI* s, int t, const TrackFrameArgs& a)
      : s(s), t(t), args(a), shot(ShotOf(s, t)), frames(FramesOf(s, shot, a.images, a.info ? a.info->frames : nullptr)) {
    kind = IntField(s, t, TrkF::Kind);
    patterns = PatternsOf(s, t, &local);
  }
  ~SceneTrackHost() override {
    // Only the local fallback belongs to the host; patterns in the tracker's record stay for the
    // next frame.
    if (patterns == &local) ReleasePatternCache(&local);
  }

  bool IsLocked() override { return s->IsDone(t); }
  int StoredFlags(int f) override { return s->GetPos2D(t, f, nullptr, nullptr); }
  bool IsEnabled(int f) override { return s->IsEnabled(t, f); }
  bool KeyAt(int f, double* u, double* v) override {
    int i = s->FindKey(t, f);
    if (i < 0) return false;
    s->GetKey(t, i, u, v, true);
    return true;
  }
  int ReferenceFrame(int f) override { return NearestKeyFrame(s, t, f, false); }
  bool Predict(int f, double* u, double* v) override {
    return PredictRaw(s, t, f, args.before, u, v);
  }
  bool IsCliffhanger() override { return IntField(s, t, TrkF::Cliffhanger) != 0; }
  void Geometry(int f, double half[2], int* w, int* h, double valid[4]) override {
    s->GetSizeWH(t, f, &half[0], &half[1]);
    FrameGeometry(s, shot, f, frames, args.info, w, h, valid);
  }
  int Match(int f, int ref, const double predicted[2], double found[2], double* merit) override {
    // Code 0 means no match and is passed on. Any other result is checked against the key, where
    // HeldToKey may replace found and merit or turn the code into 0.
    const int code = Search(f, ref, predicted, args.slot, found, merit);
    return code == 0 ? 0 : HeldToKey(f, ref, predicted, args.slot, code, found, merit);
  }
  bool TooPoor(int f, bool ahead, const double found[2], const double predicted[2],
               int code) override {
    if (kind != kKindPattern || !frames.ok) return false;
    // Must pick the slot the search used: with args.slot 2, the reference key's pattern is in slot
    // 2 and that of the key ahead in slot 3.
    const PatternSlot& slot = patterns->slots[(args.slot + (ahead ? 1 : 0)) & 3];
    int w, h;
    double valid[4];
    FrameGeometry(s, shot, f, frames, args.info, &w, &h, valid);
    const int channel = IntField(s, t, TrkF::Channel);
    const LastSeen seen = SeenBefore(f);
    // The two search methods keep their coarse pattern in different members of the slot. Without a
    // pattern there is nothing to compare with, and the match is not judged too poor.
    if (s->GetInt(A_SHOT, shot, ShotF::LiTracking))
      return slot.liCoarse && MatchLost(*slot.liCoarse, frames.images, f, w, h, channel, found,
                                        predicted, code == 2, seen);
    return slot.coarse.valid && MatchLost(slot.coarse.pattern, frames.images, f, w, h, channel,
                                          found, predicted, code == 2, seen);
  }
  int AutoKeySpacing() override { return IntField(s, t, TrkF::AutoKey); }
  void WriteRecord(int f, int flags, double u, double v, double merit) override {
    std::lock_guard<std::recursive_mutex> hold(s->writeLock);
    s->SetPos2D(t, f, flags, u, v, true, merit);
  }
  void SwitchOffFrom(int f) override {
    std::lock_guard<std::recursive_mutex> hold(s->writeLock);
    s->SetEnable(t, f, false);
  }
  void SetKey(int f, double u, double v) override {
    std::lock_guard<std::recursive_mutex> hold(s->writeLock);
    s->SetKey(t, f, u, v, true);
  }
  bool IsPlanar() override { return kind == kKindPlanar; }
  int PlanarTrack(int f, int* keyCounter) override {
    if (ThePlanarTrackFrame) return ThePlanarTrackFrame(s, t, f, keyCounter);
    return StoredFlags(f);
  }
  bool HandAnimate(int f, int* flags) override {
    if (!s->IsHandAnimated(t, f)) return false;
    std::lock_guard<std::recursive_mutex> hold(s->writeLock);
    // Interpolates before reading the flags, so *flags tells what the record holds afterwards. For
    // a frame that is not hand-animated, *flags is left untouched.
    InterpolateKeys(s, t, f, kInterpolateFrame);
    *flags = StoredFlags(f);
    return true;
  }
  int MixZone() override { return kind == kKindPattern ? IntField(s, t, TrkF::Smooth) : 0; }
  int KeyAhead(int f) override { return NearestKeyFrame(s, t, f, true); }
  bool OffsetActive(int f) override { return s->IsOffsetActive(t, f); }
  int MatchAhead(int f, int key, const double predicted[2], double found[2],
                 double* merit) override {
    // Uses the slot after the reference key's, so that the patterns of the two keys do not
    // displace each other. Unlike Match, it makes no HeldToKey check.
    return Search(f, key, predicted, args.slot + 1, found, merit);
  }
  void RefreshZWT() override {
    if (!args.deferZWT) RefreshOne(s, t);
  }

 private:
  // The nearest valid frame between f and the key the tracker comes from,
  // kSeenWithinFrames back at most.
  LastSeen SeenBefore(int f) {
    LastSeen seen;
    const int ref = NearestKeyFrame(s, t, f, false);
    if (ref < 0 || ref == f) return seen;
    const int step = ref < f ? -1 : 1;
    // Walks from f towards the key on whichever side it lies: from frame 20 with a key at 15 it
    // tries 19, 18 and so on, and stops after 15 or after kSeenWithinFrames frames.
    for (int g = f + step, k = 1; k <= kSeenWithinFrames; g += step, ++k) {
      if (s->GetPos2D(t, g, &seen.found[0], &seen.found[1], nullptr, true) & kTrkValid) {
        seen.frame = g;
        seen.key = g == ref;
        return seen;
      }
      if (g == ref) break;
    }
    // Returns a fresh LastSeen, since the loop may have left coordinates of an invalid frame in
    // seen.
    return LastSeen{};
  }

  // A match off its prediction whose look belongs elsewhere in the key
  // (LooksElsewhereInKey) took another feature: the search is made again
  // about where the key puts the tracker's own, the hop taken back, as far
  // as roll and zoom may change the hop. A match there that still belongs
  // elsewhere, or none, is lost (code 0). (Judged lost outright, a tracker
  // that a hop took off its track was lost from then on: its prediction
  // kept leading the search to the look-alike.)
  int HeldToKey(int f, int ref, const double predicted[2], int slot, int code, double found[2],
                double* merit) {
    // Comes here only after Search returned a nonzero code, so the frames are known to be present.
    if (kind != kKindPattern) return code;
    int w, h;
    double valid[4];
    FrameGeometry(s, shot, f, frames, args.info, &w, &h, valid);
    // Positions run from -1 to 1 across the image, so half the difference times the size gives
    // pixels: 0.02 across a width of 1920 is 19.2 pixels. Matches close to their prediction skip
    // the comparison with the key.
    if (0.5 * std::hypot((found[0] - predicted[0]) * w, (found[1] - predicted[1]) * h) <=
        kKeyHopCheckPx)
      return code;
    double half[2], key[2], hop[2];
    s->GetSizeWH(t, f, &half[0], &half[1]);
    const int pw = CoarsePatternSpan(half[0], w), ph = CoarsePatternSpan(half[1], h);
    s->GetPos2DRaw(t, ref, &key[0], &key[1], true);
    const int channel = IntField(s, t, TrkF::Channel);
    const bool li = s->GetInt(A_SHOT, shot, ShotF::LiTracking);
    KeyHopCache* cache = &patterns->slots[slot & 3].keyHop;
    if (!LooksElsewhereInKey(frames.images, f, w, h, channel, li, pw, ph, found, ref, key, cache, hop))
      return code;
    // The hop is in pixels, and 2 / w makes it normalised: a hop of 12 pixels at a width of 1920
    // is taken back by 0.0125.
    const double back[2] = {found[0] - 2 * hop[0] / w, found[1] - 2 * hop[1] / h};
    const double reachPx = kKeyHopPx + kKeyHopChange * std::hypot(hop[0], hop[1]);
    const double reach[2] = {2 * reachPx / w, 2 * reachPx / h};
    double again[2], againMerit = 0;
    // Searches into separate variables, so found and merit keep the first match until the second
    // has passed; after a return of 0 they still hold the first. Calling Search rather than Match
    // keeps this from repeating itself.
    const int second = Search(f, ref, back, slot, again, &againMerit, reach);
    if (second == 0 ||
        LooksElsewhereInKey(frames.images, f, w, h, channel, li, pw, ph, again, ref, key, cache, hop))
      return 0;
    found[0] = again[0], found[1] = again[1];
    *merit = againMerit;
    return second;
  }

  // `searchHalf` (normalised) in place of the tracker's search size.
  int Search(int f, int ref, const double predicted[2], int slot, double found[2], double* merit,
             const double* searchHalf = nullptr) {
    if (!frames.ok) return 0;
    MatchRequest r;
    r.tracker = t;
    r.kind = kind;
    r.lightingInvariant = s->GetInt(A_SHOT, shot, ShotF::LiTracking);
    HiResSetting hr = SanitiseHiRes(s->GetInt(A_SHOT, shot, ShotF::HiRezFactor),
                                    s->GetInt(A_SHOT, shot, ShotF::TrackerFilterType));
    r.factor = hr.factor;
    r.filter = hr.filter;
    r.frame = f;
    r.shot = shot;
    double valid[4];
    FrameGeometry(s, shot, f, frames, args.info, &r.width, &r.height, valid);
    r.refFrame = ref;
    s->GetPos2DRaw(t, ref, &r.reference[0], &r.reference[1], true);
    r.predicted[0] = predicted[0];
    r.predicted[1] = predicted[1];
    s->GetSizeWH(t, f, &r.patternHalf[0], &r.patternHalf[1]);
    s->GetSearchSize(t, f, &r.searchHalf[0], &r.searchHalf[1]);
    if (searchHalf) r.searchHalf[0] = searchHalf[0], r.searchHalf[1] = searchHalf[1];
    // Callers may pass slot + 1, so the mask keeps the index within 0 to 3.
    r.slot = slot & 3;
    r.channel = IntField(s, t, TrkF::Channel);
    r.info = args.info;
    return MatchFrame(r, frames.images, patterns, found, merit);
  }

  QilI* s;
  int t;
  TrackFrameArgs args;
  int shot;
  Frames frames;
  int kind = 0;
  PatternCache local;
  PatternCache* patterns = nullptr;
};

}  // namespace

int TrackFrame(QilI* s, int t, int frame, const TrackFrameArgs& args) {
  // The host lives for this one call, so the kind, shot and frames are read anew for each frame.
  SceneTrackHost host(s, t, args);
  return DecideTrackFrame(&host, frame, args.keyCounter);
}

bool IsNearImageEdge(QilI* s, int t, int f, const TrackImages* images) {
  double u, v;
  if (!PredictRaw(s, t, f, nullptr, &u, &v) || !std::isfinite(u) || !std::isfinite(v))
    return false;
  int shot = ShotOf(s, t);
  Frames frames = FramesOf(s, shot, images);
  if (!frames.ok) return false;
  int w, h;
  double valid[4], half[2];
  // There is no driver description here, so the size and valid area come from the images
  // themselves.
  FrameGeometry(s, shot, f, frames, nullptr, &w, &h, valid);
  s->GetSizeWH(t, f, &half[0], &half[1]);
  return PatternReachesBorder(u, v, half[0], half[1], w, h, valid);
}

int RefineFrame(QilI* s, int t, int f, double position[2], double* merit, double radius,
                const TrackImages* images) {
  int kind = IntField(s, t, TrkF::Kind);
  // Neural trackers branch off before any frames are fetched, so `images` plays no part for them.
  if (kind == kKindNeural) return RefineNeural(t, f, position, merit, radius);
  int shot = ShotOf(s, t);
  Frames frames = FramesOf(s, shot, images);
  if (!frames.ok) return 0;
  int w, h;
  frames.images.Size(&w, &h);
  HiResSetting hr = SanitiseHiRes(s->GetInt(A_SHOT, shot, ShotF::HiRezFactor),
                                  s->GetInt(A_SHOT, shot, ShotF::TrackerFilterType));
  double half[2], search[2];
  s->GetSizeWH(t, f, &half[0], &half[1]);
  if (radius >= 0) {
    // A radius of r pixels is 2r / w in normalised units, since the full width spans 2: 10 pixels
    // at a width of 1000 give 0.02.
    search[0] = 2 * radius / w;
    search[1] = 2 * radius / h;
  } else {
    s->GetSearchSize(t, f, &search[0], &search[1]);
  }
  PatternCache local;
  PatternCache* cache = PatternsOf(s, t, &local);
  int code = RefineAt(frames.images, kind, IntField(s, t, TrkF::Channel), hr.factor, hr.filter, w,
                      h, f, half, search, cache, position, merit);
  if (cache == &local) ReleasePatternCache(&local);
  return code;
}

PassSnapshot::PassSnapshot(QilI* s, const int* trackers, int count, int a, int b, ParallelPool* pool)
    : frames{a, b} {
  int rows = 0;
  // The table is indexed by tracker row, not by place in the list: trackers 3 and 7 need 8 rows,
  // so 16 entries. Rows that are not listed keep valid = false.
  for (int i = 0; i < count; ++i) rows = std::max(rows, trackers[i] + 1);
  entries.resize(2 * static_cast<size_t>(rows));
  ParallelChunks(pool, 0, count, 32, [&](int first, int n, int) {
    for (int i = first; i < first + n; ++i)
      for (int k = 0; k < 2; ++k) {
        // Each listed tracker writes only its own two entries, so the threads need no lock; a
        // tracker listed twice could have two threads writing the same entry.
        Entry& e = entries[2 * static_cast<size_t>(trackers[i]) + k];
        e.valid = (s->GetPos2D(trackers[i], frames[k], &e.u, &e.v) & kTrkValid) != 0;
      }
  });
}

bool PassSnapshot::Pos(int t, int f, double* u, double* v) {
  int k = f == frames[0] ? 0 : f == frames[1] ? 1 : -1;
  // Another frame or a row beyond the table returns false and leaves *u and *v alone. A row inside
  // the table has them written even when its entry is invalid, so callers must go by the result.
  if (k < 0 || t < 0 || 2 * static_cast<size_t>(t) + k >= entries.size()) return false;
  const Entry& e = entries[2 * static_cast<size_t>(t) + k];
  *u = e.u;
  *v = e.v;
  return e.valid;
}

void PrepareTrackPass(QilI* s, const int* trackers, int count, int frame) {
  // Runs alone before the pass's threads: the cheapest test first.
  for (int i = 0; i < count; ++i) {
    int t = trackers[i];
    // Frame 10 needs 11 entries: a count of 11 passes the test and is skipped, a count of 10 still
    // has to grow.
    if (s->ListCount(t, TrkF::Track) > frame || s->IsDone(t) || !s->FrameInRange(t, frame))
      continue;
    TrackerHist empty{0, 0, 0, 0};
    // Storing an empty record at index `frame` is what lengthens the list; the tracking itself
    // then overwrites an entry that already exists.
    s->Set(DT_TRACKERHIST, &empty, sizeof empty, A_TRACKER, t, TrkF::Track, frame);
  }
}

void RefreshZWTsAfterPass(QilI* s, const int* trackers, int count) {
  // Runs alone after the pass's threads: zero-weighted trackers are few,
  // so that field is read first.
  if (s->zwtUpdateSwitch <= 0) return;
  for (int i = 0; i < count; ++i)
    if (RefreshesZWTAfterPass(s, trackers[i])) UpdateZWT(s, trackers[i]);
}

bool RefreshesZWTAfterPass(QilI* s, int t) {
  // RefreshOne tests only the switch and the zero-weight flag. This one meets every tracker of a
  // pass's list, so it also leaves out locked and planar ones.
  return s->zwtUpdateSwitch > 0 && IntField(s, t, TrkF::ZeroWeighted) && !s->IsDone(t) &&
         IntField(s, t, TrkF::Kind) != kKindPlanar;
}

namespace {
// Leaves deferZWT false, so a call that arrives through TheTrackerSearch does not wait for a
// driver to refresh the ZWT.
int TrackFrameOfAccess(QilI* s, int t, int f, int* keyCounter, TrackFrameInfo* info, int slot) {
  TrackFrameArgs a;
  a.keyCounter = keyCounter;
  a.info = info;
  a.slot = slot;
  return TrackFrame(s, t, f, a);
}
}  // namespace

void InstallTrackerSearch() {
  TheTrackerSearch = {TrackFrameOfAccess, UpdateZWT};
  // Installs interpolation over the span, whereas HandAnimate asks for the single frame it is
  // tracking.
  TheKeyInterpolation = [](QilI* s, int t, int f) { InterpolateKeys(s, t, f, kInterpolateSpan); };
}
