// Crank::Setup and its release: the Crank is filled from the phase's view
// of the scene, camera by camera and then object by object, and everything
// it owns is freed again by Release.
#include <cmath>

#include "core/base/errorlog.h"
#include "core/parallel.h"
#include "phase/interface/phase.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "solver/crank.h"
#include "solver/crank_pvt.h"
#include "solver/hwire.h"
#include "solver/solverlog.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The focal factor for an image whose half-width is 1: 90 degrees gives 1 and 60 degrees about
// 1.732. It grows without limit as the angle nears 0, so angles from the scene pass through
// SeedFov or a default first.
double FocalOfFov(double fovRad) { return 1 / std::tan(fovRad / 2); }

// Parameter channels per advanced lens type (index = type).
constexpr int kChannelCount[13] = {0, 0, 8, 23, 7, 14, 8, 23, 14, 8, 8, 8, 8};

// Parameters that start from 1 when not known: scale-like terms.
bool StartsAtOne(int type, int p) {
  // SetupLens asks this only for a parameter without a known first key. Types not listed, such as
  // 2 and 6, start every parameter from 0.
  switch (type) {
    case 3:
    case 7:
      return p == 20 || p == 21;
    case 4:
      return p == 3 || p == 4;
    case 5:
    case 8:
      return p == 11 || p == 12;
    case 9:
    case 10:
    case 11:
    case 12:
      return p == 4 || p == 5;
    default:
      return false;
  }
}

// For these types SetupLens adds one more channel, held in anamDist and not in advChans, so code
// that visits all channels must handle it separately.
bool HasAnamorphicDistance(int type) { return type == 3 || type == 5 || type == 7 || type == 8; }


int ShotImageSize(QilScene* db, int shot, int* height) {
  ShotImages* images = QilOf(db)->GetShotImages(shot);
  // A shot without images still needs a size to work with, so full HD is assumed.
  if (!images) {
    *height = 1080;
    return 1920;
  }
  *height = images->GetHeight();
  return images->GetWidth();
}

// The caller owns the channel and must call its Free before deleting it, as CrankCamera::Free
// does.
LensChannel* NewChannel(Phase* ph, CrankCamera* cam, int param, int kind) {
  LensChannel* c = new LensChannel;
  c->Init(ph, cam, param, kind);
  return c;
}

// Only channels solved per frame get an index and a column. Numbers are given in the order of the
// calls: the advanced channels, then anamorphic distance, then the driver. The type is checked
// here so that callers can pass every channel.
void ListSolved(CrankCamera* cam, LensChannel* c, int listedAs) {
  if (c->kind != ALPMODE_PERFRAME) return;
  c->solvedIndex = cam->solvedCount++;
  c->pfCol = cam->nPfLens++;
  cam->solvedChans.Add(listedAs);
}

