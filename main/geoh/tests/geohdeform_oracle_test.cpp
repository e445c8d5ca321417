// The additive deformation with normalised weights against OpenSceneGraph's
// software skinning of the same rig.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "geoh/tests/geohfixture.h"
#include "geoh/tests/rigfixture.h"

namespace {

TEST_F(GeoHTest, AdditiveMatchesSoftwareSkinning) {
  const SyntheticRig rig = BuildSyntheticRig(&scene, 5000, 9);
  auto tree = std::make_unique<JeoNode>(&scene, rig.root.row, nullptr);
  ASSERT_EQ(tree->children.Count(), 9);
  PoseSyntheticRig(tree.get());
  std::vector<float> ours = rig.rest;
  DeformAdditive(tree.get(), ours.data(), rig.vertexCount);
  OsgRig peer = BuildOsgRig(rig, tree.get());
  peer.geometry->update();  // the first call only groups the vertices by influence
  peer.geometry->update();
  const osg::Vec3Array* theirs = peer.Output();
  ASSERT_EQ(static_cast<int>(theirs->size()), rig.vertexCount);
  double worst = 0;
  int moved = 0;
  for (int v = 0; v < rig.vertexCount; ++v) {
    for (int c = 0; c < 3; ++c) {
      const double a = ours[3 * size_t(v) + c], b = (*theirs)[v][c];
      worst = std::fmax(worst, std::fabs(a - b) / std::fmax(1.0, std::fabs(b)));
      moved += std::fabs(b - rig.rest[3 * size_t(v) + c]) > 1e-3;
    }
  }
  EXPECT_GT(moved, rig.vertexCount) << "the pose moves the mesh";
  // Two float roundings of ours (the displacements, then the sums) against
  // one of theirs.
  EXPECT_LT(worst, 4 * 1.2e-7);
}

}  // namespace
