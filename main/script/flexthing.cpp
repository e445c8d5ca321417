// Flexes in scripts: a flex's attributes, its curve in the script's axes,
// the even re-spacing of its way points and copies; its seed and way points
// element by element, and the curves that belong to it.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "curves/access/flexaxs.h"
#include "curves/access/pointspline.h"
#include "prefs/wfprefs.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "script/geomthings.h"
#include "script/listthing.h"
#include "script/rowfields_pvt.h"
#include "script/sceneitems.h"
#include "script/tamsel.h"
#include "script/values.h"

namespace {

// A stored colour equal to this value counts as "not chosen": "netcolor" then takes the preference
// colour instead.
constexpr int kDefaultFlexColor = 0x818283;
constexpr int kFlexColorEntry = 107;  // "Flex 3-d curve" in the colour list
// The most way points one "EquiStep" may ask for: past this the script's
// step decides how much memory the call takes.
constexpr double kMaxEquiStepPoints = 1e6;

bool Is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

QilI* SceneOf(Tamsel* interp) { return interp ? interp->scene : nullptr; }

// The 2 passed here matches the one InternalVector passes for the way back; change them together,
// or a point read by a script and written back would no longer land where it was.
TmsRef* VectorInScriptAxes(Tamsel* interp, const Vector& p, int at) {
  const double v[3] = {p.x, p.y, p.z};
  TmsRef* r = interp->GetVectorAttr(v, "vec", 2, "");
  if (r) r->line = at;
  return r;
}

// A script vector in the internal axes; false for any other value.
bool InternalVector(Tamsel* interp, TmsRef* value, Vector* out) {
  // The kind is checked before GetComponents because p has room for three numbers, which a
  // transform's twelve would overrun. On false, out is left as it was.
  if (!value || value->Kind() != kTmsVector) return false;
  double p[3] = {0, 0, 0};
  value->GetComponents(p);
  interp->VectorFromScript(p, 2);
  *out = Vector{p[0], p[1], p[2]};
  return true;
}

// The plain numeric attributes, shared by GetAttr and SetAttr, so a new row here becomes readable
// and writable at once. The loops in both treat "err" apart: it is read as a double and cannot be
// set.
const struct {
  const char* name;
  int field;
} kFlexNumbers[] = {{"isVisible", FlexF::Shown},    {"err", FlexF::Error},        {"startMode", FlexF::StartMode},
                    {"endingMode", FlexF::EndMode}, {"color", FlexF::Color},      {"isExported", FlexF::Exported},
                    {"lock", FlexF::Lock}};

}  // namespace

TmsRef* QilFlexThing::GetAttr(const char* name, int at) {
  // Off the scene's thread the method runs itself again through OnSceneThread and hands back that
  // run's result. The test stands first so that nothing of the scene is touched before the switch.
  if (OnOtherThread()) return OnSceneThread([&] { return GetAttr(name, at); });
  QilI* s = SceneOf(interp);
  // The thing holds a row number rather than the flex itself, and rows can change between two
  // script steps, so the row is checked on each access before it is read.
  if (!s || !interp->CheckRow(A_FLEX, row, at)) return nullptr;
  if (Is(name, "obj")) {
    // A flex without an object holds -1. That, or a number past the end of the object table, gives
    // null without an error report, which tells a script that there is no host.
    const int host = RowInt(s, A_FLEX, row, FlexF::Object, -1);
    return host >= 0 && host < s->GetSafeCount(A_OBJ) ? new QilObjThing(interp, at, host) : nullptr;
  }
  if (Is(name, "curve")) return new QilFlexCurveListThing(interp, at, row);
  if (Is(name, "nm")) return NewStringThing(interp, RowText(s, A_FLEX, row, FlexF::Name).c_str(), at);
  if (Is(name, "uniqueID")) return NewStringThing(interp, RowUniqueId(s, A_FLEX, row, FlexF::UniqueId).c_str(), at);
  if (Is(name, "way")) return new QilFlexWayListThing(interp, at, row);
  if (Is(name, "seed")) return new QilFlexSeedListThing(interp, at, row);
  if (Is(name, "start")) return VectorInScriptAxes(interp, RowVector(s, A_FLEX, row, FlexF::StartHandle), at);
  if (Is(name, "ending")) return VectorInScriptAxes(interp, RowVector(s, A_FLEX, row, FlexF::EndHandle), at);
  if (Is(name, "netcolor")) {
    const int c = RowInt(s, A_FLEX, row, FlexF::Color, kDefaultFlexColor);
    // The colour to show rather than the one stored: 0xFF0000 comes back unchanged, while 0x818283
    // becomes the preference colour, or stays 0x818283 when no preferences are loaded. The
    // attribute "color" gives the stored number in both cases.
    const int shown = c != kDefaultFlexColor || !TheWFPrefs ? c : TheWFPrefs->GetColor(PREF_COLOR, kFlexColorEntry);
    return NewDoubleThing(interp, at, shown);
  }
  for (const auto& f : kFlexNumbers) {
    if (!Is(name, f.name)) continue;
    // The error is kept as a double; reading it through RowInt like the other entries would lose
    // its fraction.
    if (f.field == FlexF::Error) return NewDoubleThing(interp, at, RowDouble(s, A_FLEX, row, f.field, 0));
    return NewDoubleThing(interp, at, RowInt(s, A_FLEX, row, f.field, 0));
  }
  Tamsel::ExecError(interp, "No such attribute", at);
  return nullptr;
}

