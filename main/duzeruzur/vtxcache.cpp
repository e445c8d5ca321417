/*
 * Reads animated vertex positions from cache files and hands them out frame by frame as float or
 * double. Load maps a file and lets the parser for its extension fill the table of frame pointers;
 * GetFrame then converts one frame straight from the mapping, while Alembic files go through an
 * installed hook. VertexCacheList owns the caches. Finding and pruning take its lock exclusively
 * and reading takes it shared, so a cache is not deleted by pruning while ReadVertexCacheFrame
 * copies from it. InstallVertexCaches connects the global list to the mesh code.
 */
#include "duzeruzur/vtxcache.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>
#include <type_traits>

#include "core/base/errorlog.h"
#include "core/base/localefree.h"
#include "mesh/data/gmcache.h"
#include "scene/types/fields.h"
#include "scene/meshimport.h"
#include "scene/qili.h"

namespace {

// Its members stay null until a hook is installed, and until then an ".abc" file does not load.
AlembicCacheHook gAlembic;

constexpr double kPruneSeconds = 30;

// Copies the bytes, so p may have any alignment. They are taken in host order, which is correct on
// a little-endian machine.
int32_t ReadLE32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return static_cast<int32_t>(v);
}
int32_t ReadBE32(const uint8_t* p) { return static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(ReadLE32(p)))); }
float FloatOf(int32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// A frame number from a computed start, halves to even; a start that is
// not a finite int32 (equal first times, a hostile header) gives frame 0.
int32_t FrameOfStart(float start) {
  const float r = std::nearbyint(start);
  // The upper limit is 2^31 itself, tested with >=, because INT_MAX has no exact float value and
  // would round up to 2^31. NaN is caught by isfinite.
  if (!std::isfinite(r) || r < static_cast<float>(INT_MIN) || r >= 2147483648.0f) return 0;
  return static_cast<int32_t>(r);
}

// One vertex: the stored floats (swapped from big-endian when asked), turned
// Y-up to Z-up when asked, times the scale. A scale of exactly 1 changes
// nothing, so it multiplies always rather than testing per vertex.
template <typename T, bool kSwap, bool kAxis>
inline void ConvertVertex(const uint8_t* src, const T s[3], T* o) {
  uint32_t w[3];
  std::memcpy(w, src, 12);
  if (kSwap)
    for (uint32_t& b : w) b = __builtin_bswap32(b);
  float f[3];
  std::memcpy(f, w, 12);
  const T x = static_cast<T>(f[0]), y = static_cast<T>(f[1]), z = static_cast<T>(f[2]);
  // The scale applies to the output axes, after the turn: with a scale of 1 and the axis turn on,
  // (1, 2, 3) becomes (1, -3, 2).
  o[0] = x * s[0];
  o[1] = (kAxis ? -z : y) * s[1];
  o[2] = (kAxis ? y : z) * s[2];
}

// Without a map, output i takes vertex i; with one it takes vertex map[i], and the map must hold
// `count` entries. Outputs that have no vertex are set to zero.
template <typename T, bool kSwap, bool kAxis>
void ConvertFrameAs(const uint8_t* data, int32_t vertices, int count, T* out, const int32_t* map, const T s[3]) {
  if (!map) {
    const int n = count < vertices ? count : vertices;
    if (!kSwap) {
      // Frames start 4-aligned (the formats' layouts, and the ".mcx" check):
      // a flat loop the compiler can vectorise.
      const float* in = reinterpret_cast<const float*>(data);
      // Folding the minus sign of the axis turn into the scale spares the loop a separate
      // negation.
      const T s1 = kAxis ? -s[1] : s[1];
      for (int64_t i = 0; i < n; ++i) {
        const float* v = in + 3 * i;
        T* o = out + 3 * i;
        o[0] = static_cast<T>(v[0]) * s[0];
        o[1] = static_cast<T>(v[kAxis ? 2 : 1]) * s1;
        o[2] = static_cast<T>(v[kAxis ? 1 : 2]) * s[2];
      }
    } else {
      for (int i = 0; i < n; ++i)
        ConvertVertex<T, kSwap, kAxis>(data + 12 * static_cast<int64_t>(i), s, out + 3 * static_cast<int64_t>(i));
    }
    // Zeroes the triples the file cannot supply: with 8 vertices and a count of 10, out[24] to
    // out[29] are cleared.
    for (int64_t i = 3 * static_cast<int64_t>(n > 0 ? n : 0); i < 3 * static_cast<int64_t>(count); ++i) out[i] = 0;
    return;
  }
  for (int i = 0; i < count; ++i) {
    const int32_t src = map[i];
    T* o = out + 3 * static_cast<int64_t>(i);
    if (src < 0 || src >= vertices)
      o[0] = o[1] = o[2] = 0;
    else
      ConvertVertex<T, kSwap, kAxis>(data + 12 * static_cast<int64_t>(src), s, o);
  }
}

// One frame's conversion: count triples from the frame's vertex floats.
template <typename T, bool kSwap>
void ConvertFrame(const uint8_t* data, int32_t vertices, int count, T* out, const int32_t* map,
                  const double scale[3], int axisMode) {
  const T s[3] = {static_cast<T>(scale[0]), static_cast<T>(scale[1]), static_cast<T>(scale[2])};
  // The axis choice becomes a template argument here, so it is decided once per frame and not once
  // per vertex.
  if (axisMode)
    ConvertFrameAs<T, kSwap, true>(data, vertices, count, out, map, s);
  else
    ConvertFrameAs<T, kSwap, false>(data, vertices, count, out, map, s);
}

}  // namespace

