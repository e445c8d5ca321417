// The FBX import's deformers: skins become GeoH rigs bound to their mesh,
// with pivots from the bind poses and normalised weights; vertex caches
// give the mesh its cache file. Cluster indices come from the file, so each
// is checked against the mesh, and weights are kept per listed point rather
// than per bone and vertex.
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <vector>

#include "geoh/geohchannels.h"
#include "core/base/localefree.h"
#include "geoh/access/geohfields.h"
#include "geoh/geohweights.h"
#include "interchange/filmimp_pvt.h"
#include "mesh/data/meshrow.h"
#include "scene/types/fields.h"
#include "scene/meshimport.h"
#include "scene/qili.h"
#include "scene/ruid.h"

namespace {

// Bounds every walk over the hierarchy here, so a parent loop in the file ends instead of
// exhausting the stack. Depths 0 to 512 are handled; anything deeper counts as empty.
constexpr int kMaxRigDepth = 512;

// The callers rely on a being applied before b: a child's world transform times the inverse of its
// parent's gives the child in the parent's coordinates.
Transform Mul(const Transform& a, const Transform& b) {
  Transform out;
  XformMul(&out, &a, &b);
  return out;
}
Transform Inverse(const Transform& a) {
  Transform out;
  XformInvert(&out, &a);
  return out;
}

// Returns rows by value, so a caller can reparent the children while looping over the result. Zero
// ids, ids with no row and a link to the row itself are left out; the last would make the
// recursive callers descend into the same row again.
std::vector<int> GeoHChildren(QilI* s, int row) {
  std::vector<int> out;
  const int n = s->GetSafeType(A_OBJ, row, ObjF::GeoHChildren) == DT_LIS
                    ? s->GetSafeCount(A_OBJ, row, ObjF::GeoHChildren)
                    : 0;
  for (int i = 0; i < n; ++i) {
    int64_t id = 0;
    s->Get(DT_LONG, &id, sizeof id, A_OBJ, row, ObjF::GeoHChildren, i);
    const int c = id ? FindRowByRuid(s, id, A_OBJ, ObjF::UniqueId) : -1;
    if (c >= 0 && c != row) out.push_back(c);
  }
  return out;
}

// The index found is also the mesh's row in A_MESH, so meshNodes has to stay in step with the mesh
// rows.
int FindMeshOfNode(const FbxImportContext* ctx, const FbxNode* node) {
  for (size_t k = 0; k < ctx->meshNodes.size(); ++k)
    if (ctx->meshNodes[k] == node) return static_cast<int>(k);
  return -1;
}
int FindObjectOfNode(const FbxImportContext* ctx, const FbxNode* node) {
  // A cluster may have no link; without this test a null could match an empty entry of
  // objectNodes.
  if (!node) return -1;
  for (size_t k = 0; k < ctx->objectNodes.size(); ++k)
    if (ctx->objectNodes[k] == node) return static_cast<int>(k);
  return -1;
}

// A scene transform back in the file's axes and units, as the SDK's matrix.
FbxAMatrix FileMatrix(const FbxImportContext* ctx, const Transform& scene) {
  // Needed because ConvertFbxTransform is later run on every cluster matrix: one built from a
  // scene transform has to be taken back to file space first, or it would be converted twice.
  const Transform t = Mul(Mul(ctx->fromFbx, scene), ctx->toFbx);
  // A scale of 0 counts as 1, which keeps the division of the translation below defined.
  const double s = ctx->options.scale != 0 ? ctx->options.scale : 1;
  FbxAMatrix m;
  for (int i = 0; i < 3; ++i) {
    // The two layouts are transposed: t.m[1], with j = 0 and i = 1, lands in m[1][0], and the
    // translation in t.m[9] to t.m[11] becomes the fourth column.
    for (int j = 0; j < 3; ++j) m.m[i][j] = t.m[3 * j + i];
    m.m[i][3] = t.m[9 + i] / s;
  }
  return m;
}

bool IsReadableFile(const std::string& path) {
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // Opening the file tests the permission that stat does not. O_NONBLOCK keeps the call from
  // hanging should the path have become a pipe since the check above.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// Two different views of membership. LinksTo asks the skin's own clusters, EntryOf asks
// clusterObjects, where a rejected cluster holds -1. An object already taken by another rig can
// therefore link to this skin and still have no entry.
struct Skin {
  FbxImportContext* ctx;
  FbxSkin* skin;
  int mesh;

  bool LinksTo(int object) const {
    FbxNode* node = object >= 0 && object < static_cast<int>(ctx->objectNodes.size())
                        ? ctx->objectNodes[object]
                        : nullptr;
    for (int k = 0; node && k < skin->GetClusterCount(); ++k)
      if (skin->GetCluster(k)->GetLink() == node) return true;
    return false;
  }
  // Pass a valid row: -1 would match the first rejected cluster.
  int EntryOf(int object) const {
    for (size_t k = 0; k < ctx->clusterObjects.size(); ++k)
      if (ctx->clusterObjects[k] == object) return static_cast<int>(k);
    return -1;
  }
};

}  // namespace

// Returns how many members of list lie in the subtree at q. Children are counted first, so the
// first row to reach the full count is the deepest common ancestor. With list {5, 8}, both under
// 3, which is under 1, rows 5 and 8 return 1 each, 3 totals 2 and becomes the result. The caller
// must set *result to -1 beforehand.
int FindRigCommonRoot(FbxImportContext* ctx, int q, const std::vector<int>& list, int* result, int depth) {
  if (depth > kMaxRigDepth) return 0;
  int total = 0;
  for (int c : GeoHChildren(ctx->scene, q)) {
    total += FindRigCommonRoot(ctx, c, list, result, depth + 1);
    // Once a result exists the ancestors must not test themselves, since they would reach the full
    // count too and overwrite it.
    if (*result >= 0) return total;
  }
  for (int o : list) total += o == q;
  if (total == static_cast<int>(list.size())) {
    *result = q;
    return total;
  }
  return total;
}

// Works bottom-up and returns 1 if o itself was taken out. Removing a child hands its children to
// o, so the pass repeats until nothing more goes. For root > helper > bone, the first pass moves
// bone under root and the second finds nothing to remove.
int PruneRigNonBones(FbxImportContext* ctx, int o, FbxSkin* skin, int depth) {
  QilI* s = ctx->scene;
  if (depth > kMaxRigDepth) return 0;
  for (bool again = true; again;) {
    again = false;
    for (int c : GeoHChildren(s, o))
      if (PruneRigNonBones(ctx, c, skin, depth + 1)) again = true;
  }
  const Skin sk{ctx, skin, -1};
  // The test is on the skin's links, so a bone whose cluster was rejected is kept as well.
  if (sk.LinksTo(o)) return 0;
  // An object without a parent stays, as there is nothing to hand its children to.
  const int q = s->GetGeoHParentRow(ObjRef{o});
  if (q < 0) return 0;
  // The children move up before o is detached, which keeps them connected to the rig.
  for (int c : GeoHChildren(s, o)) s->SetGeoHParent(ObjRef{c}, ObjRef{q});
  s->SetGeoHParent(ObjRef{o}, ObjRef{-1});
  Str name;
  s->GetString(&name, A_OBJ, o, ObjF::Name);
  Str renamed("Delete_");
  renamed.AppendStr(name);
  s->SetString(renamed.Text(), A_OBJ, o, ObjF::Name);
  return 1;
}

// Reads the channels at the frame and writes the first six back as keys there. It works on
// clusterObjects, so it applies to the skin read last and must run before the next one replaces
// that list.
void KeyRigChannels(FbxImportContext* ctx, int frame) {
  for (int o : ctx->clusterObjects) {
    if (o < 0) continue;
    double v[7] = {};
    GetGeoHChannels(ctx->scene, 1, o, frame, v);
    for (int c = 0; c < 6; ++c) SetGeoHChannel(ctx->scene, 3, c, o, frame, 0, v[c]);
  }
}

namespace {

void ReadSkin(FbxImportContext* ctx, FbxNode* node, FbxSkin* skin) {
  QilI* s = ctx->scene;
  ctx->Log("Processing skin for %s\n", node->GetName());
  if (skin->GetSkinningType() != FbxSkin::eLinear) {
    ctx->Log("*** Skinning type is NOT linear, only linear is supported. It will be processed as linear.\n");
    ++ctx->errorCount;
  }
  const int m = FindMeshOfNode(ctx, node);
  if (m < 0) {
    ctx->Log("*** Mesh not found, internal issue, skin dropped\n");
    ++ctx->errorCount;
    return;
  }
  // Vertices and the control point each stands for.
  const int V = s->GetSafeType(A_MESH, m, MeshF::Vertices) == DT_LIS ? s->GetSafeCount(A_MESH, m, MeshF::Vertices) : 0;
  // Stays empty unless the source list has exactly one entry per vertex; an empty list means that
  // vertex v is control point v.
  std::vector<int32_t> cpOf;
  if (s->GetSafeType(A_MESH, m, MeshF::SourceVertices) == DT_LIS &&
      s->GetSafeCount(A_MESH, m, MeshF::SourceVertices) == V && V > 0) {
    cpOf.resize(V);
    for (int v = 0; v < V; ++v) s->Get(DT_INT, &cpOf[v], 4, A_MESH, m, MeshF::SourceVertices, v);
  }
  // P is one more than the highest control point in use: for cpOf {0, 1, 2, 1} it is 3. It sizes
  // the weight tables and is the limit that cluster indices are checked against.
  int P = V;
  if (!cpOf.empty()) {
    P = 0;
    for (int32_t c : cpOf) P = std::max(P, c + 1);
  }
  const int C = skin->GetClusterCount();
  ctx->Log("\t%d clusters(bones) affecting this skin\n", C);
  if (C == 0) {
    ctx->Log("*** No root jeob/cluster for skin? Stopping skin setup\n");
    ++ctx->errorCount;
    return;
  }
  // Entry k is the object row of cluster k, or -1 if that cluster is ignored. The loops below
  // index both by k, so the list and the skin's clusters must grow together.
  ctx->clusterObjects.assign(C, -1);
  for (int k = 0; k < C; ++k) {
    FbxNode* link = skin->GetCluster(k)->GetLink();
    const char* linkName = link ? link->GetName() : "";
    if (ctx->Detail()) ctx->Log("   cluster %d object %s\n", k + 1, linkName);
    const int o = FindObjectOfNode(ctx, link);
    if (o < 0) {
      ctx->Log("*** Cluster %d: can't find linked object, cluster ignored\n", k + 1);
      ++ctx->errorCount;
    } else if (s->GetGeoHMesh(ObjRef{o}) < 0) {
      s->SetInt(10, A_OBJ, o, ObjF::SolverMode);
      // Claims the object for this mesh. A later cluster on the same object, in this skin or
      // another, then fails the test above and is dropped.
      s->SetGeoHMesh(ObjRef{o}, m);
      ctx->clusterObjects[k] = o;
    } else {
      ctx->Log("*** Cluster %d: object %s already part of a different rig, dropped from this one.\n", k + 1,
               linkName);
      ++ctx->errorCount;
    }
  }
  Skin sk{ctx, skin, m};
  std::vector<int> rootLike;
  for (int k = 0; k < C; ++k) {
    const int o = ctx->clusterObjects[k];
    if (o < 0) continue;
    const int parent = s->GetGeoHParentRow(ObjRef{o});
    // A bone is root-like when its parent has no entry, which includes a parent whose cluster was
    // rejected.
    if (parent >= 0 && sk.EntryOf(parent) >= 0) continue;
    if (ctx->Detail()) ctx->Log("Rootlike cluster %d - %s\n", k + 1, skin->GetCluster(k)->GetLink()->GetName());
    rootLike.push_back(o);
  }
  if (rootLike.empty()) {
    ctx->Log("*** No root jeob/cluster for skin? Stopping skin setup\n");
    ++ctx->errorCount;
    return;
  }
  int root = rootLike[0];
  if (rootLike.size() > 1) {
    if (ctx->Detail()) ctx->Log("More than one apparent root jeob/cluster for skin, looking for common ancestor\n");
    int top = rootLike[0];
    // Climbs from the first candidate to the top of its tree, so the search below covers all that
    // could be shared. If another candidate sits in a different tree, the count falls short and
    // found stays -1.
    for (int steps = 0, p; steps < kMaxRigDepth && (p = s->GetGeoHParentRow(ObjRef{top})) >= 0; ++steps) top = p;
    int found = -1;
    FindRigCommonRoot(ctx, top, rootLike, &found, 0);
    if (found < 0) {
      ctx->Log("*** No common root jeob/cluster for skin? Stopping skin setup\n");
      ++ctx->errorCount;
      return;
    }
    root = found;
    // The ancestor gets a cluster of its own: its bind pose now, the mesh's
    // as it was placed.
    FbxCluster* extra = FbxCluster::Create(ctx->fbxScene, "");
    extra->SetLinkMode(FbxCluster::eTotalOne);
    extra->SetLink(ctx->objectNodes[root]);
    extra->SetTransformLinkMatrix(ctx->objectNodes[root]->EvaluateGlobalTransform(FbxImportTime(ctx, ctx->first)));
    Transform meshXform;
    s->Get(DT_TRANSFORM, &meshXform, sizeof meshXform, A_MESH, m, MeshF::Xform);
    extra->SetTransformMatrix(FileMatrix(ctx, meshXform));
    // Added before pruning, because PruneRigNonBones keeps just linked objects and would otherwise
    // treat the ancestor as removable.
    skin->AddCluster(extra);
    ctx->clusterObjects.push_back(root);
  }
  // Counted again, since C does not include a cluster added for the ancestor.
  const int clusters = skin->GetClusterCount();
  ctx->Log("'%s' is the root\n", ctx->objectNodes[root]->GetName());
  // Must precede the pivots: with the helpers gone, a bone's parent is normally another cluster's
  // object and so has a bind pose to measure from.
  PruneRigNonBones(ctx, root, skin, 0);

  if (ctx->Detail()) ctx->Log("   Reparenting the mesh\n");
  const int rootCluster = sk.EntryOf(root);
  if (rootCluster < 0) {
    ctx->Log("*** Couldn't re-find the root\n");
    ++ctx->errorCount;
    return;
  }
  FbxAMatrix a;
  Transform meshBind, rootBind;
  ConvertFbxTransform(ctx, skin->GetCluster(rootCluster)->GetTransformMatrix(a), false, &meshBind);
  ConvertFbxTransform(ctx, skin->GetCluster(rootCluster)->GetTransformLinkMatrix(a), false, &rootBind);
  SetMeshParent(s, m, root);
  // Places the mesh relative to the root as at bind time. Without rotation, a mesh at x = 5 and a
  // root at x = 2 give a local x of 3.
  SetMeshLocalTransform(s, m, Mul(meshBind, Inverse(rootBind)));
  s->SetInt(1, A_MESH, m, MeshF::Lock);

  // Pivots from the bind poses, in the parent's coordinates.
  std::vector<Transform> binds(clusters);
  for (int k = 0; k < clusters; ++k)
    ConvertFbxTransform(ctx, skin->GetCluster(k)->GetTransformLinkMatrix(a), false, &binds[k]);
  for (int k = 0; k < clusters; ++k) {
    const int o = ctx->clusterObjects[k];
    if (o < 0) continue;
    const char* linkName = skin->GetCluster(k)->GetLink()->GetName();
    const int q = s->GetGeoHParentRow(ObjRef{o});
    if (q >= 0) {
      int qc = -1;
      // Searches the skin's links rather than clusterObjects, so a parent whose own cluster was
      // rejected can still supply its bind pose.
      for (int j = 0; j < clusters && qc < 0; ++j)
        if (skin->GetCluster(j)->GetLink() == ctx->objectNodes[q]) qc = j;
      if (qc >= 0) {
        s->SetGeoHPivot(ObjRef{o}, Mul(binds[k], Inverse(binds[qc])));
      } else if (o == root) {
        // The root's parent is outside the rig, so the root's whole bind pose serves as its pivot.
        s->SetGeoHPivot(ObjRef{o}, binds[k]);
      } else {
        ctx->Log("*** Couldn't find parent cluster for %s, will have a bad pivot.\n", linkName);
        ++ctx->errorCount;
      }
    } else if (o != root) {
      ctx->Log("*** Couldn't find parent object for %s, isn't the root, will have a bad pivot.\n", linkName);
      ++ctx->errorCount;
    }
  }

  // Weights by control point: each cluster's listed points, checked.
  std::vector<int> start(static_cast<size_t>(P) + 1, 0);
  // Carries the choice of clusters to the second pass. Both passes must accept the same clusters
  // and points, or the writes would leave the ranges counted here.
  std::vector<bool> usable(clusters, false);
  for (int k = 0; k < clusters; ++k) {
    if (ctx->clusterObjects[k] < 0) continue;
    const int mode = skin->GetCluster(k)->GetLinkMode();
    if (mode == FbxCluster::eAdditive) {
      ctx->Log("*** Cluster %d: Link mode is eAdditive, which cannot be supported. Cluster will be ignored.\n", k + 1);
      ++ctx->errorCount;
      continue;
    }
    if (mode != FbxCluster::eNormalize && mode != FbxCluster::eTotalOne) {
      ctx->Log("*** Cluster %d: Link mode is unknown. Cluster ignored\n", k + 1);
      ++ctx->errorCount;
      continue;
    }
    usable[k] = true;
    FbxCluster* c = skin->GetCluster(k);
    int outside = 0;
    for (int i = 0; i < c->GetControlPointIndicesCount(); ++i) {
      const int cp = c->GetControlPointIndices()[i];
      if (cp >= 0 && cp < P)
        ++start[cp + 1];
      else
        ++outside;
    }
    if (outside) {
      ctx->Log("*** Cluster %d: %d control points outside the mesh skipped\n", k + 1, outside);
      ctx->errorCount += outside;
    }
  }
  for (int cp = 0; cp < P; ++cp) start[cp + 1] += start[cp];
  std::vector<std::pair<int, float>> influence(start[P]);
  {
    // A moving write position for each point; start itself has to stay intact for the reads below.
    std::vector<int> fill(start.begin(), start.end() - 1);
    for (int k = 0; k < clusters; ++k) {
      if (!usable[k]) continue;
      FbxCluster* c = skin->GetCluster(k);
      for (int i = 0; i < c->GetControlPointIndicesCount(); ++i) {
        const int cp = c->GetControlPointIndices()[i];
        if (cp >= 0 && cp < P) influence[fill[cp]++] = {k, static_cast<float>(c->GetControlPointWeights()[i])};
      }
    }
  }
  // Normalised per vertex, then gathered per bone.
  std::vector<std::vector<std::pair<int, float>>> perBone(clusters);
  for (int v = 0; v < V; ++v) {
    const int cp = cpOf.empty() ? v : cpOf[v];
    double sum = 0;
    if (cp >= 0 && cp < P)
      for (int i = start[cp]; i < start[cp + 1]; ++i) sum += influence[i].second;
    // Weights 1 and 3 become 0.25 and 0.75. A vertex with no influence, or whose sum is zero,
    // infinite or NaN, cannot be normalised and goes wholly to the root.
    if (sum != 0 && std::isfinite(sum)) {
      for (int i = start[cp]; i < start[cp + 1]; ++i) {
        const float w = static_cast<float>(influence[i].second / sum);
        if (w > 0) perBone[influence[i].first].push_back({v, w});
      }
    } else {
      perBone[rootCluster].push_back({v, 1.0f});
    }
  }
  // Both arrays are shared by all bones. Only the entries a bone touched are reset after it, so
  // the clearing costs as much as its influences, not the whole mesh.
  std::vector<uint8_t> mask(V, 0);
  std::vector<float> weights(V, 0);
  for (int k = 0; k < clusters; ++k) {
    const int o = ctx->clusterObjects[k];
    if (o < 0 || o == root) continue;
    for (auto [v, w] : perBone[k]) {
      mask[v] = 1;
      // Adds rather than assigns, because a cluster may list the same control point more than
      // once.
      weights[v] += w;
    }
    SetGeoHVertexWeights(s, ObjRef{o}, m, mask.data(), weights.data());
    for (auto [v, w] : perBone[k]) {
      mask[v] = 0;
      weights[v] = 0;
    }
  }
  for (int o : ctx->clusterObjects)
    if (o >= 0) s->SetInt(NextGeoHColor(), A_OBJ, o, ObjF::Color);
  switch (ctx->options.rigKeys) {
    case 1: KeyRigChannels(ctx, ctx->first); break;
    case 2: KeyRigChannels(ctx, ctx->last); break;
    case 3: KeyRigChannels(ctx, ctx->options.rigKeyFrame); break;
    case 4:
      for (int f = ctx->first; f <= ctx->last; ++f) KeyRigChannels(ctx, f);
      break;
    default: break;
  }
  // Done last, since the root's pivot above depends on whether it still has a parent.
  s->SetGeoHParentKeepWorld(ObjRef{root}, ctx->first, ObjRef{-1}, -1);
}

void ReadVertexCache(FbxImportContext* ctx, FbxNode* node, FbxVertexCacheDeformer* deformer) {
  if (deformer->FindProperty("ChannelType").GetInt() != 0) return;
  ctx->Log("Processing vertex cache for %s\n", node->GetName());
  const int m = FindMeshOfNode(ctx, node);
  if (m < 0) {
    ctx->Log("*** Mesh not found, internal issue, skin dropped\n");
    ++ctx->errorCount;
    return;
  }
  FbxCache* cache = deformer->GetCache();
  if (!cache) {
    ctx->Log("*** Vertex cache not found, internal issue, dropped\n");
    ++ctx->errorCount;
    return;
  }
  const std::string relative = cache->GetCacheFileName(), absolute = cache->GetAbsoluteFileName();
  if (absolute.empty()) {
    ctx->Log("*** Vertex cache deformer has no file name, dropped\n");
    return;
  }
  std::string file = absolute;
  // If the stored absolute path cannot be read, the relative name is tried in the folder of the
  // imported file.
  if (!IsReadableFile(absolute)) {
    Str drive, folder, name, ext, beside;
    ctx->path.SplitPath(&drive, &folder, &name, &ext);
    const Str rel(relative.c_str());
    beside.MakePathStrs(&drive, &folder, &rel, nullptr);
    if (IsReadableFile(beside.Text())) {
      file = beside.Text();
    } else {
      ctx->Log("*** Could not find vertex cache at %s or %s\n", absolute.c_str(), beside.Text());
      ++ctx->errorCount;
    }
  }
  const size_t dot = file.find_last_of('.');
  const size_t slash = file.find_last_of('/');
  // A dot counts only after the last slash; in "/v1.2/cache" it belongs to a folder and there is
  // no extension.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash) &&
      AsciiCaseCompare(file.c_str() + dot, ".xml") == 0) {
    const std::string stem = file.substr(0, dot);
    // An .xml name is swapped for the data file next to it: "/a/b.xml" becomes "/a/b.mcx".
    file = stem + ".mcx";
    if (!IsReadableFile(file)) {
      ++ctx->errorCount;
      if (IsReadableFile(stem + ".mcc"))
        ctx->Log("*** Vertex cache uses older '.mcc' extension, only the current '.mcx' version is supported.\n"
                 "You may be able to select .mcx instead of .mcc in the original application's export controls,\n"
                 "then re-write the FBX.\n");
      else
        ctx->Log("*** You're missing the .mcx file that goes with the .xml vertex cache file. The .mcx contains "
                 "the data, so no vertex caching will occur.\n");
    }
  }
  SetMeshVertexCache(ctx->scene, m, file.c_str(), 1, INT32_MIN);
}

}  // namespace

// Handles the deformers in the mesh's own order; a null node or one without a mesh is ignored.
void ReadFbxDeformers(FbxImportContext* ctx, FbxNode* node) {
  FbxMesh* mesh = node ? node->GetMesh() : nullptr;
  if (!mesh) return;
  for (int k = 0; k < mesh->GetDeformerCount(); ++k) {
    FbxObject* d = mesh->GetDeformer(k);
    if (dynamic_cast<FbxBlendShape*>(d)) {
      ctx->Log("*** Blendshape deformer not supported\n");
    } else if (FbxSkin* skin = dynamic_cast<FbxSkin*>(d)) {
      // Bit 16 of the options selects skins and bit 64 vertex caches; a deformer that is switched
      // off is passed over without a message.
      if (ctx->options.what & 16) ReadSkin(ctx, node, skin);
    } else if (FbxVertexCacheDeformer* cache = dynamic_cast<FbxVertexCacheDeformer*>(d)) {
      if (ctx->options.what & 64) ReadVertexCache(ctx, node, cache);
    } else {
      ctx->Log("*** Unknown, unsupported, deformer\n");
    }
  }
}
