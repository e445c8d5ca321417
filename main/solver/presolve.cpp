// Pre-solve checks: what is missing or contradictory in an object's set-up,
// told before anything is seeded. Warnings only print; a stop sets the stop
// flag to 1 and leaves the scene as it was.
#include <cstdarg>
#include <cstdio>

#include "core/base/assert.h"
#include "core/base/errorlog.h"
#include "phase/interface/phase.h"
#include "platform/dialog.h"
#include "solver/crank.h"
#include "solver/crank_pvt.h"
#include "solver/nail.h"
#include "solver/solverlog.h"

namespace {

bool IsTripodMode(int mode) { return mode == kModeTripod || mode == kModeRefineTripod; }

// A parameter beyond the end of advChans counts as known, so a camera with a short or empty
// channel table passes the channel checks in LensSettingsOk.
int ChannelKind(const CrankCamera* cam, int param) {
  return param < cam->advChans.Count() ? cam->advChans[param]->kind : ALPMODE_KNOWN;
}

}  // namespace

// Code 0 means nothing is left free; otherwise the kNail...Free bits tell what is. Axes that are
// only partly constrained are reported apart from that, through `partial`.
int Crank::NailCode(int objRow, int a, int b, uint8_t* partial) {
  NailAnalysis nail;
  nail.Build(this, objRow, a, b);
  const int code = nail.Evaluate(partial);
  DebugLog("Nail code for oi %d frms %d,%d is %d\n", objRow, a, b, code);
  return code;
}

// 1 for the dominant eye, -1 for the secondary one, 0 for an object that is neither left nor
// right. Both eyes read the left camera's dominance with the bit of value 2 masked off: 0 and 2
// make the left eye dominant, 1 and 3 the right, so for these values the two sides get opposite
// answers.
int Crank::DominantSide(int objRow) {
  const CrankObject* o = objTracks[objRow];
  if (o->stereo == CRSTEREO_LEFT) return (o->lensTrack->dominance & ~2) == 0 ? 1 : -1;
  if (o->stereo != CRSTEREO_RIGHT || o->stereoPartner < 0) return 0;
  const CrankCamera* left = objTracks[o->stereoPartner]->lensTrack;
  return (left->dominance & ~2) == 1 ? 1 : -1;
}

