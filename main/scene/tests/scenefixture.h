// Scene trees and hand-made scene file bytes for the file tests and the
// benchmark: an encoder independent of the writer (either byte order, any
// record size), gzip helpers and a tree comparison.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "scene/nodetab.h"

namespace scenefixture {

// The byte-order widths of the records the fixtures use, from offset 0.
inline std::vector<int> Widths(int type, int size) {
  // The widths add up to `size` for each type, which lets Record walk a record without a length
  // check of its own.
  std::vector<int> w;
  auto rep = [&](int n, int width) { w.insert(w.end(), n, width); };
  switch (type) {
    case DT_INT: case DT_FLOAT: case DT_ENABLE: rep(1, 4); break;
    case DT_DBL: case DT_LONG: rep(1, 8); break;
    case DT_GENKEY: rep(3, 8); rep(2, 4); break;
    case DT_HEXKEY: rep(6, 8); rep(2, 4); break;
    case DT_FOVKEY: rep(1, 8); rep(2, 4); break;
    case DT_OLDTRANSFORMKEY: rep(12, 8); rep(2, 4); break;
    case DT_VECTOR: rep(3, 8); break;
    case DT_POINT: rep(2, 8); break;
    case DT_BLIP: rep(1, 8); rep(4, 4); rep(4, 2); break;
    case DT_AREALMAP: rep(109, 4); rep(1136, 1); break;
    case DT_COARSECOEF: rep(1, 4); rep(4, 1); rep(20, 8); break;
    // Whole ints first, then a tail that is not swapped: size 10 gives 4, 4, 1, 1.
    case DT_INTARRAY: case DT_KEYSEL: case DT_TEXALPHA: rep(size / 4, 4); rep(size % 4, 1); break;
    default: rep(size, 1); break;  // strings, textures, plain bytes
  }
  // Records of an older, shorter layout: the fields that fit.
  int at = 0;
  // A DT_GENKEY of 28 bytes keeps 8, 8, 8, 4 and drops the last 4. With 26 bytes the first 4 would
  // not fit either, so three 8s remain and 2 bytes are left over.
  size_t keep = 0;
  while (keep < w.size() && at + w[keep] <= size) at += w[keep++];
  w.resize(keep);
  // Leftover bytes, from a field cut in the middle or a record longer than the table knows, go out
  // one by one in memory order.
  if (at < size) rep(size - at, 1);
  return w;
}

// Bytes of a scene file before compression.
class Encoder {
public:
  explicit Encoder(bool bigEndian) : be(bigEndian) {}
  void I32(int32_t v) { Word(&v, 4); }
  // Copied as they are, whatever the byte order; values that need swapping go through I32 or
  // Record.
  void Bytes(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
  }
  // One record, its fields in the file's order.
  void Record(int type, const void* p, int size) {
    const auto* b = static_cast<const uint8_t*>(p);
    int at = 0;
    for (int w : Widths(type, size)) {
      Word(b + at, w);
      at += w;
    }
  }
  // Writes a node's body without its type: the parent table puts the tag before it, so the root's
  // own type is nowhere in the output.
  void Node(const NodeHdr* n) {
    if (n->Type() == DT_NOD) {
      auto* t = static_cast<const NodeTab*>(n);
      I32(t->Count());
      for (int i = 0; i < t->Count(); i++) {
        const NodeHdr* c = t->Slot(i);
        // An empty slot is tag 0 with nothing after it. A DT_NUL node is tag -1 and, not being
        // null, still gets a body from the call below.
        I32(!c ? 0 : c->Type() == DT_NUL ? -1 : c->Type());
        if (c) Node(c);
      }
    } else if (n->Type() == DT_LIS) {
      auto* l = static_cast<const ListHdr*>(n);
      I32(l->Elem_Type());
      I32(l->Elem_Len());
      I32(l->Count());
      // The default element is written even when the list has no elements.
      Record(l->Elem_Type(), l->Default(), l->Elem_Len());
      for (int i = 0; i < l->Count(); i++) Record(l->Elem_Type(), l->Elem(i), l->Elem_Len());
    } else {
      auto* d = static_cast<const Datum*>(n);
      I32(d->Elem_Len());
      Record(d->Type(), d->Data(), d->Elem_Len());
    }
  }
  std::vector<uint8_t> out;

private:
  void Word(const void* p, int width) {
    const auto* b = static_cast<const uint8_t*>(p);
    // Reverses the host's bytes for big-endian output and otherwise keeps them, so the unreversed
    // form is little-endian on a little-endian host. There the int 1 becomes 00 00 00 01 when `be`
    // is set.
    for (int i = 0; i < width; i++) out.push_back(b[be ? width - 1 - i : i]);
  }
  bool be;
};

inline void WriteRaw(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> ReadRaw(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  // A file that can't be opened reads as empty, the same as an empty file.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

inline std::vector<uint8_t> Gzip(const std::vector<uint8_t>& raw) {
  // The single deflate call below must finish in this buffer; the 64 extra bytes leave room for
  // the gzip header and trailer, larger than zlib's own.
  std::vector<uint8_t> out(compressBound(raw.size()) + 64);
  z_stream z{};
  // 15 is the window size, and adding 16 selects the gzip wrapper.
  deflateInit2(&z, 6, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY);
  z.next_in = const_cast<uint8_t*>(raw.data());
  z.avail_in = static_cast<uInt>(raw.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

inline std::vector<uint8_t> Gunzip(const std::vector<uint8_t>& gz) {
  std::vector<uint8_t> out;
  z_stream z{};
  inflateInit2(&z, 16 + 15);
  z.next_in = const_cast<uint8_t*>(gz.data());
  z.avail_in = static_cast<uInt>(gz.size());
  uint8_t buf[1 << 16];
  int rc;
  do {
    z.next_out = buf;
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    // Appended before `rc` is tested, since the call that returns Z_STREAM_END can deliver the
    // last bytes too. Damaged or truncated input ends the loop as well, with what was decoded so
    // far returned.
    out.insert(out.end(), buf, buf + (sizeof buf - z.avail_out));
  } while (rc == Z_OK);
  inflateEnd(&z);
  return out;
}

// Same slot counts, tags, list headers, default elements and bytes.
inline bool SameTree(const NodeHdr* a, const NodeHdr* b, std::string* why, const std::string& at = "") {
  // Two empty slots match, but an empty slot and a DT_NUL node do not. `why` is written only on a
  // difference.
  if (!a || !b) {
    if (a != b) *why = "empty slot differs at " + at;
    return a == b;
  }
  if (a->Type() != b->Type()) {
    *why = "type differs at " + at;
    return false;
  }
  if (a->Type() == DT_NOD) {
    auto* x = static_cast<const NodeTab*>(a);
    auto* y = static_cast<const NodeTab*>(b);
    if (x->Count() != y->Count()) {
      *why = "count differs at " + at;
      return false;
    }
    // Stops at the first difference; `at` grows into a path of slot indexes, such as "/3/0" for
    // slot 0 of the root's slot 3.
    for (int i = 0; i < x->Count(); i++)
      if (!SameTree(x->Slot(i), y->Slot(i), why, at + "/" + std::to_string(i))) return false;
    return true;
  }
  if (a->Type() == DT_LIS) {
    auto* x = static_cast<const ListHdr*>(a);
    auto* y = static_cast<const ListHdr*>(b);
    size_t bytes = static_cast<size_t>(x->Count()) * x->Elem_Len();
    // The order matters: lengths and counts are compared first, so memcmp runs only when `bytes`
    // holds for both lists. The zero checks keep the pointers of empty data out of memcmp.
    bool same = x->Elem_Type() == y->Elem_Type() && x->Elem_Len() == y->Elem_Len() && x->Count() == y->Count() &&
                (x->Elem_Len() == 0 || std::memcmp(x->Default(), y->Default(), x->Elem_Len()) == 0) &&
                (bytes == 0 || std::memcmp(x->Elem(0), y->Elem(0), bytes) == 0);
    if (!same) *why = "list differs at " + at;
    return same;
  }
  auto* x = static_cast<const Datum*>(a);
  auto* y = static_cast<const Datum*>(b);
  // Compared byte for byte, so 0.0 and -0.0 count as different.
  bool same = x->Elem_Len() == y->Elem_Len() &&
              (x->Elem_Len() == 0 || std::memcmp(x->Data(), y->Data(), x->Elem_Len()) == 0);
  if (!same) *why = "datum differs at " + at;
  return same;
}

}  // namespace scenefixture
