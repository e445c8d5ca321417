// Preview samples of the perspective view: each rendering of a preview frame
// is one sample, shifted by a sub-pixel jitter (anti-aliasing) and, in the
// motion-blur qualities, moved to a time inside the shutter interval. The
// sub-frame accessors give the cameras', objects' and meshes' values at the
// sample's time; with a sub-frame offset of 0 they are the plain values.
#pragma once

#include "core/transform.h"

class QilI;

// The preview qualities 0 "None" .. 7 "MoBlur Max".
constexpr int kPerspQualityCount = 8;
extern const char* const kPerspQualityNames[kPerspQualityCount];

// The sampling state of one render.
struct PerspSampling {
  int sampleCount = 1;
  const double* jitterTable = nullptr;  // (x, y) pairs in 0 .. 1
  const int* timeOrderTable = nullptr;  // null without motion blur
  double mbShutterAngle = 0, mbShutterPhase = 0;
  double jitterX = 0, jitterY = 0;
  double subframeOffset = 0;
};

// Chooses the tables of a quality (clamped to 0 .. 7), with the shot's
// shutter angle and phase (degrees) for the motion-blur qualities.
void ChoosePerspSampling(PerspSampling* s, int quality, double shutterAngle, double shutterPhase);
// Sample j of the chosen tables: its jitter and its sub-frame offset.
void SetPerspSample(PerspSampling* s, int j);
// Back to the plain frame after its last sample.
void EndPerspSamples(PerspSampling* s);

// The object's field of view at frame + offset; the result is the validity
// of the frame itself.
int GetSubframeFOV(QilI* scene, double offset, int object, int frame, double* fov);
// The object's pose (solved, else seed) at frame + offset; the result is the
// pose state of the frame itself.
int GetSubframePose(QilI* scene, double offset, int object, int frame, Transform* pose);
// The mesh's world transform at frame + offset (a mesh without a parent
// object never moves).
void GetSubframeMeshTransform(QilI* scene, double offset, int mesh, int frame, Transform* out);
// The mesh floor's world transform of a mesh at a frame, installed at
// start-up; unset, every mesh sits at the origin unturned.
extern void (*ThePerspMeshWorldTransform)(QilI* scene, int mesh, int frame, Transform* out);

// The motion k (0 .. 1) of the way from `from` to `to`: rotation by k of the
// angles of the relative rotation, position k of the way.
void BlendTransform(const Transform& from, const Transform& to, double k, Transform* out);
