/*
 * Runs the solver live while the user drags a camera, object, tracker, lens or lock weight.
 * SpinalBegin checks the selection and the scene, keys the edit and sets up a Crank; SpinalDrag
 * then carries the edit into the scene and the Crank, solves or aligns briefly and writes the
 * result back. SpinalRelease finishes, in solve mode with a last solve under its own time limit,
 * while SpinalCancel just drops the solver. All share one SpinalState per scene, whose non-null
 * `crank` means a drag is live; without it the drag, release and cancel calls return 0.
 */
#include "panels/spinal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "core/base/assert.h"
#include "core/base/localefree.h"
#include "panels/spinal_pvt.h"
#include "phase/passthru.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/sceneedit.h"
#include "scene/selection.h"
#include "scene/thing.h"
#include "solver/bundlestep.h"
#include "solver/crank.h"
#include "solver/prealign.h"

SpinalState::SpinalState() = default;
SpinalState::~SpinalState() = default;

namespace {

// Bit c of a lock word belongs to channel c of the soft weights: 0 to 2 position, 3 to 5 rotation,
// 6 field of view.
constexpr int kPosBits = 0x07;
constexpr int kRotBits = 0x38;
constexpr int kFovBit = 0x40;
constexpr int kSeedPathShown = 0x20000;  // the View menu's "Show Seed Paths"
constexpr int kBusyColour = 121;         // "Spinal edit busy"

// The map is never freed, so no destructor runs at exit. References to its entries stay valid as
// scenes are added, which matters because a live Crank holds the address of a state's `stop`.
std::map<const QilI*, SpinalState>& States() {
  static auto& states = *new std::map<const QilI*, SpinalState>();
  return states;
}

// A setting that is absent reads as 0, which for the drag and release times means no solve.
double Field(QilI* s, int field) { return s->GetSafeType(A_SCENE, field) ? s->GetDouble(A_SCENE, field) : 0; }
int IntField(QilI* s, int field) { return s->GetSafeType(A_SCENE, field) ? s->GetInt(A_SCENE, field) : 0; }

// The soft-lock word of the object at the frame (0 past its end).
int LockWord(QilI* s, ObjRef o, int frame) {
  if (frame < 0 || frame >= s->GetCount(A_OBJ, o.row, ObjF::SoftLocks)) return 0;
  return s->GetInt(A_OBJ, o.row, ObjF::SoftLocks, frame);
}

struct Selection {
  ObjRef object;     // a selected camera or object
  int tracker = -1;  // a selected tracker
};

// Gives an object or a tracker, not both. Rows past the current counts are turned into "none", so
// callers may index with the result. The selection object is the caller's to delete.
Selection CurrentSelection(QilI* s) {
  Selection out;
  Thing* t = GetSelectionThing(s);
  if (!t) return out;
  const int kind = t->GetKind();
  if (kind == KIND_CAMERA || kind == KIND_OBJECT) out.object = t->GetObject();
  if (kind == KIND_TRACKER || kind == KIND_LOCK) out.tracker = t->GetTracker();
  delete t;
  if (out.object.row >= s->GetCount(A_OBJ)) out.object = ObjRef{};
  if (out.tracker >= s->GetCount(A_TRACKER)) out.tracker = -1;
  return out;
}

ObjRef ActiveCamera(QilI* s) {
  const int row = s->activeObject.row;
  if (row < 0 || row >= s->GetCount(A_OBJ)) return ObjRef{};
  return ObjRef{RootCameraRow(s, row)};
}

int LensMode(QilI* s, ObjRef cam) { return cam.Ok() ? s->GetInt(A_OBJ, cam.row, ObjF::LensMode) : 0; }
bool FixedLens(int mode) { return mode == 1 || mode == 3; }
bool RefineMode(int mode) { return mode == kModeRefine || mode == kModeRefineTripod; }
// Modes whose seeding builds a new solution: a live edit cannot start from one.
bool SeedingMode(int mode) {
  return mode == kModeAutomatic || mode == kModeTripod || mode == kModeSeedPoints || mode == kModeFromPath ||
         mode == kModeIndirectly || mode == kModeStereo;
}

// Returns 0 so that SpinalBegin can refuse and explain in one statement.
int Refuse(QilI* s, const char* message) {
  SetSpinalMessage(s, IDC_SPINAL_MSG1, message);
  return 0;
}

// Check A: the edit must reach the solve as a constraint, on one frame.
const char* CheckEditing(QilI* s) {
  if (!IntField(s, ScnF::Constrain)) return "Constrain checkbox must be on";
  if (s->wholePath) return "'Whole' mode must be off";
  if (s->viewFlags & kSeedPathShown) return "'View/Show seed path' must be off";
  return nullptr;
}

// Check B: every solved object must start from the scene's solution.
const char* CheckModes(QilI* s) {
  for (int r = 0; r < s->GetCount(A_OBJ); ++r)
    if (SeedingMode(s->GetInt(A_OBJ, r, ObjF::SolverMode))) return "Solver must be Refine or Disable";
  return nullptr;
}

// The index of frame f among the object's solve frames, -1 when absent.
int SolveFrameIndex(const CrankObject* o, int f) {
  if (!o->frames || o->nframe <= 0) return -1;
  const int* end = o->frames + o->nframe;
  // The binary search needs the frames in ascending order. With frames 0, 5, 10, frame 5 gives
  // index 1; frame 7 lands on 10, which is not equal, and gives -1.
  const int* at = std::lower_bound(o->frames, end, f);
  return at != end && *at == f ? static_cast<int>(at - o->frames) : -1;
}

// Object rows index the solver's table directly. Null is an ordinary answer: SpinalBegin syncs
// once before the Crank exists, and then only the scene is updated.
CrankObject* LiveObject(SpinalState& st, ObjRef o) {
  if (!st.crank || o.row < 0 || o.row >= st.crank->objTracks.Count()) return nullptr;
  return st.crank->objTracks[o.row];
}

// The weight keys of the channels of `bits` that are locked at the frame.
void KeyWeights(QilI* s, ObjRef o, int frame, int bits, double w) {
  const int word = LockWord(s, o, frame);
  for (int c = 0; c < 7; ++c)
    if ((bits & word & (1 << c)) && s->GetObjSoftWeight(c, o, frame) != w) s->SetObjSoftWeightKey(c, o, frame, w);
}

// A position or rotation edit: a one-frame soft lock, the pose keyed into
// the seed path, and with a live solve its lock target.
void SyncPose(QilI* s, SpinalState& st, ObjRef o, int frame, int bits, double w) {
  if (!o.Ok()) return;
  // The lock must come before the weights, since KeyWeights() skips channels that are not locked
  // at the frame.
  SpinalLockAtFrame(s, o, frame, bits, s->GetObjFrameCount(o) - 1);
  KeyWeights(s, o, frame, bits, w);
  OldTransformKey pose{};
  // The pose is read from the solved path where there is one but written to the seed path, because
  // that is where a lock takes its target.
  s->GetObjPose(o, frame, &pose, kPathSolvedElseSeed);
  pose.state = 2;
  s->SetObjPose(o, frame, &pose, kPathSeed);
  s->InterpolateObjPath(o, 1, 0);
  CrankObject* co = LiveObject(st, o);
  const int j = co ? SolveFrameIndex(co, frame) : -1;
  if (j < 0) return;
  // The live solve reads its lock targets from the seed path's keys in the
  // same form.
  HexKey key{};
  s->GetObjPathKey(o, frame, &key, kPathSeed);
  // Three values per solve frame, indexed by the frame's position in the solver's list and not by
  // its number: index 4 fills entries 12 to 14. The angles below go in as tilt, pan, roll.
  if (bits == kPosBits && co->seedPos) {
    co->seedPos[3 * j] = key.x;
    co->seedPos[3 * j + 1] = key.y;
    co->seedPos[3 * j + 2] = key.z;
  }
  if (bits == kRotBits && co->seedAng) {
    co->seedAng[3 * j] = key.tilt;
    co->seedAng[3 * j + 1] = key.pan;
    co->seedAng[3 * j + 2] = key.roll;
  }
  // Bits are added and none removed, so channels locked earlier stay locked in the solver. The
  // mask keeps the field of view bit out.
  if (co->lockBits) co->lockBits[j] |= static_cast<uint8_t>(LockWord(s, o, frame) & (kPosBits | kRotBits));
}

// The field of view lock is looked up on the object's root camera, position and rotation locks on
// the object itself.
void SyncWeight(QilI* s, SpinalState& st, ObjRef o, int frame, double w) {
  if (!o.Ok()) return;
  const ObjRef cam{RootCameraRow(s, o.row)};
  const bool fovLocked = cam.Ok() && (LockWord(s, cam, frame) & kFovBit);
  KeyWeights(s, o, frame, kPosBits | kRotBits, w);
  if (fovLocked && s->GetObjSoftWeight(6, o, frame) != w) s->SetObjSoftWeightKey(6, o, frame, w);
  CrankObject* co = LiveObject(st, o);
  // The first weight array stands for all six: if it is missing, the loop below is not reached.
  if (!co || !co->lockWt[0]) return;
  const int j = SolveFrameIndex(co, frame);
  if (j < 0) return;
  // The scene's weight is converted by DecibelWeight() before the solver gets it; the scene's own
  // keys keep the unconverted value.
  const double t = DecibelWeight(w);
  const int word = LockWord(s, o, frame);
  for (int k = 0; k < 6; ++k)
    if (word & (1 << k)) co->lockWt[k][j] = t;
  CrankCamera* lens = co->lensTrack;
  if (fovLocked && lens && lens->fovLockWt) lens->fovLockWt[j] = t;
}

// The scene already holds the edited position, so only the solver's copy needs updating. Before
// the Crank exists there is nothing to do.
void SyncTracker(QilI* s, SpinalState& st, int tracker) {
  if (!st.crank || tracker < 0 || tracker >= st.crank->trackers.Count()) return;
  CrankTracker* t = st.crank->trackers[tracker];
  if (!t) return;
  Vector p{};
  s->Get(DT_VECTOR, &p, sizeof p, A_TRACKER, tracker, TrkF::LockPos);
  t->lockPos[0] = p.x;
  t->lockPos[1] = p.y;
  t->lockPos[2] = p.z;
}

// The field of view at the frame keyed into the seed field of view.
void KeySeedFov(QilI* s, ObjRef cam, int frame, double fov) {
  s->SetObjSeedFOV(cam, frame, 2, fov);
  s->InterpolateObjFOV(cam, 1, 0);
}

double SolvedElseSeedFov(QilI* s, ObjRef cam, int frame) {
  double fov = 0;
  if (!s->GetObjSolvedFOV(cam, frame, &fov)) s->GetObjSeedFOV(cam, frame, &fov);
  return fov;
}

// The lens mode decides how much is done. Mode 0 at most keys the seed value, mode 2 also locks
// and weights the frame and updates the solver, and the others only show a message.
void SyncFov(QilI* s, SpinalState& st, int kind, int frame, double w) {
  const ObjRef cam = ActiveCamera(s);
  if (!cam.Ok()) return;
  switch (LensMode(s, cam)) {
    case 0:
      if (kind == kSpinalFov) KeySeedFov(s, cam, frame, SolvedElseSeedFov(s, cam, frame));
      return;
    case 2: {
      SpinalLockAtFrame(s, cam, frame, kFovBit, s->GetObjFrameCount(cam) - 1);
      if (s->GetObjSoftWeight(6, cam, frame) != w) s->SetObjSoftWeightKey(6, cam, frame, w);
      double fov = 0;
      if (kind == kSpinalFov) {
        fov = SolvedElseSeedFov(s, cam, frame);
        KeySeedFov(s, cam, frame, fov);
      } else {
        // For an edit of the seed value itself, that value is taken as it stands; replacing it by
        // the solved one would undo the edit.
        s->GetObjSeedFOV(cam, frame, &fov);
      }
      CrankObject* co = LiveObject(st, cam);
      CrankCamera* lens = co ? co->lensTrack : nullptr;
      const int j = co ? SolveFrameIndex(co, frame) : -1;
      // The solver's target is the cotangent of half the angle: a field of view of pi/2 radians
      // gives 1. The test for fov above 0 keeps the division from meeting a zero tangent.
      if (lens && lens->fovLock && j >= 0 && fov > 0) lens->fovLock[j] = 1 / std::tan(fov / 2);
      return;
    }
    default:
      SetSpinalMessage(s, IDC_SPINAL_MSG1, "Not effective in this lens mode");
      return;
  }
}

// The object whose error the status shows: the selected one, else the
// selected tracker's, else the active one.
const CrankObject* ReportedObject(QilI* s, SpinalState& st) {
  const Selection sel = CurrentSelection(s);
  ObjRef o = sel.object;
  if (!o.Ok() && sel.tracker >= 0) o = ObjRef{s->GetInt(A_TRACKER, sel.tracker, TrkF::Owner)};
  if (!o.Ok()) o = s->activeObject;
  return LiveObject(st, o);
}

void DropLive(QilI* s, SpinalState& st) {
  // The Crank goes first because it was set up with a plain pointer to the phase.
  st.crank.reset();
  st.phase.reset();
  SetSpinalTint(s, 0);
}

// The live solution into the scene.
void WriteBack(QilI* s, SpinalState& st) {
  ResetSolution(s, 1);
  st.crank->ConvertFarAndZWT();
}

void SolveFor(QilI* s, SpinalState& st, double seconds) {
  Crank* c = st.crank.get();
  c->timeLimit = seconds;
  // The Crank holds a pointer to this flag, so a value left by an earlier run must be cleared.
  // Callers read it after the solve, and 0 is reported as "done".
  st.stop = 0;
  Optimize(c);
  // Later steps of the same drag keep the layout built by the first.
  c->keepLayout = 1;
  (void)s;
}

void AlignStep(QilI* s, SpinalState& st) {
  Crank* c = st.crank.get();
  const Selection sel = CurrentSelection(s);
  const ObjRef o = sel.object.Ok() ? sel.object : s->activeObject;
  CrankObject* co = LiveObject(st, o);
  if (!co) return;
  // The alignment runs on camera poses, so the path is converted here and back below, also when
  // PreAlign() fails. A failure shows an error of 0.
  c->ToCameraPose(o.row, -1);
  c->alignError = 0;
  if (RefineMode(co->mode) && !PreAlign(c, o.row)) c->alignError = 0;
  c->ToWorldPose(o.row, -1);
  char text[300];
  CFormat(text, sizeof text, "%s: fom %lf\n", co->name.Text(), c->alignError);
  SetSpinalMessage(s, IDC_SPINAL_MSG1, text);
}

}  // namespace

