/*
 * Builds an archive as a tree in memory while sample bytes go straight to the file. Set hashes
 * each sample and, when it differs from the one before, has StoreSample write it or reuse an equal
 * block, so the tree keeps references and not values. Close then writes the tree bottom-up,
 * because a group needs its children's references first. Open must precede AddTimeSampling and
 * Set, since it creates the file and resets the list of samplings.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "interchange/abckit.h"

namespace {

// r must lie between 1 and 63, as a shift by 64 would be undefined.
uint64_t Rotl(uint64_t x, int r) { return x << r | x >> (64 - r); }
uint64_t Mix(uint64_t k) {
  k ^= k >> 33;
  k *= 0xff51afd7ed558ccdULL;
  k ^= k >> 33;
  k *= 0xc4ceb9fe1a85ec53ULL;
  return k ^ (k >> 33);
}
// Assembles the value low byte first, so the hash depends neither on alignment nor on the host's
// byte order.
uint64_t Load64(const uint8_t* p) {
  uint64_t v = 0;
  for (int k = 7; k >= 0; --k) v = v << 8 | p[k];
  return v;
}

constexpr int kMetaTableMax = 254;  // 255 marks metadata written in place

void Put32(std::string* out, uint32_t v) {
  for (int k = 0; k < 4; ++k) out->push_back(static_cast<char>(v >> (8 * k)));
}
// Bytes above width are dropped, so the caller must choose a width that holds the value.
void PutSized(std::string* out, uint64_t v, int width) {
  for (int k = 0; k < width; ++k) out->push_back(static_cast<char>(v >> (8 * k)));
}

}  // namespace

int AbcPodSize(int pod) {
  static const int kSizes[] = {1, 1, 1, 2, 2, 4, 4, 8, 8, 2, 4, 8, 1, 4};
  return pod >= 0 && pod < 14 ? kSizes[pod] : 0;
}

AbcKey AbcHash(const void* bytes, size_t n) {
  const uint8_t* data = static_cast<const uint8_t*>(bytes);
  const uint64_t c1 = 0x87c37b91114253d5ULL, c2 = 0x4cf5ad432745937fULL;
  uint64_t h1 = 0, h2 = 0;
  const size_t blocks = n / 16;
  for (size_t i = 0; i < blocks; ++i) {
    uint64_t k1 = Load64(data + 16 * i), k2 = Load64(data + 16 * i + 8);
    k1 *= c1; k1 = Rotl(k1, 31); k1 *= c2; h1 ^= k1;
    h1 = Rotl(h1, 27); h1 += h2; h1 = h1 * 5 + 0x52dce729;
    k2 *= c2; k2 = Rotl(k2, 33); k2 *= c1; h2 ^= k2;
    h2 = Rotl(h2, 31); h2 += h1; h2 = h2 * 5 + 0x38495ab5;
  }
  const uint8_t* tail = data + 16 * blocks;
  uint64_t k1 = 0, k2 = 0;
  const size_t rest = n & 15;
  // The loops run backwards so that the lowest byte lands in the lowest bits. With n = 27 there is
  // one block and rest = 11: tail bytes 8 to 10 go to k2 and bytes 0 to 7 to k1.
  for (size_t k = rest; k > 8; --k) k2 = k2 << 8 | tail[k - 1];
  for (size_t k = rest < 8 ? rest : 8; k > 0; --k) k1 = k1 << 8 | tail[k - 1];
  if (rest > 8) { k2 *= c2; k2 = Rotl(k2, 33); k2 *= c1; h2 ^= k2; }
  if (rest > 0) { k1 *= c1; k1 = Rotl(k1, 31); k1 *= c2; h1 ^= k1; }
  h1 ^= n; h2 ^= n;
  h1 += h2; h2 += h1;
  h1 = Mix(h1); h2 = Mix(h2);
  h1 += h2; h2 += h1;
  AbcKey key;
  key.h[0] = h1;
  key.h[1] = h2;
  key.size = n;
  return key;
}

// ---------------------------------------------------------------- properties

AbcOProperty* AbcOProperty::Add(const std::string& n, int k, int p, int e, uint32_t ts, const std::string& m) {
  // All checks come before the insertion, so a throw leaves the compound unchanged.
  if (kind != kAbcCompound) throw AbcError("property added to a non-compound");
  for (const auto& q : members)
    if (q->name == n) throw AbcError("duplicate property " + n);
  // The extent has 8 bits in the property header, hence the limit of 255.
  if (k != kAbcCompound && (AbcPodSize(p) == 0 || e < 1 || e > 255)) throw AbcError("bad property type");
  members.emplace_back(new AbcOProperty);
  // Members are held by unique_ptr, so this pointer stays valid when later additions make the
  // vector grow.
  AbcOProperty* q = members.back().get();
  q->name = n;
  q->meta = m;
  q->kind = k;
  q->pod = p;
  q->extent = k == kAbcCompound ? 0 : e;
  q->timeSampling = ts;
  q->archive = archive;
  return q;
}

AbcOProperty* AbcOProperty::AddScalar(const std::string& n, int p, int e, uint32_t ts, const std::string& m) {
  return Add(n, kAbcScalar, p, e, ts, m);
}
AbcOProperty* AbcOProperty::AddArray(const std::string& n, int p, int e, uint32_t ts, const std::string& m) {
  return Add(n, kAbcArray, p, e, ts, m);
}
AbcOProperty* AbcOProperty::AddCompound(const std::string& n, const std::string& m) {
  return Add(n, kAbcCompound, 0, 0, 0, m);
}

void AbcOProperty::Set(const void* bytes, size_t n) {
  const size_t element = static_cast<size_t>(AbcPodSize(pod)) * extent;
  // The test for a zero element must come before the modulo. For float32 with extent 3 an element
  // is 12 bytes: a scalar takes exactly 12, an array any multiple of it, including 0.
  if (kind == kAbcCompound || !archive || element == 0 || (kind == kAbcScalar ? n != element : n % element != 0))
    throw AbcError("sample does not fit property " + name);
  if (next == std::numeric_limits<uint32_t>::max()) throw AbcError("too many samples");
  const uint64_t count = n / element;
  // The flag drops for good once two successive samples differ in element count.
  if (next > 0 && count != lastCount) homogenous = false;
  lastCount = count;
  const AbcKey key = AbcHash(bytes, n);
  // Compares with the previous sample only. For samples A A B B C, A is stored at 0, B at 2 (first
  // = 2), and C at 4 after one repeat of B for sample 3; children then holds A B B C, and last =
  // 4.
  if (next == 0 || !(key == lastKey)) {
    // Samples after the first change are stored one by one: repeats of the
    // last stored one fill the gap since it.
    if (first != 0)
      for (uint32_t i = last + 1; i < next; ++i) children.insert(children.end(), lastRefs.begin(), lastRefs.end());
    AbcKey k;
    lastRefs = archive->StoreSample(bytes, n, kind == kAbcArray, &k);
    lastKey = k;
    children.insert(children.end(), lastRefs.begin(), lastRefs.end());
    // A first of 0 means that nothing has changed since sample 0, so the first change sets it
    // once.
    if (first == 0) first = next;
    last = next;
  }
  ++next;
}

// ---------------------------------------------------------------- objects

AbcOObject* AbcOObject::AddChild(const std::string& n, const std::string& m) {
  // A slash would make a path of joined object names ambiguous.
  if (n.empty() || n.find('/') != std::string::npos) throw AbcError("bad object name \"" + n + "\"");
  for (const auto& c : children)
    if (c->name == n) throw AbcError("duplicate object " + n);
  children.emplace_back(new AbcOObject);
  AbcOObject* c = children.back().get();
  c->name = n;
  c->meta = m;
  c->archive = archive;
  // The compound needs the pointer too: Add passes it on to each new member, and Set throws
  // without it.
  c->properties.archive = archive;
  return c;
}

// ---------------------------------------------------------------- archive

AbcOArchive::AbcOArchive() {
  // The tree points back at this archive, so a copied archive would have a tree pointing at the
  // old one.
  top.archive = this;
  top.properties.archive = this;
  top.name = "ABC";
}

AbcOArchive::~AbcOArchive() {
  if (open) writer.Abandon();
}

void AbcOArchive::Open(const char* path, const std::string& meta) {
  if (!writer.Open(path)) throw AbcError(std::string("cannot create ") + path);
  open = true;
  metadata = meta;
  // Slot 0 is the archive's own sampling. samplings and maxSamples run in parallel and must grow
  // together.
  samplings.assign(1, {1.0, 0.0});
  maxSamples.assign(1, 0);
}

uint32_t AbcOArchive::AddTimeSampling(double timePerCycle, double start) {
  // The negated comparison rejects NaN as well as zero and negative times.
  if (!(timePerCycle > 0) || !std::isfinite(timePerCycle) || !std::isfinite(start))
    throw AbcError("bad time sampling");
  // An equal pair gets its existing index back, so (1.0, 0.0) gives 0.
  for (size_t i = 0; i < samplings.size(); ++i)
    if (samplings[i].first == timePerCycle && samplings[i].second == start) return static_cast<uint32_t>(i);
  samplings.emplace_back(timePerCycle, start);
  maxSamples.push_back(0);
  return static_cast<uint32_t>(samplings.size() - 1);
}

std::vector<uint64_t> AbcOArchive::StoreSample(const void* bytes, size_t n, bool array, AbcKey* key) {
  *key = AbcHash(bytes, n);
  uint64_t ref;
  // The map spans the whole archive, so equal bytes in different properties share one block.
  auto found = stored.find(*key);
  if (found != stored.end()) {
    ref = found->second;
  } else {
    uint8_t digest[16];
    // Low byte first: bytes 0 to 7 come from h[0], bytes 8 to 15 from h[1].
    for (int k = 0; k < 16; ++k) digest[k] = static_cast<uint8_t>(key->h[k / 8] >> (8 * (k % 8)));
    ref = writer.AddData2(digest, 16, bytes, n);
    stored[*key] = ref;
  }
  if (writer.Failed()) throw AbcError("write failed");
  std::vector<uint64_t> refs{ref};
  if (array) refs.push_back(kOgawaEmptyData);  // the dimensions of a plain list
  return refs;
}

// Gives 0 for empty text, 1 to 254 for a table entry and 255 for text written in the header
// itself. Text over 255 bytes can't enter the table, whose lengths take one byte.
int AbcOArchive::MetaIndex(const std::string& meta) {
  if (meta.empty()) return 0;
  if (meta.size() > 255) return 255;
  for (size_t i = 0; i < metaTable.size(); ++i)
    if (metaTable[i] == meta) return static_cast<int>(i + 1);
  if (metaTable.size() >= kMetaTableMax) return 255;
  metaTable.push_back(meta);
  return static_cast<int>(metaTable.size());
}

// Raises the sampling's maximum to the longest property using it; Close writes these maxima after
// the tree has been walked.
void AbcOArchive::NoteSamples(const AbcOProperty* p) {
  if (p->timeSampling >= samplings.size()) throw AbcError("property " + p->name + " names no time sampling");
  if (p->next > maxSamples[p->timeSampling]) maxSamples[p->timeSampling] = p->next;
}

uint64_t AbcOArchive::WriteCompound(AbcOProperty* c) {
  // An empty compound has no header block at all; the reader takes a group count of 0 as no
  // properties.
  if (c->members.empty()) return kOgawaEmptyGroup;
  std::vector<uint64_t> kids;
  std::string headers;
  for (const auto& owned : c->members) {
    AbcOProperty* p = owned.get();
    if (p->kind == kAbcCompound) {
      kids.push_back(WriteCompound(p));
    } else {
      NoteSamples(p);
      kids.push_back(writer.AddGroup(p->children.data(), p->children.size()));
    }
    const int mi = MetaIndex(p->meta);
    // One width serves every sized field of this header, so it follows the largest. first and last
    // never exceed next and need no test. A property with 300 samples and short names gets hint 1,
    // or 2 bytes per field.
    uint64_t widest = std::max<uint64_t>(p->name.size(), mi == 255 ? p->meta.size() : 0);
    const bool constant = p->first == 0 && p->last == 0;
    // The range is left out when the reader can rebuild it: no change at all, or changes starting
    // at sample 1 and ending at the last. With 10 samples, 1 to 9 is implied, while 2 to 9 is
    // written out.
    const bool implied = constant || (p->first == 1 && p->last + 1 == p->next);
    if (p->kind != kAbcCompound) widest = std::max<uint64_t>({widest, p->next, p->timeSampling});
    const int hint = widest < 256 ? 0 : widest < 65536 ? 1 : 2;
    const int width = 1 << hint;
    // Bits 0-1 hold the kind, 2-3 the width hint, 4-7 the type, 8-11 flags, 12-19 the extent and
    // 20-27 the metadata index. A constant float64 scalar of extent 3 with no metadata, sampling 0
    // and hint 0 gives 0x3CB1.
    uint32_t info = static_cast<uint32_t>(p->kind) | hint << 2 | static_cast<uint32_t>(mi) << 20;
    if (p->kind != kAbcCompound) {
      info |= static_cast<uint32_t>(p->pod) << 4 | static_cast<uint32_t>(p->extent) << 12;
      if (p->timeSampling) info |= 0x100;
      if (!implied) info |= 0x200;
      if (p->homogenous) info |= 0x400;
      if (constant) info |= 0x800;
    }
    Put32(&headers, info);
    if (p->kind != kAbcCompound) {
      // The order of fields from here on must match AbcIArchive::Properties, which reads them
      // front to back.
      PutSized(&headers, p->next, width);
      if (!implied) {
        PutSized(&headers, p->first, width);
        PutSized(&headers, p->last, width);
      }
      if (p->timeSampling) PutSized(&headers, p->timeSampling, width);
    }
    PutSized(&headers, p->name.size(), width);
    headers += p->name;
    if (mi == 255) {
      PutSized(&headers, p->meta.size(), width);
      headers += p->meta;
    }
  }
  // The header block goes last, where the reader looks for it.
  kids.push_back(writer.AddData(headers.data(), headers.size()));
  return writer.AddGroup(kids.data(), kids.size());
}

uint64_t AbcOArchive::WriteObject(AbcOObject* o) {
  // The compound is child 0, so child object i sits at index i + 1.
  std::vector<uint64_t> kids{WriteCompound(&o->properties)};
  std::string headers;
  for (const auto& c : o->children) {
    kids.push_back(WriteObject(c.get()));
    Put32(&headers, static_cast<uint32_t>(c->name.size()));
    headers += c->name;
    const int mi = MetaIndex(c->meta);
    headers.push_back(static_cast<char>(mi));
    if (mi == 255) {
      Put32(&headers, static_cast<uint32_t>(c->meta.size()));
      headers += c->meta;
    }
  }
  // Two digests close the headers: of the children's headers and of the
  // object's name and property layout.
  const AbcKey a = AbcHash(headers.data(), headers.size());
  const std::string self = o->name + o->meta;
  const AbcKey b = AbcHash(self.data(), self.size());
  // The digest of the object's own text goes first, then that of the headers, taken before these
  // 32 bytes were added. An object without children still gets this block.
  for (const AbcKey* k : {&b, &a})
    for (int i = 0; i < 16; ++i) headers.push_back(static_cast<char>(k->h[i / 8] >> (8 * (i % 8))));
  kids.push_back(writer.AddData(headers.data(), headers.size()));
  return writer.AddGroup(kids.data(), kids.size());
}

void AbcOArchive::Close() {
  if (!open) throw AbcError("archive not open");
  open = false;
  const int32_t version = 0, writerVersion = 10000;
  uint64_t root[6];
  root[0] = writer.AddData(&version, 4);
  root[1] = writer.AddData(&writerVersion, 4);
  // Must run before the samplings and the metadata table are written, because the walk fills
  // maxSamples and metaTable.
  root[2] = WriteObject(&top);
  root[3] = writer.AddData(metadata.data(), metadata.size());
  std::string times;
  for (size_t i = 0; i < samplings.size(); ++i) {
    Put32(&times, i == 0 ? 1 : maxSamples[i]);
    times.append(reinterpret_cast<const char*>(&samplings[i].first), 8);
    // One stored time per cycle, the start, so an entry is 4 + 8 + 4 + 8 = 24 bytes.
    Put32(&times, 1);
    times.append(reinterpret_cast<const char*>(&samplings[i].second), 8);
  }
  root[4] = writer.AddData(times.data(), times.size());
  std::string table;
  for (const std::string& m : metaTable) {
    // One byte is enough, as MetaIndex keeps longer text out of the table.
    table.push_back(static_cast<char>(m.size()));
    table += m;
  }
  root[5] = writer.AddData(table.data(), table.size());
  const uint64_t at = writer.AddGroup(root, 6);
  if (!writer.Finish(at)) throw AbcError("write failed");
}