// False (with a solver message) for a lens type this program cannot set up:
// the type comes from the scene file.
bool SetupLens(Crank* crank, Phase* ph, CrankCamera* cam) {
  const ObjRef obj{cam->objRow};
  cam->lensModel = ph->GetAdvLensType(&obj);
  cam->calcBits = cam->isVR ? 0 : ph->GetCalcBits(&obj);
  const int type = cam->lensModel;
  // The type indexes kChannelCount, which has entries up to 12, so this check must come before any
  // channel is made.
  if (type < 1 || type > 12) {
    Str name;
    ph->scene->GetString(&name, A_OBJ, cam->objRow, ObjF::Name);
    SolverLogf(QilOf(ph->scene),
               "%s: *** The scene gives lens type %d, which this program does not know; "
               "choose a lens type in the lens settings before solving.",
               name.Text(), type);
    return false;
  }
  CrankCamera::LensBlock& L = cam->lens;
  L.squashFocal = FocalOfFov(kPi / 3);
  L.squashSlope = 1;
  if (type == 1) {
    L.quad = ph->GetQuadratic(&obj);
    L.cubic = ph->GetCubic(&obj);
    L.quartic = ph->GetQuartic(&obj);
    const Point c = ph->GetLensCenter(&obj);
    L.centerX = c.x;
    L.centerY = c.y;
    const double e = ph->GetEccentricity(&obj);
    // Squares the size but keeps the sign: -0.5 becomes -0.25.
    L.eccen = e * std::fabs(e);
    L.squashFocal = FocalOfFov(ph->GetZoomSquashFOV(&obj));
    L.squashSlope = ph->GetZoomSquashSlope(&obj);
    // The low seven bits choose which lens terms are solved. Bit 7 belongs to the rolling shutter
    // and is read in BuildCamera.
    for (int k = 0; k < 7; ++k) cam->solveTerm[k] = (cam->calcBits >> k) & 1;
  } else {
    int driven = 0;
    for (int i = 0; i < kChannelCount[type]; ++i) {
      LensChannel* c = NewChannel(ph, cam, i, ph->GetAdvLensParamMode(i, &obj));
      cam->advChans.Add(c);
      driven += c->kind == ALPMODE_DRIVEN;
      ListSolved(cam, c, i);
      // Starting value of the parameter: the first key if it is known and has one, otherwise 1 for
      // scale-like terms and 0 for the rest.
      L.adv[i] = (c->kind == ALPMODE_KNOWN && c->keyCount > 0) ? c->keys[0].value
                 : StartsAtOne(type, i)                        ? 1
                                                               : 0;
      if (c->keyCount > 1 || c->frameTab || c->perFrame) cam->anyAnimated = 1;
    }
    if (HasAnamorphicDistance(type)) {
      LensChannel* a = NewChannel(ph, cam, kParamAnamorphic, ph->GetAnamorphicDistanceMode(&obj));
      // A distance known to be constantly 0 has no effect, so the channel is discarded and
      // anamDist stays null, which the other code tests for.
      if (a->kind == ALPMODE_KNOWN && a->keyCount == 1 && a->keys[0].value == 0) {
        a->Free();
        delete a;
      } else {
        cam->anamDist = a;
        driven += a->kind == ALPMODE_DRIVEN;
        ListSolved(cam, a, kParamAnamorphic);
      }
    }
    // One driver channel serves all driven channels, so it is made only once they have been
    // counted, and only if there is one.
    if (driven > 0) {
      cam->driver = NewChannel(ph, cam, kParamDriver, ALPMODE_KEYS);
      // A driven driver would have no source for its own values, since nothing assigns it a
      // driver.
      QM_ASSERT(cam->driver->kind != ALPMODE_DRIVEN);
      ListSolved(cam, cam->driver, kParamDriver);
      // These are borrowed pointers; the camera's driver field is the owner and frees the channel
      // once.
      for (LensChannel* c : cam->advChans)
        if (c->kind == ALPMODE_DRIVEN) c->driver = cam->driver;
      if (cam->anamDist && cam->anamDist->kind == ALPMODE_DRIVEN)
        cam->anamDist->driver = cam->driver;
      cam->driver->drivenCount = driven;
    }
  }
  crank->lensTracks.Count();  // (no crank-wide lens state)
  return true;
}

// The seed FOV at frame f when the scene has a usable one: an entry that is
// set, with an angle strictly between 0 and 180 degrees (a 0 would make an
// infinite focal factor).
bool SeedFov(Phase* ph, const ObjRef& obj, int f, double* fov) {
  *fov = 0;
  return ph->GetSeedFOVKey(&obj, f, fov) != 0 && *fov > 0 && *fov < kPi;
}

