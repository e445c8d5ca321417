#include "image/avlayer/avludta.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include <zlib.h>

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

// A file read by position, so that no read moves another's place; the
// bytes of a box already read (`held`, from `heldAt`) are served from
// memory, so a walk of its boxes costs no read per box.
struct Source {
  const AvlReadAt* read = nullptr;
  uint64_t size = 0;
  const std::string* held = nullptr;
  uint64_t heldAt = 0;
  bool Read(uint64_t at, void* out, size_t n) const {
    if (held && at >= heldAt && at - heldAt <= held->size() && n <= held->size() - (at - heldAt)) {
      if (n) std::memcpy(out, held->data() + (at - heldAt), n);
      return true;
    }
    char* p = static_cast<char*>(out);
    while (n) {
      const int64_t got = (*read)(at, p, n);
      if (got <= 0 || static_cast<uint64_t>(got) > n) return false;
      p += got, n -= static_cast<size_t>(got), at += static_cast<uint64_t>(got);
    }
    return true;
  }
};

AvlReadAt ReadAtOf(int fd) {
  return [fd](uint64_t at, void* to, size_t n) -> int64_t {
    for (;;) {
      const ssize_t got = pread(fd, to, n, static_cast<off_t>(at));
      if (got >= 0 || errno != EINTR) return got;
    }
  };
}

// The box at `at` of a span ending at `end`; false when its size does not
// fit the span. A size of 0 runs to the span's end, a size of 1 is given
// in 64 bits after the type.
bool ReadBoxHeader(const Source& f, uint64_t at, uint64_t end, Box* box) {
  uint8_t h[16];
  if (at > end || end - at < 8 || !f.Read(at, h, 8)) return false;
  box->start = at;
  box->type = Be32(h + 4);
  box->size = Be32(h);
  box->header = 8;
  if (box->size == 1) {
    if (end - at < 16 || !f.Read(at + 8, h + 8, 8)) return false;
    box->size = (uint64_t(Be32(h + 8)) << 32) | Be32(h + 12);
    box->header = 16;
  } else if (box->size == 0) {
    box->size = end - at;
  }
  return box->size >= box->header && box->size <= end - at;
}

