// The scene file: the node encoding, big-endian conversion, record widening,
// the blocked writer with its failure texts, and the text dump.
//
// The reader never trusts a size: buffers grow only as the bytes arrive, so
// a file claiming gigabytes costs no more memory than the bytes it holds.
#include "scene/scenefile.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "core/alloc.h"
#include "prefs/wfprefs.h"
#include "scene/nodetab.h"
#include "scene/scene.h"

namespace {
constexpr int kPrefCompress = 19;  // "Compress .qmf files"

// A file claiming empty records that widen may not conjure more than this.
constexpr int64_t kMaxConjuredBytes = 64 << 20;

Str gIoError;
Str gReadError;
std::atomic<int64_t> gBytesWritten{0};
std::atomic<int64_t> gFailAt{0};
std::atomic<int64_t> gWriteCalls{0};

gzFile Gz(void* p) { return static_cast<gzFile>(p); }

// --- record layouts: the byte-order widths of each type's fields ---------

struct Run {
  uint16_t count;
  uint8_t width;  // 8, 4 or 2: swapped words; 0: `count` bytes left alone
};

struct RecordLayout {
  int32_t size;     // -1: any size
  bool checked;     // the size is checked (when false, only assumed)
  bool swapChecked; // checked when a big-endian file is converted
  bool wordArray;   // every whole 4-byte word
  Run runs[3];
};

const RecordLayout* LayoutOf(int type) {
  static const RecordLayout kPlain = {-1, false, false, false, {}};
  static const RecordLayout kLayouts[DT_LAST + 1] = {
      /* 0 DT_NUL */ kPlain,
      /* 1 DT_NOD */ kPlain,
      /* 2 DT_LIS */ kPlain,
      /* 3 DT_INT */ {4, false, false, false, {{1, 4}}},
      /* 4 DT_DBL */ {8, false, false, false, {{1, 8}}},
      /* 5 DT_STR */ kPlain,
      /* 6 DT_VECTOR */ {24, true, true, false, {{3, 8}}},
      /* 7 DT_TRANSFORM */ {96, true, true, false, {{12, 8}}},
      /* 8 DT_TRACKERKEY */ {12, true, true, false, {{3, 4}}},
      /* 9 DT_TRACKERHIST */ {16, true, true, false, {{4, 4}}},
      /* 10 DT_OLDTRANSFORMKEY */ {104, true, true, false, {{12, 8}, {2, 4}}},
      /* 11 DT_FOVKEY */ {16, true, true, false, {{1, 8}, {2, 4}}},
      /* 12 DT_FACE */ {16, true, true, false, {{4, 4}}},
      /* 13 DT_POINT */ {16, true, true, false, {{2, 8}}},
      /* 14 */ kPlain,
      /* 15 DT_BLIP */ {32, true, true, false, {{1, 8}, {4, 4}, {4, 2}}},
      /* 16 DT_COARSECOEF */ {168, true, true, false, {{1, 4}, {4, 0}, {20, 8}}},
      /* 17 DT_ROTOKEY */ {12, true, true, false, {{3, 4}}},
      /* 18 DT_ENABLE */ {4, true, false, false, {{1, 4}}},
      /* 19 DT_INDIVIDKEY */ {16, true, true, false, {{4, 4}}},
      /* 20 DT_PRELEVELKEY */ {32, true, true, false, {{1, 4}, {4, 0}, {3, 8}}},
      /* 21 DT_PREROIKEY */ {40, true, true, false, {{1, 4}, {4, 0}, {4, 8}}},
      /* 22 DT_CHAR */ {1, false, false, false, {}},
      /* 23 DT_AREALMAP */ {1572, true, true, false, {{109, 4}, {1136, 0}}},
      /* 24 DT_GENKEY */ {32, true, true, false, {{3, 8}, {2, 4}}},
      /* 25 DT_KEYSEL */ {-1, false, false, true, {}},
      /* 26 DT_INTARRAY */ {-1, false, false, true, {}},
      /* 27 DT_TEXTURE */ kPlain,
      /* 28 DT_TEXALPHA */ {-1, false, false, true, {}},
      /* 29 DT_VTXTRKLINK */ {12, false, false, false, {{3, 4}}},
      /* 30 DT_STROKEHDR */ {64, false, false, false, {{16, 4}}},
      /* 31 DT_TRIPLELINK */ {32, false, false, false, {{8, 4}}},
      /* 32 DT_LONG */ {8, false, false, false, {{1, 8}}},
      /* 33 DT_FVECTOR */ {12, true, true, false, {{3, 4}}},
      /* 34 DT_FLOAT */ {4, false, true, false, {{1, 4}}},
      /* 35 DT_HEXKEY */ {56, false, true, false, {{6, 8}, {2, 4}}},
  };
  return type >= 0 && type <= DT_LAST ? &kLayouts[type] : &kPlain;
}

// The layouts add up to their record sizes.
constexpr int32_t RunBytes(std::initializer_list<Run> runs) {
  int32_t n = 0;
  for (const Run& r : runs) n += r.count * (r.width ? r.width : 1);
  return n;
}
static_assert(RunBytes({{1, 8}, {4, 4}, {4, 2}}) == sizeof(Blip));
static_assert(RunBytes({{1, 4}, {4, 0}, {20, 8}}) == sizeof(CoarseCoef));
static_assert(RunBytes({{109, 4}, {1136, 0}}) == sizeof(ArealMap));
static_assert(RunBytes({{3, 8}, {2, 4}}) == sizeof(GenKey));
static_assert(RunBytes({{6, 8}, {2, 4}}) == sizeof(HexKey));
static_assert(RunBytes({{1, 4}, {4, 0}, {4, 8}}) == sizeof(PreROIKey));
static_assert(RunBytes({{12, 8}, {2, 4}}) == sizeof(OldTransformKey));

void SwapWord(uint8_t* p, int width) {
  for (int i = 0; i < width / 2; i++) {
    uint8_t t = p[i];
    p[i] = p[width - 1 - i];
    p[width - 1 - i] = t;
  }
}

int32_t Swap32(int32_t v) {
  SwapWord(reinterpret_cast<uint8_t*>(&v), 4);
  return v;
}

// Widens `src` (size bytes of `type`) into `dst` (UpgradedSize bytes).
void UpgradeInto(int type, const uint8_t* src, int32_t size, uint8_t* dst, int32_t newSize) {
  if (newSize == size) {
    if (size) std::memcpy(dst, src, static_cast<size_t>(size));
    return;
  }
  std::memset(dst, 0, static_cast<size_t>(newSize));
  if (type == DT_COARSECOEF) {
    if (size != 164) return;  // any other old size becomes zeros
    std::memcpy(dst, src, 4);
    std::memcpy(dst + 8, src + 4, 160);
    return;
  }
  std::memcpy(dst, src, static_cast<size_t>(size));  // old keys: 4 zero bytes appended
}

// realloc without the out-of-memory handler: a file's claim is no reason to
// drop the user's undo history. Null on failure.
uint8_t* TryGrow(uint8_t* p, int64_t bytes) {
  if (bytes <= 0) return p;
  if (static_cast<uint64_t>(bytes) >= kMaxAllocation) return nullptr;
  return static_cast<uint8_t*>(std::realloc(p, static_cast<size_t>(bytes)));
}

// Reads `total` bytes into a malloc'd buffer that grows as the data arrives.
// Null (and false) on failure; the buffer is null for total 0.
bool ReadGrowing(SceneIn* in, int64_t total, uint8_t** out) {
  *out = nullptr;
  uint8_t* buf = nullptr;
  int64_t have = 0, cap = 0;
  while (have < total) {
    int64_t piece = total - have < kScenePiece ? total - have : kScenePiece;
    if (have + piece > cap) {
      int64_t want = cap * 2 > have + piece ? cap * 2 : have + piece;
      if (want > total) want = total;
      uint8_t* grown = TryGrow(buf, want);
      if (!grown) {
        std::free(buf);
        Str why;
        why.Printf("no memory for a value of %" PRId64 " bytes", total);
        return in->Fail(SceneReadError::kCorrupt, why.Text());
      }
      buf = grown;
      cap = want;
    }
    if (!in->ReadBytes(buf + have, piece)) {
      std::free(buf);
      return false;
    }
    have += piece;
  }
  *out = buf;
  return true;
}

bool CheckRecord(SceneIn* in, int type, int32_t size, int32_t* newSize) {
  *newSize = UpgradedSize(type, size);
  if (*newSize >= 0) return true;
  Str why;
  why.Printf("a record of type %d has %d bytes", type, size);
  return in->Fail(SceneReadError::kCorrupt, why.Text());
}

bool CheckSwap(SceneIn* in, int type, uint8_t* rec, int32_t size) {
  if (SwapRecord(type, rec, size)) return true;
  Str why;
  why.Printf("a record of type %d has %d bytes", type, size);
  return in->Fail(SceneReadError::kCorrupt, why.Text());
}

// A new child for a tag; null with the reason in `in`.
NodeHdr* NodeForTag(SceneIn* in, int32_t tag) {
  if (tag == DT_NOD) return new NodeTab;
  if (tag == DT_LIS) return new ListHdr;
  if (tag == kTagNulDatum) return new Datum(DT_NUL, nullptr, 0);
  if (tag > DT_LIS) return new Datum(tag, nullptr, 0);
  Str why;
  why.Printf("a slot has the tag %d", tag);
  in->Fail(SceneReadError::kCorrupt, why.Text());
  return nullptr;
}
}  // namespace

