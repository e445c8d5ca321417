// The kinds that set a camera's lens coefficients and whether the solver
// calculates them: distortion and lens centre, anamorphic squash.
#include "phase/phkinds.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

// Coefficient modes: 0 "---", 1 Set, 2 Refine, 3 Seeded, 4 Lock.
enum CoefMode { kUnchanged, kSet, kRefine, kSeeded, kLock };

// The position in the list is the stored number, so this text and CoefMode must keep the same
// order: "Refine" is the third entry and is stored as 2.
constexpr const char* kModeChoice = "0=---|Set|Refine|Seeded|Lock";
#define QM_MODE_TIP                                                                                               \
  "---: no change to value or mode; Set: set and keep value; Refine: calculate from incoming value; Seeded: "    \
  "calculate from this seed; Lock: lock at incoming value."

// The calculation bit as the mode says; the input's in mode 0 (and for a
// stored value outside the list).
int ModeBits(int in, int bit, int mode) {
  // Only the one bit changes and the others pass. With in = 5, mode Lock on bit 4 gives 1, and
  // mode Refine on bit 2 gives 7.
  if (mode == kSet || mode == kLock) return in & ~bit;
  if (mode == kRefine || mode == kSeeded) return in | bit;
  return in;
}
// The modes that replace the incoming number by the row's. Refine and Lock differ from these two
// only in passing the incoming value; whether the solver calculates is ModeBits' part.
bool OwnValue(int mode) { return mode == kSet || mode == kSeeded; }

constexpr const char* kDistortGroup = "Set Distortion Phase";
// The second column is 256 plus the parameter number, so 263 and 264 are parameters 7 and 8, the
// two values that share the mode in 6. A new row must keep this in step with the enum of
// SetDistortPhase.
const ParamDef kSetDistortDefs[] = {
    {13, PhzF::Target, "camera", "cam", "Camera", "0", "Change this object", kDistortGroup},
    {12, 256, "quadmode", kModeChoice, "Quadratic", "0", QM_MODE_TIP, kDistortGroup},
    {3, 257, "quadval", "-1.0 1.0 0.001", "**2 Value", "0",
     "Force to this quadratic distortion, or calculate starting from this value.", kDistortGroup},
    {12, 258, "cubemode", kModeChoice, "Cubic", "0", QM_MODE_TIP, kDistortGroup},
    {3, 259, "cubeval", "-1.0 1.0 0.001", "**3 Value", "0",
     "Force to this cubic distortion value, or calculate starting from this value.", kDistortGroup},
    {12, 260, "quarmode", kModeChoice, "Quartic", "0", QM_MODE_TIP, kDistortGroup},
    {3, 261, "quarval", "-1.0 1.0 0.001", "**4 Value", "0",
     "Force to this quartic distortion value, or calculate starting from this value.", kDistortGroup},
    {12, 262, "centermode", kModeChoice, "Center", "0", "Rarely necessary or feasible. " QM_MODE_TIP, kDistortGroup},
    {3, 263, "ctruval", "-1.0 1.0 0.001", "U Center", "0",
     "Horizontal coordinate to force, or seed to calculate starting from.", kDistortGroup},
    {3, 264, "ctrvval", "-1.0 1.0 0.001", "V Center", "0",
     "Horizontal coordinate to force, or seed to calculate starting from.", kDistortGroup},
};

constexpr const char* kAnamorphGroup = "Set Anamorphic Phase";
// Parameter 6 has a list of its own and no value after it: 1 turns the flag on and 2 turns it off,
// so it must not go through ModeBits, where 2 would mean Refine.
const ParamDef kSetAnamorphDefs[] = {
    {13, PhzF::Target, "camera", "cam", "Camera", "0", "Change this object", kAnamorphGroup},
    {12, 256, "eccenmode", kModeChoice, "Eccentric", "0", QM_MODE_TIP, kAnamorphGroup},
    {3, 257, "eccenval", "0.001 10.0 0.001", "Ecc Value", "0",
     "Force to this eccentricity, or calculate starting from this value.", kAnamorphGroup},
    {12, 258, "sqslpmode", kModeChoice, "SqshSlope", "0", QM_MODE_TIP, kAnamorphGroup},
    {3, 259, "sqslpval", "-10.0 10.0 0.001", "Slope", "1",
     "Force to this squash slope value, or calculate starting from this value.", kAnamorphGroup},
    {12, 260, "sqfovmode", kModeChoice, "SqshFOV", "0", QM_MODE_TIP, kAnamorphGroup},
    {6, 261, "sqfovval", "0 160.0 0.02", "FOV", "60",
     "Force to this squash FOV value, or calculate starting from this value.", kAnamorphGroup},
    {12, 262, "zoomdis", "0=---|Set|Clear", "ZoomDisto", "0",
     "---: no change to value or mode; Set: turn on; Clear: turn off.", kAnamorphGroup},
};
#undef QM_MODE_TIP

