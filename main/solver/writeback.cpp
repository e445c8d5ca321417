// Writing a finished solve back through its phase, and the post-solve
// steps that follow it.
#include <cmath>

#include "curves/solve/flexsolver.h"
#include "phase/interface/phase.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "solver/crank.h"
#include "solver/crank_pvt.h"
#include "solver/indysolve.h"
#include "scene/lightsolve.h"
#include "solver/autoplace.h"
#include "solver/posttextures.h"
#include "solver/solverlog.h"

namespace {

// Carries solver results into the phase and runs the optional steps that follow. ConvertFarAndZWT
// stores the objects and writes the lens of each camera that took part. PostSolve then runs the
// steps the phase asks for, SolveExtras among them, testing the abort flag between them, and
// finally selects trackers. That selection reads the far, ZWT and unsolved lists, which
// ConvertFarAndZWT clears at its start, so the write-back has to come first.
constexpr double kQuarterTurnHalf = 0.78539816339744830962;  // 45 degrees

void SetTitle(QilI* qi, const char* title) {
  if (qi->solverDialog) SetWindowText(qi->solverDialog, title);
}

// focal times zoom is the cotangent of the half angle: a product of 1 gives 2·atan(1), or 90
// degrees.
double FovOf(const CrankCamera* cam, int j) { return 2 * std::atan(1 / (cam->focal * cam->zoom[j])); }

bool IsTripod(const CrankObject* o) {
  return o->mode == kModeTripod || o->mode == kModeRefineTripod;
}

// The anamorphic distance has its own calls on the phase while other parameters go by their id;
// the two lambdas hide that difference. A channel is made before its first key is set.
void WriteChannel(Phase* ph, const ObjRef* obj, const CrankCamera* cam, const LensChannel* c) {
  auto make = [&] {
    if (c->param == kParamAnamorphic)
      ph->MakeAnamorphicDistanceChannel(obj);
    else
      ph->MakeAdvLensParamChannel(c->param, obj);
  };
  auto key = [&](int f, double v) {
    if (c->param == kParamAnamorphic)
      ph->SetAnamorphicDistanceKey(obj, f, v);
    else
      ph->SetAdvLensParamKey(c->param, obj, f, v);
  };
  // One-value and keyed channels write just their stored keys, a per-frame one a key on each frame
  // with a valid lens. Other kinds create no channel at all.
  if (c->kind == ALPMODE_ONE || c->kind == ALPMODE_KEYS) {
    make();
    for (int i = 0; i < c->keyCount; ++i) key(c->keys[i].frame, c->keys[i].value);
  } else if (c->kind == ALPMODE_PERFRAME) {
    make();
    for (int j = 0; j < cam->nframe; ++j)
      if (cam->lensValid[j]) key(cam->frames[j], c->ValueAt(j));
  }
}

void WriteLens(Crank* crank, CrankCamera* cam) {
  Phase* ph = crank->phase;
  QilScene* db = crank->Scene();
  const ObjRef obj{cam->objRow};
  const CrankCamera::LensBlock& L = cam->lens;
  // The two lens forms exclude each other: model 1 writes its coefficients, each only if it was
  // solved for, and other models write channels.
  if (cam->lensModel == 1) {
    if (cam->solveTerm[0]) ph->SetQuadratic(&obj, L.quad);
    if (cam->solveTerm[1]) ph->SetCubic(&obj, L.cubic);
    if (cam->solveTerm[2]) ph->SetQuartic(&obj, L.quartic);
    if (cam->solveTerm[3]) ph->SetLensCenter(&obj, L.centerX, L.centerY);
    if (cam->solveTerm[4])
      ph->SetEccentricity(&obj, std::copysign(std::sqrt(std::fabs(L.eccen)), L.eccen));
    if (cam->solveTerm[5]) ph->SetZoomSquashSlope(&obj, L.squashSlope);
    // The squash focal length is turned into a full field of view in radians, as FovOf does.
    if (cam->solveTerm[6]) ph->SetZoomSquashFOV(&obj, 2 * std::atan(1 / L.squashFocal));
  } else {
    for (const LensChannel* c : cam->advChans) WriteChannel(ph, &obj, cam, c);
    if (cam->anamDist) WriteChannel(ph, &obj, cam, cam->anamDist);
  }
  if (cam->rollOn) ph->SetSolvedRolling(&obj, cam->rollShutter);

  const int n = cam->nframe;
  // These modes have a single field of view, so one solved key stands for the whole shot.
  if (cam->lensMode == 1 || cam->lensMode == 3) {
    int count = SafeInt(db, A_SHOT, cam->shotRow, ShotF::FrameCount);
    const int interlace = SafeInt(db, A_SHOT, cam->shotRow, ShotF::Interlace);
    // Interlaced shots are counted in fields here: 100 frames give 200 keys.
    if (interlace == 1 || interlace == 2) count *= 2;
    const int last = n > 0 ? cam->frames[n - 1] : 0;
    const int end = std::max(last, count);
    // The 45-degree filler goes in first, as it would otherwise overwrite the solved key set
    // below.
    for (int f = 0; f < end; ++f) ph->SetSolvedFOVKey(&obj, f, 0, kQuarterTurnHalf);
    for (int j = 0; j < n; ++j) {
      if (!cam->lensValid[j]) continue;
      // The first frame with a valid lens supplies the value, and the loop stops there.
      ph->SetSolvedFOVKey(&obj, cam->frames[j], 2, FovOf(cam, j));
      break;
    }
    ph->InterpolateFOV(&obj);
  } else if (cam->lensMode == 2) {
    // With a field of view per frame, frames without a valid lens get the 45-degree filler, marked
    // 0 instead of 2, before the interpolation runs.
    for (int j = 0; j < n; ++j) {
      if (cam->lensValid[j])
        ph->SetSolvedFOVKey(&obj, cam->frames[j], 2, FovOf(cam, j));
      else
        ph->SetSolvedFOVKey(&obj, cam->frames[j], 0, kQuarterTurnHalf);
    }
    ph->InterpolateFOV(&obj);
    // Filtering comes after the interpolation so that it works on the completed curve.
    if (ph->WantsSolveStep(7, 0)) ph->FilterFOV(&obj, -1, -1);
  }

  // Stereo parameters belong to the shot, so only the left eye writes them, and only the axes
  // whose state is 2.
  if (cam->stereo == CRSTEREO_LEFT && cam->camTrk && cam->camTrk->stereoActive)
    for (int axis = 0; axis < 6; ++axis)
      if (cam->stState[axis] == 2)
        ph->SetShotStereoParamKey(axis, cam->shotRow, cam->stereoVal[axis]);
}

}  // namespace