// ------------------------------------------------------------ records

int32_t RecordSize(int type) { return LayoutOf(type)->size; }

int32_t UpgradedSize(int type, int32_t size) {
  if (size < 0) return -1;
  switch (type) {
    case DT_OLDTRANSFORMKEY:
      return size == 104 || size == 100 ? 104 : -1;
    case DT_FOVKEY:
      return size == 16 || size == 12 ? 16 : -1;
    case DT_COARSECOEF:
      return 168;
    default:
      break;
  }
  const RecordLayout* l = LayoutOf(type);
  if (l->checked && size != l->size) return -1;
  return size;
}

bool UpgradeRecord(int type, uint8_t** record, int32_t* size) {
  int32_t newSize = UpgradedSize(type, *size);
  if (newSize < 0) return false;
  if (newSize == *size) return true;
  auto* fresh = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(newSize)));
  if (!fresh) return false;
  UpgradeInto(type, *record, *size, fresh, newSize);
  std::free(*record);
  *record = fresh;
  *size = newSize;
  return true;
}

bool SwapRecord(int type, uint8_t* record, int32_t size) {
  const RecordLayout* l = LayoutOf(type);
  if (l->wordArray) {
    for (int32_t i = 0; i + 4 <= size; i += 4) SwapWord(record + i, 4);
    return true;
  }
  if (l->swapChecked && size != l->size) return false;
  // Types whose size is only assumed: the words that fit are swapped.
  int32_t at = 0;
  for (const Run& r : l->runs) {
    if (r.count == 0) break;
    int width = r.width ? r.width : 1;
    for (int i = 0; i < r.count; i++) {
      if (at + width > size) return true;
      if (r.width) SwapWord(record + at, r.width);
      at += width;
    }
  }
  return true;
}