void SetupFov(Phase* ph, CrankCamera* cam) {
  const ObjRef obj{cam->objRow};
  const int n = cam->nframe;
  // Every frame starts with a finite focal factor, so a frame without a seed holds 1, not 0.
  for (int j = 0; j < n; ++j) cam->zoom[j] = cam->zoomSaved[j] = 1;
  if (cam->lensMode == 0) {
    for (int j = 0; j < n; ++j) {
      double fov = 0;
      // In this mode the field of view is known, so a frame without a usable seed stays invalid
      // and its lens channels are not activated.
      if (!SeedFov(ph, obj, cam->frames[j], &fov)) continue;
      cam->zoom[j] = FocalOfFov(fov);
      cam->lensValid[j] = 1;
      ++cam->nLensValid;
      // Needs the channels that SetupLens created, so BuildCamera runs that function first.
      ActivateLensAt(cam, j);
    }
  } else if (cam->lensMode == 3 && n > 0) {
    double fov = 0;
    // One starting value serves the whole shot here. Without a usable seed it is 45 degrees, a
    // focal factor of about 2.414.
    if (!SeedFov(ph, obj, cam->frames[0], &fov)) fov = kPi / 4;
    cam->seedFocal = FocalOfFov(fov);
  } else if (cam->lensMode == 2 && (ph->GetSoftAnyLock(&obj) & 0x40)) {
    cam->fovLock = CrankAlloc<double>(n);
    cam->fovLockWt = CrankAlloc<double>(n);
    double* wt = CrankAlloc<double>(n);
    ph->SampleChannel(wt, cam->frames, n, 1, A_OBJ, cam->objRow, ObjF::SoftWeightFirst + 6);
    for (int j = 0; j < n; ++j) {
      if (!(ph->GetSoftLockBits(&obj, cam->frames[j]) & 0x40)) continue;
      double fov = 0;
      // The weight is copied only once a target is known. Any frame without the lock flag or
      // without a seed keeps 0 in both arrays.
      if (!SeedFov(ph, obj, cam->frames[j], &fov)) continue;  // nothing to lock to
      cam->fovLock[j] = FocalOfFov(fov);
      cam->fovLockWt[j] = wt[j];
    }
    std::free(wt);
  }
}

CrankCamera* BuildCamera(Crank* crank, Phase* ph, int row, int camNum, bool* ok) {
  QilScene* db = ph->scene;
  const ObjRef obj{row};
  CrankCamera* cam = new CrankCamera;
  cam->crank = crank;
  cam->camNum = camNum;
  cam->objRow = row;
  cam->shotRow = db->GetInt(A_OBJ, row, ObjF::Shot);
  const int shot = cam->shotRow;
  cam->lensMode = cam->savedLensMode = ph->GetLensMode(&obj);
  cam->survey = SafeInt(db, A_SHOT, shot, ShotF::IsSurvey);
  cam->isVR = SafeInt(db, A_SHOT, shot, ShotF::VrMode) & 1;
  // A VR shot is handled with a known field of view, whatever lens mode the scene holds.
  if (cam->isVR) cam->lensMode = cam->savedLensMode = 0;

  cam->frameStep = SafeInt(db, A_SHOT, shot, ShotF::Decimate);
  // A step below 1 would keep the frame loop below from moving forward.
  if (cam->frameStep < 1) cam->frameStep = 1;
  const int start = ph->GetShotStart(shot), stop = ph->GetShotStop(shot);
  // Solve frame j stands for shot frame frames[j], and the per-frame arrays are indexed by j.
  // Start 10, stop 20, step 5 with frame 15 flagged gives the list 10, 20 and nframe 2.
  Tab<int> frames;
  for (int f = start; f <= stop; f += cam->frameStep)
    if (ph->GetShotFrameByte(shot, f) == 0) frames.Add(f);
  const int n = cam->nframe = frames.Count();
  cam->frames = CrankAlloc<int>(n);
  if (n) std::memcpy(cam->frames, frames.Items(), sizeof(int) * n);
  cam->zoom = CrankAlloc<double>(n);
  cam->zoomSaved = CrankAlloc<double>(n);
  cam->lensValid = CrankAlloc<uint8_t>(n);

  cam->aspect = SafeDouble(db, A_SHOT, shot, ShotF::ImageAspect);
  cam->squeeze = SafeDouble(db, A_SHOT, shot, ShotF::Squeeze);
  cam->imgWidth = ShotImageSize(db, shot, &cam->imgHeight);

  *ok = SetupLens(crank, ph, cam);
  // The unfinished camera is returned all the same, so that the caller can list it and Release can
  // free it.
  if (!*ok) return cam;
  if (ph->GetEnableRolling(shot)) {
    cam->rollShutter = ph->GetRollingShutter(shot);
    cam->rollOn = 0;
  } else {
    // Without a set shutter value the last solved one is used, either as the start of a new solve
    // or, when bit 7 is clear, as a known value that MakeTracker corrects for.
    cam->rollShutter = ph->GetSolvedRolling(&obj);
    cam->rollOn = (cam->calcBits >> 7) & 1;
  }
  cam->rollSaved = cam->rollShutter;
  SetupFov(ph, cam);
  return cam;
}

