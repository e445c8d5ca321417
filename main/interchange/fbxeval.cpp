// What reading needs of the kit's objects: matrices, the evaluation of
// animation curves and node transforms, and the lookups of the SDK's
// reading side.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "interchange/fbxkit.h"

namespace {

constexpr double kRadPerDeg = 0.017453292519943295;
constexpr double kDegPerRad = 57.29577951308232;

// Only the four entries of the turning plane are written; the rest come from the default matrix,
// which has to be the identity. For axis 1, i is 2 and j is 0, so the sine lands in m[0][2] and
// its negative in m[2][0].
FbxAMatrix Axis(int axis, double degrees) {
  FbxAMatrix r;
  const double a = degrees * kRadPerDeg, c = std::cos(a), s = std::sin(a);
  const int i = (axis + 1) % 3, j = (axis + 2) % 3;
  r.m[i][i] = c;
  r.m[i][j] = -s;
  r.m[j][i] = s;
  r.m[j][j] = c;
  return r;
}

FbxAMatrix Translation(const FbxDouble3& t) {
  FbxAMatrix r;
  for (int k = 0; k < 3; ++k) r.m[k][3] = t[k];
  return r;
}

FbxAMatrix Scaling(const FbxDouble3& s) {
  FbxAMatrix r;
  for (int k = 0; k < 3; ++k) r.m[k][k] = s[k];
  return r;
}

FbxDouble3 Negated(const FbxDouble3& v) { return FbxDouble3(-v[0], -v[1], -v[2]); }

}  // namespace

// ---------------------------------------------------------------- matrices

FbxAMatrix FbxEulerRotation(const FbxDouble3& d, int order) {
  // The axes in the order they are applied.
  static const int kOrders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0},
                                    {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};
  // An order outside 0 to 5 is treated as 0, that is X, then Y, then Z.
  const int* o = kOrders[order >= 0 && order < 6 ? order : 0];
  // The rotation applied first stands rightmost: order 2 lists 1, 2, 0 and so yields X * Z * Y.
  // Angles are picked by axis, not by place in the order.
  return Axis(o[2], d[o[2]]) * Axis(o[1], d[o[1]]) * Axis(o[0], d[o[0]]);
}

// Scales first, then rotates, then translates; GetS and GetR take a matrix apart on the same
// assumption.
FbxAMatrix::FbxAMatrix(const FbxVector4& t, const FbxVector4& r, const FbxVector4& s) {
  *this = Translation(FbxDouble3(t[0], t[1], t[2])) *
          FbxEulerRotation(FbxDouble3(r[0], r[1], r[2]), 0) *
          Scaling(FbxDouble3(s[0], s[1], s[2]));
}

FbxAMatrix FbxAMatrix::operator*(const FbxAMatrix& b) const {
  FbxAMatrix out;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += m[i][k] * b.m[k][j];
      out.m[i][j] = sum;
    }
  return out;
}

FbxAMatrix FbxAMatrix::Inverse() const {
  // Affine: invert the 3x3 and carry the translation.
  const double(*a)[4] = m;
  const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                     a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                     a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  FbxAMatrix r;
  // A zero scale on one axis makes the determinant 0. The default matrix is returned then, so a
  // caller gets no sign that there was no inverse.
  if (det == 0 || !std::isfinite(det)) return r;
  const double k = 1 / det;
  r.m[0][0] = (a[1][1] * a[2][2] - a[1][2] * a[2][1]) * k;
  r.m[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) * k;
  r.m[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) * k;
  r.m[1][0] = (a[1][2] * a[2][0] - a[1][0] * a[2][2]) * k;
  r.m[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) * k;
  r.m[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) * k;
  r.m[2][0] = (a[1][0] * a[2][1] - a[1][1] * a[2][0]) * k;
  r.m[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) * k;
  r.m[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) * k;
  // Needs the finished 3x3: the new translation is the old one sent through the inverse and
  // negated. Scale 2 with a translation of 6 along X gives 0.5 and -3.
  for (int i = 0; i < 3; ++i)
    r.m[i][3] = -(r.m[i][0] * a[0][3] + r.m[i][1] * a[1][3] + r.m[i][2] * a[2][3]);
  return r;
}

