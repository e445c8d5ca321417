// Preview sample tables and the sub-frame accessors: see the header.
#include "persp/perspsample.h"

#include <algorithm>
#include <cmath>

#include "scene/types/fields.h"
#include "scene/qili.h"

// Indexed by quality in the same order as kQualities; change both together.
const char* const kPerspQualityNames[kPerspQualityCount] = {"None",       "Low",        "Medium",      "High",
                                                            "MoBlur Low", "MoBlur Mid", "MoBlur High", "MoBlur Max"};

namespace {

// Each jitter table holds x, y pairs as fractions of a pixel, two numbers per sample.
// SetPerspSample subtracts 0.5, so this single centred sample means no shift at all.
const double kJ1[] = {0.5, 0.5};
const double kJ4[] = {0.375, 0.25, 0.125, 0.75, 0.875, 0.25, 0.625, 0.75};
const double kJ9[] = {0.5,          0.5,          0.1666666666, 0.9444444444, 0.5,          0.1666666666,
                      0.5,          0.8333333333, 0.1666666666, 0.2777777777, 0.8333333333, 0.3888888888,
                      0.1666666666, 0.6111111111, 0.8333333333, 0.7222222222, 0.8333333333, 0.0555555555};
const double kJ16[] = {0.375, 0.4375, 0.625, 0.0625, 0.875, 0.1875, 0.125, 0.0625, 0.375, 0.6875, 0.875,
                       0.4375, 0.625, 0.5625, 0.375, 0.9375, 0.625, 0.3125, 0.125, 0.5625, 0.125, 0.8125,
                       0.375, 0.1875, 0.875, 0.9375, 0.875, 0.6875, 0.125, 0.3125, 0.625, 0.8125};
const double kJ25[] = {0.08038, 0.02679, 0.2536, 0.1268,  0.1536,  0.3,     0.05359, 0.4732,  0.5268, 0.05359,
                       0.4268,  0.2268,  0.3268, 0.4,     0.2268,  0.5732,  0.1268,  0.7464,  0.02679, 0.9196,
                       0.7,     0.1536,  0.6,    0.3268,  0.5,     0.5,     0.4,     0.6732,  0.3,    0.8464,
                       0.9732,  0.08038, 0.8732, 0.2536,  0.7732,  0.4268,  0.6732,  0.6,     0.5732, 0.7732,
                       0.4732,  0.9464,  0.9464, 0.5268,  0.8464,  0.7,     0.7464,  0.8732,  0.9196, 0.9732};
const double kJ36[] = {0.03649, 0.1362,  0.2642, 0.07516, 0.1808, 0.2195,  0.09749, 0.3638, 0.01416, 0.5082,
                       0.4918,  0.01416, 0.4085, 0.1585,  0.3252, 0.3028,  0.2418,  0.4472, 0.1585,  0.5915,
                       0.07516, 0.7358,  0.6362, 0.09749, 0.5528, 0.2418,  0.4695,  0.3862, 0.3862,  0.5305,
                       0.3028,  0.6748,  0.2195, 0.8192,  0.1362, 0.9635,  0.8638,  0.03649, 0.7805, 0.1808,
                       0.6972,  0.3252,  0.6138, 0.4695,  0.5305, 0.6138,  0.4472,  0.7582, 0.3638,  0.9025,
                       0.9248,  0.2642,  0.8415, 0.4085,  0.7582, 0.5528,  0.6748,  0.6972, 0.5915,  0.8415,
                       0.5082,  0.9858,  0.9858, 0.4918,  0.9025, 0.6362,  0.8192,  0.7805, 0.7358,  0.9248,
                       0.9635,  0.8638};
// The time order tables map a sample to its time slot. Each is a permutation of 0 to n - 1, so
// every slot is used exactly once, and the shuffling keeps time from following the order of the
// jitter positions.
const int kO9[] = {3, 8, 1, 4, 7, 6, 2, 5, 0};
const int kO16[] = {15, 9, 12, 7, 14, 0, 4, 2, 8, 13, 1, 5, 10, 11, 6, 3};
const int kO25[] = {5, 14, 12, 0, 17, 23, 24, 20, 4, 11, 18, 21, 9, 22, 16, 1, 7, 3, 15, 8, 13, 2, 10, 19, 6};
const int kO36[] = {26, 8,  23, 5,  1, 0,  21, 32, 35, 2,  30, 33, 13, 3, 11, 20, 4,  16,
                    34, 18, 9,  31, 15, 25, 24, 22, 28, 29, 6, 27, 12, 10, 19, 17, 14, 7};

struct Quality {
  int samples;
  const double* jitter;
  const int* order;
};
// A null order marks a quality without motion blur. The sample count must match both tables of its
// row, because SetPerspSample checks its index against the count alone.
const Quality kQualities[kPerspQualityCount] = {{1, kJ1, nullptr},  {4, kJ4, nullptr},  {9, kJ9, nullptr},
                                                {16, kJ16, nullptr}, {9, kJ9, kO9},      {16, kJ16, kO16},
                                                {25, kJ25, kO25},    {36, kJ36, kO36}};

// The rotation R(A, B, C) into the first nine elements of t.
void RotationFromAngles(double a, double b, double c, Transform* t) {
  // The layout matters to AnglesOfRotation, which reads it back: r[7] is -sin c, r[1] and r[4]
  // share the factor cos c with b, and r[6] and r[8] share it with a.
  const double sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b);
  const double sc = std::sin(c), cc = std::cos(c);
  double* r = t->m;
  r[0] = sc * sa * sb + ca * cb, r[1] = cc * sb, r[2] = sc * ca * sb - sa * cb;
  r[3] = sc * sa * cb - ca * sb, r[4] = cc * cb, r[5] = sa * sb + sc * ca * cb;
  r[6] = cc * sa, r[7] = -sc, r[8] = cc * ca;
}