// Gives 1 when the value was stored and 0 otherwise. A known name with an unsuitable value drops
// out of its branch to the same report as an unknown name.
int QilFlexThing::SetAttr(const char* name, TmsRef* value, TmsRef* target) {
  if (OnOtherThread()) return OnSceneThread([&] { return SetAttr(name, value, target); });
  QilI* s = SceneOf(interp);
  if (!s || !interp->CheckRow(A_FLEX, row, line)) return 0;
  // A value is needed for every name but "obj", whose "no value" unhosts.
  if (Is(name, "obj")) {
    if (!value) {
      // The -1 written here is what GetAttr("obj") reads as no object.
      s->SetInt(-1, A_FLEX, row, FlexF::Object);
      return 1;
    }
    // The type name is compared before the cast because row is read from the value as a
    // QilItemThing; another kind of value goes on to the error below.
    if (std::strcmp(value->TypeName(), "QilObj") == 0) {
      s->SetInt(static_cast<QilItemThing*>(value)->row, A_FLEX, row, FlexF::Object);
      return 1;
    }
  } else if (value && Is(name, "nm")) {
    Str text;
    value->ToStr(text);
    s->SetString(text.Text(), A_FLEX, row, FlexF::Name);
    return 1;
  } else if (Is(name, "start") || Is(name, "ending")) {
    Vector p{};
    // A missing value needs no test of its own here, as InternalVector answers false for null.
    if (InternalVector(interp, value, &p)) {
      s->Set(DT_VECTOR, &p, sizeof p, A_FLEX, row, Is(name, "start") ? FlexF::StartHandle : FlexF::EndHandle);
      return 1;
    }
  } else if (value) {
    for (const auto& f : kFlexNumbers) {
      // Skipping "err" makes it read-only: the loop finds no other match and the name is reported
      // like an unknown one.
      if (!Is(name, f.name) || f.field == FlexF::Error) continue;
      s->SetInt(TmsToInt(value->ToDouble()), A_FLEX, row, f.field);
      return 1;
    }
  }
  Tamsel::ExecError(interp, "No such attribute", line);
  return 0;
}

