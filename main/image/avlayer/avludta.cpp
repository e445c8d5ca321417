#include "image/avlayer/avludta.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "image/avlayer/avlasset.h"

namespace {

constexpr uint32_t kMoov = AvlFourCC("moov");
constexpr uint32_t kTrak = AvlFourCC("trak");
constexpr uint32_t kTkhd = AvlFourCC("tkhd");
constexpr uint32_t kUdta = AvlFourCC("udta");
constexpr uint32_t kMeta = AvlFourCC("meta");
constexpr uint32_t kHdlr = AvlFourCC("hdlr");
constexpr uint32_t kKeys = AvlFourCC("keys");
constexpr uint32_t kIlst = AvlFourCC("ilst");
constexpr uint32_t kData = AvlFourCC("data");
constexpr uint32_t kMdta = AvlFourCC("mdta");
constexpr uint64_t kMaxBox = 0xffffffffu;
constexpr uint16_t kUndetermined = 0x55c4;  // "und", packed ISO 639-2
constexpr size_t kMaxTextBytes = 0xffff;     // a 0xA9 item's 16-bit length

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

bool IsText(uint32_t code) { return (code >> 24) == 0xa9; }

struct Box {
  uint32_t type = 0;
  uint64_t start = 0, size = 0;  // size includes the header
  uint32_t header = 8;
  uint64_t BodyStart() const { return start + header; }
  uint64_t End() const { return start + size; }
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

// The same over bytes in memory, for a span ending at `end` (the bytes'
// end by default); boxes under 4 GiB hold no box of 64-bit size.
bool BoxInMemory(const std::string& bytes, size_t at, Box* box, size_t end = std::string::npos) {
  end = std::min(end, bytes.size());
  if (at > end || end - at < 8) return false;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data()) + at;
  box->start = at;
  box->type = Be32(p + 4);
  box->size = Be32(p);
  box->header = 8;
  if (box->size == 0) box->size = end - at;
  return box->size >= 8 && box->size <= end - at;
}

std::string UserDataItems(const std::vector<AvlMetadataItem>& items) {
  std::string out;
  for (const AvlMetadataItem& it : items) {
    uint32_t code = 0;
    if (!AvlUserDataCode(it, &code)) continue;
    const bool text = IsText(code);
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

bool Refuse(std::string* why, const std::string& text) {
  if (why) *why = text;
  return false;
}

// A box's body with `added` at the end of its user data, a user-data box
// made for them when it has none; false when its boxes do not read.
bool WithUserData(const std::string& body, const std::string& added, std::string* rebuilt) {
  bool placed = false;
  for (size_t at = 0; at < body.size();) {
    Box box;
    if (!BoxInMemory(body, at, &box)) return false;
    if (box.type == kUdta && !placed) {
      PutBe32(rebuilt, static_cast<uint32_t>(box.size + added.size()));
      PutBe32(rebuilt, kUdta);
      rebuilt->append(body, at + 8, box.size - 8);
      *rebuilt += added;
      placed = true;
    } else {
      rebuilt->append(body, at, box.size);
    }
    at += box.size;
  }
  if (!placed) {
    PutBe32(rebuilt, static_cast<uint32_t>(8 + added.size()));
    PutBe32(rebuilt, kUdta);
    *rebuilt += added;
  }
  return true;
}

// Items in the order read; a key read again takes the later value, as the
// demuxer's own dictionary does, through an index so that many items cost
// no scan of the others.
class ItemList {
 public:
  explicit ItemList(std::vector<AvlMetadataItem>* items) : items(items) {}
  void Set(std::string key, std::string value, AvlKeySpace space = AvlKeySpace::kQuickTimeUserData) {
    auto [it, fresh] = index.emplace(key, items->size());
    if (fresh)
      items->push_back({std::move(key), std::move(value), space});
    else
      (*items)[it->second].value = std::move(value);
  }

 private:
  std::vector<AvlMetadataItem>* items;
  std::unordered_map<std::string, size_t> index;
};

// The value of an item's payload: a 0xA9 item's first international text
// when its length fits, else the bytes; up to a NUL either way, as texts.
std::string ItemValue(uint32_t code, const char* p, size_t n) {
  if (IsText(code) && n >= 4) {
    const size_t length = (size_t(uint8_t(p[0])) << 8) | uint8_t(p[1]);
    if (length <= n - 4) p += 4, n = length;
  }
  return std::string(p, strnlen(p, n));
}

// A box's body, up to the bound.
bool ReadBody(FILE* f, const Box& box, std::string* body) {
  const uint64_t n = std::min<uint64_t>(box.size - box.header, kAvlMaxUserDataBytes);
  body->assign(n, '\0');
  return !n || (std::fseek(f, static_cast<long>(box.BodyStart()), SEEK_SET) == 0 &&
                std::fread(&(*body)[0], 1, n, f) == n);
}

// The boxes of bytes in memory from `from` to `to`, up to the first that
// does not fit.
template <typename Fn>
void EachBox(const std::string& body, size_t from, size_t to, Fn fn) {
  for (size_t at = from; at < to;) {
    Box box;
    if (!BoxInMemory(body, at, &box, to)) return;
    fn(box);
    at += box.size;
  }
}

// A metadata box of QuickTime metadata keys (its handler "mdta") holding
// more keys than kAvlMaxDemuxedKeys: the demuxer is not to read it (its
// dictionary scans its entries at each key), so its keys and their text
// values are read here, and its place goes into `unread`. Smaller ones, and
// metadata boxes of other handlers, are the demuxer's.
// `body` is the box's body (up to the bound), `at` the box's place in the
// file.
void ReadManyKeys(const std::string& body, uint64_t at, ItemList* list, size_t* seen,
                  std::vector<uint64_t>* unread) {
  // QuickTime's metadata box has no version and flags before its boxes;
  // the ISO one has.
  const size_t from = body.size() >= 12 && body.compare(4, 4, "hdlr") != 0 && body.compare(8, 4, "hdlr") == 0 ? 4 : 0;
  bool keyed = false;
  std::vector<std::pair<size_t, size_t>> keys;  // each key's place in body
  size_t ilst = 0, ilstEnd = 0;
  EachBox(body, from, body.size(), [&](const Box& box) {
    const size_t in = box.start + 8, end = box.start + box.size;
    if (box.type == kHdlr && box.size >= 20) keyed = Be32(reinterpret_cast<const uint8_t*>(body.data()) + in + 8) == kMdta;
    if (box.type == kKeys && keys.empty())
      EachBox(body, in + 8, end, [&](const Box& key) { keys.push_back({key.start + 8, key.size - 8}); });
    if (box.type == kIlst && !ilst) ilst = in, ilstEnd = end;
  });
  if (!keyed || keys.size() <= kAvlMaxDemuxedKeys) return;
  unread->push_back(at + 4);
  EachBox(body, ilst, ilstEnd, [&](const Box& item) {
    ++*seen;
    const uint32_t index = item.type;  // 1 for the first key
    if (index < 1 || index > keys.size()) return;
    EachBox(body, item.start + 8, item.start + item.size, [&](const Box& data) {
      // The value's type (1 UTF-8, 4 UTF-8 for sorting) and locale, then it.
      if (data.type != kData || data.size < 16) return;
      const uint32_t type = Be32(reinterpret_cast<const uint8_t*>(body.data()) + data.start + 8);
      if (type != 1 && type != 4) return;
      const auto [at, n] = keys[index - 1];
      list->Set(body.substr(at, n), ItemValue(0, body.data() + data.start + 16, data.size - 16),
                AvlKeySpace::kQuickTimeMetadata);
    });
  });
}

// The items of the user-data box `udta` (up to the bound), and the keys of
// a metadata box among them (ReadManyKeys).
bool ReadItems(FILE* f, const Box& udta, ItemList* list, size_t* seen, std::vector<uint64_t>* unread) {
  std::string body;
  if (!ReadBody(f, udta, &body)) return false;
  // A list ends at a short or oversized item, or at a size of 0 (as
  // QuickTime ends it).
  bool ended = false;
  EachBox(body, 0, body.size(), [&](const Box& item) {
    ended = ended || Be32(reinterpret_cast<const uint8_t*>(body.data()) + item.start) == 0;
    if (ended) return;
    ++*seen;
    const char* p = body.data() + item.start + 8;
    if (item.type == kMeta)
      ReadManyKeys(std::string(p, item.size - 8), udta.BodyStart() + item.start, list, seen, unread);
    else if (!AvlCodeNamesBox(item.type))
      list->Set(AvlUserDataKey(item.type), ItemValue(item.type, p, item.size - 8));
  });
  return true;
}

// The keys of a metadata box that stands in a movie or track box.
bool ReadMetaBox(FILE* f, const Box& meta, ItemList* list, size_t* seen, std::vector<uint64_t>* unread) {
  std::string body;
  if (!ReadBody(f, meta, &body)) return false;
  ReadManyKeys(body, meta.start, list, seen, unread);
  return true;
}

// The track ID of a track header box (version 0 or 1); 0 when it is short.
int TrackId(FILE* f, const Box& tkhd) {
  uint8_t h[24];
  const uint64_t n = tkhd.size - tkhd.header;
  if (n < 12 || std::fseek(f, static_cast<long>(tkhd.BodyStart()), SEEK_SET) != 0) return 0;
  const size_t want = n >= 24 ? 24 : 12;
  if (std::fread(h, 1, want, f) != want) return 0;
  if (h[0] == 1) return want == 24 ? static_cast<int>(Be32(h + 20)) : 0;
  return static_cast<int>(Be32(h + 12));
}

}  // namespace

std::string AvlUserDataKey(uint32_t code) {
  std::string key;
  for (int i = 0; i < 4; ++i) {
    const unsigned c = code >> (24 - 8 * i) & 0xff;
    if (i == 0 && c == 0xa9)
      key += '@';
    else if (c >= 0x20 && c < 0x7f && !(i == 0 && c == '@'))
      key += static_cast<char>(c);
    else
      key += "[" + std::to_string(c) + "]";
  }
  return key;
}

bool AvlCodeNamesBox(uint32_t code) {
  // The boxes FFmpeg's MOV demuxer reads wherever it meets them, and the
  // padding boxes.
  static const char kBoxes[][5] = {
      "ACLR", "APRG", "AALP", "ARES", "avss", "av1C", "chpl", "co64", "colr", "ctts", "dinf",
      "DpxE", "dref", "edts", "elst", "enda", "fiel", "adrm", "ftyp", "glbl", "hdlr", "ilst",
      "jp2h", "mdat", "mdhd", "mdia", "meta", "minf", "moof", "moov", "mvex", "mvhd", "SMI ",
      "alac", "avcC", "pasp", "sidx", "stbl", "stco", "stps", "strf", "stsc", "stsd", "stss",
      "stsz", "stts", "stz2", "sdtp", "tkhd", "tfdt", "tfhd", "trak", "traf", "tref", "tmcd",
      "chap", "trex", "trun", "udta", "wave", "esds", "dac3", "dec3", "ddts", "wide", "wfex",
      "cmov", "chan", "dvc1", "sgpd", "sbgp", "hvcC", "uuid", "Cin\x8e", "free", "----", "sinf",
      "frma", "senc", "saiz", "saio", "pssh", "schm", "schi", "tenc", "dfLa", "st3d", "sv3d",
      "dOps", "dmlp", "SmDm", "CoLL", "vpcC", "mdcv", "clli", "dvcC", "dvvC", "dvwC", "kind",
      "SA3D", "SAND", "iloc", "pcmC", "pitm", "skip", "junk"};
  static const std::vector<uint32_t> sorted = [] {
    std::vector<uint32_t> v;
    for (const char* b : kBoxes) v.push_back(Be32(reinterpret_cast<const uint8_t*>(b)));
    std::sort(v.begin(), v.end());
    return v;
  }();
  return std::binary_search(sorted.begin(), sorted.end(), code);
}

bool AvlUserDataCode(const AvlMetadataItem& item, uint32_t* code, std::string* why) {
  std::string bytes = item.key;
  if (bytes.size() == 5 && bytes.compare(0, 2, "\xC2\xA9") == 0) bytes = "\xA9" + bytes.substr(2);
  else if (bytes.size() == 4 && bytes[0] == '@') bytes[0] = '\xA9';
  if (bytes.size() != 4) return Refuse(why, "");
  *code = Be32(reinterpret_cast<const uint8_t*>(bytes.data()));
  const std::string readBack = AvlUserDataKey(*code);
  if (readBack != item.key) return Refuse(why, "it would read back as \"" + readBack + "\"");
  if (AvlCodeNamesBox(*code)) return Refuse(why, "it names a box of the movie file");
  if (IsText(*code) && item.value.size() > kMaxTextBytes)
    return Refuse(why, "its text is longer than 65535 bytes");
  if (item.value.size() + 12 > kAvlMaxUserDataBytes) return Refuse(why, "its value is too long");
  return true;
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
  if (!found || moov.End() != end) return Fail(error, path, "the movie box is not the last box");
  if (moov.header != 8 || moov.size + added.size() + 8 > kMaxBox)
    return Fail(error, path, "the movie box would be too large");
  std::string body(moov.size - 8, '\0');
  if (std::fseek(f, static_cast<long>(moov.BodyStart()), SEEK_SET) != 0 ||
      std::fread(&body[0], 1, body.size(), f) != body.size())
    return Fail(error, path, "cannot read the movie box");
  // The items go at the end of the first track's user data: the track of
  // the writer's one video input.
  std::string rebuilt;
  bool placed = false;
  for (size_t at = 0; at < body.size();) {
    Box box;
    if (!BoxInMemory(body, at, &box)) return Fail(error, path, "the movie box's boxes do not read");
    if (box.type == kTrak && !placed) {
      std::string trak;
      if (!WithUserData(body.substr(at + 8, box.size - 8), added, &trak))
        return Fail(error, path, "the track's boxes do not read");
      PutBe32(&rebuilt, static_cast<uint32_t>(8 + trak.size()));
      PutBe32(&rebuilt, kTrak);
      rebuilt += trak;
      placed = true;
    } else {
      rebuilt.append(body, at, box.size);
    }
    at += box.size;
  }
  if (!placed) return Fail(error, path, "the movie has no track");
  std::string box;
  PutBe32(&box, static_cast<uint32_t>(8 + rebuilt.size()));
  PutBe32(&box, kMoov);
  box += rebuilt;
  if (std::fseek(f, static_cast<long>(moov.start), SEEK_SET) != 0 ||
      std::fwrite(box.data(), 1, box.size(), f) != box.size() || std::fflush(f) != 0)
    return Fail(error, path, "cannot write the movie box");
  return true;
}

bool AvlReadUserData(const std::string& path, AvlFileUserData* out, size_t* itemsSeen) {
  size_t seen = 0;
  if (!itemsSeen) itemsSeen = &seen;
  *itemsSeen = 0;
  // Only a regular file, opened without waiting (a FIFO would hold the open).
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st;
  if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    close(fd);
    return false;
  }
  FILE* f = fd >= 0 ? fdopen(fd, "rb") : nullptr;
  if (!f) {
    if (fd >= 0) close(fd);
    return false;
  }
  struct Closer {
    FILE* f;
    ~Closer() { std::fclose(f); }
  } closer{f};
  if (std::fseek(f, 0, SEEK_END) != 0) return false;
  const long length = std::ftell(f);
  if (length < 0) return false;
  const uint64_t end = static_cast<uint64_t>(length);
  // The first movie box, as the demuxer takes it.
  Box moov;
  bool found = false;
  for (uint64_t at = 0; at < end && !found; at += moov.size) {
    if (!ReadBoxHeader(f, at, end, &moov)) return false;
    found = moov.type == kMoov;
  }
  if (!found) return false;
  ItemList movie(&out->movie);
  for (uint64_t at = moov.BodyStart(); at < moov.End();) {
    Box box;
    if (!ReadBoxHeader(f, at, moov.End(), &box)) break;
    at = box.End();
    if (box.type == kUdta && !ReadItems(f, box, &movie, itemsSeen, &out->unread)) return false;
    if (box.type == kMeta && !ReadMetaBox(f, box, &movie, itemsSeen, &out->unread)) return false;
    if (box.type != kTrak) continue;
    int id = 0;
    std::vector<AvlMetadataItem> items;
    ItemList list(&items);
    for (uint64_t in = box.BodyStart(); in < box.End();) {
      Box part;
      if (!ReadBoxHeader(f, in, box.End(), &part)) break;
      in = part.End();
      if (part.type == kTkhd) id = TrackId(f, part);
      if (part.type == kUdta && !ReadItems(f, part, &list, itemsSeen, &out->unread)) return false;
      if (part.type == kMeta && !ReadMetaBox(f, part, &list, itemsSeen, &out->unread)) return false;
    }
    if (!items.empty()) out->tracks.emplace_back(id, std::move(items));
  }
  return true;
}