// The first request for a scene creates its state, so this never fails and needs no registration.
SpinalState& SpinalOf(QilI* scene) { return States()[scene]; }

void SetSpinalMessage(QilI* scene, int control, const char* text) {
  const HWND panel = SpinalOf(scene).panel;
  if (panel) SetDlgItemText(panel, control, text);
}

void SetSpinalTint(QilI* scene, int colour) {
  SpinalState& st = SpinalOf(scene);
  if (st.tint == colour) return;
  st.tint = colour;
  ShowSpinalTint(scene);
}

bool SpinalLive(QilI* scene) { return SpinalOf(scene).crank != nullptr; }
int SpinalDragKind(QilI* scene) { return SpinalOf(scene).kind; }

// Locks `bits` at frame f alone. A frame that has even one of them locked already is left
// unchanged.
void SpinalLockAtFrame(QilI* s, ObjRef o, int f, int bits, int last) {
  const int word = LockWord(s, o, f);
  if (word & bits) return;
  const bool follows = f < last;
  // Read before the write, since a change at f can carry over into the next frame.
  const int after = follows ? LockWord(s, o, f + 1) : 0;
  s->SetObjSoftLockBits(o, f, (bits | word) & 0xFFF, (bits | (word >> 12)) & 0xFFF);
  if (!follows) return;
  const int now = LockWord(s, o, f + 1);
  // If the next frame changed, its old low bits are put back and `bits` are added to its upper
  // set, so the lock ends there. Locking 0x07 at frame 10 over a word of 0 may make frame 11 read
  // 0x07; it is then set back to 0. The last frame has no successor and returns earlier.
  if ((now & 0xFFF) != (after & 0xFFF))
    s->SetObjSoftLockBits(o, f + 1, after & 0xFFF, (bits | (now >> 12)) & 0xFFF);
}

