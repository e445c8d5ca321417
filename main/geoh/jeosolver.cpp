/*
 * Solves the poses of a group of jointly moving nodes at one frame, then those of the nodes below
 * it. The constructor builds the group and lists its free channels as parameters; Solve starts
 * from the previous frame's poses, prepares patterns and crops for image-based nodes, and
 * minimises the error over the parameter vector x. ApplyBatch turns parameter vectors into poses
 * and error records, and Evaluate reduces the records to one cost. In groupNodes the entries
 * before firstSolved are ancestors that are loaded but not solved. The frame image and its crop
 * are shared members, given back by ReleaseImage.
 */
#include "geoh/jeosolver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "core/base/globals.h"
#include "geoh/access/geoh_pvt.h"
#include "geoh/access/geohfields.h"
#include "geoh/jeocoverage.h"
#include "image/imgbuffer.h"
#include "planar/zfilter.h"
#include "planar/zimage.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "ui/analytics.h"

using namespace geoh;

namespace {

// An inverted box, minimum above maximum: the first point taken in sets all four sides, and box[0]
// > box[2] tells that it is still empty.
constexpr double kEmptyBox[4] = {1e30, 1e30, -1e30, -1e30};

// Reference patterns a pool chunk samples at least: a pattern takes well
// under a microsecond, and fewer than this are sampled on the caller
// sooner than a sleeping pool wakes.
constexpr int kRefPatternChunk = 32;

void ResetBox(double box[4]) {
  for (int i = 0; i < 4; ++i) box[i] = kEmptyBox[i];
}

// Grows the box by the node's projected box plus its margin: a node spanning 100 to 140 with
// margin 12 asks for 88 to 152. A node whose box is still inverted adds nothing.
void WidenBox(double box[4], const JeoNode* n) {
  if (n->projBox[0] > n->projBox[2]) return;
  box[0] = std::min(box[0], n->projBox[0] - n->probeMargin);
  box[1] = std::min(box[1], n->projBox[1] - n->probeMargin);
  box[2] = std::max(box[2], n->projBox[2] + n->probeMargin);
  box[3] = std::max(box[3], n->projBox[3] + n->probeMargin);
}

// The box is emptied first so that nothing of an earlier pose stays in it.
void ReprojectNode(JeoNode* n) {
  for (int i = 0; i < 4; ++i) n->projBox[i] = kEmptyBox[i];
  n->ProjectProbes();
}

// A normalised Gaussian exp(-(i/width)^2) of the given half width.
std::vector<float> CareKernel(double width, int radius) {
  std::vector<float> k(radius + 1, 0.0f);
  // A zero, negative or non-finite width gives weight 1 at the centre and 0 elsewhere, a blur that
  // changes no sample but still costs the radius at the border.
  const bool usable = width > 0 && std::isfinite(width);
  double sum = 0;
  for (int i = 0; i <= radius; ++i) {
    const double v = usable ? std::exp(-(i / width) * (i / width)) : (i == 0 ? 1.0 : 0.0);
    k[i] = static_cast<float>(v);
    // Only the centre and one side are stored, so every other weight counts twice and the full
    // kernel sums to 1. For width 1 and radius 3 the raw 1, 0.368, 0.018, 0.0001 sum to 1.773 and
    // become 0.564, 0.208, 0.010, 0.0001.
    sum += i ? 2 * v : v;
  }
  for (float& v : k) v = static_cast<float>(v / sum);
  return k;
}

// The crop blurred by the kernel (smaller by the radius on every side), on
// the pool for crops past 31 pixels; null when nothing is left.
ZImage* BlurCrop(const ZImage* crop, const std::vector<float>& kernel) {
  if (!crop) return nullptr;
  const int r = static_cast<int>(kernel.size()) - 1;
  // The blur takes r pixels from both ends of a line: a crop 20 wide with r = 10 has nothing left.
  if (crop->wid <= 2 * r || crop->hei <= 2 * r) return nullptr;
  if (crop->wid > 31 || crop->hei > 31) return ZFilterI2I(crop, kernel.data(), r, kernel.data(), r);
  return ZFilterRing(crop, kernel.data(), r, kernel.data(), r);
}

// The list's patterns and the block they live in.
void FreePatterns(std::vector<JeoProbePattern*>* list, JeoProbeBlock** block) {
  // The probes go before their block, because the flag that tells JeoProbeFree to leave them alone
  // is stored in the probe itself.
  for (JeoProbePattern*& p : *list) {
    JeoProbeFree(p);
    p = nullptr;
  }
  list->clear();
  JeoProbeBlockFree(*block);
  *block = nullptr;
}

void SetFrameError(QilI* scene, int row, int frame, float value) {
  if (frame < 0 || !IsList(scene, A_OBJ, row, ObjF::GeoHFrameError)) return;
  const float none = -1.0f;
  // Frames between the end of the list and this one get -1, which sets them apart from an error of
  // 0. With three entries and frame 5, entries 3 and 4 become -1 and entry 5 takes the value.
  for (int f = scene->GetCount(A_OBJ, row, ObjF::GeoHFrameError); f < frame; ++f)
    scene->Set(DT_FLOAT, &none, 4, A_OBJ, row, ObjF::GeoHFrameError, f);
  scene->Set(DT_FLOAT, &value, 4, A_OBJ, row, ObjF::GeoHFrameError, frame);
}

void WriteSolvedPose(JeoNode* n, int frame, int reinterpolate) {
  OldTransformKey key{};
  key.xform = n->pose;
  key.state = 2;
  n->scene->SetObjPose(ObjRef{n->objRow}, frame, &key, kPathSolved);
  if (reinterpolate) n->scene->InterpolateObjPath(ObjRef{n->objRow}, 0, 0);
}

ImgBuffer* ShotFrame(QilI* scene, int shot, int frame) {
  ShotImages* images = shot >= 0 ? scene->GetShotImages(shot) : nullptr;
  return images ? images->GetFrame(frame, 0) : nullptr;
}

// The crop of the box (shot pixels, nearest integers) clipped to the image.
ZImage* CropBox(ImgBuffer* image, int channel, double x0, double y0, double x1, double y1) {
  // Written so that NaN and the inverted empty box are refused too.
  if (!image || !(x0 <= x1) || !(y0 <= y1)) return nullptr;
  const double w = image->Wid(), h = image->Hei();
  // In an image 40 wide, a box from -3.2 to 50.6 becomes 0 to 40. A box wholly beside the image
  // ends with its first side at or past its last and gives null.
  ZRect r{static_cast<int32_t>(std::lround(std::max(0.0, x0))), static_cast<int32_t>(std::lround(std::max(0.0, y0))),
          static_cast<int32_t>(std::lround(std::min(w, x1))), static_cast<int32_t>(std::lround(std::min(h, y1)))};
  if (r.x0 >= r.x1 || r.y0 >= r.y1) return nullptr;
  return ZSampleImage(image, channel, &r);
}

}  // namespace

