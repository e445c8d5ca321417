// The vertex-cache files ending in ".abc": the program's vertex-cache list
// hands each one to an Alembic vertex cache, which it owns and closes when
// no mesh names the file any more.
#include "duzeruzur/vtxcache.h"
#include "interchange/abccache.h"

namespace {

void* Open(const char* path) {
  AbcVertexCache* c = new AbcVertexCache;
  if (c->OpenAlembic(path)) return c;
  delete c;
  return nullptr;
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
  AlembicCacheHook h;
  h.open = Open;
  h.close = [](void* r) { delete static_cast<AbcVertexCache*>(r); };
  h.readF = ReadF;
  h.readD = ReadD;
  InstallAlembicCacheHook(h);
}