class SetDistortPhase : public KindPhase {
 public:
  using KindPhase::KindPhase;
  // Parameter 2k is coefficient k's mode, 2k + 1 its value; the centre's
  // mode is 6 with the values 7 and 8.
  enum { kQuad = 0, kCube = 2, kQuar = 4, kCenter = 6, kCount = 9 };
  int GetKind() override { return 10; }
  int GetParamTable(const ParamDef** out, int) override { return HandOutTable(kSetDistortDefs, out); }

  // The parameters start from the regular scene because StartInit leaves the input unconnected. A
  // new phase therefore changes no values: its modes are only "---" or Refine, and both pass the
  // incoming numbers.
  void InitParams() override {
    StartInit();
    const ObjRef cam = ActiveCamera();
    SetTargetObject(&cam);
    FillFrom(cam, kQuad);
  }

  // A row of the older layout held two flags where the quadratic and cubic
  // modes now are; parameters 2 on are made again (the old ones held other
  // types) from the target camera, which the row names, rather than from
  // whatever object is active at load.
  int UpgradeParams() override {
    // Parameters 0 to 8 make nine, so a row with more than eight already has this layout and is
    // left alone.
    if (ParamCount() > 8) return 0;
    // Both flags must be read before the deletion below, which removes parameter 2 along with the
    // rest.
    const int a = ParamOr(0, 0) != 0, b = ParamOr(2, 0) != 0;
    if (ParamCount() > 2) scene->Delete(ParamCount() - 2, A_PHASE, row, Field(2));
    // The first flag counts 2 and the second 1, which lands on the mode numbers: 1 and 0 give
    // Refine, 0 and 1 give Set, both give Seeded, neither gives "---". Lock never comes out of
    // this.
    SetParamInt(0, 2 * a + b);
    // Parameter 1 is kept when the row has it, as it is the quadratic value in both layouts. It is
    // written only when missing, so that FillFrom can go on from 2 without a gap.
    if (ParamCount() < 2) SetParamDouble(1, 0);
    FillFrom(GetTargetObject(), 2);
    return 1;
  }

  // For the target the four modes are applied one after another, each to its own bit: 1 quadratic,
  // 2 cubic, 4 quartic, 8 centre. Higher bits, such as those SetAnamorphPhase handles, come
  // through from the input unchanged.
  int GetCalcBits(const ObjRef* obj) override {
    int bits = input->GetCalcBits(obj);
    if (!IsTarget(obj)) return bits;
    bits = ModeBits(bits, 1, GetParamInt(kQuad));
    bits = ModeBits(bits, 2, GetParamInt(kCube));
    bits = ModeBits(bits, 4, GetParamInt(kQuar));
    return ModeBits(bits, 8, GetParamInt(kCenter));
  }
  double GetQuadratic(const ObjRef* obj) override { return Value(obj, kQuad, input->GetQuadratic(obj)); }
  double GetCubic(const ObjRef* obj) override { return Value(obj, kCube, input->GetCubic(obj)); }
  double GetQuartic(const ObjRef* obj) override { return Value(obj, kQuar, input->GetQuartic(obj)); }
  // One mode governs both coordinates, so the centre is replaced as a pair or not at all.
  Point GetLensCenter(const ObjRef* obj) override {
    const Point in = input->GetLensCenter(obj);
    if (!IsTarget(obj) || !OwnValue(GetParamInt(kCenter))) return in;
    return Point{GetParamDouble(kCenter + 1), GetParamDouble(kCenter + 2)};
  }

