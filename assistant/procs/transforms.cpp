/*
 * Does the arithmetic of the rule language's transforms. Each operation reads its operands from
 * the text of their atoms into twelve doubles, computes there, and writes the result as a new atom
 * through NewTransform, so an existing transform is never altered. Operands are found by their
 * position among the call's children, counting the words between them. Compose and EulerAngles fix
 * the order of rotations that the procs depend on.
 */
#include "assistant/procs/transforms.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/procs/contract.h"
#include "assistant/procs/procargs.h"
#include "assistant/procs/vectors.h"
#include "core/base/localefree.h"

namespace {

constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;

// A missing argument reads as twelve zeros, which is not the identity.
Transform ArgTransform(const RCLXTree* arg) { return AtomTransform(arg ? arg->Atom() : nullptr); }

RCLXTree* TransformValue(RCLWorld* w, const Transform& t) {
  return new RCLXTree(kXTerminal, w->NewTransform(t));
}

Transform Identity() { return {{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}}; }

// The rotation about the axis letter by degrees, or false for another
// letter.
bool AxisRotation(char axis, double degrees, Transform* out) {
  // The sine signs follow the row-vector convention: 90 degrees about z makes row 0 (0, 1, 0), so
  // the x axis turns onto the y axis. For an unknown letter *out is left as it was.
  const double a = degrees * kDegToRad, c = std::cos(a), s = std::sin(a);
  switch (axis) {
    case 'x':
      *out = {{1, 0, 0, 0, c, s, 0, -s, c, 0, 0, 0}};
      return true;
    case 'y':
      *out = {{c, 0, -s, 0, 1, 0, s, 0, c, 0, 0, 0}};
      return true;
    case 'z':
      *out = {{c, s, 0, -s, c, 0, 0, 0, 1, 0, 0, 0}};
      return true;
    default:
      return false;
  }
}

// Pan about z, tilt about x and roll about y, in degrees, of R = Ry(roll) ·
// Rx(tilt) · Rz(pan).
Vector EulerAngles(const Transform& x) {
  const double* t = x.m;
  // Row 1 of R is (-cos tilt · sin pan, cos tilt · cos pan, sin tilt), so h is the size of cos
  // tilt. A pan of 30 alone gives row 1 about (-0.5, 0.866, 0), h = 1, and 30 comes back.
  const double h = std::sqrt(t[3] * t[3] + t[4] * t[4]);
  // With the tilt at 90 or -90 degrees, pan and roll turn about the same line and cannot be told
  // apart. Roll is then taken as 0 and the pan is read from row 0 instead.
  if (std::fabs(h) < 1e-8)
    return {std::atan2(t[1], t[0]) * kRadToDeg, std::atan2(t[5], 0) * kRadToDeg, 0};
  return {std::atan2(-t[3], t[4]) * kRadToDeg, std::atan2(t[5], h) * kRadToDeg,
          std::atan2(-t[2], t[8]) * kRadToDeg};
}

// The transform of child 0 with its position changed by the last child's
// vector: sign +1 adds, -1 subtracts, 0 replaces.
RCLXTree* Moved(RCLXTree* call, int sign, RCLWorld* w) {
  // Only m[9] to m[11] change; the rotation is carried over. A position x of 5 with a vector x of
  // 2 becomes 7, 3 or 2 for sign 1, -1 or 0.
  Transform t = ArgTransform(ProcArg(call, 0));
  const Vector v = ArgVector(LastArg(call));
  const double d[3] = {v.x, v.y, v.z};
  for (int j = 0; j < 3; ++j)
    t.m[9 + j] = sign == 0 ? d[j] : sign > 0 ? t.m[9 + j] + d[j] : t.m[9 + j] - d[j];
  return TransformValue(w, t);
}

}  // namespace