// Returns 1 only when a live solve has started. On 0 no solver is left behind, and the later calls
// of the same drag do nothing.
int SpinalBegin(QilI* s, int kind) {
  if (s->ui.spinalMode == kSpinalOff) return 0;
  SpinalState& st = SpinalOf(s);
  if (st.crank) DropLive(s, st);  // an earlier drag that never ended
  const Selection sel = CurrentSelection(s);
  const char* refusal = nullptr;
  if (sel.tracker >= 0) {
    const bool seed = s->GetInt(A_TRACKER, sel.tracker, TrkF::IsSeed) != 0;
    // The low three bits must be set and the fourth clear: 7 and 23 pass, 3 and 15 do not.
    const bool lockPoint = (s->GetInt(A_TRACKER, sel.tracker, TrkF::AxisLocks) & 15) == 7;
    if (!seed && !lockPoint) return Refuse(s, "Tracker must be seed or Lock Point");
    // A selected tracker overrides the kind the caller passed.
    kind = kSpinalTracker;
    refusal = CheckEditing(s);
  } else if (kind == kSpinalMove || kind == kSpinalRotate) {
    if (!sel.object.Ok()) return 0;
    refusal = CheckEditing(s);
  } else if (kind == kSpinalFov || kind == kSpinalSeedFov) {
    // Lens edits are not held to the Constrain and 'Whole' conditions, only to the seed path
    // display, the lens mode and the spinal mode.
    if (s->viewFlags & kSeedPathShown) refusal = "'View/Show seed path' must be off";
    else if (FixedLens(LensMode(s, ActiveCamera(s))) || s->ui.spinalMode == kSpinalAlign)
      refusal = "Not effective in this lens mode";
  } else {
    refusal = CheckEditing(s);
  }
  if (!refusal) refusal = CheckModes(s);
  if (refusal) return Refuse(s, refusal);

  st.kind = kind;
  // Needs `kind`, set just above. It runs before Setup() so that the solver is built from a scene
  // that already has the new lock and keys.
  SpinalSync(s);
  st.phase.reset(CreatePassThruPhase(s));
  st.crank = std::make_unique<Crank>();
  st.stop = 0;
  // The solver keeps using the phase and the stop flag, so both must outlive it; they sit beside
  // it in the state.
  st.crank->Setup(st.phase.get(), &st.stop);
  if (st.crank->setupFailed) {
    // The solver output says why; the drag goes on as an ordinary edit.
    DropLive(s, st);
    return 0;
  }
  SpinalRefresh(s);
  SetSpinalTint(s, kBusyColour);
  return 1;
}