void InstallAlembicCacheHook(const AlembicCacheHook& hook) { gAlembic = hook; }

VertexCache::~VertexCache() {
  Unmap();
  if (alembic && gAlembic.close) gAlembic.close(alembic);
  alembic = nullptr;
}

// `length` must still be the mapped size when this runs. The frame pointers are left dangling, and
// the null base is what stops FrameData from using them.
void VertexCache::Unmap() {
  if (base) munmap(const_cast<uint8_t*>(base), static_cast<size_t>(length));
  base = nullptr;
  if (fd >= 0) close(fd);
  fd = -1;
}

// Expects a fresh object, as FindVertexCache gives it, since an earlier mapping is not released
// here. The parsers return nothing and report failure by leaving frameCount at 0.
int VertexCache::Load(const char* file) {
  frameCount = 0;
  fileName.Set(file);
  if (!file || !*file) return 0;
  // Read-only and private: a file the user may not write still loads, and
  // nothing this process does reaches the file.
  fd = open(file, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    length = 0;
    return 0;
  }
  struct stat st;
  // O_NONBLOCK keeps open from waiting on a pipe, which is then turned away here as not a regular
  // file. The minimum of 8 bytes matters to ParseMDD, which reads two header words before it
  // checks the size.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 8) {
    length = 0;
    Unmap();
    return 0;
  }
  length = st.st_size;
  void* m = mmap(nullptr, static_cast<size_t>(length), PROT_READ, MAP_PRIVATE, fd, 0);
  if (m == MAP_FAILED) {
    Unmap();
    return 0;
  }
  base = static_cast<const uint8_t*>(m);
  Str ext;
  PathExtension(file, &ext);
  const char* e = ext.Text();
  if (!AsciiCaseCompare(e, ".pc2"))
    ParsePC2();
  else if (!AsciiCaseCompare(e, ".mcx"))
    ParseMCX();
  else if (!AsciiCaseCompare(e, ".mdd"))
    ParseMDD();
  else if (!AsciiCaseCompare(e, ".abc"))
    OpenAlembic();
  else
    frameCount = 0;
  if (frameCount == 0 || vertexCount == 0) {
    Unmap();
    frameCount = 0;
    return 0;
  }
  return 1;
}

void VertexCache::ParsePC2() {
  bigEndian = 0;
  frameCount = 0;
  // The whole 32-byte header must be present before any field of it is read.
  if (length < 32 || std::memcmp(base, "POINTCACHE2\0", 12) != 0 || ReadLE32(base + 12) != 1) return;
  const int32_t points = ReadLE32(base + 16), samples = ReadLE32(base + 28);
  if (points <= 0 || samples <= 0) return;
  // In 128 bits: no header can wrap its size onto the file's.
  const unsigned __int128 want = 32 + static_cast<unsigned __int128>(samples) * static_cast<uint64_t>(points) * 12;
  if (want != static_cast<uint64_t>(length)) return;
  float start;
  std::memcpy(&start, base + 20, 4);
  vertexCount = points;
  firstFrame = FrameOfStart(start);
  frames.SetCount(samples);
  for (int i = 0; i < samples; ++i) frames[i] = base + 32 + static_cast<int64_t>(i) * points * 12;
  // Set last, so each early return above leaves the cache marked as empty.
  frameCount = samples;
}