// The kernel is cut at 3.1 widths, where the Gaussian has fallen to about 0.00007. The result
// stays within 1 to 100: width 2.5 gives 7.75, rounded to 8, and NaN fails the first test and
// gives 1.
int JeoCareRadius(double width) {
  const double r = 3.1 * width;
  if (!(r >= 1)) return 1;
  if (r >= 100) return 100;
  return static_cast<int>(std::lround(r));
}

// An image cost of 0.06 gives 6 with a channel mode set and 2 without one. A tracker cost is
// squared, hence the root: 4e-6 at width 2000 gives 0.002 * 1000 = 2.
double JeoFrameErrorValue(double cost, int imageBased, int channelMode, int imageWidth) {
  if (imageBased) return channelMode ? cost * 100 : cost * 100 / 3;
  return std::sqrt(cost) * 0.5 * imageWidth;
}

JeoSolver::JeoSolver(JeoNode* node, int f, int s, int re)
    : scene(node->scene), frame(f), step(s), reinterpolate(re) {
  if (node->objRow < 0) return;
  JeoNode* p = node;
  // Climbs while the node affects its parent at this frame, so p ends as the top of the joint
  // group whichever member was passed in. If C affects B but B does not affect A, starting at C
  // makes B the root and A context.
  while (p->parent && scene->GetGeoHAffectParent(ObjRef{p->objRow}, frame)) {
    p->jointWithParent = 1;
    p = p->parent;
  }
  std::vector<JeoNode*> context;
  for (JeoNode* q = p->parent; q; q = q->parent) context.push_back(q);
  // Ancestors go in outermost first, and AddGroupNode adds a node before its children, so a parent
  // precedes its child throughout groupNodes. Place and the loading loops walk the list in that
  // order.
  for (auto it = context.rbegin(); it != context.rend(); ++it) groupNodes.Append(*it);
  firstSolved = groupNodes.Count();
  AddGroupNode(p);
  nodeCount = groupNodes.Count();
  paramCount = paramNode.Count();
  shotRow = groupNodes[firstSolved]->shotRow;
  for (int k = firstSolved; k < nodeCount; ++k) nodes.push_back(groupNodes[k]);
}

