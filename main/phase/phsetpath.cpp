// The edit kinds that set a pose by hand: typed channels of one object's
// path on one frame, as a key of their own or by carrying the whole scene
// there rigidly; and a typed position, rotation and scale applied to an
// object and everything that moves with it.
#include <cmath>

#include "core/transform.h"
#include "phase/phkinds.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "ui/viewrefresh.h"

namespace {

constexpr const char* kPosRange = "-1.0e10 1.0e10 0.1";
constexpr const char* kAngleRange = "-1000000 1000000 1.0";
constexpr const char* kXTip = "X position to be stored on the selected frame";
constexpr const char* kYTip = "Y position to be stored on the selected frame";
constexpr const char* kZTip = "Z position to be stored on the selected frame";
constexpr const char* kPanTip = "Pan rotation to be stored on the selected frame";
constexpr const char* kTiltTip = "Tilt rotation to be stored on the selected frame";
constexpr const char* kRollTip = "Roll rotation to be stored on the selected frame";

constexpr const char* kSetPathGroup = "Set Path 1f Phase";
// Ids are again the parameter number plus 256. Pan is listed before tilt, but its id is the higher
// one (261 against 260), as are the ids of their enables, so the display order differs from the
// channel order that the loops use.
const ParamDef kSetPathDefs[] = {
    {13, PhzF::Target, "object", "both", "Object", "0", "Change this object", kSetPathGroup},
    {10, -1, "setf", "0", "Set frame", "", "Store the current frame# as the frame to change",
     kSetPathGroup},
    {4, 256, "frame", "0 2000000000", "Frame#", "0", "Frame to be changed", kSetPathGroup},
    {10, -1, "setpos", "1", "Set position", "",
     "Store enabled channels of the current pose as the pose to be produced", kSetPathGroup},
    {5, 257, "xpos", kPosRange, "X Position", "0", kXTip, kSetPathGroup},
    {5, 258, "ypos", kPosRange, "Y Position", "0", kYTip, kSetPathGroup},
    {5, 259, "zpos", kPosRange, "Z Position", "0", kZTip, kSetPathGroup},
    {6, 261, "pan", kAngleRange, "Pan angle", "0", kPanTip, kSetPathGroup},
    {6, 260, "tilt", kAngleRange, "Tilt angle", "0", kTiltTip, kSetPathGroup},
    {6, 262, "roll", kAngleRange, "Roll angle", "0", kRollTip, kSetPathGroup},
    {7, 263, "doPX", "", "Do X position", "0", "Change the X position?", kSetPathGroup},
    {7, 264, "doPY", "", "Do Y position", "0", "Change the Y position?", kSetPathGroup},
    {7, 265, "doPZ", "", "Do Z position", "0", "Change the Z position?", kSetPathGroup},
    {7, 267, "doPan", "", "Do Pan rotation", "0", "Change the Pan rotation?", kSetPathGroup},
    {7, 266, "doTilt", "", "Do Tilt rotation", "0", "Change the Tilt rotation?", kSetPathGroup},
    {7, 268, "doRoll", "", "Do Roll rotation", "0", "Change the Roll rotation?", kSetPathGroup},
    {12, 270, "keyt", "0=Spline|1=Linear", "Pos key type", "0", "Use spline or linear keys",
     kSetPathGroup},
    {7, 269, "whole", "", "Carry entire scene", "0",
     "Move the whole scene too, carrying it along with the camera/object?", kSetPathGroup},
};

constexpr const char* kTransformGroup = "Transform Scene Phase";
const ParamDef kTransformDefs[] = {
    {13, PhzF::Target, "object", "both", "Object", "0",
     "Transform this object, it's children, and opposite stereo.", kTransformGroup},
    {5, 257, "xpos", kPosRange, "X Position", "0", kXTip, kTransformGroup},
    {5, 258, "ypos", kPosRange, "Y Position", "0", kYTip, kTransformGroup},
    {5, 259, "zpos", kPosRange, "Z Position", "0", kZTip, kTransformGroup},
    {6, 261, "pan", kAngleRange, "Pan angle", "0", kPanTip, kTransformGroup},
    {6, 260, "tilt", kAngleRange, "Tilt angle", "0", kTiltTip, kTransformGroup},
    {6, 262, "roll", kAngleRange, "Roll angle", "0", kRollTip, kTransformGroup},
    {3, 263, "scale", "1.0e-6 1000000 0.1", "Scaling", "1",
     "Scaling factor to be multiplied into the entire scene", kTransformGroup},
    {8, 264, "around", "0", "Rotate then offset", "0", "First rotate, then offset by the position.",
     kTransformGroup},
    {9, 264, "around", "1", "Rotate around position", "1", "Rotate around the given position.",
     kTransformGroup},
};

// Parameters 1 to 6 are the path channels in key order, 7 to 12 their
// enables.
enum { kFirstChannel = 1, kFirstEnable = 7, kWhole = 13, kKeyType = 14 };
enum { kSetFrame = 0 };

// Sets the channel order x, y, z, tilt, pan, roll that the parameters and the key type bits share.
// The pointer leads into the caller's key, so writing through it changes that key; c must be 0 to
// 5.
double* Channel(HexKey* k, int c) {
  double* v[6] = {&k->x, &k->y, &k->z, &k->tilt, &k->pan, &k->roll};
  return v[c];
}

// The camera convention: roll about Z, then tilt about X, then pan about Y.
Transform CameraPose(const HexKey& k) {
  const double st = std::sin(k.tilt), ct = std::cos(k.tilt), sp = std::sin(k.pan),
               cp = std::cos(k.pan), sr = std::sin(k.roll), cr = std::cos(k.roll);
  return Transform{{st * sp * sr + cp * cr, ct * sr, st * cp * sr - sp * cr, st * sp * cr - cp * sr,
                    ct * cr, sp * sr + st * cp * cr, ct * sp, -st, ct * cp, k.x, k.y, k.z}};
}

// The object convention: roll about Y, then tilt about X, then pan about Z.
Transform ObjectRotation(double t, double p, double r) {
  const double st = std::sin(t), ct = std::cos(t), sp = std::sin(p), cp = std::cos(p),
               sr = std::sin(r), cr = std::cos(r);
  return Transform{{cr * cp - sp * st * sr, cr * sp + cp * st * sr, -ct * sr, -sp * ct, ct * cp, st,
                    sr * cp + sp * st * cr, sr * sp - cp * st * cr, ct * cr, 0, 0, 0}};
}

const AxisPositionTables& SetPathTables() {
  // 18 is the row count. 5 and 6 are the zero-based positions of the Y and Z position rows, and 11
  // and 12 those of their enables. A row inserted ahead of them shifts these numbers, which must
  // then be changed by hand.
  static const AxisPositionTables tables(kSetPathDefs, 18, 5, 6, 11, 12);
  return tables;
}
const AxisPositionTables& TransformTables() {
  // Here the Y and Z rows are found by label, so they may move within the table, but changing
  // either label breaks the lookup.
  static const AxisPositionTables tables(kTransformDefs, 10,
                                         RecordWithLabel(kTransformDefs, 10, "Y Position"),
                                         RecordWithLabel(kTransformDefs, 10, "Z Position"));
  return tables;
}

class SetPathPhase : public CoordinateKind {
 public:
  using CoordinateKind::CoordinateKind;
  int GetKind() override { return 46; }
  int GetParamTable(const ParamDef** out, int axisMode) override {
    *out = SetPathTables().Get(axisMode);
    return 18;
  }
  void InitParams() override {
    StartInit();
    const ObjRef o = ActiveObject();
    SetTargetObject(&o);
    SetParamInt(kSetFrame, Qi()->currentFrame);
    for (int c = 0; c < 6; ++c) {
      SetParamDouble(kFirstChannel + c, 0);
      SetParamInt(kFirstEnable + c, 1);
    }
    SetParamInt(kWhole, 0);
    SetParamInt(kKeyType, 0);
    // The zeros set above remain if there is no object or no pose on this frame. Otherwise the
    // typed pose starts out equal to the existing one.
    HexKey k{};
    if (o.Ok() && Qi()->GetObjPathKey(o, Qi()->currentFrame, &k, kPathSolvedElseSeed) != 0)
      for (int c = 0; c < 6; ++c) SetParamDouble(kFirstChannel + c, *Channel(&k, c));
  }
  // Rows from before the key type make spline keys.
  int UpgradeParams() override {
    // The key type is parameter 14, so more than 14 parameters means it is already there.
    if (ParamCount() > 14) return 0;
    SetParamInt(kKeyType, 0);
    return 1;
  }
  void OnParamButton(int i) override;
  int Compute() override;