// ------------------------------------------------------------ the stream

bool SceneIn::Fail(SceneReadError why, const char* text) {
  if (error == SceneReadError::kNone) {
    error = why;
    detail.Set(text);
  }
  return false;
}

bool SceneIn::ReadBytes(void* dst, int64_t n) {
  auto* p = static_cast<uint8_t*>(dst);
  while (n > 0) {
    unsigned piece = static_cast<unsigned>(n < kScenePiece ? n : kScenePiece);
    int got = gzread(Gz(gz), p, piece);
    if (got > 0) consumed += got;
    if (got != static_cast<int>(piece)) {
      int err = Z_OK;
      const char* text = gzerror(Gz(gz), &err);
      Str why;
      if (err != Z_OK && err != Z_BUF_ERROR)
        why.Printf("the compressed data is damaged (%s) after %" PRId64 " bytes", text, consumed);
      else
        why.Printf("the file ends after %" PRId64 " bytes", consumed);
      return Fail(SceneReadError::kTruncated, why.Text());
    }
    p += piece;
    n -= piece;
  }
  return true;
}

bool SceneIn::ReadInt(int32_t* v) {
  if (!ReadBytes(v, 4)) return false;
  if (swapped) *v = Swap32(*v);
  return true;
}

bool SceneOut::WriteBytes(const void* src, int64_t n) {
  const auto* p = static_cast<const uint8_t*>(src);
  while (n > 0) {
    int64_t piece = n < kScenePiece ? n : kScenePiece;
    int64_t call = ++gWriteCalls;
    int64_t failAt = gFailAt.load();
    int wrote;
    if (failAt > 0 && call >= failAt) {
      errno = ENOSPC;
      wrote = 0;
    } else {
      wrote = gzwrite(Gz(gz), p, static_cast<unsigned>(piece));
    }
    if (wrote != piece) {
      if (gIoError.IsEmpty())
        gIoError.Printf("write failed %d, writing %lld bytes after completing %lld\n", errno,
                        static_cast<long long>(piece), static_cast<long long>(gBytesWritten.load()));
      return false;
    }
    gBytesWritten += piece;
    p += piece;
    n -= piece;
  }
  return true;
}

