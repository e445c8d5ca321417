/*
 * Builds a tree of nodes from a GeoH object and its children, and converts between joint channel
 * values, transforms and the poses stored on the scene's paths. Construction reads what does not
 * depend on the frame; LoadCamera and LoadChannels then fetch a frame's data, ComputeTransforms
 * turns values into poses, and SetFromChannels runs these steps and writes the result.
 * LoadPathPose goes the other way, from a stored pose to values. A parent has to be handled before
 * its children, which copy its camera and mesh data and build on its pose and mesh space.
 */
#include "geoh/jeonode.h"

#include <cmath>
#include <cstring>

#include "geoh/access/geoh_pvt.h"
#include "geoh/access/geohfields.h"
#include "geoh/jeosample.h"
#include "mesh/data/gmcache.h"
#include "prefs/wfprefs.h"
#include "scene/lens/lenseng.h"
#include "scene/prefids.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"

using namespace geoh;

namespace {

// Counts the ancestors, so the root is at depth 0.
int Depth(const JeoNode* n) {
  int d = 0;
  for (const JeoNode* p = n->parent; p; p = p->parent) ++d;
  return d;
}

}  // namespace

JeoNode::JeoNode(QilI* s, int row, JeoNode* up) : scene(s), objRow(row), parent(up) {
  meshXform = pivot = jointXform = meshSpace = pose = cameraPose = worldToCamera = projection =
      refCamera = Identity();
  // A row that names no object leaves a node with objRow -1, identity transforms and no children.
  if (row < 0 || row >= s->GetSafeCount(A_OBJ) || s->GetSafeType(A_OBJ, row) != DT_NOD) {
    objRow = -1;
    return;
  }
  rotatePatterns = IntOr(s, 0, A_OBJ, row, ObjF::GeoHSpinny);
  deformMode = IntOr(s, kGeoHDefaultFancyBones, A_OBJ, row, ObjF::GeoHFancyBones);
  LoadCameraData();
  pivot = XformOr(s, A_OBJ, row, ObjF::GeoHPivot);
  for (int c = 0; c < kGeoHJointChannels; ++c) {
    minValues[c] = DoubleOr(s, kGeoHDefaultMin[c], A_OBJ, row, ObjF::GeoHMinFirst + c);
    maxValues[c] = DoubleOr(s, kGeoHDefaultMax[c], A_OBJ, row, ObjF::GeoHMaxFirst + c);
  }
  for (int i = 0, n = ListCount(s, A_OBJ, row, ObjF::Trackers); i < n; ++i) {
    const int t = IntAt(s, A_OBJ, row, ObjF::Trackers, i);
    if (t < 0 || t >= s->GetSafeCount(A_TRACKER)) continue;
    JeoTarget target;
    target.tracker = t;
    // A tracker in solve state 2 becomes a 3D target. Others are taken as 2D targets only when the
    // low four lock bits are exactly 7: 0x7 passes, 0xF does not.
    if (IntOr(s, 0, A_TRACKER, t, TrkF::SolveState) == 2)
      target.is3D = 1;
    else if ((IntOr(s, 0, A_TRACKER, t, TrkF::AxisLocks) & 0xF) != 7)
      continue;
    targets.Add(target);
  }
  // The mesh is loaded before the children are made, because a child without a mesh copies this
  // node's row and scale in its own constructor.
  LoadMesh();
  // A hierarchy deeper than any file can hold is a damaged one: its lower
  // levels are left out.
  if (Depth(this) >= kGeoHMaxDepth) return;
  ForEachGeoHChild(s, row, [&](int c) { children.Add(new JeoNode(s, c, this)); });
}

JeoNode::~JeoNode() {
  // A node owns its children, and deleting the root frees the whole tree; the parent pointer is
  // only a back link.
  for (int i = 0; i < children.Count(); ++i) delete children[i];
  for (JeoProbePattern* p : refPatterns) JeoProbeFree(p);
  for (JeoProbePattern* p : sharpPatterns) JeoProbeFree(p);
  JeoProbeBlockFree(refBlock);
  JeoProbeBlockFree(sharpBlock);
}

