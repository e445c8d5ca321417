// Reading archives: every count, offset and length is checked before use.
#include <cstring>

#include "interchange/abckit.h"

namespace {

// Bytes of a header block read front to back; a read past the end fails.
struct Cursor {
  const uint8_t* p;
  // at never passes n, which keeps n - at from wrapping.
  uint64_t n, at = 0;
  bool Take(uint64_t k, const uint8_t** out) {
    // Compares with what is left and not with at + k, since a huge length read from the file could
    // make that sum wrap.
    if (k > n - at) return false;
    *out = p + at;
    at += k;
    return true;
  }
  // Low byte first, as PutSized writes it; width may be at most 8.
  bool Uint(int width, uint64_t* v) {
    const uint8_t* b;
    if (!Take(static_cast<uint64_t>(width), &b)) return false;
    *v = 0;
    for (int k = width - 1; k >= 0; --k) *v = *v << 8 | b[k];
    return true;
  }
  bool Text(uint64_t k, std::string* out) {
    const uint8_t* b;
    if (!Take(k, &b)) return false;
    out->assign(reinterpret_cast<const char*>(b), static_cast<size_t>(k));
    return true;
  }
};

// The two 16-byte digests that WriteObject puts after the children's headers.
constexpr uint64_t kObjectDigests = 32;

}  // namespace

bool AbcIArchive::Open(const char* path) { return file.Open(path) && Load(); }

bool AbcIArchive::OpenBytes(const uint8_t* bytes, size_t n) { return file.OpenBytes(bytes, n) && Load(); }

// Fills the samplings and the metadata table, which Children and Properties need to check and
// resolve the indexes in their headers.
bool AbcIArchive::Load() {
  uint64_t count, ref[6];
  if (!file.GroupCount(file.Root(), &count) || count < 6) return false;
  for (int i = 0; i < 6; ++i)
    if (!file.Child(file.Root(), static_cast<uint64_t>(i), &ref[i])) return false;
  const uint8_t* b;
  uint64_t n;
  if (!file.Data(ref[0], &b, &n) || n != 4) return false;
  top = ref[2];
  // An object group holds at least a compound and a header block, so the empty group can't be the
  // top.
  if (OgawaReader::IsData(top) || top == kOgawaEmptyGroup) return false;
  if (!file.Data(ref[3], &b, &n)) return false;
  metadata.assign(reinterpret_cast<const char*>(b), static_cast<size_t>(n));
  if (!file.Data(ref[4], &b, &n)) return false;
  Cursor t{b, n};
  samplings.clear();
  while (t.at < t.n) {
    AbcTimeSampling s;
    uint64_t max, stored;
    const uint8_t* d;
    if (!t.Uint(4, &max) || !t.Take(8, &d)) return false;
    std::memcpy(&s.timePerCycle, d, 8);
    // Dividing the bytes left avoids an overflow of stored * 8, bounds the resize by the data
    // present and means that the reads in the loop below cannot run out.
    if (!t.Uint(4, &stored) || stored > (t.n - t.at) / 8) return false;
    s.maxSamples = static_cast<uint32_t>(max);
    s.times.resize(static_cast<size_t>(stored));
    for (double& time : s.times) {
      t.Take(8, &d);
      std::memcpy(&time, d, 8);
    }
    samplings.push_back(std::move(s));
  }
  // Keeps index 0 valid for properties whose header names no sampling.
  if (samplings.empty()) samplings.emplace_back();
  if (!file.Data(ref[5], &b, &n)) return false;
  Cursor m{b, n};
  // Slot 0 is the empty text, so that stored indexes, which count table entries from 1, can be
  // used directly.
  metaTable.assign(1, std::string());
  while (m.at < m.n) {
    uint64_t len;
    std::string s;
    if (!m.Uint(1, &len) || !m.Text(len, &s)) return false;
    metaTable.push_back(std::move(s));
  }
  return true;
}

bool AbcIArchive::PropertiesOf(uint64_t object, uint64_t* compound) const {
  uint64_t n;
  // The compound may be the empty group, as for an object without properties, but not a data
  // block.
  if (!file.GroupCount(object, &n) || n < 2 || !file.Child(object, 0, compound)) return false;
  return !OgawaReader::IsData(*compound);
}

bool AbcIArchive::Children(uint64_t object, std::vector<AbcObjectHeader>* out) const {
  out->clear();
  uint64_t n, last;
  const uint8_t* b;
  uint64_t size;
  if (!file.GroupCount(object, &n) || n < 2 || !file.Child(object, n - 1, &last) || !file.Data(last, &b, &size) ||
      size < kObjectDigests)
    return false;
  Cursor c{b, size - kObjectDigests};
  while (c.at < c.n) {
    AbcObjectHeader h;
    uint64_t len, mi;
    if (!c.Uint(4, &len) || !c.Text(len, &h.name) || !c.Uint(1, &mi)) return false;
    if (mi == 255) {
      if (!c.Uint(4, &len) || !c.Text(len, &h.meta)) return false;
    } else if (mi < metaTable.size()) {
      h.meta = metaTable[mi];
    } else {
      return false;
    }
    // A group of n entries has n - 2 child objects, between the compound and the header block.
    // With n = 4 they are at 1 and 2; a third header fails here before it could take the block at
    // 3 for an object.
    if (out->size() + 2 >= n || !file.Child(object, out->size() + 1, &h.ref) || OgawaReader::IsData(h.ref) ||
        h.ref == kOgawaEmptyGroup)
      return false;
    out->push_back(std::move(h));
  }
  // Fewer headers than child groups is a breach too.
  return out->size() + 2 == n;
}