int64_t SceneBytesWritten() { return gBytesWritten.load(); }

void SetSceneWriteFailAt(int64_t n) { gFailAt = n; }

const char* IoErrorText() { return gIoError.Text(); }

const char* SceneReadErrorText() { return gReadError.Text(); }

// ------------------------------------------------------------ reading nodes

int NodeTab::Read(SceneIn* in) {
  int32_t n;
  return in->ReadInt(&n) && ReadSlots(in, n);
}

int NodeTab::ReadSwapped(SceneIn* in) { return Read(in); }

int NodeTab::ReadSlots(SceneIn* in, int32_t n) {
  if (n < 0) {
    Str why;
    why.Printf("a table has %d slots", n);
    return in->Fail(SceneReadError::kCorrupt, why.Text());
  }
  if (++in->depth > kMaxSceneDepth) {
    Str why;
    why.Printf("tables are nested more than %d deep", kMaxSceneDepth);
    return in->Fail(SceneReadError::kTooDeep, why.Text());
  }
  // The capacity follows the count as the slots arrive, each slot costing
  // the file at least its tag.
  ReserveSlots(n < 65536 ? n : 65536);
  for (int32_t i = 0; i < n; i++) {
    int32_t tag;
    if (!in->ReadInt(&tag)) return 0;
    EnsureSlot(i);
    if (tag == 0) continue;
    NodeHdr* child = NodeForTag(in, tag);
    if (!child) return 0;
    slots[i] = child;
    if (!(in->swapped ? child->ReadSwapped(in) : child->Read(in))) return 0;
  }
  in->depth--;
  return 1;
}

int Datum::Read(SceneIn* in) { return ReadBody(in, false); }
int Datum::ReadSwapped(SceneIn* in) { return ReadBody(in, true); }

int Datum::ReadBody(SceneIn* in, bool swap) {
  int32_t s;
  if (!in->ReadInt(&s)) return 0;
  if (s < 0) {
    Str why;
    why.Printf("a value has %d bytes", s);
    return in->Fail(SceneReadError::kCorrupt, why.Text());
  }
  int32_t newSize;
  if (!CheckRecord(in, type, s, &newSize)) return 0;
  uint8_t* bytes;
  if (!ReadGrowing(in, s, &bytes)) return 0;
  if (!UpgradeRecord(type, &bytes, &s)) {
    std::free(bytes);
    return in->Fail(SceneReadError::kCorrupt, "no memory to widen a record");
  }
  Adopt(bytes, s);
  if (swap && !CheckSwap(in, type, data, size)) return 0;
  return 1;
}

int ListHdr::Read(SceneIn* in) { return ReadBody(in, false); }
int ListHdr::ReadSwapped(SceneIn* in) { return ReadBody(in, true); }