void JeoNode::LoadCameraData() {
  // Only the root reads the scene; the nodes below copy its answers, so a tree has one camera,
  // shot and image size.
  if (parent) {
    cameraRow = parent->cameraRow;
    shotRow = parent->shotRow;
    channelMode = parent->channelMode;
    imageWidth = parent->imageWidth;
    imageHeight = parent->imageHeight;
    worldSize = parent->worldSize;
    invWidthSq = parent->invWidthSq;
    imageAspect = parent->imageAspect;
    lensEngine = parent->lensEngine;
    lensFocal = parent->lensFocal;
    for (int i = 0; i < 2; ++i)
      pixelScale[i] = parent->pixelScale[i], pixelOffset[i] = parent->pixelOffset[i];
    return;
  }
  int cam = objRow;
  // Climbs from host to host until an object hosts itself or has no valid host. The step limit
  // ends the climb if hosts form a loop.
  for (int steps = 0; steps <= kGeoHMaxDepth; ++steps) {
    const int host = IntOr(scene, -1, A_OBJ, cam, ObjF::Host);
    if (host < 0 || host >= scene->GetSafeCount(A_OBJ) || host == cam) break;
    cam = host;
  }
  cameraRow = cam;
  shotRow = IntOr(scene, -1, A_OBJ, cam, ObjF::Shot);
  channelMode = shotRow >= 0 ? IntOr(scene, 0, A_SHOT, shotRow, ShotF::GeoChannel) : 0;
  ShotImages* images = shotRow >= 0 ? scene->GetShotImages(shotRow) : nullptr;
  imageWidth = images ? images->GetWidth() : 0;
  imageHeight = images ? images->GetHeight() : 0;
  worldSize = DoubleOr(scene, 0, A_OBJ, cam, ObjF::WorldSize);
  // The width is made a double before squaring to avoid integer overflow, and without an image the
  // factor is 0 instead of a division by zero.
  invWidthSq = imageWidth > 0 ? 1.0 / (double(imageWidth) * imageWidth) : 0;
  imageAspect = shotRow >= 0 ? DoubleOr(scene, 1, A_SHOT, shotRow, ShotF::ImageAspect) : 1;
  // Maps -1 to 1 onto pixels whose centres are whole numbers. A width of 1920 gives scale 960 and
  // offset 959.5, so -1 becomes -0.5 and 1 becomes 1919.5.
  pixelScale[0] = imageWidth / 2.0;
  pixelScale[1] = imageHeight / 2.0;
  pixelOffset[0] = imageWidth / 2.0 - 0.5;
  pixelOffset[1] = imageHeight / 2.0 - 0.5;
}

void JeoNode::LoadMesh() {
  const int n = ListCount(scene, A_OBJ, objRow, ObjF::GeoHMeshes);
  int own = -1;
  // A single listed mesh is taken as it is; among several, the first one the object's binding
  // matches wins.
  for (int i = 0; i < n && own < 0; ++i) {
    const int m = MeshByUid(scene, LongAt(scene, A_OBJ, objRow, ObjF::GeoHMeshes, i));
    if (m >= 0 && (n == 1 || scene->GeoHMeshMatches(ObjRef{objRow}, m))) own = m;
  }
  // With several meshes and no match, the first listed one is used, provided its id still
  // resolves.
  if (own < 0 && n > 1) own = MeshByUid(scene, LongAt(scene, A_OBJ, objRow, ObjF::GeoHMeshes, 0));
  if (own >= 0) {
    meshRow = own;
    inheritsMesh = 0;
    Vector sc{1, 1, 1};
    if (scene->GetSafeType(A_MESH, own, MeshF::Scale) == DT_VECTOR)
      scene->Get(DT_VECTOR, &sc, sizeof sc, A_MESH, own, MeshF::Scale);
    meshScale[0] = sc.x, meshScale[1] = sc.y, meshScale[2] = sc.z;
    meshXform = XformOr(scene, A_MESH, own, MeshF::Xform);
  } else if (parent) {
    // Without a mesh of its own a node works on the parent's, and inheritsMesh makes
    // ComputeMeshSpace go through the parent.
    meshRow = parent->meshRow;
    for (int i = 0; i < 3; ++i) meshScale[i] = parent->meshScale[i];
    inheritsMesh = 1;
  }
}

JeoNode* JeoNode::Find(int row) {
  if (objRow == row) return this;
  for (int i = 0; i < children.Count(); ++i)
    if (JeoNode* n = children[i]->Find(row)) return n;
  return nullptr;
}

