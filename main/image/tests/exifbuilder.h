// Builds EXIF APP1 payloads for the parser and reader tests: IFD0 with
// optional EXIF and GPS directories, in either byte order.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace exifbuilder {

// The count is in elements, not bytes: two rationals have count 2 and 16 bytes of value. Where the
// value is stored is decided later, in Directory().
struct Tag {
  uint16_t tag, format;
  uint32_t count;
  std::vector<uint8_t> value;  // in the segment's byte order
};

// The byte order is fixed at construction and tags are encoded when they are made, so tags should
// go into a Segment of the same order as the one that made them.
class Segment {
public:
  explicit Segment(bool little) : little(little) {}

  std::vector<uint8_t> U16(uint16_t v) const {
    return little ? std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8)} : std::vector<uint8_t>{uint8_t(v >> 8), uint8_t(v)};
  }
  // Splits into halves and lets U16() order the bytes: 0x01020304 becomes 04 03 02 01 when little,
  // 01 02 03 04 when big.
  std::vector<uint8_t> U32(uint32_t v) const {
    std::vector<uint8_t> a = U16(uint16_t(little ? v : v >> 16)), b = U16(uint16_t(little ? v >> 16 : v));
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
  // The closing NUL counts, so "S" has count 2 and still fits inside its entry.
  Tag Text(uint16_t tag, const std::string& s) const {
    return {tag, 2, uint32_t(s.size() + 1), std::vector<uint8_t>(s.c_str(), s.c_str() + s.size() + 1)};
  }
  Tag Short(uint16_t tag, uint16_t v) const { return {tag, 3, 1, U16(v)}; }
  Tag Long(uint16_t tag, uint32_t v) const { return {tag, 4, 1, U32(v)}; }
  // One pair takes 8 bytes, so it is stored out of line. Format 10 marks the same bits as signed.
  Tag Rationals(uint16_t tag, std::vector<std::pair<uint32_t, uint32_t>> v, uint16_t format = 5) const {
    Tag t{tag, format, uint32_t(v.size()), {}};
    for (auto& p : v) {
      auto n = U32(p.first), d = U32(p.second);
      t.value.insert(t.value.end(), n.begin(), n.end());
      t.value.insert(t.value.end(), d.begin(), d.end());
    }
    return t;
  }
  Tag Rational(uint16_t tag, uint32_t num, uint32_t den) const { return Rationals(tag, {{num, den}}); }

  // Bytes() only reads these, so a test can change them and build again.
  std::vector<Tag> ifd0, exif, gps;

  // "Exif\0\0", the TIFF header, the directories and their data.
  std::vector<uint8_t> Bytes() const {
    // Stored offsets count from the TIFF header, so the six leading bytes are added only at the
    // end.
    std::vector<uint8_t> t;  // from the TIFF header on
    auto put = [&](const std::vector<uint8_t>& v) { t.insert(t.end(), v.begin(), v.end()); };
    put(little ? std::vector<uint8_t>{'I', 'I'} : std::vector<uint8_t>{'M', 'M'});
    put(U16(42));
    put(U32(8));
    std::vector<Tag> zero = ifd0;
    size_t exifSlot = 0, gpsSlot = 0;
    // The offset is unknown until IFD0 is written, so a zero holds its place and Patch() fills it
    // in. An empty directory gets no pointer entry.
    if (!exif.empty()) exifSlot = zero.size(), zero.push_back(Long(34665, 0));
    if (!gps.empty()) gpsSlot = zero.size(), zero.push_back(Long(34853, 0));
    size_t zeroAt = t.size();
    Directory(&t, zero);
    if (!exif.empty()) Patch(&t, zeroAt, exifSlot, Directory(&t, exif));
    if (!gps.empty()) Patch(&t, zeroAt, gpsSlot, Directory(&t, gps));
    std::vector<uint8_t> out = {'E', 'x', 'i', 'f', 0, 0};
    out.insert(out.end(), t.begin(), t.end());
    return out;
  }

private:
  // Appends a directory and its out-of-line data; returns its offset.
  uint32_t Directory(std::vector<uint8_t>* t, const std::vector<Tag>& tags) const {
    uint32_t at = uint32_t(t->size());
    // A count of 2 bytes, 12 per entry and 4 for the next offset: two tags at offset 8 put the
    // data at 38.
    size_t dataAt = at + 2 + 12 * tags.size() + 4;
    std::vector<uint8_t> dir = U16(uint16_t(tags.size())), data;
    for (const Tag& g : tags) {
      auto add = [&](const std::vector<uint8_t>& v) { dir.insert(dir.end(), v.begin(), v.end()); };
      add(U16(g.tag));
      add(U16(g.format));
      add(U32(g.count));
      // A value of up to four bytes sits in the entry itself, padded with zeros at the end; a
      // longer one leaves its offset there.
      if (g.value.size() <= 4) {
        std::vector<uint8_t> v = g.value;
        v.resize(4);
        add(v);
      } else {
        add(U32(uint32_t(dataAt + data.size())));
        data.insert(data.end(), g.value.begin(), g.value.end());
      }
    }
    // Zero ends the chain of directories.
    auto next = U32(0);
    dir.insert(dir.end(), next.begin(), next.end());
    t->insert(t->end(), dir.begin(), dir.end());
    t->insert(t->end(), data.begin(), data.end());
    return at;
  }
  // The value field lies 8 bytes into an entry: for slot 1 of a directory at 8, that is 8 + 2 + 12
  // + 8 = 30.
  void Patch(std::vector<uint8_t>* t, size_t dirAt, size_t slot, uint32_t offset) const {
    auto v = U32(offset);
    std::memcpy(t->data() + dirAt + 2 + 12 * slot + 8, v.data(), 4);
  }

  bool little;
};

}  // namespace exifbuilder
