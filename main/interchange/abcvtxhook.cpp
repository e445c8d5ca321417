// The mesh cache's vertex-cache files ending in ".abc" read through the
// Alembic vertex cache, one open archive per file name. Workers build mesh
// caches of their own, so the table is locked; a dropped archive is kept
// until the process ends, since a worker may still be reading a frame of it
// (its pages are the file's, so it costs address space, not memory).
#include <strings.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "interchange/abccache.h"
#include "mesh/gmcache.h"
#include "scene/meshimport.h"

namespace {

struct Caches {
  std::mutex lock;
  std::map<std::string, std::unique_ptr<AbcVertexCache>> open;
  std::vector<std::unique_ptr<AbcVertexCache>> dropped;
};

Caches& TheCaches() {
  static Caches* caches = new Caches;  // never destroyed: workers may outlive static destruction
  return *caches;
}

bool EndsInAbc(const char* file) {
  const size_t n = file ? std::strlen(file) : 0;
  return n >= 4 && strcasecmp(file + n - 4, ".abc") == 0;
}

void* ReaderOf(QilI*, const char* file) {
  if (!EndsInAbc(file)) return nullptr;
  Caches& caches = TheCaches();
  std::lock_guard<std::mutex> hold(caches.lock);
  auto found = caches.open.find(file);
  if (found == caches.open.end()) {
    std::unique_ptr<AbcVertexCache> c(new AbcVertexCache);
    if (!c->OpenAlembic(file)) return nullptr;
    found = caches.open.emplace(file, std::move(c)).first;
  }
  return found->second.get();
}

void ReadF(void* r, int frame, const char* name, int count, float* out, const int32_t* map, const double scale[3],
           int axis) {
  static_cast<AbcVertexCache*>(r)->GetAbcPointsF(frame, name, count, out, map, scale, axis);
}
void ReadD(void* r, int frame, const char* name, int count, double* out, const int32_t* map,
           const double scale[3], int axis) {
  static_cast<AbcVertexCache*>(r)->GetAbcPointsD(frame, name, count, out, map, scale, axis);
}

}  // namespace

void InstallAbcVertexCaches() {
  VertexCacheReaderHook h;
  h.reader = ReaderOf;
  h.readFrame = ReadF;
  h.readFrameD = ReadD;
  InstallVertexCacheReaderHook(h);
  VertexCacheHook d;
  d.discard = [](QilI*, int) {
    Caches& caches = TheCaches();
    std::lock_guard<std::mutex> hold(caches.lock);
    for (auto& c : caches.open) caches.dropped.push_back(std::move(c.second));
    caches.open.clear();
  };
  InstallVertexCacheHook(d);
}