// Frame, selection and weight are read again on each call, so a step follows their current values
// rather than those of SpinalBegin.
void SpinalSync(QilI* s) {
  SpinalState& st = SpinalOf(s);
  const double w = Field(s, ScnF::SpinalLockWeight);
  const int f = s->currentFrame;
  const Selection sel = CurrentSelection(s);
  switch (st.kind) {
    case kSpinalMove: return SyncPose(s, st, sel.object, f, kPosBits, w);
    case kSpinalRotate: return SyncPose(s, st, sel.object, f, kRotBits, w);
    case kSpinalWeight: return SyncWeight(s, st, sel.object, f, w);
    case kSpinalTracker: return SyncTracker(s, st, sel.tracker);
    case kSpinalFov:
    case kSpinalSeedFov: return SyncFov(s, st, st.kind, f, w);
    default: AssertFailAt("unimplemented", __FILE__, __LINE__);
  }
}

void SpinalRefresh(QilI* s) {
  SpinalState& st = SpinalOf(s);
  Crank* c = st.crank.get();
  if (!c) return;
  const bool solving = s->ui.spinalMode == kSpinalSolve;
  // Objects in a refining mode start from the scene's solution, disabled ones are passed over.
  // CheckModes() has refused the seeding modes, so meeting one here is an internal error.
  for (CrankObject* o : c->objTracks) {
    if (!o) continue;
    if (RefineMode(o->mode)) c->LoadExistingSolution(o->row);
    else if (o->mode != kModeDisabled && o->mode <= kModeStereo) AssertFailAt("unimplemented", __FILE__, __LINE__);
    if (o->lensTrack) CommonFieldOfView(o->lensTrack);
    // Hard locks and the roll matter only to a full solve; an align step stops at the loaded pose.
    if (!solving || !o->camValid) continue;
    // As the seeding does: hard locks, else a world-locked roll at 0.
    if (!c->ApplyHardPathLocks(o) && o->worldLocked) c->ZeroRoll(o);
  }
}