// Adds the node and, depth first, the children that affect it at this frame. The parameter lists
// grow in step: entry i of paramNode, paramChannel, paramLow and paramHigh describes the same
// parameter, and a node's own parameters lie next to each other.
void JeoSolver::AddGroupNode(JeoNode* n) {
  groupNodes.Append(n);
  n->LoadChannels(frame, 0);
  n->ownParams = 0;
  for (int c = 0; c < kGeoHJointChannels; ++c) {
    if (!(n->freeMask & (1 << c))) continue;
    ++n->ownParams;
    paramNode.Append(n);
    paramChannel.Append(c);
    paramLow.Append(n->minValues[c]);
    paramHigh.Append(n->maxValues[c]);
  }
  const bool inGroup = groupNodes.Count() > firstSolved + 1;  // the root's parent is context
  // Relies on the parent having been added already. A root with 6 free channels, its child with 2
  // and a grandchild with 1 get chain counts 6, 8 and 9.
  n->chainParams = n->ownParams + (inGroup && n->parent ? n->parent->chainParams : 0);
  for (int i = 0; i < n->children.Count(); ++i) {
    JeoNode* c = n->children[i];
    // A child that does not affect the node stays out of the group; SolveChildren gives it a
    // solver of its own later.
    if (!scene->GetGeoHAffectParent(ObjRef{c->objRow}, frame)) continue;
    c->jointWithParent = 1;
    AddGroupNode(c);
  }
}

JeoSolver::~JeoSolver() {
  ReleaseImage();
  delete fomTask;
}

// Both pointers are nulled, so a later call, such as the destructor's, does not free the same
// image twice.
void JeoSolver::ReleaseImage() {
  ZImageFree(crop);
  crop = nullptr;
  if (image) image->Release();
  image = nullptr;
}

int JeoSolver::ReferenceKeyFrame(int objRow) {
  int best = -1;
  for (int i = 0, n = ListCount(scene, A_OBJ, objRow, ObjF::GeoHKeyFrames); i < n; ++i) {
    const int k = IntAt(scene, A_OBJ, objRow, ObjF::GeoHKeyFrames, i);
    // The nearest key strictly behind the frame in the direction of the solve; a key on the frame
    // itself does not count. With keys 10, 20 and 30 at frame 25, a step of 1 finds 20 and a step
    // of -1 finds 30. Without one the result stays -1.
    if (step >= 0 ? k < frame && (best < 0 || k > best) : k > frame && (best < 0 || k < best)) best = k;
  }
  return best;
}

// Makes the frame a key and locks the channels at their current values, then does the same for the
// joined children. Channels already locked at this frame keep the lock they have.
void JeoSolver::KeyCurrentFrame(JeoNode* node) {
  const ObjRef o{node->objRow};
  scene->SetGeoHKeyFrame(o, frame, 1);
  for (int c = 0; c < kGeoHJointChannels; ++c)
    if (!scene->GetGeoHLocked(o, c, frame)) scene->SetGeoHLockKey(o, c, frame, node->values[c]);
  for (int i = 0; i < node->children.Count(); ++i)
    if (node->children[i]->jointWithParent) KeyCurrentFrame(node->children[i]);
}

// Goes back against the solve direction to the first frame not marked as skipped, or gives -1 at
// the end of the shot. At frame 10 with step 1 and frame 9 skipped it returns 8; with step -1 it
// begins at 11. Frames past the end of the skip list count as usable.
int JeoSolver::PreviousFrame() {
  const int start = IntOr(scene, 0, A_SHOT, shotRow, ShotF::Start);
  const int stop = std::max(IntOr(scene, 0, A_SHOT, shotRow, ShotF::Stop), frame);
  const int skips = ListCount(scene, A_SHOT, shotRow, ShotF::FrameBytes);
  for (int f = frame - step; step >= 0 ? f >= start : f <= stop; f -= step) {
    char skip = 0;
    if (f >= 0 && f < skips) scene->Get(DT_CHAR, &skip, 1, A_SHOT, shotRow, ShotF::FrameBytes, f);
    if (!skip) return f;
  }
  return -1;
}

// With no free channel there is nothing to minimise: the poses come from the path and the locked
// channels, are written back with an error of 0, and the children are solved from there.
int JeoSolver::SolveFixed() {
  for (int k = 0; k < nodeCount; ++k) {
    groupNodes[k]->LoadCamera(frame, 0);
    groupNodes[k]->LoadPathPose(frame, 0);
    if (k >= firstSolved) groupNodes[k]->ApplyLockedChannels(0, 1);
  }
  for (int k = firstSolved; k < nodeCount; ++k) {
    groupNodes[k]->GatherTargets(frame);
    scene->SetDouble(0.0, A_OBJ, groupNodes[k]->objRow, ObjF::RmsErr);
  }
  for (int k = firstSolved; k < nodeCount; ++k) {
    WriteSolvedPose(groupNodes[k], frame, reinterpolate);
    groupNodes[k]->RekeyTargets(frame);
  }
  return groupNodes[firstSolved]->SolveChildren(frame, step, reinterpolate);
}

