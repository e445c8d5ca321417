// The ".r3d" container of the test library: a clip's size, length, rate,
// track count and metadata texts, and a few stored frames (three
// timecodes, the frame's own metadata and 16-bit RGB per track) that the
// clip's frames repeat. Little-endian throughout.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "rawhost/tests/containerio.h"

namespace faker3d {

constexpr char kMagic[8] = {'Q', 'M', 'R', '3', 'D', '0', '0', '1'};

struct Pair {
  std::string key, value;
};

struct StoredFrame {
  std::string defaultTc, absoluteTc, edgeTc;
  std::vector<Pair> meta;
  std::vector<uint16_t> rgb[2];  // width x height x 3 per track
};

struct ClipFile {
  uint32_t width = 0, height = 0, frameCount = 0;
  float frameRate = 0;
  uint32_t tracks = 1;
  std::vector<Pair> meta;
  std::vector<StoredFrame> frames;
};

using rawtest::Pattern;

// The HDR simple blend of one sample: blend 1 is the A track, -1 the X.
inline uint16_t Blend(uint16_t a, uint16_t x, float blend) {
  const double wa = (1.0 + blend) / 2;
  return static_cast<uint16_t>(std::lround(a * wa + x * (1 - wa)));
}

inline bool WriteClip(const std::string& path, const ClipFile& c) {
  rawtest::ByteWriter w;
  auto pairs = [&w](const std::vector<Pair>& list) {
    w.Put(static_cast<uint32_t>(list.size()));
    for (const Pair& p : list) {
      w.Text(p.key);
      w.Text(p.value);
    }
  };
  w.Bytes(kMagic, sizeof kMagic);
  w.Put(c.width);
  w.Put(c.height);
  w.Put(c.frameCount);
  w.Put(c.frameRate);
  w.Put(c.tracks);
  pairs(c.meta);
  w.Put(static_cast<uint32_t>(c.frames.size()));
  for (const StoredFrame& f : c.frames) {
    w.Text(f.defaultTc);
    w.Text(f.absoluteTc);
    w.Text(f.edgeTc);
    pairs(f.meta);
    for (uint32_t t = 0; t < c.tracks && t < 2; ++t) w.Bytes(f.rgb[t].data(), f.rgb[t].size() * 2);
  }
  return w.Save(path);
}

// False for a container that breaks its rules (pixels of 1 or 2 tracks of
// the clip's size after each frame's texts, nothing after the last).
inline bool ReadClip(const std::string& path, ClipFile* c) {
  std::vector<uint8_t> bytes;
  if (!rawtest::LoadFile(path, &bytes)) return false;
  rawtest::ByteReader r(std::move(bytes));
  auto pairs = [&r](std::vector<Pair>* list) {
    uint32_t n;
    if (!r.Get(&n)) return false;
    for (uint32_t i = 0; i < n; ++i) {
      Pair p;
      if (!r.Text(&p.key) || !r.Text(&p.value)) return false;
      list->push_back(std::move(p));
    }
    return true;
  };
  char magic[8];
  uint32_t stored;
  if (!r.Get(&magic) || std::memcmp(magic, kMagic, 8) != 0 || !r.Get(&c->width) ||
      !r.Get(&c->height) || !r.Get(&c->frameCount) || !r.Get(&c->frameRate) || !r.Get(&c->tracks) ||
      c->tracks < 1 || c->tracks > 2 || !pairs(&c->meta) || !r.Get(&stored))
    return false;
  const uint64_t samples = uint64_t{c->width} * c->height * 3;
  for (uint32_t i = 0; i < stored; ++i) {
    StoredFrame f;
    if (!r.Text(&f.defaultTc) || !r.Text(&f.absoluteTc) || !r.Text(&f.edgeTc) || !pairs(&f.meta))
      return false;
    for (uint32_t t = 0; t < c->tracks; ++t) {
      std::vector<uint8_t> b;
      if (!r.Bytes(&b, samples * 2)) return false;
      f.rgb[t].resize(samples);
      if (!b.empty()) std::memcpy(f.rgb[t].data(), b.data(), b.size());
    }
    c->frames.push_back(std::move(f));
  }
  return r.AtEnd();
}

}  // namespace faker3d