// Judges one side by its own trackers and mode, so CheckObject calls it once for each eye. 0 stops
// the solve; 1 lets it go on, even after a printed warning or when there is no partner.
int Crank::CheckStereoPair(int objRow) {
  CrankObject* o = objTracks[objRow];
  if (o->stereoPartner < 0) return 1;
  CrankObject* p = objTracks[o->stereoPartner];
  QilI* qi = QilOf(Scene());
  const char* name = o->name.Text();
  int farCount = 0, nearCount = 0, links = 0, fixed = 0;
  for (const CrankTracker* t : o->trk) {
    if (t->isFar)
      ++farCount;
    else
      ++nearCount;
    links += t->linkObj == p->row;
    // A tracker locked on all three axes with a valid frame counts like a crosslink, so the two
    // numbers are added up against `needed` below.
    fixed += (t->pegBits & 7) == 7 && t->validCount > 0;
  }

  // A mismatch in the two refine modes only prints; one in stereo or individual mode stops. A
  // disabled or kModeGeoHTrack side returns at once, so the tracker, dominance and crosslink
  // checks below do not apply to it.
  switch (o->mode) {
    case kModeRefine:
      if (p->mode != kModeRefine)
        SolverLogf(qi, "%s: both cameras should be in refine mode, problems likely", name);
      break;
    case kModeRefineTripod:
      if (p->mode != kModeRefineTripod)
        SolverLogf(qi, "%s: both cameras should be in refine tripod mode, problems likely", name);
      break;
    case kModeStereo:
      if (p->mode != kModeStereo) {
        SolverLogf(qi, "%s: both cameras must be in stereo mode, or none", name);
        return 0;
      }
      break;
    case kModeMocap:
      if (p->mode != kModeMocap) {
        SolverLogf(qi, "%s: both cameras must be in INDIVIDUAL mode, or none", name);
        return 0;
      }
      break;
    case kModeDisabled:
    case kModeGeoHTrack:
      return 1;
    default:
      break;
  }

  // rotOnly and all-far trackers have to go together: one near tracker among five far ones stops a
  // rotOnly camera, and six far ones stop a camera that is not. Without trackers only the rotOnly
  // camera stops.
  if (o->trk.Count() > 0) {
    if (nearCount > 0 && o->rotOnly) {
      SolverLogf(qi, "%s: Change all trackers to FAR for all-far stereo tripod mode", name);
      return 0;
    }
    if (nearCount == 0 && !o->rotOnly) {
      SolverLogf(qi, "%s: camera should be in a tripod or tripod-refine mode", name);
      return 0;
    }
  } else if (o->rotOnly) {
    SolverLogf(qi, "%s: Add FAR trackers for all-far stereo tripod mode (none present)", name);
    return 0;
  }

  const CrankObject* camObj = o->lensTrack->camTrk;
  if (o->IsMoving() && o->mode != kModeDisabled && camObj && camObj->mode == kModeDisabled &&
      o->lensTrack->lensMode != 0) {
    SolverLogf(qi, "%s: Warning--- %s is disabled and its lens mode is not Known... ", name,
               camObj->name.Text());
    SolverLogf(qi, "%s: ... This may cause the field of view to no longer match its original "
                   "camera solve.", name);
  }

  const int side = DominantSide(objRow);
  if (side == 1) {
    // Collected instead of returned at once, so that a wrong mode and leftover crosslinks are both
    // told in one run.
    int ok = 1;
    if (o->mode == kModeIndirectly) {
      SolverLogf(qi, "%s: dominant camera/object should NOT be in Indirect mode", name);
      ok = 0;
    }
    if (links > 0) {
      SolverLogf(qi, "%s: remove the crosslinks on dominant-camera trackers", name);
      ok = 0;
    }
    if (o->mode == kModeIndirectly && links > 0 && p->mode != kModeIndirectly)
      SolverLogf(qi, "%s: should you change the dominance setting?", name);
    return ok;
  }
  if (side == -1) {
    const int m = o->mode;
    if (m == kModeAutomatic || m == kModeTripod || m == kModeSeedPoints || m == kModeFromPath) {
      SolverLogf(qi, "%s: secondary camera/object should be in an Indirect mode", name);
      return 0;
    }
    // Three ties are asked of a camera that also moves, two of a rotation-only one, none in
    // individual mode. Two crosslinks and one fully locked tracker make 3 and pass; two crosslinks
    // alone pass only with rotOnly.
    const int needed = m == kModeMocap ? 0 : o->rotOnly ? 2 : 3;
    if (links + fixed < needed) {
      SolverLogf(qi, "%s: must add crosslinks to trackers on the dominant camera!", name);
      return 0;
    }
  }
  return 1;
}

