// The mesh cache's vertex-cache files ending in ".abc" read through the
// Alembic vertex cache, one open archive per file name.
#include <strings.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "interchange/abccache.h"
#include "mesh/gmcache.h"
#include "scene/meshimport.h"

namespace {

std::map<std::string, std::unique_ptr<AbcVertexCache>>& OpenCaches() {
  static std::map<std::string, std::unique_ptr<AbcVertexCache>> caches;
  return caches;
}

bool EndsInAbc(const char* file) {
  const size_t n = file ? std::strlen(file) : 0;
  return n >= 4 && strcasecmp(file + n - 4, ".abc") == 0;
}

void* ReaderOf(QilI*, const char* file) {
  if (!EndsInAbc(file)) return nullptr;
  auto& caches = OpenCaches();
  auto found = caches.find(file);
  if (found == caches.end()) {
    std::unique_ptr<AbcVertexCache> c(new AbcVertexCache);
    if (!c->OpenAlembic(file)) return nullptr;
    found = caches.emplace(file, std::move(c)).first;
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
  d.discard = [](QilI*, int) { OpenCaches().clear(); };
  InstallVertexCacheHook(d);
}
