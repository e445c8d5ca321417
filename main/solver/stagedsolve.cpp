// The staged solve: checks, the plan of which objects are solved together
// and in which order, seeding and optimisation stage by stage, and the
// write-back with its post-solve steps and finish lines.
#include <algorithm>
#include <vector>

#include "core/base/assert.h"
#include "core/base/errorlog.h"
#include "phase/interface/phase.h"
#include "platform/controls.h"
#include "platform/window.h"
#include "scene/qili.h"
#include "solver/crank.h"
#include "solver/crank_pvt.h"
#include "solver/elapsed.h"
#include "solver/faroff.h"
#include "solver/worldscale.h"
#include "solver/prealign.h"
#include "solver/solvereport.h"
#include "solver/solverlog.h"
#include "solver/solveprogress.h"
#include "solver/tripodstart.h"

namespace {

// Divides a solve into stages, orders them so that a link's target comes first, then seeds and
// optimises stage by stage and writes the solution back. Crank::Solve creates a StagedSolve, whose
// Run builds the plan in c->stages and walks through it. SaveModes switches the whole scene off
// before a stage and RunStage switches the stage's members on again; RestoreModes must follow
// before the next stage or the write-back. The abort flag is shared by all these steps: 1 marks a
// failure, 2 a stop the user asked for, and either one ends the plan.
constexpr int kMaxOrderPasses = 20;

bool IsRefineMode(int m) { return m == kModeRefine || m == kModeRefineTripod; }
bool IsTripodMode(int m) { return m == kModeTripod || m == kModeRefineTripod; }
// Modes that take no part in a stage mix.
bool IsOutOfMix(int m) { return m == kModeDisabled || m == kModeMocap || m == kModeGeoHTrack; }
// Modes that never start a camera from scratch.
bool NeverFromScratch(int m) { return IsRefineMode(m) || IsOutOfMix(m); }

void SetTitle(QilI* qi, const char* title) {
  if (qi->solverDialog) SetWindowText(qi->solverDialog, title);
}

bool Contains(const SolveStage* s, const CrankObject* o) {
  for (const CrankObject* x : s->obj)
    if (x == o) return true;
  return false;
}

void AddUnique(SolveStage* s, CrankObject* o) {
  if (o && !Contains(s, o)) s->obj.Add(o);
}

// True for an empty stage as well, since the loop then finds no object that takes part.
bool AllIgnored(const SolveStage* s) {
  for (const CrankObject* o : s->obj)
    if (!o->ignore) return false;
  return true;
}

// The solve's plan and run, on one Crank for one call of Crank::Solve.
class StagedSolve {
 public:
  explicit StagedSolve(Crank* c) : c(c), qi(QilOf(c->Scene())) {}
  // The stages hang on the Crank but are owned here. Clearing the list after the deletes leaves no
  // dangling pointers behind for the next solve.
  ~StagedSolve() {
    for (SolveStage* s : c->stages) delete s;
    c->stages.Clear();
  }

  // kChecksFailed: nothing ran. kUnordered: no stage ran. kRan: the stages
  // ran and the solution was written back.
  enum Outcome { kChecksFailed, kUnordered, kRan };
  Outcome Run();

 private:
  // Gives null for -1 and for rows past the end, so partner and link rows can be passed in
  // unchecked.
  CrankObject* Obj(int row) const {
    return row >= 0 && row < c->objTracks.Count() ? c->objTracks[row] : nullptr;
  }
  CrankObject* Partner(const CrankObject* o) const { return Obj(o->stereoPartner); }
  // Any nonzero value stops, whether it was raised by a failed check or by the user.
  bool Stop() const { return *c->abortFlag != 0; }

  void MakeTripodTrackersFar();
  void LoadExistingPaths();
  void SpreadIndependence();
  void PlanStages();
  void SplitScratchCameras();
  bool OrderByLinks();
  void InsertPrestages();
  int StageOf(const CrankObject* o) const;
  void Assign(SolveStage* s, CrankObject* o);
  void AddCameraWithObjects(SolveStage* s, CrankCamera* cam, bool independentOnes);