// Inverse of RotationFromAngles. The root of r[1] and r[4] squared is |cos c|, which gives c
// together with r[7]; the common factor cos c then cancels out of the ratios for a and b.
void AnglesOfRotation(const Transform& t, double* a, double* b, double* c) {
  const double* r = t.m;
  const double x = std::sqrt(r[1] * r[1] + r[4] * r[4]);
  // With cos c near zero, a and b turn about the same axis and only their combination is defined.
  // Setting b to 0 leaves r[0] = cos a and r[2] = -sin a, from which a is read.
  if (std::fabs(x) < 1e-8) {
    *c = std::atan2(-r[7], 0.0), *a = std::atan2(-r[2], r[0]), *b = 0;
  } else {
    *c = std::atan2(-r[7], x), *a = std::atan2(r[6], r[8]), *b = std::atan2(r[1], r[4]);
  }
}

// No motion past the ends of the shot.
bool AtShotEnd(QilI* scene, int shot, int frame, double offset) {
  // Without a valid shot there is no range to check, so this counts as an end and callers keep the
  // whole-frame value.
  if (shot < 0 || shot >= scene->GetCount(A_SHOT)) return true;
  // A positive offset needs the frame after this one, a negative one the frame before. With Stop
  // at 100, frame 100 and offset 0.25 there is no motion, while offset -0.25 may still blend with
  // frame 99. Callers handle offset 0 themselves.
  if (offset > 0) return frame >= scene->GetInt(A_SHOT, shot, ShotF::Stop);
  return scene->GetInt(A_SHOT, shot, ShotF::Start) >= frame;
}

int ObjectShot(QilI* scene, int object) {
  if (object < 0 || object >= scene->GetCount(A_OBJ)) return -1;
  return scene->GetInt(A_OBJ, object, ObjF::Shot);
}

}  // namespace

// Hook that supplies a mesh's world transform; while it is null, every mesh gets the identity.
void (*ThePerspMeshWorldTransform)(QilI* scene, int mesh, int frame, Transform* out) = nullptr;

namespace {
void MeshWorldTransform(QilI* scene, int mesh, int frame, Transform* out) {
  if (ThePerspMeshWorldTransform) return ThePerspMeshWorldTransform(scene, mesh, frame, out);
  *out = Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
}
}  // namespace

// Clamps the quality into the table and points the sampling at static tables, so nothing has to be
// freed. Qualities without a time order get a zero shutter. It ends with all offsets at zero, so
// SetPerspSample must be called before each sample.
void ChoosePerspSampling(PerspSampling* s, int quality, double shutterAngle, double shutterPhase) {
  const Quality& q = kQualities[std::clamp(quality, 0, kPerspQualityCount - 1)];
  s->sampleCount = q.samples;
  s->jitterTable = q.jitter;
  s->timeOrderTable = q.order;
  s->mbShutterAngle = q.order ? shutterAngle : 0;
  s->mbShutterPhase = q.order ? shutterPhase : 0;
  EndPerspSamples(s);
}

