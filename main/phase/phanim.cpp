// The edit kinds that hand-animate a path, a distance along the line of
// sight and a field of view. None computes anything when run: each answers
// its target's queries on the fly from the incoming answer and its own key
// lists, blended by an animated weight, so every later phase and the solver
// see the animated values at once.
#include <cmath>
#include <numbers>

#include "phase/phkinds.h"
#include "scene/types/fields.h"
#include "scene/objaxs.h"
#include "scene/qili.h"
#include "ui/viewrefresh.h"

namespace {

// Answers path and field of view queries by blending the input's answer with the phase's own
// animated parameters. A query for another object, or for the track that is not being changed,
// goes to the input untouched; otherwise the incoming entry is read, mixed by the weight at that
// frame and returned. The parameter buttons work the other way: they read the scene or the input
// and store the result as parameter keys, between Begin and Accept, before refreshing the views.
// Blending works in radians while angle parameters are kept in degrees, so each crossing converts.
constexpr double kDegToRad = std::numbers::pi / 180.0;
constexpr const char* kPosRange = "-1.0e10 1.0e10 0.1";
constexpr const char* kAngleRange = "-1000000 1000000 1.0";
constexpr const char* kSeedChoices = "0=Solve|1=Seed";
constexpr const char* kKeyChoices = "0=Spline|1=Linear";
constexpr const char* kSeedTip = "Change the solve path, or the seed path.";
constexpr const char* kWeightTip =
    "Animated blending factor between the existing scene(0) and the animated values below(1).";

constexpr const char* kPathGroup = "Animate Path Phase";
// For a button record (field -1) the fourth column is the number OnParamButton receives. The other
// fields from 256 up are the parameter number plus 256: "offset" at 271 is parameter 15, kOffset.
// The rows may be reordered for display, but fields must stay in step with the parameter constants
// below.
const ParamDef kAnimPathDefs[] = {
    {13, PhzF::Target, "object", "both", "Object", "0", "Change this object", kPathGroup},
    {12, 270, "seed", kSeedChoices, "Change track", "0", kSeedTip, kPathGroup},
    {3, 256, "weight", "0.0 1.0 0.01", "Blending", "0", kWeightTip, kPathGroup},
    {10, -1, "setposscn", "0", "Key from scene", "",
     "Store keys on enabled channels of the scene pose", kPathGroup},
    {10, -1, "setposinc", "1", "Key from incoming", "",
     "Store keys on enabled channels of the incoming phase", kPathGroup},
    {10, -1, "setallinc", "3", "Key entire shot", "",
     "Store keys for the entire shot from the incoming phase on enabled channels ", kPathGroup},
    {7, 271, "offset", "", "Treat as offsets", "0",
     "When set, the path is OFFSET by the amounts below, rather than keys being set exactly to "
     "them",
     kPathGroup},
    {5, 257, "xpos", kPosRange, "X Position", "0", "Animated X position", kPathGroup},
    {5, 258, "ypos", kPosRange, "Y Position", "0", "Animated Y position", kPathGroup},
    {5, 259, "zpos", kPosRange, "Z Position", "0", "Animated Z position", kPathGroup},
    {3, 260, "pan", kAngleRange, "Pan angle", "0", "Animated Pan rotation", kPathGroup},
    {3, 261, "tilt", kAngleRange, "Tilt angle", "0", "Animated Tilt rotation", kPathGroup},
    {3, 262, "roll", kAngleRange, "Roll angle", "0", "Animated Roll rotation", kPathGroup},
    {12, 269, "keyt", kKeyChoices, "Key type", "0", "Use spline or linear keys", kPathGroup},
    {7, 263, "doPX", "", "Enable X", "0", "Change the X position?", kPathGroup},
    {7, 264, "doPY", "", "Enable Y", "0", "Change the Y position?", kPathGroup},
    {7, 265, "doPZ", "", "Enable Z", "0", "Change the Z position?", kPathGroup},
    {7, 266, "doPan", "", "Enable Pan", "0", "Change the Pan rotation?", kPathGroup},
    {7, 267, "doTilt", "", "Enable Tilt", "0", "Change the Tilt rotation?", kPathGroup},
    {7, 268, "doRoll", "", "Enable Roll", "0", "Change the Roll rotation?", kPathGroup},
    {10, -1, "toggle", "2", "Toggle all enables", "", "Toggle all of the channel enable settings",
     kPathGroup},
};
constexpr int kAnimPathRecords = sizeof kAnimPathDefs / sizeof kAnimPathDefs[0];

constexpr const char* kDistGroup = "Animate Distance Phase";
// Same numbering as the path table: field 256 plus the parameter number, so "scale" at 260 is
// parameter 4. The two buttons send 0 and 1.
const ParamDef kAnimDistDefs[] = {
    {13, PhzF::Target, "object", "both", "Object", "0", "Change this object", kDistGroup},
    {12, 259, "seed", kSeedChoices, "Change track", "0", kSeedTip, kDistGroup},
    {3, 256, "weight", "0.0 1.0 0.01", "Blending", "0", kWeightTip, kDistGroup},
    {5, 257, "distance", "0 1.0e10 0.1", "Distance", "1",
     "Animated distance, either a value or a relative scaling factor", kDistGroup},
    {10, -1, "setposscn", "0", "Key from scene", "", "Store distance key based on the scene pose",
     kDistGroup},
    {10, -1, "setposinc", "1", "Key from incoming", "",
     "Store distance key based on the incoming phase", kDistGroup},
    {7, 260, "scale", "", "Treat as scale", "1",
     "When set, the path is SCALED by the amount below, rather than being set exactly to it.",
     kDistGroup},
    {12, 258, "keyt", kKeyChoices, "Key type", "0", "Use spline or linear keys", kDistGroup},
};

constexpr const char* kFovGroup = "Animate FOV Phase";
// Both buttons carry the name "setpos"; only the number in the fourth column, 0 or 1, tells them
// apart in OnParamButton.
const ParamDef kAnimFovDefs[] = {
    {13, PhzF::Target, "object", "cam", "Object", "0", "Change this camera", kFovGroup},
    {12, 258, "seed", kSeedChoices, "Change track", "0",
     "Change the solve FOV, or the seed FOV, track.", kFovGroup},
    {3, 256, "weight", "0.0 1.0 0.01", "Blending", "0", kWeightTip, kFovGroup},
    {3, 257, "fov", "0.1 160.0 0.1", "Field of View", "45",
     "Animated field of view to be output (subject to blending)", kFovGroup},
    {10, -1, "setpos", "0", "Set 1f FOV", "", "On this frame, store the incoming FOV as a key here",
     kFovGroup},
    {10, -1, "setpos", "1", "Set entire FOV", "",
     "On all frames, store the entire incoming FOVs as keys", kFovGroup},
};

const AxisPositionTables& AnimPathTables() {
  // Built on the first call and kept for the rest of the program, so the tables handed out stay
  // valid. The Y and Z records are looked up by label, so a label changed in the table above must
  // be changed here too.
  static const AxisPositionTables tables(
      kAnimPathDefs, kAnimPathRecords,
      RecordWithLabel(kAnimPathDefs, kAnimPathRecords, "Y Position"),
      RecordWithLabel(kAnimPathDefs, kAnimPathRecords, "Z Position"),
      RecordWithLabel(kAnimPathDefs, kAnimPathRecords, "Enable Y"),
      RecordWithLabel(kAnimPathDefs, kAnimPathRecords, "Enable Z"));
  return tables;
}

// These values are the choice numbers in kSeedChoices; kLinearKeys below likewise matches
// kKeyChoices. Changing one side alone would swap the meaning of stored parameters.
enum { kSolveTrack = 0, kSeedTrack = 1 };
enum { kLinearKeys = 1 };
// Bits 8-13 of a key-type word: the channel is not keyed on the frame.
constexpr int kNotKeyedBits = 0x3f00;

// Channel order is X, Y, Z, tilt, pan, roll, with tilt before pan, unlike the parameters. The
// index also serves as a bit number in the key-type word, so the order here must agree with those
// bits. Valid for 0 to 5 only.
double* Channel(HexKey* k, int c) {
  double* v[6] = {&k->x, &k->y, &k->z, &k->tilt, &k->pan, &k->roll};
  return v[c];
}

// What the path kinds share: which queries they answer, the incoming entry,
// the buttons' "which" and the shot of the target.
class AnimKind : public KindPhase {
 public:
  using KindPhase::KindPhase;