int ListHdr::ReadBody(SceneIn* in, bool swap) {
  int32_t type, len, cnt;
  if (!in->ReadInt(&type) || !in->ReadInt(&len) || !in->ReadInt(&cnt)) return 0;
  if (len < 0 || cnt < 0) {
    Str why;
    why.Printf("a list has %d elements of %d bytes", cnt, len);
    return in->Fail(SceneReadError::kCorrupt, why.Text());
  }
  // Lists of 16-byte vectors hold points (native files only).
  if (!swap && type == DT_VECTOR && len == 16) type = DT_POINT;
  elemType = type;
  int32_t newLen;
  if (!CheckRecord(in, type, len, &newLen)) return 0;
  const int64_t total = static_cast<int64_t>(cnt) * len;
  const int64_t newTotal = static_cast<int64_t>(cnt) * newLen;
  if (static_cast<uint64_t>(newTotal) >= kMaxAllocation)
    return in->Fail(SceneReadError::kCorrupt, "a list is larger than any scene can hold");

  uint8_t* d;
  if (!ReadGrowing(in, len, &d)) return 0;
  int32_t dlen = len;
  if (!UpgradeRecord(type, &d, &dlen)) {
    std::free(d);
    return in->Fail(SceneReadError::kCorrupt, "no memory to widen a record");
  }
  std::free(def);
  def = d;
  elemLen = newLen;
  if (swap && !CheckSwap(in, type, def, newLen)) return 0;

  if (newLen == len) {
    if (!ReadGrowing(in, total, &elems)) return 0;
    count = capacity = cnt;
    if (swap)
      for (int32_t i = 0; i < cnt; i++)
        if (!CheckSwap(in, type, elems + static_cast<size_t>(i) * newLen, newLen)) return 0;
    return 1;
  }

  // Widened elements, one at a time.
  if (len == 0 && newTotal > kMaxConjuredBytes)
    return in->Fail(SceneReadError::kCorrupt, "a list claims too many empty records");
  uint8_t* old = len ? static_cast<uint8_t*>(std::malloc(static_cast<size_t>(len))) : nullptr;
  if (len && !old) return in->Fail(SceneReadError::kCorrupt, "no memory for a record");
  int64_t cap = 0;
  for (int32_t i = 0; i < cnt; i++) {
    if (len && !in->ReadBytes(old, len)) {
      std::free(old);
      return 0;
    }
    int64_t need = static_cast<int64_t>(i + 1) * newLen;
    if (need > cap) {
      int64_t want = cap * 2 > need ? cap * 2 : need;
      if (want > newTotal) want = newTotal;
      uint8_t* grown = TryGrow(elems, want);
      if (!grown) {
        std::free(old);
        return in->Fail(SceneReadError::kCorrupt, "no memory for a list");
      }
      elems = grown;
      cap = want;
    }
    uint8_t* dst = elems + static_cast<size_t>(i) * newLen;
    UpgradeInto(type, old, len, dst, newLen);
    if (swap && !SwapRecord(type, dst, newLen)) {
      std::free(old);
      return CheckSwap(in, type, dst, newLen);
    }
    count = capacity = i + 1;
  }
  std::free(old);
  count = capacity = cnt;
  return 1;
}

NodeTab* ReadSceneTree(SceneIn* in) {
  int32_t n;
  if (!in->ReadBytes(&n, 4)) return nullptr;
  // The root of a current scene has 16 slots; a big-endian file's count
  // reads as 0x10000000 here.
  if (n >= 0x10000) {
    in->swapped = true;
    n = Swap32(n);
  }
  auto* root = new NodeTab;
  if (!root->ReadSlots(in, n)) {
    delete root;
    return nullptr;
  }
  // Read to the end, so that the gzip trailer and its check sum are read.
  uint8_t extra;
  int got = gzread(Gz(in->gz), &extra, 1);
  int err = Z_OK;
  const char* text = gzerror(Gz(in->gz), &err);
  bool ok = true;
  if (got > 0) {
    ok = in->Fail(SceneReadError::kTrailingData, "the file holds more data after the scene");
  } else if (got < 0 || err != Z_OK) {
    Str why;
    if (err == Z_BUF_ERROR)
      why.Printf("the file ends before its gzip trailer");
    else
      why.Printf("the compressed data is damaged (%s)", text);
    ok = in->Fail(SceneReadError::kTruncated, why.Text());
  }
  if (!ok) {
    delete root;
    return nullptr;
  }
  return root;
}

namespace {
// The file's descriptor when it starts with the gzip magic; -1 otherwise,
// with the reason set.
int OpenGzipFile(const char* path, SceneReadError* why, Str* text) {
  int fd = -1;
  for (int attempt = 0; attempt < 2 && fd < 0; attempt++) {
    fd = open(path, O_RDONLY | O_CLOEXEC);
    // A file being created by someone else may appear a moment later.
    if (fd < 0 && attempt == 0) std::this_thread::sleep_for(std::chrono::milliseconds(750));
  }
  if (fd < 0) {
    *why = SceneReadError::kCannotOpen;
    text->Printf("can't open the file: %s", std::strerror(errno));
    return -1;
  }
  uint8_t magic[2] = {0, 0};
  ssize_t got = pread(fd, magic, 2, 0);
  if (got != 2 || magic[0] != 0x1f || magic[1] != 0x8b) {
    close(fd);
    *why = SceneReadError::kNotGzip;
    text->Set("this is not a Quillmere scene file (no gzip data)");
    return -1;
  }
  return fd;
}
}  // namespace