void JeoNode::LoadCamera(int frame, int recurse) {
  // Copies what the parent holds now, so the parent must already have been loaded for this frame.
  if (parent) {
    cameraPose = parent->cameraPose;
    worldToCamera = parent->worldToCamera;
    lensEngine = parent->lensEngine;
    lensFocal = parent->lensFocal;
    projection = parent->projection;
    for (int i = 0; i < 3; ++i) projScale[i] = parent->projScale[i];
    nearLimit = parent->nearLimit;
  } else {
    OldTransformKey key{};
    scene->GetObjPose(ObjRef{cameraRow}, frame, &key, kPathSolvedElseSeed);
    cameraPose = key.xform;
    worldToCamera = Inverse(cameraPose);
    double fov = 0;
    scene->GetObjFOV(ObjRef{cameraRow}, frame, &fov);
    // A field of view of 90 degrees gives f = 1; with an aspect of 1.5 the scales are 1, -1.5 and
    // -1. The minus signs flip y and make depth positive for points at negative z.
    const double f = 1.0 / std::tan(fov / 2);
    projScale[0] = f;
    projScale[1] = -f * imageAspect;
    projScale[2] = -1;
    projection = Transform{{projScale[0], 0, 0, 0, projScale[1], 0, 0, 0, projScale[2], 0, 0, 0}};
    LensParams lens;
    scene->GetObjLens(ObjRef{cameraRow}, frame, &lens);
    // A solve loads the camera several times at one frame: the engine is
    // prepared again only when its lens or aspect changed, to the bit. A
    // child not loaded since keeps its share of the old one.
    if (!lensEngine || std::memcmp(&lensEngine->lens, &lens, sizeof lens) != 0 ||
        std::memcmp(&lensEngine->aspect, &imageAspect, sizeof imageAspect) != 0) {
      lensEngine = std::make_shared<SolverLensEng>();
      SolverLensEng::Init(lensEngine.get(), lens, imageAspect);
    }
    lensFocal = f;
    const double sceneNear = scene->GetSafeType(A_SCENE, ScnF::PerspNear) == DT_DBL
                                 ? scene->GetDouble(A_SCENE, ScnF::PerspNear)
                                 : 0;
    // A near distance of 0 in the scene counts as unset and falls back to the preference, which is
    // relative to the world size.
    nearLimit = sceneNear != 0 ? sceneNear : PrefDouble(PrefId::RelNearClip) * worldSize;
  }
  if (recurse)
    for (int i = 0; i < children.Count(); ++i) children[i]->LoadCamera(frame, recurse);
}

void JeoNode::LoadChannels(int frame, int recurse) {
  const ObjRef o{objRow};
  freeMask = 0;
  for (int c = 0; c < kGeoHJointChannels; ++c) {
    // Bit c is set while channel c is free. The start value is clamped to the limits whether the
    // channel is locked or not.
    if (!scene->GetGeoHLocked(o, c, frame)) freeMask |= 1 << c;
    double v = scene->EvalGeoHLock(o, c, frame);
    if (v < minValues[c]) v = minValues[c];
    if (v > maxValues[c]) v = maxValues[c];
    startValues[c] = v;
  }
  // Channel 6, the distance, stands outside the loop because it is not clamped.
  if (!scene->GetGeoHLocked(o, 6, frame)) freeMask |= 1 << 6;
  distanceValue = scene->EvalGeoHLock(o, 6, frame);
  // On a key frame bits 0 to 5 are cleared, so the joint channels count as locked while the
  // distance keeps its state: 0x7F becomes 0x40.
  if (scene->IsGeoHKeyFrame(o, frame)) freeMask &= ~0x3F;
  if (recurse)
    for (int i = 0; i < children.Count(); ++i) children[i]->LoadChannels(frame, recurse);
}

void JeoNode::ComputeMeshSpace(const Transform& local) {
  // A node without its own mesh chains its local transform onto the parent's mesh space, which
  // must be up to date.
  if (inheritsMesh || meshRow < 0)
    meshSpace = parent ? Mul(local, parent->meshSpace) : Identity();
  else {
    // The inverse is kept and worked out again only when the mesh transform differs in its bits,
    // as solving calls this repeatedly with the same mesh.
    if (!meshInverseKnown || std::memcmp(&meshInverseOf, &meshXform, sizeof meshXform) != 0) {
      meshInverseOf = meshXform;
      meshInverse = Inverse(meshXform);
      meshInverseKnown = 1;
    }
    meshSpace = meshInverse;
  }
}

void JeoNode::ComputeTransforms(int recurse) {
  for (int i = 0; i < 3; ++i) {
    // Bits, not values: -0 and 0 have sines of opposite sign.
    if (std::memcmp(&turnAngle[i], &values[3 + i], sizeof(double)) == 0) continue;
    // Sine and cosine are renewed only for an angle that changed; values 3 to 5 are the turns.
    turnAngle[i] = values[3 + i];
    GeoHTurnTrig(turnAngle[i], &turnSin[i], &turnCos[i]);
  }
  XformFromGeoHTurns(values, turnSin, turnCos, &jointXform);
  // The joint moves first and the pivot places it in the parent; the parent's pose then takes it
  // to the world.
  const Transform local = Mul(jointXform, pivot);
  ComputeMeshSpace(local);
  pose = parent ? Mul(local, parent->pose) : local;
  if (recurse)
    for (int i = 0; i < children.Count(); ++i) children[i]->ComputeTransforms(recurse);
}

