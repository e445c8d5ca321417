// The kinds that compute nothing and only choose which input answers. The
// multiplex answers every query about up to two chosen objects (their
// trackers, and for a camera its shot) from the input chosen for each, and
// everything else from the main input. The grab takes one camera's field of
// view and distortion from its first input and the rest from its second.
#include <algorithm>
#include <memory>

#include "phase/phasegraph.h"
#include "phase/phkinds.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

// A fresh input object for one query, released after it.
using InputRef = std::unique_ptr<Phase>;

// --- multiplex ---

enum MuxParam { kObject1 = 0, kSrc1 = 1, kObject2 = 2, kSrc2 = 3 };

constexpr const char* kMuxGroup = "Multiplex Phase";
// The numbers before the names are used directly as input numbers by InputFor, so they must keep
// matching the order of the phase's inputs.
constexpr const char* kMuxChoices = "0=Main|1=In1|2=In2";
// Slots 256 to 259 are MuxParam 0 to 3, an object followed by its source for each of the two
// choices.
const ParamDef kMuxDefs[] = {
    {13, 256, "object1", "both", "Object1", "0",
     "Object 1 that should be directed to a different input", kMuxGroup},
    {12, 257, "src1", kMuxChoices, "1's Input", "0", "Pull the data for object 1 from this input",
     kMuxGroup},
    {13, 258, "object2", "both", "Object2", "0",
     "Object 2 that should be directed to a different input", kMuxGroup},
    {12, 259, "src2", kMuxChoices, "2's Input", "0", "Pull the data for object 2 from this input",
     kMuxGroup},
};

// Holds no state of its own between queries: each routed call works out a key object, reads the
// stored choices, opens that input and passes the arguments on unchanged. A change of parameters
// therefore takes effect with the next query.
class MultiplexPhase : public KindPhase {
 public:
  using KindPhase::KindPhase;
  int GetKind() override { return 26; }
  int GetParamTable(const ParamDef** out, int) override { return HandOutTable(kMuxDefs, out); }
  // With both objects unset and both sources at 0, a new phase passes the main input through until
  // the user makes a choice.
  void InitParams() override {
    StartInit();
    for (int i = 1; i <= 2; ++i) ConnectPhaseInput(scene, row, i, 0);
    const ObjRef none{-1};
    SetParamObject(kObject1, &none);
    SetParamObject(kObject2, &none);
    SetParamInt(kSrc1, 0);
    SetParamInt(kSrc2, 0);
  }

// Each routed query asks the input chosen for its key object the same
// question.
#define QM_MUX_ROUTE(key, result, name, params, ...) \
  result name params override { return InputFor(key)->name(__VA_ARGS__); }
// The three short forms use the names shot, obj and trk in their key, so each parameter list below
// has to spell its parameter exactly that way to compile.
#define QM_MUX_SHOT(result, name, params, ...) \
  QM_MUX_ROUTE(ShotKey(shot), result, name, params, __VA_ARGS__)
// The return statement also serves the void queries, as C++ allows returning a void expression
// from a void function. The input lives until that full expression ends, so the answer is complete
// before the input is released.
#define QM_MUX_OBJ(result, name, params, ...) \
  QM_MUX_ROUTE(obj->row, result, name, params, __VA_ARGS__)
#define QM_MUX_TRK(result, name, params, ...) \
  QM_MUX_ROUTE(OwnerKey(trk), result, name, params, __VA_ARGS__)

