// The tracking tree of a GeoH hierarchy: one JeoNode per GeoH object, built
// from the scene for one tracking call or one pose evaluation and destroyed
// after it. A node caches what the solver needs at the frame under work:
// channel values and bounds, joint, pivot, world pose and mesh space, the
// camera with its projection and lens, and the attached trackers.
//
// Transforms compose so that the left one applies first (XformMul order):
// pose = jointXform·pivot·(parent's pose). The tree reads the scene through
// the scene interface and writes only where an operation says so, inside
// the caller's hold. Main thread (or the thread that owns the scene).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/base/tab.h"
#include "core/transform.h"

namespace jeoproject_pvt {
struct Params;
}

class QilI;
struct SolverLensEng;
struct JeoProbePattern;  // the reference patterns of the match-error code

// Probe positions (node coordinates: x, y, z) or their projections (u, v
// pixels in x, y and a validity mask each: all bits set valid, clear
// invalid), structure of arrays aligned on 64 bytes. Resize(n) keeps the
// contents only while the capacity suffices.
struct ProbeArrays {
  double* x = nullptr;
  double* y = nullptr;
  double* z = nullptr;
  uint64_t* valid = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;

  ProbeArrays() = default;
  ~ProbeArrays();
  ProbeArrays(const ProbeArrays&) = delete;
  ProbeArrays& operator=(const ProbeArrays&) = delete;
  void Resize(int n);
  // Exchanges the arrays (no copy).
  void Swap(ProbeArrays& other);
};

// One tracker attached to the object.
struct JeoTarget {
  int32_t tracker = -1;
  int32_t is3D = 0;  // the tracker has per-frame 3-D positions
  int32_t state =
      0;  // 0 a 2-D position already there, 1 tracked in this solve, 2 a 3-D observation
  double weight = 1;
  double u = 0, v = 0;         // observed pixel position
  double x = 0, y = 0, z = 0;  // observed 3-D position
};

class JeoNode {
 public:
  // Builds the node of objRow and, recursively, its GeoH children. A node
  // whose construction failed has objRow < 0.
  JeoNode(QilI* scene, int objRow, JeoNode* parent);
  ~JeoNode();
  JeoNode(const JeoNode&) = delete;
  JeoNode& operator=(const JeoNode&) = delete;

  // The node of objRow in this subtree (depth first, this node first).
  JeoNode* Find(int objRow);

  // Camera pose, projection and lens at the frame (children copy the root's).
  void LoadCamera(int frame, int recurse);
  // freeMask and startValues at the frame; no channel is free at a GeoH key
  // frame.
  void LoadChannels(int frame, int recurse);
  // The object's stored pose at the frame back into values, jointXform,
  // meshSpace and pose.
  void LoadPathPose(int frame, int recurse);
  // jointXform, meshSpace and pose from values; parents before children.
  void ComputeTransforms(int recurse);
  // Locked channels back to their start values; non-zero when one changed.
  // mode -1 nothing more; 1 ComputeTransforms here; 0 only when a value
  // changed (children then follow with 1).
  int ApplyLockedChannels(int recurse, int mode);
  // Poses from the lock values, written as keys of the solved path, error
  // 1.0 at the frame; the frame's fallback when it cannot be tracked.
  void SetFromChannels(int frame, int recurse, int reinterpolate);
  // The targets' observations at the frame; 2-D trackers without one are
  // tracked into it; targets without one are dropped for this frame.
  void GatherTargets(int frame);
  // Targets whose tracker is unsolved get their locked position as solved.
  void SetTargetsSolved();
  void DecideImageBased();
  void SetDone(int value, int recurse);
  // After a solve, when this solve tracked trackers: each one tracked here
  // is keyed where its locked position projects and tracked again
  // (jeosolver.cpp).
  void RekeyTargets(int frame);
  // Children joined to this group recurse; the others are solved as groups
  // of their own. 1 when every one succeeded.
  int SolveChildren(int frame, int step, int reinterpolate);
  // Drops the drawing caches of meshes deformed through inherited nodes.
  void ReleaseMeshCaches();

