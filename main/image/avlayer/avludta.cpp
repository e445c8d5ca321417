#include "image/avlayer/avludta.h"

#include <cstdio>
#include <cstring>

#include "image/avlayer/avlasset.h"

namespace {

constexpr uint32_t kMoov = AvlFourCC("moov");
constexpr uint32_t kUdta = AvlFourCC("udta");
constexpr uint64_t kMaxMovieBox = 0xffffffffu;
constexpr uint16_t kUndetermined = 0x55c4;  // "und", packed ISO 639-2

uint32_t Be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

void PutBe32(std::string* out, uint32_t v) {
  const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  out->append(b, 4);
}

void PutBe16(std::string* out, uint16_t v) {
  const char b[2] = {char(v >> 8), char(v)};
  out->append(b, 2);
}

struct Box {
  uint32_t type = 0;
  uint64_t start = 0, size = 0;  // size includes the header
  uint32_t header = 8;
};

// The box at `at` of a span ending at `end`; false when its size does not
// fit the span. A size of 0 runs to the span's end.
bool ReadBoxHeader(FILE* f, uint64_t at, uint64_t end, Box* box) {
  uint8_t h[16];
  if (end - at < 8 || std::fseek(f, static_cast<long>(at), SEEK_SET) != 0 || std::fread(h, 1, 8, f) != 8)
    return false;
  box->start = at;
  box->type = Be32(h + 4);
  box->size = Be32(h);
  box->header = 8;
  if (box->size == 1) {
    if (end - at < 16 || std::fread(h + 8, 1, 8, f) != 8) return false;
    box->size = (uint64_t(Be32(h + 8)) << 32) | Be32(h + 12);
    box->header = 16;
  } else if (box->size == 0) {
    box->size = end - at;
  }
  return box->size >= box->header && box->size <= end - at;
}

// The same over bytes in memory.
bool BoxInMemory(const std::string& bytes, size_t at, Box* box) {
  if (bytes.size() - at < 8) return false;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data()) + at;
  box->start = at;
  box->type = Be32(p + 4);
  box->size = Be32(p);
  box->header = 8;
  if (box->size == 0) box->size = bytes.size() - at;
  // A movie box under 4 GiB holds no box of 64-bit size.
  return box->size >= 8 && box->size <= bytes.size() - at;
}

std::string UserDataItems(const std::vector<AvlMetadataItem>& items) {
  std::string out;
  for (const AvlMetadataItem& it : items) {
    uint32_t code = 0;
    if (!AvlUserDataCode(it, &code)) continue;
    const bool text = (code >> 24) == 0xa9;
    PutBe32(&out, static_cast<uint32_t>(8 + it.value.size() + (text ? 4 : 0)));
    PutBe32(&out, code);
    if (text) {
      PutBe16(&out, static_cast<uint16_t>(it.value.size()));
      PutBe16(&out, kUndetermined);
    }
    out += it.value;
  }
  return out;
}

bool Fail(std::string* error, const std::string& path, const char* why) {
  if (error) *error = path + ": " + why;
  return false;
}

}  // namespace

bool AvlUserDataCode(const AvlMetadataItem& item, uint32_t* code) {
  std::string bytes = item.key;
  if (bytes.size() == 5 && bytes.compare(0, 2, "\xC2\xA9") == 0) bytes = "\xA9" + bytes.substr(2);
  else if (bytes.size() == 4 && bytes[0] == '@') bytes[0] = '\xA9';
  if (bytes.size() != 4) return false;
  *code = Be32(reinterpret_cast<const uint8_t*>(bytes.data()));
  // A box over 4 GiB would need a 64-bit size; text carries a 16-bit length.
  const size_t limit = (*code >> 24) == 0xa9 ? 0xffff : 0xffff0000u;
  return item.value.size() <= limit;
}

bool AvlAddUserData(const std::string& path, const std::vector<AvlMetadataItem>& items, std::string* error) {
  const std::string added = UserDataItems(items);
  if (added.empty()) return true;
  FILE* f = std::fopen(path.c_str(), "r+b");
  if (!f) return Fail(error, path, "cannot open the movie to add its user data");
  struct Closer {
    FILE* f;
    ~Closer() { std::fclose(f); }
  } closer{f};
  if (std::fseek(f, 0, SEEK_END) != 0) return Fail(error, path, "cannot read the movie");
  const long length = std::ftell(f);
  if (length < 0) return Fail(error, path, "cannot read the movie");
  const uint64_t end = static_cast<uint64_t>(length);
  Box moov;
  bool found = false;
  for (uint64_t at = 0; at < end;) {
    Box box;
    if (!ReadBoxHeader(f, at, end, &box)) return Fail(error, path, "the movie's boxes do not read");
    if (box.type == kMoov) moov = box, found = true;
    at += box.size;
  }
  if (!found || moov.start + moov.size != end) return Fail(error, path, "the movie box is not the last box");
  if (moov.header != 8 || moov.size + added.size() + 8 > kMaxMovieBox)
    return Fail(error, path, "the movie box would be too large");
  std::string body(moov.size - 8, '\0');
  if (std::fseek(f, static_cast<long>(moov.start + 8), SEEK_SET) != 0 ||
      std::fread(&body[0], 1, body.size(), f) != body.size())
    return Fail(error, path, "cannot read the movie box");
  // The items go at the end of the movie's user data, a box made for them
  // when it has none.
  std::string rebuilt;
  bool placed = false;
  for (size_t at = 0; at < body.size();) {
    Box box;
    if (!BoxInMemory(body, at, &box)) return Fail(error, path, "the movie box's boxes do not read");
    if (box.type == kUdta && !placed) {
      PutBe32(&rebuilt, static_cast<uint32_t>(box.size + added.size()));
      PutBe32(&rebuilt, kUdta);
      rebuilt.append(body, at + 8, box.size - 8);
      rebuilt += added;
      placed = true;
    } else {
      rebuilt.append(body, at, box.size);
    }
    at += box.size;
  }
  if (!placed) {
    PutBe32(&rebuilt, static_cast<uint32_t>(8 + added.size()));
    PutBe32(&rebuilt, kUdta);
    rebuilt += added;
  }
  std::string box;
  PutBe32(&box, static_cast<uint32_t>(8 + rebuilt.size()));
  PutBe32(&box, kMoov);
  box += rebuilt;
  if (std::fseek(f, static_cast<long>(moov.start), SEEK_SET) != 0 ||
      std::fwrite(box.data(), 1, box.size(), f) != box.size() || std::fflush(f) != 0)
    return Fail(error, path, "cannot write the movie box");
  return true;
}