namespace {

// A box owned by the solver dialog, or none in batch mode (the answer is
// then `batchAnswer`).
int AskUser(QilI* qi, const char* text, UINT type, int batchAnswer) {
  if (qi->batchJob) return batchAnswer;
  return MessageBox(qi->solverDialog, text, "Quillmere", type);
}

// Checks 5 to 8: warnings only.
void WarnUnderConstrained(Crank* c, CrankObject* o, int code, uint8_t partial) {
  QilI* qi = QilOf(c->Scene());
  const char* name = o->name.Text();
  // A rotation-only object is excused from the position warning, but not from the ones on
  // orientation and size.
  if ((code & kNailPositionFree) && !o->rotOnly)
    SolverLogf(qi, "%s: Please set up a position (origin) constraint. ", name);
  if (code & kNailOrientFree) SolverLogf(qi, "%s: Please set up an orientation constraint. ", name);
  if (code & kNailScaleFree) SolverLogf(qi, "%s: Please set up a size (scale) constraint. ", name);
  if (partial & kNailPartialTrans)
    SolverLogf(qi, "%s: *** some, but not all, of the translation axes are constrained, error "
                   "likely.", name);
  if (partial & kNailPartialRot)
    SolverLogf(qi, "%s: *** some, but not all, of the rotation axes are constrained, error "
                   "likely.", name);

  const CrankCamera* cam = o->lensTrack;
  // A lock is soft when its weight is non-zero; with weight 0 or without a weight array it is hard
  // and does not count here. The scan ends at the first soft lock, and the FOV arrays are read
  // only up to the camera's own frame count.
  bool soft = false;
  for (int j = 0; j < o->nframe && !soft; ++j) {
    if (o->lockBits)
      for (int k = 0; k < 6; ++k)
        soft = soft || ((o->lockBits[j] & (1 << k)) && o->lockWt[k] && o->lockWt[k][j] != 0);
    if (cam->fovLock && cam->fovLockWt && j < cam->nframe)
      soft = soft || (cam->fovLock[j] != 0 && cam->fovLockWt[j] != 0);
  }
  if (soft && !c->constrain) {
    SolverLogf(qi, "%s: Soft locks present, but constraints are off,", name);
    SolverLogf(qi, "%s: Soft locks will be treated as hard", name);
  }
  const ObjRef self{o->row};
  // Bit 0x40 stands for the FOV lock; CheckObject tests the six path axes of the same mask with
  // 0x3f.
  if ((c->phase->GetSoftAnyLock(&self) & 0x40) && cam->lensMode != 2)
    SolverLogf(qi, "%s: FOV/FL locks are ignored---camera does not zoom", name);
}

// Check 11: the lens settings of the object's camera.
bool LensSettingsOk(Crank* c, CrankObject* o) {
  // Returns at the first conflict, so a set-up with several lens problems shows them one run at a
  // time.
  QilI* qi = QilOf(c->Scene());
  const char* name = o->name.Text();
  const CrankCamera* cam = o->lensTrack;
  const int type = cam->lensModel;
  if (type < 1 || type > 12) AssertFailAt("0", "solveparm", 337);
  if (type >= 9 && cam->lensMode != 0) {
    SolverLogf(qi, "%s: fisheye lenses must have a KNOWN lens field of view, ie the largest field "
                   "of view desired.", name);
    return false;
  }
  if ((type == 10 || type == 12) && ChannelKind(cam, 5) != ALPMODE_KNOWN) {
    SolverLogf(qi, "%s: Set the angle factor solving mode to known, it is unused for this lens "
                   "type.", name);
    return false;
  }
  // The index of the horizontal scale depends on the lens model; -1 means this check does not
  // concern the model. Solving the scale is refused only while the field of view is not known.
  const int scaleParam = (type == 3 || type == 7) ? 20 : (type == 5 || type == 8) ? 11 : -1;
  if (scaleParam >= 0 && ChannelKind(cam, scaleParam) != ALPMODE_KNOWN && cam->lensMode != 0) {
    SolverLogf(qi, "%s: Only solve for horizontal scale after the field of view is known, they "
                   "are redundant.", name);
    return false;
  }
  // A term counts if it is being solved, as its final value is still open, or if its present value
  // already conflicts. Cubic 0.1 with eccentricity -0.2 fails though neither is solved; a solved
  // cubic with eccentricity held at 0 passes.
  if (type == 1 && (cam->solveTerm[1] || cam->lens.cubic != 0) &&
      (cam->solveTerm[4] || cam->lens.eccen < 0)) {
    SolverLogf(qi, "%s: Can't have cubic distortion with negative, or possibly negative, "
                   "eccentricity!", name);
    SolverLogf(qi, "%s: Don't calculate cubic, and clear its value.", name);
    return false;
  }
  return true;
}

}  // namespace

