// Vertex caches beside an FBX export: where each node's cache file goes,
// the cache and deformer records that name it, and the per-frame writing
// the mesh and screen writers share.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/base/localefree.h"
#include "interchange/filmbox.h"
#include "interchange/filmbox_pvt.h"

namespace fs = std::filesystem;

namespace {

// Slashes are replaced first, then the leading dots, so "../a" becomes "___a", while a dot further
// in stays, as in "a.b". A null or empty name gives "_".
std::string CacheFileStem(const char* nodeName) {
  std::string stem = nodeName ? nodeName : "";
  for (char& c : stem)
    if (c == '/' || c == '\\') c = '_';
  for (char& c : stem) {
    if (c != '.') break;
    c = '_';
  }
  return stem.empty() ? "_" : stem;
}

bool IsMaya(const FbxExportContext* ctx) { return ctx->options.pcmode == 2; }

// The first vertex cache deformer on the node's mesh decides. Null means no node, no mesh or no
// such deformer, which is how WriteFbxVertexCache notices that nothing was attached.
FbxCache* AttachedCache(FbxNode* node) {
  FbxMesh* mesh = node ? node->GetMesh() : nullptr;
  for (int k = 0, n = mesh ? mesh->GetDeformerCount() : 0; k < n; ++k)
    if (auto* d = dynamic_cast<FbxVertexCacheDeformer*>(mesh->GetDeformer(k))) return d->GetCache();
  return nullptr;
}

}  // namespace

FbxCachePaths GetFbxCachePaths(const std::string& exportFile, const char* nodeName, bool maya) {
  std::error_code ec;
  fs::path e = fs::absolute(fs::path(exportFile), ec);
  if (ec) e = fs::path(exportFile);
  e = e.lexically_normal();
  const fs::path exportFolder = e.parent_path();
  // "/out/shot.fbx" and a node "Box" give the folder "/out/shot_fpc", the file
  // "/out/shot_fpc/Box.pc2" and the relative name "shot_fpc/Box.pc2".
  const fs::path folder = (exportFolder / (e.stem().string() + "_fpc")).lexically_normal();
  const fs::path file = folder / (CacheFileStem(nodeName) + (maya ? ".xml" : ".pc2"));
  FbxCachePaths out;
  out.folder = folder.string();
  out.file = file.string();
  out.relative = file.lexically_relative(exportFolder).string();
  return out;
}

void AttachFbxVertexCache(FbxExportContext* ctx, FbxNode* node) {
  const bool maya = IsMaya(ctx);
  FbxCachePaths paths = GetFbxCachePaths(ctx->fileName, node->GetName(), maya);
  // A second cache in one file would overwrite the first one's frames.
  for (int k = 2; ctx->cacheFiles.count(paths.file); ++k)
    paths = GetFbxCachePaths(ctx->fileName, (CacheFileStem(node->GetName()) + "_" + std::to_string(k)).c_str(), maya);
  // The path is claimed before the folder and the mesh are checked, so it stays used up even when
  // nothing gets attached. A second "Box" becomes "Box_2", a third "Box_3".
  ctx->cacheFiles.insert(paths.file);
  std::error_code ec;
  fs::create_directories(paths.folder, ec);
  // Returning here leaves the node without a cache, and a later WriteFbxVertexCache for it does
  // nothing.
  if (ec || !fs::is_directory(paths.folder, ec)) return;
  FbxMesh* mesh = node->GetMesh();
  if (!mesh) return;
  FbxCache* cache = FbxCache::Create(ctx->fbxScene, node->GetName());
  cache->SetCacheFileName(paths.relative.c_str(), paths.file.c_str());
  cache->SetCacheFileFormat(maya ? FbxCache::eMayaCache : FbxCache::eMaxPointCacheV2);
  FbxVertexCacheDeformer* deformer = FbxVertexCacheDeformer::Create(ctx->fbxScene, node->GetName());
  deformer->SetCache(cache);
  // WriteFbxVertexCache opens its Maya channel under the same node name, so the two have to change
  // together.
  deformer->FindProperty("ChannelName").Set(node->GetName());
  deformer->FindProperty("Active").Set(true);
  mesh->AddDeformer(deformer);
}

void WriteFbxVertexCache(FbxExportContext* ctx, FbxNode* node, int points,
                         const std::function<void(int frame, double* xyz)>& fill,
                         const char* openError) {
  FbxCache* cache = AttachedCache(node);
  if (!cache || points <= 0) return;
  // The format is read from the options again, not from the attached cache, so pcmode must still
  // be what it was when the cache was attached.
  const bool maya = IsMaya(ctx);
  const int first = ctx->firstFrame, last = ctx->lastFrame;
  FbxStatus status;
  bool open;
  int channel = 0;
  if (maya) {
    open = cache->OpenFileForWrite(0, ctx->frameRate, node->GetName(), 1, 6, "positions", &status);
    if (open) channel = cache->GetChannelIndex(node->GetName());
  } else {
    // The sample count includes both ends: frames 10 to 14 make 5 samples, written below at
    // indexes 0 to 4.
    open = cache->OpenFileForWrite(first, ctx->frameRate, static_cast<unsigned>(last - first + 1),
                                   static_cast<unsigned>(points), &status);
  }
  if (!open) {
    CPrint(stdout, openError, status.GetErrorString());
    return;
  }
  std::vector<double> xyz(3 * static_cast<size_t>(points));
  // The Maya channel is written as floats and the PC2 file as doubles, so only Maya needs this
  // second buffer.
  std::vector<float> single(maya ? xyz.size() : 0);
  for (int f = first; f <= last; ++f) {
    // Cleared for each frame, so a point that `fill` leaves alone is written as zero and not with
    // the previous frame's position.
    std::fill(xyz.begin(), xyz.end(), 0.0);
    fill(f, xyz.data());
    if (maya) {
      for (size_t k = 0; k < xyz.size(); ++k) single[k] = static_cast<float>(xyz[k]);
      const FbxTime t = ctx->TimeOf(f);
      cache->BeginWriteAt(t, &status);
      cache->Write(channel, t, single.data(), static_cast<unsigned>(points), &status);
      cache->EndWriteAt(&status);
    } else {
      cache->Write(static_cast<unsigned>(f - first), xyz.data(), &status);
    }
  }
  if (!cache->CloseFile(&status)) std::printf("File vertex cache save error: %s\n", status.GetErrorString());
}

void AnamorphicAdjustVertex(const AnamorphicAdjustRec& adjust, double v[3]) {
  if (!adjust.active) return;
  double q[3];
  XformApplyRot(q, v, &adjust.toCamera);
  // XformApplyRot only rotates; the translation sits in m[9] to m[11] and is added by hand, here
  // and on the way back.
  for (int k = 0; k < 3; ++k) q[k] += adjust.toCamera.m[9 + k];
  // With a distance of 2, a point at z = -10 and height 6 moves to height 6 * -10 / -12 = 5. Its x
  // and z stay as they are.
  if (q[2] <= adjust.depthLimit) q[1] *= q[2] / (q[2] - adjust.distance);
  XformApplyRot(v, q, &adjust.fromCamera);
  for (int k = 0; k < 3; ++k) v[k] += adjust.fromCamera.m[9 + k];
}