// The stereo block of a left camera: axis modes, their per-frame values and
// weights, and the hold segments of the flagged frames.
void SetupStereoBlock(Crank* crank, Phase* ph, CrankCamera* cam) {
  const int shot = cam->shotRow, n = cam->nframe;
  const ObjRef obj{cam->objRow};
  cam->dominance = ph->GetDominance(shot);
  cam->identiWeight = DecibelWeight(ph->GetIdentiFOVWeight(&obj));
  bool anyHold = false;
  for (int k = 0; k < 6; ++k) {
    const int m = cam->stState[k] = ph->GetStereoAxisMode(k, shot);
    // Modes 1 and 3 hold an axis to given values and need them sampled. Every mode but 0 also
    // needs weights, while mode 0 leaves both arrays null.
    if (m == 1 || m == 3) {
      cam->stAxisVal[k] = CrankAlloc<double>(n);
      ph->SampleChannel(cam->stAxisVal[k], cam->frames, n, 0, A_SHOT, shot,
                        ShotF::StereoChanFirst + k);
    }
    if (m != 0) {
      cam->stAxisWt[k] = CrankAlloc<double>(n);
      ph->SampleChannel(cam->stAxisWt[k], cam->frames, n, 1, A_SHOT, shot,
                        ShotF::StereoWeightFirst + k);
      cam->stereoChans = 1;
    }
    anyHold |= m == 3;
  }
  if (cam->identiWeight != 0) cam->stereoChans = 1;
  // Frame flags matter only to axes in mode 3, so stereoLockFrm and the two span lists exist only
  // when there is one.
  if (anyHold) {
    cam->stereoLockFrm = CrankAlloc<uint16_t>(n);
    for (int j = 0; j < n; ++j) {
      cam->stereoLockFrm[j] = static_cast<uint16_t>(ph->GetShotFrameInt(shot, cam->frames[j]));
      cam->stFlagsOr |= cam->stereoLockFrm[j];
    }
    cam->distSpanOf = cam->MakeFlagSpans(0x40, &cam->distHold);
    cam->vergSpanOf = cam->MakeFlagSpans(0x80, &cam->vergHold);
  }
  double maxDist = 0;
  if (cam->stAxisVal[0])
    for (int j = 0; j < n; ++j)
      if (cam->stState[0] == 1 || (cam->stereoLockFrm && (cam->stereoLockFrm[j] & 1)))
        maxDist = std::fmax(maxDist, cam->stAxisVal[0][j]);
  // The largest distance asked for on frames where it applies: all of them in mode 1, those with
  // flag bit 1 in mode 3. A 0 is replaced by 1, so maxDist is not zero for its users.
  cam->maxDist = maxDist == 0 ? 1 : maxDist;
  for (CrankObject* o : cam->objs)
    if (o->stereo == CRSTEREO_LEFT) {
      // The list is flat, two entries to a pair: the left object's row, then its partner's.
      cam->stereoObjs.Add(o->row);
      cam->stereoObjs.Add(o->stereoPartner);
    }
  (void)crank;
}

// Runs after every object's Init, because an opposite may belong to an object that is set up later
// than this one.
void LinkTrackers(Crank* crank, Phase* ph) {
  for (CrankObject* o : crank->objTracks)
    for (CrankTracker* t : o->trk) {
      const int opp = ph->GetOpposite(&t->row);
      if (opp < 0 || opp == t->row) {
        t->linkObj = -1;
        continue;
      }
      // The link is null when the opposite was not loaded, for example because its object is
      // ignored. linkObj still names the owner, so LinkTarget can follow the tie.
      t->link = opp < crank->trackers.Count() ? crank->trackers[opp] : nullptr;
      t->linkObj = ph->scene->GetInt(A_TRACKER, opp, TrkF::Owner);
      // Two trackers on the same object are related by a distance. A tie to another object is
      // instead counted on the tracker at the far end.
      if (t->linkObj == o->row)
        t->linkDist = ph->GetTrackerDist(&t->row);
      else if (t->link)
        ++t->link->linkCount;
    }
}

