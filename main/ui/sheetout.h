// Output of the build tools that make the built-in pictures (glyph sheets,
// icon strips): little-endian header fields and the generated C++ source.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

inline void PutLE32(std::vector<unsigned char>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<unsigned char>(x >> (8 * i));
}

// A BMP file image: 14-byte file header, 40-byte info header, the palette
// (4 bytes an entry, may be empty), then the rows bottom-up. `rows` are the
// rows top first, width x bits / 8 bytes each (a multiple of 4 here).
inline std::vector<unsigned char> BmpFileImage(int width, int height, int bits,
                                               const std::vector<unsigned char>& palette,
                                               const std::vector<unsigned char>& rows) {
  const size_t data = 54 + palette.size(), size = data + rows.size(),
               row = static_cast<size_t>(width) * bits / 8;
  std::vector<unsigned char> v(size, 0);
  v[0] = 'B';
  v[1] = 'M';
  PutLE32(v, 2, static_cast<uint32_t>(size));
  PutLE32(v, 10, static_cast<uint32_t>(data));
  PutLE32(v, 14, 40);
  PutLE32(v, 18, static_cast<uint32_t>(width));
  PutLE32(v, 22, static_cast<uint32_t>(height));
  v[26] = 1;  // planes
  v[28] = static_cast<unsigned char>(bits);
  PutLE32(v, 34, static_cast<uint32_t>(rows.size()));
  PutLE32(v, 46, static_cast<uint32_t>(palette.size() / 4));
  if (!palette.empty()) std::memcpy(&v[54], palette.data(), palette.size());
  for (int y = 0; y < height; ++y)
    std::memcpy(&v[data + (height - 1 - y) * row], &rows[y * row], row);
  return v;
}

// Defines `name` (the bytes) and `nameSize` in the generated source.
inline bool WriteByteArray(FILE* f, const char* name, const std::vector<unsigned char>& v) {
  std::fprintf(f, "extern const unsigned char %s[] = {", name);
  for (size_t i = 0; i < v.size(); ++i) std::fprintf(f, "%s%u,", i % 24 ? "" : "\n", v[i]);
  std::fprintf(f, "\n};\nextern const unsigned %sSize = %zu;\n", name, v.size());
  return !std::ferror(f);
}

inline bool WriteBytesToFile(const char* path, const std::vector<unsigned char>& v) {
  FILE* f = std::fopen(path, "wbe");
  if (!f) return false;
  bool ok = std::fwrite(v.data(), 1, v.size(), f) == v.size();
  return std::fclose(f) == 0 && ok;
}

// The generated source defining name2x and name1x (with their sizes) and,
// when file2x is given, the two images as files too. 0 on success; 1 with
// a message on standard error.
inline int WriteImagePair(const char* tool, const char* source, const char* name2x,
                          const std::vector<unsigned char>& image2x, const char* name1x,
                          const std::vector<unsigned char>& image1x, const char* file2x,
                          const char* file1x) {
  FILE* f = std::fopen(source, "we");
  if (!f) {
    std::fprintf(stderr, "%s: cannot write %s\n", tool, source);
    return 1;
  }
  std::fprintf(f, "// Made by qm_%s at build time; do not edit.\n", tool);
  bool ok = WriteByteArray(f, name2x, image2x) && WriteByteArray(f, name1x, image1x);
  ok = std::fclose(f) == 0 && ok;
  if (ok && file2x) ok = WriteBytesToFile(file2x, image2x) && WriteBytesToFile(file1x, image1x);
  if (!ok) {
    std::fprintf(stderr, "%s: writing the images failed\n", tool);
    return 1;
  }
  return 0;
}