int SpinalDrag(QilI* s) {
  SpinalState& st = SpinalOf(s);
  if (!st.crank) return 0;
  const bool solving = s->ui.spinalMode == kSpinalSolve;
  SpinalSync(s);
  // A solving step starts again from the scene's solution, which the previous step wrote back. An
  // aligning step instead goes on from the pose the solver already holds.
  if (solving) SpinalRefresh(s);
  const double d = Field(s, ScnF::SpinalDragTime);
  // With a drag time of 0 nothing is solved, but the write-back below still happens.
  if (d != 0) {
    if (!solving) {
      AlignStep(s, st);
    } else {
      SolveFor(s, st, d);
      SpinalReport(s, st.crank->lastIter, st.stop == 0);
    }
  }
  WriteBack(s, st);
  if (IntField(s, ScnF::SpinalUpdateFlag)) {
    // The solve may have left the flag set, which would otherwise still stand when the extras are
    // solved.
    st.stop = 0;
    st.crank->SolveExtras();
  }
  return 1;
}

int SpinalRelease(QilI* s) {
  SpinalState& st = SpinalOf(s);
  if (!st.crank) return 0;
  const double r = Field(s, ScnF::SpinalReleaseTime);
  // With a release time of 0, or when aligning, there is no final solve and the result of the last
  // drag step stands. The extras are solved in either case.
  if (r != 0 && s->ui.spinalMode == kSpinalSolve) {
    SpinalSync(s);
    SpinalRefresh(s);
    SolveFor(s, st, r);
    WriteBack(s, st);
    // Must come before DropLive(), as the report reads the object's error from the Crank.
    SpinalReport(s, st.crank->lastIter, st.stop == 0);
  }
  st.stop = 0;
  st.crank->SolveExtras();
  DropLive(s, st);
  return 1;
}

// Drops the solver without a final solve. Nothing here takes back what earlier steps wrote into
// the scene.
int SpinalCancel(QilI* s) {
  SpinalState& st = SpinalOf(s);
  if (!st.crank) return 0;
  DropLive(s, st);
  return 1;
}

// The first message reads like "12 iterations, partial". The second, with the object's error,
// needs a live Crank and is left as it was when no object is found.
void SpinalReport(QilI* s, int iterations, int converged) {
  SpinalState& st = SpinalOf(s);
  if (!st.panel) return;
  char text[300];
  std::snprintf(text, sizeof text, "%d iterations, %s", iterations, converged ? "done" : "partial");
  SetSpinalMessage(s, IDC_SPINAL_MSG1, text);
  const CrankObject* o = st.crank ? ReportedObject(s, st) : nullptr;
  if (!o) return;
  CFormat(text, sizeof text, "%s: %.1lf hpix", o->name.Text(), o->err);
  SetSpinalMessage(s, IDC_SPINAL_MSG2, text);
}