bool AbcIArchive::Properties(uint64_t compound, std::vector<AbcPropertyHeader>* out) const {
  out->clear();
  uint64_t n, last;
  if (!file.GroupCount(compound, &n)) return false;
  // The empty compound, which has no header block to read.
  if (n == 0) return true;
  const uint8_t* b;
  uint64_t size;
  if (!file.Child(compound, n - 1, &last) || !file.Data(last, &b, &size)) return false;
  Cursor c{b, size};
  while (c.at < c.n) {
    AbcPropertyHeader h;
    uint64_t info, v;
    if (!c.Uint(4, &info)) return false;
    const int hint = static_cast<int>(info >> 2 & 3);
    if (hint == 3) return false;
    const int width = 1 << hint;
    h.kind = static_cast<int>(info & 3);
    if (h.kind == 3) return false;
    h.pod = static_cast<int>(info >> 4 & 15);
    h.extent = static_cast<int>(info >> 12 & 255);
    if (h.kind != kAbcCompound) {
      if (!c.Uint(width, &v) || v > UINT32_MAX) return false;
      h.next = static_cast<uint32_t>(v);
      if (info & 0x200) {
        uint64_t f, l;
        // Requires first <= last < next. A first of 0 stands for no change, so it is valid only
        // with a last of 0.
        if (!c.Uint(width, &f) || !c.Uint(width, &l) || f > l || l >= h.next || (f == 0 && l != 0)) return false;
        h.first = static_cast<uint32_t>(f);
        h.last = static_cast<uint32_t>(l);
      } else if (!(info & 0x800) && h.next > 0) {
        h.first = 1;
        h.last = h.next - 1;
      }
      if (info & 0x100) {
        // Checked here so that the index can be used on TimeSamplings() directly.
        if (!c.Uint(width, &v) || v >= samplings.size()) return false;
        h.timeSampling = static_cast<uint32_t>(v);
      }
      if (AbcPodSize(h.pod) == 0 || h.extent == 0) return false;
    }
    if (!c.Uint(width, &v) || !c.Text(v, &h.name)) return false;
    const uint64_t mi = info >> 20 & 255;
    if (mi == 255) {
      if (!c.Uint(width, &v) || !c.Text(v, &h.meta)) return false;
    } else if (mi < metaTable.size()) {
      h.meta = metaTable[mi];
    } else {
      return false;
    }
    if (out->size() + 1 >= n || !file.Child(compound, out->size(), &h.ref) || OgawaReader::IsData(h.ref))
      return false;
    out->push_back(std::move(h));
  }
  // All entries but the header block must have been named by a header.
  return out->size() + 1 == n;
}

bool AbcIArchive::Sample(const AbcPropertyHeader& p, uint32_t i, const uint8_t** bytes, uint64_t* n) const {
  *bytes = nullptr;
  *n = 0;
  if (p.kind == kAbcCompound || i >= p.next) return false;
  uint64_t stored = 0;
  // Block 0 serves the samples before first, and those past last reuse the last block. With first
  // = 3 and last = 6, samples 0 to 2 read block 0, sample 3 block 1, sample 5 block 3, and sample
  // 6 or later block 4.
  if (i >= p.first && !(p.first == 0 && p.last == 0)) stored = (i >= p.last ? p.last : i) - p.first + 1;
  const uint64_t per = p.kind == kAbcArray ? 2 : 1;
  uint64_t ref;
  const uint8_t* b;
  uint64_t size;
  if (!file.Child(p.ref, stored * per, &ref) || !file.Data(ref, &b, &size)) return false;
  // Succeeds with null bytes and a length of 0, even for a scalar, so callers must look at the
  // length before reading.
  if (size == 0) return true;  // an empty sample
  if (size < 16) return false;
  *bytes = b + 16;
  *n = size - 16;
  const uint64_t element = static_cast<uint64_t>(AbcPodSize(p.pod)) * p.extent;
  // Strings vary in length, so no element size can be checked.
  if (p.pod == kAbcString) return true;
  return p.kind == kAbcScalar ? *n == element : *n % element == 0;
}

// A remainder is dropped; for strings of extent 1 this counts bytes.
uint64_t AbcIArchive::Count(const AbcPropertyHeader& p, uint64_t n) {
  const uint64_t element = static_cast<uint64_t>(AbcPodSize(p.pod)) * p.extent;
  return element ? n / element : 0;
}

std::string AbcMetaValue(const std::string& meta, const std::string& key) {
  size_t at = 0;
  while (at <= meta.size()) {
    size_t end = meta.find(';', at);
    if (end == std::string::npos) end = meta.size();
    const size_t eq = meta.find('=', at);
    // Without eq < end, an entry lacking "=" would borrow the sign of the next one. In "a=1;b=2"
    // the key b is found with at = 4, eq = 5 and end = 7, giving "2". The first match wins, and a
    // value may itself contain "=".
    if (eq != std::string::npos && eq < end && meta.compare(at, eq - at, key) == 0 && eq - at == key.size())
      return meta.substr(eq + 1, end - eq - 1);
    at = end + 1;
  }
  return std::string();
}

// The result points into props and is valid only while that vector is left unchanged.
const AbcPropertyHeader* AbcFindProperty(const std::vector<AbcPropertyHeader>& props, const char* name) {
  for (const AbcPropertyHeader& p : props)
    if (p.name == name) return &p;
  return nullptr;
}