// The way out when no image solve is possible. The ancestors may still hold an earlier frame, so
// they are loaded for this one before the root is set from its channels. The 0 tells the caller
// that the frame was not tracked.
int JeoSolver::CannotTrack() {
  ReleaseImage();
  for (int k = 0; k < firstSolved; ++k) {
    groupNodes[k]->LoadCamera(frame, 0);
    groupNodes[k]->LoadPathPose(frame, 0);
  }
  groupNodes[firstSolved]->SetFromChannels(frame, 1, reinterpolate);
  return 0;
}

void JeoSolver::ProjectBox(const std::vector<int>& refs, int ref, double box[4]) {
  ResetBox(box);
  for (int k = firstSolved; k < nodeCount; ++k) {
    JeoNode* n = groupNodes[k];
    // A ref below -1 takes every image-based node and does not read refs, which is why Solve can
    // pass an empty list with -2.
    if (!n->imageBased || (ref >= -1 && refs[k - firstSolved] != ref)) continue;
    ReprojectNode(n);
    WidenBox(box, n);
  }
}

// Reference patterns of every image-based node from its reference frame;
// false when a frame gives no crop or no blurred crop.
int JeoSolver::TakeReferencePatterns(int previous, JeoCoverage* prevCov, const double prevBox[4], int careful,
                                     const float* kernel, int radius) {
  (void)prevCov;
  // Per solved node the frame its patterns come from; -2 marks nodes that are not image-based. An
  // image-based node without a key behind it fails the whole call.
  std::vector<int> refs(nodeCount - firstSolved, -2);
  for (int k = firstSolved; k < nodeCount; ++k)
    if (groupNodes[k]->imageBased && (refs[k - firstSolved] = ReferenceKeyFrame(groupNodes[k]->objRow)) < 0) return 0;
  const std::vector<float> kern(kernel, kernel + radius + 1);
  // The frame whose cameras and poses the nodes hold. The caller must have loaded the previous
  // frame.
  int loaded = previous;
  std::vector<int> done;
  for (int k = firstSolved; k < nodeCount; ++k) {
    const int a = refs[k - firstSolved];
    // Nodes with the same reference frame share one load and one crop: references 10, -2, 10, 20
    // lead to one pass for 10 and one for 20.
    if (a < 0 || std::find(done.begin(), done.end(), a) != done.end()) continue;
    done.push_back(a);
    double box[4];
    JeoCoverage cov;
    if (a == previous) {
      if (loaded != previous)
        for (int j = 0; j < nodeCount; ++j) {
          groupNodes[j]->LoadCamera(previous, 0);
          groupNodes[j]->LoadPathPose(previous, 0);
        }
      // The caller has projected the probes at this frame already. Passes for other frames
      // reproject just the nodes that refer to them, so the positions of these nodes still hold.
      for (int i = 0; i < 4; ++i) box[i] = prevBox[i];
    } else {
      for (int j = 0; j < nodeCount; ++j) {
        groupNodes[j]->LoadCamera(a, 0);
        groupNodes[j]->LoadPathPose(a, 0);
      }
      ProjectBox(refs, a, box);
      // The probes were collected on the surface seen in the previous frame. In another frame some
      // may not lie inside their object's visible area, and those are marked invalid before
      // patterns are cut.
      JeoCoverage::Build(&cov, scene, 1, groupNodes[firstSolved]->cameraRow, a);
      for (int j = firstSolved; j < nodeCount; ++j) {
        JeoNode* n = groupNodes[j];
        if (refs[j - firstSolved] != a) continue;
        for (int i = 0; i < n->probeCount; ++i)
          if (n->projected.valid[i] && !JeoCoverage::IsInterior(&cov, n->objRow, n->projected.x[i], n->projected.y[i]))
            n->projected.valid[i] = 0;
      }
    }
    loaded = a;
    image = ShotFrame(scene, shotRow, a);
    crop = CropBox(image, groupNodes[k]->channelMode, box[0] - 2, box[1] - 2, box[2] + 2, box[3] + 2);
    // Returning here leaves the image held and the poses on another frame; Solve answers with
    // CannotTrack, which releases and reloads them.
    if (!crop) return 0;
    for (int j = firstSolved; j < nodeCount; ++j) {
      JeoNode* n = groupNodes[j];
      if (refs[j - firstSolved] != a) continue;
      // The camera relative to the object at the reference frame. It has to be taken while the
      // node still holds the poses of frame a.
      n->refCamera = Mul(n->cameraPose, Inverse(n->pose));
      // Replaces the node's reference patterns by ones cut from the given crop. The block is
      // allocated here, before the pool starts, with the crop's own channel count.
      auto take = [&](const ZImage* from) {
        FreePatterns(&n->refPatterns, &n->refBlock);
        n->refPatterns.assign(n->probeCount, nullptr);
        n->refBlock = JeoProbeBlockNew(n->probeCount, from->nchan);
        JeoRefPatTask task(n, from, n->refPatterns.data(), n->refBlock);
        ParallelPool::Run(ThePool, &task, 0, n->probeCount, kRefPatternChunk);
      };
      // Mode 0 takes sharp patterns, mode 2 blurred ones, and mode 1 both.
      if (careful != 2) take(crop);
      if (careful != 0) {
        ZImage* blurred = BlurCrop(crop, kern);
        if (!blurred) return 0;
        if (careful == 1) {
          // The sharp set moves aside before the blurred one is cut, since take frees whatever
          // refPatterns holds. Solve swaps the sharp set back for its second pass.
          FreePatterns(&n->sharpPatterns, &n->sharpBlock);
          n->sharpPatterns.swap(n->refPatterns);
          std::swap(n->sharpBlock, n->refBlock);
        }
        take(blurred);
        ZImageFree(blurred);
      }
    }
    ReleaseImage();
  }
  // Solve goes on from the previous frame's poses, so they are put back.
  if (loaded != previous)
    for (int j = 0; j < nodeCount; ++j) {
      groupNodes[j]->LoadCamera(previous, 0);
      groupNodes[j]->LoadPathPose(previous, 0);
    }
  return 1;
}

