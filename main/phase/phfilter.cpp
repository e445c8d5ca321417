// The filter kind: smooths an object's path, its distance from its camera
// and its camera's FOV, and steers the solver's own filter step downstream.
#include "phase/phkinds.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "solver/solverlog.h"

namespace {

// Parameters: the eight filter-mode boxes in bit order are parameters 0-2
// (X, Y, Z), 3 tilt, 4 pan, 5 roll, 7 FOV and 6 distance.
enum FilterParam {
  kX = 0, kY, kZ, kTilt, kPan, kRoll, kDist, kFov, kThis, kStart, kStop,
  kFrequency, kSetFrequency, kStrength, kSetStrength
};
// These bits cross over the parameter order: kDist is parameter 6 but bit 7 (0x80), and kFov is
// parameter 7 but bit 6 (0x40). The six path boxes keep their order, so together they make 0x3f.
constexpr int kPathBits = 0x3f, kFovBit = 0x40, kDistBit = 0x80;

constexpr const char* kGroup = "Filter Phase";
// The second field of a value record is 256 plus its FilterParam index: "frequency" has 267 = 256
// + 11, which is kFrequency. The records themselves stand in another order (pan, 260, comes before
// tilt, 259), so a change to the enum must be matched in these numbers, not in the record order.
const ParamDef kFilterDefs[] = {
    {13, PhzF::Target, "object", "both", "Object", "0", "Filter this object", kGroup},
    {3, 267, "frequency", "0 50 0.1", "Frequency", "5",
     "Filtering frequency, lower is smoother but causes more sliding.", kGroup},
    {7, 268, "setFrequency", "", "Use this frequency", "1",
     "Whether this phase's frequency curve is used, or the incoming one.", kGroup},
    {3, 269, "strength", "0 1.0 0.01", "Strength", "1", "Filtering strength, degree to which the filtering is applied.",
     kGroup},
    {7, 270, "setStrength", "", "Use this strength", "1",
     "Whether this phase's strength curve is used, or the incoming one.", kGroup},
    {7, 256, "xpos", "", "X Axis", "0", "If checked, the X axis is filtered.", kGroup},
    {7, 257, "ypos", "", "Y Axis", "0", "If checked, the Y axis is filtered.", kGroup},
    {7, 258, "zpos", "", "Z Axis", "0", "If checked, the Z axis is filtered.", kGroup},
    {7, 260, "pan", "", "Pan Axis", "0", "If checked, the PAN axis is filtered.", kGroup},
    {7, 259, "tilt", "", "Tilt Axis", "0", "If checked, the TILT axis is filtered.", kGroup},
    {7, 261, "roll", "", "Roll Axis", "0", "If checked, the ROLL axis is filtered.", kGroup},
    {7, 262, "dist", "", "Distance", "0", "If checked, the object/camera or camera/origin distance is filtered.",
     kGroup},
    {7, 263, "fov", "", "FOV", "0", "If checked, the FOV is filtered.", kGroup},
    {7, 264, "this", "", "Use this frame range:", "0",
     "If checked, the frame range given here is filtered, otherwise, the whole shot.", kGroup},
    {10, -1, "getf0", "0", "Set 'in' frame", "", "Store the current frame# as the starting frame", kGroup},
    {4, 265, "start", "0 2000000000", "First Frame", "0", "Starting frame# in the shot to be solved", kGroup},
    {4, 266, "stop", "0 2000000000", "Last Frame", "0", "Ending frame# in the shot to be solved", kGroup},
    {10, -1, "getf1", "1", "Set 'out' frame", "", "Store the current frame# as the ending frame", kGroup},
};
constexpr int kDefCount = static_cast<int>(sizeof kFilterDefs / sizeof kFilterDefs[0]);

// Compute runs the filters on the target, while the frequency and strength getters replace what
// the input would answer for that target. A phase that asks through this one therefore sees its
// curves, and sees the incoming values for other objects.
class FilterPhase : public KindPhase {
 public:
  using KindPhase::KindPhase;
  int GetKind() override { return 16; }
  int GetParamTable(const ParamDef** out, int axisMode) override {
    // Built on the first call and then shared by all phases of this kind, so the pointer handed
    // out stays valid after the call.
    static const AxisSwappedTable tables(kFilterDefs, kDefCount);
    *out = tables.Get(axisMode);
    return kDefCount;
  }

  void GetTitle(Str* out) override {
    if (row < 0) return KindPhase::GetTitle(out);
    // Null is fine here because GetFilterMode ignores its argument.
    const int mode = GetFilterMode(nullptr);
    Str parts;
    auto add = [&](const char* part) {
      if (!parts.IsEmpty()) parts.Append(", ");
      parts.Append(part);
    };
    // One checked box of the six is enough for "Path". With only X and FOV checked the title is
    // "Filter Path, FOV".
    if (mode & kPathBits) add("Path");
    if (mode & kDistBit) add("Distance");
    if (mode & kFovBit) add("FOV");
    out->Printf("Filter %s", parts.IsEmpty() ? "(nothing!)" : parts.Text());
  }

