// JeoSolver: one group of GeoH objects solved at one frame. The group is the
// node and the descendants that move with it (they affect their parent at
// the frame); its parameters are their free channels. The cost is the match
// error of the group's attached trackers or, for objects with a mesh and no
// trackers, of image probes on the visible surface against the same probes
// at the nearest GeoH key frame behind the frame. The solved poses become
// keys of the solved paths, and child groups are solved after it.
//
// Built, solved once and destroyed by its caller inside the caller's hold,
// on the main thread; patterns and errors run on the pool.
#pragma once

#include <cstdint>
#include <vector>

#include "core/base/tab.h"
#include "geoh/jeofom.h"
#include "geoh/jeonode.h"
#include "geoh/jeovarmet.h"

class QilI;
class ImgBuffer;
struct JeoCoverage;
struct ZImage;

// The blur radius of a careful-mode width: the nearest integer to 3.1 x
// width, held within 1..100 (a narrow width would give no blur at all, a
// huge one a kernel wider than any crop).
int JeoCareRadius(double width);

// The frame error shown for a final cost: image groups in percent of
// full scale (averaged over three colour channels in channel mode 0),
// tracker groups in pixels of the shot's width.
double JeoFrameErrorValue(double cost, int imageBased, int channelMode, int imageWidth);

class JeoSolver : public JeoVarMet {
 public:
  // Forms the group around node at the frame and lists its parameters.
  JeoSolver(JeoNode* node, int frame, int step, int reinterpolate);
  ~JeoSolver() override;

  // 1 success, 0 failure (cannot track, a probe left the crop, or a child
  // group failed).
  int Solve();
  // The nearest GeoH key frame of objRow strictly behind the frame in the
  // tracking direction, -1 none.
  int ReferenceKeyFrame(int objRow);
  // The frame becomes a GeoH key frame of the node's object, its free
  // channels keyed to their values; the same for its joined children.
  void KeyCurrentFrame(JeoNode* node);

  double ParamLow(int i) override { return paramLow[i]; }
  double ParamHigh(int i) override { return paramHigh[i]; }
  void Apply(JeoFOMSet* set) override;
  void ApplyBatch(JeoFOMSet* const* sets, const double* xs, int count) override;
  // The nodes' values and transforms at x. Their probes' projections are
  // left as they are: nothing reads them after a minimisation without
  // projecting again.
  bool Place() override;
  double Evaluate(JeoFOMSet* set) override;
  double DiffStep() override { return 2e-6; }
  // Tracker groups: what a one-pixel error costs; image groups: 1.
  double CostScale() override;
  double CostTol() override;

  QilI* scene = nullptr;
  int32_t shotRow = -1;
  int32_t frame = 0;
  int32_t step = 1;
  int32_t reinterpolate = 0;
  int32_t nodeCount = 0;
  int32_t firstSolved = 0;
  Tab<JeoNode*> groupNodes;  // context ancestors root first, then the group depth first
  int32_t paramCount = 0;
  Tab<JeoNode*> paramNode;
  Tab<int32_t> paramChannel;
  Tab<double> paramLow, paramHigh;
  std::vector<JeoFOMTerm> scratch;
  ImgBuffer* image = nullptr;
  ZImage* crop = nullptr;
  JeoComputeFOMTask* fomTask = nullptr;
  int32_t alphaMode = 0;
  std::vector<JeoSpanTable> garbageSpans;
  // The cost of the last minimisation and whether the group was image-based
  // (what the error value and the record are made of).
  double finalCost = 0;
  int32_t isImageBased = 0;

 private:
  void AddGroupNode(JeoNode* node);
  int SolveFixed();
  int CannotTrack();
  int PreviousFrame();
  int TakeReferencePatterns(int previous, JeoCoverage* prevCov, const double prevBox[4], int careful,
                            const float* kernel, int radius);
  bool CropCurrentFrame(const double box[4]);
  void GatherGarbage();
  void WriteSolved(int offCrop);
  void AutoKey();
  void Record(int effort);
  void ReleaseImage();
  // Node box of the image-based group nodes whose reference frame is `ref`
  // (any when ref < -1): projections and margins.
  void ProjectBox(const std::vector<int>& refs, int ref, double box[4]);
};