  bool RunStage(SolveStage* s);
  bool SeedStage(SolveStage* s, bool moving);
  bool PostSeedCheck();
  void PostAlign();
  void SaveModes();
  void RestoreModes();
  void Finish();

  Crank* c;
  QilI* qi;
  // assigned and savedMode are indexed by object row, savedLens by camera number.
  std::vector<int> assigned, savedMode, savedLens;

 public:
  bool stageFailed = false;  // a stage's seeding or optimisation failed
};

// The partner's trackers are converted whatever the partner's own mode is. Run calls this ahead of
// CheckObjects, so the checks see the converted trackers.
void StagedSolve::MakeTripodTrackersFar() {
  for (CrankObject* o : c->objTracks) {
    if (!IsTripodMode(o->mode)) continue;
    for (CrankObject* x : {o, Partner(o)})
      if (x) ConvertTrackersToFar(c, x);
    FillTripodGaps(c, o->idx);
  }
}

// Fills in the paths that a solve starts from. Cameras come first: the second loop seeds a moving
// object when its camera's mode is one of those the first loop has just loaded.
void StagedSolve::LoadExistingPaths() {
  for (CrankObject* o : c->objTracks) {
    if (o->IsMoving()) continue;
    int source;
    if (o->mode == kModeRefine || o->mode == kModeRefineTripod || o->mode == kModeDisabled)
      source = 2;
    else if (o->mode == kModeFromPath)
      source = 1;
    else
      continue;
    const ObjRef self{o->row};
    for (int j = 0; j < o->nframe; ++j) {
      HexKey key{};
      // A frame without a key keeps what it had; it is not marked invalid here.
      if (c->phase->GetPathKey(&self, o->frames[j], &key, source) == 0) continue;
      LoadPathKey(o, j, key);
    }
    // Counted afresh from camValid, so frames that were valid before the load are included and a
    // reloaded frame is not counted twice.
    o->nActFrm = 0;
    for (int j = 0; j < o->nframe; ++j) o->nActFrm += o->camValid[j] != 0;
  }
  for (CrankObject* o : c->objTracks) {
    if (!o->IsMoving() || o->seeded) continue;
    if (!(IsRefineMode(o->mode) || o->mode == kModeFromPath)) continue;
    const int camMode = o->lensTrack->camTrk->mode;
    if (IsRefineMode(camMode) || camMode == kModeFromPath || camMode == kModeDisabled)
      c->SeedObject(o->row);
  }
}

// Makes a stereo partner independent along with its mate. It has to run before PlanStages, which
// sorts objects by this flag and would otherwise plan the two members separately.
void StagedSolve::SpreadIndependence() {
  for (CrankObject* o : c->objTracks)
    if (const CrankObject* p = Partner(o); p && p->independent) o->independent = 1;
}

// Finds the earliest stage that holds the object. After SplitScratchCameras a camera can be in
// several stages, and the earliest is the one that solves it from scratch.
int StagedSolve::StageOf(const CrankObject* o) const {
  for (int i = 0; i < c->stages.Count(); ++i)
    if (Contains(c->stages[i], o)) return i;
  return -1;
}

// The mark stays even if the stage is later thrown away because all its objects are ignored, so
// the object is not planned a second time.
void StagedSolve::Assign(SolveStage* s, CrankObject* o) {
  AddUnique(s, o);
  assigned[o->row] = 1;
}

// The camera's own object and its moving objects that are not ignored and
// whose independence is as asked.
void StagedSolve::AddCameraWithObjects(SolveStage* s, CrankCamera* cam, bool independentOnes) {
  // The camera goes in even when it is ignored, because its moving objects may still need solving.
  Assign(s, cam->camTrk);
  for (CrankObject* o : cam->objs)
    if (o->IsMoving() && !o->ignore && (o->independent != 0) == independentOnes) Assign(s, o);
}

// Plans in three rounds: one common stage for the cameras that are not independent and their
// dependent objects, then stages for independent cameras, then stages for independent moving
// objects. With camera A (dependent, object X), camera B (independent) and an independent object Y
// on A, the result is [A X], [B], [Y].
void StagedSolve::PlanStages() {
  assigned.assign(c->objTracks.Count(), 0);
  auto* first = new SolveStage;
  for (CrankCamera* cam : c->lensTracks)
    if (!cam->camTrk->independent) AddCameraWithObjects(first, cam, false);
  if (first->obj.Count() && !AllIgnored(first))
    c->stages.Add(first);
  else
    delete first;

  for (CrankCamera* cam : c->lensTracks) {
    CrankObject* o = cam->camTrk;
    // A camera already brought in as the partner of an earlier one is skipped here.
    if (!o->independent || assigned[o->row]) continue;
    auto* s = new SolveStage;
    AddCameraWithObjects(s, cam, false);
    if (CrankObject* p = Partner(o); p && !p->IsMoving()) AddCameraWithObjects(s, p->lensTrack, false);
    if (AllIgnored(s))
      delete s;
    else
      c->stages.Add(s);
  }

  for (CrankObject* o : c->objTracks) {
    if (!o->IsMoving() || !o->independent || o->ignore || assigned[o->row]) continue;
    auto* s = new SolveStage;
    Assign(s, o);
    if (CrankObject* p = Partner(o)) Assign(s, p);
    c->stages.Add(s);
  }

  // Whatever takes part in the solve must have found a stage by now; an object missed by all three
  // rounds would silently stay unsolved.
  for (const CrankObject* o : c->objTracks)
    if (!(o->ignore || assigned[o->row])) AssertFailAt("obj[i]->ignore || assigned[i]", __FILE__, __LINE__);
}

// Where a stage mixes cameras solved from scratch with active moving objects, the cameras get
// stages of their own ahead of it. The old stage is then marked refining, which makes RunStage
// refine its cameras while the objects are solved. Example: [A X] becomes [A], [A X refining].
void StagedSolve::SplitScratchCameras() {
  std::vector<const CrankObject*> split;  // cameras given a stage of their own here
  for (int i = 0; i < c->stages.Count(); ++i) {
    SolveStage* s = c->stages[i];
    if (s->refining) continue;
    int refineMoving = 0, otherMoving = 0, scratchCams = 0;
    for (const CrankObject* o : s->obj) {
      if (o->IsMoving())
        refineMoving += IsRefineMode(o->mode), otherMoving += !NeverFromScratch(o->mode);
      else
        scratchCams += !NeverFromScratch(o->mode);
    }
    // Cameras alone, or moving objects alone, can be solved in one go. Disabled, mocap and GeoH
    // moving objects are in neither count and cause no split.
    if (!scratchCams || !(refineMoving + otherMoving)) continue;
    if (refineMoving)
      SolverLogf(qi, "*** Some moving objects are being refined, though their cameras are being "
                     "solved from scratch. That's typically an error.");
    Tab<CrankObject*> cams;
    for (CrankObject* o : s->obj)
      if (!o->IsMoving() && !NeverFromScratch(o->mode) &&
          std::find(split.begin(), split.end(), o) == split.end())
        cams.Add(o);
    for (CrankObject* cam : cams) {
      auto* own = new SolveStage;
      AddUnique(own, cam);
      split.push_back(cam);
      if (CrankObject* p = Partner(cam)) {
        AddUnique(own, p);
        split.push_back(p);
      }
      c->stages.InsertAt(i, own);
      // The insertion pushed s one place up; stepping i keeps it on s, so that the next camera
      // also lands before s and the outer loop does not visit s again.
      ++i;
    }
    s->refining = 1;
  }
}

// Swaps a stage with the later stage that holds its link target until a whole pass changes
// nothing. With X linked to T, [X] [T] becomes [T] [X] in the first pass and the second confirms
// it. Two stages that link to each other swap in every pass, so still swapping in pass 20 is
// reported as a loop.
bool StagedSolve::OrderByLinks() {
  for (int pass = 0; pass < kMaxOrderPasses; ++pass) {
    bool swapped = false;
    for (int i = 0; i < c->stages.Count(); ++i)
      for (const CrankObject* o : c->stages[i]->obj) {
        const int target = c->LinkTarget(o->row);
        const CrankObject* t = Obj(target);
        const int k = t ? StageOf(t) : -1;
        // Covers a missing target (-1), an earlier stage, and the same stage, where SeedStage lets
        // linked objects wait for the others.
        if (k <= i) continue;
        std::swap(c->stages[i], c->stages[k]);
        swapped = true;
        break;  // the stage at i changed
      }
    if (!swapped) return true;
  }
  return false;
}

// Solves the refined objects of a mixed stage by themselves first, then the whole stage again with
// them included. A stage with one refine and one automatic object turns into two: the refine
// object, then both. Refining stages are left alone, having been split already.
void StagedSolve::InsertPrestages() {
  for (int i = 0; i < c->stages.Count(); ++i) {
    SolveStage* s = c->stages[i];
    if (s->refining) continue;
    bool refine = false, other = false;
    for (const CrankObject* o : s->obj) {
      refine |= IsRefineMode(o->mode);
      other |= !IsRefineMode(o->mode) && !IsOutOfMix(o->mode);
    }
    if (!refine || !other) continue;
    auto* pre = new SolveStage;
    for (CrankObject* o : s->obj)
      if (IsRefineMode(o->mode)) pre->obj.Add(o);
    if (pre->obj.Count() == 0) AssertFailAt("prestage->obj.Count() != 0", __FILE__, __LINE__);
    c->stages.InsertAt(i, pre);
    ++i;
  }
}

// Switches off every object and lens, so that whatever RunStage does not turn on stays out of the
// stage. The old values go to the vectors and to the savedIgnore and savedLensMode fields; a
// second call without RestoreModes between would save the disabled state over them.
void StagedSolve::SaveModes() {
  savedLens.resize(c->lensTracks.Count());
  savedMode.resize(c->objTracks.Count());
  for (CrankCamera* cam : c->lensTracks) {
    savedLens[cam->camNum] = cam->savedLensMode = cam->lensMode;
    cam->lensMode = 0;
  }
  for (CrankObject* o : c->objTracks) {
    savedMode[o->row] = o->mode;
    o->savedIgnore = o->ignore;
    o->mode = kModeDisabled;
    o->ignore = 1;
    o->refining = 0;
  }
}

void StagedSolve::RestoreModes() {
  for (CrankCamera* cam : c->lensTracks) cam->lensMode = savedLens[cam->camNum];
  for (CrankObject* o : c->objTracks) {
    o->mode = savedMode[o->row];
    o->ignore = o->savedIgnore;
  }
}

// Seeds the stage's cameras (moving false) or moving objects in row order;
// those that link to another object wait until the others are seeded.
bool StagedSolve::SeedStage(SolveStage* s, bool moving) {
  std::vector<CrankObject*> objs;
  for (CrankObject* o : s->obj)
    if (o->IsMoving() == moving && !o->ignore) objs.push_back(o);
  std::sort(objs.begin(), objs.end(),
            [](const CrankObject* a, const CrankObject* b) { return a->row < b->row; });
  std::vector<CrankObject*> waiting;
  for (CrankObject* o : objs) {
    if (c->LinkTarget(o->row) != -1) {
      waiting.push_back(o);
      continue;
    }
    // A stop raised during seeding fails the stage even if this object was seeded.
    if (!c->SeedAndPrepare(o->row) || Stop()) return false;
  }
  for (CrankObject* o : waiting)
    if (!c->SeedAndPrepare(o->row) || Stop()) return false;
  return true;
}

// Runs for constrained solves. Where the two codes of an object differ, some constrained trackers
// were left inactive by the seeding; the flag is raised so that no later stage starts either.
bool StagedSolve::PostSeedCheck() {
  SetTitle(qi, "Constraints post-seed check");
  for (CrankObject* o : c->objTracks) {
    if (o->ignore) continue;
    uint8_t partial = 0;
    if (c->NailCode(o->row, -1, -1, &partial) == c->NailCode(o->row, -2, -1, &partial)) continue;
    const char* n = o->name.Text();
    SolverLogf(qi, "%s: *** The initial seeding does not activate all of the constrained trackers.", n);
    SolverLogf(qi, "%s: For automatic-mode solves, be sure the constrained trackers", n);
    SolverLogf(qi, "%s: are valid on the begin and end frames.", n);
    *c->abortFlag = 1;
    return false;
  }
  return true;
}

// Aligns the result of an unconstrained stage to its constraints afterwards. seedConstrain is
// forced on for the duration and put back at the end, so this function must not return early.
void StagedSolve::PostAlign() {
  const int savedSwitch = c->seedConstrain;
  c->seedConstrain = 1;
  for (CrankObject* o : c->objTracks)
    if (!o->ignore) o->hw = CrankObject::HardWired{};
  for (CrankObject* o : c->objTracks) UpdateWorldScale(c, o);
  for (CrankObject* o : c->objTracks) {
    // A side of -1 leaves the object unaligned.
    if (o->ignore || c->DominantSide(o->row) == -1) continue;
    switch (o->mode) {
      case kModeAutomatic: case kModeRefine: case kModeFromPath: case kModeStereo:
      case kModeTripod: case kModeRefineTripod: case kModeSeedPoints: break;
      case kModeIndirectly: case kModeDisabled: case kModeMocap: case kModeGeoHTrack: continue;
      default: AssertFailAt("0", __FILE__, __LINE__);
    }
    // PreAlign works between the two conversions; leaving out the second would leave the object in
    // its camera pose.
    c->ToCameraPose(o->row, -1);
    PreAlign(c, o->row);
    c->ToWorldPose(o->row, -1);
  }
  // Repeated because the alignment may have changed the scale found before it.
  for (CrankObject* o : c->objTracks) UpdateWorldScale(c, o);
  c->seedConstrain = savedSwitch;
}

// Steps 2 to 8 of one stage; false when it failed.
bool StagedSolve::RunStage(SolveStage* s) {
  SaveModes();
  for (CrankObject* o : s->obj) {
    o->ignore = o->savedIgnore;
    if (o->ignore) continue;
    CrankCamera* cam = o->lensTrack;
    if (o->IsMoving()) {
      o->mode = savedMode[o->row];
      // The lens is normally switched on by its camera's own branch below. When the camera is
      // disabled, the moving object has to bring the lens in itself.
      if (savedMode[cam->camTrk->row] == kModeDisabled) cam->lensMode = savedLens[cam->camNum];
    } else {
      // These cameras were solved in an earlier stage, so they start from that result instead of
      // from scratch.
      if (s->refining) {
        o->mode = o->rotOnly ? kModeRefineTripod : kModeRefine;
        o->refining = 1;
      } else {
        o->mode = savedMode[o->row];
      }
      cam->lensMode = savedLens[cam->camNum];
    }
  }
  // A stage of independent moving objects must not alter a lens that belongs to a camera taking
  // part in the solve. savedIgnore is read because SaveModes has set ignore to 1 on cameras
  // outside the stage.
  if (s->obj.Count() && s->obj[0]->IsMoving() && s->obj[0]->independent)
    for (CrankObject* o : s->obj) {
      CrankCamera* cam = o->lensTrack;
      if (cam->lensMode != 0 && !cam->camTrk->savedIgnore) cam->lensMode = 0;
    }

  SetTitle(qi, "Creating Initial Solution");
  // Cameras go first, so that moving objects are seeded against cameras that already have a path.
  if (!SeedStage(s, false) || !SeedStage(s, true)) return false;
  if (c->constrain && !PostSeedCheck()) return false;
  if (Stop()) return false;
  if (c->phase->WantsSolveStep(8, 0)) {
    SetTitle(qi, "Optimizing");
    if (!c->Grow()) return false;
  }
  if (!c->constrain && c->phase->WantsSolveStep(9, 0)) PostAlign();
  return true;
}

// Lists objects by solveMode, not mode, and passes over those whose solveMode is disabled.
void StagedSolve::Finish() {
  SetTitle(qi, "Done solving.");
  Str elapsed;
  FormatElapsed(static_cast<double>(MonotonicTicks() - c->startTime) * CrankTickSeconds(), &elapsed);
  SolverLogf(qi, "Finished solving, %s.", elapsed.Text());
  for (CrankObject* o : c->objTracks) {
    if (o->solveMode == kModeDisabled) continue;
    const ObjRef self{o->row};
    SolverLogf(qi, "%s: %.4lf hpix", o->name.Text(), c->phase->GetRMSError(&self));
    LogFarOffTrackers(c, o);
  }
}

StagedSolve::Outcome StagedSolve::Run() {
  SetTitle(qi, "Checking constraints");
  MakeTripodTrackersFar();
  if (!c->CheckObjects()) {
    *c->abortFlag = 1;
    return kChecksFailed;
  }
  LoadExistingPaths();
  SpreadIndependence();
  PlanStages();
  SplitScratchCameras();
  if (!OrderByLinks()) {
    // Without an order no stage can run: that is a failure, not a solve.
    SolverLogf(qi, "*** There's a loop in the Indirectly objects, must stop.");
    *c->abortFlag = 1;
    return kUnordered;
  }
  // Done after the ordering, so that each new stage sits directly before the one it prepares.
  InsertPrestages();

  for (int i = 0; i < c->stages.Count(); ++i) {
    SolveStage* s = c->stages[i];
    if (c->stages.Count() > 1) {
      Str names;
      for (const CrankObject* o : s->obj) names.AppendMany(" ", o->name.Text());
      if (s->refining) names.Append("--- cameras being refined");
      SolverLogf(qi, "Performing stage %d: %s", i + 1, names.Text());
    }
    const bool ok = RunStage(s);
    // Runs for a failed stage too, since the write-back below needs the real modes.
    RestoreModes();
    stageFailed |= !ok;
    const bool more = i + 1 < c->stages.Count();
    if (Stop() && more) SolverLogf(qi, "*** Won't process any additional stages.");
    if (!ok || Stop()) break;
  }

  if (*c->abortFlag == 2) SolverLogf(qi, "*** Solving has been stopped early per your request.");
  SetTitle(qi, "Reloading scene with solution.");
  // Reached after a failed or stopped stage as well, so what was solved up to then is still
  // written back.
  c->phase->ResetSolution(2);
  c->ConvertFarAndZWT();
  c->PostSolve();
  ReportSolve(c, c->phase);
  Finish();
  return kRan;
}

}  // namespace

