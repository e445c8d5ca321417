#include "tracker/tracktrackers.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "camview/camview.h"
#include "core/base/globals.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "tracker/finestage.h"
#include "tracker/passahead.h"
#include "tracker/passframes.h"
#include "tracker/zwtupdate.h"

TrackOneFn TheTrackOneFrame = TrackFrame;
AnalyticsFields ThePlanarTrackStats;
GeoHTrackFn TheTrackGeoHObjects = nullptr;

namespace {

int IntField(QilI* s, int t, int field) {
  return s->GetSafeType(A_TRACKER, t, field) == DT_INT ? s->GetInt(A_TRACKER, t, field) : 0;
}

int ShotOfObject(QilI* s, int object) { return s->GetInt(A_OBJ, object, ObjF::Shot); }

int ShotOfTracker(QilI* s, int t) { return ShotOfObject(s, s->GetInt(A_TRACKER, t, TrkF::Owner)); }

bool ShotShown(QilI* s, int shot) {
  for (CamView* v : LiveCamViews())
    if (v->scene == s && v->shotRow == shot) return true;
  return false;
}

void ShotSize(QilI* s, int shot, int* w, int* h) {
  *w = *h = 0;
  if (ShotImages* si = s->GetShotImages(shot)) si->GetSize(w, h);
}

void ValidArea(QilI* s, int shot, int frame, double out[4]) {
  out[0] = out[1] = -1;
  out[2] = out[3] = 1;
  if (ShotImages* si = s->GetShotImages(shot)) si->GetValidRect(frame, out);
}

// A tracker of the walk joins the candidates unless done or (without
// direction 2) running the other way.
bool Eligible(QilI* s, int t, int direction) {
  if (s->IsDone(t)) return false;
  return direction == 2 || IntField(s, t, TrkF::Direction) == direction;
}

// How a tracker reached the step, which decides what it must pass first.
enum Reach : char { kGiven, kWalked, kWalkedIfSelected };

// The active object's shown trackers, then its stereo partner's when the
// partner's shot is shown and has the active shot's size; the partner's
// shot row (-1 without a partner) goes to partnerShot. Only the lists are
// read here: each tracker's own tests wait for Classify.
void GatherCandidates(QilI* s, Tab<int>* out, std::vector<char>* reach, int* partnerShot) {
  const int active = s->activeObject.row;
  const bool onlySelected = s->GetInt(A_SCENE, ScnF::OnlySelected) != 0;
  if (ShotShown(s, s->activeShot)) {
    const int n = s->GetSafeCount(A_OBJ, active, ObjF::Trackers);
    for (int i = 0; i < n; ++i) {
      out->Add(s->GetInt(A_OBJ, active, ObjF::Trackers, i));
      reach->push_back(onlySelected ? kWalkedIfSelected : kWalked);
    }
  }
  *partnerShot = -1;
  const ObjRef partner = s->GetStereoPartnerObj(s->activeObject);
  if (!partner.Ok()) return;
  const int shot = ShotOfObject(s, partner.row);
  *partnerShot = shot;
  if (shot < 0 || !ShotShown(s, shot)) return;
  int w, h, pw, ph;
  ShotSize(s, s->activeShot, &w, &h);
  ShotSize(s, shot, &pw, &ph);
  if (w != pw || h != ph) return;
  Tab<int> theirs;
  if (onlySelected) {
    s->GetSelectedOfObject(partner.row, &theirs);
  } else {
    const int n = s->GetSafeCount(A_OBJ, partner.row, ObjF::Trackers);
    for (int i = 0; i < n; ++i) theirs.Add(s->GetInt(A_OBJ, partner.row, ObjF::Trackers, i));
  }
  for (int t : theirs) {
    out->Add(t);
    reach->push_back(kWalked);
  }
}

// Neural trackers and lighting-invariant pattern trackers search with
// threads of their own: a few of them go one after another after the
// parallel part; from 11 on they are cheaper in it. `liShots` remembers
// each shot's lighting-invariant switch (-1 not read yet); each thread
// that sorts candidates keeps its own.
bool TracksSerially(QilI* s, int t, int kind, std::vector<int>* liShots) {
  if (kind == kKindNeural) return true;
  if (kind != kKindPattern) return false;
  const int shot = ShotOfTracker(s, t);
  if (shot < 0) return s->GetInt(A_SHOT, shot, ShotF::LiTracking) != 0;
  if (static_cast<size_t>(shot) >= liShots->size()) liShots->resize(shot + 1, -1);
  int& li = (*liShots)[shot];
  if (li < 0) li = s->GetInt(A_SHOT, shot, ShotF::LiTracking) != 0;
  return li != 0;
}

int64_t PlanarLayer(QilI* s, int t) {
  int64_t layer = 0;
  if (s->GetSafeType(A_TRACKER, t, TrkF::PlanarLayer) == DT_LONG)
    s->Get(DT_LONG, &layer, sizeof layer, A_TRACKER, t, TrkF::PlanarLayer);
  return layer;
}

// Where a candidate goes in the step.
enum Lane : char { kLeftOut, kMain, kSerial, kPlanar };

Lane Classify(QilI* s, int t, char reach, int direction, std::vector<int>* liShots, int64_t* layer) {
  if (reach == kWalkedIfSelected && !IntField(s, t, TrkF::Selected)) return kLeftOut;
  if (reach != kGiven && !Eligible(s, t, direction)) return kLeftOut;
  const int kind = IntField(s, t, TrkF::Kind);
  if (kind == kKindPlanar) {
    *layer = PlanarLayer(s, t);
    return kPlanar;
  }
  return TracksSerially(s, t, kind, liShots) ? kSerial : kMain;
}

int TrackOne(QilI* s, int t, int frame, int* counter, TrackFrameContext* context,
             OtherTrackers* before = nullptr, bool deferZWT = false) {
  TrackFrameArgs a;
  a.keyCounter = counter;
  a.info = context;
  a.before = before;
  a.deferZWT = deferZWT;
  return TheTrackOneFrame(s, t, frame, a);
}

// Candidates a pool thread classifies at a time: a few dozen field reads.
constexpr int kClassifyChunk = 16;

int PoolThreads() { return ThePool && ThePool->threads > 0 ? ThePool->threads : 1; }

}  // namespace