TmsRef* QilFlexThing::Call(const char* name, Tab<TmsRef*>& args, int at) {
  if (OnOtherThread()) return OnSceneThread([&] { return Call(name, args, at); });
  QilI* s = SceneOf(interp);
  const int n = args.Count();
  // The argument is evaluated once, up front. With no argument or several, a0 stays null and the
  // one-argument members below do not match.
  TmsRef* a0 = n == 1 && args[0] ? args[0]->Evaluate() : nullptr;
  if (!s || (n == 1 && !a0)) return QilItemThing::Call(name, args, at);
  if (!interp->CheckRow(A_FLEX, row, at)) return nullptr;
  const bool pt = Is(name, "Pt"), interpolate = Is(name, "Interpolate");
  if ((pt || interpolate) && a0) {
    PointSpline3 path;
    s->GetFlexPath(row, &path);
    // Both members take the same point of the flex's path. "Pt" turns it into the script's axes,
    // while "Interpolate" returns the internal coordinates as they are. The path is fetched anew
    // on each call, so it follows edits made in between.
    const Vector p = path.Eval(a0->ToDouble());
    if (pt) return VectorInScriptAxes(interp, p, at);
    const double v[3] = {p.x, p.y, p.z};
    return NewVectorThing(interp, v, at);
  }
  if (Is(name, "EquiSpace") && a0) {
    const int count = TmsToInt(a0->ToDouble());
    // A count of 1000000 passes and 1000001 is refused before the scene is changed. The null
    // returned after success means no value, not a failure.
    if (count > kMaxEquiStepPoints) {
      Tamsel::ExecError(interp, "EquiSpace makes at most 1000000 points", at);
      return nullptr;
    }
    s->EquiSpace(row, count);
    return nullptr;
  }
  if (Is(name, "EquiStep") && a0) {
    const double step = a0->ToDouble();
    ArcLengthMap map(s, row);
    const double length = map.Build();
    // The number of points is estimated as length over step: a flex 500 long with a step of 0.001
    // needs about 500000 and passes, with 0.0001 about 5000000 and is refused. The test for a
    // positive step comes first to keep zero out of the division.
    if (step > 0 && length / step > kMaxEquiStepPoints) {
      Tamsel::ExecError(interp, "EquiStep makes at most 1000000 points", at);
      return nullptr;
    }
    s->EquiStep(row, step);
    return nullptr;
  }
  if (Is(name, "EquiLength") && n == 0) {
    // Measured with the same map as the check in "EquiStep", so a script can work out beforehand
    // how many points a step will give.
    ArcLengthMap map(s, row);
    return NewDoubleThing(interp, at, map.Build());
  }
  if (Is(name, "Clone") && n == 0) {
    const int copy = s->CloneFlex(row);
    // A negative row means that no copy was made, so it must not be wrapped in a thing.
    if (copy < 0) {
      Tamsel::ExecError(interp, "no room in the scene for a new item", at);
      return nullptr;
    }
    return new QilFlexThing(interp, at, copy);
  }
  return QilItemThing::Call(name, args, at);
}

// ---------------------------------------------------------------- points

int QilFlexPointListThing::ObjectCount() {
  if (OnOtherThread()) return OnSceneThread([&] { return ObjectCount(); });
  QilI* s = SceneOf(interp);
  return s ? s->GetSafeCount(A_FLEX, owner, Field()) : 0;
}

TmsRef* QilFlexPointListThing::ObjectAt(int index, int at) {
  if (OnOtherThread()) return OnSceneThread([&] { return ObjectAt(index, at); });
  QilI* s = SceneOf(interp);
  // Scripts count points from 1 and the scene from 0, so index 1 reads element 0 and an index of 0
  // is out of range.
  if (!s || index < 1 || index > ObjectCount()) {
    Tamsel::ExecError(interp, "object index out of range", at);
    return nullptr;
  }
  Vector p{0, 0, 0};
  s->Get(DT_VECTOR, &p, sizeof p, A_FLEX, owner, Field(), index - 1);
  return VectorInScriptAxes(interp, p, at);
}