Transform Compose(const Transform& first, const Transform& second) {
  const double *a = first.m, *b = second.m;
  Transform r{};
  // The first position is rotated by the second transform like any other row. Position (1, 0, 0)
  // followed by 90 degrees about z and an offset of (0, 0, 5) ends at about (0, 1, 5).
  for (int i = 0; i < 4; ++i)  // rows 0..2, then the position as row 3
    for (int j = 0; j < 3; ++j)
      r.m[3 * i + j] = a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
  // Only the position row takes the second offset, since the rotation rows are directions.
  for (int j = 0; j < 3; ++j) r.m[9 + j] += b[9 + j];
  return r;
}

Transform AtomTransform(const RCLAtom* atom) {
  Transform x{};
  double* t = x.m;
  // A blank in the pattern matches any run of blanks or none, so the text NewTransform writes
  // without them is read too, and %lg skips the padding in front of each number.
  if (atom)
    CScan(atom->Text(), "[[%lg,%lg,%lg], [%lg,%lg,%lg], [%lg,%lg,%lg], [%lg,%lg,%lg]]", &t[0],
                &t[1], &t[2], &t[3], &t[4], &t[5], &t[6], &t[7], &t[8], &t[9], &t[10], &t[11]);
  return x;
}

RCLAtom* RCLWorld::NewTransform(const Transform& x) {
  const double* t = x.m;
  // A double takes at most 24 characters in this format, so twelve of them with brackets and
  // commas need 309 and fit. Seventeen significant digits bring back the same double when the text
  // is read again.
  char text[400];
  CFormat(
      text, sizeof text,
      "[[%22.16le,%22.16le,%22.16le],[%22.16le,%22.16le,%22.16le],[%22.16le,%22.16le,%22.16le],"
      "[%22.16le,%22.16le,%22.16le]]",
      t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9], t[10], t[11]);
  return NewAtom(text, NewNameSpace("transform"));
}

Transform RCLWorld::ToTransform(RCLAtom* atom) { return AtomTransform(atom); }

RCLXTree* XFidentity(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* w) {
  return TransformValue(w, Identity());
}

RCLXTree* XFbuild(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  Transform x{};
  for (int k = 0; k < 4; ++k) {
    // The vectors stand at children 2, 4, 6 and 8, with a word before each. The fourth lands in
    // m[9] to m[11], the position.
    const Vector v = ArgVector(ProcArg(call, 2 + 2 * k));
    x.m[3 * k] = v.x;
    x.m[3 * k + 1] = v.y;
    x.m[3 * k + 2] = v.z;
  }
  return TransformValue(w, x);
}

RCLXTree* XFsay(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  const Transform held = ArgTransform(ProcArg(call, 1));
  const double* t = held.m;
  RString line;
  w->showList.Add("the transform:", 0);
  for (int i = 0; i < 3; ++i) {
    line.Printf("[%lg, %lg, %lg],", t[3 * i], t[3 * i + 1], t[3 * i + 2]);
    w->showList.Add(line, 0);
  }
  line.Printf("[%lg, %lg, %lg] (position)", t[9], t[10], t[11]);
  w->showList.Add(line, 0);
  // Speech gets the whole transform as one line, with no commas between the numbers of a row.
  if (w->speechOn) {
    line.Printf("the transform [%lg %lg %lg], [%lg %lg %lg], [%lg %lg %lg], position [%lg %lg %lg]",
                t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9], t[10], t[11]);
    w->sayList.Add(line, 0);
  }
  return nullptr;
}

RCLXTree* XFoffset(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) { return Moved(call, 1, w); }
RCLXTree* XFsuboffset(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  return Moved(call, -1, w);
}
RCLXTree* XFsettrans(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) { return Moved(call, 0, w); }

RCLXTree* XFmult(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  // Child 0 is applied first and the last child after it; swapping them gives a different
  // transform in general.
  return TransformValue(w, Compose(ArgTransform(ProcArg(call, 0)), ArgTransform(LastArg(call))));
}

