// Boxes of QuickTime movie files made by hand, for the tests and the
// benchmark of the movie reader: sizes claimed or real, 64-bit sizes, and
// metadata boxes of keys and items put anywhere in a movie the muxer wrote.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace movieboxes {

inline std::string Be32(uint32_t n) { return std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)}; }

// A box of a claimed size, of its own size, and of a 64-bit size.
inline std::string Sized(uint32_t n, const std::string& type, const std::string& body) { return Be32(n) + type + body; }
inline std::string Box(const std::string& type, const std::string& body) {
  return Sized(static_cast<uint32_t>(8 + body.size()), type, body);
}
inline std::string WideBox(const std::string& type, const std::string& body) {
  const uint64_t n = 16 + body.size();
  return Be32(1) + type + Be32(static_cast<uint32_t>(n >> 32)) + Be32(static_cast<uint32_t>(n)) + body;
}

// The file's bytes with `bytes` at the end of the box at `path` (box types
// from the top level; a sample description's entries are inside its table
// header), every box on the path growing by them; with an empty path, just
// before the movie box. Boxes of 32-bit sizes, as the muxer writes them.
inline std::string Inserted(std::string file, const std::vector<std::string>& path, const std::string& bytes) {
  size_t from = 0, to = file.size();
  std::vector<size_t> grown;
  auto find = [&](const std::string& type) {
    for (size_t at = from; at + 8 <= to;) {
      const size_t n = (uint8_t(file[at]) << 24) | (uint8_t(file[at + 1]) << 16) | (uint8_t(file[at + 2]) << 8) | uint8_t(file[at + 3]);
      if (n < 8) break;
      if (file.compare(at + 4, 4, type) == 0) return at;
      at += n;
    }
    return std::string::npos;
  };
  if (path.empty()) return file.insert(find("moov"), bytes);
  for (const std::string& type : path) {
    const size_t at = find(type);
    if (at == std::string::npos) return "";
    grown.push_back(at);
    const size_t n = (uint8_t(file[at]) << 24) | (uint8_t(file[at + 1]) << 16) | (uint8_t(file[at + 2]) << 8) | uint8_t(file[at + 3]);
    from = at + 8 + (type == "stsd" ? 8 : 0), to = at + n;
  }
  file.insert(to, bytes);
  for (size_t at : grown) {
    const uint32_t n = ((uint8_t(file[at]) << 24) | (uint8_t(file[at + 1]) << 16) | (uint8_t(file[at + 2]) << 8) | uint8_t(file[at + 3])) +
                       static_cast<uint32_t>(bytes.size());
    file.replace(at, 4, Be32(n));
  }
  return file;
}

inline std::string Handler(const char* subtype) { return Box("hdlr", std::string(8, '\0') + subtype + std::string(13, '\0')); }

// A keys box claiming `claimed` keys (all of them by default).
inline std::string KeysBox(const std::vector<std::string>& keys, uint32_t claimed = UINT32_MAX) {
  std::string body = Be32(0) + Be32(claimed == UINT32_MAX ? static_cast<uint32_t>(keys.size()) : claimed);
  for (const std::string& k : keys) body += Be32(static_cast<uint32_t>(8 + k.size())) + "mdta" + k;
  return Box("keys", body);
}

// An item list of (key number, UTF-8 text) items.
inline std::string ItemListBox(const std::vector<std::pair<uint32_t, std::string>>& items) {
  std::string body;
  for (const auto& [index, value] : items) body += Sized(static_cast<uint32_t>(24 + value.size()), Be32(index), Box("data", Be32(1) + Be32(0) + value));
  return Box("ilst", body);
}

inline std::vector<std::string> NumberedKeys(size_t n) {
  std::vector<std::string> keys;
  for (size_t i = 0; i < n; ++i) keys.push_back("take." + std::to_string(i));
  return keys;
}

inline std::vector<std::pair<uint32_t, std::string>> OneItemAKey(size_t n) {
  std::vector<std::pair<uint32_t, std::string>> items;
  for (size_t i = 0; i < n; ++i) items.push_back({static_cast<uint32_t>(i + 1), "value " + std::to_string(i)});
  return items;
}

}  // namespace movieboxes