int QilFlexPointListThing::SetObjectAt(int index, TmsRef* value, TmsRef* target) {
  if (OnOtherThread()) return OnSceneThread([&] { return SetObjectAt(index, value, target); });
  QilI* s = SceneOf(interp);
  if (!s || !interp->CheckRow(A_FLEX, owner, line)) return 0;
  // One index past the end is accepted, which lets a script extend the list: with 4 points, index
  // 5 goes to Store as element 4, while 6 is refused.
  if (s->GetSafeType(A_FLEX, owner, Field()) != DT_LIS || index < 1 || index > ObjectCount() + 1) {
    Tamsel::ExecError(interp, "object index out of range", line);
    return 0;
  }
  Vector p{};
  // The value is converted before Store is called, so a wrong kind of value leaves the points as
  // they were.
  if (!InternalVector(interp, value, &p)) {
    Tamsel::ExecError(interp, "trying to assign non-vector to vertex", line);
    return 0;
  }
  Store(s, index - 1, p);
  return 1;
}

TmsRef* QilFlexPointListThing::Call(const char* name, Tab<TmsRef*>& args, int at) {
  if (OnOtherThread()) return OnSceneThread([&] { return Call(name, args, at); });
  QilI* s = SceneOf(interp);
  if (s && Is(name, "Clear") && args.Count() == 0) {
    if (!interp->CheckRow(A_FLEX, owner, at)) return nullptr;
    // Removes n points from element 0 on in a single call; an empty list is left alone, so
    // clearing twice does no harm.
    if (const int n = ObjectCount(); n > 0) s->Delete(n, A_FLEX, owner, Field(), 0);
    return nullptr;
  }
  return TmsRef::Call(name, args, at);
}

void QilFlexPointListThing::Store(QilI* s, int i, const Vector& p) {
  s->Set(DT_VECTOR, &p, sizeof p, A_FLEX, owner, Field(), i);
}

// Seeds go through SetSeedPoint instead of the plain Set above, so that the scene can apply its
// own rules, such as the lock, to the point.
void QilFlexSeedListThing::Store(QilI* s, int i, const Vector& p) { s->SetSeedPoint(owner, i, p); }

// A locked flex refuses the point with its own report; the script still
// gets the index it asked for.
TmsRef* QilFlexSeedListThing::OperatorNew() {
  if (OnOtherThread()) return OnSceneThread([&] { return OperatorNew(); });
  QilI* s = SceneOf(interp);
  if (!s || !interp->CheckRow(A_FLEX, owner, line)) return nullptr;
  // Counted before the point is added: with 3 seeds the new one is element 3, and the script gets
  // 4, its index counted from 1.
  const int n = ObjectCount();
  s->SetSeedPoint(owner, n, Vector{0, 0, 0});
  return NewDoubleThing(interp, line, n + 1);
}

// ---------------------------------------------------------------- curves

int QilFlexCurveListThing::RowCount() {
  QilI* s = SceneOf(interp);
  int n = 0;
  // The flex keeps no list of its curves here; each curve names its flex, so the count is a walk
  // over the whole curve table, adding 1 for a match.
  for (int c = 0, rows = s ? s->GetSafeCount(A_CURVE) : 0; c < rows; ++c)
    n += RowInt(s, A_CURVE, c, CurveF::Flex, -1) == owner;
  return n;
}

// Here index counts from 0, in table order. It is lowered on matches alone, since && stops at a
// curve of another flex: if curves 2, 5 and 9 belong to the flex, RowAt(1) passes 2 and returns 5.
// Past the last match the answer is -1.
int QilFlexCurveListThing::RowAt(int index) {
  QilI* s = SceneOf(interp);
  for (int c = 0, rows = s ? s->GetSafeCount(A_CURVE) : 0; c < rows; ++c)
    if (RowInt(s, A_CURVE, c, CurveF::Flex, -1) == owner && index-- == 0) return c;
  return -1;
}

TmsRef* QilFlexCurveListThing::OperatorNew() {
  if (OnOtherThread()) return OnSceneThread([&] { return OperatorNew(); });
  QilI* s = SceneOf(interp);
  if (!s) return TmsRef::OperatorNew();
  if (!interp->CheckRow(A_FLEX, owner, line)) return nullptr;
  // The new curve is made for this flex, and a negative row means there was no room for it.
  const int row = s->NewCurve(owner);
  if (row < 0) {
    Tamsel::ExecError(interp, "no room in the scene for a new item", line);
    return nullptr;
  }
  return new QilCurveThing(interp, line, row);
}