RCLXTree* XFmultvec(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  const Vector v = ArgVector(ProcArg(call, 0));
  const Transform held = ArgTransform(LastArg(call));
  const double* t = held.m;
  // The position is added, so the vector is treated as a point: (1, 2, 3) under a pure offset of
  // (10, 0, 0) gives (11, 2, 3). The grouping of the sums decides the rounding, and so the last
  // digits of the atom's text.
  return VectorValue(w, {(v.x * t[0] + v.y * t[3]) + v.z * t[6] + t[9],
                         (v.x * t[1] + v.y * t[4]) + v.z * t[7] + t[10],
                         (v.x * t[2] + v.y * t[5]) + v.z * t[8] + t[11]});
}

RCLXTree* XFinverse(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  const Transform held = ArgTransform(LastArg(call));
  const double* m = held.m;
  // The adjugate: element (i, j) is the cofactor of (j, i).
  const double a[9] = {
      m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
      m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
      m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3]};
  // Row 0 times the first column of the adjugate is the determinant.
  const double d = m[0] * a[0] + m[1] * a[3] + m[2] * a[6];
  // A singular rotation gives zeros, not infinities.
  const double f = d == 0 ? d : 1 / d;
  Transform r{};
  for (int k = 0; k < 9; ++k) r.m[k] = a[k] * f;
  // Needs the finished inverse rotation: undoing x·R + p means subtracting p and then applying the
  // inverse, which leaves an offset of -p times that inverse. With no rotation, (5, 2, 1) becomes
  // (-5, -2, -1).
  for (int j = 0; j < 3; ++j)
    r.m[9 + j] = -(m[9] * r.m[j] + m[10] * r.m[3 + j] + m[11] * r.m[6 + j]);
  return TransformValue(w, r);
}

RCLXTree* XFrotation(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  Transform r{};
  if (!AxisRotation(ArgLetter(LastArg(call)), ArgNumber(ProcArg(call, 2)), &r))
    return new RCLXTree("unknown rotation axis");
  return TransformValue(w, r);
}

RCLXTree* XFrotated(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  // The word "by" is optional and moves the angle one child along.
  const int angleAt = std::strcmp(ArgText(ProcArg(call, 2)), "by") == 0 ? 3 : 2;
  Transform r{};
  if (!AxisRotation(ArgLetter(LastArg(call)), ArgNumber(ProcArg(call, angleAt)), &r))
    return new RCLXTree("unknown rotation axis");
  // The new rotation comes second, so the position swings about the origin as well: (1, 0, 0)
  // turned 90 degrees about z goes to about (0, 1, 0).
  return TransformValue(w, Compose(ArgTransform(ProcArg(call, 0)), r));
}

RCLXTree* XFposvec(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  const Transform held = ArgTransform(ProcArg(call, 0));
  const double* t = held.m;
  return VectorValue(w, {t[9], t[10], t[11]});
}

RCLXTree* XFcoord(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  const Transform held = ArgTransform(ProcArg(call, 0));
  const double* t = held.m;
  switch (ArgLetter(ProcArg(call, 3))) {
    case 'x':
      return new RCLXTree(kXTerminal, w->NewNumber(t[9]));
    case 'y':
      return new RCLXTree(kXTerminal, w->NewNumber(t[10]));
    case 'z':
      return new RCLXTree(kXTerminal, w->NewNumber(t[11]));
    default:
      return new RCLXTree("unknown vector component");
  }
}

RCLXTree* XFrotvec(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  return VectorValue(w, EulerAngles(ArgTransform(ProcArg(call, 0))));
}

RCLXTree* XFrotang(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  // EulerAngles returns pan, tilt and roll in x, y and z, which is the order the letters below
  // pick from.
  const Vector a = EulerAngles(ArgTransform(ProcArg(call, 0)));
  switch (ArgLetter(ProcArg(call, 3))) {
    case 'p':
      return new RCLXTree(kXTerminal, w->NewNumber(a.x));
    case 't':
      return new RCLXTree(kXTerminal, w->NewNumber(a.y));
    case 'r':
      return new RCLXTree(kXTerminal, w->NewNumber(a.z));
    default:
      return new RCLXTree("unknown rotation angle");
  }
}
