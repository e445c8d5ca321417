// Curves in scripts: a curve's attributes, its on/off track at the frame,
// its spline and copies; its control points, keyed at the script's frame.
// The per-frame key lists have no negative elements: at a negative frame a
// control point reads nothing and its writes are refused.
#include <algorithm>
#include <cstring>

#include "curves/access/flexaxs.h"
#include "curves/access/pointspline.h"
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

bool Is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

QilI* SceneOf(Tamsel* interp) { return interp ? interp->scene : nullptr; }

// Whether the curve's row and its control-point row are both there.
bool CheckCurve(Tamsel* interp, int curve, int at) {
  // CheckRow comes first because the control-point table is reached through the same curve index.
  // The second test covers a curve whose entry in that table is absent: with a count of 3, curve 3
  // is refused and curve 2 passes.
  if (!interp->CheckRow(A_CURVE, curve, at)) return false;
  if (curve < interp->scene->GetSafeCount(A_CURVEVTX)) return true;
  Tamsel::ExecError(interp, "scene item no longer exists", at);
  return false;
}

// The upper bound is exclusive: 0 and kMaxCurveFrames - 1 pass, while -1 and kMaxCurveFrames are
// refused.
bool FrameInRange(int frame) { return frame >= 0 && frame < kMaxCurveFrames; }

}  // namespace

// A call from another thread hands itself to OnSceneThread and returns that answer, so nothing
// below the first line touches the scene from outside. The other methods here that check rows open
// the same way.
TmsRef* QilCurveThing::GetAttr(const char* name, int at) {
  if (OnOtherThread()) return OnSceneThread([&] { return GetAttr(name, at); });
  QilI* s = SceneOf(interp);
  if (!s || !CheckCurve(interp, row, at)) return nullptr;
  if (Is(name, "obj")) {
    // A missing object reads as -1. That and an index past the end of the table both give a null
    // result without a script error, so a stale link looks like no link.
    const int obj = RowInt(s, A_CURVE, row, CurveF::Object, -1);
    return obj >= 0 && obj < s->GetSafeCount(A_OBJ) ? new QilObjThing(interp, at, obj) : nullptr;
  }
  if (Is(name, "flex")) {
    const int flex = RowInt(s, A_CURVE, row, CurveF::Flex, -1);
    return flex >= 0 && flex < s->GetSafeCount(A_FLEX) ? new QilFlexThing(interp, at, flex) : nullptr;
  }
  if (Is(name, "nm")) return NewStringThing(interp, RowText(s, A_CURVE, row, CurveF::Name).c_str(), at);
  if (Is(name, "uniqueID")) return NewStringThing(interp, RowUniqueId(s, A_CURVE, row, CurveF::UniqueId).c_str(), at);
  if (Is(name, "isVisible")) return NewDoubleThing(interp, at, RowInt(s, A_CURVE, row, CurveF::Visible, 0));
  // The on/off track is read at the interpreter's frame, so the answer can change from frame to
  // frame, whereas isVisible is a single value of the row.
  if (Is(name, "isEnabled")) return NewDoubleThing(interp, at, s->IsCurveEnabled(row, interp->CurrentFrame()));
  if (Is(name, "cp")) return new QilCurveCPListThing(interp, at, row);
  Tamsel::ExecError(interp, "No such attribute", at);
  return nullptr;
}

// Returns 1 when the value was stored and 0 when it was refused. Errors are reported at the
// object's own line, since an assignment is given no position.
int QilCurveThing::SetAttr(const char* name, TmsRef* value, TmsRef* target) {
  if (OnOtherThread()) return OnSceneThread([&] { return SetAttr(name, value, target); });
  QilI* s = SceneOf(interp);
  if (!s || !CheckCurve(interp, row, line)) return 0;
  if (Is(name, "flex")) {
    // Assigning nothing unlinks the flex by storing -1, the value GetAttr reads back as null.
    if (!value) {
      s->SetInt(-1, A_CURVE, row, CurveF::Flex);
      return 1;
    }
    // The type name must match before the cast below, which relies on it to reach the row. A value
    // of another type falls through to the error at the end.
    if (std::strcmp(value->TypeName(), "QilFlex") == 0) {
      s->SetInt(static_cast<QilItemThing*>(value)->row, A_CURVE, row, CurveF::Flex);
      return 1;
    }
  } else if (value && Is(name, "nm")) {
    Str text;
    value->ToStr(text);
    s->SetString(text.Text(), A_CURVE, row, CurveF::Name);
    return 1;
  } else if (value && Is(name, "isVisible")) {
    s->SetInt(TmsToInt(value->ToDouble()), A_CURVE, row, CurveF::Visible);
    return 1;
  } else if (value && Is(name, "isEnabled")) {
    const int frame = interp->CurrentFrame();
    // The frame is checked before the write, as the on/off track is addressed by frame. The
    // refusal leaves the track as it was.
    if (!FrameInRange(frame)) {
      Tamsel::ExecError(interp, "frame outside the shot", line);
      return 0;
    }
    s->SetCurveEnabled(row, frame, TmsToInt(value->ToDouble()) != 0);
    return 1;
  }
  Tamsel::ExecError(interp, "No such attribute", line);
  return 0;
}