  // A query missing from this list gets the inherited answer even for a chosen object. When a new
  // query about a shot, object or tracker is added to the base class, it needs a line here too, or
  // one object's data would come from two inputs. Stereo queries follow the object asked about,
  // not its partner.
  QM_MUX_SHOT(int, GetShotStart, (int shot), shot)
  QM_MUX_SHOT(int, GetShotStop, (int shot), shot)
  QM_MUX_SHOT(int, GetShotFrameByte, (int shot, int f), shot, f)
  QM_MUX_SHOT(int, GetEnableRolling, (int shot), shot)
  QM_MUX_SHOT(double, GetRollingShutter, (int shot), shot)
  QM_MUX_SHOT(int, GetStereoType, (int shot), shot)
  QM_MUX_SHOT(int, GetDominance, (int shot), shot)
  QM_MUX_OBJ(ObjRef, GetStereoPartner, (const ObjRef* obj), obj)
  QM_MUX_OBJ(bool, IsStereo, (const ObjRef* obj), obj)
  QM_MUX_OBJ(ObjRef, GetDominantOfPair, (const ObjRef* obj), obj)
  QM_MUX_OBJ(ObjRef, GetLeftOfPair, (const ObjRef* obj), obj)
  QM_MUX_OBJ(ObjRef, GetRightOfPair, (const ObjRef* obj), obj)
  QM_MUX_OBJ(void, GetStereoGeometry, (const ObjRef* obj, int f, StereoGeometry* out), obj, f, out)
  QM_MUX_SHOT(int, GetStereoAxisMode, (int axis, int shot), axis, shot)
  QM_MUX_SHOT(double, GetShotStereoWeightAt, (int axis, int shot, int f), axis, shot, f)
  QM_MUX_SHOT(int, GetShotFrameInt, (int shot, int f), shot, f)
  QM_MUX_OBJ(int, GetLensMode, (const ObjRef* obj), obj)
  QM_MUX_OBJ(int, GetCalcBits, (const ObjRef* obj), obj)
  QM_MUX_OBJ(int, GetAdvLensType, (const ObjRef* obj), obj)
  QM_MUX_OBJ(int, GetAdvLensParamMode, (int i, const ObjRef* obj), i, obj)
  QM_MUX_OBJ(int, AdvLensParamKeyCount, (int i, const ObjRef* obj), i, obj)
  QM_MUX_OBJ(int, FindAdvLensParamKey, (int i, const ObjRef* obj, int f), i, obj, f)
  QM_MUX_OBJ(int, GetAdvLensParamKeyFrame, (int i, const ObjRef* obj, int j), i, obj, j)
  QM_MUX_OBJ(int, GetAnamorphicDistanceMode, (const ObjRef* obj), obj)
  QM_MUX_OBJ(int, AnamorphicDistanceKeyCount, (const ObjRef* obj), obj)
  QM_MUX_OBJ(int, FindAnamorphicDistanceKey, (const ObjRef* obj, int f), obj, f)
  QM_MUX_OBJ(int, GetAnamorphicDistanceKeyFrame, (const ObjRef* obj, int j), obj, j)
  QM_MUX_OBJ(double, GetIdentiFOVWeight, (const ObjRef* obj), obj)
  QM_MUX_OBJ(double, GetDistanceConstraintAt, (const ObjRef* obj, int f), obj, f)
  QM_MUX_OBJ(int, GetFilterMode, (const ObjRef* obj), obj)
  QM_MUX_OBJ(double, GetFilterFrequencyAt, (const ObjRef* obj, int f), obj, f)
  QM_MUX_OBJ(double, GetFilterStrengthAt, (const ObjRef* obj, int f), obj, f)
  QM_MUX_OBJ(int, GetSolveMode, (const ObjRef* obj), obj)
  QM_MUX_OBJ(int, GetSolveDirection, (const ObjRef* obj), obj)
  QM_MUX_OBJ(int, GetSlowSure, (const ObjRef* obj), obj)
  QM_MUX_OBJ(int, GetSolveBeginAuto, (const ObjRef* obj), obj)
  QM_MUX_OBJ(int, GetSolveEndAuto, (const ObjRef* obj), obj)
  QM_MUX_OBJ(double, GetWorldSize, (const ObjRef* obj), obj)
  QM_MUX_OBJ(double, GetObjectWeight, (const ObjRef* obj), obj)
  QM_MUX_OBJ(int, GetNoFarConvert, (const ObjRef* obj), obj)
  QM_MUX_OBJ(int, GetTransitionFrames, (const ObjRef* obj), obj)
  QM_MUX_OBJ(int, GetSoftAnyLock, (const ObjRef* obj), obj)
  QM_MUX_OBJ(int, GetSoftLockBits, (const ObjRef* obj, int f), obj, f)
  QM_MUX_OBJ(double, GetSoftWeightAt, (int channel, const ObjRef* obj, int f), channel, obj, f)
  QM_MUX_ROUTE(ChannelKey(table, r), void, SampleChannel,
               (double* out, const int* frames, int count, int flags, int table, int r, int field),
               out, frames, count, flags, table, r, field)
  QM_MUX_OBJ(int, GetFOV, (const ObjRef* obj, int f, double* fov), obj, f, fov)
  QM_MUX_OBJ(int, GetSeedFOVKey, (const ObjRef* obj, int f, double* fov), obj, f, fov)
  QM_MUX_OBJ(int, GetSeedFOVFlag, (const ObjRef* obj, int f), obj, f)
  QM_MUX_TRK(int, IsSeed, (const int* trk), trk)
  QM_MUX_TRK(int, GetBlipLinkFlag, (const int* trk), trk)
  QM_MUX_TRK(double, GetTrackerDist, (const int* trk), trk)
  QM_MUX_TRK(int, GetTrackerLockBits, (const int* trk), trk)
  QM_MUX_TRK(int, GetTrackerPos2D, (const int* trk, int f, double* u, double* v), trk, f, u, v)
  QM_MUX_TRK(int, GetPolarity, (const int* trk), trk)
  QM_MUX_TRK(int, GetTrackerWorldPos3D, (const int* trk, int f, Vector* out), trk, f, out)
  QM_MUX_SHOT(double, GetShotRate, (int shot), shot)
  QM_MUX_SHOT(double, GetBiasTime, (int shot), shot)
  QM_MUX_OBJ(int, GetSolveBegin, (const ObjRef* obj), obj)
  QM_MUX_OBJ(int, GetSolveEnd, (const ObjRef* obj), obj)
  QM_MUX_OBJ(double, GetRMSError, (const ObjRef* obj), obj)
  QM_MUX_OBJ(bool, HasPath, (const ObjRef* obj, bool orSeed), obj, orSeed)
  QM_MUX_OBJ(bool, HasSolvedFOV, (const ObjRef* obj), obj)
  QM_MUX_OBJ(int, GetPathKey, (const ObjRef* obj, int f, HexKey* out, int which), obj, f, out,
             which)
  QM_MUX_OBJ(int, GetSolvedFOVKey, (const ObjRef* obj, int f, double* fov), obj, f, fov)
  QM_MUX_OBJ(int, GetSolvedFOVFlag, (const ObjRef* obj, int f), obj, f)
  QM_MUX_OBJ(void, GetLensAt, (const ObjRef* obj, int f, LensParams* out), obj, f, out)
  QM_MUX_OBJ(double, GetQuadratic, (const ObjRef* obj), obj)
  QM_MUX_OBJ(double, GetCubic, (const ObjRef* obj), obj)
  QM_MUX_OBJ(double, GetQuartic, (const ObjRef* obj), obj)
  QM_MUX_OBJ(Point, GetLensCenter, (const ObjRef* obj), obj)
  QM_MUX_OBJ(double, GetEccentricity, (const ObjRef* obj), obj)
  QM_MUX_OBJ(double, GetZoomSquashFOV, (const ObjRef* obj), obj)
  QM_MUX_OBJ(double, GetZoomSquashSlope, (const ObjRef* obj), obj)
  QM_MUX_OBJ(double, GetSolvedRolling, (const ObjRef* obj), obj)
  QM_MUX_OBJ(double, GetAdvLensParamAt, (int i, const ObjRef* obj, int f), i, obj, f)
  QM_MUX_OBJ(double, GetAnamorphicDistanceAt, (const ObjRef* obj, int f), obj, f)
  QM_MUX_TRK(int, GetAxisLocks, (const int* trk), trk)
  QM_MUX_TRK(Vector, GetLockPos, (const int* trk), trk)
  QM_MUX_TRK(int, GetOpposite, (const int* trk), trk)
  QM_MUX_TRK(Vector, GetSolvedPos3D, (const int* trk), trk)
  QM_MUX_TRK(int, GetFramePos3D, (const int* trk, int j, Vector* out), trk, j, out)
  QM_MUX_TRK(int, FramePos3DCount, (const int* trk), trk)
  QM_MUX_TRK(double, GetTrackerError, (const int* trk), trk)
  QM_MUX_TRK(int, IsSolved, (const int* trk), trk)
  QM_MUX_TRK(int, GetWantFar, (const int* trk), trk)
  QM_MUX_TRK(int, GetGotFar, (const int* trk), trk)
  QM_MUX_TRK(int, IsZWT, (const int* trk), trk)
  QM_MUX_TRK(double, GetTrackerWeightAt, (const int* trk, int f), trk, f)
  QM_MUX_TRK(bool, HasWeightKeys, (const int* trk), trk)
  QM_MUX_SHOT(double, GetShotStereoParamAt, (int axis, int shot, int f), axis, shot, f)
  QM_MUX_SHOT(int, FindShotStereoParamKey, (int axis, int shot, int f), axis, shot, f)

#undef QM_MUX_TRK
#undef QM_MUX_OBJ
#undef QM_MUX_SHOT
#undef QM_MUX_ROUTE