void FillTrackFrameContext(QilI* s, int frame, int partnerShot, TrackFrameContext* c) {
  ShotSize(s, s->activeShot, &c->width, &c->height);
  ValidArea(s, s->activeShot, frame, c->valid);
  c->secondShot = partnerShot;
  if (partnerShot >= 0) {
    ValidArea(s, partnerShot, frame, c->secondValid);
  } else {
    c->secondValid[0] = c->secondValid[1] = 1e30;
    c->secondValid[2] = c->secondValid[3] = -1e30;
  }
  c->searchImage = nullptr;
}

RunTrackerTask::RunTrackerTask(QilI* s, int partnerShot, int f, const Tab<int>* list)
    : scene(s), frame(f), trackers(list), counts(PoolThreads(), 0) {
  if (frame < 0) return;
  contexts.resize(counts.size());
  for (TrackFrameContext& c : contexts) FillTrackFrameContext(s, frame, partnerShot, &c);
}

RunTrackerTask::~RunTrackerTask() {
  for (TrackFrameContext& c : contexts) ReleaseTrackFrameInfo(&c);
}

void RunTrackerTask::Run(int first, int count, int thread) {
  const size_t slot = std::min<size_t>(thread, counts.size() - 1);
  if (frame < 0) {
    // The refresh obeys the ZWT auto-calculation switch itself.
    for (int i = first; i < first + count; ++i) scene->UpdateZWT((*trackers)[i]);
    return;
  }
  int made = 0;
  for (int i = first; i < first + count; ++i) {
    const int t = (*trackers)[i];
    OtherTrackers* before = IntField(scene, t, TrkF::Direction) ? beforeBackward : beforeForward;
    TrackOne(scene, t, frame, &made, &contexts[slot], before, true);
    if (refreshZWT) (*refreshZWT)[i] = RefreshesZWTAfterPass(scene, t);
  }
  counts[slot] += made;
}

int RunTrackerTask::KeyCount() const {
  int n = 0;
  for (int c : counts) n += c;
  return n;
}

namespace {

// The main list over the pool: each worker writes only its own tracker, so
// the tracks are grown first, prediction from the others reads the frame
// as it was before the pass, and the ZWT refreshes wait for its end.
int TrackInParallel(QilI* s, int partnerShot, int frame, int step, const Tab<int>& list) {
  RunTrackerTask task(s, partnerShot, frame, &list);
  PassFrames frames(frame, step);
  for (TrackFrameContext& c : task.contexts) c.frames = &frames;
  PrepareTrackPass(s, list.Items(), list.Count(), frame);
  std::unique_ptr<PassSnapshot> fwd, bwd;
  if (s->GetInt(A_SHOT, s->activeShot, ShotF::HandHeld) == kPredictUseOthers) {
    fwd = std::make_unique<PassSnapshot>(s, list.Items(), list.Count(), frame - 1, frame, ThePool);
    bwd = std::make_unique<PassSnapshot>(s, list.Items(), list.Count(), frame + 1, frame, ThePool);
    task.beforeForward = fwd.get();
    task.beforeBackward = bwd.get();
  }
  std::vector<char> refresh;
  if (s->zwtUpdateSwitch > 0) {
    refresh.assign(list.Count(), 0);
    task.refreshZWT = &refresh;
  }
  ParallelPool::Run(ThePool, &task, 0, list.Count(), 1);
  // In list order, alone: a refresh reads the other trackers.
  for (int i = 0; i < static_cast<int>(refresh.size()); ++i)
    if (refresh[i]) UpdateZWT(s, list[i]);
  return task.KeyCount();
}

// The frames the pass's set-up and trackers will read, queued on the
// trackers' shots first, so those not yet cached decode side by side.
void QueueFramesOfPass(QilI* s, int frame, int step, const Tab<int>& main, const Tab<int>& serial,
                       const std::vector<std::pair<int64_t, int>>& planar) {
  std::vector<int> shots;
  auto add = [&](int t) {
    const int shot = ShotOfTracker(s, t);
    if (shot >= 0 && std::find(shots.begin(), shots.end(), shot) == shots.end()) shots.push_back(shot);
  };
  for (int t : main) add(t);
  for (int t : serial) add(t);
  for (const auto& p : planar) add(p.second);
  for (int shot : shots) QueuePassFrames(s->GetShotImages(shot), frame, step);
}

}  // namespace

