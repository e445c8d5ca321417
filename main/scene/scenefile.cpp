// The scene file: the node encoding, big-endian conversion, record widening,
// the blocked writer with its failure texts, and the text dump.
//
// The reader never trusts a size: everything the tree will hold (nodes, slot
// arrays, values) is counted against a limit from the machine's memory
// before it is allocated, so a small file that would make gigabytes is
// refused with a message instead of reaching the out-of-memory handler.
// Values are allocated once at their final size and inflated into place.
#include "scene/scenefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include "core/base/alloc.h"
#include "core/base/localefree.h"
#include "core/base/replacing.h"
#include "prefs/prefids.h"
#include "prefs/safesave.h"
#include "prefs/wfprefs.h"
#include "scene/memlimit.h"
#include "scene/nodetab.h"
#include "scene/scene.h"
#include "script/text/shownname.h"

namespace {

// A file claiming empty records that widen may not conjure more than this.
constexpr int64_t kMaxConjuredBytes = 64 << 20;

// The last error of a write and of a read on this thread: a batch thread's
// read and the interface's save each keep their own.
thread_local Str gIoError;
thread_local Str gReadError;
std::atomic<int64_t> gBytesWritten{0};
std::atomic<int64_t> gFailAt{0};
std::atomic<int64_t> gWriteCalls{0};
std::atomic<bool> gSyncSkipped{false};

gzFile Gz(void* p) { return static_cast<gzFile>(p); }

// --- record layouts: the byte-order widths of each type's fields ---------

struct Run {
  uint16_t count;
  uint8_t width;  // 8, 4 or 2: swapped words; 0: `count` bytes left alone
};

struct RecordLayout {
  // -1: any size. A fixed size is checked when the record is read: a
  // getter would assert on any other.
  int32_t size;
  bool wordArray;  // every whole 4-byte word
  Run runs[3];
};

const RecordLayout* LayoutOf(int type) {
  static const RecordLayout kPlain = {-1, false, {}};
  static const RecordLayout kLayouts[DT_LAST + 1] = {
      /* 0 DT_NUL */ kPlain,
      /* 1 DT_NOD */ kPlain,
      /* 2 DT_LIS */ kPlain,
      /* 3 DT_INT */ {4, false, {{1, 4}}},
      /* 4 DT_DBL */ {8, false, {{1, 8}}},
      /* 5 DT_STR */ kPlain,
      /* 6 DT_VECTOR */ {24, false, {{3, 8}}},
      /* 7 DT_TRANSFORM */ {96, false, {{12, 8}}},
      /* 8 DT_TRACKERKEY */ {12, false, {{3, 4}}},
      /* 9 DT_TRACKERHIST */ {16, false, {{4, 4}}},
      /* 10 DT_OLDTRANSFORMKEY */ {104, false, {{12, 8}, {2, 4}}},
      /* 11 DT_FOVKEY */ {16, false, {{1, 8}, {2, 4}}},
      /* 12 DT_FACE */ {16, false, {{4, 4}}},
      /* 13 DT_POINT */ {16, false, {{2, 8}}},
      /* 14 */ kPlain,
      /* 15 DT_BLIP */ {32, false, {{1, 8}, {4, 4}, {4, 2}}},
      /* 16 DT_COARSECOEF */ {168, false, {{1, 4}, {4, 0}, {20, 8}}},
      /* 17 DT_ROTOKEY */ {12, false, {{3, 4}}},
      /* 18 DT_ENABLE */ {4, false, {{1, 4}}},
      /* 19 DT_INDIVIDKEY */ {16, false, {{4, 4}}},
      /* 20 DT_PRELEVELKEY */ {32, false, {{1, 4}, {4, 0}, {3, 8}}},
      /* 21 DT_PREROIKEY */ {40, false, {{1, 4}, {4, 0}, {4, 8}}},
      /* 22 DT_CHAR */ {1, false, {}},
      /* 23 DT_AREALMAP */ {1572, false, {{109, 4}, {1136, 0}}},
      /* 24 DT_GENKEY */ {32, false, {{3, 8}, {2, 4}}},
      /* 25 DT_KEYSEL */ {-1, true, {}},
      /* 26 DT_INTARRAY */ {-1, true, {}},
      /* 27 DT_TEXTURE */ kPlain,
      /* 28 DT_TEXALPHA */ {-1, true, {}},
      /* 29 DT_VTXTRKLINK */ {12, false, {{3, 4}}},
      /* 30 DT_STROKEHDR */ {64, false, {{16, 4}}},
      /* 31 DT_TRIPLELINK */ {32, false, {{8, 4}}},
      /* 32 DT_LONG */ {8, false, {{1, 8}}},
      /* 33 DT_FVECTOR */ {12, false, {{3, 4}}},
      /* 34 DT_FLOAT */ {4, false, {{1, 4}}},
      /* 35 DT_HEXKEY */ {56, false, {{6, 8}, {2, 4}}},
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

// Widens the first `size` bytes of `rec` (a record of `type` with room for
// newSize bytes) to its newSize-byte layout.
void UpgradeInPlace(int type, uint8_t* rec, int32_t size, int32_t newSize) {
  if (newSize == size) return;
  if (type == DT_COARSECOEF && size == 164) {
    std::memmove(rec + 8, rec + 4, 160);
    std::memset(rec + 4, 0, 4);
    return;
  }
  // Any other old coarse size becomes zeros; old keys get zeros appended.
  int32_t keep = type == DT_COARSECOEF ? 0 : size;
  std::memset(rec + keep, 0, static_cast<size_t>(newSize - keep));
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

// A node of the tree being read, made without the out-of-memory handler (a
// file's claim is no reason to drop the user's undo history): null with the
// reason in `in` when there is no memory. It is deleted as any other node.
template <typename T, typename... Args>
T* TreeNode(SceneIn* in, Args... args) {
  void* p = AllocateOnce(sizeof(T));
  if (!p) {
    in->Fail(SceneReadError::kTooLarge, "Scene file too large for memory: no room for its tables");
    return nullptr;
  }
  return new (p) T(args...);
}

// A new child for a tag; null with the reason in `in`.
NodeHdr* NodeForTag(SceneIn* in, int32_t tag) {
  if (tag == DT_NOD) return TreeNode<NodeTab>(in);
  if (tag == DT_LIS) return TreeNode<ListHdr>(in);
  if (tag == kTagNulDatum) return TreeNode<Datum>(in, DT_NUL, nullptr, 0);
  if (tag > DT_LIS) return TreeNode<Datum>(in, tag, nullptr, 0);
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
  if (l->size >= 0 && size != l->size) return -1;
  return size;
}

bool UpgradeRecord(int type, uint8_t** record, int32_t* size) {
  int32_t newSize = UpgradedSize(type, *size);
  if (newSize < 0) return false;
  if (newSize == *size) return true;
  auto* fresh = static_cast<uint8_t*>(std::realloc(*record, static_cast<size_t>(newSize)));
  if (!fresh) return false;
  UpgradeInPlace(type, fresh, *size, newSize);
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
  if (l->size >= 0 && size != l->size) return false;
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

namespace {
// Deflate never expands by more than this (a 258-byte match in two bits,
// with the block overhead).
constexpr int64_t kDeflateMaxRatio = 1032;
constexpr size_t kInBytes = 1 << 20;  // compressed bytes per read()
// Stored data inflates as a plain copy: values are inflated straight into
// place, and only small reads go through the stage, filled a little at a
// time. Compressed data decodes faster in long runs (its back-references
// then stay inside the output): the stage is filled in large pieces and
// values are copied out of it.
constexpr size_t kSmallFill = 4096;
constexpr size_t kStageBytes = 1 << 20;

z_stream* Z(void* p) { return static_cast<z_stream*>(p); }
}  // namespace

SceneIn::SceneIn(int fd) : limit(SceneReadLimit()), fd(fd) {
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size < INT64_MAX / kDeflateMaxRatio) {
    fileBytes = st.st_size;
    holds = static_cast<int64_t>(st.st_size) * kDeflateMaxRatio;
  }
  // Nothing of a read goes through the out-of-memory handler.
  auto* s = static_cast<z_stream*>(std::calloc(1, sizeof(z_stream)));
  z = s;
  in = static_cast<uint8_t*>(std::malloc(kInBytes));
  stage = static_cast<uint8_t*>(std::malloc(kStageBytes));
  if (!s || !in || !stage || inflateInit2(s, 16 + MAX_WBITS) != Z_OK) {
    Fail(SceneReadError::kCannotOpen, "no memory to read the file");
    eof = true;
  }
}

SceneIn::~SceneIn() {
  if (z) inflateEnd(Z(z));
  std::free(z);
  std::free(in);
  std::free(stage);
}

bool SceneIn::Fail(SceneReadError why, const char* text) {
  if (error == SceneReadError::kNone) {
    error = why;
    detail.Set(text);
  }
  return false;
}

bool SceneIn::Charge(int64_t bytes) {
  charged += bytes;
  if (charged <= limit) return true;
  Str why;
  why.Printf("Scene file too large for memory: its contents would need more than %" PRId64 " MB",
             limit >> 20);
  return Fail(SceneReadError::kTooLarge, why.Text());
}

bool SceneIn::Refill() {
  z_stream* s = Z(z);
  for (;;) {
    ssize_t got = read(fd, in, kInBytes);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      Str why;
      why.Printf("can't read the file: %s", std::strerror(errno));
      return Fail(SceneReadError::kTruncated, why.Text());
    }
    if (got == 0) eof = true;
    s->next_in = in;
    s->avail_in = static_cast<uInt>(got);
    return true;
  }
}

bool SceneIn::Inflate(uint8_t* dst, size_t n, size_t* got) {
  z_stream* s = Z(z);
  *got = 0;
  if (error != SceneReadError::kNone) return false;
  while (*got < n && !ended) {
    if (s->avail_in == 0 && !eof && !Refill()) return false;
    size_t want = n - *got < (1u << 30) ? n - *got : (1u << 30);
    s->next_out = dst + *got;
    s->avail_out = static_cast<uInt>(want);
    int rc = inflate(s, Z_NO_FLUSH);
    *got += want - s->avail_out;
    if (rc == Z_STREAM_END) {
      ended = true;
    } else if (rc == Z_BUF_ERROR) {
      if (s->avail_in == 0 && eof) break;  // the file ends inside the stream
    } else if (rc != Z_OK) {
      Str why;
      why.Printf("the compressed data is damaged (%s) after %" PRId64 " bytes",
                 s->msg ? s->msg : "?", consumed + static_cast<int64_t>(*got));
      return Fail(SceneReadError::kTruncated, why.Text());
    }
  }
  return true;
}

bool SceneIn::Short() {
  Str why;
  why.Printf("the file ends after %" PRId64 " bytes", consumed);
  return Fail(SceneReadError::kTruncated, why.Text());
}

bool SceneIn::ReadBytes(void* dst, int64_t n) {
  auto* p = static_cast<uint8_t*>(dst);
  while (n > 0) {
    if (stageAt < stageEnd) {
      size_t take =
          static_cast<size_t>(n) < stageEnd - stageAt ? static_cast<size_t>(n) : stageEnd - stageAt;
      std::memcpy(p, stage + stageAt, take);
      stageAt += take;
      consumed += static_cast<int64_t>(take);
      p += take;
      n -= static_cast<int64_t>(take);
      continue;
    }
    size_t got;
    const z_stream* s = Z(z);
    bool compressed = s->total_out > s->total_in + s->total_in / 4;
    if (n >= static_cast<int64_t>(compressed ? kStageBytes : kSmallFill)) {
      if (!Inflate(p, static_cast<size_t>(n), &got)) return false;
      consumed += static_cast<int64_t>(got);
      if (got < static_cast<size_t>(n)) return Short();
      return true;
    }
    if (!Inflate(stage, compressed ? kStageBytes : kSmallFill, &got)) return false;
    if (got == 0) return Short();
    stageAt = 0;
    stageEnd = got;
  }
  return true;
}

bool SceneIn::ReadInt(int32_t* v) {
  if (!ReadBytes(v, 4)) return false;
  if (swapped) *v = Swap32(*v);
  return true;
}

bool SceneIn::Finish() {
  uint8_t extra[64];
  size_t got = 0;
  if (stageAt == stageEnd && !Inflate(extra, sizeof extra, &got)) return false;
  if (stageAt < stageEnd || got > 0)
    return Fail(SceneReadError::kTrailingData, "the file holds more data after the scene");
  if (!ended) return Fail(SceneReadError::kTruncated, "the file ends before its gzip trailer");
  // Nothing may follow the gzip data: not another member, not padding.
  z_stream* s = Z(z);
  if (s->avail_in == 0 && !eof && !Refill()) return false;
  if (s->avail_in > 0)
    return Fail(SceneReadError::kTrailingData, "the file holds more data after its gzip data");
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
        gIoError.Printf("couldn't write %s: %s (writing %lld bytes after %lld); the file is as it was",
                        ShownName(path).c_str(), std::strerror(errno),
                        static_cast<long long>(piece),
                        static_cast<long long>(gBytesWritten.load()));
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

namespace {
// What one allocation costs beyond its bytes.
constexpr int64_t kHeapOverhead = 16;

int64_t NodeCost(int32_t tag) {
  size_t size = tag == DT_NOD ? sizeof(NodeTab) : tag == DT_LIS ? sizeof(ListHdr) : sizeof(Datum);
  return static_cast<int64_t>(size) + kHeapOverhead;
}

int64_t BlockCost(int64_t bytes) { return bytes > 0 ? bytes + kHeapOverhead : 0; }

// A counted block of `bytes` for the tree, without the out-of-memory
// handler: a file's claim is no reason to drop the user's undo history.
// Null for 0 bytes and on failure (with the reason in `in`).
uint8_t* TreeBlock(SceneIn* in, int64_t bytes) {
  if (bytes <= 0 || !in->Charge(BlockCost(bytes))) return nullptr;
  void* p = static_cast<uint64_t>(bytes) < kMaxAllocation ? std::malloc(static_cast<size_t>(bytes))
                                                          : nullptr;
  if (!p) {
    Str why;
    why.Printf("Scene file too large for memory: no room for a value of %" PRId64 " bytes", bytes);
    in->Fail(SceneReadError::kTooLarge, why.Text());
  }
  return static_cast<uint8_t*>(p);
}
}  // namespace

bool NodeTab::ReadCapacity(SceneIn* in, int32_t n) {
  if (capacity >= n) return true;
  // The growth of ReserveSlots, counted before it is allocated.
  int64_t grown = n < 33 ? int64_t{n} + 8 : int64_t{n} + n / 2;
  if (grown > INT32_MAX) grown = INT32_MAX;
  if (!in->Charge(8 * (grown - capacity) + (capacity ? 0 : kHeapOverhead))) return false;
  void* p = std::realloc(slots, sizeof(NodeHdr*) * static_cast<size_t>(grown));
  if (!p)
    return in->Fail(SceneReadError::kTooLarge,
                    "Scene file too large for memory: no room for a table");
  slots = static_cast<NodeHdr**>(p);
  capacity = static_cast<int32_t>(grown);
  return true;
}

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
  if (!ReadCapacity(in, n < 65536 ? n : 65536)) return 0;
  for (int32_t i = 0; i < n; i++) {
    int32_t tag;
    if (!in->ReadInt(&tag)) return 0;
    if (!ReadCapacity(in, i + 1)) return 0;
    slots[count++] = nullptr;
    if (tag == 0) continue;
    if (!in->Charge(NodeCost(tag))) return 0;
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
  // Room for the record as read and as widened (an odd coarse record may
  // be longer than its new size).
  const int32_t room = s > newSize ? s : newSize;
  uint8_t* bytes = TreeBlock(in, room);
  if (room > 0 && !bytes) return 0;
  if (!in->ReadBytes(bytes, s)) {
    std::free(bytes);
    return 0;
  }
  if (newSize != s) UpgradeInPlace(type, bytes, s, newSize);
  Adopt(bytes, newSize);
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
  const int64_t newTotal = static_cast<int64_t>(cnt) * newLen;
  if (static_cast<uint64_t>(newTotal) >= kMaxAllocation)
    return in->Fail(SceneReadError::kCorrupt, "a list is larger than any scene can hold");
  // Records of no bytes cost the stream nothing, whatever their type (a
  // string's size is 0 here): each is counted as a byte of the file, and as
  // at least a byte of what it widens to, so every count is bounded by what
  // the file can hold.
  const int64_t perElem = len > 0 ? len : 1;
  if (static_cast<int64_t>(cnt) * perElem > (len > 0 ? in->holds : in->fileBytes) ||
      (len == 0 && static_cast<int64_t>(cnt) * (newLen > 0 ? newLen : 1) > kMaxConjuredBytes)) {
    Str why;
    why.Printf("a list claims %d records of %d bytes, more than the file can hold", cnt, len);
    return in->Fail(SceneReadError::kCorrupt, why.Text());
  }

  const int32_t room = len > newLen ? len : newLen;
  def = TreeBlock(in, room);
  if (room > 0 && !def) return 0;
  if (!in->ReadBytes(def, len)) return 0;
  if (newLen != len) UpgradeInPlace(type, def, len, newLen);
  elemLen = newLen;
  if (swap && !CheckSwap(in, type, def, newLen)) return 0;

  elems = TreeBlock(in, newTotal);
  if (newTotal > 0 && !elems) return 0;
  if (newLen == len) {
    if (!in->ReadBytes(elems, newTotal)) return 0;
    count = capacity = cnt;
    // (Empty elements have nothing to swap, however many a file claims.)
    if (swap && newLen > 0)
      for (int32_t i = 0; i < cnt; i++)
        if (!CheckSwap(in, type, elems + static_cast<size_t>(i) * newLen, newLen)) return 0;
    return 1;
  }
  // Widened elements, each read into its place and widened there; an
  // element longer than its new size goes through a buffer of its own.
  uint8_t* longer = len > newLen ? TreeBlock(in, len) : nullptr;
  if (len > newLen && !longer) return 0;
  bool ok = true;
  for (int32_t i = 0; i < cnt && ok; i++) {
    uint8_t* dst = elems + static_cast<size_t>(i) * newLen;
    uint8_t* rec = longer ? longer : dst;
    ok = in->ReadBytes(rec, len);
    if (!ok) break;
    UpgradeInPlace(type, rec, len, newLen);
    if (longer) std::memcpy(dst, longer, static_cast<size_t>(newLen));
    ok = !swap || CheckSwap(in, type, dst, newLen);
  }
  std::free(longer);
  if (!ok) return 0;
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
  auto* root = TreeNode<NodeTab>(in);
  if (!root) return nullptr;
  // Read to the end, so that the gzip trailer and its check sum are read.
  if (!root->ReadSlots(in, n) || !in->Finish()) {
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
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  SceneIn in(fd);
  NodeTab* root = ReadSceneTree(&in);
  close(fd);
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
    gReadError.Printf("%s: %s", ShownName(path).c_str(), text.Text());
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

bool SceneOut::Refuse(const char* text) {
  if (gIoError.IsEmpty()) gIoError.Printf("the scene can't be saved: %s", text);
  return false;
}

int NodeTab::Write(SceneOut* out) {
  // The reader refuses deeper trees: a save must not write one.
  if (out->depth >= kMaxSceneDepth) {
    Str why;
    why.Printf("its tables are nested more than %d deep", kMaxSceneDepth);
    return out->Refuse(why.Text());
  }
  out->depth++;
  int ok = WriteSlots(out);
  out->depth--;
  return ok;
}

int NodeTab::WriteSlots(SceneOut* out) {
  if (!out->WriteInt(count)) return 0;
  for (int32_t i = 0; i < count; i++) {
    NodeHdr* child = slots[i];
    int32_t tag = !child ? 0 : child->Type() == DT_NUL ? kTagNulDatum : child->Type();
    if (!out->WriteInt(tag)) return 0;
    if (child && !child->Write(out)) return 0;
  }
  return 1;
}

namespace {
// A record of a size the reader refuses for its type.
bool RefuseRecord(SceneOut* out, int type, int32_t size) {
  Str why;
  why.Printf("a value of type %d has %d bytes", type, size);
  return out->Refuse(why.Text());
}
}  // namespace

int ListHdr::Write(SceneOut* out) {
  if (UpgradedSize(elemType, elemLen) < 0) return RefuseRecord(out, elemType, elemLen);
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
  if (UpgradedSize(type, size) < 0) return RefuseRecord(out, type, size);
  if (!out->WriteInt(size)) return 0;
  return out->WriteBytes(data, size) ? 1 : 0;
}

int WriteSceneTree(NodeTab* root, const char* path, const char* mode) {
  gBytesWritten = 0;
  gWriteCalls = 0;
  gIoError.Empty();
  ReplacingFile file;
  // A read-only scene file is the user's way of keeping it: not replaced.
  if (!file.Open(path, true)) {
    if (file.ReadOnly())
      gIoError.Printf(
          "%s is read-only: it is not replaced (make it writable, or save under another name)",
          ShownName(path).c_str());
    else
      gIoError.Printf("couldn't open %s for writing: %s", ShownName(path).c_str(),
                      SaveErrorText(errno));
    return 0;
  }
  int gzfd = fcntl(file.Fd(), F_DUPFD_CLOEXEC, 0);
  gzFile gz = gzfd >= 0 ? gzdopen(gzfd, mode) : nullptr;
  if (!gz) {
    const int why = errno;
    if (gzfd >= 0) close(gzfd);
    gIoError.Printf("couldn't open %s for writing: %s", ShownName(path).c_str(),
                    std::strerror(why ? why : ENOMEM));
    return 0;
  }
  gzbuffer(gz, 1 << 20);
  SceneOut out(gz);
  out.path = path;
  int ok = root->Write(&out);
  errno = 0;
  int closed = gzclose_w(gz);
  if (ok && closed != Z_OK) {
    // The bytes went to the save's own temporary: nothing reached the file.
    gIoError.Printf("couldn't finish writing %s: %s; the file is as it was", ShownName(path).c_str(),
                    errno ? std::strerror(errno) : "the compressor failed");
    ok = 0;
  }
  // On disk before it replaces the last good file.
  if (ok && !file.Commit(!gSyncSkipped)) {
    const int error = errno;
    const char* why = SaveErrorText(error);
    if (file.Unconfirmed())
      gIoError.Printf("%s is %s", ShownName(path).c_str(), why);  // the new file, not proven on the disk
    else if (file.Damaged() && *file.AsideName())
      gIoError.Printf(
          "couldn't write %s in place: %s; the file may be damaged, its old contents are kept as "
          "%s",
          ShownName(path).c_str(), why, ShownName(file.AsideName()).c_str());
    else if (file.Damaged())
      gIoError.Printf("couldn't write %s in place: %s; the file may be damaged",
                      ShownName(path).c_str(), why);
    else if (file.InPlace())
      gIoError.Printf("couldn't write %s in place: %s; the file is as it was",
                      ShownName(path).c_str(), why);
    else
      gIoError.Printf("couldn't replace %s: %s; the file is as it was", ShownName(path).c_str(), why);
    ok = 0;
    errno = error;
  }
  return ok;
}

void SetSceneSyncSkipped(bool skip) { gSyncSkipped = skip; }

int Scene::WriteFile(Scene* db, const char* path, int force) {
  if (!path || !*path) {
    gIoError.Set("the scene has no file name to save to");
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
    CPrint(f, "%*s%lf %lf %lf\n", Indent(prefix), "", At<double>(p, 24 * row),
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
    case DT_DBL: CPrint(f, "double %lg\n", At<double>(p, 0)); return;
    case DT_STR: {
      // Printed up to its terminator, and never past its size.
      std::fputs("string ", f);
      std::fwrite(p, 1, p ? strnlen(reinterpret_cast<const char*>(p), static_cast<size_t>(size)) : 0, f);
      std::fputs("\n", f);
      return;
    }
    case DT_VECTOR:
      CPrint(f, "vector %lg,%lg,%lg\n", At<double>(p, 0), At<double>(p, 8), At<double>(p, 16));
      return;
    case DT_TRANSFORM:
      std::fputs("xform\n", f);
      DumpMatrix(f, prefix, p);
      return;
    case DT_TRACKERKEY:
      CPrint(f, "sns key %g,%g @ F%d\n", At<float>(p, 4), At<float>(p, 8), At<int32_t>(p, 0));
      return;
    case DT_TRACKERHIST:
      CPrint(f, "sns hist %d %g,%g fom %g\n", At<int32_t>(p, 0), At<float>(p, 4), At<float>(p, 8),
                   At<float>(p, 12));
      return;
    case DT_OLDTRANSFORMKEY:
      std::fprintf(f, "xform %d keytypes %d\n", At<int32_t>(p, 96), At<int32_t>(p, 100));
      DumpMatrix(f, prefix, p);
      return;
    case DT_FOVKEY:
      CPrint(f, "fov key %g valid %d keyt %d\n", At<double>(p, 0), At<int32_t>(p, 8), At<int32_t>(p, 12));
      return;
    case DT_FACE:
      std::fprintf(f, "Face v %d %d %d flg %d\n", At<int32_t>(p, 4), At<int32_t>(p, 8), At<int32_t>(p, 12),
                   At<int32_t>(p, 0));
      return;
    case DT_POINT: CPrint(f, "point %lg,%lg\n", At<double>(p, 0), At<double>(p, 8)); return;
    case DT_ROTOKEY:
      CPrint(f, "Rotokey %lf,%lf is_key %d\n", At<float>(p, 4), At<float>(p, 8), At<int32_t>(p, 0));
      return;
    case DT_ENABLE: {
      uint32_t w = At<uint32_t>(p, 0);
      std::fprintf(f, "Enable key frm %d, enable %d\n", static_cast<int>(w & 0x7fffffff), static_cast<int>(w >> 31));
      return;
    }
    case DT_INDIVIDKEY:
      CPrint(f, "flg %d vec %f,%f,%f\n", At<int32_t>(p, 0), At<float>(p, 4), At<float>(p, 8),
                   At<float>(p, 12));
      return;
    case DT_PRELEVELKEY:
      CPrint(f, "frm %d lo %g mid %g hi %g\n", At<int32_t>(p, 0), At<double>(p, 8), At<double>(p, 16),
                   At<double>(p, 24));
      return;
    case DT_PREROIKEY:
      CPrint(f, "frm %d mn %g,%g mx %g,%g\n", At<int32_t>(p, 0), At<double>(p, 8), At<double>(p, 16),
                   At<double>(p, 24), At<double>(p, 32));
      return;
    case DT_CHAR: std::fprintf(f, "char %d\n", static_cast<int>(p[0])); return;
    case DT_GENKEY:
      CPrint(f, "gen key %g,%g,%g @ F%d (ty %d)\n", At<double>(p, 0), At<double>(p, 8), At<double>(p, 16),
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
      CPrint(f, "StrokeHeader dens=%lg sz=%lg sharp=%lg start=%d cnt=%d keyt=%d\n",
                   static_cast<double>(At<float>(p, 0)), static_cast<double>(At<float>(p, 4)),
                   static_cast<double>(At<float>(p, 8)), At<int32_t>(p, 12), At<int32_t>(p, 16),
                   At<int32_t>(p, 20));
      return;
    case DT_TRIPLELINK:
      CPrint(f, "TripleLink sh=%d tk=%d v=%d/%d/%d abc %lf/%lf/%lf\n", At<int32_t>(p, 4), At<int32_t>(p, 0),
                   At<int32_t>(p, 8), At<int32_t>(p, 12), At<int32_t>(p, 16), static_cast<double>(At<float>(p, 20)),
                   static_cast<double>(At<float>(p, 24)), static_cast<double>(At<float>(p, 28)));
      return;
    case DT_LONG: std::fprintf(f, "long ID %lld\n", static_cast<long long>(At<int64_t>(p, 0))); return;
    case DT_FVECTOR:
      CPrint(f, "vector %lg,%lg,%lg\n", static_cast<double>(At<float>(p, 0)),
                   static_cast<double>(At<float>(p, 4)), static_cast<double>(At<float>(p, 8)));
      return;
    case DT_FLOAT: CPrint(f, "float %lg\n", static_cast<double>(At<float>(p, 0))); return;
    case DT_HEXKEY:
      CPrint(f, "xyz %lf %lf %lf ptr %lf %lf %lf val %d keytypes %d\n", At<double>(p, 0), At<double>(p, 8),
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
  FILE* f = path ? OpenReplacing(path) : nullptr;
  if (!f) return 0;
  const int ok = root->Dump(f, "");
  return CloseReplacing(f, ok != 0) ? ok : 0;
}