bool JeoSolver::CropCurrentFrame(const double box[4]) {
  JeoNode* root = groupNodes[firstSolved];
  image = ShotFrame(scene, shotRow, frame);
  if (!image) return false;
  if (IntOr(scene, 0, A_OBJ, root->objRow, ObjF::GeoHUnbound)) {
    crop = CropBox(image, root->channelMode, 0, 0, image->Wid(), image->Hei());
  } else {
    // The margin is the longer side times the overscan, plus 2 pixels: a box of 100 x 60 with
    // overscan 0.25 gets 27 on every side. The clamp to 0 keeps an inverted empty box from giving
    // a huge negative margin.
    const double m =
        std::max(0.0, std::max(box[2] - box[0], box[3] - box[1])) *
            DoubleOr(scene, 0, A_OBJ, root->objRow, ObjF::GeoHOverscan) +
        2;
    crop = CropBox(image, root->channelMode, box[0] - m, box[1] - m, box[2] + m, box[3] + m);
  }
  alphaMode = image->GetAlphaFormat() == 1 ? IntOr(scene, 0, A_SHOT, shotRow, ShotF::GeoAlphaPolarity) : 0;
  return crop != nullptr;
}

void JeoSolver::GatherGarbage() {
  garbageSpans.clear();
  JeoCrossingsMaker maker = JeoGetCrossingsMaker();
  const JeoNode* root = groupNodes[firstSolved];
  if (!maker || root->imageWidth <= 0 || root->imageHeight <= 0) return;
  for (int s = 0, n = scene->GetSafeCount(A_SPLINE); s < n; ++s) {
    if (!IsGeoHGarbageSpline(scene, s, shotRow, frame)) continue;
    const std::vector<std::vector<double>> rows =
        maker(scene, s, frame, 0.001, root->imageWidth, root->imageHeight, root->imageAspect);
    JeoSpanTable table;
    // Crossings pair up into spans: a row of 3, 8, 12, 20 becomes 3 to 8 and 12 to 20. A last
    // crossing without a partner is dropped.
    table.rows.resize(rows.size());
    for (size_t r = 0; r < rows.size(); ++r)
      for (size_t i = 0; i + 1 < rows[r].size(); i += 2) table.rows[r].push_back({rows[r][i], rows[r][i + 1]});
    garbageSpans.push_back(std::move(table));
  }
}