void Crank::ConvertFarAndZWT() {
  farList.Clear();
  zwtList.Clear();
  unsolvedList.Clear();
  // Two passes store the objects that do not move first and the moving ones second, whatever their
  // order in the list.
  for (int pass = 0; pass < 2; ++pass)
    for (CrankObject* o : objTracks)
      if (!o->ignore && o->IsMoving() == (pass == 1)) StoreObject(o->row);
  QilI* qi = QilOf(Scene());
  if (farList.Count())
    SolverLogf(qi, "**** Changed %d trackers to 'far' with reduced weight. ****", farList.Count());
  if (zwtList.Count()) SolverLogf(qi, "**** Made %d trackers ZWT. ****", zwtList.Count());

  // A camera none of whose objects took part was not solved: writing its
  // lens back would replace what the scene holds with the set-up values.
  for (CrankCamera* cam : lensTracks) {
    bool solved = false;
    for (const CrankObject* o : cam->objs) solved = solved || !o->ignore;
    if (solved) WriteLens(this, cam);
  }

  // A left camera solved for rotation only has its partner eye derived over its whole frame range,
  // once the objects and lenses above are written.
  for (CrankObject* o : objTracks) {
    const CrankCamera* cam = o->lensTrack;
    if (o->ignore || o->IsMoving() || o->stereo != CRSTEREO_LEFT || !o->rotOnly || o->nframe == 0)
      continue;
    // Dominance 0 becomes side 1, dominance 1 becomes -1, and other values become 0.
    const int side = cam->dominance == 0 ? 1 : cam->dominance == 1 ? -1 : 0;
    phase->DeriveStereoPartner(cam->shotRow, o->frames[0], o->frames[o->nframe - 1], side, 2, 1);
  }
}

int Crank::SolveExtras() {
  QilI* qi = QilOf(Scene());
  QilScene* db = Scene();
  if (phase->WantsSolveStep(3, 0)) {
    const int lights = SafeCount(db, A_LIGHT);
    // Counting first keeps the title and the log quiet when no light is locked.
    int locked = 0;
    for (int i = 0; i < lights; ++i) locked += SafeInt(db, A_LIGHT, i, LightF::TimeMode) == 2;
    if (locked) {
      SetTitle(qi, "Solving locked lights.");
      SolverLogf(qi, "Updating %d locked lights.", locked);
      for (int i = 0; i < lights; ++i) {
        Vector v;
        // A light whose solve fails is skipped and keeps its stored position.
        if (SafeInt(db, A_LIGHT, i, LightF::TimeMode) != 2 || !SolveLightPosition(qi, i, -1, &v))
          continue;
        db->Set(DT_VECTOR, &v, sizeof v, A_LIGHT, i, LightF::FixedPos);
      }
    }
  }
  if (phase->WantsSolveStep(4, 0)) {
    const int flexes = SafeCount(db, A_FLEX);
    if (flexes) {
      SetTitle(qi, "Solving flexes.");
      SolverLogf(qi, "Solving %d flexes.", flexes);
      SolveFlexes(qi, -1);
      // Only abort value 2 cuts this report short; the errors are read after SolveFlexes has run.
      for (int i = 0; i < flexes && *abortFlag != 2; ++i) {
        Str name;
        db->GetString(&name, A_FLEX, i, 0);
        SolverLogf(qi, "%s: RMS error of %.3lf hpix\n", name.Text(), SafeDouble(db, A_FLEX, i, 13));
      }
    }
  }
  if (phase->WantsSolveStep(5, 0)) {
    SetTitle(qi, "Recomputing textures.");
    SolverLogf(qi, "Recomputing textures...");
    // Flushed so that the message is out before the recomputation starts.
    SolverLogFlush(qi);
    SolverLogf(qi, RecomputeTextures(this) ? "Texture recomputation completed."
                                           : "Texture recomputation cancelled.");
  }
  return 1;
}

