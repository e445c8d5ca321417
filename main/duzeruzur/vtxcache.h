// Vertex-cache files: the positions of a mesh's vertices for every frame of
// an animation made in another 3-D application (".pc2", ".mdd", ".mcx" and
// ".abc"). Each file in use is loaded once for the whole program; the file
// formats stay mapped and each frame request converts the frame on the fly.
#pragma once

#include <cstdint>
#include <shared_mutex>

#include "core/base/str.h"
#include "core/base/tab.h"

class QilI;

// The Alembic archives, read by the interchange code that start-up installs
// (none: ".abc" files do not load).
struct AlembicCacheHook {
  void* (*open)(const char* path) = nullptr;  // null when it is no archive
  void (*close)(void* archive) = nullptr;
  void (*readF)(void* archive, int frame, const char* name, int count, float* out, const int32_t* map,
                const double scale[3], int axisMode) = nullptr;
  void (*readD)(void* archive, int frame, const char* name, int count, double* out, const int32_t* map,
                const double scale[3], int axisMode) = nullptr;
};
void InstallAlembicCacheHook(const AlembicCacheHook& hook);

class VertexCache {
public:
  VertexCache() = default;
  VertexCache(const VertexCache&) = delete;
  VertexCache& operator=(const VertexCache&) = delete;
  ~VertexCache();

  // 1 when the file loaded, 0 when not (missing, too small, of another
  // extension, or refused by its parser).
  int Load(const char* file);
  bool Loaded() const { return frameCount != 0 && vertexCount != 0; }

  // Fills count triples for the cache frame (clamped to the stored frames):
  // output i from source vertex map[i] (map null: i); a negative source, or
  // one at or beyond the cache's vertex count, gives (0, 0, 0). A non-zero
  // axis mode turns (x, y, z) into (x, -z, y), then the scale multiplies
  // unless it is exactly (1, 1, 1). A file that shrank since it was loaded
  // serves nothing, and neither does an Alembic frame without a moving mesh
  // of that name: out is then left as it was.
  void GetFrameFloat(int frame, const char* objectName, int count, float* out, const int32_t* map,
                     const double scale[3], int axisMode) const;
  void GetFrameDouble(int frame, const char* objectName, int count, double* out, const int32_t* map,
                      const double scale[3], int axisMode) const;

  void ParsePC2();
  void ParseMDD();
  void ParseMCX();  // mcxreader.cpp
  void OpenAlembic();

  Str fileName;
  int32_t firstFrame = 0;
  int32_t frameCount = 0;
  int32_t vertexCount = 0;
  Tab<const uint8_t*> frames;  // each frame's first vertex inside the mapping
  int32_t bigEndian = 0;
  void* alembic = nullptr;  // the open archive, from the hook
  const uint8_t* base = nullptr;
  int64_t length = 0;
  int32_t fd = -1;

private:
  template <typename T>
  void GetFrame(int frame, const char* objectName, int count, T* out, const int32_t* map, const double scale[3],
                int axisMode) const;
  const uint8_t* FrameData(int frame) const;
  void Unmap();
};

// The program's one list of records, in order of first use, and the time of
// its last pruning. The drawing caches of worker threads read frames too:
// requests hold the lock shared, loads and prunings alone.
struct VertexCacheList {
  VertexCacheList();
  ~VertexCacheList();
  VertexCacheList(const VertexCacheList&) = delete;
  VertexCacheList& operator=(const VertexCacheList&) = delete;

  Tab<VertexCache*> caches;
  uint64_t lastPrune;
  mutable std::shared_mutex lock;
};
VertexCacheList* TheVertexCaches();

// The loaded record of a file name (exact comparison), loading it on its
// first request, or null. A name that failed to load stays in the list and
// is not tried again until a pruning drops it. Prunes every 30 s.
VertexCache* FindVertexCache(VertexCacheList* list, QilI* scene, const char* file);
// Drops every record that no mesh of the scene names.
void PruneVertexCaches(VertexCacheList* list, QilI* scene);
// A frame request through the list: nothing is read when the record has
// been pruned meanwhile. True when the record is still listed.
bool ReadVertexCacheFrame(VertexCacheList* list, const VertexCache* cache, int frame, const char* objectName,
                          int count, float* outF, double* outD, const int32_t* map, const double scale[3],
                          int axisMode);

// Routes the mesh drawing cache's vertex-cache files to the program's list.
void InstallVertexCaches();