void VertexCache::ParseMDD() {
  bigEndian = 1;
  frameCount = 0;
  const int32_t f = ReadBE32(base), v = ReadBE32(base + 4);
  // At least two frames are needed, because the first frame number is worked out from the interval
  // between the first two times.
  if (f < 2 || v <= 0) return;
  // Each frame takes 12 bytes per vertex plus 4 for its time, after an 8-byte header: 3 frames of
  // 10 vertices make 380 bytes.
  const unsigned __int128 want =
      (12 * static_cast<unsigned __int128>(v) + 4) * static_cast<uint64_t>(f) + 8;
  if (want != static_cast<uint64_t>(length)) return;
  const float t0 = FloatOf(ReadBE32(base + 8)), t1 = FloatOf(ReadBE32(base + 12));
  vertexCount = v;
  // Start time divided by frame interval: times 0.5 and 0.75 give frame 2. Equal times would
  // divide by zero and are given frame 0.
  firstFrame = t1 == t0 ? 0 : FrameOfStart(t0 / (t1 - t0));
  const uint8_t* data = base + 8 + 4 * static_cast<int64_t>(f);
  frames.SetCount(f);
  for (int i = 0; i < f; ++i) frames[i] = data + static_cast<int64_t>(i) * v * 12;
  frameCount = f;
}

void VertexCache::OpenAlembic() {
  frameCount = 0;
  Unmap();  // the archive maps the file its own way, by name
  alembic = gAlembic.open ? gAlembic.open(fileName.Text()) : nullptr;
  if (!alembic) return;
  // These ones are not real sizes. They only get the cache past the zero test in Load; reads go to
  // the hook, which is passed the frame and the object name.
  frameCount = 1;
  vertexCount = 1;
}

// The frame's data, or null when the file shrank since it was mapped (its
// pages past the new end would fault) or the frame lies outside the mapping.
const uint8_t* VertexCache::FrameData(int frame) const {
  if (!base || frameCount <= 0) return nullptr;
  struct stat st;
  // Checked on every read, because the file can be cut short at any time after it was mapped.
  if (fd < 0 || fstat(fd, &st) != 0 || st.st_size < length) return nullptr;
  // Frames outside the file hold its first or last one: with firstFrame 10 and 5 frames, frame 8
  // reads index 0 and frame 20 reads index 4. The 64-bit subtraction cannot overflow.
  int64_t index = static_cast<int64_t>(frame) - firstFrame;
  if (index < 0) index = 0;
  if (index >= frameCount) index = frameCount - 1;
  const uint8_t* data = frames[static_cast<int>(index)];
  if (data < base || data + 12 * static_cast<int64_t>(vertexCount) > base + length) return nullptr;
  return data;
}

template <typename T>
void VertexCache::GetFrame(int frame, const char* objectName, int count, T* out, const int32_t* map,
                           const double scale[3], int axisMode) const {
  if (alembic) {
    // The element type picks the hook's reader at compile time, so the output pointer needs no
    // cast.
    if constexpr (std::is_same_v<T, float>) {
      if (gAlembic.readF) gAlembic.readF(alembic, frame, objectName, count, out, map, scale, axisMode);
    } else {
      if (gAlembic.readD) gAlembic.readD(alembic, frame, objectName, count, out, map, scale, axisMode);
    }
    return;
  }
  const uint8_t* data = FrameData(frame);
  // `out` is left untouched when there is no data, so the caller's previous contents remain.
  if (!data) return;
  if (bigEndian)
    ConvertFrame<T, true>(data, vertexCount, count, out, map, scale, axisMode);
  else
    ConvertFrame<T, false>(data, vertexCount, count, out, map, scale, axisMode);
}

void VertexCache::GetFrameFloat(int frame, const char* objectName, int count, float* out, const int32_t* map,
                                const double scale[3], int axisMode) const {
  GetFrame(frame, objectName, count, out, map, scale, axisMode);
}

void VertexCache::GetFrameDouble(int frame, const char* objectName, int count, double* out, const int32_t* map,
                                 const double scale[3], int axisMode) const {
  GetFrame(frame, objectName, count, out, map, scale, axisMode);
}

// ---------------------------------------------------------------- the list

VertexCacheList::VertexCacheList() : lastPrune(MonotonicTicks()) {}

VertexCacheList::~VertexCacheList() {
  for (VertexCache* c : caches) delete c;
}

// The list is built on the first call, and C++ guarantees that this happens once even when threads
// race.
VertexCacheList* TheVertexCaches() {
  static VertexCacheList list;
  return &list;
}