int TrackTrackers(QilI* s, int direction, int frame, const Tab<int>* given) {
  if (frame < 0) frame = s->currentFrame;
  if (direction != 2) {
    const bool playsBackwards = s->ui.pbRate < 0;
    if (!s->trackingMode || (direction == 1) != playsBackwards) return 0;
  }

  Tab<int> candidates;
  std::vector<char> reach;
  int partnerShot = -1;
  if (given) {
    candidates = *given;
    reach.assign(candidates.Count(), kGiven);
  } else {
    GatherCandidates(s, &candidates, &reach, &partnerShot);
  }

  // Each candidate's own fields sit in the caches of the threads that
  // tracked it last, so the pool reads them; the lanes keep list order.
  const int n = candidates.Count();
  std::vector<char> lanes(n);
  std::vector<int64_t> layers(n, 0);
  std::vector<std::vector<int>> liShots(PoolThreads());
  auto classify = [&](int first, int count, int thread) {
    std::vector<int>* li = &liShots[std::min<size_t>(thread, liShots.size() - 1)];
    for (int i = first; i < first + count; ++i)
      lanes[i] = Classify(s, candidates[i], reach[i], direction, li, &layers[i]);
  };
  if (ThePool && n >= 2 * kClassifyChunk) ParallelChunks(ThePool, 0, n, kClassifyChunk, classify);
  else classify(0, n, 0);

  Tab<int> main, serial;
  std::vector<std::pair<int64_t, int>> planar;
  for (int i = 0; i < n; ++i) {
    if (lanes[i] == kPlanar) planar.emplace_back(layers[i], candidates[i]);
    else if (lanes[i] == kSerial) serial.Add(candidates[i]);
    else if (lanes[i] == kMain) main.Add(candidates[i]);
  }
  if (serial.Count() >= 11) {
    for (int t : serial) main.Add(t);
    serial.Clear();
  }
  std::stable_sort(planar.begin(), planar.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });

  QueueFramesOfPass(s, frame, PassStep(s, direction), main, serial, planar);
  int keys = 0;
  if (main.Count() >= 2 && ThePool) {
    keys += TrackInParallel(s, partnerShot, frame, PassStep(s, direction), main);
  } else {
    TrackFrameContext context;
    FillTrackFrameContext(s, frame, partnerShot, &context);
    PassFrames frames(frame, PassStep(s, direction));
    context.frames = &frames;
    for (int t : main) TrackOne(s, t, frame, &keys, &context);
    ReleaseTrackFrameInfo(&context);
  }
  for (int t : serial) TrackOne(s, t, frame, &keys, nullptr);

  ThePlanarTrackStats.fields.clear();
  for (const auto& p : planar) TrackOne(s, p.second, frame, &keys, nullptr);
  if (!ThePlanarTrackStats.fields.empty())
    Analytics::Write(&TheAnalytics, "TrackPlanar", ThePlanarTrackStats, "repeat");
  ThePlanarTrackStats.fields.clear();

  if (TheTrackGeoHObjects) TheTrackGeoHObjects(s, frame, direction);
  return keys;
}

namespace {

bool HangsUnder(QilI* s, int object, int camera) {
  int row = object;
  for (int guard = 0; guard < 256; ++guard) {
    const int host = s->GetInt(A_OBJ, row, ObjF::Host);
    if (host == row) return row == camera;
    row = host;
  }
  return false;
}

}  // namespace

void UpdateObjectZWTs(QilI* s, int object) {
  Tab<int> zwts;
  const int n = s->GetSafeCount(A_OBJ, object, ObjF::Trackers);
  for (int i = 0; i < n; ++i) {
    const int t = s->GetInt(A_OBJ, object, ObjF::Trackers, i);
    if (IntField(s, t, TrkF::ZeroWeighted)) zwts.Add(t);
  }
  if (zwts.Count() >= 2 && ThePool) {
    RunTrackerTask task(s, -1, -1, &zwts);
    ParallelPool::Run(ThePool, &task, 0, zwts.Count(), 1);
  } else {
    for (int t : zwts) s->UpdateZWT(t);
  }
  if (s->GetInt(A_OBJ, object, ObjF::Host) != object) return;
  const int objects = s->GetSafeCount(A_OBJ);
  for (int o = 0; o < objects; ++o)
    if (o != object && HangsUnder(s, o, object)) UpdateObjectZWTs(s, o);
}

void InstallTrackTrackers() { TheUpdateObjectZWTs = UpdateObjectZWTs; }