 protected:
  // The track choice sits at a different parameter in each path kind: 14 for the path, 3 for the
  // distance.
  virtual int SeedParam() = 0;
  bool SeedTrack() { return ParamOr(SeedParam(), kSolveTrack) == kSeedTrack; }
  // The query reads the track this phase changes of its target.
  bool Applies(const ObjRef* o, int which) {
    if (!IsTarget(o)) return false;
    // A "solved else seed" query must be animated only if it will end on the changed track. For a
    // phase on the seed track, a target without a solved path is animated under that query, but
    // once a solved path exists the query passes through. A source not named in the two returns is
    // passed through as well.
    const bool solved = HasPath(o, false);
    if (SeedTrack()) return which == kPathSeed || (which == kPathSolvedElseSeed && !solved);
    return which == kPathSolved || (which == kPathSolvedElseSeed && solved);
  }
  // The incoming entry of the same query: an entry that is not a key has
  // no channel keyed; without one the values are 0 and the animated values
  // apply in full.
  int Incoming(const ObjRef* o, int f, int which, HexKey* e, double* w) {
    // The caller must load the weight before this call, since a missing entry replaces it with 1;
    // reading it afterwards would undo that.
    const int state = input->GetPathKey(o, f, e, which);
    if (state != 2) e->keyTypes |= DefaultPathKeyTypes | kNotKeyedBits;
    if (state == 0) {
      for (int c = 0; c < 6; ++c) *Channel(e, c) = 0;
      *w = 1;
    }
    return state;
  }
  // A parameter that is not there counts as 0, which means spline keys.
  bool LinearKeys(int keyParam) { return ParamOr(keyParam, 0) == kLinearKeys; }
  // The track the buttons read of the input: the seed path, or the solved
  // path falling back to the seed.
  int ButtonWhich() { return SeedTrack() ? kPathSeed : kPathSolvedElseSeed; }
};

// Parameters 1-6 animate X, Y, Z, pan, tilt, roll; 7-12 enable them. The
// table maps each key channel (X, Y, Z, tilt, pan, roll) to both.
enum { kWeight = 0, kEnableFirst = 7, kPathKeyType = 13, kPathSeedParam = 14, kOffset = 15 };
// Indexed by key channel, not by parameter. Channel 3 is tilt: its value is parameter 5 and its
// enable 11; channel 4 is pan, with 4 and 10.
constexpr int kValueParam[6] = {1, 2, 3, 5, 4, 6};
constexpr int kEnableParam[6] = {7, 8, 9, 11, 10, 12};
constexpr bool kIsAngle[6] = {false, false, false, true, true, true};

class AnimPathPhase : public AnimKind {
 public:
  using AnimKind::AnimKind;
  int GetKind() override { return 47; }
  int GetParamTable(const ParamDef** out, int axisMode) override {
    *out = AnimPathTables().Get(axisMode);
    return kAnimPathRecords;
  }
  void InitParams() override {
    StartInit();
    const ObjRef o = ActiveObject();
    SetTargetObject(&o);
    // The weight and the six values start at 0. A weight of 0 lets the incoming path through
    // unchanged, so the key of 1 at the shot start, set last, is what makes the animated values
    // count.
    for (int i = kWeight; i <= 6; ++i) InitParam(i, 0);
    for (int c = 0; c < 6; ++c) SetParamInt(kEnableFirst + c, 1);
    SetParamInt(kPathKeyType, kLinearKeys);
    SetParamInt(kPathSeedParam, kSolveTrack);
    SetParamInt(kOffset, 0);
    SetParamKey(kWeight, ActiveShotStart(), 1.0);
  }
  int GetPathKey(const ObjRef* o, int f, HexKey* out, int which) override;
  void OnParamButton(int i) override;