void Balance(Crank* crank) {
  double s1 = 0, s2 = 0;  // run on over the cameras, not restarted
  for (CrankCamera* cam : crank->lensTracks) {
    for (CrankObject* o : cam->objs) {
      const int n = o->nframe;
      // Weight per frame times the mean number of observations per frame. With weight 1, 100
      // frames and 800 observations this is 0.01 · 8 = 0.08.
      o->balanceWeight = (o->ignore || n == 0) ? 0 : (o->objWeight / n) * (double(o->obsCount) / n);
      if (o->ignore || !o->counted || n == 0) continue;
      s1 += o->objWeight * o->obsCount / n;
      s2 += n * o->objWeight;
    }
    // Continuing that example, the sums are 8 and 100, a ratio of 0.08. An object with weight 1,
    // 50 frames and 100 observations on the next camera adds 2 and 50, so that camera gets 10 /
    // 150, about 0.067.
    cam->balanceRatio = s2 != 0 ? s1 / s2 : 0;
  }
}

// Without pool threads the buffer is null, which CrankFree accepts.
uint8_t* ThreadBuffer(int threads, int bytes) {
  return threads > 0 ? CrankAlloc<uint8_t>(static_cast<size_t>(threads) * bytes) : nullptr;
}

// The row references a solve follows come from the scene file: a host that
// is no camera, a shot, tracker, opposite or owner row outside its table
// refuses the solve with a message naming the object, instead of failing
// inside.
bool RowsAreSound(QilScene* db) {
  const int nobj = SafeCount(db, A_OBJ), nshot = SafeCount(db, A_SHOT);
  const int ntrk = SafeCount(db, A_TRACKER);
  auto in = [](int v, int n) { return v >= 0 && v < n; };
  for (int r = 0; r < nobj; ++r) {
    const char* what = nullptr;
    int bad = 0;
    const int host = db->GetInt(A_OBJ, r, ObjF::Host);
    const int shot = db->GetInt(A_OBJ, r, ObjF::Shot);
    // The range is tested first, so the host's own row is read only when it exists. A valid host
    // is a camera, which is an object hosted by itself.
    if (!in(host, nobj) || db->GetInt(A_OBJ, host, ObjF::Host) != host) {
      what = "camera", bad = host;
    } else if (!in(shot, nshot)) {
      what = "shot", bad = shot;
    }
    const int count = SafeCount(db, A_OBJ, r, ObjF::Trackers);
    for (int i = 0; i < count && !what; ++i) {
      const int t = db->GetInt(A_OBJ, r, ObjF::Trackers, i);
      // -1 is an empty slot, which Init skips as well; any other row outside the table counts as
      // damage.
      if (t == -1) continue;
      if (!in(t, ntrk)) {
        what = "tracker", bad = t;
        break;
      }
      const int opp = SafeInt(db, A_TRACKER, t, TrkF::Opposite);
      if (opp != -1 && !in(opp, ntrk)) {
        what = "opposite tracker", bad = opp;
      } else if (opp != -1 && !in(db->GetInt(A_TRACKER, opp, TrkF::Owner), nobj)) {
        what = "owner of an opposite tracker", bad = db->GetInt(A_TRACKER, opp, TrkF::Owner);
      }
    }
    if (!what) continue;
    Str name;
    db->GetString(&name, A_OBJ, r, ObjF::Name);
    SolverLogf(QilOf(db),
               "%s: *** The scene names %s %d, which does not exist; the scene file is "
               "damaged and cannot be solved as it is.",
               name.Text(), what, bad);
    return false;
  }
  return true;
}

}  // namespace

// Fills 63 steps in rising order, 1, 2 and 5 times each power of ten from 1e-10 to 5e10. The array
// passed in must have room for all of them.
void BuildStepLadder(double* ladder) {
  static const double mant[3] = {1, 2, 5};
  int i = 0;
  for (int e = -10; e <= 10; ++e)
    for (double m : mant) {
      // 10^e is exact for e >= 0, and one division rounds once for e < 0.
      double v = e >= 0 ? m * std::pow(10.0, e) : m / std::pow(10.0, -e);
      // The steps from 1 upward are whole numbers, so rounding removes any small error that pow
      // may leave. The smaller steps lie below the lower bound and are not touched.
      if (v > 0.99 && v < 1.01e12) v = std::round(v);
      ladder[i++] = v;
    }
}

