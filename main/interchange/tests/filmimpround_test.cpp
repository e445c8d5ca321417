// Our FBX exports read back by our FBX import: cameras, their fields of
// view and GeoH pairs of moving objects land where the scene had them, in
// every rotation order and file version.
#include <gtest/gtest.h>

#include <cmath>

#include "core/folders.h"
#include "geoh/geohrig.h"
#include "geoh/geohweights.h"
#include "interchange/fbxkit.h"
#include "interchange/filmimp.h"
#include "mesh/meshrow.h"
#include "scene/nodetab.h"
#include "interchange/tests/filmboxfixture.h"
#include "scene/master.h"

namespace {

Transform Turn(int axis, double deg) {
  const double a = deg * kPi / 180, c = std::cos(a), s = std::sin(a);
  Transform t{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  const int i = (axis + 1) % 3, j = (axis + 2) % 3;
  t.m[3 * i + i] = c;
  t.m[3 * i + j] = s;
  t.m[3 * j + i] = -s;
  t.m[3 * j + j] = c;
  return t;
}
Transform Mul(const Transform& a, const Transform& b) {
  Transform out;
  XformMul(&out, &a, &b);
  return out;
}
Transform Posed(const Transform& r, double x, double y, double z) {
  Transform t = r;
  t.m[9] = x;
  t.m[10] = y;
  t.m[11] = z;
  return t;
}

using FbxRoundTrip = FilmboxTest;

TEST_F(FbxRoundTrip, ExportsReadBackWithTheirPoses) {
  SetShot(0, 0, 9, 24.0);
  auto camPose = [](int f) {
    return Posed(Mul(Mul(Turn(0, 80 + 2.0 * f), Turn(1, 5.0 * f - 20)), Turn(2, 30 + 17.0 * f)), f, -2,
                 1.5 + 0.1 * f);
  };
  auto parentPose = [](int f) { return Posed(Turn(2, 7.0 * f), 3, f, 0); };
  auto childPose = [](int f) { return Posed(Mul(Turn(0, 4.0 * f), Turn(1, 20)), -f, 0, 2); };
  ObjRef parent = scene.NewObject(1), child = scene.NewObject(1);
  scene.SetString("Parent", A_OBJ, parent.row, ObjF::Name);
  scene.SetString("Child", A_OBJ, child.row, ObjF::Name);
  int64_t id = 0;
  scene.Get(DT_LONG, &id, sizeof id, A_OBJ, parent.row, ObjF::UniqueId);
  scene.Set(DT_LONG, &id, sizeof id, A_OBJ, child.row, ObjF::GeoHParent);
  for (int f = 0; f <= 9; ++f) {
    SetPose(cam, f, camPose(f));
    SetPose(parent, f, parentPose(f));
    SetPose(child, f, childPose(f));
    scene.SetObjFOV(cam, f, 1, kPi / 3 + 0.01 * f);
  }
  char* savedLogs = LogsFolder;
  LogsFolder = strdup(dir.c_str());
  for (const char* options : {"$0;R", "$1;R", "$2;R", "$3;R", "$FBX201400;V", "$FBX201800;V"}) {
    SCOPED_TRACE(options);
    const std::string path = Export(options);
    QilI other(1);
    NewScene(&other);
    other.mondoDepth++;
    ASSERT_EQ(ImportFbx(&other, path.c_str(), "$35;w"), 1);
    ASSERT_EQ(other.GetSafeCount(A_OBJ), 4);  // the new scene's camera and the three read
    auto Seed = [&](int row, int f) {
      OldTransformKey k{};
      other.GetObjPose(ObjRef{row}, f, &k, kPathSeed);
      return k.xform;
    };
    const int shot = other.GetInt(A_OBJ, 1, ObjF::Shot);
    EXPECT_EQ(other.GetInt(A_SHOT, shot, ShotF::Start), 0);
    EXPECT_EQ(other.GetInt(A_SHOT, shot, ShotF::Stop), 9);
    for (int f = 0; f <= 9; ++f) {
      const Transform want[3] = {camPose(f), parentPose(f), childPose(f)};
      for (int o = 0; o < 3; ++o) {
        const Transform got = Seed(1 + o, f);
        for (int k = 0; k < 12; ++k) ASSERT_NEAR(got.m[k], want[o].m[k], 1e-6) << "object " << o << " frame " << f;
      }
      double fov = 0;
      other.GetObjSeedFOV(ObjRef{1}, f, &fov);
      EXPECT_NEAR(fov, kPi / 3 + 0.01 * f, 1e-6) << f;
    }
    EXPECT_EQ(other.GetGeoHParentRow(ObjRef{3}), 2);
    other.mondoDepth--;
  }
  std::free(LogsFolder);
  LogsFolder = savedLogs;
}

FbxNode* ChildNamed(FbxNode* n, const std::string& name) {
  for (int k = 0; n && k < n->GetChildCount(); ++k)
    if (name == n->GetChild(k)->GetName()) return n->GetChild(k);
  return nullptr;
}

TEST_F(FbxRoundTrip, RigsExportAsNestedSkeletonsWithSkinsAndPivots) {
  // Root → Middle → Tip, a mesh of four vertices on the root: Middle moves
  // vertices 0 (0.5) and 1 (1), Tip vertex 1 (0.5); vertex 2 and 3 belong
  // to the root alone. Middle's bind is the identity, Tip's is not.
  const ObjRef root = CreateGeoHObject(&scene, 0, 0, ObjRef{-1}, -1, 0);
  const ObjRef middle = CreateGeoHObject(&scene, 0, 0, root, -1, 0);
  const ObjRef tip = CreateGeoHObject(&scene, 0, 0, middle, -1, 0);
  const char* names[] = {"Root", "Middle", "Tip"};
  const ObjRef rows[] = {root, middle, tip};
  for (int k = 0; k < 3; ++k) {
    scene.SetString(names[k], A_OBJ, rows[k].row, ObjF::Name);
    for (int f = 0; f <= 9; ++f) SetPose(rows[k], f, Identity());
  }
  scene.SetGeoHPivot(middle, Identity());
  Transform bind = Identity();
  bind.m[11] = 1;
  scene.SetGeoHPivot(tip, bind);
  const int mesh = CreateMesh(&scene);
  scene.SetString("Skin", A_MESH, mesh, MeshF::Name);
  const Vector zero{0, 0, 0};
  auto* list = new ListHdr(DT_VECTOR, &zero, sizeof zero);
  list->PadToCount(4);
  for (int v = 0; v < 4; ++v) *reinterpret_cast<Vector*>(list->Elem(v)) = Vector{double(v), 0, 0};
  scene.PutNode(list, A_MESH, mesh, MeshF::Vertices);
  const Face none{0, {-1, -1, -1}};
  auto* faces = new ListHdr(DT_FACE, &none, sizeof none);
  faces->PadToCount(2);
  *reinterpret_cast<Face*>(faces->Elem(0)) = Face{7, {0, 1, 2}};
  *reinterpret_cast<Face*>(faces->Elem(1)) = Face{7, {0, 2, 3}};
  scene.PutNode(faces, A_MESH, mesh, MeshF::Faces);
  SetMeshParent(&scene, mesh, root.row);
  const uint8_t middleMask[4] = {1, 1, 0, 0}, tipMask[4] = {0, 1, 0, 0};
  const float middleWeights[4] = {0.5f, 1, 0, 0}, tipWeights[4] = {0, 0.5f, 0, 0};
  SetGeoHVertexWeights(&scene, middle, mesh, middleMask, middleWeights);
  SetGeoHVertexWeights(&scene, tip, mesh, tipMask, tipWeights);

  for (const char* options : {"$3;p", "$1;p"}) {
    SCOPED_TRACE(options);
    const bool bones = options[1] == '3';
    const std::string path = Export(options, bones ? "bones.fbx" : "cache.fbx");
    FbxManager* m = FbxManager::Create();
    FbxScene* read = FbxScene::Create(m, "R");
    FbxImporter* importer = FbxImporter::Create(m, "");
    ASSERT_TRUE(importer->Initialize(path.c_str())) << importer->GetStatus().GetErrorString();
    ASSERT_TRUE(importer->Import(read));
    FbxNode* r = ChildNamed(read->GetRootNode(), "Root");
    FbxNode* mid = ChildNamed(r, "Middle");
    ASSERT_TRUE(r && mid);
    // The identity bind has no pivot; Tip's sits between Middle and Tip.
    EXPECT_EQ(ChildNamed(r, "MiddlePivot"), nullptr);
    FbxNode* pivot = ChildNamed(mid, "TipPivot");
    FbxNode* t = bones ? ChildNamed(pivot, "Tip") : ChildNamed(mid, "Tip");
    ASSERT_TRUE(t) << "Tip nested";
    EXPECT_EQ(bones, pivot != nullptr);
    const FbxNode* chain[] = {r, mid, t};
    const int types[] = {FbxSkeleton::eRoot, FbxSkeleton::eLimb, FbxSkeleton::eEffector};
    for (int k = 0; k < 3; ++k) {
      ASSERT_TRUE(chain[k]->GetSkeleton()) << k;
      EXPECT_EQ(chain[k]->GetSkeleton()->GetSkeletonType(), types[k]) << k;
    }
    FbxNode* skinNode = ChildNamed(r, "Skin");
    ASSERT_TRUE(skinNode && skinNode->GetMesh());
    FbxSkin* skin = nullptr;
    for (FbxObject* d : skinNode->GetMesh()->deformers)
      if (auto* s = dynamic_cast<FbxSkin*>(d)) skin = s;
    if (!bones) {
      EXPECT_EQ(skin, nullptr);
      m->Destroy();
      continue;
    }
    ASSERT_TRUE(skin);
    ASSERT_EQ(skin->GetClusterCount(), 3);
    double sums[4] = {0, 0, 0, 0};
    double middleOf1 = 0;
    for (int c = 0; c < 3; ++c) {
      FbxCluster* cl = skin->GetCluster(c);
      ASSERT_TRUE(cl->GetLink());
      for (int i = 0; i < cl->GetControlPointIndicesCount(); ++i) {
        const int u = cl->GetControlPointIndices()[i];
        ASSERT_TRUE(u >= 0 && u < 4);
        sums[u] += cl->GetControlPointWeights()[i];
        if (std::string(cl->GetLink()->GetName()) == "Middle" && u == 1) middleOf1 = cl->GetControlPointWeights()[i];
      }
    }
    for (double sum : sums) EXPECT_NEAR(sum, 1, 1e-6);
    EXPECT_NEAR(middleOf1, 1 / 1.5, 1e-6);  // over-weighted vertex scaled back
    m->Destroy();
  }
}

}  // namespace
