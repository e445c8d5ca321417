// The byte layer of the test libraries' containers (".braw", ".r3d"):
// little-endian values, counted texts and bytes, written into a vector and
// read back with every read checked against what is left.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace rawtest {

// A deterministic 16-bit RGB picture for stored frame `index`.
inline std::vector<uint16_t> Pattern(uint32_t w, uint32_t h, uint32_t index) {
  std::vector<uint16_t> rgb(size_t{w} * h * 3);
  for (size_t i = 0; i < rgb.size(); ++i)
    rgb[i] = static_cast<uint16_t>(i * 2654435761u + index * 40503u);
  return rgb;
}

class ByteWriter {
 public:
  template <typename T>
  void Put(T v) {
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    out.insert(out.end(), p, p + sizeof v);
  }
  void Bytes(const void* p, size_t n) {
    out.insert(out.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
  }
  void Text(const std::string& s) {
    Put(static_cast<uint32_t>(s.size()));
    Bytes(s.data(), s.size());
  }
  bool Save(const std::string& path) const {
    std::ofstream s(path, std::ios::binary);
    s.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return s.good();
  }
  std::vector<uint8_t> out;
};

class ByteReader {
 public:
  explicit ByteReader(std::vector<uint8_t> bytes) : in(std::move(bytes)) {}
  template <typename T>
  bool Get(T* v) {
    if (in.size() - at < sizeof *v) return false;
    std::memcpy(v, in.data() + at, sizeof *v);
    at += sizeof *v;
    return true;
  }
  bool Bytes(std::vector<uint8_t>* v, uint64_t n) {
    if (in.size() - at < n) return false;
    v->assign(in.begin() + static_cast<long>(at), in.begin() + static_cast<long>(at + n));
    at += n;
    return true;
  }
  bool Text(std::string* s) {
    uint32_t n;
    std::vector<uint8_t> b;
    if (!Get(&n) || !Bytes(&b, n)) return false;
    s->assign(b.begin(), b.end());
    return true;
  }
  bool AtEnd() const { return at == in.size(); }

 private:
  std::vector<uint8_t> in;
  size_t at = 0;
};

// The whole file, or false when it cannot be read (a folder among others).
// Nothing is thrown: the libraries call this behind a C interface, where an
// exception would end the helper.
inline bool LoadFile(const std::string& path, std::vector<uint8_t>* bytes) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  bytes->clear();
  uint8_t chunk[1 << 16];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes->insert(bytes->end(), chunk, chunk + n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

}  // namespace rawtest