 private:
  // The input chosen for key object k: object 1's first, so it wins when
  // both name one object; every other object reads the main input.
  InputRef InputFor(int k) {
    // Stays 0, the main input, unless a choice matches. If object 1 and object 2 both name row 3,
    // with sources 2 and 1, the first test wins and row 3 is read from input 2.
    int src = 0;
    if (k == GetParamObject(kObject1).row)
      src = ParamOr(kSrc1, 0);
    else if (k == GetParamObject(kObject2).row)
      src = ParamOr(kSrc2, 0);
    // The wrapper takes ownership of the object from GetInput and deletes it, so a caller must not
    // keep a pointer to it past the query.
    return InputRef(GetInput(src));
  }
  // A shot's camera: the first object of the shot that hosts itself; -1
  // for a shot without one.
  int ShotKey(int shot) {
    // The search runs over the stored scene, not over an input, because the input is not known
    // until the key is. If rows 1 and 2 belong to shot 1 and both have host 2, row 1 is passed
    // over and the key is 2. Choosing row 1 as an object therefore redirects its own data but not
    // the shot's.
    for (int r = 0, n = scene->GetCount(A_OBJ); r < n; ++r)
      if (scene->GetInt(A_OBJ, r, ObjF::Shot) == shot && scene->GetInt(A_OBJ, r, ObjF::Host) == r)
        return r;
    return -1;
  }
  int OwnerKey(const int* trk) {
    // The range test comes before the read, so a negative or too large tracker number gives -1
    // instead of reaching into the table. The owner is taken from the stored scene, so the route
    // does not depend on what an input says.
    const bool ok = *trk >= 0 && *trk < scene->GetCount(A_TRACKER);
    return ok ? scene->GetInt(A_TRACKER, *trk, TrkF::Owner) : -1;
  }
  // Channels of another table concern no object: the main input's.
  int ChannelKey(int table, int r) {
    // Brings a table row to the same key the direct queries use, so a value sampled as a channel
    // and the same value asked for by its own method come from one input. A shot's row maps to its
    // camera, a tracker's row to its owner, and an object's row is the key already.
    if (table == A_SHOT) return ShotKey(r);
    if (table == A_TRACKER) return OwnerKey(&r);
    if (table == A_OBJ) return r;
    return kNoObject;
  }
  // Has to differ from -1, which InitParams stores for an object that has not been chosen; with
  // -1, channels of other tables could follow the source of an unset choice.
  static constexpr int kNoObject = -2;  // matches no choice, not even an unset one
};