void Crank::Setup(Phase* ph, int* stop) {
  InstallHardwiredHooks();
  try {
    CrankTickSeconds();
    // Lets one Crank be set up again: everything from an earlier solve is freed before new
    // pointers are stored.
    Release();
    threadCount = PoolThreadCount > 0 ? PoolThreadCount : 0;
    threadBuf32 = ThreadBuffer(threadCount, 32);
    phase = ph;
    abortFlag = stop;
    setupFailed = 0;
    QilScene* db = ph->scene;

    BuildStepLadder(stepLadder);
    constrain = seedConstrain = ph->GetConstrain();
    maxiters = SafeInt(db, A_SCENE, ScnF::MaxIters);
    keepWorldSize = SafeInt(db, A_SCENE, ScnF::KeepWorldSize);
    stopOnIters = SafeInt(db, A_SCENE, ScnF::StopOnIters);
    stopOnHPix = SafeDouble(db, A_SCENE, ScnF::StopOnHPix);
    troubleMode = SafeInt(db, A_SCENE, ScnF::TroubleMode);
    // Comes before anything that follows a row reference, since BuildCamera and Init index tables
    // with them unchecked.
    if (!RowsAreSound(db)) return Refuse();

    const int ntrk = SafeCount(db, A_TRACKER);
    trackers.SetCount(ntrk);
    // Entries stay null for trackers that no object loads, and LinkTrackers relies on that.
    for (int i = 0; i < ntrk; ++i) trackers[i] = nullptr;

    const int nobj = SafeCount(db, A_OBJ);
    Tab<int> camOfRow;  // camera number of each row's host camera
    camOfRow.SetCount(nobj);
    for (int r = 0; r < nobj; ++r) camOfRow[r] = -1;
    for (int r = 0; r < nobj; ++r)
      if (db->GetInt(A_OBJ, r, ObjF::Host) == r) {
        bool ok = true;
        camOfRow[r] = lensTracks.Count();
        // The camera enters the list before ok is looked at, so Refuse also frees one whose lens
        // could not be set up.
        lensTracks.Add(BuildCamera(this, ph, r, camOfRow[r], &ok));
        if (!ok) return Refuse();
      }

    objTracks.SetCount(nobj);
    for (int r = 0; r < nobj; ++r) objTracks[r] = nullptr;
    for (int pass = 0; pass < 2; ++pass)
      for (int r = 0; r < nobj; ++r) {
        const int host = db->GetInt(A_OBJ, r, ObjF::Host);
        // Pass 0 takes the camera objects and pass 1 the moving ones, which may read the scale of
        // their camera's object during Init. A moving object can have a lower row than its camera,
        // so one pass in row order would not do.
        if ((host == r) != (pass == 0)) continue;
        const int cn = host >= 0 && host < nobj ? camOfRow[host] : -1;
        QM_ASSERT(cn >= 0);
        // Stored before Init runs, so that Release still finds the object if Init throws.
        objTracks[r] = new CrankObject;
        objTracks[r]->Init(ph, r, r, lensTracks[cn]);
      }
    // Filled after both passes to keep each camera's objects in row order. Balance and
    // SetupStereoBlock read these lists.
    for (CrankObject* o : objTracks) o->lensTrack->objs.Add(o);
    Balance(this);

    for (CrankObject* o : objTracks) {
      if (o->stereo == CRSTEREO_NONE) continue;
      o->lensTrack->stereo = o->stereo;
      if (o->stereoPartner >= 0 && o->stereoPartner < nobj && objTracks[o->stereoPartner])
        o->lensTrack->partner = objTracks[o->stereoPartner]->camNum;
    }
    LinkTrackers(this, ph);
    for (CrankObject* o : objTracks) {
      // An object solved indirectly takes over the tripod state of the object it is tied to. This
      // needs the linkObj values from LinkTrackers.
      const int target = o->mode == kModeIndirectly ? LinkTarget(o->row) : -1;
      if (target >= 0) o->rotOnly = objTracks[target]->rotOnly;
    }
    for (CrankCamera* cam : lensTracks)
      if (cam->stereo == CRSTEREO_LEFT) SetupStereoBlock(this, ph, cam);

    farList.Clear();
    zwtList.Clear();
    unsolvedList.Clear();
    threadBuf200 = ThreadBuffer(threadCount, 200);
    threadBuf24 = ThreadBuffer(threadCount, 24);
    threadBuf256 = ThreadBuffer(threadCount, 256);
    debugFile = nullptr;
    PrepareWork();
  } catch (...) {
    // A half-built Crank is emptied before the exception goes on to the caller.
    Release();
    throw;
  }
}

