// A synthetic GeoH rig for the deformation oracle and benchmark: a root
// holding a mesh of n vertices, and j joints directly below it, each with
// its own pivot and pose; every vertex is shared by two neighbouring joints
// with weights that sum to 1 (the root keeps none), as normalisation
// leaves them. The same rig as an OpenSceneGraph skeleton with one bone
// per joint whose skeleton-space matrix is the joint's motion in mesh
// coordinates.
#pragma once

#include <cmath>
#include <osg/Geometry>
#include <osgAnimation/Bone>
#include <osgAnimation/RigGeometry>
#include <osgAnimation/RigTransformSoftware>
#include <osgAnimation/Skeleton>
#include <osgAnimation/VertexInfluence>
#include <string>
#include <vector>

#include "geoh/access/geohfields.h"
#include "geoh/geohrig.h"
#include "geoh/geohweights.h"
#include "geoh/jeonode.h"
#include "mesh/data/meshrow.h"
#include "scene/types/fields.h"
#include "scene/nodetab.h"
#include "scene/qili.h"

struct SyntheticRig {
  int vertexCount = 0, jointCount = 0;
  int mesh = -1;
  ObjRef root;
  std::vector<ObjRef> joints;
  std::vector<float> rest;  // xyz per vertex
  // Per vertex: its two joints and the first one's weight.
  std::vector<int> jointA, jointB;
  std::vector<float> weightA;
};

// Weights in 16 steps, so vertices fall into a few hundred groups of equal
// influences, as painted or automatic weights do.
inline SyntheticRig BuildSyntheticRig(QilI* s, int vertexCount, int jointCount) {
  SyntheticRig rig;
  rig.vertexCount = vertexCount;
  rig.jointCount = jointCount;
  rig.rest.resize(3 * size_t(vertexCount));
  const Vector zero{0, 0, 0};
  auto* list = new ListHdr(DT_VECTOR, &zero, sizeof zero);
  list->ReserveElems(vertexCount);
  list->PadToCount(vertexCount);
  rig.jointA.resize(vertexCount);
  rig.jointB.resize(vertexCount);
  rig.weightA.resize(vertexCount);
  for (int v = 0; v < vertexCount; ++v) {
    const double a = v * 0.001, r = 1 + (v % 97) * 0.01;
    Vector p{r * std::cos(a), r * std::sin(a), (v % 1009) * 0.002 - 1};
    *reinterpret_cast<Vector*>(list->Elem(v)) = p;
    rig.rest[3 * size_t(v)] = static_cast<float>(p.x);
    rig.rest[3 * size_t(v) + 1] = static_cast<float>(p.y);
    rig.rest[3 * size_t(v) + 2] = static_cast<float>(p.z);
    rig.jointA[v] = v % jointCount;
    rig.jointB[v] = (v + 1) % jointCount;
    rig.weightA[v] = static_cast<float>(1 + (v / jointCount) % 15) / 16.0f;
  }
  rig.mesh = CreateMesh(s);
  s->PutNode(list, A_MESH, rig.mesh, MeshF::Vertices);
  rig.root = CreateGeoHObject(s, 0, 0, ObjRef{-1}, -1, 0);
  SetMeshParent(s, rig.mesh, rig.root.row);
  std::vector<uint8_t> mask(vertexCount);
  std::vector<float> weights(vertexCount);
  for (int j = 0; j < jointCount; ++j) {
    ObjRef o = CreateGeoHObject(s, 0, 0, rig.root, -1, 0);
    const double t = j * 0.21;
    const double pv[6] = {std::cos(t), std::sin(t), 0.1 * j, 0.05 * j, -0.03 * j, 0.02 * j};
    Transform pivot;
    XformFromGeoHChannels(pv, &pivot);
    s->SetGeoHPivot(o, pivot);
    for (int v = 0; v < vertexCount; ++v) {
      mask[v] = rig.jointA[v] == j || rig.jointB[v] == j;
      weights[v] = rig.jointA[v] == j ? rig.weightA[v] : 1 - rig.weightA[v];
    }
    SetGeoHVertexWeights(s, o, rig.mesh, mask.data(), weights.data());
    rig.joints.push_back(o);
  }
  return rig;
}

// Poses every joint of a tree of the rig: a turn and a shift per joint.
inline void PoseSyntheticRig(JeoNode* root) {
  for (int i = 0; i < root->children.Count(); ++i) {
    JeoNode* n = root->children[i];
    const double values[6] = {0.1 * i, -0.2, 0.05 * i, 0.3 - 0.01 * i, 0.2, -0.1 * i};
    for (int c = 0; c < 6; ++c) n->values[c] = values[c];
  }
  root->ComputeTransforms(1);
}

inline osg::Matrix ToOsg(const Transform& t) {
  const double* m = t.m;
  return osg::Matrix(m[0], m[1], m[2], 0, m[3], m[4], m[5], 0, m[6], m[7], m[8], 0, m[9], m[10],
                     m[11], 1);
}

// The OpenSceneGraph twin: bone i moves mesh points as joint i does, that
// is by pivot⁻¹ · jointXform · pivot (the root and the mesh transform are
// identities here).
struct OsgRig {
  osg::ref_ptr<osgAnimation::Skeleton> skeleton;
  osg::ref_ptr<osgAnimation::RigGeometry> geometry;
  osg::ref_ptr<osg::Geometry> source;
  osg::Vec3Array* Output() { return static_cast<osg::Vec3Array*>(geometry->getVertexArray()); }
};

inline OsgRig BuildOsgRig(const SyntheticRig& rig, JeoNode* posed) {
  OsgRig out;
  out.skeleton = new osgAnimation::Skeleton;
  auto* influences = new osgAnimation::VertexInfluenceMap;
  for (int j = 0; j < rig.jointCount; ++j) {
    const std::string name = "joint" + std::to_string(j);
    auto* bone = new osgAnimation::Bone(name);
    JeoNode* n = posed->children[j];
    Transform inv;
    XformInvert(&inv, &n->pivot);
    Transform motion;
    XformMul(&motion, &inv, &n->meshSpace);
    bone->setMatrixInSkeletonSpace(ToOsg(motion));
    bone->setInvBindMatrixInSkeletonSpace(osg::Matrix::identity());
    out.skeleton->addChild(bone);
    (*influences)[name].setName(name);
  }
  for (int v = 0; v < rig.vertexCount; ++v) {
    (*influences)["joint" + std::to_string(rig.jointA[v])].push_back(
        osgAnimation::VertexIndexWeight(v, rig.weightA[v]));
    (*influences)["joint" + std::to_string(rig.jointB[v])].push_back(
        osgAnimation::VertexIndexWeight(v, 1 - rig.weightA[v]));
  }
  auto* vertices = new osg::Vec3Array(rig.vertexCount);
  for (int v = 0; v < rig.vertexCount; ++v)
    (*vertices)[v].set(rig.rest[3 * size_t(v)], rig.rest[3 * size_t(v) + 1],
                       rig.rest[3 * size_t(v) + 2]);
  out.source = new osg::Geometry;
  out.source->setVertexArray(vertices);
  out.geometry = new osgAnimation::RigGeometry;
  out.geometry->setSourceGeometry(out.source.get());
  out.geometry->copyFrom(*out.source);
  out.geometry->setInfluenceMap(influences);
  out.geometry->setSkeleton(out.skeleton.get());
  out.geometry->setNeedToComputeMatrix(false);
  out.geometry->setRigTransformImplementation(new osgAnimation::RigTransformSoftware);
  return out;
}