int JeoSolver::Solve() {
  if (nodeCount == firstSolved) return 1;
  if (paramCount == 0) return SolveFixed();
  JeoNode* root = groupNodes[firstSolved];
  isImageBased = 0;
  for (int k = firstSolved; k < nodeCount; ++k) {
    groupNodes[k]->GatherTargets(frame);
    groupNodes[k]->DecideImageBased();
    isImageBased |= groupNodes[k]->imageBased;
  }
  Setup(paramCount);
  int previous = PreviousFrame();
  // Image tracking needs an earlier frame to compare with. Trackers do not, so they start from
  // this frame's own pose.
  if (previous < 0) {
    if (isImageBased) return CannotTrack();
    previous = frame;
  }
  const int careful = IntOr(scene, 0, A_OBJ, root->objRow, ObjF::GeoHCareful);
  const int radius = JeoCareRadius(DoubleOr(scene, 0, A_OBJ, root->objRow, ObjF::GeoHCareFilter));
  const std::vector<float> kernel = CareKernel(DoubleOr(scene, 0, A_OBJ, root->objRow, ObjF::GeoHCareFilter), radius);
  for (int k = 0; k < nodeCount; ++k) {
    groupNodes[k]->LoadCamera(previous, 0);
    groupNodes[k]->LoadPathPose(previous, 0);
  }
  const int effortField =
      IntOr(scene, 0, A_OBJ, root->objRow, ObjF::GeoHIsFine) ? ScnF::GeoEffortFine : ScnF::GeoEffortReg;
  const int effort = scene->GetSafeType(A_SCENE, effortField) == DT_INT ? scene->GetInt(A_SCENE, effortField) : 1;
  double box[4];
  ResetBox(box);
  JeoCoverage prevCov;
  if (isImageBased) {
    JeoCoverage::Build(&prevCov, scene, effort, root->cameraRow, previous);
    JeoPointList points;
    for (int k = firstSolved; k < nodeCount; ++k) {
      JeoNode* n = groupNodes[k];
      if (!n->imageBased) continue;
      // Probes are set while the nodes still hold the previous frame, whose coverage supplies the
      // surface points.
      JeoCoverage::CollectSurfacePoints(&prevCov, n->objRow, &points);
      n->SetProbesFromWorld(points.xyz.data(), points.count);
      // The blur takes radius pixels off every side of the crop, so the margin must make up for
      // them on top of the room a patch needs. Radius 8 gives 20, or 24 with rotated patterns.
      if (careful) n->probeMargin = radius + 12 + (n->rotatePatterns ? 4 : 0);
    }
    ProjectBox({}, -2, box);
    if (!TakeReferencePatterns(previous, &prevCov, box, careful, kernel.data(), radius)) return CannotTrack();
  }
  // Cameras move to the current frame while the solved nodes keep their previous poses as the
  // starting guess. This must follow TakeReferencePatterns, which works with the previous frame
  // loaded.
  for (int k = 0; k < nodeCount; ++k) groupNodes[k]->LoadCamera(frame, 0);
  for (int k = firstSolved; k < nodeCount; ++k) groupNodes[k]->ApplyLockedChannels(0, -1);
  alphaMode = 0;
  if (isImageBased && !CropCurrentFrame(box)) return CannotTrack();
  GatherGarbage();
  delete fomTask;
  fomTask = crop ? new JeoComputeFOMTask(crop->nchan) : nullptr;
  // A gradient queues one job per node and evaluation.
  if (fomTask) fomTask->jobs.reserve(2 * (size_t)paramCount * (nodeCount - firstSolved));
  for (int k = 0; k < firstSolved; ++k) groupNodes[k]->LoadPathPose(frame, 0);
  // Read after ApplyLockedChannels, so the starting vector includes what that call did to the
  // channel values.
  for (int i = 0; i < paramCount; ++i) x[i] = paramNode[i]->values[paramChannel[i]];
  int largest = 1;
  // Evaluate lends the same buffer to every record in turn, so it is sized for the node with the
  // most probes.
  for (int k = firstSolved; k < nodeCount; ++k) largest = std::max(largest, groupNodes[k]->probeCount);
  scratch.assign(largest, JeoFOMTerm{0, 0});

  if (isImageBased && careful) {
    ZImage* sharp = crop;
    crop = BlurCrop(sharp, kernel);
    if (!crop) {
      // Put back so that CannotTrack releases the sharp crop.
      crop = sharp;
      return CannotTrack();
    }
    Minimize();
    ZImageFree(crop);
    // ApplyBatch hands the current crop to the task on each call, so the second pass picks up the
    // sharp one. Mode 1 then minimises again with the sharp patterns, while mode 2 stops at the
    // blurred result.
    crop = sharp;
    if (careful == 1) {
      for (int k = firstSolved; k < nodeCount; ++k) {
        JeoNode* n = groupNodes[k];
        if (!n->imageBased) continue;
        FreePatterns(&n->refPatterns, &n->refBlock);
        n->refPatterns.swap(n->sharpPatterns);
        std::swap(n->refBlock, n->sharpBlock);
      }
      Minimize();
    }
  } else {
    Minimize();
  }
  finalCost = cost;
  int offCrop = fomTask ? fomTask->offCrop.load() : 0;
  for (int k = firstSolved; k < nodeCount; ++k) offCrop += groupNodes[k]->offCropCount;
  WriteSolved(offCrop);
  AutoKey();
  Record(effort);
  prevCov.Release();
  // Done last: the children's solvers load this group's nodes as ancestors, which needs the poses
  // just written.
  const int children = root->SolveChildren(frame, step, reinterpolate);
  // A single comparison that fell off the crop makes the frame count as failed, even though its
  // pose has been written.
  return children && offCrop == 0;
}