// The abort flag is read again before each step, so an abort raised during one skips the following
// ones but still reaches the selection at the end.
void Crank::PostSolve() {
  QilI* qi = QilOf(Scene());
  QilScene* db = Scene();
  if (*abortFlag == 0 && phase->WantsSolveStep(6, 0)) {
    for (CrankObject* o : objTracks) {
      // Automatic coordinates are assigned only to cameras that took part and are neither tripods
      // nor right eyes.
      if (o->ignore || o->IsMoving() || IsTripod(o) || o->stereo == CRSTEREO_RIGHT) continue;
      SolverLogf(qi, "%s: auto-assigning a coordinate system.", o->name.Text());
      AutoCoordSys acs;
      acs.phase = phase;
      ObjRef obj{o->row};
      AssignAutomaticCoords(acs, obj, nullptr, 0);
    }
  }
  if (*abortFlag == 0 && phase->WantsSolveStep(1, 0)) {
    Tab<int> rows;
    const int trackers = SafeCount(db, A_TRACKER);
    for (int r = 0; r < trackers; ++r)
      if (phase->IsZWT(&r)) rows.Add(r);
    if (rows.Count()) {
      SetTitle(qi, "Solving zero-weighted trackers.");
      double sum = 0;
      for (int r : rows) {
        phase->UpdateZWT(&r);
        const int obj = db->GetInt(A_TRACKER, r, TrkF::Owner);
        // The owner row is checked against the object list before indexing; a tracker without a
        // listed owner gets width 0.
        const int width = obj >= 0 && obj < objTracks.Count() ? objTracks[obj]->lensTrack->imgWidth : 0;
        // The factor turns an error on an image 2 units wide into pixels: 0.001 at width 1920
        // gives 0.96.
        const double e = phase->GetTrackerError(&r) * 0.5 * width;
        sum += e * e;
      }
      // The canary error is the RMS over the trackers, in hpix.
      SolverLogf(qi, "Updated %d zero-weighted trackers, canary error %.3lf hpix.", rows.Count(),
                 std::sqrt(sum / rows.Count()));
    }
  }
  if (*abortFlag == 0 && phase->WantsSolveStep(2, 0)) {
    int mocap = 0;
    // The || adds 1 per object, even when both of its modes match.
    for (const CrankObject* o : objTracks) mocap += o->mode == kModeMocap || o->solveMode == kModeMocap;
    if (mocap) {
      SetTitle(qi, "Solving individual trackers.");
      SolverLogf(qi, "Solving %d objects with individual trackers\n", mocap);
      const double rms = SolveIndividualTrackers(this);
      // A negative result is not an error figure and is not logged.
      if (rms >= 0) SolverLogf(qi, "RMS error of %.3lf hpix on individual trackers\n", rms);
    }
  }
  if (*abortFlag == 0) SolveExtras();

  if (!PrefInt(kPrefSelectAfterSolve)) return;
  const int active = qi->activeObject.row;
  if (*abortFlag == 0) {
    // The lists cover all objects, so they are narrowed to the active one before anything is
    // selected.
    auto ofActive = [&](const Tab<int>& list, Tab<int>* out) {
      for (int r : list)
        if (db->GetInt(A_TRACKER, r, TrkF::Owner) == active) out->Add(r);
    };
    Tab<int> far, zwt, unsolved;
    ofActive(farList, &far);
    ofActive(zwtList, &zwt);
    ofActive(unsolvedList, &unsolved);
    // With nothing to show, the user's current selection is left as it was.
    if (!far.Count() && !zwt.Count() && !unsolved.Count()) return;
    phase->ClearSelection();
    for (const Tab<int>* l : {&far, &zwt, &unsolved})
      for (int r : *l) phase->SetSelected(&r, true);
    SolverLogf(qi, "Selected %d made-Far, %d made-ZWT, and %d unsolved trackers.", far.Count(),
               zwt.Count(), unsolved.Count());
    return;
  }
  // From here on the solve was aborted: the trackers added to the active object are selected
  // instead of the converted ones.
  if (active < 0 || active >= objTracks.Count()) return;
  const CrankObject* o = objTracks[active];
  // Added trackers sit at the end of trk from newTrkFirst on: with 40 trackers and a first of 35,
  // five are selected. An index at or past the end means none were added.
  if (o->ignore || o->newTrkFirst >= o->trk.Count()) return;
  phase->ClearSelection();
  for (int i = o->newTrkFirst; i < o->trk.Count(); ++i) phase->SetSelected(&o->trk[i]->row, true);
  SolverLogf(qi, "Selected %d recently-added trackers.", o->trk.Count() - o->newTrkFirst);
}