  // The target is set before TargetShot is asked for the frame range. With no shot the range
  // becomes 0 to 0, which does no harm while kThis is 0, since Compute then ignores both frames.
  void InitParams() override {
    StartInit();
    const ObjRef active = ActiveObject();
    SetTargetObject(&active);
    // Relies on kX to kRoll being consecutive. A new phase filters the whole path, although the
    // table's own default for these boxes is "0".
    for (int i = kX; i <= kRoll; ++i) SetParamInt(i, 1);
    SetParamInt(kDist, 0);
    SetParamInt(kFov, 0);
    SetParamInt(kThis, 0);
    const int shot = TargetShot();
    SetParamInt(kStart, shot >= 0 ? GetShotStart(shot) : 0);
    SetParamInt(kStop, shot >= 0 ? GetShotStop(shot) : 0);
    InitParam(kFrequency, 5);
    SetParamInt(kSetFrequency, 1);
    InitParam(kStrength, 1);
    SetParamInt(kSetStrength, 1);
  }

  // A row from before the curves keeps the incoming frequency and strength.
  int UpgradeParams() override {
    // A current row has at least kSetStrength + 1 = 15 parameters and is left alone. A shorter one
    // gets all four values, with both switches at 0 where InitParams sets 1, so the getters below
    // keep passing on the input's answers.
    if (ParamCount() > kSetStrength) return 0;
    InitParam(kFrequency, 5);
    SetParamInt(kSetFrequency, 0);
    InitParam(kStrength, 1);
    SetParamInt(kSetStrength, 0);
    return 1;
  }

  void OnParamButton(int button) override { SetFrameFromCurrent(button == 0 ? kStart : kStop); }
  void OnParamChanged() override { ClampRange(kStart, kStop); }

  // The checked boxes, whatever object is asked.
  int GetFilterMode(const ObjRef*) override {
    // Indexed by parameter number, so the last two entries carry the swap of distance and FOV. X,
    // Z and distance checked give 1 + 4 + 0x80 = 0x85.
    static const int kBitOf[8] = {1, 2, 4, 8, 16, 32, kDistBit, kFovBit};
    int mode = 0;
    for (int i = kX; i <= kFov; ++i)
      if (GetParamInt(i)) mode |= kBitOf[i];
    return mode;
  }
  double GetFilterFrequencyAt(const ObjRef* obj, int f) override {
    // Both conditions must hold for the curve to be read at frame f; otherwise the question goes
    // on to the input. Strength has its own switch, so one can be replaced without the other.
    return IsTarget(obj) && GetParamInt(kSetFrequency) ? GetParamAt(kFrequency, f)
                                                       : input->GetFilterFrequencyAt(obj, f);
  }
  double GetFilterStrengthAt(const ObjRef* obj, int f) override {
    return IsTarget(obj) && GetParamInt(kSetStrength) ? GetParamAt(kStrength, f) : input->GetFilterStrengthAt(obj, f);
  }

  int Compute() override {
    const ObjRef target = GetTargetObject();
    if (target.row < 0) {
      Str name;
      GetName(&name);
      SolverLogf(Qi(), "%s: no object to filter.", name.Text());
      return 0;
    }
    const ObjRef cam = scene->GetObjCamera(target);
    const bool range = GetParamInt(kThis) != 0;
    // With the box off both ends are -1, which stands for the whole shot, and the stored start and
    // stop are not used.
    const int first = range ? GetParamInt(kStart) : -1, last = range ? GetParamInt(kStop) : -1;
    const int mode = GetFilterMode(&target);
    // Path and distance exclude each other here: mode 0x81 makes one FilterPath call and no
    // FilterDistance call. FOV is tested separately below and goes to the camera instead of the
    // target. With no box checked nothing is filtered and the phase still succeeds.
    if (mode & kPathBits)
      FilterPath(&target, first, last);  // the distance too, when checked
    else if (mode & kDistBit)
      FilterDistance(&target, first, last);
    if (mode & kFovBit) FilterFOV(&cam, first, last);
    return 1;
  }
};

}  // namespace

Phase* MakeFilterPhase(QilScene* scene, int row) { return new FilterPhase(scene, row); }

// Hands over the table as written above, not one of the axis-swapped forms that GetParamTable
// returns.
void FilterKindTables(KindTablePush push) { push(KindTable{"filterphase_ui", kFilterDefs, kDefCount}); }