void JeoSolver::WriteSolved(int) {
  JeoNode* root = groupNodes[firstSolved];
  // The joint error is stored on the root; the other solved nodes get 0.
  const double error = JeoFrameErrorValue(finalCost, isImageBased, root->channelMode, root->imageWidth);
  SetFrameError(scene, root->objRow, frame, static_cast<float>(error));
  scene->UpdateGeoHTotalError(ObjRef{root->objRow});
  ReleaseImage();
  for (int k = firstSolved + 1; k < nodeCount; ++k) {
    SetFrameError(scene, groupNodes[k]->objRow, frame, 0.0f);
    scene->SetDouble(0.0, A_OBJ, groupNodes[k]->objRow, ObjF::RmsErr);
  }
  for (int k = firstSolved; k < nodeCount; ++k) {
    WriteSolvedPose(groupNodes[k], frame, reinterpolate);
    groupNodes[k]->RekeyTargets(frame);
    groupNodes[k]->SetTargetsSolved();
  }
}

// An object without a key frame behind the frame is not keyed: there is no
// distance to count from.
void JeoSolver::AutoKey() {
  for (int k = firstSolved; k < nodeCount; ++k) {
    JeoNode* n = groupNodes[k];
    const int every = IntOr(scene, 0, A_OBJ, n->objRow, ObjF::GeoHKeyEvery);
    if (every == 0) continue;
    const int key = ReferenceKeyFrame(n->objRow);
    // With a spacing of 10 and the last key at 20, frame 30 is not keyed and frame 31 is. Joined
    // children are keyed along with the node.
    if (key >= 0 && std::abs(frame - key) > every) KeyCurrentFrame(n);
  }
}

void JeoSolver::Record(int effort) {
  AnalyticsFields f;
  // The most a record holds: five fields, the two tracker counts or the two
  // effort ones, and the garbage splines.
  f.fields.reserve(8);
  f.AddInt("NObjs", nodeCount);
  std::string objs;
  bool deformer = false;
  int count2D = 0, count3D = 0;
  for (int k = 0; k < nodeCount; ++k) {
    const JeoNode* n = groupNodes[k];
    char text[40];
    std::snprintf(text, sizeof text, "#%d(%dv) ", n->objRow, n->ownParams);
    objs += text;
    deformer = deformer || n->inheritsMesh;
    for (int t = 0; t < n->targets.Count(); ++t) ++(n->targets[t].state == 2 ? count3D : count2D);
  }
  if (!objs.empty()) objs.pop_back();
  f.Add("Objs", objs.c_str());
  f.AddInt("TotalVars", paramCount);
  f.Add("Deformer", deformer ? "yes" : "no");
  // One 3D target is enough for the first type, whatever the number of 2D ones; the image type
  // means no targets at all.
  f.Add("Type", count3D ? "HybridMocap" : count2D ? "Hybrid2D" : "ImageBased");
  if (count2D) f.AddInt("Count2DTrk", count2D);
  if (count3D) f.AddInt("Count3DTrk", count3D);
  if (!count2D && !count3D) {
    f.Add("IsFine", IntOr(scene, 0, A_OBJ, groupNodes[firstSolved]->objRow, ObjF::GeoHIsFine) ? "yes" : "no");
    f.AddInt("Effort", effort);
  }
  f.AddInt("GarbageSplines", static_cast<int>(garbageSpans.size()));
  TheGeoHTrackRepeat.Add(f);
}

void JeoSolver::Apply(JeoFOMSet* set) { ApplyBatch(&set, x.data(), 1); }

bool JeoSolver::Place() {
  for (int i = 0; i < paramCount; ++i) paramNode[i]->values[paramChannel[i]] = x[i];
  for (int k = firstSolved; k < nodeCount; ++k) groupNodes[k]->ComputeTransforms(0);
  return true;
}