void JeoNode::LoadPathPose(int frame, int recurse) {
  OldTransformKey key{};
  scene->GetObjPose(ObjRef{objRow}, frame, &key, kPathSolvedElseSeed);
  // Undoes ComputeTransforms step by step: the parent's pose is divided out, then the pivot, and
  // what remains is the joint transform the channels are read from.
  const Transform local = parent ? Mul(key.xform, Inverse(parent->pose)) : key.xform;
  jointXform = Mul(local, Inverse(pivot));
  XformToGeoHChannels(&jointXform, values);
  ComputeMeshSpace(Mul(jointXform, pivot));
  // The stored pose is kept as read instead of being rebuilt from the channels, which avoids
  // conversion differences.
  pose = key.xform;
  if (recurse)
    for (int i = 0; i < children.Count(); ++i) children[i]->LoadPathPose(frame, recurse);
}

int JeoNode::ApplyLockedChannels(int recurse, int mode) {
  int changed = 0;
  for (int c = 0; c < kGeoHJointChannels; ++c) {
    if (freeMask & (1 << c) || values[c] == startValues[c]) continue;
    values[c] = startValues[c];
    changed = 1;
  }
  // Mode 1 recomputes in any case, mode 0 only after a change, and a negative mode leaves the
  // transforms alone.
  if (mode == 1 || (mode == 0 && changed)) ComputeTransforms(0);
  if (recurse && mode >= 0)
    for (int i = 0; i < children.Count(); ++i)
      children[i]->ApplyLockedChannels(recurse, changed ? 1 : mode);
  else if (recurse)
    for (int i = 0; i < children.Count(); ++i) children[i]->ApplyLockedChannels(recurse, mode);
  return changed;
}

void JeoNode::SetFromChannels(int frame, int recurse, int reinterpolate) {
  // Loaded without recursion, since each child does its own loading further down, after this
  // node's pose is known.
  LoadCamera(frame, 0);
  LoadChannels(frame, 0);
  // Nothing is left for a solver to vary: the values are exactly the clamped start values.
  freeMask = 0;
  for (int c = 0; c < kGeoHJointChannels; ++c) values[c] = startValues[c];
  ComputeTransforms(0);
  if (frame >= 0 && IsList(scene, A_OBJ, objRow, ObjF::GeoHFrameError)) {
    const float none = -1.0f, one = 1.0f;
    // Fills the gap up to the frame with -1. With 3 entries and frame 5, entries 3 and 4 get -1
    // and entry 5 gets 1.
    for (int f = scene->GetCount(A_OBJ, objRow, ObjF::GeoHFrameError); f < frame; ++f)
      scene->Set(DT_FLOAT, &none, 4, A_OBJ, objRow, ObjF::GeoHFrameError, f);
    scene->Set(DT_FLOAT, &one, 4, A_OBJ, objRow, ObjF::GeoHFrameError, frame);
  }
  OldTransformKey key{};
  key.xform = pose;
  key.state = 2;
  scene->SetObjPose(ObjRef{objRow}, frame, &key, kPathSolved);
  if (reinterpolate) scene->InterpolateObjPath(ObjRef{objRow}, 0, 0);
  if (recurse)
    for (int i = 0; i < children.Count(); ++i)
      children[i]->SetFromChannels(frame, recurse, reinterpolate);
}