NodeTab* ReadSceneTreeFile(const char* path, SceneReadError* why, Str* text) {
  *why = SceneReadError::kNone;
  text->Empty();
  int fd = OpenGzipFile(path, why, text);
  if (fd < 0) return nullptr;
  gzFile gz = gzdopen(fd, "rb");
  if (!gz) {
    close(fd);
    *why = SceneReadError::kCannotOpen;
    text->Set("can't read the file");
    return nullptr;
  }
  gzbuffer(gz, 1 << 17);
  SceneIn in(gz);
  NodeTab* root = ReadSceneTree(&in);
  gzclose_r(gz);
  if (!root) {
    *why = in.error;
    text->Assign(in.detail);
  }
  return root;
}

int Scene::ReadFile(const char* path) {
  gReadError.Empty();
  SceneReadError why;
  Str text;
  NodeTab* tree = ReadSceneTreeFile(path, &why, &text);
  if (!tree) {
    gReadError.Printf("%s: %s", path, text.Text());
    return 0;
  }
  root->TakeSlots(tree);
  delete tree;
  // A read tree carries no scratch objects.
  while (root->scratch) {
    NodeScratch* s = root->scratch;
    root->scratch = s->next;
    s->next = nullptr;
    delete s;
  }
  return 1;
}

// ------------------------------------------------------------ writing

int NodeTab::Write(SceneOut* out) {
  if (!out->WriteInt(count)) return 0;
  for (int32_t i = 0; i < count; i++) {
    NodeHdr* child = slots[i];
    int32_t tag = !child ? 0 : child->Type() == DT_NUL ? kTagNulDatum : child->Type();
    if (!out->WriteInt(tag)) return 0;
    if (child && !child->Write(out)) return 0;
  }
  return 1;
}

int ListHdr::Write(SceneOut* out) {
  if (!out->WriteInt(elemType) || !out->WriteInt(elemLen) || !out->WriteInt(count)) return 0;
  if (elemLen > 0) {
    if (def) {
      if (!out->WriteBytes(def, elemLen)) return 0;
    } else {
      uint8_t zero[64] = {};
      for (int32_t at = 0; at < elemLen; at += 64)
        if (!out->WriteBytes(zero, elemLen - at < 64 ? elemLen - at : 64)) return 0;
    }
  }
  return out->WriteBytes(elems, static_cast<int64_t>(count) * elemLen) ? 1 : 0;
}

int Datum::Write(SceneOut* out) {
  if (!out->WriteInt(size)) return 0;
  return out->WriteBytes(data, size) ? 1 : 0;
}