// --- grab field of view and distortion ---

enum GrabParam { kGrabFov = 0, kGrabDistort = 1 };

constexpr const char* kGrabGroup = "Grab FOV Phase";
// The object goes into the phase's Target field rather than a numbered slot, so GrabParam starts
// at 0 with grabfov (256) and continues with grabdistort (257).
const ParamDef kGrabDefs[] = {
    {13, PhzF::Target, "object", "cam", "Object", "0",
     "Blend FOVs for this camera, between the two inputs", kGrabGroup},
    {7, 256, "grabfov", "cam", "Grab FOV?", "0",
     "Grab the FOV from the first input? Sets lens mode to Known", kGrabGroup},
    {7, 257, "grabdistort", "", "Grab distort?", "0",
     "Grab the distortion value from the first input? Clears calculate distortion", kGrabGroup},
};

// Everything flows from input 1 when the row has its two inputs, else from
// the regular scene.
int GrabForward(QilScene* scene, int row) {
  // The row is tested first so that a negative one is never used for the lookup. Any count other
  // than 2 gives -1.
  return row >= 0 && scene->GetSafeCount(A_PHASE, row, PhzF::Inputs) == 2 ? 1 : -1;
}

// Two sources are in play: the inherited input answers by default, and Main() answers for the
// target camera when the matching option is on. The two options are independent, so the field of
// view and the distortion can come from different inputs.
class GrabFOVPhase : public KindPhase {
 public:
  // The input number has to be known before the base class is constructed, which is why
  // GrabForward is a free function and not a method.
  GrabFOVPhase(QilScene* scene, int row) : KindPhase(scene, row, GrabForward(scene, row)) {}
  int GetKind() override { return 35; }
  int GetParamTable(const ParamDef** out, int) override { return HandOutTable(kGrabDefs, out); }
  // A new phase aims at the active object with both grabs switched on, so it takes effect as soon
  // as its inputs are connected.
  void InitParams() override {
    StartInit();
    ConnectPhaseInput(scene, row, 1, 0);
    const ObjRef o = ActiveObject();
    SetTargetObject(&o);
    SetParamInt(kGrabFov, 1);
    SetParamInt(kGrabDistort, 1);
  }