// Goes through the checks in order and ends at the first that stops, with 0 and the abort flag
// set. nailCode is stored before most of them, so it is updated even when a later check stops.
int Crank::CheckObject(int objRow) {
  CrankObject* o = objTracks[objRow];
  QilI* qi = QilOf(Scene());
  const char* name = o->name.Text();
  auto stop = [&] {
    *abortFlag = 1;
    return 0;
  };

  // The left eye checks both sides, so the pair's messages do not come a second time when the
  // right eye has its own turn.
  if (o->stereo == CRSTEREO_LEFT &&
      (!CheckStereoPair(objRow) ||
       (o->stereoPartner >= 0 && !CheckStereoPair(o->stereoPartner))))
    return stop();

  // The switch is forced on for the analysis alone and put back before the first return that
  // follows, so the user's setting survives whichever check stops.
  const int saved = seedConstrain;
  seedConstrain = 1;
  uint8_t partial = 0;
  const int code = NailCode(objRow, -1, -1, &partial);
  seedConstrain = saved;
  o->nailCode = code;

  Str text;
  if (code != 0 && o->mode == kModeSeedPoints) {
    text.Printf("%s is in Seed Point mode, but not fully constrained. Turn on Constrain, or add "
                "separate constraints. Hit OK to plough ahead, or CANCEL to add constraints "
                "manually.", name);
    // Batch mode answers OK and goes on; in the dialog any other answer stops.
    if (AskUser(qi, text.Text(), MB_OKCANCEL | MB_ICONQUESTION, IDOK) != IDOK) return stop();
  }
  if (code != 0 && o->mode == kModeIndirectly && !o->rotOnly) {
    text.Printf("%s is not fully constrained, but is solved Indirectly. Add more "
                "tracker-to-tracker links.", name);
    // The box only informs: the solve stops whatever the answer is.
    AskUser(qi, text.Text(), MB_OK | MB_ICONEXCLAMATION, IDOK);
    return stop();
  }

  // -2 and -3 are the results that stop; with any other value the checks go on.
  const int target = LinkTarget(objRow);
  if (target == -2) {
    SolverLogf(qi, "%s: *** All tracker target links on an object must all go to only one other "
                   "object.", name);
    return stop();
  }
  if (target == -3) {
    SolverLogf(qi, "%s: *** Tracker target links on one object must go to an object that does "
                   "not itself link to yet a third object.", name);
    return stop();
  }

  WarnUnderConstrained(this, o, code, partial);

  const ObjRef self{o->row};
  const CrankObject* camObj = o->lensTrack->camTrk;
  // Without a camera object the mode is taken as automatic, that is neither disabled nor refining,
  // so path locks on a moving object then stop the solve unless it is independent.
  const int camMode = camObj ? camObj->mode : kModeAutomatic;
  if ((phase->GetSoftAnyLock(&self) & 0x3f) && o->IsMoving() && camMode != kModeDisabled &&
      !o->independent &&
      !(o->mode == kModeRefine && (camMode == kModeRefine || camMode == kModeRefineTripod))) {
    const char* camName = camObj ? camObj->name.Text() : "";
    SolverLogf(qi, "%s: If an object has locks, its camera (%s) must have (1)", name, camName);
    SolverLogf(qi, "%s:   an existing preset or solved path, and be disabled, (2)", name);
    SolverLogf(qi, "%s:   or both must be in refine mode. (3)", name);
    return stop();
  }

  if (IsTripodMode(o->mode)) {
    // Counts trackers locked at exactly 0, 0, 0 without a target link. One is accepted, two stop:
    // seen from one fixed place, a single point cannot lie in two directions.
    int origins = 0;
    for (const CrankTracker* t : o->trk)
      origins += (t->pegBits & 7) == 7 && t->linkObj < 0 && t->lockPos[0] == 0 &&
                 t->lockPos[1] == 0 && t->lockPos[2] == 0;
    if (origins > 1) {
      SolverLogf(qi, "%s: There are %d origin locks on a tripod solve, which makes no sense.", name,
                 origins);
      SolverLogf(qi, "%s: You probably need to *remove* all of those constraints!", name);
      return stop();
    }
  }

  if (!LensSettingsOk(this, o)) return stop();
  return 1;
}

// Ends at the first object that fails, so later ones are not examined. Ignored objects are passed
// over.
int Crank::CheckObjects() {
  for (CrankObject* o : objTracks)
    if (!o->ignore && !CheckObject(o->row)) return 0;
  return 1;
}