 private:
  bool Enabled(int c) { return ParamOr(kFirstEnable + c, 0) != 0; }
};

void SetPathPhase::OnParamButton(int i) {
  if (i == 0) SetFrameFromCurrent(kSetFrame);
  if (i != 1) return;
  QilI* qi = Qi();
  const ObjRef o = GetTargetObject();
  HexKey k{};
  // The pose is read on the frame being viewed, which need not be the stored frame to change.
  // Leaving here, before Begin, means that a missing object or pose opens no edit.
  if (!o.Ok() || qi->GetObjPathKey(o, qi->currentFrame, &k, kPathSolvedElseSeed) == 0) return;
  qi->Begin(QM_BEGIN_TAG);
  for (int c = 0; c < 6; ++c)
    if (Enabled(c)) SetParamDouble(kFirstChannel + c, *Channel(&k, c));
  qi->Accept("Set object pose at current frame");
  UpdateAllViews(qi, 0);
}

// Builds the wanted pose from the incoming one with the enabled channels replaced, then either
// writes it as a key on this object or moves the scene so that the object arrives at it.
int SetPathPhase::Compute() {
  const ObjRef o = GetTargetObject();
  if (!o.Ok()) return Fail("No camera/object to set the path on");
  const int f = GetParamInt(kSetFrame);
  bool all = true;
  for (int c = 0; c < 6; ++c) all = all && Enabled(c);
  HexKey e{};
  const int state = input->GetPathKey(&o, f, &e, kPathSolvedElseSeed);
  // A disabled channel takes its value from the incoming pose. Without such a pose the edit can go
  // on only if all six channels are typed.
  if (state == 0 && !all) return Fail("No existing solution to modify");
  // Bit c of the word marks channel c as linear, and bit c + 8 marks it as not keyed. A state
  // other than 2 sets all six upper bits, so that channels left disabled do not become keys.
  int word = e.keyTypes;
  if (state != 2) word |= 0x3f00;  // no channel keyed yet
  const bool linear = ParamOr(kKeyType, 0) == 1;
  HexKey set = e;
  for (int c = 0; c < 6; ++c) {
    if (!Enabled(c)) continue;
    *Channel(&set, c) = GetParamDouble(kFirstChannel + c);
    // Clears both bits of the channel, which makes it a spline key, then sets the lower one for
    // linear. Starting from 0x3f00 with X (0) and pan (4) enabled as linear, the word goes to
    // 0x3e01 and then to 0x2e11.
    word = (word & ~((1 << c) | (1 << (c + 8)))) | (linear ? 1 << c : 0);
  }
  if (ParamOr(kWhole, 0) == 0) {
    set.state = 2;
    set.keyTypes = word;
    SetPathKey(&o, f, &set, 0);
    return 1;
  }
  const Transform from = CameraPose(e), to = CameraPose(set);
  Transform fromInv, t;
  // Undoing the old pose and then applying the new one gives the motion that takes one to the
  // other. If only X changes, from 2 to 5, it is a shift of 3 along X. The order matters once
  // rotation is involved.
  XformInvert(&fromInv, &from);
  XformMul(&t, &fromInv, &to);
  // The scale of 1 keeps the move rigid. No key is written on this branch, so the key type has no
  // effect here.
  MoveObject(o, t, 1);
  return 1;
}

enum { kScale = 7, kAround = 8 };

class TransformScenePhase : public CoordinateKind {
 public:
  using CoordinateKind::CoordinateKind;
  int GetKind() override { return 50; }
  int GetParamTable(const ParamDef** out, int axisMode) override {
    *out = TransformTables().Get(axisMode);
    return 10;
  }
  void InitParams() override {
    StartInit();
    const ObjRef o = ActiveObject();
    SetTargetObject(&o);
    for (int c = 0; c < 6; ++c) SetParamDouble(kFirstChannel + c, 0);
    SetParamDouble(kScale, 1.0);
    // The two "around" rows share one parameter: 1 rotates about the typed position, 0 rotates
    // about the origin and then offsets.
    SetParamInt(kAround, 1);
  }
  // A point q becomes s·q·R + t; the scale always acts about the origin.
  int Compute() override {
    const ObjRef o = GetTargetObject();
    if (!o.Ok()) return Fail("No camera/object to scale");
    const double p[3] = {GetParamDouble(1), GetParamDouble(2), GetParamDouble(3)};
    Transform r = ObjectRotation(GetParamDouble(4), GetParamDouble(5), GetParamDouble(6));
    double turned[3] = {0, 0, 0};
    if (ParamOr(kAround, 0) == 1) XformApplyRot(turned, p, &r);
    // For rotation about p, the offset is p - p·R, which brings p back to where it was. With p =
    // (1, 0, 0) and a pan of 90 degrees, p·R is (0, 1, 0), the offset is (1, -1, 0), and p lands
    // on itself. In the other mode turned stays zero, the offset is p, and the same point ends at
    // (1, 1, 0). With a scale other than 1, p is in general no longer fixed.
    for (int c = 0; c < 3; ++c) r.m[9 + c] = p[c] - turned[c];
    MoveObject(o, r, GetParamDouble(kScale));
    return 1;
  }
};

}  // namespace

Phase* MakeSetPathPhase(QilScene* scene, int row) { return new SetPathPhase(scene, row); }
Phase* MakeTransformScenePhase(QilScene* scene, int row) {
  return new TransformScenePhase(scene, row);
}

// Pushes the tables for axis mode 0. The counts 18 and 10 repeat those in GetParamTable and in the
// table builders, so a new row means changing all three places.
void SetPathKindTables(KindTablePush push) {
  push(KindTable{"setpathphase", SetPathTables().Get(0), 18});
  push(KindTable{"transformscene", TransformTables().Get(0), 10});
}
