/*
 * Turns an object's grid trackers into a lens fit and stores the outcome in the scene. Prepare
 * fills a LensGridState from the scene, FuseLensGrid works on that state, and Finish measures the
 * first trial, fills the result and calls the output step; each stage runs only if the one before
 * it succeeded. The observation arrays are indexed by frame and slot position, so both lists must
 * be final before ReadObservations runs. Horizontal positions are multiplied by the image aspect
 * on the way in, and the result's u is divided by it again.
 */
#include "lens/lensgridrun.h"

#include <cmath>
#include <memory>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/parallel.h"
#include "core/progresswork.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"

namespace {

struct SceneNamer : GridNamer {
  QilI* s;
  explicit SceneNamer(QilI* s) : s(s) {}
  std::string Name(int t) override {
    Str name;
    if (s->GetSafeType(A_TRACKER, t, TrkF::Name) == DT_STR) s->GetString(&name, A_TRACKER, t, TrkF::Name);
    return name.Text();
  }
  void SetName(int t, const char* name) override { s->SetName(t, name); }
};

// The comparison gives exactly 0 or 1, which Prepare relies on when it adds these up to count
// valid slots.
bool ValidAt(QilI* s, int t, int f) { return (s->GetKeyFlags(t, f) & kTrkValid) != 0; }

// f indexes the list directly, without subtracting the shot's start. A missing list or a frame
// outside it counts as not skipped.
bool Skipped(QilI* s, int shot, int f) {
  if (s->GetSafeType(A_SHOT, shot, ShotF::FrameBytes) != DT_LIS) return false;
  if (f < 0 || f >= s->GetSafeCount(A_SHOT, shot, ShotF::FrameBytes)) return false;
  char b = 0;
  s->Get(DT_CHAR, &b, 1, A_SHOT, shot, ShotF::FrameBytes, f);
  return b != 0;
}

// Must run before MakeSlots, which scales by the aspect set here. A shot whose aspect is not
// stored as a double gets 16:9, and without shot images the size stays as the state had it.
void Init(LensGridState* st) {
  QilI* s = st->scene;
  st->shot = s->GetInt(A_OBJ, st->opt.object, ObjF::Shot);
  st->SetAspect(s->GetSafeType(A_SHOT, st->shot, ShotF::ImageAspect) == DT_DBL
                    ? s->GetDouble(A_SHOT, st->shot, ShotF::ImageAspect)
                    : 16.0 / 9.0);
  if (ShotImages* im = s->GetShotImages(st->shot)) im->GetSize(&st->width, &st->height);
  st->firstFrame = s->GetInt(A_SHOT, st->shot, ShotF::Start);
  st->lastFrame = s->GetInt(A_SHOT, st->shot, ShotF::Stop);
}

// Slots of the trackers valid at the reference frame; the centre slot.
int MakeSlots(LensGridState* st) {
  QilI* s = st->scene;
  const int obj = st->opt.object, f = st->opt.referenceFrame;
  const int n = s->GetSafeType(A_OBJ, obj, ObjF::Trackers) == DT_LIS ? s->GetSafeCount(A_OBJ, obj, ObjF::Trackers) : 0;
  int centre = -1;
  double best = 1e10;
  for (int i = 0; i < n; ++i) {
    const int t = s->GetInt(A_OBJ, obj, ObjF::Trackers, i);
    if (!ValidAt(s, t, f)) continue;
    GridSlot g;
    g.tracker = t;
    st->slots.push_back(g);
    const int slot = static_cast<int>(st->slots.size()) - 1;
    DebugLog("Enter trk %d in trk list slot %d\n", t, slot);
    double u, v;
    s->GetPos2DRaw(t, f, &u, &v, false);
    // Squared distance from the image centre, with u stretched to the scale of v. At 16:9 a
    // tracker at (0.1, 0) scores 0.032 and one at (0, 0.15) scores 0.0225, so the second is nearer
    // although its raw offset is larger. On a tie the earlier slot stays.
    const double d = (u * st->aspect) * (u * st->aspect) + v * v;
    if (d < best) best = d, centre = slot;
  }
  return centre;
}

// One row per frame, one column per slot: with 50 slots, frame position 2 and slot 7 give entry
// 107, its position in pos[214] and pos[215]. An invalid entry keeps the position 0, 0, so valid
// has to be checked before pos is used.
void ReadObservations(LensGridState* st) {
  QilI* s = st->scene;
  const size_t n = st->slots.size();
  st->valid.assign(n * st->frames.size(), 0);
  st->pos.assign(2 * n * st->frames.size(), 0);
  for (size_t i = 0; i < st->frames.size(); ++i)
    for (size_t j = 0; j < n; ++j) {
      const int t = st->slots[j].tracker, f = st->frames[i];
      if (!ValidAt(s, t, f)) continue;
      double u, v;
      s->GetPos2DRaw(t, f, &u, &v, false);
      st->valid[i * n + j] = 1;
      st->pos[2 * (i * n + j)] = u * st->aspect;
      st->pos[2 * (i * n + j) + 1] = v;
    }
}

// The debug log's note of how far out the fused lens still maps outwards:
// the first radius whose image turns back or runs past twice its radius
// ends it.
void UsableRadius(const LensGridState& st) {
  const LensGridTrial& L = st.trials[0];
  double lastOut = 0, lastF = 1;
  for (int i = 0; i <= 3000; ++i) {
    const double r = i * 0.01, f = GridRadialFactor(L, r, r * r), rout = r * f;
    if (rout < lastOut || rout > 2 * r) break;
    DebugLog("ADJPOLY rin %lg rout %lg dr %lg adj %lg dadj %lg\n", r, rout, rout - lastOut, f, f - lastF);
    lastOut = rout, lastF = f;
  }
  // From centre to edge the image is 1 high and aspect wide, so a 16:9 corner lies at about 2.04.
  const double corner = std::sqrt(st.aspect * st.aspect + 1);
  DebugLog("max usable src image at r=%lg corner at %lg, relative %lg%%\n", lastOut, corner, 100 * lastOut / corner);
}

std::string NoValidTrackers(QilI* s, int object) {
  Str name;
  if (s->GetSafeType(A_OBJ, object, ObjF::Name) == DT_STR) s->GetString(&name, A_OBJ, object, ObjF::Name);
  return std::string("No valid trackers on ") + name.Text();
}

// Slots, grid cells, frames, observations and trials from the scene.
int Prepare(LensGridState* st) {
  QilI* s = st->scene;
  Init(st);
  const int f = st->opt.referenceFrame;
  const int centre = MakeSlots(st);
  if (centre < 0) {
    st->message = NoValidTrackers(s, st->opt.object);
    return 0;
  }
  if (st->Cancelled()) return 0;
  {
    std::vector<uint8_t> refValid(st->slots.size(), 1);
    std::vector<double> refPos(2 * st->slots.size());
    for (size_t j = 0; j < st->slots.size(); ++j) {
      double u, v;
      s->GetPos2DRaw(st->slots[j].tracker, f, &u, &v, false);
      refPos[2 * j] = u * st->aspect, refPos[2 * j + 1] = v;
    }
    SceneNamer namer(s);
    AssignGridCoordinates(st, centre, refValid, refPos, &namer);
    // Going backwards keeps the indices still to be visited right after an erase. From here on
    // centre, refValid and refPos no longer match the slots and must not be used further.
    for (size_t j = st->slots.size(); j-- > 0;)
      if (st->slots[j].col == GridSlot::kGridUnassigned) st->slots.erase(st->slots.begin() + static_cast<long>(j));
    st->gridScale = std::sqrt(static_cast<double>(st->slots.size())) / 2;
  }
  if (st->Cancelled() || st->slots.empty()) return 0;
  // A frame needs four fifths of the slots, rounded: 12 slots ask for 10.
  const int need = static_cast<int>(std::rint(0.8 * st->slots.size()));
  // The reference frame goes in first and without the count, since the slots were picked by being
  // valid there; when it is not skipped it becomes trial 0.
  if (!Skipped(s, st->shot, f)) st->frames.push_back(f);
  for (int g = st->firstFrame; g <= st->lastFrame; ++g) {
    if (g == f || Skipped(s, st->shot, g)) continue;
    int n = 0;
    for (const GridSlot& slot : st->slots) n += ValidAt(s, slot.tracker, g);
    if (n >= need) st->frames.push_back(g);
  }
  if (st->frames.empty()) return 0;
  ReadObservations(st);
  st->progress = 100.0 / 17;
  for (size_t i = 0; i < st->frames.size(); ++i) {
    LensGridTrial t;
    t.index = static_cast<int>(i), t.frame = st->frames[i];
    st->trials.push_back(t);
  }
  const int threads = st->pool ? st->pool->threads : 0;
  if (threads > 0) {
    const int n = static_cast<int>(st->trials.size());
    // Rounds up to about four blocks per thread: 100 trials on 8 threads give (100 + 31) / 32 = 4
    // trials a block.
    st->blockSize = std::max(1, (n + 4 * threads - 1) / (4 * threads));
    DebugLog("Parallelized: %d trials, %d threads, %d per block\n", n, threads, st->blockSize);
  }
  return 1;
}

// The final error, the result and the output into the scene.
int Finish(LensGridState* st, LensGridResult* result) {
  if (st->Cancelled()) return 0;
  const double e = GridModelError(*st, st->trials[0], true);
  st->finalError = st->ToHpix(e);
  // Tested before the result is filled and the output step runs, so a fit that is not finite
  // stores no lens.
  if (!std::isfinite(st->finalError)) {
    st->message = "The lens grid fit failed (not finite)";
    return 0;
  }
  UsableRadius(*st);
  result->error = st->finalError;
  result->u = st->trials[0].u0 / st->aspect;
  result->v = st->trials[0].v0;
  if (st->Cancelled()) return 0;
  ApplyLensGridOutput(st);
  result->presetError = st->presetError;
  if (!st->presetError.empty()) DebugLog("%s\n", st->presetError.c_str());
  st->progress = 100;
  result->width = st->width, result->height = st->height;
  return 1;
}

}  // namespace