// Treats p as a point: its fourth component is not read and the translation is always added.
FbxVector4 FbxAMatrix::MultT(const FbxVector4& p) const {
  double out[3];
  for (int i = 0; i < 3; ++i) out[i] = m[i][0] * p[0] + m[i][1] * p[1] + m[i][2] * p[2] + m[i][3];
  return FbxVector4(out[0], out[1], out[2], 1);
}

// Scale is the length of each column. Lengths cannot show a mirroring, so a negative determinant
// is charged to X whichever axis was flipped: a scaling of (1, -2, 3) comes back as (-1, 2, 3),
// and GetR supplies the half turn about Z that makes up the difference.
FbxVector4 FbxAMatrix::GetS() const {
  double s[3];
  for (int c = 0; c < 3; ++c)
    s[c] = std::sqrt(m[0][c] * m[0][c] + m[1][c] * m[1][c] + m[2][c] * m[2][c]);
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  if (det < 0) s[0] = -s[0];
  return FbxVector4(s[0], s[1], s[2], 0);
}

FbxVector4 FbxAMatrix::GetR() const {
  const FbxVector4 s = GetS();
  double r[3][3];
  // Dividing by the signed scales leaves a plain rotation; a column of zero scale becomes zeros
  // instead of a division by zero.
  for (int i = 0; i < 3; ++i)
    for (int c = 0; c < 3; ++c) r[i][c] = s[c] != 0 ? m[i][c] / s[c] : 0;
  // R = Rz · Ry · Rx.
  const double cy = std::sqrt(r[0][0] * r[0][0] + r[1][0] * r[1][0]);
  double x, y, z;
  if (cy > 1e-12) {
    x = std::atan2(r[2][1], r[2][2]);
    y = std::atan2(-r[2][0], cy);
    z = std::atan2(r[1][0], r[0][0]);
  } else {
    // With Y at a right angle, X and Z turn about the same line and only their combination is
    // known, so Z is fixed at 0 and X takes the whole turn.
    x = std::atan2(-r[1][2], r[1][1]);
    y = std::atan2(-r[2][0], cy);
    z = 0;
  }
  return FbxVector4(x * kDegPerRad, y * kDegPerRad, z * kDegPerRad, 0);
}

void FbxAMatrix::SetT(const FbxVector4& t) {
  for (int k = 0; k < 3; ++k) m[k][3] = t[k];
}

// Replaces the whole 3x3, so any scale held there goes too; the translation stays.
void FbxAMatrix::SetR(const FbxVector4& r) {
  const FbxAMatrix rot = FbxEulerRotation(FbxDouble3(r[0], r[1], r[2]), 0);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = rot.m[i][j];
}

// Divides by the same rounded frame length that SetFrame multiplies by, so a time set to frame n
// reads back as n. Part frames are dropped toward zero.
int64_t FbxTime::GetFrameCount(EMode mode) const {
  FbxTime one;
  one.SetFrame(1, mode);
  return one.Get() > 0 ? ticks / one.Get() : 0;
}

// ---------------------------------------------------------------- curves

float FbxAnimCurve::Evaluate(FbxTime time) const {
  const int64_t t = time.Get();
  const size_t n = times.size();
  if (n == 0 || values.size() != n) return 0;
  if (t <= times[0]) return values[0];
  if (t >= times[n - 1]) return values[n - 1];
  // The two clamps above leave t strictly between the first and last key, so k + 1 is still a key.
  // The search relies on times being sorted; among equal times it takes the last.
  const size_t k = static_cast<size_t>(std::upper_bound(times.begin(), times.end(), t) - times.begin()) - 1;
  const int f = k < flags.size() ? flags[k] : FbxAnimCurveDef::eInterpolationLinear;
  const double v0 = values[k], v1 = values[k + 1];
  // In doubles: keys may lie further apart than a tick count holds.
  const double from = static_cast<double>(times[k]);
  const double span = static_cast<double>(times[k + 1]) - from;
  const double u = span > 0 ? (static_cast<double>(t) - from) / span : 0;
  if (f & FbxAnimCurveDef::eInterpolationConstant)
    return static_cast<float>((f & FbxAnimCurveDef::eConstantNext) ? v1 : v0);
  if (f & FbxAnimCurveDef::eInterpolationCubic) {
    // Hermite over the segment; the slopes are per second.
    const double seconds = span / FbxTime::kTicksPerSecond;
    // Both slope arrays are indexed by the key that starts the segment, and a missing slope counts
    // as flat. With flat ends, values 0 and 10 and u at 0.25 give 1.5625, where a linear key gives
    // 2.5.
    const double m0 = (k < rightSlopes.size() ? rightSlopes[k] : 0) * seconds;
    const double m1 = (k < nextLeftSlopes.size() ? nextLeftSlopes[k] : 0) * seconds;
    const double u2 = u * u, u3 = u2 * u;
    return static_cast<float>((2 * u3 - 3 * u2 + 1) * v0 + (u3 - 2 * u2 + u) * m0 +
                              (-2 * u3 + 3 * u2) * v1 + (u3 - u2) * m1);
  }
  return static_cast<float>(v0 + (v1 - v0) * u);
}

