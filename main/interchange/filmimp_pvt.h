// The FBX import's run record and the readers that share it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/base/str.h"
#include "core/transform.h"
#include "interchange/fbxkit.h"

class QilI;

// Records kept in chunks that never move: huge meshes grow without
// copying what they hold.
template <typename T>
class ChunkTab {
 public:
  static constexpr int kChunk = 16384;
  int Count() const { return count; }
  int Append(const T& v) {
    if (count % kChunk == 0) chunks.emplace_back(new T[kChunk]);
    chunks.back()[count % kChunk] = v;
    return count++;
  }
  T& At(int i) { return chunks[i / kChunk][i % kChunk]; }
  const T& At(int i) const { return chunks[i / kChunk][i % kChunk]; }
  void Clear() {
    chunks.clear();
    count = 0;
  }

 private:
  std::vector<std::unique_ptr<T[]>> chunks;
  int count = 0;
};

// One vertex of the mesh being read: its control point and the normal and
// texture-coordinate indices it carries; `next` chains the split vertices
// of one control point.
struct FbxVertexRec {
  int32_t controlPoint, normal, texCoord, next;
};
struct FbxFaceRec {
  int32_t flags, v[3];
};

struct FbxImportOptions {
  int what = 0;              // "w": 1 cameras, 2 objects, 4 meshes, 8 lights, 16 skins, 32 timing, 64 caches
  int intoActiveCamera = 0;  // "x"
  int zeroBase = 0;          // "z"
  int report = 0;            // "r"
  double scale = 1.0;        // "s"
  int backFace = 0;          // "b"
  int bakeScale = 0;         // "B"
  int shadows = 0;           // "S"
  int keepFaceNormals = 0;   // "K"
  int rigKeys = 0;           // "k"
  int rigKeyFrame = 0;       // "c"
  bool singleMesh = false;
  int targetMesh = -1;
};
// Reads the options string (null: the defaults) into `o`.
void ParseFbxImportOptions(const char* text, FbxImportOptions* o);

struct FbxImportContext {
  explicit FbxImportContext(QilI* scene);
  ~FbxImportContext();
  FbxImportContext(const FbxImportContext&) = delete;
  FbxImportContext& operator=(const FbxImportContext&) = delete;

  // One line of the log (printf style); nothing without a log.
  void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
  bool Detail() const { return options.report >= 2; }

  QilI* scene;
  Str path, logPath;
  std::FILE* log = nullptr;
  FbxImporter* importer = nullptr;
  FbxScene* fbxScene = nullptr;
  FbxNode* rootNode = nullptr;
  std::vector<FbxNode*> objectNodes, meshNodes;
  std::vector<int> clusterObjects;
  Transform toFbx, fromFbx;
  FbxTime::EMode timeMode = FbxTime::eDefaultMode;
  int first = 0, last = 0, frameOffset = 0;
  double rate = 0;
  int errorCount = 0, meshesRead = 0, camerasRead = 0;
  int cameraShot = -1;  // the shot of the first camera read; the objects read join it
  Str failure;          // why the file could not be read, for the user
  FbxImportOptions options;

  // Per-mesh scratch of the mesh reader.
  int controlPointCount = 0;
  int normalMode = 0, texMode = 0;
  int normalCount = 0, texCount = 0;
  std::vector<int> normalIndex, texIndex;
  ChunkTab<FbxVertexRec> splits;
  std::vector<FbxVertexRec> bases;
};

// The time of a frame of the run (frame + frameOffset in the file's mode).
FbxTime FbxImportTime(const FbxImportContext* ctx, int frame);
// Sets the active shot's range and rate from the run (shot fields 2, 3,
// 68, 4) and re-derives the paths of its objects.
void GiveShotFbxTiming(FbxImportContext* ctx, int shot);
// The shot of the active object.
int FbxImportActiveShot(QilI* scene);

// DXF files, by extension or by their first bytes, go to the DXF reader
// (filmimpdxf.cpp): one mesh when meshes are read ("w" bit 2), into the
// target mesh in single-mesh mode. 0 when it cannot be read, with the
// reason in ctx->failure.
bool IsFbxImportDxf(const char* path);
int ReadFbxDxf(FbxImportContext* ctx);

void ReadFbxNode(FbxImportContext* ctx, FbxNode* node);
// How many frame samples the walk from `node` will take over the run's
// frames with the run's options: every camera and object is posed and
// keyed at every frame, and rig bones again when rigs are keyed so.
int64_t CountFbxImportSamples(const FbxImportContext* ctx, FbxNode* node);
// An FBX global matrix as a scene transform: toFbx, the camera correction
// (camera only), the local transform, fromFbx; translations times "s".
// Without `scale` a scale other than 1 is reported and counted.
void ConvertFbxTransform(FbxImportContext* ctx, const FbxAMatrix& m, bool camera, Transform* out,
                         double* scale = nullptr);
double FbxCameraFovAt(FbxImportContext* ctx, FbxCamera* camera, int frame);
void ReadFbxLight(FbxImportContext* ctx, FbxNode* node);
void ReadFbxMesh(int* result, FbxImportContext* ctx, FbxNode* node);
// The vertex of a polygon corner: a base vertex number, the complement of
// a split record's number, or kFbxUnresolved.
constexpr int32_t kFbxUnresolved = 0x8000000;
int32_t ResolveFbxVertex(FbxImportContext* ctx, int controlPoint, int polygon, int polygonVertex);

// Skins and vertex caches of the node's mesh (filmimpskin.cpp).
void ReadFbxDeformers(FbxImportContext* ctx, FbxNode* node);
// The lowest object, depth first from q, whose subtree holds every object
// of the list, in *result (left alone when none); the count found below q.
int FindRigCommonRoot(FbxImportContext* ctx, int q, const std::vector<int>& list, int* result,
                      int depth = 0);
// Takes o out of the rig (its children move up to its parent, its name
// gets "Delete_") when no cluster of the skin links to it and it has a
// parent; its descendants first. 1 when o was taken out.
int PruneRigNonBones(FbxImportContext* ctx, int o, FbxSkin* skin, int depth = 0);
// Keys the six GeoH channels of every bone of the skin at the frame.
void KeyRigChannels(FbxImportContext* ctx, int frame);

// The last reported scale of transforms, set back to (1, 1, 1) by every
// new run, and whether an attribute type was reported as unreadable.
extern double gFbxLastReportedScale[4];
