// The ".braw" container of the test library: a clip's size, length, rate
// and metadata, and a few stored frames (16-bit RGB with their metadata and
// timecode) that the clip's frames repeat. Little-endian throughout.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "rawhost/tests/containerio.h"

namespace fakebraw {

constexpr char kMagic[8] = {'Q', 'M', 'B', 'R', 'A', 'W', '0', '1'};

// One metadata value: a variant type and its bytes (scalars as stored;
// strings as text; arrays as element type, count and elements).
struct MetaValue {
  int32_t type;
  std::vector<uint8_t> bytes;
  int32_t elementType = 0;
  uint32_t count = 0;
};
struct MetaPair {
  std::string key;
  MetaValue value;
};

struct StoredFrame {
  std::string timecode;
  std::vector<MetaPair> meta;
  std::vector<uint16_t> rgb;  // width x height x 3
};

struct ClipFile {
  uint32_t width = 0, height = 0;
  uint64_t frameCount = 0;
  float frameRate = 0;
  std::vector<MetaPair> meta;
  std::vector<StoredFrame> frames;
};

inline MetaValue TextValue(const std::string& s) {
  return {7, std::vector<uint8_t>(s.begin(), s.end())};
}
template <typename T>
MetaValue ScalarValue(int32_t type, T v) {
  MetaValue m{type, std::vector<uint8_t>(sizeof v)};
  std::memcpy(m.bytes.data(), &v, sizeof v);
  return m;
}
template <typename T>
MetaValue ArrayValue(int32_t elementType, const std::vector<T>& v) {
  MetaValue m{8, std::vector<uint8_t>(v.size() * sizeof(T)), elementType,
              static_cast<uint32_t>(v.size())};
  if (!v.empty()) std::memcpy(m.bytes.data(), v.data(), m.bytes.size());
  return m;
}

using rawtest::Pattern;

class Writer : public rawtest::ByteWriter {
 public:
  void Meta(const std::vector<MetaPair>& pairs) {
    Put(static_cast<uint32_t>(pairs.size()));
    for (const MetaPair& p : pairs) {
      Text(p.key);
      Put(p.value.type);
      Put(p.value.elementType);
      Put(p.value.count);
      Put(static_cast<uint32_t>(p.value.bytes.size()));
      Bytes(p.value.bytes.data(), p.value.bytes.size());
    }
  }
};

inline bool WriteClip(const std::string& path, const ClipFile& c) {
  Writer w;
  w.Bytes(kMagic, sizeof kMagic);
  w.Put(c.width);
  w.Put(c.height);
  w.Put(c.frameCount);
  w.Put(c.frameRate);
  w.Meta(c.meta);
  w.Put(static_cast<uint32_t>(c.frames.size()));
  for (const StoredFrame& f : c.frames) {
    w.Text(f.timecode);
    w.Meta(f.meta);
    w.Bytes(f.rgb.data(), f.rgb.size() * 2);
  }
  return w.Save(path);
}

// Reads a container; false for one that breaks its rules.
class Reader : public rawtest::ByteReader {
 public:
  using ByteReader::ByteReader;
  bool Meta(std::vector<MetaPair>* pairs) {
    uint32_t n;
    if (!Get(&n)) return false;
    for (uint32_t i = 0; i < n; ++i) {
      MetaPair p;
      uint32_t size;
      if (!Text(&p.key) || !Get(&p.value.type) || !Get(&p.value.elementType) ||
          !Get(&p.value.count) || !Get(&size) || !Bytes(&p.value.bytes, size))
        return false;
      pairs->push_back(std::move(p));
    }
    return true;
  }
  bool Clip(ClipFile* c) {
    char magic[8];
    uint32_t stored;
    if (!Get(&magic) || std::memcmp(magic, kMagic, 8) != 0 || !Get(&c->width) ||
        !Get(&c->height) || !Get(&c->frameCount) || !Get(&c->frameRate) || !Meta(&c->meta) ||
        !Get(&stored))
      return false;
    const uint64_t pixels = uint64_t{c->width} * c->height * 3;
    for (uint32_t i = 0; i < stored; ++i) {
      StoredFrame f;
      std::vector<uint8_t> b;
      if (!Text(&f.timecode) || !Meta(&f.meta) || !Bytes(&b, pixels * 2)) return false;
      f.rgb.resize(pixels);
      if (!b.empty()) std::memcpy(f.rgb.data(), b.data(), b.size());
      c->frames.push_back(std::move(f));
    }
    return AtEnd();
  }
};

inline bool ReadClip(const std::string& path, ClipFile* c) {
  std::vector<uint8_t> bytes;
  return rawtest::LoadFile(path, &bytes) && Reader(std::move(bytes)).Clip(c);
}

}  // namespace fakebraw