// Starts from the stored value and overrides only channels that have keys, so a property animated
// in Y alone keeps its X and Z. Passing kInfinite asks for the stored value itself.
FbxDouble3 FbxProperty::EvaluateValue3(FbxTime time) const {
  if (!owner || index < 0) return FbxDouble3();
  const FbxPropertyRec& r = owner->props[index];
  FbxDouble3 out(r.d[0], r.d[1], r.d[2]);
  if (time.Get() == FbxNode::kInfinite) return out;
  // The curve node of the property whose layer belongs to its scene's
  // current stack; a node outside any stack serves when there is no other.
  auto Current = [](const FbxAnimCurveNode* c) {
    // Rank 0 means not to be used at all, 1 is the fallback and 2 the current stack. A stack
    // without a scene link counts as current.
    if (!c || !c->layer) return 0;
    const FbxAnimStack* s = c->layer->stack;
    if (!s) return 1;
    return !s->scene || s->scene->GetCurrentAnimationStack() == s ? 2 : 0;
  };
  const FbxAnimCurveNode* node = nullptr;
  int best = 0;
  auto Consider = [&](const FbxAnimCurveNode* c) {
    const int rank = Current(c);
    // Strictly greater, so among equal ranks the first one offered stays, with r.curveNode ahead
    // of moreCurveNodes.
    if (rank > best) {
      best = rank;
      node = c;
    }
  };
  Consider(r.curveNode);
  for (const FbxAnimCurveNode* c : r.moreCurveNodes) Consider(c);
  if (!node) return out;
  for (int k = 0; k < node->channelCount && k < 3; ++k)
    if (const FbxAnimCurve* c = node->curves[k])
      if (c->KeyGetCount() > 0) out.v[k] = c->Evaluate(time);
  return out;
}

// ---------------------------------------------------------------- nodes

FbxCamera* FbxNode::GetCamera() const { return dynamic_cast<FbxCamera*>(attribute); }
// Like its neighbours, gives null when the attribute is missing or of another kind.
FbxLight* FbxNode::GetLight() const { return dynamic_cast<FbxLight*>(attribute); }
FbxNull* FbxNode::GetNull() const { return dynamic_cast<FbxNull*>(attribute); }
FbxSkeleton* FbxNode::GetSkeleton() const { return dynamic_cast<FbxSkeleton*>(attribute); }
bool FbxNode::GetVisibility() const {
  return const_cast<FbxNode*>(this)->FindProperty("Visibility").GetDouble() != 0;
}

namespace {

// The fallback serves a node that lacks the property. Scaling needs 1 there, since 0 would
// collapse the transform.
FbxDouble3 Prop3(FbxNode* n, const char* name, FbxTime time, const FbxDouble3& fallback) {
  const FbxProperty p = n->FindProperty(name);
  return p.IsValid() ? p.EvaluateValue3(time) : fallback;
}

}  // namespace

