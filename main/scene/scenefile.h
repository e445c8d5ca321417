// The scene file (".qmf"): one gzip stream holding the encoding of the root
// NodeTab and nothing else. Every node is its type tag's payload:
//   NodeTab  int32 n, then n times (int32 tag, the child's encoding);
//            tag 0 empty slot, 1 NodeTab, 2 ListHdr, other: a Datum of that
//            data-type code
//   ListHdr  int32 element type, int32 element length L, int32 count c,
//            L bytes of default element, c x L bytes of elements
//   Datum    int32 size s, s bytes of value record
// Integers and records are in the writer's byte order (little-endian here);
// big-endian files are recognised by the root's slot count and converted.
// Records of older, shorter layouts are widened while reading.
//
// Files come from other people and machines: the reader treats every byte as
// untrusted. A malformed, truncated or hostile file gives a clear error,
// never an assertion, a huge allocation or unbounded recursion.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/base/str.h"

class NodeTab;

// The tag of a DT_NUL datum (one stored by a Set of type DT_NUL). Tag 0 is an
// empty slot, so such a datum gets a tag of its own; its body is an ordinary
// datum body. Datums of codes 1 and 2 cannot exist.
constexpr int32_t kTagNulDatum = -1;

// Nesting deeper than this is a corrupt file (scenes use five levels).
constexpr int kMaxSceneDepth = 64;

// Data moves to and from the stream in pieces of at most 16 MiB.
constexpr int64_t kScenePiece = 0x1000000;

// Why a read failed.
enum class SceneReadError {
  kNone,
  kCannotOpen,    // missing or unreadable
  kNotGzip,       // no gzip magic
  kTruncated,     // the data ended early (or the gzip stream is damaged)
  kCorrupt,       // a size, count, tag or record that no file can hold
  kTooDeep,       // nesting beyond kMaxSceneDepth
  kTrailingData,  // bytes after the root's encoding or after the gzip data
  kTooLarge,      // the tree would pass the read limit (scene/memlimit.h)
};

// A scene file being read: one gzip member inflated from a descriptor, with
// the count of the memory the tree read so far holds.
class SceneIn {
public:
  // `fd` is positioned at the gzip header; it is not closed here.
  explicit SceneIn(int fd);
  ~SceneIn();
  SceneIn(const SceneIn&) = delete;
  SceneIn& operator=(const SceneIn&) = delete;
  // Reads n bytes; false (with kTruncated) on a short read.
  bool ReadBytes(void* dst, int64_t n);
  // One int32 in the stream's byte order.
  bool ReadInt(int32_t* v);
  // Counts `bytes` more of tree memory; false (kTooLarge) past the limit,
  // before anything of that size is allocated.
  bool Charge(int64_t bytes);
  // After the root: the stream must end here, and the file with it.
  bool Finish();
  bool Fail(SceneReadError why, const char* detail);

  bool swapped = false;  // big-endian file
  int depth = 0;
  int64_t consumed = 0;  // decompressed bytes read so far
  int64_t charged = 0;   // bytes the tree holds so far
  int64_t limit;         // most bytes the tree may hold
  // The most data the file can hold: its compressed size times deflate's
  // largest expansion. Records a count claims beyond it cannot be there.
  int64_t holds = INT64_MAX;
  int64_t fileBytes = INT64_MAX;  // the file's size on disk
  SceneReadError error = SceneReadError::kNone;
  Str detail;

private:
  // Inflates up to n bytes into dst; *got says how many. False when the
  // data is damaged or unreadable; a short count is the stream's end.
  bool Inflate(uint8_t* dst, size_t n, size_t* got);
  bool Refill();
  bool Short();

  int fd;
  void* z;                   // z_stream
  uint8_t* in = nullptr;     // compressed bytes from the file
  uint8_t* stage = nullptr;  // inflated bytes for small reads
  size_t stageAt = 0, stageEnd = 0;
  bool ended = false;  // the gzip member's end, check sum verified
  bool eof = false;    // the file's end
};

// A scene file being written.
class SceneOut {
public:
  explicit SceneOut(void* gz) : gz(gz) {}
  // Fails the write with `text` (a tree the reader would refuse).
  bool Refuse(const char* text);
  int depth = 0;  // tables open around the node being written
  const char* path = "";  // the file, for failure texts
  // Writes n bytes in pieces; false with the last I/O error text set.
  bool WriteBytes(const void* src, int64_t n);
  bool WriteInt(int32_t v) { return WriteBytes(&v, 4); }

  void* gz;  // gzFile
};

// Bytes written to the stream by the current (or last) write.
int64_t SceneBytesWritten();

// Widens an old-size record of `type` (the buffer may be reallocated with
// malloc/realloc; *size is updated) and checks the sizes of fixed-size types.
// False when the size fits neither the type nor an older layout.
bool UpgradeRecord(int type, uint8_t** record, int32_t* size);
// The size the upgrade gives a record of `size` bytes of `type`, or -1 when
// no file can hold that size.
int32_t UpgradedSize(int type, int32_t size);
// Converts one record of a big-endian file to host order, field by field.
// False when a fixed-size type has the wrong size.
bool SwapRecord(int type, uint8_t* record, int32_t size);
// The fixed size of a record type, or -1 for types of any size.
int32_t RecordSize(int type);

// Reads a tree from a scene file's stream into a new root; null on failure
// with the reason in `in`. The stream is read to its end, so the gzip check
// sum is verified, and nothing may follow it.
NodeTab* ReadSceneTree(SceneIn* in);
// Writes `root` to `path` through a temporary file and a rename
// (ReplacingFile, prefs/safesave.h: mode, owner and symbolic links are kept).
// `mode` is the gzip mode ("wb9" or "wb0"). 1 on success; 0 with
// IoErrorText() set, and errno the reason where the file could not be
// replaced (EBUSY: another program holds it, see SaveErrorText).
int WriteSceneTree(NodeTab* root, const char* path, const char* mode);
// Reads `path` into a new root (null on failure, with the reason in the
// error text). Also what Scene::ReadFile uses.
NodeTab* ReadSceneTreeFile(const char* path, SceneReadError* why, Str* text);

// Test seam: when n > 0, the n-th stream write of every later scene write
// (counted from 1 at its start) fails as a full disk would; 0 turns it off.
void SetSceneWriteFailAt(int64_t n);
// Benchmark seam: later writes skip their flush to the disk, so that the
// encoding and the flush can be timed apart.
void SetSceneSyncSkipped(bool skip);