// The same over bytes in memory, for a span ending at `end` (the bytes'
// end by default).
bool BoxInMemory(const std::string& bytes, size_t at, Box* box, size_t end = std::string::npos) {
  end = std::min(end, bytes.size());
  if (at > end || end - at < 8) return false;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data()) + at;
  box->start = at;
  box->type = Be32(p + 4);
  box->size = Be32(p);
  box->header = 8;
  if (box->size == 1) {
    if (end - at < 16) return false;
    box->size = (uint64_t(Be32(p + 8)) << 32) | Be32(p + 12);
    box->header = 16;
  } else if (box->size == 0) {
    box->size = end - at;
  }
  return box->size >= box->header && box->size <= end - at;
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
      PutBe32(rebuilt, static_cast<uint32_t>(box.size - box.header + 8 + added.size()));
      PutBe32(rebuilt, kUdta);
      rebuilt->append(body, box.BodyStart(), box.size - box.header);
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
  // The place of the item under `key`, made (without a value) when new.
  size_t Slot(std::string key, AvlKeySpace space) {
    auto [it, fresh] = index.emplace(std::move(key), items->size());
    if (fresh) items->push_back({it->first, std::string(), space});
    return it->second;
  }
  void SetAt(size_t slot, std::string value) { (*items)[slot].value = std::move(value); }
  void Set(std::string key, std::string value, AvlKeySpace space = AvlKeySpace::kQuickTimeUserData) {
    SetAt(Slot(std::move(key), space), std::move(value));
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
bool ReadBody(const Source& f, const Box& box, std::string* body) {
  const uint64_t n = std::min<uint64_t>(box.size - box.header, kAvlMaxUserDataBytes);
  body->assign(n, '\0');
  return !n || f.Read(box.BodyStart(), &(*body)[0], n);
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

uint32_t Be32At(const std::string& bytes, size_t at) { return Be32(reinterpret_cast<const uint8_t*>(bytes.data()) + at); }

// A keys box (version and flags, the count, then each key's size, its
// namespace and its bytes): the count it claims, which the demuxer
// allocates and reads by, and the places of the keys that are there.
struct Keys {
  uint32_t claimed = 0;
  std::vector<std::pair<size_t, size_t>> at;  // each key's bytes in the body
};
Keys ReadKeys(const std::string& body, const Box& box) {
  Keys keys;
  const size_t in = box.start + box.header, end = box.End();
  if (end - in < 8) return keys;
  keys.claimed = Be32At(body, in + 4);
  for (size_t at = in + 8; keys.at.size() < keys.claimed && end - at >= 8;) {
    const uint32_t n = Be32At(body, at);
    if (n < 8 || n > end - at) break;
    keys.at.push_back({at + 8, n - 8});
    at += n;
  }
  return keys;
}

// The items of a keyed item list from `from` to `to` in `body`: each item's
// type is its key's number (1 for the first), its first box its value (a
// "data" box: the type, 1 or 4 for UTF-8, the locale, then the text), as the
// demuxer reads them. Each key is read once, however many items name it.
void ReadKeyedItems(const std::string& body, const Keys& keys, size_t from, size_t to, ItemList* list,
                    size_t* seen) {
  std::vector<size_t> slots(keys.at.size(), SIZE_MAX);
  EachBox(body, from, to, [&](const Box& item) {
    ++*seen;
    const uint32_t index = item.type;
    if (index < 1 || index > keys.at.size()) return;
    Box data;
    if (!BoxInMemory(body, item.start + item.header, &data, item.End()) || data.type != kData ||
        data.header != 8 || data.size < 16)
      return;
    const uint32_t type = Be32At(body, data.start + 8);
    if (type != 1 && type != 4) return;
    size_t& slot = slots[index - 1];
    if (slot == SIZE_MAX) {
      const auto [at, n] = keys.at[index - 1];
      slot = list->Slot(body.substr(at, n), AvlKeySpace::kQuickTimeMetadata);
    }
    list->SetAt(slot, ItemValue(0, body.data() + data.start + 16, data.size - 16));
  });
}

// The items of a user-data box's body (read up to the bound); the boxes
// among them are the walk's (MovieWalk).
void ReadItems(const std::string& body, ItemList* list, size_t* seen) {
  // A list ends at a short or oversized item, or at a size of 0 (as
  // QuickTime ends it).
  bool ended = false;
  EachBox(body, 0, body.size(), [&](const Box& item) {
    ended = ended || Be32At(body, item.start) == 0;
    if (ended) return;
    ++*seen;
    if (!AvlCodeNamesBox(item.type))
      list->Set(AvlUserDataKey(item.type),
                ItemValue(item.type, body.data() + item.start + item.header, item.size - item.header));
  });
}

// The track ID of a track header box (version 0 or 1); 0 when it is short.
int TrackId(const Source& f, const Box& tkhd) {
  uint8_t h[24];
  const uint64_t n = tkhd.size - tkhd.header;
  if (n < 12) return 0;
  const size_t want = n >= 24 ? 24 : 12;
  if (!f.Read(tkhd.BodyStart(), h, want)) return 0;
  if (h[0] == 1) return want == 24 ? static_cast<int>(Be32(h + 20)) : 0;
  return static_cast<int>(Be32(h + 12));
}

constexpr uint32_t kStsd = AvlFourCC("stsd");
constexpr uint32_t kCmov = AvlFourCC("cmov");

// The boxes whose boxes the demuxer reads as boxes of its own (the metadata
// box from its handler on, and the track and movie boxes, are the walk's).
bool HoldsBoxes(uint32_t type) {
  static const uint32_t kHolders[] = {
      AvlFourCC("mdia"), AvlFourCC("minf"), AvlFourCC("stbl"), AvlFourCC("dinf"), AvlFourCC("edts"),
      AvlFourCC("mvex"), AvlFourCC("moof"), AvlFourCC("traf"), AvlFourCC("tref"), AvlFourCC("sinf"),
      AvlFourCC("schi"), AvlFourCC("wave"), kIlst,             kUdta};
  return std::find(std::begin(kHolders), std::end(kHolders), type) != std::end(kHolders);
}

// The file's boxes as the demuxer walks them, so that the metadata keys of
// every box it would read them from are counted: the top level (a metadata
// box may stand before the movie box), the first movie box, every track,
// and the boxes within each that the demuxer reads as boxes. The demuxer
// takes metadata keys once any handler box outside a track has said
// "mdta", in that box or an earlier one, whatever handlers follow; so the
// keys of a metadata box are counted whatever its handlers say, and read
// here (its items are the movie's, or its track's) when the demuxer would
// have taken them.
class MovieWalk {
 public:
  MovieWalk(Source f, AvlFileUserData* out, size_t* seen)
      : file(f), out(out), seen(seen), movie(&out->movie) {}
  // True when the file holds a movie box; false too when a read failed.
  bool Run() {
    Children(0, file.size, 0, {&movie, false, nullptr}, 0);
    return moovSeen && !failed;
  }

 private:
  struct Owner {
    ItemList* list;
    bool inTrack;
    int* trackId;
  };
  // The demuxer stops at 10 levels.
  static constexpr int kMaxDepth = 16;

  void Children(uint64_t from, uint64_t to, uint32_t parent, const Owner& owner, int depth) {
    if (depth > kMaxDepth) return;
    for (uint64_t at = from; at < to && !failed;) {
      Box box;
      if (!ReadBoxHeader(file, at, to, &box)) return;
      at = box.End();
      Visit(box, parent, owner, depth);
    }
  }

  void Visit(const Box& box, uint32_t parent, const Owner& owner, int depth) {
    switch (box.type) {
      case kMoov:
        if (moovSeen) return;  // the demuxer takes the first
        moovSeen = true;
        return Children(box.BodyStart(), box.End(), kMoov, owner, depth + 1);
      case kTrak:
        return Track(box, depth);
      case kTkhd:
        if (parent == kTrak && owner.trackId) *owner.trackId = TrackId(file, box);
        return;
      case kHdlr: {
        uint8_t h[12];
        if (!owner.inTrack && box.size - box.header >= 12 && file.Read(box.BodyStart(), h, 12) &&
            Be32(h + 8) == kMdta)
          mdta = true;
        return;
      }
      case kMeta:
        return Meta(box, owner, depth);
      case kStsd:
        return SampleDescriptions(box);
      case kCmov:
        return CompressedMovie(box);
      default:
        break;
    }
    if (box.type == kUdta && (parent == kMoov || parent == kTrak))
      return UserData(box, owner, depth);
    // An item list outside a metadata box: once the demuxer takes keys its
    // items name the keys it read, each a scan of those; more items than
    // kAvlMaxDemuxedKeys and it is hidden (a metadata box's are Meta's).
    if (box.type == kIlst && parent != kMeta && mdta && ManyItems(box)) return Hide(box);
    if (HoldsBoxes(box.type)) Children(box.BodyStart(), box.End(), box.type, owner, depth + 1);
  }

  void Track(const Box& box, int depth) {
    int id = 0;
    std::vector<AvlMetadataItem> items;
    ItemList list(&items);
    Children(box.BodyStart(), box.End(), kTrak, {&list, true, &id}, depth + 1);
    if (!items.empty()) out->tracks.emplace_back(id, std::move(items));
  }

  // A user-data box of the movie or a track: its items, then the boxes
  // among them walked in the bytes already read (one read for the box,
  // however many items it holds).
  void UserData(const Box& box, const Owner& owner, int depth) {
    std::string body;
    if (!ReadBody(file, box, &body)) {
      failed = true;
      return;
    }
    ReadItems(body, owner.list, seen);
    const Source outer = file;
    file.held = &body;
    file.heldAt = box.BodyStart();
    Children(box.BodyStart(), box.End(), kUdta, owner, depth + 1);
    file = outer;
  }

  void Hide(const Box& box) { out->unread.push_back(box.start + 4); }

  // Whether the box holds more than kAvlMaxDemuxedKeys boxes.
  bool ManyItems(const Box& box) const {
    size_t n = 0;
    for (uint64_t at = box.BodyStart(); at < box.End() && n <= kAvlMaxDemuxedKeys; ++n) {
      Box item;
      if (!ReadBoxHeader(file, at, box.End(), &item)) break;
      at = item.End();
    }
    return n > kAvlMaxDemuxedKeys;
  }

  // The body of a box the walk reads whole; false when it is larger than
  // the bound (it is then hidden whole: no writer makes one, and what it
  // holds could lie anywhere in it) or does not read.
  bool Whole(const Box& box, std::string* body) {
    if (box.size - box.header > kAvlMaxUserDataBytes) {
      Hide(box);
      return false;
    }
    if (ReadBody(file, box, body)) return true;
    failed = true;
    return false;
  }

  // A metadata box, read by the demuxer from its first handler box on
  // (found 4 bytes at a time: QuickTime's box has no version and flags, the
  // ISO one has). It is hidden from the demuxer when one of its keys boxes
  // claims more than kAvlMaxDemuxedKeys keys, or when the demuxer would
  // take keys and its item lists hold more items than that; one larger
  // than the bound is hidden unread (Whole).
  void Meta(const Box& box, const Owner& owner, int depth) {
    std::string body;
    if (!Whole(box, &body)) return;
    size_t from = std::string::npos;
    for (size_t k = 4; k + 4 <= body.size() && from == std::string::npos; k += 4)
      if (Be32At(body, k) == kHdlr) from = k - 4;
    if (from == std::string::npos) return;
    bool saysMdta = false;    // a handler here says "mdta"
    uint32_t mostKeys = 0;    // the most any keys box here claims
    size_t items = 0;         // the items of its item lists
    bool keyed = false;       // a keys box met while the demuxer takes keys
    Keys keys;                // the first of those
    std::vector<Box> lists, others;
    EachBox(body, from, body.size(), [&](const Box& child) {
      if (child.type == kHdlr) {
        if (!owner.inTrack && child.size - child.header >= 12 && Be32At(body, child.start + child.header + 8) == kMdta)
          saysMdta = true;
      } else if (child.type == kKeys) {
        Keys read = ReadKeys(body, child);
        mostKeys = std::max(mostKeys, read.claimed);
        if (!keyed && (mdta || saysMdta)) keyed = true, keys = std::move(read);
      } else {
        if (child.type == kIlst) {
          lists.push_back(child);
          EachBox(body, child.start + child.header, child.End(), [&](const Box&) { ++items; });
        }
        others.push_back(child);
      }
    });
    const bool takesKeys = mdta || saysMdta;
    if (mostKeys <= kAvlMaxDemuxedKeys && !(takesKeys && items > kAvlMaxDemuxedKeys)) {
      // The demuxer's: what it holds is walked as it will read it.
      mdta = takesKeys;
      for (Box child : others) {
        child.start += box.BodyStart();
        Visit(child, kMeta, owner, depth + 1);
      }
      return;
    }
    Hide(box);
    if (!keyed) return;
    for (const Box& list : lists) ReadKeyedItems(body, keys, list.start + list.header, list.End(), owner.list, seen);
  }

  // The sample descriptions hold boxes after a header whose length depends
  // on the track's kind, and the demuxer reads them as boxes: any keys box
  // there that claims more keys than kAvlMaxDemuxedKeys is hidden.
  void SampleDescriptions(const Box& box) {
    std::string body;
    if (!Whole(box, &body)) return;
    for (size_t at : ManyKeysAt(body)) out->unread.push_back(box.BodyStart() + at);
  }

  // A compressed movie box (a "dcom" box naming zlib, then a "cmvd" box of
  // the movie box's size and the compressed bytes), which the demuxer
  // inflates and reads where no hiding reaches: it is hidden whole when its
  // movie box holds a keys box claiming more than kAvlMaxDemuxedKeys keys or
  // another compressed one, or would pass the bound (the demuxer allocates
  // the size it claims).
  void CompressedMovie(const Box& box) {
    std::string body;
    if (!Whole(box, &body)) return;
    if (body.size() < 24 || body.compare(4, 8, "dcomzlib") != 0 || body.compare(16, 4, "cmvd") != 0) return;
    const uint32_t claimed = Be32At(body, 20);
    if (claimed > kAvlMaxUserDataBytes) return Hide(box);
    std::string movie(claimed, '\0');
    uLongf length = claimed;
    if (uncompress(reinterpret_cast<Bytef*>(&movie[0]), &length, reinterpret_cast<const Bytef*>(body.data() + 24),
                   static_cast<uLong>(body.size() - 24)) != Z_OK)
      return;  // the demuxer refuses it too
    movie.resize(length);
    if (!ManyKeysAt(movie).empty() || movie.find("cmov") != std::string::npos) Hide(box);
  }

  // The places of the type fields of the keys boxes among `bytes` that
  // claim more keys than kAvlMaxDemuxedKeys: each "keys" whose size (0 to
  // the end, 1 for 64 bits after the type) fits the bytes, its count after
  // its version and flags.
  static std::vector<size_t> ManyKeysAt(const std::string& bytes) {
    std::vector<size_t> found;
    for (size_t at = bytes.find("keys", 4); at != std::string::npos; at = bytes.find("keys", at + 1)) {
      const uint32_t size = Be32At(bytes, at - 4);
      const bool wide = size == 1;
      const size_t count = at + (wide ? 16 : 8);
      const bool fits = wide || size == 0 || (size >= 16 && size <= bytes.size() - (at - 4));
      if (fits && count + 4 <= bytes.size() && Be32At(bytes, count) > kAvlMaxDemuxedKeys) found.push_back(at);
    }
    return found;
  }

  Source file;
  AvlFileUserData* out;
  size_t* seen;
  ItemList movie;
  bool moovSeen = false, mdta = false, failed = false;
};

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
  static const auto& sorted = *new std::vector<uint32_t>([] {
    std::vector<uint32_t> v;
    for (const char* b : kBoxes) v.push_back(Be32(reinterpret_cast<const uint8_t*>(b)));
    std::sort(v.begin(), v.end());
    return v;
  }());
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
  FILE* f = std::fopen(path.c_str(), "r+be");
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
  const AvlReadAt read = ReadAtOf(fileno(f));
  Source source;
  source.read = &read;
  source.size = end;
  for (uint64_t at = 0; at < end;) {
    Box box;
    if (!ReadBoxHeader(source, at, end, &box)) return Fail(error, path, "the movie's boxes do not read");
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
      if (!WithUserData(body.substr(box.BodyStart(), box.size - box.header), added, &trak))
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

bool AvlReadUserData(const AvlReadAt& read, uint64_t size, AvlFileUserData* out,
                     size_t* itemsSeen) {
  size_t seen = 0;
  if (!itemsSeen) itemsSeen = &seen;
  *itemsSeen = 0;
  Source file;
  file.read = &read;
  file.size = size;
  return MovieWalk(file, out, itemsSeen).Run();
}

bool AvlReadUserData(int fd, AvlFileUserData* out, size_t* itemsSeen) {
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return AvlReadUserData(ReadAtOf(fd), static_cast<uint64_t>(st.st_size), out, itemsSeen);
}

bool AvlReadUserData(const std::string& path, AvlFileUserData* out, size_t* itemsSeen) {
  // Opened without waiting (a FIFO would hold the open).
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  const bool ok = AvlReadUserData(fd, out, itemsSeen);
  close(fd);
  return ok;
}
