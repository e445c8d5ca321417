// GeoH rigs in the FBX export: skeleton attributes of the rig's moving
// objects, their nodes nested as the rig is, and in bones mode the skins of
// the deformed meshes with pivot bones for the joints whose bind transform
// is not the identity.
#include <cmath>
#include <vector>

#include "geoh/geohweights.h"
#include "interchange/filmbox.h"
#include "interchange/filmbox_pvt.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/nodetab.h"
#include "scene/qili.h"
#include "scene/ruid.h"

namespace {

// The colour of pivot bones ("Filmbox Pivots").
constexpr int kPivotColor = 332;

int ListLen(QilI* s, int table, int row, int field) {
  return s->GetSafeType(table, row, field) == DT_LIS ? s->GetSafeCount(table, row, field) : 0;
}

int GeoHParentOf(QilI* s, int row) {
  if (s->GetSafeType(A_OBJ, row, ObjF::GeoHParent) != DT_LONG) return -1;
  int64_t id = 0;
  s->Get(DT_LONG, &id, sizeof id, A_OBJ, row, ObjF::GeoHParent);
  return id ? FindRowByRuid(s, id, A_OBJ, ObjF::UniqueId) : -1;
}

FbxColor ColorOf(uint32_t rgb) {
  return FbxColor((rgb & 0xFF) / 255.0, (rgb >> 8 & 0xFF) / 255.0, (rgb >> 16 & 0xFF) / 255.0, 1);
}

Transform Mul(const Transform& a, const Transform& b) {
  Transform out;
  XformMul(&out, &a, &b);
  return out;
}

Transform FieldTransform(QilI* s, int table, int row, int field) {
  Transform t{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  if (s->GetSafeType(table, row, field) == DT_TRANSFORM) s->Get(DT_TRANSFORM, &t, sizeof t, table, row, field);
  return t;
}

// A scene transform in file axes as the SDK's matrix: the rotation taken
// over exactly (points are row vectors here, column vectors there) and the
// translation times the export's scaling.
FbxAMatrix FileMatrix(FbxExportContext* ctx, const Transform& sceneXform) {
  const Transform t = Mul(Mul(ctx->fromFile, sceneXform), ctx->toFile);
  FbxAMatrix m;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m.m[i][j] = t.m[3 * j + i];
    m.m[i][3] = t.m[9 + i] * ctx->options.scaling;
  }
  return m;
}

void ExportSkin(FbxExportContext* ctx, int mesh) {
  QilI* s = ctx->scene;
  FbxNode* node = ctx->meshNodes[mesh];
  const int n = ListLen(s, A_MESH, mesh, MeshF::Vertices);
  if (!node || !node->GetMesh() || n == 0) return;
  const FbxControlPoints points = ExportedControlPoints(ctx, mesh, n);
  std::vector<int> bones;
  std::vector<float> weights;
  GetVertexBoneWeights(s, mesh, 0, &bones, &weights);
  FbxSkin* skin = FbxSkin::Create(ctx->fbxScene, node->GetName());
  skin->SetSkinningType(FbxSkin::eLinear);
  const FbxAMatrix meshBind = FileMatrix(ctx, FieldTransform(s, A_MESH, mesh, MeshF::Xform));
  std::vector<FbxCluster*> clusters;
  for (int bone : bones) {
    FbxCluster* cluster = FbxCluster::Create(ctx->fbxScene, "");
    cluster->SetLinkMode(FbxCluster::eTotalOne);
    cluster->SetLink(bone < static_cast<int>(ctx->objectNodes.size()) ? ctx->objectNodes[bone] : nullptr);
    // The bone's bind pose: its bind transforms up to the first object that
    // holds meshes of its own or has no parent.
    Transform acc{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
    int depth = 0;
    for (int o = bone; o >= 0 && depth < 1000; ++depth) {
      const int parent = GeoHParentOf(s, o);
      if (ListLen(s, A_OBJ, o, ObjF::GeoHMeshes) > 0 || parent < 0) break;
      acc = Mul(acc, FieldTransform(s, A_OBJ, o, ObjF::GeoHPivot));
      o = parent;
    }
    cluster->SetTransformMatrix(meshBind);
    cluster->SetTransformLinkMatrix(FileMatrix(ctx, acc));
    skin->AddCluster(cluster);
    clusters.push_back(cluster);
  }
  for (int u = 0; u < points.count; ++u) {
    const int v = points.vertexOf ? points.vertexOf[u] : u;
    if (v < 0) continue;
    GetVertexBoneWeights(s, mesh, v, &bones, &weights);
    for (size_t k = 0; k < clusters.size() && k < weights.size(); ++k)
      if (weights[k] != 0) clusters[k]->AddControlPointIndex(u, weights[k]);
  }
  node->GetMesh()->AddDeformer(skin);
}

void ExportPivot(FbxExportContext* ctx, int row) {
  QilI* s = ctx->scene;
  FbxNode* node = row < static_cast<int>(ctx->objectNodes.size()) ? ctx->objectNodes[row] : nullptr;
  if (!node || !node->GetParent()) return;
  const Transform f = FieldTransform(s, A_OBJ, row, ObjF::GeoHPivot);
  if (f.m[0] >= 0.999999999 && f.m[4] >= 0.999999999 && f.m[8] >= 0.999999999 &&
      std::fabs(f.m[9]) < 1e-9 && std::fabs(f.m[10]) < 1e-9 && std::fabs(f.m[11]) < 1e-9)
    return;
  Str name;
  s->GetString(&name, A_OBJ, row, ObjF::Name);
  name.Append("Pivot");
  FbxNode* pivot = FbxNode::Create(ctx->manager(), name.Text());
  FbxSkeleton* bone = FbxSkeleton::Create(ctx->fbxScene, "");
  bone->SetSkeletonType(FbxSkeleton::eLimb);
  const uint32_t color =
      TheWFPrefs ? static_cast<uint32_t>(TheWFPrefs->GetColor(PREF_COLOR, kPivotColor)) : 0;
  bone->SetLimbNodeColor(ColorOf(color));
  pivot->SetNodeAttribute(bone);
  const Transform file = Mul(Mul(ctx->fromFile, f), ctx->toFile);
  SetNodeTransform(ctx, &file, pivot);
  node->GetParent()->AddChild(pivot);
  pivot->AddChild(node);
}

}  // namespace

void ExportFbxRigAttribute(FbxExportContext* ctx, int row, FbxNode* node) {
  QilI* s = ctx->scene;
  const bool hasParent = GeoHParentOf(s, row) >= 0;
  const bool hasChildren = ListLen(s, A_OBJ, row, ObjF::GeoHChildren) > 0;
  if (!hasParent && !hasChildren) return;
  FbxSkeleton* skeleton = FbxSkeleton::Create(ctx->fbxScene, "");
  if (hasParent) {
    skeleton->SetSkeletonType(hasChildren ? FbxSkeleton::eLimb : FbxSkeleton::eEffector);
    skeleton->SetLimbNodeColor(ColorOf(static_cast<uint32_t>(FbxRowInt(s, A_OBJ, row, ObjF::Color, 0))));
  } else {
    skeleton->SetSkeletonType(FbxSkeleton::eRoot);
  }
  node->SetNodeAttribute(skeleton);
}

void NestFbxGeoHNodes(FbxExportContext* ctx) {
  QilI* s = ctx->scene;
  for (int row = 0, n = static_cast<int>(ctx->objectNodes.size()); row < n; ++row) {
    const int parent = GeoHParentOf(s, row);
    // A member whose node or whose parent's node was not written stays
    // under the root: nothing links through a missing node.
    if (parent < 0 || parent >= n || !ctx->objectNodes[row] || !ctx->objectNodes[parent]) continue;
    ctx->objectNodes[parent]->AddChild(ctx->objectNodes[row]);
  }
}

void ExportFbxSkinsAndPivots(FbxExportContext* ctx) {
  QilI* s = ctx->scene;
  for (int mesh = 0, n = std::min<int>(s->GetSafeCount(A_MESH), static_cast<int>(ctx->meshNodes.size()));
       mesh < n; ++mesh)
    if (MeshAccess::IsDeformed(s, mesh)) ExportSkin(ctx, mesh);
  for (int row = 0, n = s->GetSafeCount(A_OBJ); row < n; ++row)
    if (FbxRowInt(s, A_OBJ, row, ObjF::SolverMode, 0) == 10 && GeoHParentOf(s, row) >= 0) ExportPivot(ctx, row);
}