  // 0 is the Known lens mode of the option's tooltip: the field of view is handed over as given,
  // so a later solve should not work it out again.
  int GetLensMode(const ObjRef* obj) override {
    return Grabs(obj, kGrabFov) ? 0 : input->GetLensMode(obj);
  }
  // Reports no bits at all for the target, so none of the calculate flags set on the second input
  // survive while distortion is grabbed.
  int GetCalcBits(const ObjRef* obj) override {
    return Grabs(obj, kGrabDistort) ? 0 : input->GetCalcBits(obj);
  }
  // Must switch together with GetSolvedFOVKey; otherwise a caller could be told there is no solved
  // field of view while the key query would return one, or the reverse.
  bool HasSolvedFOV(const ObjRef* obj) override {
    return Grabs(obj, kGrabFov) ? Main()->HasSolvedFOV(obj) : input->HasSolvedFOV(obj);
  }
  // The grabbed solved field of view serves as the seed too, frames
  // outside the main input's range taking its nearest end.
  int GetSolvedFOVKey(const ObjRef* obj, int f, double* fov) override {
    return Grabs(obj, kGrabFov) ? GrabbedFOVKey(obj, f, fov) : input->GetSolvedFOVKey(obj, f, fov);
  }
  // The seed query is answered with the main input's solved value, not its seed, so seed and
  // solved field of view agree for the target.
  int GetSeedFOVKey(const ObjRef* obj, int f, double* fov) override {
    return Grabs(obj, kGrabFov) ? GrabbedFOVKey(obj, f, fov) : input->GetSeedFOVKey(obj, f, fov);
  }
  int GetSolvedFOVFlag(const ObjRef* obj, int f) override {
    return Grabs(obj, kGrabFov) ? GrabbedFOVFlag(obj, f) : input->GetSolvedFOVFlag(obj, f);
  }
  // Goes through the same helper as the solved flag, so the flag belongs to the frame whose value
  // GetSeedFOVKey returns.
  int GetSeedFOVFlag(const ObjRef* obj, int f) override {
    return Grabs(obj, kGrabFov) ? GrabbedFOVFlag(obj, f) : input->GetSeedFOVFlag(obj, f);
  }

// The distortion group: the main input's answer to the same question.
#define QM_GRAB_DISTORT(result, name, params, ...)                                          \
  result name params override {                                                             \
    return Grabs(obj, kGrabDistort) ? Main()->name(__VA_ARGS__) : input->name(__VA_ARGS__); \
  }
  // Modes, key counts, key frames and values all switch on the one option. They have to move
  // together: a key index counted on one input means nothing on the other. Solved rolling and
  // anamorphic distance belong to this group too. Unlike the field of view, these queries pass the
  // frame on without limiting it.
  QM_GRAB_DISTORT(int, GetAdvLensType, (const ObjRef* obj), obj)
  QM_GRAB_DISTORT(int, GetAdvLensParamMode, (int i, const ObjRef* obj), i, obj)
  QM_GRAB_DISTORT(int, AdvLensParamKeyCount, (int i, const ObjRef* obj), i, obj)
  QM_GRAB_DISTORT(int, FindAdvLensParamKey, (int i, const ObjRef* obj, int f), i, obj, f)
  QM_GRAB_DISTORT(int, GetAdvLensParamKeyFrame, (int i, const ObjRef* obj, int j), i, obj, j)
  QM_GRAB_DISTORT(int, GetAnamorphicDistanceMode, (const ObjRef* obj), obj)
  QM_GRAB_DISTORT(int, AnamorphicDistanceKeyCount, (const ObjRef* obj), obj)
  QM_GRAB_DISTORT(int, FindAnamorphicDistanceKey, (const ObjRef* obj, int f), obj, f)
  QM_GRAB_DISTORT(int, GetAnamorphicDistanceKeyFrame, (const ObjRef* obj, int j), obj, j)
  QM_GRAB_DISTORT(double, GetQuadratic, (const ObjRef* obj), obj)
  QM_GRAB_DISTORT(double, GetCubic, (const ObjRef* obj), obj)
  QM_GRAB_DISTORT(double, GetQuartic, (const ObjRef* obj), obj)
  QM_GRAB_DISTORT(Point, GetLensCenter, (const ObjRef* obj), obj)
  QM_GRAB_DISTORT(double, GetEccentricity, (const ObjRef* obj), obj)
  QM_GRAB_DISTORT(double, GetZoomSquashFOV, (const ObjRef* obj), obj)
  QM_GRAB_DISTORT(double, GetZoomSquashSlope, (const ObjRef* obj), obj)
  QM_GRAB_DISTORT(double, GetSolvedRolling, (const ObjRef* obj), obj)
  QM_GRAB_DISTORT(double, GetAdvLensParamAt, (int i, const ObjRef* obj, int f), i, obj, f)
  QM_GRAB_DISTORT(double, GetAnamorphicDistanceAt, (const ObjRef* obj, int f), obj, f)
#undef QM_GRAB_DISTORT