int WriteSceneTree(NodeTab* root, const char* path, const char* mode) {
  gBytesWritten = 0;
  gWriteCalls = 0;
  gIoError.Empty();
  static std::atomic<int> serial{0};
  Str tmp;
  tmp.Printf("%s.%d-%d.tmp", path, static_cast<int>(getpid()), serial++);
  gzFile gz = gzopen(tmp.Text(), mode);
  if (!gz) {
    gIoError.Set("couldn't open output file");
    return 0;
  }
  SceneOut out(gz);
  int ok = root->Write(&out);
  int closed = gzclose_w(gz);
  if (ok && closed != Z_OK) {
    gIoError.Set("couldn't finish writing the output file");
    ok = 0;
  }
  if (ok) {
    // On disk before it replaces the last good file.
    int fd = open(tmp.Text(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || fsync(fd) != 0) {
      gIoError.Set("couldn't finish writing the output file");
      ok = 0;
    }
    if (fd >= 0) close(fd);
  }
  if (ok && std::rename(tmp.Text(), path) != 0) {
    gIoError.Printf("couldn't replace the output file: %s", std::strerror(errno));
    ok = 0;
  }
  if (!ok) std::remove(tmp.Text());
  return ok;
}

int Scene::WriteFile(Scene* db, const char* path, int force) {
  if (!path || !*path) {
    gIoError.Set("couldn't open output file");
    return 0;
  }
  const char* mode = force || PrefInt(kPrefCompress) ? "wb9" : "wb0";
  return WriteSceneTree(db->root, path, mode);
}

// ------------------------------------------------------------ the text dump

namespace {
int Indent(const char* prefix) { return static_cast<int>(std::strlen(prefix)); }

template <typename T>
T At(const uint8_t* p, int off) {
  T v;
  std::memcpy(&v, p + off, sizeof v);
  return v;
}

void DumpMatrix(FILE* f, const char* prefix, const uint8_t* p) {
  for (int row = 0; row < 4; row++)
    std::fprintf(f, "%*s%lf %lf %lf\n", Indent(prefix), "", At<double>(p, 24 * row),
                 At<double>(p, 24 * row + 8), At<double>(p, 24 * row + 16));
}

// One value line; records of the wrong size print as plain data.
void DumpValue(FILE* f, const char* prefix, int type, const uint8_t* p, int32_t size) {
  std::fputs(prefix, f);
  int32_t want = RecordSize(type);
  if (want >= 0 && size < want) type = -1;  // too short to read its fields
  switch (type) {
    case DT_NUL: std::fputs("null (ERROR)\n", f); return;
    case DT_NOD: std::fputs("node (ERROR)\n", f); return;
    case DT_LIS: std::fputs("list (ERROR)\n", f); return;
    case DT_INT: std::fprintf(f, "int %d\n", At<int32_t>(p, 0)); return;
    case DT_DBL: std::fprintf(f, "double %lg\n", At<double>(p, 0)); return;
    case DT_STR: {
      // Printed up to its terminator, and never past its size.
      std::fputs("string ", f);
      std::fwrite(p, 1, p ? strnlen(reinterpret_cast<const char*>(p), static_cast<size_t>(size)) : 0, f);
      std::fputs("\n", f);
      return;
    }
    case DT_VECTOR:
      std::fprintf(f, "vector %lg,%lg,%lg\n", At<double>(p, 0), At<double>(p, 8), At<double>(p, 16));
      return;
    case DT_TRANSFORM:
      std::fputs("xform\n", f);
      DumpMatrix(f, prefix, p);
      return;
    case DT_TRACKERKEY:
      std::fprintf(f, "sns key %g,%g @ F%d\n", At<float>(p, 4), At<float>(p, 8), At<int32_t>(p, 0));
      return;
    case DT_TRACKERHIST:
      std::fprintf(f, "sns hist %d %g,%g fom %g\n", At<int32_t>(p, 0), At<float>(p, 4), At<float>(p, 8),
                   At<float>(p, 12));
      return;
    case DT_OLDTRANSFORMKEY:
      std::fprintf(f, "xform %d keytypes %d\n", At<int32_t>(p, 96), At<int32_t>(p, 100));
      DumpMatrix(f, prefix, p);
      return;
    case DT_FOVKEY:
      std::fprintf(f, "fov key %g valid %d keyt %d\n", At<double>(p, 0), At<int32_t>(p, 8), At<int32_t>(p, 12));
      return;
    case DT_FACE:
      std::fprintf(f, "Face v %d %d %d flg %d\n", At<int32_t>(p, 4), At<int32_t>(p, 8), At<int32_t>(p, 12),
                   At<int32_t>(p, 0));
      return;
    case DT_POINT: std::fprintf(f, "point %lg,%lg\n", At<double>(p, 0), At<double>(p, 8)); return;
    case DT_ROTOKEY:
      std::fprintf(f, "Rotokey %lf,%lf is_key %d\n", At<float>(p, 4), At<float>(p, 8), At<int32_t>(p, 0));
      return;
    case DT_ENABLE: {
      uint32_t w = At<uint32_t>(p, 0);
      std::fprintf(f, "Enable key frm %d, enable %d\n", static_cast<int>(w & 0x7fffffff), static_cast<int>(w >> 31));
      return;
    }
    case DT_INDIVIDKEY:
      std::fprintf(f, "flg %d vec %f,%f,%f\n", At<int32_t>(p, 0), At<float>(p, 4), At<float>(p, 8),
                   At<float>(p, 12));
      return;
    case DT_PRELEVELKEY:
      std::fprintf(f, "frm %d lo %g mid %g hi %g\n", At<int32_t>(p, 0), At<double>(p, 8), At<double>(p, 16),
                   At<double>(p, 24));
      return;
    case DT_PREROIKEY:
      std::fprintf(f, "frm %d mn %g,%g mx %g,%g\n", At<int32_t>(p, 0), At<double>(p, 8), At<double>(p, 16),
                   At<double>(p, 24), At<double>(p, 32));
      return;
    case DT_CHAR: std::fprintf(f, "char %d\n", static_cast<int>(p[0])); return;
    case DT_GENKEY:
      std::fprintf(f, "gen key %g,%g,%g @ F%d (ty %d)\n", At<double>(p, 0), At<double>(p, 8), At<double>(p, 16),
                   At<int32_t>(p, 24), At<int32_t>(p, 28));
      return;
    case DT_KEYSEL:
    case DT_INTARRAY:
      std::fputs(type == DT_KEYSEL ? "keyselect data:" : "int-array data:", f);
      for (int32_t at = 0; at + 4 <= size; at += 4) std::fprintf(f, " %d", At<int32_t>(p, at));
      std::fputs("\n", f);
      return;
    case DT_TEXTURE: std::fprintf(f, "Texture array len %d\n", size); return;
    case DT_TEXALPHA: std::fprintf(f, "Texture alpha array len %d\n", size); return;
    case DT_VTXTRKLINK:
      std::fprintf(f, "VertexTrackerLink sh=%d v=%d tk=%d\n", At<int32_t>(p, 0), At<int32_t>(p, 4),
                   At<int32_t>(p, 8));
      return;
    case DT_STROKEHDR:
      std::fprintf(f, "StrokeHeader dens=%lg sz=%lg sharp=%lg start=%d cnt=%d keyt=%d\n",
                   static_cast<double>(At<float>(p, 0)), static_cast<double>(At<float>(p, 4)),
                   static_cast<double>(At<float>(p, 8)), At<int32_t>(p, 12), At<int32_t>(p, 16),
                   At<int32_t>(p, 20));
      return;
    case DT_TRIPLELINK:
      std::fprintf(f, "TripleLink sh=%d tk=%d v=%d/%d/%d abc %lf/%lf/%lf\n", At<int32_t>(p, 4), At<int32_t>(p, 0),
                   At<int32_t>(p, 8), At<int32_t>(p, 12), At<int32_t>(p, 16), static_cast<double>(At<float>(p, 20)),
                   static_cast<double>(At<float>(p, 24)), static_cast<double>(At<float>(p, 28)));
      return;
    case DT_LONG: std::fprintf(f, "long ID %lld\n", static_cast<long long>(At<int64_t>(p, 0))); return;
    case DT_FVECTOR:
      std::fprintf(f, "vector %lg,%lg,%lg\n", static_cast<double>(At<float>(p, 0)),
                   static_cast<double>(At<float>(p, 4)), static_cast<double>(At<float>(p, 8)));
      return;
    case DT_FLOAT: std::fprintf(f, "float %lg\n", static_cast<double>(At<float>(p, 0))); return;
    case DT_HEXKEY:
      std::fprintf(f, "xyz %lf %lf %lf ptr %lf %lf %lf val %d keytypes %d\n", At<double>(p, 0), At<double>(p, 8),
                   At<double>(p, 16), At<double>(p, 32), At<double>(p, 24), At<double>(p, 40), At<int32_t>(p, 48),
                   At<int32_t>(p, 52));
      return;
    default:
      break;
  }
  std::fprintf(f, "datum type %d len %d\n", type < 0 ? -1 : type, size);
}
}  // namespace

int NodeTab::Dump(FILE* f, const char* prefix) {
  std::fprintf(f, "%sNODE TABLE:\n", prefix);
  for (int32_t i = 0; i < count; i++) {
    Str child;
    child.Printf("%s%d\t", prefix, i);
    if (!slots[i])
      std::fprintf(f, "%s null node ptr\n", child.Text());
    else if (!slots[i]->Dump(f, child.Text()))
      return 0;
  }
  return !std::ferror(f);
}

int ListHdr::Dump(FILE* f, const char* prefix) {
  std::fprintf(f, "%sLIST(ty=%d, len=%d, cnt=%d),\n", prefix, elemType, elemLen, count);
  for (int32_t i = 0; i < count; i++) {
    Str child;
    child.Printf("%s%d\t", prefix, i);
    DumpValue(f, child.Text(), elemType, elems + static_cast<size_t>(i) * elemLen, elemLen);
  }
  return !std::ferror(f);
}

int Datum::Dump(FILE* f, const char* prefix) {
  // A datum of the wrong size prints as plain data rather than misread.
  int shown = type;
  if (size != RecordSize(type) && RecordSize(type) >= 0 && type != DT_NUL) shown = -1;
  if (shown == -1) {
    std::fprintf(f, "%sdatum type %d len %d\n", prefix, type, size);
    return !std::ferror(f);
  }
  DumpValue(f, prefix, type, data, size);
  return !std::ferror(f);
}

int Scene::DumpFile(const char* path) {
  FILE* f = std::fopen(path, "w");
  if (!f) return 0;
  int ok = root->Dump(f, "");
  if (std::fclose(f) != 0) ok = 0;
  return ok;
}