// Returns 1 for a full solve and 0 otherwise. startTime is set before anything else because Finish
// measures the elapsed time from it.
int Crank::Solve() {
  startTime = MonotonicTicks();
  QilI* qi = QilOf(Scene());
  StagedSolve::Outcome outcome;
  bool stageFailed;
  {
    // The inner scope destroys the plan before the dialog is tidied; the two results are copied
    // out first.
    StagedSolve run(this);
    outcome = run.Run();
    stageFailed = run.stageFailed;
  }
  // Failed checks and links that cannot be ordered leave the stop flag at 1
  // for the caller; the unordered case still tidies the dialog.
  if (outcome == StagedSolve::kChecksFailed) return 0;
  SolverLogFlush(qi);
  ShowSolveProgress(qi, 0);
  if (outcome == StagedSolve::kUnordered) return 0;
  // A stage that failed without raising the stop flag (a seeding that could
  // not start the object) still leaves the scene unsolved, and so does a
  // solve whose objects were all left out for want of usable trackers.
  bool anySolved = false, anyLeftOut = false;
  for (const CrankObject* o : objTracks) {
    anySolved = anySolved || o->solveMode != kModeDisabled;
    anyLeftOut = anyLeftOut || o->leftOut;
  }
  // A user stop (flag 2) gives 0 although its partial solution was written back. With no object
  // solved, the result is 1 if none was left out and 0 if one was.
  const int ok = *abortFlag == 0 && !stageFailed && (anySolved || !anyLeftOut);
  *abortFlag = 0;
  return ok;
}