void JeoNode::GatherTargets(int frame) {
  // Sized for the case that all targets are observed, and cut to the number kept at the end.
  probes.Resize(targets.Count());
  freshTracked = 0;
  int kept = 0;
  for (int i = 0; i < targets.Count(); ++i) {
    JeoTarget& t = targets[i];
    Vector locked{0, 0, 0};
    if (scene->GetSafeType(A_TRACKER, t.tracker, TrkF::LockPos) == DT_VECTOR)
      scene->Get(DT_VECTOR, &locked, sizeof locked, A_TRACKER, t.tracker, TrkF::LockPos);
    t.weight = scene->GetWeight(t.tracker, frame);
    bool observed = false;
    if (t.is3D) {
      IndividKey rec{0, 0, 0, 0};
      if (frame >= 0 && IsList(scene, A_TRACKER, t.tracker, TrkF::PerFramePos))
        scene->Get(DT_INDIVIDKEY, &rec, sizeof rec, A_TRACKER, t.tracker, TrkF::PerFramePos, frame);
      // A record without flags holds no position for this frame, and the target is dropped.
      if (rec.flags) {
        t.x = rec.x, t.y = rec.y, t.z = rec.z;
        t.state = 2;
        observed = true;
      }
    } else {
      double u = 0, v = 0;
      int flags = scene->GetPos2D(t.tracker, frame, &u, &v);
      bool tracked = false;
      // A tracker with no position yet is tracked now if it is enabled and not done, and its
      // position is read again because tracking may have failed.
      if (!(flags & 4) && !IntOr(scene, 0, A_TRACKER, t.tracker, TrkF::IsDone) &&
          scene->IsEnabled(t.tracker, frame)) {
        scene->TrackFrame(t.tracker, frame);
        flags = scene->GetPos2D(t.tracker, frame, &u, &v);
        tracked = true;
      }
      if (flags & 4) {
        // From -1 to 1 into pixels, with the mapping of pixelScale and pixelOffset: u = 0 in a
        // 1920 wide image gives 959.5.
        t.u = u * imageWidth / 2 + imageWidth / 2.0 - 0.5;
        t.v = v * imageHeight / 2 + imageHeight / 2.0 - 0.5;
        t.state = tracked ? 1 : 0;
        freshTracked += tracked ? 1 : 0;
        observed = true;
      }
    }
    if (!observed) continue;
    // Probes and targets are packed together, so index k means the same tracker in both. As kept
    // never exceeds i, no unread target is overwritten. Dropped targets leave the list, and a
    // later call sees only those kept.
    probes.x[kept] = locked.x, probes.y[kept] = locked.y, probes.z[kept] = locked.z;
    targets[kept++] = t;
  }
  targets.SetCount(kept);
  probeCount = kept;
  probes.Resize(kept);
}

void JeoNode::SetTargetsSolved() {
  for (int i = 0; i < targets.Count(); ++i) {
    const int t = targets[i].tracker;
    // Only trackers still in state 0 are touched, so a position solved earlier is not replaced by
    // the locked one. The default of -1 also skips trackers without a state.
    if (IntOr(scene, -1, A_TRACKER, t, TrkF::SolveState) != 0) continue;
    Vector locked{0, 0, 0};
    scene->Get(DT_VECTOR, &locked, sizeof locked, A_TRACKER, t, TrkF::LockPos);
    scene->Set(DT_VECTOR, &locked, sizeof locked, A_TRACKER, t, TrkF::SolvedPos);
    scene->SetInt(1, A_TRACKER, t, TrkF::SolveState);
  }
}

void JeoNode::DecideImageBased() {
  imageBased = 0;
  // Tracker targets take precedence over the image. The count is the one GatherTargets leaves, so
  // calling this before it can give a different answer.
  if (meshRow < 0 || targets.Count() > 0 || chainParams == 0) return;
  const ObjRef o{objRow};
  if (inheritsMesh) {
    // On an inherited mesh the node needs vertices of its own, listed for that very mesh.
    imageBased = scene->GeoHMeshMatches(o, meshRow) &&
                 ListCount(scene, A_OBJ, objRow, ObjF::GeoHVertices) > 0;
  } else {
    // The mesh's owner needs at least one vertex not on its don't-track list: with 8 vertices and
    // 8 listed, there is nothing to match in the image.
    imageBased = ListCount(scene, A_OBJ, objRow, ObjF::GeoHDontTrack) <
                     ListCount(scene, A_MESH, meshRow, MeshF::Vertices) &&
                 IntOr(scene, 0, A_OBJ, objRow, ObjF::SolverMode) == kGeoHSolverMode;
  }
}

void JeoNode::SetDone(int value, int recurse) {
  if (objRow >= 0) scene->SetInt(value, A_OBJ, objRow, ObjF::GeoHLock);
  if (recurse)
    for (int i = 0; i < children.Count(); ++i) children[i]->SetDone(value, recurse);
}

void JeoNode::ReleaseMeshCaches() {
  // Only nodes working on an inherited mesh drop its cache; the row is checked because the cache
  // list can be shorter than the mesh list.
  if (inheritsMesh && meshRow >= 0 && meshRow < scene->meshCaches.Count())
    DiscardMeshCache(scene, meshRow);
  for (int i = 0; i < children.Count(); ++i) children[i]->ReleaseMeshCaches();
}