// A sample number out of range, or a sampling with no table yet, resets the offsets to the plain
// centred view.
void SetPerspSample(PerspSampling* s, int j) {
  if (!s->jitterTable || j < 0 || j >= s->sampleCount) return EndPerspSamples(s);
  // Turns a position within the pixel into a shift from its centre: the first of the four-sample
  // table, (0.375, 0.25), becomes (-0.125, -0.25).
  s->jitterX = s->jitterTable[2 * j] - 0.5;
  s->jitterY = s->jitterTable[2 * j + 1] - 0.5;
  s->subframeOffset = 0;
  if (!s->timeOrderTable) return;
  // Every table with a time order has at least 9 samples, so the division by n - 1 below cannot be
  // by zero.
  const int n = s->sampleCount, o = s->timeOrderTable[j];
  // A full shutter takes the middles of n parts so neighbouring frames do
  // not repeat a time; any other covers both ends of its interval.
  const double tau = s->mbShutterAngle == 360 ? (o + 0.5) / n : double(o) / (n - 1);
  // 360 degrees make one frame. With 9 samples, a shutter of 180 and a phase of -90, slot 0 gives
  // -0.25 and slot 8 gives 0.25; a negative offset leans towards the previous frame.
  s->subframeOffset = (s->mbShutterAngle * tau + s->mbShutterPhase) / 360;
}

void EndPerspSamples(PerspSampling* s) { s->jitterX = s->jitterY = s->subframeOffset = 0; }

// Takes the rotation leading from `from` to `to`, scales its three angles by k and applies that to
// `from`; positions are blended linearly on their own. So k = 0 gives `from`. `out` may be the
// same object as `from`, as in GetSubframeMeshTransform: the rotation is finished in q before the
// first write, and each position element is read before it is replaced.
void BlendTransform(const Transform& from, const Transform& to, double k, Transform* out) {
  Transform inv, motion;
  XformInvert(&inv, &from);
  XformMul(&motion, &to, &inv);
  double a, b, c;
  AnglesOfRotation(motion, &a, &b, &c);
  Transform step{};
  RotationFromAngles(k * a, k * b, k * c, &step);
  Transform q;
  XformMul(&q, &step, &from);
  for (int i = 0; i < 9; i++) out->m[i] = q.m[i];
  for (int i = 9; i < 12; i++) out->m[i] = from.m[i] + k * (to.m[i] - from.m[i]);
}

// Blends linearly towards the neighbouring frame on the offset's side: 40 here, 44 there and an
// offset of 0.25 give 41. At a shot end, or when the neighbour has no value, *fov keeps the whole
// frame's value. The result is always the whole frame's own status.
int GetSubframeFOV(QilI* scene, double offset, int object, int frame, double* fov) {
  const int r = scene->GetObjFOV(ObjRef{object}, frame, fov);
  if (!r || offset == 0 || AtShotEnd(scene, ObjectShot(scene, object), frame, offset)) return r;
  double next = 0;
  if (!scene->GetObjFOV(ObjRef{object}, frame + (offset > 0 ? 1 : -1), &next)) return r;
  *fov += std::fabs(offset) * (next - *fov);
  return r;
}

// *pose is written first with the whole frame's pose, so every early return leaves a usable value
// of that frame.
int GetSubframePose(QilI* scene, double offset, int object, int frame, Transform* pose) {
  OldTransformKey key{};
  const int r = scene->GetObjPose(ObjRef{object}, frame, &key, kPathSolvedElseSeed);
  *pose = key.xform;
  if (offset == 0 || AtShotEnd(scene, ObjectShot(scene, object), frame, offset)) return r;
  OldTransformKey next{};
  scene->GetObjPose(ObjRef{object}, frame + (offset > 0 ? 1 : -1), &next, kPathSolvedElseSeed);
  // A neighbour with state 0 is not blended in, so the pose stays that of the whole frame.
  if (next.state == 0) return r;
  BlendTransform(key.xform, next.xform, std::fabs(offset), pose);
  return r;
}

void GetSubframeMeshTransform(QilI* scene, double offset, int mesh, int frame, Transform* out) {
  MeshWorldTransform(scene, mesh, frame, out);
  if (offset == 0) return;
  const int parent = scene->GetInt(A_MESH, mesh, MeshF::Parent);
  // The shot range comes from the parent object, so a mesh without a parent gets no sub-frame
  // motion.
  if (parent < 0 || AtShotEnd(scene, ObjectShot(scene, parent), frame, offset)) return;
  Transform next;
  MeshWorldTransform(scene, mesh, frame + (offset > 0 ? 1 : -1), &next);
  BlendTransform(*out, next, std::fabs(offset), out);
}