  // Match-error operations (jeofom.cpp).
  // Probe count and positions from world points, through the inverse pose.
  void SetProbesFromWorld(const double* xyz, int count);
  // Projects every probe into `projected` (resized to the probe count) and
  // widens projBox by the valid ones; the caller resets projBox first.
  void ProjectProbes();
  // ProjectProbes' block parameters for the current pose and lens.
  void ProjectionParams(jeoproject_pvt::Params* p) const;
  // Clears the valid mask of probes with a reference pattern on the wrong
  // side of the frame's 8-bit alpha (polarity 1 keeps 128-255, 2 keeps
  // 0-127; other polarities and frames without alpha change nothing).
  void ExcludeByAlpha(class ImgBuffer* frame, int polarity);
  // The same for probes on a garbage span (both ends inside) of any table.
  void ExcludeByGarbage(const struct JeoSpanTable* tables, int count);
  // One (error, weight) term per target.
  void ComputeTargetFOM(struct JeoFOM* fom);
  // One term per probe through the solve's task; nothing without a task or
  // reference patterns.
  void ComputeImageFOM(class JeoComputeFOMTask* task, struct JeoFOM* fom);
  // The same terms, queued on the task for its next RunJobs; nothing
  // without reference patterns. With `handOver` the task takes the
  // projection's arrays, so the node may move before the run; the node
  // then holds spare arrays until it projects again.
  void QueueImageFOM(class JeoComputeFOMTask* task, struct JeoFOM* fom, bool handOver);
  // The same for the current pose, projected by the pool rather than here:
  // false (nothing queued) where the lens needs its engine for each probe,
  // which ProjectProbes then does. The projection is left as it was.
  bool QueueProjectedImageFOM(class JeoComputeFOMTask* task, struct JeoFOM* fom);
  // The turn of the patterns: the reference camera's x axis seen in the
  // current camera, as a cosine and sine on the crop's grid.
  void PatternTurn(double* cosA, double* sinA) const;

  QilI* scene = nullptr;
  int32_t objRow = -1;
  int32_t meshRow = -1;
  int32_t jointWithParent = 0;
  int32_t rotatePatterns = 0;
  int32_t inheritsMesh = 0;
  int32_t deformMode = 0;
  int32_t imageBased = 0;
  int32_t ownParams = 0;
  int32_t chainParams = 0;
  JeoNode* parent = nullptr;
  Tab<JeoNode*> children;
  double meshScale[3] = {1, 1, 1};
  Transform meshXform{};
  Transform pivot{};
  int32_t freeMask = 0;  // bits 0-5 channel free; bit 6 distance channel inactive
  double startValues[6] = {};
  double distanceValue = 0;
  double minValues[6] = {}, maxValues[6] = {};
  double values[6] = {};
  // Sines and cosines of the turn channels as last computed, for the bits
  // of each angle in turnAngle (at first those of +0): the solver's
  // evaluations mostly move one channel at a time, so the others' need not
  // be computed again.
  double turnAngle[3] = {}, turnSin[3] = {}, turnCos[3] = {1, 1, 1};
  Transform jointXform{};
  Transform meshSpace{};
  // The inverse of meshXform as last computed, for the bits in meshInverseOf:
  // the mesh transform stays put while the solver moves the joints.
  Transform meshInverse{}, meshInverseOf{};
  int32_t meshInverseKnown = 0;
  Transform pose{};
  int32_t cameraRow = -1;
  int32_t shotRow = -1;
  int32_t channelMode = 0;
  int32_t imageWidth = 0, imageHeight = 0;
  double worldSize = 0;
  double invWidthSq = 0;
  Transform cameraPose{};
  Transform worldToCamera{};
  Transform projection{};
  double projScale[3] = {};
  double nearLimit = 0;
  double imageAspect = 1;
  double pixelScale[2] = {}, pixelOffset[2] = {};
  // The engine of the camera this node last loaded, taken from the root.
  // Each node holds a share: a node not yet loaded again after the root's
  // lens changed keeps the engine it loaded with.
  std::shared_ptr<SolverLensEng> lensEngine;
  double lensFocal = 0;
  int32_t probeCount = 0;
  ProbeArrays probes;
  ProbeArrays projected;
  double projBox[4] = {1e30, 1e30, -1e30, -1e30};
  int32_t probeMargin = 12;
  int32_t offCropCount = 0;
  Tab<JeoTarget> targets;
  int32_t freshTracked = 0;
  std::vector<JeoProbePattern*> refPatterns;
  std::vector<JeoProbePattern*> sharpPatterns;
  // Where the solver's patterns of each list live (freed with the node).
  struct JeoProbeBlock* refBlock = nullptr;
  struct JeoProbeBlock* sharpBlock = nullptr;
  Transform refCamera{};

 private:
  void LoadCameraData();
  void LoadMesh();
  void ComputeMeshSpace(const Transform& local);
};
