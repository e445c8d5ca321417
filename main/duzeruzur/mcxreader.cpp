// The 64-bit IFF cache files of one channel ("FOR8" groups): a header group
// with the version, then one group per frame with its time, the vertex
// count and the vertex floats (big-endian). The floats stay in the mapping;
// each refusal goes to the error log.
#include <climits>
#include <cstdint>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "duzeruzur/iffreader.h"
#include "duzeruzur/vtxcache.h"

namespace {

struct McxParse {
  VertexCache* cache;
  IffReader in;
  Tab<int32_t> times;
  Str tag;

  // The end of a group or chunk that starts here and holds n bytes; false
  // (and the end of the data) when it runs past the data.
  bool EndOf(uint64_t n, int64_t* end) const {
    if (n > static_cast<uint64_t>(in.Remaining())) {
      *end = in.length;
      return false;
    }
    *end = in.pos + static_cast<int64_t>(n);
    return true;
  }
  const char* Header();
  const char* FrameGroup();
  const char* Parse();
};

const char* McxParse::Header() {
  in.ReadTag4(&tag);
  if (tag != "FOR8") return "didn't start with FOR8 tag";
  int64_t end;
  if (!EndOf(in.ReadSize(), &end)) return "truncated file";
  in.ReadTag8(&tag);
  if (tag != "CACHVRSN") return "didn't see CACHVRSN tag";
  in.Skip(8);
  if (!in.ReadString(&tag)) return "truncated file";
  if (tag != "0.1") return "bad version string";
  while (end - in.pos > 16) {
    in.ReadTag4(&tag);
    const uint64_t size = in.ReadSize();
    const bool time = (tag == "STIM" || tag == "ETIM") && size == 4;
    in.Skip(time ? 8 : size);
  }
  return nullptr;
}

const char* McxParse::FrameGroup() {
  in.ReadTag4(&tag);
  if (tag != "FOR8") return "didn't see second FOR8 tag";
  int64_t end;
  if (!EndOf(in.ReadSize(), &end)) return "truncated file";
  in.ReadTag8(&tag);
  if (tag != "MYCHTIME") return "didn't see MYCHTIME tag";
  if (in.ReadSize() != 4) return "MYCHTIME value not an int";
  times.Append(in.ReadInt());
  if (end - in.pos < 16) return cache->vertexCount == 0 ? "no mesh vertex count present" : "no vertex data present";
  uint64_t lastData = 0;
  while (end - in.pos >= 16) {
    in.ReadTag4(&tag);
    const uint64_t size = in.ReadSize();
    if (tag == "CHNM") {
      if (!in.ReadString(&tag)) return "truncated file";
    } else if (tag == "SIZE" && size == 4) {
      cache->vertexCount = in.ReadInt();
    } else if (tag == "FVCA") {
      if (reinterpret_cast<uintptr_t>(in.cur) % 4 != 0) return "vtx data isn't aligned";
      int64_t dataEnd;
      if (!EndOf(size, &dataEnd)) return "truncated file";
      cache->frames.Append(in.cur);
      in.Skip(size);
      lastData = size;
    } else {
      in.Skip(size);
    }
  }
  if (cache->vertexCount <= 0) return "no mesh vertex count present";
  if (lastData == 0) return "no vertex data present";
  if (lastData != 12 * static_cast<uint64_t>(cache->vertexCount)) return "inexact amount of vertex data";
  if (end > in.pos) in.Skip(static_cast<uint64_t>(end - in.pos));
  return nullptr;
}

const char* McxParse::Parse() {
  if (const char* why = Header()) return why;
  while (in.pos < in.length)
    if (const char* why = FrameGroup()) return why;
  return nullptr;
}

}  // namespace

void VertexCache::ParseMCX() {
  firstFrame = 0;
  vertexCount = 0;
  frames.Clear();
  McxParse p{this, IffReader(base, length, 1), {}, {}};
  const char* why = p.Parse();
  Str text;
  if (!why && p.times.Count() != frames.Count()) {
    text.Printf("missing vector data for some frames, %d vs %d", p.times.Count(), frames.Count());
    why = text.Text();
  }
  if (why) {
    ErrorLog::LogStamped(TheErrorLog, why);
    vertexCount = 0;
    return;
  }
  frameCount = p.times.Count();
  if (frameCount < 2) {
    vertexCount = 0;
    return;
  }
  // Integer arithmetic, truncated toward zero; equal first times give 0.
  const int64_t t0 = p.times[0], step = static_cast<int64_t>(p.times[1]) - t0;
  const int64_t first = step == 0 ? 0 : t0 / step;
  firstFrame = static_cast<int32_t>(first < INT_MIN ? INT_MIN : first > INT_MAX ? INT_MAX : first);
  bigEndian = 1;
}