TmsRef* QilCurveThing::Call(const char* name, Tab<TmsRef*>& args, int at) {
  if (OnOtherThread()) return OnSceneThread([&] { return Call(name, args, at); });
  QilI* s = SceneOf(interp);
  const int n = args.Count();
  // Only a lone argument is evaluated. If it is null or evaluates to null, the base class answers
  // the call instead, and so it does without a scene.
  TmsRef* a0 = n == 1 && args[0] ? args[0]->Evaluate() : nullptr;
  if (!s || (n == 1 && !a0)) return QilItemThing::Call(name, args, at);
  if (!CheckCurve(interp, row, at)) return nullptr;
  if (Is(name, "Pt") && a0) {
    PointSpline2 spline;
    // A negative frame is raised to 0 here, so at frame -5 the spline is that of frame 0. A
    // control point's pt differs: it gives null there.
    s->GetCurvePoints(row, std::max(interp->CurrentFrame(), 0), &spline);
    const Point p = spline.Eval(a0->ToDouble());
    const double uv[2] = {p.x, p.y};
    return NewPointThing(interp, uv, at);
  }
  if (Is(name, "Clone") && n == 0) {
    const int copy = s->CloneCurve(row);
    // A negative row means the scene could not take the copy. It is caught before a script object
    // is built on it.
    if (copy < 0) {
      Tamsel::ExecError(interp, "no room in the scene for a new item", at);
      return nullptr;
    }
    return new QilCurveThing(interp, at, copy);
  }
  return QilItemThing::Call(name, args, at);
}

// ---------------------------------------------------------------- points

int QilCurveCPListThing::RowCount() {
  QilI* s = SceneOf(interp);
  return s ? s->CurvePointCount(owner) : 0;
}

TmsRef* QilCurveCPListThing::OperatorNew() {
  if (OnOtherThread()) return OnSceneThread([&] { return OperatorNew(); });
  QilI* s = SceneOf(interp);
  if (!s) return TmsRef::OperatorNew();
  if (!CheckCurve(interp, owner, line)) return nullptr;
  // The new point goes at the end: with 3 points the count is 3, which is the index of the fourth.
  const int cp = s->GetSafeCount(A_CURVEVTX, owner);
  if (cp >= kMaxFlexRows) {
    Tamsel::ExecError(interp, "no room in the scene for a new item", line);
    return nullptr;
  }
  const RotoKey none{0, 0, 0};
  // The row has to exist before NewList can hang its key list on it. The list starts from one
  // all-zero key.
  s->Insert(1, A_CURVEVTX, owner, cp);
  s->NewList(DT_ROTOKEY, &none, sizeof none, A_CURVEVTX, owner, cp);
  return new QilCurveCPThing(interp, line, owner, cp);
}

TmsRef* QilCurveCPThing::GetAttr(const char* name, int at) {
  if (OnOtherThread()) return OnSceneThread([&] { return GetAttr(name, at); });
  QilI* s = SceneOf(interp);
  if (!s || !CheckCurve(interp, row, at)) return nullptr;
  const int frame = interp->CurrentFrame();
  if (Is(name, "curve")) return new QilCurveThing(interp, at, row);
  if (Is(name, "isKeyed")) return NewDoubleThing(interp, at, s->IsCurveKeyed(row, second, frame));
  if (Is(name, "pt")) {
    // No error is raised here; the script just receives null.
    if (frame < 0) return nullptr;
    const Point p = s->GetCurvePoint(row, second, frame);
    const double uv[2] = {p.x, p.y};
    return NewPointThing(interp, uv, at);
  }
  Tamsel::ExecError(interp, "No such attribute", at);
  return nullptr;
}

int QilCurveCPThing::SetAttr(const char* name, TmsRef* value, TmsRef* target) {
  if (OnOtherThread()) return OnSceneThread([&] { return SetAttr(name, value, target); });
  QilI* s = SceneOf(interp);
  if (!s || !CheckCurve(interp, row, line)) return 0;
  // CheckCurve vouches for the curve only, so the point's own index is tested too. With 4 points,
  // 0 to 3 pass, and a script object that outlived its point is refused.
  if (second < 0 || second >= s->CurvePointCount(row)) {
    Tamsel::ExecError(interp, "scene item no longer exists", line);
    return 0;
  }
  const int frame = interp->CurrentFrame();
  const bool pt = Is(name, "pt"), keyed = Is(name, "isKeyed");
  // The frame matters only to the two known names, so an unknown one still gets "No such
  // attribute" at a bad frame.
  if ((pt || keyed) && !FrameInRange(frame)) {
    Tamsel::ExecError(interp, "frame outside the shot", line);
    return 0;
  }
  if (pt) {
    // The kind is tested before GetComponents writes into the two-element array below.
    if (!value || value->Kind() != kTmsPoint) {
      Tamsel::ExecError(interp, "trying to assign non-point to CP", line);
      return 0;
    }
    double uv[2] = {0, 0};
    value->GetComponents(uv);
    s->SetCurvePoint(row, second, frame, uv[0], uv[1], true);
    return 1;
  }
  if (keyed && value) {
    // Only clearing a key does anything; the point is re-derived either way.
    if (TmsToInt(value->ToDouble()) == 0) s->UnkeyCurvePoint(row, second, frame);
    s->RecalcCurvePoint(row, second);
    return 1;
  }
  Tamsel::ExecError(interp, "No such attribute", line);
  return 0;
}