// Each evaluation places the nodes and takes their tracker terms at once;
// the image terms of all of them are queued and run on the pool together.
void JeoSolver::ApplyBatch(JeoFOMSet* const* sets, const double* xs, int count) {
  if (fomTask) {
    fomTask->ClearJobs();
    fomTask->crop = crop;
  }
  for (int j = 0; j < count; ++j) {
    // xs holds count rows of paramCount values. x is overwritten on the way, so after a batch it
    // and the nodes hold the last row.
    for (int i = 0; i < paramCount; ++i) x[i] = xs[(size_t)j * paramCount + i];
    JeoFOMSet* set = sets[j];
    Place();
    for (JeoFOM* r : set->records) {
      r->summed = 0;
      r->validCount = -1;
    }
    // Clears the cached total, which Evaluate would otherwise return for the old parameters.
    set->summed = 0;
    for (int k = firstSolved; k < nodeCount; ++k) {
      JeoNode* n = groupNodes[k];
      JeoFOM* F = set->records[k - firstSolved];
      // Image terms without mattes to test are projected on the pool, probe
      // by probe, with their comparisons.
      const bool onPool = n->imageBased && !n->targets.Count() && fomTask && crop && !n->refPatterns.empty() &&
                          garbageSpans.empty() && alphaMode == 0 && n->QueueProjectedImageFOM(fomTask, F);
      // Garbage and alpha tests need projected positions on this thread, so the node is projected
      // here first. A node with targets is measured by them alone, even when it is image-based.
      if (!onPool) {
        ReprojectNode(n);
        if (n->imageBased && !n->refPatterns.empty()) {
          n->ExcludeByGarbage(garbageSpans.data(), static_cast<int>(garbageSpans.size()));
          n->ExcludeByAlpha(image, alphaMode);
        }
        if (n->targets.Count()) {
          n->ComputeTargetFOM(F);
        } else if (n->imageBased && fomTask && crop) {
          // The node moves again for the next evaluation: the task takes its
          // positions, except for the last one, which stays put until the run.
          n->QueueImageFOM(fomTask, F, j + 1 < count);
        }
      }
      F->prior = 0;
      if (!(n->freeMask & (1 << 6)) && n->distanceValue != 0) {
        const double dx = n->pose.m[9] - n->cameraPose.m[9], dy = n->pose.m[10] - n->cameraPose.m[10],
                     dz = n->pose.m[11] - n->cameraPose.m[11];
        // The relative miss of the camera distance, taken when bit 6 of the mask is not free: a
        // distance of 11 against a wanted 10 gives 0.1. It is read from the pose now because the
        // next evaluation moves the node.
        F->prior = (std::sqrt(dx * dx + dy * dy + dz * dz) - n->distanceValue) / n->distanceValue;
      }
    }
  }
  // Until this returns, the queued image terms are not in the records, so Evaluate has to come
  // after it.
  if (fomTask) fomTask->RunJobs();
}

// A tracker cost is the squared error over the squared shot width, so a
// pixel costs 1 / width^2 (about 1e-6): against 1 the gradient test would
// stop a few thousandths of a pixel short.
double JeoSolver::CostScale() {
  if (isImageBased || nodeCount <= firstSolved) return 1;
  const double pixel = groupNodes[firstSolved]->invWidthSq;
  // At width 2000 the scale is 2.5e-7. A value outside 0 to 1 falls back to 1.
  return pixel > 0 && pixel < 1 ? pixel : 1;
}

// An image cost is a sum of absolute differences of interpolated samples:
// near its minimum the gradient never drops below the test's tolerance,
// and the last iterations move the cost in its seventh digit.
double JeoSolver::CostTol() { return isImageBased ? 1e-6 : 0; }

// Pools errors and weights over the nodes before dividing: 2 over weight 4 and 1 over weight 1
// give 3 / 5 = 0.6, not the mean of 0.5 and 1. No weight at all gives 0.
double JeoSolver::Evaluate(JeoFOMSet* set) {
  if (set->summed) return set->total;
  double error = 0, weight = 0;
  for (JeoFOM* r : set->records) {
    double out[2];
    r->Sum(out, scratch.data());
    error += out[0];
    weight += out[1];
  }
  set->total = weight != 0 ? error / weight : 0;
  set->summed = 1;
  return set->total;
}

void JeoNode::RekeyTargets(int frame) {
  if (!freshTracked) return;
  for (int i = 0; i < 4; ++i) projBox[i] = kEmptyBox[i];
  ProjectProbes();
  // Target i belongs to probe i, so the loop ends with the shorter of the two lists.
  for (int i = 0; i < targets.Count() && i < probeCount; ++i) {
    if (targets[i].state != 1 || !projected.valid[i]) continue;
    const int t = targets[i].tracker;
    // Pixel centres map to -1 to 1 across the image: at width 2000, x = 999.5 gives 1000 * 2 /
    // 2000 - 1 = 0, the middle.
    const double u = (projected.x[i] + 0.5) * 2 / imageWidth - 1;
    const double v = (projected.y[i] + 0.5) * 2 / imageHeight - 1;
    // As a hand-placed key: SetKey takes the active offset off itself.
    scene->SetKey(t, frame, u, v, false);
    scene->TrackFrame(t, frame);
  }
}

// A joined child was solved with its group, so the walk just passes through it to its own
// children; any other child starts a new solve. One failure makes the result 0, but the remaining
// children are still solved.
int JeoNode::SolveChildren(int frame, int step, int reinterpolate) {
  int result = 1;
  for (int i = 0; i < children.Count(); ++i) {
    JeoNode* c = children[i];
    if (c->jointWithParent) {
      result &= c->SolveChildren(frame, step, reinterpolate);
    } else {
      JeoSolver solver(c, frame, step, reinterpolate);
      result &= solver.Solve();
    }
  }
  return result;
}
