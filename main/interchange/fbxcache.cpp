// The point-cache files an FBX vertex-cache deformer names: the PC2 file
// (a 32-byte little-endian header, then three floats a point a sample) and
// the Maya cache (an ".xml" description and one 64-bit IFF ".mcx" data file
// of big-endian values: a header group with the version and the first and
// last times, then a group per frame with its time, the channel's name, its
// point count and its floats). Times of the Maya cache count 6000 ticks a
// second.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "interchange/fbxkit.h"
#include "core/base/replacing.h"

namespace {

constexpr double kMayaTicksPerSecond = 6000.0;
constexpr int kMcxHeaderBytes = 92;  // the header group, written again on closing

// The bytes of one IFF group or chunk, 64-bit layout: tags take 4 bytes
// and 4 of padding, sizes 8 bytes, each value is padded to a multiple of 8
// bytes of its own.
struct IffBytes {
  std::vector<uint8_t> b;
  void Raw(const void* p, size_t n) { b.insert(b.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n); }
  // Zeros after a value of n bytes up to the next multiple of 8 of its own.
  void PadValue(size_t n) { b.insert(b.end(), (8 - n % 8) % 8, 0); }
  void Tag(const char* t) {
    Raw(t, std::strlen(t));
    b.insert(b.end(), 4, 0);
  }
  void U32(uint32_t v) {
    const uint8_t x[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    Raw(x, 4);
  }
  void Size(uint64_t v) {
    for (int k = 7; k >= 0; --k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
  }
  void IntChunk(const char* tag, int32_t v) {
    Tag(tag);
    Size(4);
    U32(static_cast<uint32_t>(v));
    PadValue(4);
  }
  void StringChunk(const char* tag, const std::string& s) {
    Tag(tag);
    Size(s.size() + 1);
    Raw(s.c_str(), s.size() + 1);
    PadValue(s.size() + 1);
  }
  // Sets the size of a group that starts at `at` to the bytes after it.
  void CloseGroup(size_t at) {
    const uint64_t n = b.size() - (at + 16);
    for (int k = 0; k < 8; ++k) b[at + 8 + k] = static_cast<uint8_t>(n >> (8 * (7 - k)));
  }
};

int64_t MayaTicks(FbxTime time) {
  return std::llround(static_cast<long double>(time.Get()) * kMayaTicksPerSecond / 46186158000.0L);
}

std::string McxPathOf(const std::string& xml) {
  const size_t dot = xml.find_last_of('.');
  const size_t slash = xml.find_last_of('/');
  const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? xml.substr(0, dot) : xml;
  return stem + ".mcx";
}

std::string BaseNameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string XmlEscaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '"') out += "&quot;";
    else out += c;
  }
  return out;
}

void PutLE32(uint8_t* p, uint32_t v) {
  for (int k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(v >> (8 * k));
}

}  // namespace

FbxCache::~FbxCache() {
  if (file) CloseReplacing(file, false);
}

bool FbxCache::Fail(FbxStatus* status, const char* why) {
  failed = true;
  if (status) status->SetCode(why);
  return false;
}

bool FbxCache::OpenFileForWrite(int fileCount, double frameRate, const char* channel,
                                int dataFormat, int dataType, const char* interp,
                                FbxStatus* status) {
  if (status) status->Clear();
  if (file) return Fail(status, "the cache file is already open");
  if (fileFormat != eMayaCache) return Fail(status, "the cache is not a Maya cache");
  // One data file, 64-bit, three floats a point: all the writers make.
  if (fileCount != 0 || dataFormat != 1 || dataType != 6)
    return Fail(status, "unsupported cache layout");
  if (!(frameRate > 0) || !std::isfinite(frameRate)) return Fail(status, "invalid frame rate");
  // A description named like its data file (".mcx") would be written over
  // the frames on closing; without a name the data would land in the
  // working folder.
  if (absoluteName.empty() || McxPathOf(absoluteName) == absoluteName)
    return Fail(status, "the cache's description needs a file name of its own (not .mcx)");
  file = OpenReplacing(McxPathOf(absoluteName).c_str());
  if (!file) return Fail(status, std::strerror(errno));
  failed = false;
  channelName = channel ? channel : "";
  interpretation = interp ? interp : "";
  rate = frameRate;
  frames = 0;
  inFrame = false;
  // Room for the header group, which knows the times only at the end.
  const std::vector<uint8_t> room(kMcxHeaderBytes, 0);
  if (std::fwrite(room.data(), 1, room.size(), file) != room.size()) failed = true;
  return true;
}

int FbxCache::GetChannelIndex(const char* channel) const {
  return file && channel && channelName == channel ? 0 : -1;
}

bool FbxCache::BeginWriteAt(FbxTime, FbxStatus* status) {
  if (!file || fileFormat != eMayaCache) return Fail(status, "the cache file is not open");
  inFrame = true;
  return true;
}

bool FbxCache::Write(int channel, FbxTime time, const float* buffer, unsigned int count,
                     FbxStatus* status) {
  if (!file || fileFormat != eMayaCache || !inFrame) return Fail(status, "the cache file is not open");
  if (channel != 0 || count == 0 || count > 0x7FFFFFFFu / 12) return Fail(status, "invalid channel or point count");
  const int64_t ticks = MayaTicks(time);
  if (ticks < INT32_MIN || ticks > INT32_MAX) return Fail(status, "time past the cache's range");
  IffBytes g;
  g.Tag("FOR8");
  g.Size(0);
  g.IntChunk("MYCHTIME", static_cast<int32_t>(ticks));
  g.StringChunk("CHNM", channelName);
  g.IntChunk("SIZE", static_cast<int32_t>(count));
  g.Tag("FVCA");
  g.Size(12ull * count);
  for (unsigned int k = 0; k < 3 * count; ++k) {
    uint32_t bits;
    std::memcpy(&bits, buffer + k, 4);
    g.U32(bits);
  }
  g.PadValue(12ull * count);
  g.CloseGroup(0);
  if (std::fwrite(g.b.data(), 1, g.b.size(), file) != g.b.size()) return Fail(status, "write error");
  if (frames == 0) firstTick = ticks;
  lastTick = ticks;
  ++frames;
  return true;
}