// Returns the row of the one object that this one's trackers are tied to, -1 for no tie, -2 for
// ties to several objects, or -3 when the target is itself tied further. The answer is cached in
// linkTarget, so later changes to the links are not noticed.
int Crank::LinkTarget(int objRow) {
  CrankObject* o = objTracks[objRow];
  if (o->linkTarget != -999) return o->linkTarget;
  int target = -1;
  for (CrankTracker* t : o->trk) {
    if (t->linkObj < 0 || t->linkObj == objRow || t->linkObj >= objTracks.Count()) continue;
    if (target >= 0 && t->linkObj != target) return o->linkTarget = -2;
    target = t->linkObj;
  }
  if (target < 0) return o->linkTarget = -1;
  // Cached before following it, so two objects linking to each other end.
  o->linkTarget = target;
  // Only a target without ties of its own is accepted. If A and B are tied to each other, the
  // inner call for B finds A's cached row, not -1, so B becomes -3 and then A does too.
  if (LinkTarget(target) == -1) return target;
  return o->linkTarget = -3;
}

// The solve ends without an exception: the Crank is left empty, setupFailed tells why, and the
// abort flag stops the caller.
void Crank::Refuse() {
  Release();
  setupFailed = 1;
  if (abortFlag) *abortFlag = 1;
}

// May run on an empty, partly filled or complete Crank, and repeatedly: Setup calls it first and
// on failure, and the destructor once more. Freed pointers are nulled and lists cleared to allow
// this.
void Crank::Release() {
  FreeWork();
  CrankFree(threadBuf32);
  CrankFree(threadBuf200);
  CrankFree(threadBuf24);
  CrankFree(threadBuf256);
  for (CrankObject* o : objTracks)
    if (o) {
      o->Free();
      delete o;
    }
  objTracks.Clear();
  for (CrankCamera* c : lensTracks) {
    c->Free();
    delete c;
  }
  lensTracks.Clear();
  // Only the table goes here; the trackers themselves were deleted with the objects that own them.
  trackers.Clear();
  farList.Clear();
  zwtList.Clear();
  unsolvedList.Clear();
  for (SolveStage* s : stages) delete s;
  stages.Clear();
  if (debugFile) std::fclose(debugFile);
  debugFile = nullptr;
}

Crank::~Crank() { Release(); }

// Frees what the camera owns but not the camera. The objects in objs belong to the Crank, and
// their shared frames pointer is invalid after this call.
void CrankCamera::Free() {
  for (LensChannel* c : advChans) {
    c->Free();
    delete c;
  }
  advChans.Clear();
  for (LensChannel** c : {&anamDist, &driver})
    if (*c) {
      (*c)->Free();
      delete *c;
      *c = nullptr;
    }
  // The camera owns the spans in both lists; the distSpanOf and vergSpanOf arrays are separate
  // allocations and are freed below.
  for (Tab<FrameSpan*>* list : {&distHold, &vergHold}) {
    for (FrameSpan* s : *list) delete s;
    list->Clear();
  }
  CrankFree(frames);
  CrankFree(zoom);
  CrankFree(zoomSaved);
  CrankFree(lensValid);
  CrankFree(fovLock);
  CrankFree(fovLockWt);
  CrankFree(stereoLockFrm);
  CrankFree(distSpanOf);
  CrankFree(vergSpanOf);
  for (int k = 0; k < 6; ++k) {
    CrankFree(stAxisVal[k]);
    CrankFree(stAxisWt[k]);
  }
}