namespace {

// The caller must hold the list's lock exclusively, since caches are deleted here. A null scene
// names no files, so every cache goes.
void PruneLocked(VertexCacheList* list, QilI* scene) {
  Tab<uint8_t> used;
  used.SetCount(list->caches.Count());
  for (uint8_t& u : used) u = 0;
  Str name;
  for (int m = 0, n = scene ? scene->GetSafeCount(A_MESH) : 0; m < n; ++m) {
    // Only a string value counts as a file name; meshes with another type in this field keep
    // nothing alive.
    if (scene->GetSafeType(A_MESH, m, MeshF::VertexCache) != DT_STR) continue;
    scene->GetString(&name, A_MESH, m, MeshF::VertexCache);
    if (name.Len() == 0) continue;
    for (int i = 0; i < list->caches.Count(); ++i)
      if (list->caches[i]->fileName == name.Text()) {
        used[i] = 1;
        break;
      }
  }
  // Runs backwards so that a removal shifts only entries already handled, and `used` still matches
  // the rest.
  for (int i = list->caches.Count() - 1; i >= 0; --i) {
    if (used[i]) continue;
    delete list->caches[i];
    list->caches.RemoveAt(i);
  }
}

}  // namespace

void PruneVertexCaches(VertexCacheList* list, QilI* scene) {
  std::unique_lock<std::shared_mutex> hold(list->lock);
  PruneLocked(list, scene);
}

// The returned pointer is borrowed and can be deleted by a later prune, so frames should be read
// through ReadVertexCacheFrame, which checks that it is still listed.
VertexCache* FindVertexCache(VertexCacheList* list, QilI* scene, const char* file) {
  if (!file || !*file) return nullptr;
  // Held through the load as well, so two threads asking for the same new file cannot both add it.
  std::unique_lock<std::shared_mutex> hold(list->lock);
  const uint64_t now = MonotonicTicks();
  // Pruning happens only when someone asks for a cache, not on a timer. It runs before the search,
  // so an entry it removes is not returned but loaded again.
  if (static_cast<double>(now - list->lastPrune) * SecondsPerTick() > kPruneSeconds) {
    PruneLocked(list, scene);
    list->lastPrune = now;
  }
  for (VertexCache* c : list->caches)
    if (c->fileName == file) return c->Loaded() ? c : nullptr;
  VertexCache* c = new VertexCache;
  c->Load(file);
  // Added even when loading failed, so later requests find the entry by name and do not open the
  // file again until it is pruned.
  list->caches.Append(c);
  return c->Loaded() ? c : nullptr;
}

bool ReadVertexCacheFrame(VertexCacheList* list, const VertexCache* cache, int frame, const char* objectName,
                          int count, float* outF, double* outD, const int32_t* map, const double scale[3],
                          int axisMode) {
  // Shared, so several threads can convert frames at once, while pruning and loading wait for
  // them.
  std::shared_lock<std::shared_mutex> hold(list->lock);
  bool listed = false;
  // Compares addresses only and never follows `cache`, because a prune may already have deleted
  // it.
  for (const VertexCache* c : list->caches) listed = listed || c == cache;
  if (!listed) return false;
  // The double output wins when both are given. True means the cache was listed; the output can
  // still be unchanged if the frame had no data.
  if (outD)
    cache->GetFrameDouble(frame, objectName, count, outD, map, scale, axisMode);
  else if (outF)
    cache->GetFrameFloat(frame, objectName, count, outF, map, scale, axisMode);
  return true;
}

void InstallVertexCaches() {
  VertexCacheReaderHook h;
  // The opaque reader handed to the mesh code is the VertexCache itself, still owned by the list.
  // The two read hooks cast it back and pass null for the precision they do not want. They ignore
  // the result, so a pruned cache leaves the output as it was.
  h.reader = [](QilI* scene, const char* file) -> void* { return FindVertexCache(TheVertexCaches(), scene, file); };
  h.readFrame = [](void* r, int frame, const char* name, int count, float* out, const int32_t* map,
                   const double scale[3], int axis) {
    ReadVertexCacheFrame(TheVertexCaches(), static_cast<VertexCache*>(r), frame, name, count, out, nullptr, map,
                         scale, axis);
  };
  h.readFrameD = [](void* r, int frame, const char* name, int count, double* out, const int32_t* map,
                    const double scale[3], int axis) {
    ReadVertexCacheFrame(TheVertexCaches(), static_cast<VertexCache*>(r), frame, name, count, nullptr, out, map,
                         scale, axis);
  };
  InstallVertexCacheReaderHook(h);
}
