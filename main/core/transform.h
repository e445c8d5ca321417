// Rigid transforms and rotation angles: the conventions of every pose in the
// program (cameras, objects, meshes, lights, exported nodes).
//
// A Transform is twelve doubles: the 3×3 part row by row (m[0..8]), then the
// translation (m[9..11]); the scene stores it in this layout. Points are row
// vectors: p maps to p·M + t, a direction v to v·M, so row i of M is the image
// of the i-th unit axis. A followed by B is the transform (A·B, tA·B + tB).
//
// Angle triples are (X, Y, Z) in that slot order whatever the rotation order.
// Builders and extractors take radians; the Unwrap functions take degrees.
// A rotation order names the axes in the order they apply to a point; with
// Rx, Ry, Rz the right-handed matrices for column vectors, order XYZ gives
// M = (Rz·Ry·Rx)ᵀ. Stored order codes: 0 ZXY, 1 XYZ, 2 ZYX, 3 YXZ.
//
// All functions are pure and reentrant; outputs may alias inputs where said.
#pragma once

#include <cstdint>

struct Transform {
  double m[12];
};

enum RotationOrder { kRotZXY = 0, kRotXYZ = 1, kRotZYX = 2, kRotYXZ = 3 };

// out = first then second; out may be either input.
void XformMul(Transform* out, const Transform* first, const Transform* second);
// out = the inverse of in (general 3×3 inverse, so scale and shear invert);
// a singular 3×3 part gives twelve zeros. In place allowed.
void XformInvert(Transform* out, const Transform* in);
// out = v·M (no translation); out may be v.
void XformApplyRot(double* out, const double* v, const Transform* xform);

// Rotation-only transforms from radians: order XYZ, and order ZXY.
void XformFromAngles(Transform* out, const double* angles);
void RotFromAnglesAlt(Transform* out, const double* angles);

// Angles in radians from a rotation, each the inverse of its order's builder;
// at the gimbal pole the angle that applies first is 0.
void XformToAnglesXYZ(const Transform* xform, double* angles);
void XformToAngles(const Transform* xform, double* angles);     // ZXY
void XformToAnglesZYX(const Transform* xform, double* angles);
void XformToAnglesAlt(const Transform* xform, double* angles);  // YXZ

// An equivalent triple of `angles` (the same rotation) that stays close to
// `reference`, the neighbouring frame's triple; degrees. out may be angles.
void UnwrapAngles(double* out, const double* angles, const double* reference);  // ZXY
void UnwrapAnglesXYZ(double* out, const double* angles, const double* reference);
void UnwrapAnglesZYX(double* out, const double* angles, const double* reference);
void UnwrapAnglesYXZ(double* out, const double* angles, const double* reference);

// Keeps row 2 as the primary axis (normalised) and rebuilds a right-handed
// orthonormal frame whose row 0 is horizontal (world up +Z); the translation
// is untouched. Zero-length rows normalise to zero.
void RotFromZAxis(Transform* xform);

// True when left ≤ x < right and top ≤ y < bottom; rect is {left, top,
// right, bottom}.
bool PtInRect(const int32_t* rect, int32_t x, int32_t y);