bool FbxCache::EndWriteAt(FbxStatus* status) {
  if (!inFrame) return Fail(status, "no frame is being written");
  inFrame = false;
  return true;
}

bool FbxCache::OpenFileForWrite(double startFrame, double frameRate, unsigned int sampleCount,
                                unsigned int pointCount, FbxStatus* status) {
  if (status) status->Clear();
  if (file) return Fail(status, "the cache file is already open");
  if (fileFormat != eMaxPointCacheV2) return Fail(status, "the cache is not a PC2 cache");
  if (sampleCount == 0 || pointCount == 0 || sampleCount > 0x7FFFFFFFu ||
      pointCount > 0x7FFFFFFFu / 12)
    return Fail(status, "invalid sample or point count");
  file = OpenReplacing(absoluteName.c_str());
  if (!file) return Fail(status, std::strerror(errno));
  failed = false;
  rate = frameRate;
  samples = sampleCount;
  points = pointCount;
  uint8_t head[32] = {};
  std::memcpy(head, "POINTCACHE2", 12);
  PutLE32(head + 12, 1);
  PutLE32(head + 16, pointCount);
  const float start = static_cast<float>(startFrame);
  // The rate is frames per sample (one sample each frame), not the frame
  // rate: readers step that many frames between samples.
  const float framesPerSample = 1.0f;
  std::memcpy(head + 20, &start, 4);
  std::memcpy(head + 24, &framesPerSample, 4);
  PutLE32(head + 28, sampleCount);
  if (std::fwrite(head, 1, 32, file) != 32) failed = true;
  return true;
}

bool FbxCache::Write(unsigned int sampleIndex, const double* buffer, FbxStatus* status) {
  if (!file || fileFormat != eMaxPointCacheV2) return Fail(status, "the cache file is not open");
  if (sampleIndex >= samples) return Fail(status, "sample index past the cache");
  std::vector<float> f(3 * static_cast<size_t>(points));
  for (size_t k = 0; k < f.size(); ++k) f[k] = static_cast<float>(buffer[k]);
  const long at = 32 + static_cast<long>(sampleIndex) * static_cast<long>(points) * 12;
  if (std::fseek(file, at, SEEK_SET) != 0 || std::fwrite(f.data(), 4, f.size(), file) != f.size())
    return Fail(status, "write error");
  return true;
}

bool FbxCache::CloseFile(FbxStatus* status) {
  if (!file) return Fail(status, "the cache file is not open");
  bool ok = !failed;
  if (fileFormat == eMaxPointCacheV2) {
    // Samples never written read as zero points, at the full size.
    const long size = 32 + static_cast<long>(samples) * static_cast<long>(points) * 12;
    ok = ok && std::fseek(file, 0, SEEK_END) == 0;
    if (ok && std::ftell(file) < size)
      ok = std::fseek(file, size - 1, SEEK_SET) == 0 && std::fputc(0, file) == 0;
  } else {
    IffBytes h;
    h.Tag("FOR8");
    h.Size(0);
    h.StringChunk("CACHVRSN", "0.1");
    h.IntChunk("STIM", static_cast<int32_t>(firstTick));
    h.IntChunk("ETIM", static_cast<int32_t>(lastTick));
    h.CloseGroup(0);
    ok = ok && h.b.size() == static_cast<size_t>(kMcxHeaderBytes) && std::fseek(file, 0, SEEK_SET) == 0 &&
         std::fwrite(h.b.data(), 1, h.b.size(), file) == h.b.size();
  }
  ok = CloseReplacing(file, ok);
  file = nullptr;
  if (ok && fileFormat == eMayaCache) {
    const int64_t perFrame = std::llround(kMayaTicksPerSecond / rate);
    std::string xml = "<?xml version=\"1.0\"?>\n<Autodesk_Cache_File>\n";
    xml += "  <cacheType Type=\"OneFile\" Format=\"mcx\"/>\n";
    xml += "  <time Range=\"" + std::to_string(firstTick) + "-" + std::to_string(lastTick) + "\"/>\n";
    xml += "  <cacheTimePerFrame TimePerFrame=\"" + std::to_string(perFrame) + "\"/>\n";
    xml += "  <cacheVersion Version=\"2.0\"/>\n";
    xml += "  <extra>" + XmlEscaped(BaseNameOf(McxPathOf(absoluteName))) + "</extra>\n";
    xml += "  <Channels>\n    <channel0 ChannelName=\"" + XmlEscaped(channelName) +
           "\" ChannelType=\"FloatVectorArray\" ChannelInterpretation=\"" + XmlEscaped(interpretation) +
           "\" SamplingType=\"Regular\" SamplingRate=\"" + std::to_string(perFrame) +
           "\" StartTime=\"" + std::to_string(firstTick) + "\" EndTime=\"" +
           std::to_string(lastTick) + "\"/>\n  </Channels>\n</Autodesk_Cache_File>\n";
    ok = SaveFileReplacing(absoluteName.c_str(), xml.data(), xml.size(), nullptr) != 0;
  }
  if (!ok) return Fail(status, "the cache file could not be completed");
  return true;
}