 private:
  // The value sits in the parameter after its mode. The caller has already asked the input, so
  // `in` is the answer for other objects and for modes that keep the incoming value.
  double Value(const ObjRef* obj, int mode, double in) {
    return IsTarget(obj) && OwnValue(GetParamInt(mode)) ? GetParamDouble(mode + 1) : in;
  }
  // Parameters from `first` on as the camera's row holds them: mode Refine
  // where its calculation bit is set, else "---", and its stored values.
  void FillFrom(const ObjRef& cam, int first) {
    // LeafPhase answers from the regular scene, so this works while the phase has no input.
    // Without a camera (row below 0) nothing is asked, and all modes and values become 0.
    LeafPhase main(scene);
    const int bits = cam.row >= 0 ? main.GetCalcBits(&cam) : 0;
    const Point c = cam.row >= 0 ? main.GetLensCenter(&cam) : Point{0, 0};
    // Indexed by parameter number. The zeros at 0, 2, 4 and 6 only hold the places of the modes
    // and are never stored.
    const double values[kCount] = {0, cam.row >= 0 ? main.GetQuadratic(&cam) : 0,
                                   0, cam.row >= 0 ? main.GetCubic(&cam) : 0,
                                   0, cam.row >= 0 ? main.GetQuartic(&cam) : 0,
                                   0, c.x, c.y};
    // Mode parameter i belongs to entry i / 2: the quartic mode, 4, tests entry 2, which is bit 4.
    const int modeBits[4] = {1, 2, 4, 8};
    for (int i = first; i < kCount; ++i) {
      // Being even is not enough to be a mode: parameter 8 is the centre's second coordinate.
      // Without the test against kCenter it would be stored as an integer and would read past
      // modeBits.
      if (i % 2 == 0 && i <= kCenter)
        SetParamInt(i, (bits & modeBits[i / 2]) ? kRefine : kUnchanged);
      else
        SetParamDouble(i, values[i]);
    }
  }
};

class SetAnamorphPhase : public KindPhase {
 public:
  using KindPhase::KindPhase;
  // Each of the first three is a mode with its value in the next parameter, the layout Value
  // relies on.
  enum { kEcc = 0, kSlope = 2, kSqFov = 4, kZoomDis = 6 };
  int GetKind() override { return 52; }
  int GetParamTable(const ParamDef** out, int) override { return HandOutTable(kSetAnamorphDefs, out); }

  void InitParams() override {
    StartInit();
    const ObjRef cam = ActiveCamera();
    SetTargetObject(&cam);
    LeafPhase main(scene);
    // Without a camera the values are eccentricity 1, slope 1 and FOV 0, and all modes are "---",
    // so none of them is used until a mode is chosen.
    const bool ok = cam.row >= 0;
    const int bits = ok ? main.GetCalcBits(&cam) : 0;
    SetParamInt(kEcc, (bits & 16) ? kRefine : kUnchanged);
    SetParamDouble(kEcc + 1, ok ? main.GetEccentricity(&cam) : 1);
    SetParamInt(kSlope, (bits & 32) ? kRefine : kUnchanged);
    SetParamDouble(kSlope + 1, ok ? main.GetZoomSquashSlope(&cam) : 1);
    SetParamInt(kSqFov, (bits & 64) ? kRefine : kUnchanged);
    SetParamDouble(kSqFov + 1, ok ? main.GetZoomSquashFOV(&cam) : 0);
    // Only "Set" or "---" is written here; a cleared flag in the scene does not become "Clear".
    SetParamInt(kZoomDis, (bits & 256) ? 1 : 0);
  }

  int GetCalcBits(const ObjRef* obj) override {
    int bits = input->GetCalcBits(obj);
    if (!IsTarget(obj)) return bits;
    bits = ModeBits(bits, 16, GetParamInt(kEcc));
    bits = ModeBits(bits, 32, GetParamInt(kSlope));
    bits = ModeBits(bits, 64, GetParamInt(kSqFov));
    // Unlike the coefficients this is a plain switch: 0, or a stored value outside the list,
    // leaves the input's bit 256 as it came.
    const int zoom = GetParamInt(kZoomDis);
    if (zoom == 1) bits |= 256;
    if (zoom == 2) bits &= ~256;
    return bits;
  }
  double GetEccentricity(const ObjRef* obj) override { return Value(obj, kEcc, input->GetEccentricity(obj)); }
  double GetZoomSquashSlope(const ObjRef* obj) override {
    return Value(obj, kSlope, input->GetZoomSquashSlope(obj));
  }
  double GetZoomSquashFOV(const ObjRef* obj) override { return Value(obj, kSqFov, input->GetZoomSquashFOV(obj)); }

 private:
  // The same rule as in SetDistortPhase: the row's number counts for the target in modes Set and
  // Seeded, and the incoming one otherwise.
  double Value(const ObjRef* obj, int mode, double in) {
    return IsTarget(obj) && OwnValue(GetParamInt(mode)) ? GetParamDouble(mode + 1) : in;
  }
};

}  // namespace

Phase* MakeSetDistortPhase(QilScene* scene, int row) { return new SetDistortPhase(scene, row); }
Phase* MakeSetAnamorphPhase(QilScene* scene, int row) { return new SetAnamorphPhase(scene, row); }

void LensKindTables(KindTablePush push) {
  // The counts are written by hand and must follow the arrays: the camera row plus nine parameters
  // here, the camera row plus seven in the next.
  push(KindTable{"setdistort_phase", kSetDistortDefs, 10});
  push(KindTable{"setanamorph_phase", kSetAnamorphDefs, 8});
}