FbxAMatrix FbxNode::EvaluateLocalTransform(FbxTime time) {
  const FbxDouble3 zero, one(1, 1, 1);
  const FbxProperty active = FindProperty("RotationActive");
  // Without an active rotation the order and the pre- and post-rotations
  // are not applied, as the SDK documents.
  const bool rotationActive = !active.IsValid() || active.GetBool();
  const int order = rotationActive ? FindProperty("RotationOrder").GetInt() : 0;
  const FbxDouble3 t = Prop3(this, "Lcl Translation", time, zero);
  const FbxDouble3 r = Prop3(this, "Lcl Rotation", time, zero);
  const FbxDouble3 s = Prop3(this, "Lcl Scaling", time, one);
  const FbxDouble3 roff = Prop3(this, "RotationOffset", time, zero);
  const FbxDouble3 rp = Prop3(this, "RotationPivot", time, zero);
  const FbxDouble3 soff = Prop3(this, "ScalingOffset", time, zero);
  const FbxDouble3 sp = Prop3(this, "ScalingPivot", time, zero);
  FbxAMatrix pre, post;
  if (rotationActive) {
    // In the node's order, as Blender reads them.
    pre = FbxEulerRotation(Prop3(this, "PreRotation", time, zero), order);
    post = FbxEulerRotation(Prop3(this, "PostRotation", time, zero), order);
  }
  // Read from right to left: scale about the scaling pivot, add the scaling offset, rotate about
  // the rotation pivot, then translate. With scale 2 and a scaling pivot of 1 on X, x = 3 goes to
  // 2, 4 and finally 5.
  return Translation(t) * Translation(roff) * Translation(rp) * pre * FbxEulerRotation(r, order) *
         post.Inverse() * Translation(Negated(rp)) * Translation(soff) * Translation(sp) *
         Scaling(s) * Translation(Negated(sp));
}

// The walk stops before the node that has no parent, so the root's own transform is left out and a
// child of the root has equal local and global transforms.
FbxAMatrix FbxNode::EvaluateGlobalTransform(FbxTime time) {
  FbxAMatrix m = EvaluateLocalTransform(time);
  // The importer keeps trees shallow, so the walk up is short.
  for (FbxNode* p = parent; p && p->parent; p = p->parent) m = p->EvaluateLocalTransform(time) * m;
  return m;
}

double FbxCamera::GetApertureWidth() { return FindProperty("FilmWidth").GetDouble(); }
double FbxCamera::GetApertureHeight() { return FindProperty("FilmHeight").GetDouble(); }
int FbxCamera::GetApertureMode() { return FindProperty("ApertureMode").GetInt(); }

// ---------------------------------------------------------------- scene

void FbxScene::FillAnimStackNameArray(std::vector<std::string>& names) const {
  names.clear();
  for (const FbxAnimStack* s : stacks) names.push_back(s->name);
}

// A null name matches nothing; of stacks sharing a name the first wins.
FbxAnimStack* FbxScene::FindAnimStack(const char* n) const {
  for (FbxAnimStack* s : stacks)
    if (n && s->name == n) return s;
  return nullptr;
}

// The result points into takes, so it lasts only as long as that element does.
const FbxTakeInfo* FbxScene::GetTakeInfo(const char* n) const {
  for (const FbxTakeInfo& t : takes)
    if (n && t.mName == n) return &t;
  return nullptr;
}

// Null is accepted and hands the choice back to the first stack; a stack this scene does not list
// is refused and the current one stays.
bool FbxScene::SetCurrentAnimationStack(FbxAnimStack* stack) {
  if (stack && std::find(stacks.begin(), stacks.end(), stack) == stacks.end()) return false;
  currentStack = stack;
  return true;
}

FbxAnimStack* FbxScene::GetCurrentAnimationStack() const {
  return currentStack ? currentStack : (stacks.empty() ? nullptr : stacks[0]);
}

// ---------------------------------------------------------------- meshes

int FbxMesh::GetElementNormalCount() const {
  int n = 0;
  for (const auto& l : layers) n += l->normals != nullptr;
  return n;
}
FbxLayerElementNormal* FbxMesh::GetElementNormal(int k) const {
  // The test on normals must come before k--, so that only layers with normals are counted. With
  // normals in layers 0 and 2, k = 1 gives those of layer 2.
  for (const auto& l : layers)
    if (l->normals && k-- == 0) return l->normals;
  return nullptr;
}
int FbxMesh::GetElementUVCount() const {
  int n = 0;
  for (const auto& l : layers) n += static_cast<int>(l->uvs.size());
  return n;
}
// Numbering runs on through the layers in order; a negative or too large k ends in null.
FbxLayerElementUV* FbxMesh::GetElementUV(int k) const {
  for (const auto& l : layers)
    for (const auto& u : l->uvs)
      if (k-- == 0) return u.second;
  return nullptr;
}