 protected:
  int SeedParam() override { return kPathSeedParam; }

 private:
  bool Enabled(int c) { return ParamOr(kEnableParam[c], 0) != 0; }
  bool Offset() { return ParamOr(kOffset, 0) != 0; }
  // The input's entry on f for the buttons; valid or not.
  bool ButtonEntry(const ObjRef& o, int f, HexKey* e) {
    // Asks the input, not this phase, so a stored key never includes the phase's own animation.
    return input->GetPathKey(&o, f, e, ButtonWhich()) != 0;
  }
  // Channels that are not enabled keep their keys as they are. Angles arrive in radians and are
  // stored in degrees: pi/2 becomes 90. The caller must already have called Begin.
  void KeyEnabled(int f, HexKey e) {
    for (int c = 0; c < 6; ++c)
      if (Enabled(c))
        SetParamKey(kValueParam[c], f, *Channel(&e, c) / (kIsAngle[c] ? kDegToRad : 1));
  }
  // Used in offset mode, where matching the incoming path means an offset of 0 in each channel.
  void ZeroValues(HexKey* e) {
    for (int c = 0; c < 6; ++c) *Channel(e, c) = 0;
  }
  void KeyFromScene(const ObjRef& o, int g);
  void KeyFromIncoming(const ObjRef& o, int g);
  void KeyEntireShot(const ObjRef& o);
  void ToggleEnables();
};

int AnimPathPhase::GetPathKey(const ObjRef* o, int f, HexKey* out, int which) {
  if (!Applies(o, which)) return input->GetPathKey(o, f, out, which);
  // Read before Incoming, which may raise it to 1.
  double w = GetParamAt(kWeight, f);
  HexKey e{};
  Incoming(o, f, which, &e, &w);
  // The share of the incoming value that is kept. With incoming 10, animated 4 and weight 0.25,
  // replacing gives 4 * 0.25 + 0.75 * 10 = 8.5, while an offset gives 1 + 10 = 11.
  const double k = Offset() ? 1 : 1 - w;
  const bool linear = LinearKeys(kPathKeyType);
  int kt = e.keyTypes;
  for (int c = 0; c < 6; ++c) {
    if (!Enabled(c)) continue;
    const double v = GetParamAt(kValueParam[c], f) * (kIsAngle[c] ? kDegToRad : 1);
    *Channel(&e, c) = v * w + k * *Channel(&e, c);
    // Clears the channel's linear bit and its not-keyed bit, then sets the linear bit if asked.
    // For tilt, channel 3, that clears 0x808 and may set 0x8. Disabled channels keep their
    // incoming bits.
    kt = (kt & ~((1 << c) | (1 << (c + 8)))) | (linear ? 1 << c : 0);
  }
  e.keyTypes = kt;
  // One keyed channel is enough for state 2. If X alone is enabled over an unkeyed entry, the high
  // bits go from 0x3f00 to 0x3e00 and the entry counts as a key; only with all six bits set is it
  // 1.
  e.state = (kt & kNotKeyedBits) != kNotKeyedBits ? 2 : 1;
  *out = e;
  return e.state;
}

void AnimPathPhase::KeyFromScene(const ObjRef& o, int g) {
  QilI* qi = Qi();
  HexKey e{};
  // Leaves before Begin, so a frame without a scene pose opens no edit.
  if (qi->GetObjPathKey(o, g, &e, kPathSolvedElseSeed) == 0) return;
  if (Offset()) {
    HexKey in{};
    ButtonEntry(o, g, &in);
    // The key becomes the difference that, added to the incoming value at full weight, gives back
    // the scene pose: scene X 12 over incoming 10 stores 2.
    for (int c = 0; c < 6; ++c) *Channel(&e, c) -= *Channel(&in, c);
  }
  qi->Begin(QM_BEGIN_TAG);
  KeyEnabled(g, e);
  qi->Accept("Set keys from scene position");
  UpdateAllViews(qi, 0);
}

void AnimPathPhase::KeyFromIncoming(const ObjRef& o, int g) {
  QilI* qi = Qi();
  HexKey e{};
  if (!ButtonEntry(o, g, &e)) return;
  // In offset mode the incoming pose is reproduced by adding nothing, so zeros are keyed instead
  // of the pose.
  if (Offset()) ZeroValues(&e);
  qi->Begin(QM_BEGIN_TAG);
  KeyEnabled(g, e);
  qi->Accept("Set keys from incoming phase");
  UpdateAllViews(qi, 0);
}

void AnimPathPhase::KeyEntireShot(const ObjRef& o) {
  QilI* qi = Qi();
  // The range comes from the target's own shot, not from the active one.
  const int shot = scene->GetInt(A_OBJ, o.row, ObjF::Shot);
  const int a = GetShotStart(shot), b = GetShotStop(shot);
  qi->Begin(QM_BEGIN_TAG);
  // Both end frames are included. A frame the input has no entry for is skipped and gets no key,
  // and the whole run lies in one Begin and Accept pair.
  for (int h = a; h <= b; ++h) {
    HexKey e{};
    if (!ButtonEntry(o, h, &e)) continue;
    if (Offset()) ZeroValues(&e);
    KeyEnabled(h, e);
  }
  qi->Accept("Set entire shot keys from incoming phase");
  UpdateAllViews(qi, 0);
}

void AnimPathPhase::ToggleEnables() {
  QilI* qi = Qi();
  qi->Begin(QM_BEGIN_TAG);
  // Each enable is inverted by itself, so a mixed set stays mixed: on, on, off becomes off, off,
  // on. A missing one counts as off and turns on.
  for (int c = 0; c < 6; ++c) SetParamInt(kEnableFirst + c, ParamOr(kEnableFirst + c, 0) == 0);
  qi->Accept("Toggle enables");
  UpdateAllViews(qi, 0);
}

void AnimPathPhase::OnParamButton(int i) {
  const ObjRef o = GetTargetObject();
  const int g = Qi()->currentFrame;
  // Handled before the target check because the enables can be flipped without a target object.
  if (i == 2) return ToggleEnables();
  if (!o.Ok()) return;
  if (i == 0) KeyFromScene(o, g);
  if (i == 1) KeyFromIncoming(o, g);
  if (i == 3) KeyEntireShot(o);
}

enum { kDistance = 1, kDistKeyType = 2, kDistSeedParam = 3, kScale = 4 };

Vector Position(const HexKey& k) { return Vector{k.x, k.y, k.z}; }
double Length(const Vector& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
Vector Minus(const Vector& a, const Vector& b) { return Vector{a.x - b.x, a.y - b.y, a.z - b.z}; }

// Moves the target along the line from its camera, or from the world origin if the target is a
// camera. Only the position changes; the angles stay as they came in.
class AnimDistPhase : public AnimKind {
 public:
  using AnimKind::AnimKind;
  int GetKind() override { return 49; }
  int GetParamTable(const ParamDef** out, int) override { return HandOutTable(kAnimDistDefs, out); }
  void InitParams() override {
    StartInit();
    const ObjRef o = ActiveObject();
    SetTargetObject(&o);
    InitParam(kWeight, 0);
    InitParam(kDistance, 1.0);
    SetParamInt(kDistKeyType, kLinearKeys);
    SetParamInt(kDistSeedParam, kSolveTrack);
    // Scaling by a distance of 1 at weight 1 gives the incoming position back, so a new phase does
    // not move its target.
    SetParamInt(kScale, 1);
    const int start = ActiveShotStart();
    SetParamKey(kWeight, start, 1.0);
    SetParamKey(kDistance, start, 1.0);
  }
  int GetPathKey(const ObjRef* o, int f, HexKey* out, int which) override;
  void OnParamButton(int i) override;

 protected:
  int SeedParam() override { return kDistSeedParam; }

 private:
  bool Scale() { return ParamOr(kScale, 0) != 0; }
  // The camera's position the distance is measured from: the world origin
  // for a camera itself; false when the camera has no entry.
  template <typename Read>
  bool Distance(const ObjRef& o, Read read, double* d) {
    // The reader is passed in so that the incoming path and the regular scene are measured by the
    // same rule, each with its own camera position.
    HexKey e{}, ce{};
    if (read(o, &e) == 0) return false;
    Vector cp{0, 0, 0};
    const ObjRef c = CameraOf(o);
    // A camera resolving to the object's own row means the object is the camera itself.
    if (c.row != o.row) {
      if (read(c, &ce) == 0) return false;
      cp = Position(ce);
    }
    *d = Length(Minus(Position(e), cp));
    return true;
  }
};

int AnimDistPhase::GetPathKey(const ObjRef* o, int f, HexKey* out, int which) {
  if (!Applies(o, which)) return input->GetPathKey(o, f, out, which);
  double w = GetParamAt(kWeight, f);
  HexKey e{};
  Incoming(o, f, which, &e, &w);
  Vector cp{0, 0, 0};
  const ObjRef c = CameraOf(*o);
  if (c.row != o->row) {
    HexKey ce{};
    // A camera without an entry leaves the origin as the reference point, so the query still gets
    // an answer; the button code gives up in that case.
    if (input->GetPathKey(&c, f, &ce, which) != 0) cp = Position(ce);
  }
  const Vector v = Minus(Position(e), cp);
  const double dist = GetParamAt(kDistance, f), len = Length(v);
  // In scale mode the parameter is the factor itself; otherwise the factor stretches the vector to
  // the wanted length. With the camera at X 2 and the object at X 6, a distance of 10 gives 10 / 4
  // = 2.5 and X 12; a scale of 1.5 gives X 8. An object exactly at the camera has no direction, so
  // the factor is 0 and avoids a division by zero.
  const double factor = Scale() ? dist : (len == 0 ? 0 : dist / len);
  // The weight mixes the moved and the incoming position: 12 against 6 at weight 0.5 gives 9.
  e.x = w * (cp.x + factor * v.x) + (1 - w) * e.x;
  e.y = w * (cp.y + factor * v.y) + (1 - w) * e.y;
  e.z = w * (cp.z + factor * v.z) + (1 - w) * e.z;
  e.state = 2;
  // 0x707 covers the linear and not-keyed bits of X, Y and Z, so all three become keyed and take
  // this phase's key type, while the bits of the angles are kept.
  e.keyTypes = (e.keyTypes & ~0x707) | (LinearKeys(kDistKeyType) ? 0x7 : 0);
  *out = e;
  return 2;
}

void AnimDistPhase::OnParamButton(int i) {
  const ObjRef o = GetTargetObject();
  if (!o.Ok() || (i != 0 && i != 1)) return;
  QilI* qi = Qi();
  const int g = qi->currentFrame, which = ButtonWhich();
  double in = 0;
  auto incoming = [&](const ObjRef& x, HexKey* e) { return input->GetPathKey(&x, g, e, which); };
  // Both buttons need the incoming distance, so without it nothing is keyed, even when an absolute
  // distance would be taken from the scene.
  if (!Distance(o, incoming, &in)) return;
  if (i == 1) {
    qi->Begin(QM_BEGIN_TAG);
    // The incoming distance relative to itself is 1, so scale mode stores 1 rather than a length.
    SetParamKey(kDistance, g, Scale() ? 1.0 : in);
    qi->Accept("Set distance from incoming phase");
    UpdateAllViews(qi, 0);
    return;
  }
  double there = 0;
  auto regular = [&](const ObjRef& x, HexKey* e) {
    return qi->GetObjPathKey(x, g, e, kPathSolvedElseSeed);
  };
  if (!Distance(o, regular, &there)) return;
  // A scale relative to an incoming distance of 0 has no value: no key.
  if (Scale() && in == 0) return;
  qi->Begin(QM_BEGIN_TAG);
  // A scene distance of 15 over an incoming 10 stores 1.5 as a scale, or 15 as a plain distance.
  SetParamKey(kDistance, g, Scale() ? there / in : there);
  qi->Accept("Set distance from scene position");
  UpdateAllViews(qi, 0);
}

enum { kFov = 1, kFovSeedParam = 2 };

// Solved and seed fields of view have queries of their own, so the seed parameter decides which
// pair, key and flag, is animated, and the other pair goes to the input. There is no fallback
// between the tracks here.
class AnimFOVPhase : public KindPhase {
 public:
  using KindPhase::KindPhase;
  int GetKind() override { return 48; }
  int GetParamTable(const ParamDef** out, int) override { return HandOutTable(kAnimFovDefs, out); }
  void InitParams() override {
    StartInit();
    const ObjRef c = ActiveCamera();
    SetTargetObject(&c);
    InitParam(kWeight, 0);
    InitParam(kFov, 45);
    SetParamInt(kFovSeedParam, kSolveTrack);
    const int start = ActiveShotStart();
    // At weight 1 the 45 degrees below replace the incoming field of view from the start.
    SetParamKey(kWeight, start, 1.0);
    SetParamKey(kFov, start, 45.0);
  }
  int GetSolvedFOVKey(const ObjRef* c, int f, double* fov) override {
    if (!IsTarget(c) || SeedTrack()) return input->GetSolvedFOVKey(c, f, fov);
    return Animated(c, f, fov);
  }
  int GetSeedFOVKey(const ObjRef* c, int f, double* fov) override {
    if (!IsTarget(c) || !SeedTrack()) return input->GetSeedFOVKey(c, f, fov);
    return Animated(c, f, fov);
  }
  int GetSolvedFOVFlag(const ObjRef* c, int f) override {
    // The animated track reports 1 on every frame, whatever the input says, in keeping with
    // Animated, which has an answer for every frame.
    return IsTarget(c) && !SeedTrack() ? 1 : input->GetSolvedFOVFlag(c, f);
  }
  int GetSeedFOVFlag(const ObjRef* c, int f) override {
    return IsTarget(c) && SeedTrack() ? 1 : input->GetSeedFOVFlag(c, f);
  }
  void OnParamButton(int i) override;

 private:
  bool SeedTrack() { return ParamOr(kFovSeedParam, kSolveTrack) == kSeedTrack; }
  // The input's field of view of the changed track; its state.
  int IncomingFov(const ObjRef* c, int f, double* v) {
    return SeedTrack() ? input->GetSeedFOVKey(c, f, v) : input->GetSolvedFOVKey(c, f, v);
  }
  int Animated(const ObjRef* c, int f, double* fov) {
    // The parameter is in degrees, the answer in radians.
    double a = GetParamAt(kFov, f) * kDegToRad, v = 0;
    // Without an incoming value there is nothing to blend with, so the weight is ignored and the
    // animated value stands in full. Otherwise 60 degrees over an incoming 40 at weight 0.25 gives
    // 45.
    if (IncomingFov(c, f, &v) != 0) {
      const double w = GetParamAt(kWeight, f);
      a = w * a + (1 - w) * v;
    }
    // Callers may pass null when they want only the state.
    if (fov) *fov = a;
    return 2;
  }
};

void AnimFOVPhase::OnParamButton(int i) {
  const ObjRef c = GetTargetObject();
  if (!c.Ok() || (i != 0 && i != 1)) return;
  QilI* qi = Qi();
  double v = 0;
  if (i == 0) {
    // Nothing to store means no edit is opened. The value read is the input's, before this phase's
    // blend.
    if (IncomingFov(&c, qi->currentFrame, &v) == 0) return;
    qi->Begin(QM_BEGIN_TAG);
    SetParamKey(kFov, qi->currentFrame, v / kDegToRad);
    qi->Accept("Set fov at current value");
    UpdateAllViews(qi, 0);
    return;
  }
  const int shot = scene->GetInt(A_OBJ, c.row, ObjF::Shot);
  const int a = GetShotStart(shot), b = GetShotStop(shot);
  // One edit covers the whole shot, both end frames included; frames without an incoming value get
  // no key.
  qi->Begin(QM_BEGIN_TAG);
  for (int h = a; h <= b; ++h)
    if (IncomingFov(&c, h, &v) != 0) SetParamKey(kFov, h, v / kDegToRad);
  qi->Accept("Set fov from whole shot");
  UpdateAllViews(qi, 0);
}

}  // namespace

Phase* MakeAnimPathPhase(QilScene* scene, int row) { return new AnimPathPhase(scene, row); }
Phase* MakeAnimFOVPhase(QilScene* scene, int row) { return new AnimFOVPhase(scene, row); }
Phase* MakeAnimDistPhase(QilScene* scene, int row) { return new AnimDistPhase(scene, row); }

// The path table is given for axis mode 0. Its count is computed, but the 6 and 8 are written by
// hand and must follow any record added to or removed from those two tables.
void AnimKindTables(KindTablePush push) {
  push(KindTable{"animpath", AnimPathTables().Get(0), kAnimPathRecords});
  push(KindTable{"animfov_phase", kAnimFovDefs, 6});
  push(KindTable{"animdist_phase", kAnimDistDefs, 8});
}