int LensGridWorker(LensGridState* st, LensGridResult* result) {
  const int ok = Prepare(st) && FuseLensGrid(st) && Finish(st, result) && !st->Cancelled();
  result->ok = ok != 0;
  if (!st->message.empty()) DebugLog("%s\n", st->message.c_str());
  return ok;
}

int RunLensGridAnalysis(QilI* scene, HWND parent, const LensGridOptions& options, LensGridResult* result) {
  // The scene is read and written here, on the main thread; only the
  // fusion, which touches nothing but the state, runs under the progress
  // dialog, which serves the program's messages meanwhile.
  LensGridState st;
  st.scene = scene;
  st.opt = options;
  st.pool = ThePool;
  *result = LensGridResult();
  if (!Prepare(&st)) {
    if (!st.message.empty()) DebugLog("%s\n", st.message.c_str());
    return 0;
  }
  ProgressWork work;
  work.title = "Lens Grid Analysis in progress...";
  work.run = [](void* data) { return FuseLensGrid(static_cast<LensGridState*>(data)) ? 1 : 0; };
  // The work holds pointers into st, which lives on this stack frame, so RunProgressWork must not
  // return before the fusion has ended.
  work.data = &st;
  work.percent = &st.progress;
  work.cancel = &st.cancel;
  const int fused = RunProgressWork(scene, parent, work);
  const int ok = fused == 1 && Finish(&st, result) && !st.Cancelled();
  if (!st.message.empty()) DebugLog("%s\n", st.message.c_str());
  result->ok = ok != 0;
  return ok;
}

// Follows Prepare as far as the grid assignment; the state is then dropped and only the names
// written through SceneNamer stay.
std::string AssignGridTrackerNames(QilI* scene, int object, int frame) {
  LensGridState st;
  st.scene = scene;
  st.opt.object = object;
  st.opt.referenceFrame = frame;
  Init(&st);
  const int centre = MakeSlots(&st);
  if (centre < 0) return NoValidTrackers(scene, object);
  std::vector<uint8_t> refValid(st.slots.size(), 1);
  std::vector<double> refPos(2 * st.slots.size());
  for (size_t j = 0; j < st.slots.size(); ++j) {
    double u, v;
    scene->GetPos2DRaw(st.slots[j].tracker, frame, &u, &v, false);
    refPos[2 * j] = u * st.aspect, refPos[2 * j + 1] = v;
  }
  SceneNamer namer(scene);
  // Names an earlier run wrote are read back, so a script keeps its grid.
  AssignGridCoordinates(&st, centre, refValid, refPos, &namer, true);
  return std::string();
}