 private:
  // The target itself (no camera lookup) with the group's option set.
  bool Grabs(const ObjRef* obj, int option) { return IsTarget(obj) && ParamOr(option, 0) != 0; }
  // Opens input 0 anew on each call, while the inherited input member is used directly.
  InputRef Main() { return InputRef(GetInput(0)); }
  // Limits f to the shot range reported by the main input, which may be shorter than the range of
  // the input everything else comes from. For a range of 10 to 50, frame 5 becomes 10, 30 stays 30
  // and 70 becomes 50.
  int MainFrame(const ObjRef* obj, int f) {
    // Kept in a local so that both range queries share one input object instead of opening one
    // each.
    InputRef m = Main();
    const int shot = scene->GetInt(A_OBJ, obj->row, ObjF::Shot);
    return std::min(std::max(f, m->GetShotStart(shot)), m->GetShotStop(shot));
  }
  // Reached only after Grabs has accepted obj, so its row is the target's. Both the value and the
  // return code are the main input's for the limited frame: asking for frame 70 in the range above
  // gives the answer for frame 50.
  int GrabbedFOVKey(const ObjRef* obj, int f, double* fov) {
    return Main()->GetSolvedFOVKey(obj, MainFrame(obj, f), fov);
  }
  int GrabbedFOVFlag(const ObjRef* obj, int f) {
    return Main()->GetSolvedFOVFlag(obj, MainFrame(obj, f));
  }
};

}  // namespace

Phase* MakeMultiplexPhase(QilScene* scene, int row) { return new MultiplexPhase(scene, row); }
Phase* MakeGrabFOVPhase(QilScene* scene, int row) { return new GrabFOVPhase(scene, row); }

// The counts 4 and 3 are the rows of the two tables and have to be changed along with them.
void RouteKindTables(KindTablePush push) {
  push(KindTable{"muxphase", kMuxDefs, 4});
  push(KindTable{"grabfov_phase", kGrabDefs, 3});
}
